/*
 * Turns the sign-in service's decoded replies into plain values the window can act on: a started
 * session with its code and poll interval, or the step to take after a poll. Each function builds
 * its result from its arguments alone, so pausing, polling and drawing stay with the caller. A
 * text that is missing or not a string reads as empty, which the checks on ids treat as absent.
 */
#include "LoginLogic.h"

#include <cctype>

namespace sondrel::login {
namespace {

std::string Text(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    return x.isString() ? x.asString() : std::string();
}

const char kRetrying[] = "，正在重试…";
const char kWaiting[] = "等待扫码确认…";

}  // namespace

bool IsSessionId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        // The cast matters: isalnum is undefined for a negative char, which a byte of 0x80 or
        // above can be.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

unsigned PollIntervalMs(const Json::Value& interval) {
    int seconds = interval.isIntegral() ? interval.asInt() : 1;
    if (seconds < 1) seconds = 1;
    // With both limits applied, 0 gives 1000 ms, 3 gives 3000 and 60 gives 5000.
    if (seconds > 5) seconds = 5;
    return static_cast<unsigned>(seconds) * 1000;
}

SessionStart ReadSessionReply(const DecodedReply& reply) {
    SessionStart s;
    const std::string id = reply.ok ? Text(reply.value, "session") : std::string();
    // A reply that decoded but has no usable id ends like a failed one, only with a text of its
    // own.
    if (!reply.ok || !IsSessionId(id)) {
        s.status = (reply.ok ? std::string("服务器返回的数据无法解析") : reply.error) + kRetrying;
        return s;
    }
    s.ok = true;
    s.id = id;
    s.code = Text(reply.value, "signcode");
    s.pollMs = PollIntervalMs(reply.value["interval"]);
    s.status = kWaiting;
    return s;
}

std::string CodePayload(const std::string& id, const std::string& code) {
    return "velmora-signin:" + id + ":" + code;
}

PollOutcome ReadPollReply(const DecodedReply& reply, int httpStatus) {
    PollOutcome out;
    if (!reply.ok) {
        // Only an object sent with status 200 ends the session; after a 502, for instance, the
        // same session is polled again.
        if (reply.value.isObject() && httpStatus == 200) {
            out.step = PollStep::Expired;  // the service answered and refused the session
            out.status = "登录码已过期，正在刷新…";
        } else {
            out.step = PollStep::Retry;
            out.status = reply.error + kRetrying;
        }
        return out;
    }
    out.unionid = Text(reply.value, "unionid");
    if (Text(reply.value, "state") == "confirmed" && !out.unionid.empty()) {
        out.step = PollStep::Confirmed;
        out.status = "登录成功";
        out.nickname = Text(reply.value, "nickname");
        out.headimgurl = Text(reply.value, "headimgurl");
        return out;
    }
    out.step = PollStep::Waiting;
    out.status = kWaiting;
    // A union id that came without "confirmed" is not passed on with a waiting step.
    out.unionid.clear();
    return out;
}

}  // namespace sondrel::login
