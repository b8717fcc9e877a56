#pragma once
// The newest-version reply as plain data, and the checks an offered installer must pass
// before it is downloaded or started. No Windows header: built and tested natively too.

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "WebAddress.h"  // IsWebAddress, the check of the offered address

namespace update {

struct UpdateOffer {
    std::string url;      // where the installer is downloaded from
    std::string msg;      // release notes, UTF-8
    std::string exeName;  // the installer's file name
    bool mandatory = false;
    std::string sha256;     // hex digest of the installer
    std::string signature;  // base64 ECDSA P-256 signature of the installer's digest
    // The signed update record (below) and the base64 ECDSA P-256 signature over the
    // SHA-256 of its bytes. Only what the record says is trusted.
    std::string record;
    std::string recordSignature;
};

// A product version a.b.c.d, each part 0..65535.
struct Version {
    uint16_t part[4] = {0, 0, 0, 0};
};
bool ParseVersion(const std::string& text, Version& out);
// <0, 0, >0 as `a` is older than, equal to, newer than `b`.
int CompareVersions(const Version& a, const Version& b);

// The update record the web service signs: what the offered installer is, and until when
// the offer holds. Its text, exactly (LF line ends, the fields in this order, each once):
//   VelmoraCAD-update-record 1
//   version=2.6.0.0
//   name=VelmoraCAD-2.6.0.0-setup.exe
//   size=6216296
//   sha256=<64 lower-case hex digits>
//   expires=<seconds since 1970-01-01 UTC>
struct UpdateRecord {
    Version version;
    std::string name;
    uint64_t size = 0;
    std::vector<uint8_t> sha256;  // 32 bytes
    int64_t expires = 0;
};
// False for anything but that exact form (also a size of 0 or over kMaxInstallerBytes, a
// name IsAcceptableInstallerName refuses, a number with a sign or leading zero).
bool ParseUpdateRecord(const std::string& text, UpdateRecord& out);

// The largest installer the editor downloads.
constexpr uint64_t kMaxInstallerBytes = 1ull << 30;

enum class RecordTerms {
    Accepted,
    NotNewer,      // the record's version is not newer than the running program's
    Expired,       // the record's expiry has passed
    NameMismatch,  // the record is for another file than the offer's "exeName"
};
// The record's terms against the running program's version, the time now (seconds
// since 1970 UTC) and the name the installer is saved under.
RecordTerms CheckRecordTerms(const UpdateRecord& record, const Version& running, int64_t now,
                             const std::string& exeName);

// Reads the reply with typed getters that never throw (ReplyRead.h): texts are strings or
// integers as their digits; "mandatory" is true or a non-zero number (integer or real). Everything else
// keeps its default.
UpdateOffer ReadUpdateOffer(const Json::Value& reply);

// An installer name is used only as a bare file name ending in ".exe" (any case): no
// path separators, no drive, no "." or "..", no trailing dot or blank, no device name.
bool IsAcceptableInstallerName(const std::string& name);

// Decoders for the digest and the signature; false on malformed input.
bool DecodeHex(const std::string& hex, std::vector<uint8_t>& out);
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);

// An ECDSA P-256 signature as the 64 bytes r‖s that the system's verifier takes: the
// input is either already 64 bytes or a DER SEQUENCE of two INTEGERs (as openssl
// writes it). False when it is neither.
bool SignatureToRaw(const std::vector<uint8_t>& sig, std::vector<uint8_t>& raw64);

}  // namespace update
