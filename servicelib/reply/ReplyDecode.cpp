/*
 * Judges a reply in stages, and the first one that fails decides the error text: transport, HTTP
 * status, JSON body, "code", then the field types for the kind of request. Decode runs these
 * stages and builds failures through Fail. ParseJsonBody does the size, encoding and syntax checks
 * and can be used by itself. Both public functions are noexcept and turn exceptions into an
 * ordinary failure.
 */
#include "ReplyDecode.h"

#include <memory>

#include <json/reader.h>

#include "TextCodec.h"

namespace sondrel {
namespace {

const char* const kNetworkFailed = "网络连接失败，请检查网络后重试";
const char* const kTimedOut = "网络连接超时，请稍后重试";
const char* const kCancelled = "请求已取消";
const char* const kRefused = "服务地址无效";
const char* const kUnreadable = "服务器返回的数据无法解析";
const char* const kBusy = "服务器繁忙，请稍后重试（HTTP 429）";

std::string HttpErrorText(int status) {
    if (status == 429) return kBusy;
    return "服务器错误（HTTP " + std::to_string(status) + "）";
}

// A value the editor may read with asString / asBool: absent, null or a scalar.
bool IsScalarOrAbsent(const Json::Value& obj, const char* key) {
    if (!obj.isMember(key)) return true;
    const Json::Value& v = obj[key];
    return v.isNull() || v.isString() || v.isNumeric() || v.isBool();
}

// Stricter than IsScalarOrAbsent: a number or boolean in a sign-in field makes the reply malformed
// instead of being converted to text.
bool IsTextOrAbsent(const Json::Value& obj, const char* key) {
    if (!obj.isMember(key)) return true;
    const Json::Value& v = obj[key];
    return v.isNull() || v.isString();
}

// Expects `obj` to be an object, which Decode has checked by then. Missing and null fields pass; a
// wrong type fails the reply.
bool FieldsReadable(RequestKind kind, const Json::Value& obj) {
    switch (kind) {
        case RequestKind::Config:
            return IsScalarOrAbsent(obj, "helpqq");
        case RequestKind::SoftwareList: {
            if (!obj.isMember("list")) return true;  // read as an empty list
            const Json::Value& list = obj["list"];
            if (list.isNull()) return true;
            if (!list.isArray()) return false;
            // One bad entry fails the whole list; it isn't dropped from it.
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                const Json::Value& e = list[i];
                if (!e.isObject()) return false;
                for (const char* k : {"regkey", "literal", "url", "tooltip"}) {
                    if (!IsScalarOrAbsent(e, k)) return false;
                }
            }
            return true;
        }
        case RequestKind::NewestVersion:
            for (const char* k : {"url", "msg", "exeName", "sha256", "signature", "version"}) {
                if (!IsScalarOrAbsent(obj, k)) return false;
            }
            // Text is refused here, unlike in the fields above, because asBool throws on a string.
            if (obj.isMember("mandatory")) {
                const Json::Value& m = obj["mandatory"];
                if (!(m.isNull() || m.isBool() || m.isNumeric())) return false;
            }
            return true;
        case RequestKind::UserInfo:
            for (const char* k : {"nickname", "unionid", "headimgurl"}) {
                if (!IsScalarOrAbsent(obj, k)) return false;
            }
            return true;
        case RequestKind::LoginSession:
            for (const char* k : {"session", "signcode", "state", "unionid", "nickname", "headimgurl"}) {
                if (!IsTextOrAbsent(obj, k)) return false;
            }
            return true;
        case RequestKind::Other:
            return true;
    }
    return true;
}

// Copies nothing but a textual "msg" out of the reply, so the caller can't mistake a failed
// reply's other fields for results. Without such a "msg" the value stays null.
DecodedReply Fail(std::string error, const Json::Value* reply = nullptr) {
    DecodedReply d;
    d.ok = false;
    d.error = std::move(error);
    if (reply && reply->isObject() && reply->isMember("msg") && (*reply)["msg"].isString()) {
        d.value = Json::Value(Json::objectValue);
        d.value["msg"] = (*reply)["msg"];
    }
    return d;
}

DecodedReply Decode(RequestKind kind, const RawReply& raw) {
    switch (raw.transport) {
        case Transport::Ok:
            break;
        case Transport::Refused:
            return Fail(kRefused);
        case Transport::TimedOut:
            return Fail(kTimedOut);
        case Transport::Cancelled:
            return Fail(kCancelled);
        case Transport::TooLarge:
            return Fail(kUnreadable);
        case Transport::ConnectFailed:
        case Transport::Failed:
            return Fail(kNetworkFailed);
    }
    Json::Value reply;
    const bool parsed = ParseJsonBody(raw.body, reply);
    // A 404 with {"msg":"gone"} gives the HTTP 404 text as `error` and {"msg":"gone"} as `value`.
    if (raw.status != 200) {
        // An error status may still carry the service's explanation.
        return Fail(HttpErrorText(raw.status), parsed ? &reply : nullptr);
    }
    // Must come before the lookup of "code", since operator[] with a key needs an object.
    if (!parsed || !reply.isObject()) return Fail(kUnreadable);
    // For a missing "code" this operator[] inserts a null, which the integral test then rejects.
    const Json::Value& code = reply["code"];
    if (!code.isIntegral() || code.isBool()) return Fail(kUnreadable);
    // A code above the signed 64-bit range is still a number, so it counts as a refusal; the
    // fallback text then prints it through asUInt64.
    if (!(code.isInt64() && code.asInt64() == 0)) {
        std::string text;
        if (reply.isMember("msg") && reply["msg"].isString()) text = reply["msg"].asString();
        if (!IsValidUtf8(text)) text.clear();
        if (text.empty()) {
            text = "服务器返回错误（代码 " +
                   (code.isInt64() ? std::to_string(code.asInt64()) : std::to_string(code.asUInt64())) + "）";
        }
        return Fail(text, &reply);
    }
    // Comes after the code test, so that a refusal with odd fields still shows its "msg".
    if (!FieldsReadable(kind, reply)) return Fail(kUnreadable);
    DecodedReply d;
    d.ok = true;
    d.value = std::move(reply);
    return d;
}

}  // namespace

// `out` is assigned only after a complete parse and keeps its old value on failure.
bool ParseJsonBody(const std::string& bodyIn, Json::Value& out) noexcept {
    // The parser throws when nesting passes stackLimit; without the catch, noexcept would end the
    // process.
    try {
        // Exactly kMaxReplyBytes still passes, and a byte-order mark counts towards the size.
        if (bodyIn.size() > kMaxReplyBytes) return false;
        const char* begin = bodyIn.data();
        const char* end = begin + bodyIn.size();
        if (bodyIn.size() >= 3 && static_cast<unsigned char>(begin[0]) == 0xEF &&
            static_cast<unsigned char>(begin[1]) == 0xBB && static_cast<unsigned char>(begin[2]) == 0xBF) {
            begin += 3;
        }
        const std::string body(begin, end);
        if (!IsValidUtf8(body)) return false;
        Json::CharReaderBuilder builder;
        // strictMode writes its own values for these settings, so it must run before the lines
        // that follow. It turns rejectDupKeys on, for example, and the later line lets repeated
        // keys through again.
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder.settings_["stackLimit"] = kMaxDepth;
        builder.settings_["failIfExtra"] = true;
        builder.settings_["rejectDupKeys"] = false;
        builder.settings_["allowSpecialFloats"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        std::string errors;
        if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors)) return false;
        out = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

DecodedReply DecodeReply(RequestKind kind, const RawReply& raw) noexcept {
    // Whatever is thrown while decoding becomes a malformed reply: `ok` is false by default and
    // `value` stays null.
    try {
        return Decode(kind, raw);
    } catch (...) {
        DecodedReply d;
        d.error = kUnreadable;
        return d;
    }
}

}  // namespace sondrel
