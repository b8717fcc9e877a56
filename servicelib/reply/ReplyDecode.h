#pragma once
// Turns what a request brought back (transport outcome, HTTP status, body bytes) into
// the editor's view of a reply: success with the JSON object, or failure with a text
// for the user. No Windows header, no exceptions out.
//
// The rules (also in webservice/PROTOCOL.md):
//  - a transport failure, an HTTP status other than 200, a body over kMaxReplyBytes, a
//    body that is not well-formed UTF-8 JSON, nested deeper than kMaxDepth, or whose top
//    level is not an object: failure;
//  - a leading UTF-8 byte-order mark is skipped;
//  - "code" must be present and an integral number; a string such as "0", a boolean,
//    null or a missing "code" is a malformed reply (the editor reads "code" as an
//    integer, which a string would break); code 0 is success, any other is the
//    service's refusal, shown with its "msg";
//  - the fields each kind of request reads must have types the editor can convert
//    (strings, numbers, booleans where it reads a text or a flag; an array of objects for
//    "list"); otherwise the reply is malformed;
//  - on failure the value holds only {"msg": text} when the reply had a text "msg".

#include <cstddef>
#include <string>

#include <json/value.h>

namespace sondrel {

enum class RequestKind {
    Config,         // GET config: "helpqq"
    SoftwareList,   // GET software/recommended: "list"
    NewestVersion,  // GET version/newest: "url", "msg", "exeName", "mandatory", ...
    UserInfo,       // GET user: "nickname", "unionid", "headimgurl"
    LoginSession,   // POST login/session and GET login/session/<id>
    Other,
};

enum class Transport {
    Ok,       // a complete HTTP response arrived
    Refused,  // the address was refused before anything was sent
    ConnectFailed,
    TimedOut,
    Cancelled,  // shutdown or the caller stopped it
    TooLarge,   // the body passed kMaxReplyBytes
    Failed,     // anything else (reset, truncated body, ...)
};

constexpr std::size_t kMaxReplyBytes = 1u << 20;
constexpr int kMaxDepth = 64;

struct RawReply {
    Transport transport = Transport::Failed;
    int status = 0;
    std::string body;
};

struct DecodedReply {
    bool ok = false;
    Json::Value value;  // the object on success; {"msg"} or null on failure
    std::string error;  // UTF-8 text for the user; empty on success
};

DecodedReply DecodeReply(RequestKind kind, const RawReply& raw) noexcept;

// Only the JSON step: parses `body` (BOM skipped, depth and size limited, strict UTF-8)
// into `out`. False for anything that is not one complete JSON value.
bool ParseJsonBody(const std::string& body, Json::Value& out) noexcept;

}  // namespace sondrel
