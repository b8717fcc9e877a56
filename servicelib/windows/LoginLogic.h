#pragma once
// What the sign-in window decides, apart from the window: reading the service's session
// and poll replies, how often to poll, and the status line (UTF-8) each step shows.

#include <string>

#include "ReplyDecode.h"

namespace sondrel::login {

// A session id the window puts into an address: 1..64 of [A-Za-z0-9_-].
bool IsSessionId(const std::string& id);

// The poll interval the session reply asks for ("interval", whole seconds), held to
// 1..5 s; 1 s when it is missing or no integer.
unsigned PollIntervalMs(const Json::Value& interval);

// The answer to "start a session".
struct SessionStart {
    bool ok = false;       // false: show `status` and ask again after a pause
    std::string id, code;  // the session and its sign-in code
    unsigned pollMs = 1000;
    std::string status;  // UTF-8
};
SessionStart ReadSessionReply(const DecodedReply& reply);

// What the content of the sign-in picture says for a session.
std::string CodePayload(const std::string& id, const std::string& code);

// The answer to one poll of the session.
enum class PollStep {
    Waiting,    // not confirmed yet: poll on
    Confirmed,  // record the user and close with 1
    Expired,    // the service refused the session: start a new one
    Retry,      // the poll failed: poll on
};
struct PollOutcome {
    PollStep step = PollStep::Retry;
    std::string status;  // UTF-8
    std::string nickname, unionid, headimgurl;
};
PollOutcome ReadPollReply(const DecodedReply& reply, int httpStatus);

}  // namespace sondrel::login
