// Reply decoding: what the editor sees for well-formed, refused and malformed replies.
#include <gtest/gtest.h>

#include <string>

#include "ReplyDecode.h"

using sondrel::DecodeReply;
using sondrel::RawReply;
using sondrel::RequestKind;
using sondrel::Transport;

namespace {

// A reply whose transfer worked, so the outcome depends on status and body alone.
RawReply Http(int status, std::string body) {
    RawReply r;
    r.transport = Transport::Ok;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A transfer that failed: status and body keep their defaults, leaving the transport value to
// decide the error.
RawReply Broken(Transport t) {
    RawReply r;
    r.transport = t;
    return r;
}

// One row of the failure table. The error text is compared exactly, and a null msg demands that
// the whole decoded value is null, not merely that it has no "msg".
struct Malformed {
    const char* what;
    RequestKind kind;
    RawReply raw;
    const char* error;  // expected error text (UTF-8)
    const char* msg;    // expected "msg" in the value, or nullptr for a null value
};

// Shared by replies that fail to parse, have the wrong shape or are too large: the editor sees one
// text for all of them, and only the row name tells them apart.
const char* const kUnreadable = "服务器返回的数据无法解析";

// Nested(2) gives {"code":0,"x":[[]]}. The brackets always balance and code is 0, so depth is the
// only reason left to refuse the result.
std::string Nested(int depth) {
    return std::string("{\"code\":0,\"x\":") + std::string(depth, '[') + std::string(depth, ']') + "}";
}

}  // namespace

TEST(ReplyDecode, WellFormedRepliesSucceedWithTheirObject) {
    auto d = DecodeReply(RequestKind::Config, Http(200, R"({"code":0,"helpqq":"800123456"})"));
    // ASSERT stops the test here, since the members read next are only meaningful after a success.
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value["helpqq"].asString(), "800123456");
    EXPECT_TRUE(d.error.empty());

    // A BOM is skipped; a number "helpqq" is something the editor can read as text.
    d = DecodeReply(RequestKind::Config, Http(200, "\xEF\xBB\xBF{\"code\":0,\"helpqq\":800123456}"));
    ASSERT_TRUE(d.ok);
    // The number comes out as the same digits as the quoted form above, so callers need not care
    // which one the service sent.
    EXPECT_EQ(d.value["helpqq"].asString(), "800123456");

    d = DecodeReply(
        RequestKind::SoftwareList,
        Http(200, R"({"code":0,"list":[{"regkey":"a","literal":"甲","url":"http://x/","tooltip":"t"}]})"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value["list"][0]["literal"].asString(), "甲");

    d = DecodeReply(
        RequestKind::NewestVersion,
        Http(200, R"({"code":0,"url":"http://h/f.exe","msg":"新","exeName":"f.exe","mandatory":1})"));
    ASSERT_TRUE(d.ok);
    // The service sends 1 rather than true and it still reads as true. The table below has the
    // limit: the string "yes" makes the whole reply unreadable.
    EXPECT_TRUE(d.value["mandatory"].asBool());

    // 0.0 is an integral zero.
    EXPECT_TRUE(DecodeReply(RequestKind::Other, Http(200, R"({"code":0.0})")).ok);
}

TEST(ReplyDecode, RefusalCarriesTheServicesMessage) {
    // HTTP status 200 with a nonzero code is a refusal, not a malformed reply, so the message must
    // reach both the error text and the value.
    auto d = DecodeReply(RequestKind::NewestVersion, Http(200, R"({"code":1,"msg":"当前已是最新版本"})"));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "当前已是最新版本");
    EXPECT_EQ(d.value["msg"].asString(), "当前已是最新版本");
    // Exactly one member: "code" is not passed on, only "msg".
    ASSERT_EQ(d.value.getMemberNames().size(), 1u);

    // The 404 here is the code inside the body, while the HTTP status is 200. Without a "msg" the
    // error text is built from that code and the value stays null.
    d = DecodeReply(RequestKind::UserInfo, Http(200, R"({"code":404})"));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "服务器返回错误（代码 404）");
    EXPECT_TRUE(d.value.isNull());
}

TEST(ReplyDecode, TableOfMalformedAndFailedReplies) {
    // The digits alone fill the limit and the JSON around them adds 22 bytes. The text is
    // otherwise well formed, so only its size can get it refused.
    const std::string huge = "{\"code\":0,\"helpqq\":\"" + std::string(sondrel::kMaxReplyBytes, '9') + "\"}";
    // The rows show which check wins. A failed transfer has its own text, except TooLarge, which
    // reads like any unreadable body. Next comes the status: 500 fails although its body says code
    // 0, and 204 reports the status rather than the empty body. Only with 200 does the body
    // decide. The 429 row keeps the service's msg in the value while the error stays the fixed
    // busy text. Byte C3 needs a continuation byte and 28 is none; ED A0 80 would encode the
    // surrogate D800, which UTF-8 forbids.
    const Malformed cases[] = {
        {"empty body", RequestKind::Config, Http(200, ""), kUnreadable, nullptr},
        {"204 no content", RequestKind::Config, Http(204, ""), "服务器错误（HTTP 204）", nullptr},
        {"truncated object", RequestKind::Config, Http(200, R"({"code":0,"helpqq":"8001)"), kUnreadable,
         nullptr},
        {"truncated after comma", RequestKind::Config, Http(200, R"({"code":0,)"), kUnreadable, nullptr},
        {"top-level array", RequestKind::Config, Http(200, R"([{"code":0}])"), kUnreadable, nullptr},
        {"top-level string", RequestKind::Config, Http(200, R"("code")"), kUnreadable, nullptr},
        {"top-level number", RequestKind::Config, Http(200, "0"), kUnreadable, nullptr},
        {"top-level null", RequestKind::Config, Http(200, "null"), kUnreadable, nullptr},
        {"trailing garbage", RequestKind::Config, Http(200, R"({"code":0} {"code":0})"), kUnreadable,
         nullptr},
        {"HTML error page", RequestKind::Config, Http(200, "<html>502</html>"), kUnreadable, nullptr},
        {"code missing", RequestKind::Config, Http(200, R"({"helpqq":"1"})"), kUnreadable, nullptr},
        {"code as string \"0\"", RequestKind::Config, Http(200, R"({"code":"0"})"), kUnreadable, nullptr},
        {"code null", RequestKind::Config, Http(200, R"({"code":null})"), kUnreadable, nullptr},
        {"code true", RequestKind::Config, Http(200, R"({"code":true})"), kUnreadable, nullptr},
        {"code fractional", RequestKind::Config, Http(200, R"({"code":0.5})"), kUnreadable, nullptr},
        {"code object", RequestKind::Config, Http(200, R"({"code":{}})"), kUnreadable, nullptr},
        {"invalid UTF-8 in a text", RequestKind::Config, Http(200, "{\"code\":0,\"helpqq\":\"\xC3\x28\"}"),
         kUnreadable, nullptr},
        {"UTF-16 surrogate bytes", RequestKind::Config, Http(200, "{\"code\":0,\"helpqq\":\"\xED\xA0\x80\"}"),
         kUnreadable, nullptr},
        {"too deeply nested", RequestKind::Other, Http(200, Nested(200)), kUnreadable, nullptr},
        {"larger than the limit", RequestKind::Config, Http(200, huge), kUnreadable, nullptr},
        {"number out of range", RequestKind::Config, Http(200, R"({"code":0,"helpqq":1e999})"), kUnreadable,
         nullptr},
        {"NaN literal", RequestKind::Config, Http(200, R"({"code":NaN})"), kUnreadable, nullptr},
        {"single quotes", RequestKind::Config, Http(200, R"({'code':0})"), kUnreadable, nullptr},
        {"trailing comma", RequestKind::Config, Http(200, R"({"code":0,"helpqq":"1",})"), kUnreadable,
         nullptr},
        {"unquoted key", RequestKind::Config, Http(200, R"({code:0})"), kUnreadable, nullptr},
        {"helpqq an object", RequestKind::Config, Http(200, R"({"code":0,"helpqq":{"n":1}})"), kUnreadable,
         nullptr},
        {"list a string", RequestKind::SoftwareList, Http(200, R"({"code":0,"list":"abc"})"), kUnreadable,
         nullptr},
        {"list element a number", RequestKind::SoftwareList, Http(200, R"({"code":0,"list":[1]})"),
         kUnreadable, nullptr},
        {"list element url an array", RequestKind::SoftwareList,
         Http(200, R"({"code":0,"list":[{"url":[]}]})"), kUnreadable, nullptr},
        {"mandatory a string", RequestKind::NewestVersion, Http(200, R"({"code":0,"mandatory":"yes"})"),
         kUnreadable, nullptr},
        {"url an array", RequestKind::NewestVersion, Http(200, R"({"code":0,"url":["http://x"]})"),
         kUnreadable, nullptr},
        {"nickname an object", RequestKind::UserInfo, Http(200, R"({"code":0,"nickname":{}})"), kUnreadable,
         nullptr},
        {"session a number", RequestKind::LoginSession, Http(200, R"({"code":0,"session":5})"), kUnreadable,
         nullptr},
        {"301 redirect left over", RequestKind::Config, Http(301, ""), "服务器错误（HTTP 301）", nullptr},
        {"404", RequestKind::Config, Http(404, "Not Found"), "服务器错误（HTTP 404）", nullptr},
        {"429 with a JSON text", RequestKind::Config, Http(429, R"({"code":429,"msg":"请求过于频繁"})"),
         "服务器繁忙，请稍后重试（HTTP 429）", "请求过于频繁"},
        {"500 with code 0", RequestKind::Config, Http(500, R"({"code":0})"), "服务器错误（HTTP 500）",
         nullptr},
        {"503", RequestKind::Config, Http(503, "busy"), "服务器错误（HTTP 503）", nullptr},
        {"msg not a string", RequestKind::Config, Http(200, R"({"code":3,"msg":7})"),
         "服务器返回错误（代码 3）", nullptr},
        {"refused address", RequestKind::Config, Broken(Transport::Refused), "服务地址无效", nullptr},
        {"connection failed", RequestKind::Config, Broken(Transport::ConnectFailed),
         "网络连接失败，请检查网络后重试", nullptr},
        {"connection reset", RequestKind::Config, Broken(Transport::Failed), "网络连接失败，请检查网络后重试",
         nullptr},
        {"timed out", RequestKind::Config, Broken(Transport::TimedOut), "网络连接超时，请稍后重试", nullptr},
        {"body over the limit while reading", RequestKind::Config, Broken(Transport::TooLarge), kUnreadable,
         nullptr},
    };
    for (const Malformed& c : cases) {
        // Adds the row's name to each failure message below; without it, rows sharing an error
        // text could not be told apart.
        SCOPED_TRACE(c.what);
        sondrel::DecodedReply d;
        // Declared outside the macro, because the statement given to ASSERT_NO_THROW runs in a
        // block of its own and a variable made there would be gone before the checks.
        ASSERT_NO_THROW(d = DecodeReply(c.kind, c.raw));
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
        // The branches must stay apart: indexing a non-const null Json::Value turns it into an
        // object with that member, so looking up "msg" first would spoil the isNull check.
        if (c.msg) {
            EXPECT_EQ(d.value["msg"].asString(), c.msg);
        } else {
            EXPECT_TRUE(d.value.isNull());
        }
    }
}
