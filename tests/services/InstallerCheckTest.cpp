#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "InstallerCheck.h"
#include "InstallerFixture.h"

using namespace update;

namespace {

std::wstring Widen(const char* s) {
    std::wstring w;
    for (; *s; ++s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s));
    return w;
}

std::wstring FixturePath(const char* name) {
    // FIXTURE_DIR is a Unix path; under Wine it is reachable through drive Z:.
    std::string unix = std::string(FIXTURE_DIR) + "/" + name;
    std::wstring dos = L"Z:";
    for (char c : unix) dos += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
    return dos;
}

struct Key {
    uint8_t xy[64];
    Key() {
        std::vector<uint8_t> v;
        EXPECT_TRUE(DecodeHex(kFixturePubHex, v));
        EXPECT_EQ(v.size(), 64u);
        std::copy(v.begin(), v.end(), xy);
    }
};

UpdateOffer Offer(const char* sha, const char* sig) {
    UpdateOffer o;
    o.exeName = "sample-setup.exe";
    o.sha256 = sha;
    o.signature = sig;
    return o;
}

}  // namespace

TEST(InstallerCheck, GenuineInstallerVerifiesWithDerAndRawSignatures) {
    Key key;
    EXPECT_EQ(VerifyInstaller(FixturePath("sample-setup.exe"), Offer(kFixtureSha256, kFixtureSigDer), key.xy),
              InstallerCheck::Verified);
    EXPECT_EQ(VerifyInstaller(FixturePath("sample-setup.exe"), Offer(kFixtureSha256, kFixtureSigRaw), key.xy),
              InstallerCheck::Verified);
}

TEST(InstallerCheck, TamperedFileWrongDigestWrongSignatureAndWrongKeyAreRefused) {
    Key key;
    // A tampered copy of the installer.
    const std::wstring tampered = FixturePath("tampered-setup.exe");
    {
        std::ifstream in(std::string(FIXTURE_DIR) + "/sample-setup.exe", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        bytes[bytes.size() / 2] ^= 1;
        std::ofstream out(std::string(FIXTURE_DIR) + "/tampered-setup.exe", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(VerifyInstaller(tampered, Offer(kFixtureSha256, kFixtureSigDer), key.xy),
              InstallerCheck::DigestMismatch);

    // The digest of another file announced and "signed" with a signature of the original.
    std::string otherSha(kFixtureSha256);
    otherSha[0] = otherSha[0] == '0' ? '1' : '0';
    EXPECT_EQ(
        VerifyInstaller(FixturePath("sample-setup.exe"), Offer(otherSha.c_str(), kFixtureSigDer), key.xy),
        InstallerCheck::DigestMismatch);

    // A signature that does not belong to the digest.
    std::vector<uint8_t> raw;
    ASSERT_TRUE(DecodeBase64(kFixtureSigRaw, raw));
    raw[10] ^= 0x40;
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string badSig;
    for (size_t i = 0; i < raw.size(); i += 3) {
        uint32_t n =
            raw[i] << 16 | (i + 1 < raw.size() ? raw[i + 1] << 8 : 0) | (i + 2 < raw.size() ? raw[i + 2] : 0);
        badSig += kB64[(n >> 18) & 63];
        badSig += kB64[(n >> 12) & 63];
        badSig += i + 1 < raw.size() ? kB64[(n >> 6) & 63] : '=';
        badSig += i + 2 < raw.size() ? kB64[n & 63] : '=';
    }
    EXPECT_EQ(VerifyInstaller(FixturePath("sample-setup.exe"), Offer(kFixtureSha256, badSig.c_str()), key.xy),
              InstallerCheck::BadSignature);

    // The right signature checked against another key.
    Key other;
    other.xy[63] ^= 1;  // no longer the fixture's key (and most likely not on the curve)
    const InstallerCheck r =
        VerifyInstaller(FixturePath("sample-setup.exe"), Offer(kFixtureSha256, kFixtureSigDer), other.xy);
    EXPECT_NE(r, InstallerCheck::Verified);
}

TEST(InstallerCheck, MissingOrMalformedProofAndUnreadableFile) {
    Key key;
    const std::wstring path = FixturePath("sample-setup.exe");
    EXPECT_EQ(VerifyInstaller(path, Offer("", kFixtureSigDer), key.xy), InstallerCheck::MissingProof);
    EXPECT_EQ(VerifyInstaller(path, Offer(kFixtureSha256, ""), key.xy), InstallerCheck::MissingProof);
    EXPECT_EQ(VerifyInstaller(path, Offer("abcd", kFixtureSigDer), key.xy), InstallerCheck::MalformedProof);
    EXPECT_EQ(VerifyInstaller(path, Offer(kFixtureSha256, "!!notbase64"), key.xy),
              InstallerCheck::MalformedProof);
    EXPECT_EQ(VerifyInstaller(FixturePath("no-such-file.exe"), Offer(kFixtureSha256, kFixtureSigDer), key.xy),
              InstallerCheck::Unreadable);
}
