#pragma once
// Typed reads of a web-service reply that never throw. A key is read only when the
// value is an object and the member converts to the wanted type; otherwise the
// default comes back. No Windows header: built and tested natively too.

#include <string>

namespace Json {
class Value;
}

namespace banner {

// The member as UTF-8 text: a string as it is, an integer as its decimal digits;
// "" for anything else (missing, null, boolean, real, array, object) or a non-object.
std::string JsonText(const Json::Value& object, const char* key);
// The member when it is an integer that fits an int (a real with an integral value
// counts); `fallback` otherwise.
int JsonInt(const Json::Value& object, const char* key, int fallback);
// The member when it is a boolean; `fallback` otherwise.
bool JsonBool(const Json::Value& object, const char* key, bool fallback);
// The member when it is an array whose elements are all objects (an empty array
// counts); null otherwise.
const Json::Value* JsonObjectArray(const Json::Value& object, const char* key);

}  // namespace banner
