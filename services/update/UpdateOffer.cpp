/*
 * Turns a web service's update reply into plain strings and checks what those strings claim.
 * ReadUpdateOffer only copies fields; the parsers and decoders below it do the judging.
 * ParseUpdateRecord builds on ParseNumber, ParseVersion, IsAcceptableInstallerName and DecodeHex,
 * and the record it fills is what CheckRecordTerms weighs against the running program.
 * DecodeBase64 and SignatureToRaw bring a signature into raw r and s bytes. The functions share no
 * state, and failure is reported by return value.
 */
#include "UpdateOffer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "ReplyRead.h"

namespace update {

UpdateOffer ReadUpdateOffer(const Json::Value& reply) {
    UpdateOffer offer;
    offer.url = ReplyText(reply, "url");
    offer.msg = ReplyText(reply, "msg");
    offer.exeName = ReplyText(reply, "exeName");
    offer.mandatory = ReplyFlag(reply, "mandatory");
    offer.sha256 = ReplyText(reply, "sha256");
    offer.signature = ReplyText(reply, "signature");
    offer.record = ReplyText(reply, "record");
    offer.recordSignature = ReplyText(reply, "recordSignature");
    return offer;
}

namespace {

// A decimal number without sign or leading zero (but "0"), at most `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
    // 19 digits is the longest length that cannot overflow: 9999999999999999999 is below 2^64, and
    // INT64_MAX itself has 19 digits.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

}  // namespace

bool ParseVersion(const std::string& text, Version& out) {
    Version v;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', start);
        const bool last = i == 3;
        // The first three parts must end at a dot and the fourth must not. "2.6.0" fails at i = 2,
        // where no dot is left, and "1.2.3.4.5" fails at i = 3, where one still is.
        if (last != (dot == std::string::npos)) return false;
        const std::string piece = text.substr(start, last ? std::string::npos : dot - start);
        uint64_t n = 0;
        // An empty piece, as in "1..2.3", is refused here because ParseNumber takes no empty text.
        if (!ParseNumber(piece, 65535, n)) return false;
        v.part[i] = static_cast<uint16_t>(n);
        start = dot + 1;
    }
    out = v;
    return true;
}

int CompareVersions(const Version& a, const Version& b) {
    for (int i = 0; i < 4; ++i)
        if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
    return 0;
}

bool ParseUpdateRecord(const std::string& text, UpdateRecord& out) {
    static const char* const kFields[] = {"version", "name", "size", "sha256", "expires"};
    static const char kHeader[] = "VelmoraCAD-update-record 1";
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) return false;  // every line ends with LF
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    // One header and five fields. A blank line counts as a line too, so an extra one anywhere
    // fails here.
    if (lines.size() != 6 || lines[0] != kHeader) return false;
    std::string value[5];
    for (int i = 0; i < 5; ++i) {
        const std::string prefix = std::string(kFields[i]) + "=";
        // Field i must stand on line i + 1, which rules out reordered, repeated and unknown fields
        // at once.
        if (lines[i + 1].compare(0, prefix.size(), prefix) != 0) return false;
        value[i] = lines[i + 1].substr(prefix.size());
        // The unsigned type lets UTF-8 bytes from 0x80 up pass; as negative chars they would count
        // as control characters.
        for (unsigned char c : value[i])
            if (c < 0x20 || c == 0x7f) return false;
    }
    UpdateRecord r;
    uint64_t size = 0, expires = 0;
    // The indexes follow kFields: 0 version, 1 name, 2 size, 3 sha256, 4 expires. Capping expires
    // at INT64_MAX keeps the later cast to int64_t exact.
    if (!ParseVersion(value[0], r.version) || !IsAcceptableInstallerName(value[1]) ||
        !ParseNumber(value[2], kMaxInstallerBytes, size) || size == 0 ||
        !ParseNumber(value[4], static_cast<uint64_t>(INT64_MAX), expires))
        return false;
    if (value[3].size() != 64) return false;
    // DecodeHex also takes upper-case digits, so the lower-case rule has to be enforced before it
    // is called.
    for (char c : value[3])
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    if (!DecodeHex(value[3], r.sha256)) return false;
    r.name = value[1];
    r.size = size;
    r.expires = static_cast<int64_t>(expires);
    // The result is handed over only after every check, so a refused text leaves the caller's
    // record as it was.
    out = std::move(r);
    return true;
}

RecordTerms CheckRecordTerms(const UpdateRecord& record, const Version& running, int64_t now,
                             const std::string& exeName) {
    // The first failing term is the one reported. An equal version counts as not newer, and the
    // second named by expires is already too late.
    if (CompareVersions(record.version, running) <= 0) return RecordTerms::NotNewer;
    if (now >= record.expires) return RecordTerms::Expired;
    if (record.name != exeName) return RecordTerms::NameMismatch;
    return RecordTerms::Accepted;
}

static std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a signed char holding a UTF-8 byte would be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsAcceptableInstallerName(const std::string& name) {
    // Five bytes is one character plus ".exe"; the lower bound also keeps size() - 4 below from
    // wrapping around.
    if (name.size() < 5 || name.size() > 200) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    }
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
    const std::string lower = Lower(name);
    if (lower.compare(lower.size() - 4, 4, ".exe") != 0) return false;
    // Windows reserves device names even with an extension, so the part before the first dot is
    // compared: "CON.setup.exe" gives "con", and "nul .exe" gives "nul" once its blank is dropped.
    std::string stem = lower.substr(0, lower.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const kDevices[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                           "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                           "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    for (const char* d : kDevices)
        if (stem == d) return false;
    // A name that starts with a dot, such as ".a.exe", has an empty stem and is refused.
    return !stem.empty();
}

// Empty text succeeds with no bytes, so a caller that needs a fixed length must check it, as
// ParseUpdateRecord does with its 64 digits.
bool DecodeHex(const std::string& hex, std::vector<uint8_t>& out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        // Both the standard and the URL alphabet are accepted. Blanks and line breaks have no
        // value and make the text malformed.
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // data after padding
        const int v = value(c);
        if (v < 0) {
            out.clear();
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // A byte is taken as soon as 8 bits are waiting. "TW" gives 19 and 22, so acc is 1238 with
        // 12 bits; shifted right by 4 that is 77, and 4 bits wait for the next character. Older
        // bits may stay in acc because the mask drops them.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
        }
    }
    // Six bits left over mean a lone character in the last group, which cannot make a byte.
    // Missing padding is accepted: "TQ" and "TQ==" both give one byte.
    if (padding > 2 || bits >= 6) {
        out.clear();
        return false;
    }
    return true;
}

// Reads one DER INTEGER at `pos` and writes it as a 32-byte big-endian number.
static bool ReadDerInteger(const std::vector<uint8_t>& der, size_t& pos, uint8_t* out32) {
    if (pos + 2 > der.size() || der[pos] != 0x02) return false;
    size_t len = der[pos + 1];
    pos += 2;
    // 33 bytes allow for a 32-byte number whose top bit is set, since DER then puts a zero byte in
    // front to keep it positive.
    if (len == 0 || len > 33 || pos + len > der.size()) return false;
    const uint8_t* p = &der[pos];
    pos += len;
    while (len > 0 && *p == 0) {  // strip sign padding / leading zeros
        ++p;
        --len;
    }
    if (len > 32) return false;
    // DER drops leading zeros, so a short number is aligned to the right: 31 bytes get one zero in
    // front.
    std::fill(out32, out32 + 32, 0);
    std::copy(p, p + len, out32 + (32 - len));
    return true;
}

bool SignatureToRaw(const std::vector<uint8_t>& sig, std::vector<uint8_t>& raw64) {
    raw64.clear();
    if (sig.size() == 64) {
        raw64 = sig;
        return true;
    }
    if (sig.size() < 8 || sig[0] != 0x30) return false;
    size_t len = sig[1];
    // Two INTEGERs of at most 2 + 33 bytes make 70, which fits the one-byte length form.
    if (len & 0x80) return false;  // long form never needed for P-256
    if (2 + len != sig.size()) return false;
    size_t pos = 2;
    uint8_t r[32], s[32];
    // The order matters: the first read moves pos to the start of s, and after the second pos must
    // be at the very end, so trailing bytes are refused.
    if (!ReadDerInteger(sig, pos, r) || !ReadDerInteger(sig, pos, s) || pos != sig.size()) return false;
    raw64.assign(r, r + 32);
    raw64.insert(raw64.end(), s, s + 32);
    return true;
}

}  // namespace update
