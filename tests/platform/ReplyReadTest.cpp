/*
 * Pins down what the typed readers of a JSON reply return when a member has another type, is
 * missing, or the reply is no object at all. Each test parses a literal holding one member per
 * interesting type, then asks for the keys in groups that must share a result. Fallback values are
 * chosen so that they differ from the stored ones.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "ReplyRead.h"

namespace {

// EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
// function returning one. On a parse error the test is marked failed and goes on with whatever
// value holds.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

}  // namespace

TEST(ReplyRead, TypedReadsNeverThrow) {
    const Json::Value v = Parse(R"({"s":"text","i":-12,"u":3000000000,"r":2.5,"ri":7.0,
        "b":true,"n":null,"a":[1],"o":{"k":1}})");
    EXPECT_EQ(ReplyText(v, "s"), "text");
    EXPECT_EQ(ReplyText(v, "i"), "-12");
    EXPECT_EQ(ReplyText(v, "u"), "3000000000");
    for (const char* key : {"r", "b", "n", "a", "o", "missing"}) EXPECT_EQ(ReplyText(v, key), "") << key;
    EXPECT_EQ(ReplyInt(v, "i", 99), -12);
    // 7.0 has no fraction and reads as 7, while 2.5 below gives the fallback. So does 3000000000,
    // which is above the int maximum of 2147483647.
    EXPECT_EQ(ReplyInt(v, "ri", 99), 7);
    for (const char* key : {"u", "r", "s", "b", "n", "a", "o", "missing"})
        EXPECT_EQ(ReplyInt(v, key, 99), 99) << key;
    EXPECT_TRUE(ReplyBool(v, "b", false));
    for (const char* key : {"i", "s", "n", "missing"}) EXPECT_FALSE(ReplyBool(v, key, false)) << key;
    // Being an array is not enough: "a" holds a number, not an object, and gives null just as the
    // object "o" does.
    EXPECT_EQ(ReplyObjectArray(v, "a"), nullptr);
    EXPECT_EQ(ReplyObjectArray(v, "o"), nullptr);
    // Not an object at all.
    for (const char* text : {"[1,2]", "\"s\"", "5", "null"}) {
        const Json::Value other = Parse(text);
        EXPECT_EQ(ReplyText(other, "s"), "");
        EXPECT_EQ(ReplyInt(other, "code", 4), 4);
        EXPECT_FALSE(ReplyBool(other, "mandatory", false));
        EXPECT_EQ(ReplyObjectArray(other, "list"), nullptr);
    }
    EXPECT_EQ(ReplyText(v, nullptr), "");
}

TEST(ReplyRead, FlagsAreTrueOrNonZeroNumbers) {
    const Json::Value v = Parse(R"({"t":true,"f":false,"one":1,"zero":0,"big":3000000000,"neg":-1,
        "real":1.0,"half":0.5,"negreal":-2.5,"exp":1e-300,"realzero":0.0,"negzero":-0.0,
        "text":"true","null":null,"arr":[true]})");
    // 0.5 and 1e-300 would become 0 if cut to an integer first, so the flag has to be tested on
    // the real value.
    for (const char* key : {"t", "one", "big", "neg", "real", "half", "negreal", "exp"})
        EXPECT_TRUE(ReplyFlag(v, key)) << key;
    // -0.0 compares equal to zero and so counts as false. The string "true" is not converted.
    for (const char* key : {"f", "zero", "realzero", "negzero", "text", "null", "arr", "missing"})
        EXPECT_FALSE(ReplyFlag(v, key)) << key;
    EXPECT_FALSE(ReplyFlag(Parse("[1]"), "t"));
    EXPECT_FALSE(ReplyFlag(v, nullptr));
}
