#pragma once
// The sign-in's requests and replies, shared by the main window and the overlay: asking
// the web service for the signed-in user's profile and recording what it answers in
// the service library's User. The windows keep what they show.

#include <windows.h>

#include <string>

#include <json/value.h>

#include <sondrel/Sondrel.h>

namespace signin {

// True while somebody is signed in (User's union id is not empty).
bool SignedIn();

// HttpAction::GetWxUserInfo for the user in User (the union id narrowed in the ANSI
// code page), replied to `replyWnd` with `replyMsg`.
void RequestUserInfo(HWND replyWnd, UINT replyMsg, GetWXUserInfoMode mode);

// A successful user-info reply: records "nickname", "unionid" (UTF-8) and "headimgurl"
// (ANSI) with User::RecordUser when the reply is about the user signed in now, and
// says whether it did. A reply for somebody who is no longer (or not) signed in is
// dropped: after a sign-out it must not sign anybody back in.
bool RecordUserInfoReply(const Json::Value& reply);

// The text a failed reply carries ("msg", UTF-8; empty when missing).
std::wstring FailureText(const Json::Value& reply);

}  // namespace signin
