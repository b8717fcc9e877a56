/*
 * Pins how the service's update reply becomes an UpdateOffer and how the record text inside it is
 * read and judged. ReadUpdateOffer takes the fields out of the JSON and puts defaults where a type
 * does not fit. ParseUpdateRecord accepts the record in one exact form, and CheckRecordTerms
 * weighs the parsed result against the running version, the time and the installer's name. The
 * hex, base64 and signature decoders are tested on their own; no signature is verified here.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "UpdateOffer.h"

using namespace update;

namespace {
// ASSERT macros need a function that returns void, so a parse error is just recorded here and the
// caller goes on with whatever v holds.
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
    // For url an integer is turned into its digits (12 gives "12"), while a real, a bool, an array
    // or an object gives an empty string. For mandatory the text "true" and null count as false.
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
        // The offer is declared outside the macro so that its fields can be compared afterwards.
        EXPECT_NO_THROW(o = ReadUpdateOffer(Parse(c.json))) << c.json;
        EXPECT_EQ(o.url, c.url) << c.json;
        EXPECT_EQ(o.mandatory, c.mandatory) << c.json;
        // No row has an exeName, so the default must come back each time.
        EXPECT_EQ(o.exeName, "") << c.json;
    }
}

// Refused are names that Windows would take for something else: a path or drive part, a trailing
// dot or space, which Win32 strips, and device names such as con or com1, which are reserved even
// with an extension. The suffix is compared without regard to case.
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

TEST(UpdateOffer, DecodersRejectMalformedInput) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(DecodeHex("00ffA0", out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0xff, 0xa0}));
    // Two digits make a byte, so an odd count is refused.
    EXPECT_FALSE(DecodeHex("abc", out));
    EXPECT_FALSE(DecodeHex("zz", out));
    EXPECT_TRUE(DecodeBase64("aGVsbG8=", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    // Six bytes fill eight characters exactly, so there is no padding.
    EXPECT_TRUE(DecodeBase64("aGVsbG8h", out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello!");
    EXPECT_FALSE(DecodeBase64("aGV*bG8=", out));
    // Nothing may follow the padding.
    EXPECT_FALSE(DecodeBase64("aGVsbG8=x", out));
    // One character carries six bits, less than a byte.
    EXPECT_FALSE(DecodeBase64("a", out));
}

TEST(UpdateOffer, SignatureToRawAcceptsRawAndDer) {
    // 64 bytes are taken as r and s of 32 bytes each and passed through unchanged.
    std::vector<uint8_t> raw64(64, 7), out;
    EXPECT_TRUE(SignatureToRaw(raw64, out));
    EXPECT_EQ(out, raw64);

    // DER with a sign-padded r (33 bytes) and a short s (31 bytes).
    std::vector<uint8_t> der = {0x30, 0x00, 0x02, 33, 0x00};
    // r begins with 0x80. Its top bit is set, so DER puts a 0x00 in front to keep the integer
    // positive, which makes 33 bytes.
    for (int i = 0; i < 32; ++i) der.push_back(0x80 + (i & 0x7f));
    der.push_back(0x02);
    der.push_back(31);
    for (int i = 0; i < 31; ++i) der.push_back(static_cast<uint8_t>(i + 1));
    // The sequence length leaves out its own two header bytes: 70 - 2 = 68, which is 2 + 33 for r
    // and 2 + 31 for s.
    der[1] = static_cast<uint8_t>(der.size() - 2);
    ASSERT_TRUE(SignatureToRaw(der, out));
    ASSERT_EQ(out.size(), 64u);
    // The sign byte is gone, so r starts at index 0 with its real first byte.
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[32], 0x00);  // s left-padded to 32 bytes
    EXPECT_EQ(out[33], 0x01);

    // Three bytes are cut off but the lengths inside stay as they were, so they now point past the
    // end.
    std::vector<uint8_t> truncated(der.begin(), der.end() - 3);
    EXPECT_FALSE(SignatureToRaw(truncated, out));
    EXPECT_FALSE(SignatureToRaw(std::vector<uint8_t>(63, 1), out));
    EXPECT_FALSE(SignatureToRaw({}, out));
}

namespace {
const char kDigest[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The defaults form a valid record, so a test can replace the field it is about. The order of the
// lines and the final LF belong to the form.
std::string Record(const std::string& version = "2.6.0.0",
                   const std::string& name = "VelmoraCAD-2.6.0.0-setup.exe",
                   const std::string& size = "6216296", const std::string& sha = kDigest,
                   const std::string& expires = "1900000000") {
    return "VelmoraCAD-update-record 1\nversion=" + version + "\nname=" + name + "\nsize=" + size +
           "\nsha256=" + sha + "\nexpires=" + expires + "\n";
}

Version V(const char* text) {
    Version v;
    EXPECT_TRUE(ParseVersion(text, v)) << text;
    return v;
}
}  // namespace

TEST(UpdateRecord, TheExactFormParsesAndTheOfferCarriesIt) {
    UpdateRecord r;
    ASSERT_TRUE(ParseUpdateRecord(Record(), r));
    EXPECT_EQ(CompareVersions(r.version, V("2.6.0.0")), 0);
    EXPECT_EQ(r.name, "VelmoraCAD-2.6.0.0-setup.exe");
    EXPECT_EQ(r.size, 6216296u);
    ASSERT_EQ(r.sha256.size(), 32u);
    EXPECT_EQ(r.sha256[1], 0x11);
    EXPECT_EQ(r.expires, 1900000000);

    // The offer keeps the record as text, line ends included; parsing it is a separate step.
    Json::Value reply;
    reply["record"] = Record();
    reply["recordSignature"] = "c2ln";
    const UpdateOffer o = ReadUpdateOffer(reply);
    EXPECT_EQ(o.record, Record());
    EXPECT_EQ(o.recordSignature, "c2ln");
}

TEST(UpdateRecord, AnythingButTheExactFormIsRefused) {
    const std::string good = Record();
    // Version parts have no leading zeros and end at 65535, so 2.6.0.65536 is refused. The size
    // limit is 1073741824 bytes, and the row has one more. Capital hex digits are refused in the
    // digest although DecodeHex takes them, so a record has a single spelling.
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),                              // last line without LF
        "VelmoraCAD-update-record 2" + good.substr(good.find('\n')),  // another form
        good + "extra=1\n",                                           // a line more
        Record("2.6.0.0", "a.exe\r"),                                 // control character
        "VelmoraCAD-update-record 1\nname=a.exe\nversion=2.6.0.0\nsize=1\nsha256=" + std::string(kDigest) +
            "\nexpires=1\n",  // fields out of order
        Record("2.6.0"),
        Record("2.6.0.0.1"),
        Record("2.6.0.65536"),
        Record("2.6.0.-1"),
        Record("2.06.0.0"),
        Record("2.6.0.0", "..\\setup.exe"),
        Record("2.6.0.0", "setup.dll"),
        Record("2.6.0.0", ""),
        Record("2.6.0.0", "a.exe", "0"),
        Record("2.6.0.0", "a.exe", "+5"),
        Record("2.6.0.0", "a.exe", "012"),
        Record("2.6.0.0", "a.exe", "1073741825"),  // over the largest installer
        Record("2.6.0.0", "a.exe", "99999999999999999999"),
        Record("2.6.0.0", "a.exe", "5", std::string(kDigest).substr(2)),
        Record("2.6.0.0", "a.exe", "5", "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff"),
        Record("2.6.0.0", "a.exe", "5", kDigest, "-1"),
        Record("2.6.0.0", "a.exe", "5", kDigest, ""),
        Record("2.6.0.0", "a.exe", "5", kDigest, "1e9"),
    };
    for (const std::string& text : cases) {
        UpdateRecord r;
        EXPECT_FALSE(ParseUpdateRecord(text, r)) << text;
    }
}

TEST(UpdateRecord, TermsRefuseOldSameExpiredAndOtherNames) {
    UpdateRecord r;
    ASSERT_TRUE(
        ParseUpdateRecord(Record("2.6.0.0", "VelmoraCAD-2.6.0.0-setup.exe", "5", kDigest, "1000"), r));
    const std::string name = "VelmoraCAD-2.6.0.0-setup.exe";
    struct Case {
        const char* running;
        int64_t now;
        std::string exeName;
        RecordTerms want;
    } cases[] = {
        {"2.5.0.0", 999, name, RecordTerms::Accepted},
        {"2.5.65535.65535", 0, name, RecordTerms::Accepted},
        {"2.6.0.0", 999, name, RecordTerms::NotNewer},  // the same version again
        {"2.6.0.1", 999, name, RecordTerms::NotNewer},  // a downgrade
        {"3.0.0.0", 999, name, RecordTerms::NotNewer},
        {"2.5.0.0", 1000, name, RecordTerms::Expired},
        {"2.5.0.0", 5000, name, RecordTerms::Expired},
        {"2.5.0.0", 999, "VelmoraCAD-setup.exe", RecordTerms::NameMismatch},
        {"2.5.0.0", 999, "velmoracad-2.6.0.0-setup.exe", RecordTerms::NameMismatch},
    };
    // No row breaks two terms at once, so the order in which they are checked is left open.
    for (const Case& c : cases)
        EXPECT_EQ(CheckRecordTerms(r, V(c.running), c.now, c.exeName), c.want) << c.running << " " << c.now;
}
