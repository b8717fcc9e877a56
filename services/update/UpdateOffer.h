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
    std::string signature;  // base64 ECDSA P-256 signature of the installer
};

// Reads the reply with typed getters that never throw (ReplyRead.h): texts are strings or
// integers as their digits; "mandatory" is true or a non-zero integer. Everything else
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
