#include "UpdateOffer.h"

#include <algorithm>
#include <cctype>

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
    return offer;
}

static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsAcceptableInstallerName(const std::string& name) {
    if (name.size() < 5 || name.size() > 200) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    }
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
    const std::string lower = Lower(name);
    if (lower.compare(lower.size() - 4, 4, ".exe") != 0) return false;
    std::string stem = lower.substr(0, lower.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const kDevices[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                           "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                           "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    for (const char* d : kDevices)
        if (stem == d) return false;
    return !stem.empty();
}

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
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
        }
    }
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
    if (len == 0 || len > 33 || pos + len > der.size()) return false;
    const uint8_t* p = &der[pos];
    pos += len;
    while (len > 0 && *p == 0) {  // strip sign padding / leading zeros
        ++p;
        --len;
    }
    if (len > 32) return false;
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
    if (len & 0x80) return false;  // long form never needed for P-256
    if (2 + len != sig.size()) return false;
    size_t pos = 2;
    uint8_t r[32], s[32];
    if (!ReadDerInteger(sig, pos, r) || !ReadDerInteger(sig, pos, s) || pos != sig.size()) return false;
    raw64.assign(r, r + 32);
    raw64.insert(raw64.end(), s, s + 32);
    return true;
}

}  // namespace update
