/*
 * Looks up a key in a JSON reply and converts the member only after testing its type, so a
 * mismatch gives the default instead of a jsoncpp exception. The readers share Member and treat
 * its null as a missing key.
 */
#include "ReplyRead.h"

namespace {

// The object test comes first because find throws on other non-null types. The result points into
// `reply` and must not outlive it.
const Json::Value* Member(const Json::Value& reply, const char* key) {
    if (!reply.isObject() || key == nullptr) return nullptr;
    return reply.find(key, key + std::char_traits<char>::length(key));
}

}  // namespace

std::string ReplyText(const Json::Value& reply, const char* key) {
    const Json::Value* v = Member(reply, key);
    if (v == nullptr) return std::string();
    switch (v->type()) {
        case Json::stringValue:
        case Json::intValue:
        case Json::uintValue:
            return v->asString();
        default:
            return std::string();
    }
}

int ReplyInt(const Json::Value& reply, const char* key, int fallback) {
    const Json::Value* v = Member(reply, key);
    // isInt: an int, a uint up to INT_MAX, or a real with an integral value in range
    // (never a boolean, null or text).
    return (v != nullptr && v->isInt()) ? v->asInt() : fallback;
}

bool ReplyBool(const Json::Value& reply, const char* key, bool fallback) {
    const Json::Value* v = Member(reply, key);
    return (v != nullptr && v->isBool()) ? v->asBool() : fallback;
}

bool ReplyFlag(const Json::Value& reply, const char* key) {
    const Json::Value* v = Member(reply, key);
    if (v == nullptr) return false;
    if (v->isBool()) return v->asBool();
    if (v->type() == Json::intValue) return v->asInt64() != 0;
    // Read separately because asInt64 throws for unsigned values above the signed range.
    if (v->type() == Json::uintValue) return v->asUInt64() != 0;
    if (v->type() == Json::realValue) return v->asDouble() != 0.0;
    return false;
}

const Json::Value* ReplyObjectArray(const Json::Value& reply, const char* key) {
    const Json::Value* v = Member(reply, key);
    if (v == nullptr || !v->isArray()) return nullptr;
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
        // One element of another type rejects the whole array, so callers can treat each element
        // as an object.
        if (!(*v)[i].isObject()) return nullptr;
    }
    return v;
}
