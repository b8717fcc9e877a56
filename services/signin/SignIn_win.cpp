/*
 * Connects the User singleton with the web service: a request carries the current union id, and
 * its reply is recorded only if it names the user signed in when it arrives.
 */
#include "SignIn.h"

#include "ReplyRead.h"

namespace signin {
namespace {

std::wstring ReplyWide(const Json::Value& reply, const char* key) {
    return Utf8(ReplyText(reply, key), true).Utf8ToUtf16();
}

}  // namespace

bool SignedIn() { return !User::GetInstance()->Unionid().empty(); }

void RequestUserInfo(HWND replyWnd, UINT replyMsg, GetWXUserInfoMode mode) {
    const std::string unionid = Utf8::Utf16ToAnsi(User::GetInstance()->Unionid());
    HttpAction::GetInstance()->GetWxUserInfo(replyWnd, replyMsg, unionid, mode);
}

bool RecordUserInfoReply(const Json::Value& reply) {
    const std::wstring current = User::GetInstance()->Unionid();
    const std::wstring unionid = ReplyWide(reply, "unionid");
    // The test for an empty current id is needed: with nobody signed in, a reply with an empty
    // union id would otherwise compare equal and be recorded.
    if (current.empty() || unionid != current) return false;
    const std::wstring nickname = ReplyWide(reply, "nickname");
    const std::wstring head = Utf8::AnsiToUtf16(ReplyText(reply, "headimgurl"));
    User::GetInstance()->RecordUser(nickname, unionid, head);
    return true;
}

std::wstring FailureText(const Json::Value& reply) { return ReplyWide(reply, "msg"); }

}  // namespace signin
