#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "UpdateOffer.h"

using namespace update;

namespace {
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    Json::Value v;
    std::string err;
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << text;
    return v;
}
}  // namespace

TEST(UpdateOffer, ReadsEveryKeyOfAWellFormedReply) {
    const UpdateOffer o = ReadUpdateOffer(
        Parse(R"({"code":0,"url":"http://h/f.exe","msg":"修复","exeName":"setup.exe","mandatory":true,)"
              R"("sha256":"ab","signature":"cd"})"));
    EXPECT_EQ(o.url, "http://h/f.exe");
    EXPECT_EQ(o.msg, "修复");
    EXPECT_EQ(o.exeName, "setup.exe");
    EXPECT_TRUE(o.mandatory);
    EXPECT_EQ(o.sha256, "ab");
    EXPECT_EQ(o.signature, "cd");
}

TEST(UpdateOffer, WrongTypesAndNonObjectsGiveDefaultsWithoutThrowing) {
    struct Case {
        const char* json;
        const char* url;
        bool mandatory;
    } cases[] = {
        {R"([1,2,3])", "", false},
        {R"("text")", "", false},
        {R"(null)", "", false},
        {R"({"url":["x"],"mandatory":"true"})", "", false},
        {R"({"url":{"a":1},"mandatory":null})", "", false},
        {R"({"url":12,"mandatory":1})", "12", true},
        {R"({"url":1.5,"mandatory":0})", "", false},
        // A number counts, a real included: any non-zero value is mandatory.
        {R"({"url":true,"mandatory":2.5})", "", true},
        {R"({"mandatory":1.0})", "", true},
        {R"({"mandatory":0.0})", "", false},
    };
    for (const Case& c : cases) {
        UpdateOffer o;
        EXPECT_NO_THROW(o = ReadUpdateOffer(Parse(c.json))) << c.json;
        EXPECT_EQ(o.url, c.url) << c.json;
        EXPECT_EQ(o.mandatory, c.mandatory) << c.json;
        EXPECT_EQ(o.exeName, "") << c.json;
    }
}

TEST(UpdateOffer, InstallerNamesAreBareExeNames) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"VelmoraCAD-setup.exe", true},
        {"SETUP.EXE", true},
        {"安装程序.exe", true},
        {"setup.msi", false},
        {"setup.exe.txt", false},
        {"..\\setup.exe", false},
        {"dir/setup.exe", false},
        {"C:setup.exe", false},
        {"setup.exe.", false},
        {"setup.exe ", false},
        {".exe", false},
        {"con.exe", false},
        {"NUL.exe", false},
        {"com1.exe", false},
        {"a?b.exe", false},
        {"", false},
        {"ok name.exe", true},
        {" lead.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAcceptableInstallerName(c.name), c.ok) << c.name;
}

TEST(UpdateOffer, OnlyHttpAndHttpsAddresses) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:8080/files/a.exe", true},
        {"https://example.com/a", true},
        {"HTTPS://Example.com", true},
        {"file:///C:/Windows/notepad.exe", false},
        {"ftp://host/a", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http:///path", false},
        {"C:\\setup.exe", false},
        {"http://host/a b", false},
        {"", false},
        {"\\\\server\\share\\a.exe", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << c.url;
}

TEST(UpdateOffer, DecodersRejectMalformedInput) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(DecodeHex("00ffA0", out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xff, 0xa0}));
    EXPECT_FALSE(DecodeHex("abc", out));
    EXPECT_FALSE(DecodeHex("zz", out));
    EXPECT_TRUE(DecodeBase64("aGVsbG8=", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    EXPECT_TRUE(DecodeBase64("aGVsbG8h", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello!");
    EXPECT_FALSE(DecodeBase64("aGV*bG8=", out));
    EXPECT_FALSE(DecodeBase64("aGVsbG8=x", out));
    EXPECT_FALSE(DecodeBase64("a", out));
}

TEST(UpdateOffer, SignatureToRawAcceptsRawAndDer) {
    std::vector<uint8_t> raw64(64, 7), out;
    EXPECT_TRUE(SignatureToRaw(raw64, out));
    EXPECT_EQ(out, raw64);

    // DER with a sign-padded r (33 bytes) and a short s (31 bytes).
    std::vector<uint8_t> der = {0x30, 0x00, 0x02, 33, 0x00};
    for (int i = 0; i < 32; ++i) der.push_back(0x80 + (i & 0x7f));
    der.push_back(0x02);
    der.push_back(31);
    for (int i = 0; i < 31; ++i) der.push_back(static_cast<uint8_t>(i + 1));
    der[1] = static_cast<uint8_t>(der.size() - 2);
    ASSERT_TRUE(SignatureToRaw(der, out));
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[32], 0x00);  // s left-padded to 32 bytes
    EXPECT_EQ(out[33], 0x01);

    std::vector<uint8_t> truncated(der.begin(), der.end() - 3);
    EXPECT_FALSE(SignatureToRaw(truncated, out));
    EXPECT_FALSE(SignatureToRaw(std::vector<uint8_t>(63, 1), out));
    EXPECT_FALSE(SignatureToRaw({}, out));
}
