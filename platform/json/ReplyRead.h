#pragma once
// Typed reads of a web-service reply (the Json::Value that HttpAction::ParseResponse
// fills) that never throw: a key is read only when the reply is an object and the
// member has the wanted type; otherwise the default comes back. No Windows header.

#include <string>

#include <json/value.h>

// The member as UTF-8 text: a string as it is, an integer as its decimal digits; ""
// for anything else (missing, null, boolean, real, array, object), a non-object reply
// or a null key.
std::string ReplyText(const Json::Value& reply, const char* key);

// The member when it is an integer that fits an int (a real with an integral value
// counts); `fallback` otherwise.
int ReplyInt(const Json::Value& reply, const char* key, int fallback);

// The member when it is a boolean; `fallback` otherwise.
bool ReplyBool(const Json::Value& reply, const char* key, bool fallback);

// A yes/no flag: true for the boolean true or a non-zero number (an integer or a real:
// 1.0 and 0.5 count); false for everything else, a missing member included.
bool ReplyFlag(const Json::Value& reply, const char* key);

// The member when it is an array whose elements are all objects (an empty array
// counts); null otherwise.
const Json::Value* ReplyObjectArray(const Json::Value& reply, const char* key);
