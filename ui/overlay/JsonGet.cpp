/*
 * Each reader looks its member up through one shared helper and tests the stored type before
 * converting, because the JSON library's own conversions throw on a mismatch.
 */
#include "JsonGet.h"

#include <json/value.h>

namespace banner {
namespace {

const Json::Value* Member(const Json::Value& object, const char* key) {
    if (!object.isObject() || key == nullptr) return nullptr;
    // Unlike the non-const operator[], find adds no member for an absent key; it gives null.
    return object.find(key, key + std::char_traits<char>::length(key));
}

}  // namespace

std::string JsonText(const Json::Value& object, const char* key) {
    const Json::Value* v = Member(object, key);
    if (v == nullptr) return std::string();
    // asString would also turn true into "true", so the accepted types are listed.
    switch (v->type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
        return v->asString();
    default:
        return std::string();
    }
}

int JsonInt(const Json::Value& object, const char* key, int fallback) {
    const Json::Value* v = Member(object, key);
    if (v == nullptr) return fallback;
    // isInt: an int, a uint up to INT_MAX, or a real with an integral value in range
    // (never a boolean, null or text).
    return v->isInt() ? v->asInt() : fallback;
}

bool JsonBool(const Json::Value& object, const char* key, bool fallback) {
    const Json::Value* v = Member(object, key);
    if (v == nullptr || !v->isBool()) return fallback;
    return v->asBool();
}

// The result points into `object`, so it must not outlive it.
const Json::Value* JsonObjectArray(const Json::Value& object, const char* key) {
    const Json::Value* v = Member(object, key);
    if (v == nullptr || !v->isArray()) return nullptr;
    // One wrong element rejects the whole array: [{}, 3] gives null.
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
        if (!(*v)[i].isObject()) return nullptr;
    }
    return v;
}

}  // namespace banner
