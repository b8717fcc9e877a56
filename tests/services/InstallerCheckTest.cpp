#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "InstallerCheck.h"
#include "InstallerFixture.h"

using namespace update;

namespace {

std::wstring FixturePath(const char* name) {
    // FIXTURE_DIR is a Unix path; under Wine it is reachable through drive Z:.
    std::string unix = std::string(FIXTURE_DIR) + "/" + name;
    std::wstring dos = L"Z:";
    for (char c : unix) dos += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
    return dos;
}

std::string FixtureFile(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

void CopyFixture(const char* from, const char* to, bool flipOneByte) {
    std::ifstream in(FixtureFile(from), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (flipOneByte) bytes[bytes.size() / 2] ^= 1;
    std::ofstream out(FixtureFile(to), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

UpdateOffer Offer(const std::string& record, const std::string& sig, const char* exeName = kFixtureName) {
    UpdateOffer o;
    o.exeName = exeName;
    o.record = record;
    o.recordSignature = sig;
    return o;
}

Version Running() {
    Version v;
    EXPECT_TRUE(ParseVersion("2.5.0.0", v));
    return v;
}

const int64_t kNow = 1766000000;  // December 2025

InstallerCheck Check(const UpdateOffer& offer, const char* file = "sample-setup.exe",
                     const uint8_t* key = nullptr) {
    Key k;
    HeldInstaller held;
    const InstallerCheck r =
        VerifyInstaller(FixturePath(file), offer, key ? key : k.xy, Running(), kNow, held);
    EXPECT_EQ(held.held(), r == InstallerCheck::Verified);
    return r;
}

std::string FlipBit(const char* base64) {
    std::vector<uint8_t> raw;
    EXPECT_TRUE(DecodeBase64(base64, raw));
    raw[raw.size() - 12] ^= 0x40;
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < raw.size(); i += 3) {
        uint32_t n =
            raw[i] << 16 | (i + 1 < raw.size() ? raw[i + 1] << 8 : 0) | (i + 2 < raw.size() ? raw[i + 2] : 0);
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += i + 1 < raw.size() ? kB64[(n >> 6) & 63] : '=';
        out += i + 2 < raw.size() ? kB64[n & 63] : '=';
    }
    return out;
}

}  // namespace

TEST(InstallerCheck, TheSignedRecordOfTheFileVerifies) {
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig)), InstallerCheck::Verified);
}

// Each record carries the maker's valid signature: its terms or the file refuse it.
TEST(InstallerCheck, ReplayedDowngradedExpiredOrForeignRecordsAreRefused) {
    struct Case {
        const char* record;
        const char* sig;
        const char* exeName;
        InstallerCheck want;
    } cases[] = {
        {kRecordOld, kRecordOldSig, kFixtureName, InstallerCheck::NotNewer},
        {kRecordSame, kRecordSameSig, kFixtureName, InstallerCheck::NotNewer},
        {kRecordExpired, kRecordExpiredSig, kFixtureName, InstallerCheck::Expired},
        {kRecordOtherName, kRecordOtherNameSig, kFixtureName, InstallerCheck::NameMismatch},
        {kRecordGood, kRecordGoodSig, "other-setup.exe", InstallerCheck::NameMismatch},
        {kRecordOtherSize, kRecordOtherSizeSig, kFixtureName, InstallerCheck::SizeMismatch},
        {kRecordOtherDigest, kRecordOtherDigestSig, kFixtureName, InstallerCheck::DigestMismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(Offer(c.record, c.sig, c.exeName)), c.want) << c.record;
}

TEST(InstallerCheck, TamperedFilesRecordsSignaturesAndKeysAreRefused) {
    CopyFixture("sample-setup.exe", "tampered-setup.exe", true);
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig), "tampered-setup.exe"),
              InstallerCheck::DigestMismatch);

    // A record changed after signing: another expiry, another digest.
    std::string changed = kRecordGood;
    changed.replace(changed.find("expires=4"), 9, "expires=5");
    EXPECT_EQ(Check(Offer(changed, kRecordGoodSig)), InstallerCheck::BadSignature);
    // One record's signature on another record.
    EXPECT_EQ(Check(Offer(kRecordOtherDigest, kRecordGoodSig)), InstallerCheck::BadSignature);
    // A signature with one bit changed.
    EXPECT_EQ(Check(Offer(kRecordGood, FlipBit(kRecordGoodSig))), InstallerCheck::BadSignature);

    Key other;
    other.xy[63] ^= 1;  // no longer the fixture's key (and most likely not on the curve)
    EXPECT_NE(Check(Offer(kRecordGood, kRecordGoodSig), "sample-setup.exe", other.xy),
              InstallerCheck::Verified);
}

TEST(InstallerCheck, MissingOrMalformedProofAndUnreadableFile) {
    EXPECT_EQ(Check(Offer("", kRecordGoodSig)), InstallerCheck::MissingProof);
    EXPECT_EQ(Check(Offer(kRecordGood, "")), InstallerCheck::MissingProof);
    EXPECT_EQ(Check(Offer(kRecordGood, "!!notbase64")), InstallerCheck::MalformedProof);
    EXPECT_EQ(Check(Offer(std::string(kRecordGood) + "x=1\n", kRecordGoodSig)),
              InstallerCheck::MalformedProof);
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig), "no-such-file.exe"), InstallerCheck::Unreadable);
}

// What was checked is what starts: while the check holds the file, another program can
// neither overwrite, replace, rename nor delete it; once let go, it can.
TEST(InstallerCheck, TheHeldFileCannotBeSwappedBeforeItStarts) {
    CopyFixture("sample-setup.exe", "held-setup.exe", false);
    Key key;
    HeldInstaller held;
    UpdateOffer offer = Offer(kRecordGood, kRecordGoodSig);
    ASSERT_EQ(VerifyInstaller(FixturePath("held-setup.exe"), offer, key.xy, Running(), kNow, held),
              InstallerCheck::Verified);
    const std::wstring path = FixturePath("held-setup.exe");
    const std::wstring moved = FixturePath("held-moved.exe");
    CopyFixture("sample-setup.exe", "impostor-setup.exe", true);
    const std::wstring impostor = FixturePath("impostor-setup.exe");

    HANDLE w =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE) << "opened for writing while held";
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    EXPECT_FALSE(MoveFileExW(impostor.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "replaced while held";
    EXPECT_FALSE(MoveFileExW(path.c_str(), moved.c_str(), 0)) << "renamed while held";
    EXPECT_FALSE(DeleteFileW(path.c_str())) << "deleted while held";

    // The file is still the checked one.
    HeldInstaller again;
    EXPECT_EQ(VerifyInstaller(path, offer, key.xy, Running(), kNow, again), InstallerCheck::Verified);

    held = HeldInstaller();
    again = HeldInstaller();
    EXPECT_TRUE(MoveFileExW(impostor.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
    EXPECT_EQ(VerifyInstaller(path, offer, key.xy, Running(), kNow, again), InstallerCheck::DigestMismatch);
    DeleteFileW(path.c_str());
}

// A file that another program still holds open for writing is not taken as checked:
// it could change after the check.
TEST(InstallerCheck, AFileOpenForWritingIsNotChecked) {
    CopyFixture("sample-setup.exe", "writing-setup.exe", false);
    const std::wstring path = FixturePath("writing-setup.exe");
    HANDLE w =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig), "writing-setup.exe"), InstallerCheck::Unreadable);
    CloseHandle(w);
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig), "writing-setup.exe"), InstallerCheck::Verified);
}

// The reproducer of the check-then-start gap: another program of the user tries to put
// its own program in place of the checked installer between the check and the start.
// It cannot while the check holds the file, and what starts is the checked program, in
// the system folder as its working folder.
TEST(InstallerCheck, TheSwappedProgramNeverRuns) {
    CopyFixture("program-setup.exe", "start-setup.exe", false);
    CopyFixture("sample-setup.exe", "swap-setup.exe", false);
    const std::wstring path = FixturePath("start-setup.exe");
    const std::wstring swap = FixturePath("swap-setup.exe");
    const std::string marker = FixtureFile("started.txt");
    std::remove(marker.c_str());
    std::wstring markerDos = FixturePath("started.txt");
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_MARKER", markerDos.c_str());

    Key key;
    HeldInstaller held;
    ASSERT_EQ(VerifyInstaller(path, Offer(kRecordProgram, kRecordProgramSig, "program-setup.exe"), key.xy,
                              Running(), kNow, held),
              InstallerCheck::Verified);
    EXPECT_FALSE(MoveFileExW(swap.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    HANDLE w =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);

    ASSERT_TRUE(held.StartElevated());
    EXPECT_FALSE(held.held());
    std::string text;
    for (int i = 0; i < 100 && text.find("cwd") == std::string::npos; ++i) {
        Sleep(100);
        std::ifstream in(marker, std::ios::binary);
        text.assign((std::istreambuf_iterator<char>(in)), {});
    }
    EXPECT_EQ(text.rfind("installed", 0), 0u) << text;
    EXPECT_NE(text.find("start-setup.exe"), std::string::npos) << text;
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::string narrow;
    for (const wchar_t* p = system; *p; ++p) narrow += static_cast<char>(*p);
    const size_t cwd = text.find("cwd ");
    ASSERT_NE(cwd, std::string::npos) << text;
    EXPECT_EQ(_stricmp(text.substr(cwd + 4, narrow.size()).c_str(), narrow.c_str()), 0) << text;
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_MARKER", nullptr);
}

// bcrypt.dll is mapped by the first check, not with the program, and a bcrypt.dll that
// cannot be loaded makes the check refuse the installer instead of ending the program.
// (Each test runs in a process of its own, so nothing has loaded CNG before.)
TEST(InstallerCheck, CngIsMappedByTheFirstCheck) {
    EXPECT_EQ(GetModuleHandleW(L"bcrypt.dll"), nullptr);
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig)), InstallerCheck::Verified);
    EXPECT_NE(GetModuleHandleW(L"bcrypt.dll"), nullptr);
}

// The child half of the next test: runs only in the copy for which Wine disables
// bcrypt.dll.
TEST(InstallerCheck, WithoutCngTheInstallerIsRefused) {
    if (GetEnvironmentVariableW(L"VELMORA_CHILD_WITHOUT_CNG", nullptr, 0) == 0)
        GTEST_SKIP() << "runs as the child of ADllThatCannotLoadRefusesTheInstallerWithoutACrash";
    EXPECT_EQ(Check(Offer(kRecordGood, kRecordGoodSig)), InstallerCheck::CryptoUnavailable);
    EXPECT_EQ(GetModuleHandleW(L"bcrypt.dll"), nullptr);
}

TEST(InstallerCheck, ADllThatCannotLoadRefusesTheInstallerWithoutACrash) {
    // A copy of this program under a name of its own, for which Wine's per-program DLL
    // settings disable bcrypt.dll.
    wchar_t self[MAX_PATH] = {0};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy(self);
    copy = copy.substr(0, copy.find_last_of(L'\\') + 1) + L"installer_check_without_cng.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    const std::wstring app = L"Software\\Wine\\AppDefaults\\installer_check_without_cng.exe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (app + L"\\DllOverrides").c_str(), L"bcrypt", REG_SZ, L"",
                              sizeof(wchar_t)),
              ERROR_SUCCESS);
    SetEnvironmentVariableW(L"VELMORA_CHILD_WITHOUT_CNG", L"1");
    std::wstring cmd = L"\"" + copy + L"\" --gtest_filter=InstallerCheck.WithoutCngTheInstallerIsRefused";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(copy.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"VELMORA_CHILD_WITHOUT_CNG", nullptr);
    DWORD code = 99;
    if (started) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, app.c_str());
    DeleteFileW(copy.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(code, 0u) << "1: the check did not refuse cleanly, other: a crash";
}
