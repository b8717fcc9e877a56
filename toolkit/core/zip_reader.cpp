/*
 * Finds the central directory of a zip archive in memory, turns it into a list of entries, and
 * unpacks single entries on request. Open must succeed before Read can deliver anything, and the
 * password has to be set before an encrypted entry is read. Read resolves a name through Find,
 * locates the data through the entry's local header, decrypts it with ZipCrypto if flagged, then
 * copies or inflates it and compares the checksum. Reads leave the archive's state unchanged; Open
 * and Close replace it.
 */
#include "zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace duicore {
namespace {

constexpr uint32_t kEndOfDirSig = 0x06054b50;
constexpr uint32_t kDirEntrySig = 0x02014b50;
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr size_t kEndOfDirSize = 22;
constexpr size_t kDirEntrySize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCryptHeaderSize = 12;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift, because shifting a promoted int left by
    // 24 could reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

const z_crc_t* CrcTable() { return get_crc_table(); }

// One raw table step, without the inversion before and after that zlib's crc32() applies, so the
// two are not interchangeable.
uint32_t Crc32Byte(uint32_t c, uint8_t b) { return CrcTable()[(c ^ b) & 0xff] ^ (c >> 8); }

// Gives the key for the lenient pass of Find: "\Skin\Main.XML" becomes "skin/main.xml". Bytes
// outside A-Z keep their value, so accented letters still have to match exactly.
std::string Normalised(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    while (!s.empty() && s[0] == '/') s.erase(0, 1);
    return s;
}

}  // namespace

const char* ZipStatusText(ZipStatus status) {
    switch (status) {
        case ZipStatus::Ok:
            return "ok";
        case ZipStatus::NotOpen:
            return "no archive is open";
        case ZipStatus::Corrupt:
            return "the archive is corrupt or truncated";
        case ZipStatus::NotFound:
            return "no such entry in the archive";
        case ZipStatus::NeedPassword:
            return "the entry is encrypted and no password was given";
        case ZipStatus::WrongPassword:
            return "wrong password";
        case ZipStatus::Unsupported:
            return "unsupported compression method or feature";
        case ZipStatus::CrcMismatch:
            return "checksum mismatch";
        case ZipStatus::TooLarge:
            return "entry too large";
    }
    // Reached only by a value outside the enumeration; with no default label, the compiler can
    // warn about an unhandled status.
    return "unknown";
}

// The keys start from fixed values and absorb the password byte by byte, so each entry needs a
// fresh object.
ZipCrypto::ZipCrypto(const std::string& password) : m_k0(0x12345678), m_k1(0x23456789), m_k2(0x34567890) {
    for (unsigned char c : password) Update(c);
}

// The order matters: the second key uses the first key's new value, and the third uses the top
// byte of the new second key. The multiplication is meant to wrap modulo 2^32.
void ZipCrypto::Update(uint8_t p) {
    m_k0 = Crc32Byte(m_k0, p);
    m_k1 = (m_k1 + (m_k0 & 0xff)) * 134775813u + 1;
    m_k2 = Crc32Byte(m_k2, static_cast<uint8_t>(m_k1 >> 24));
}

uint8_t ZipCrypto::Stream() const {
    // The product fits in 32 bits: at most 65535 * 65534.
    uint32_t t = (m_k2 | 2) & 0xffff;
    return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xff);
}

// The keys advance on the plain byte, here and in Encrypt, which keeps both directions in step.
// Bytes must therefore be processed in order, with none skipped.
uint8_t ZipCrypto::Decrypt(uint8_t c) {
    uint8_t p = c ^ Stream();
    Update(p);
    return p;
}

uint8_t ZipCrypto::Encrypt(uint8_t p) {
    uint8_t c = p ^ Stream();
    Update(p);
    return c;
}

// Invalidates pointers obtained from Find. The password is kept, so it also applies to the next
// archive opened.
void ZipArchive::Close() {
    m_data = nullptr;
    m_size = 0;
    m_entries.clear();
}

// Closes first and sets the members only after the whole directory has parsed, so a failed Open
// leaves the archive closed, not half filled.
ZipStatus ZipArchive::Open(const void* data, size_t size) {
    Close();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kEndOfDirSize) return ZipStatus::Corrupt;

    // The end-of-directory record is the last thing in the file, followed only by a
    // comment of up to 65535 bytes.
    size_t eocd = SIZE_MAX;
    size_t lowest = size > kEndOfDirSize + 0xffff ? size - kEndOfDirSize - 0xffff : 0;
    // Scans backwards, including both ends. For 22 bytes, pos starts at 1 and the body runs once
    // with 0; for 100000 bytes it runs from 99978 down to 34443.
    for (size_t pos = size - kEndOfDirSize + 1; pos-- > lowest;) {
        // The declared comment must fit in the buffer, which rejects many chance matches of the
        // signature; bytes after the comment are tolerated.
        if (Get32(bytes + pos) == kEndOfDirSig && pos + kEndOfDirSize + Get16(bytes + pos + 20) <= size) {
            eocd = pos;
            break;
        }
    }
    if (eocd == SIZE_MAX) return ZipStatus::Corrupt;

    const uint8_t* e = bytes + eocd;
    uint16_t disk = Get16(e + 4), dirDisk = Get16(e + 6);
    uint16_t count = Get16(e + 10);
    uint32_t dirSize = Get32(e + 12), dirOffset = Get32(e + 16);
    if (disk != 0 || dirDisk != 0) return ZipStatus::Unsupported;                    // multi-volume
    if (dirOffset == 0xffffffffu || count == 0xffff) return ZipStatus::Unsupported;  // zip64
    // The first test keeps the subtraction in the second from wrapping. Together they place the
    // directory wholly before the end record.
    if (dirOffset > eocd || dirSize > eocd - dirOffset) return ZipStatus::Corrupt;

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    size_t pos = dirOffset;
    const size_t dirEnd = static_cast<size_t>(dirOffset) + dirSize;
    for (uint16_t i = 0; i < count; ++i) {
        if (pos > dirEnd || dirEnd - pos < kDirEntrySize) return ZipStatus::Corrupt;
        const uint8_t* d = bytes + pos;
        if (Get32(d) != kDirEntrySig) return ZipStatus::Corrupt;
        ZipEntry entry;
        entry.flags = Get16(d + 8);
        entry.method = Get16(d + 10);
        entry.modTime = Get16(d + 12);
        entry.modDate = Get16(d + 14);
        entry.crc = Get32(d + 16);
        entry.compressedSize = Get32(d + 20);
        entry.uncompressedSize = Get32(d + 24);
        size_t nameLen = Get16(d + 28), extraLen = Get16(d + 30), commentLen = Get16(d + 32);
        entry.localHeaderOffset = Get32(d + 42);
        // The three variable parts follow the fixed 46 bytes, so an 8-byte name with no extra
        // field or comment moves pos on by 54.
        size_t total = kDirEntrySize + nameLen + extraLen + commentLen;
        if (dirEnd - pos < total) return ZipStatus::Corrupt;
        entry.name.assign(reinterpret_cast<const char*>(d + kDirEntrySize), nameLen);
        entries.push_back(std::move(entry));
        pos += total;
    }
    m_data = bytes;
    m_size = size;
    m_entries = std::move(entries);
    return ZipStatus::Ok;
}

// An exact match anywhere in the list beats an earlier inexact one; among equals the first wins.
// The pointer refers into m_entries and lasts until the next Open or Close.
const ZipEntry* ZipArchive::Find(const std::string& name) const {
    for (const ZipEntry& e : m_entries)
        if (e.name == name) return &e;
    std::string wanted = Normalised(name);
    for (const ZipEntry& e : m_entries)
        if (Normalised(e.name) == wanted) return &e;
    return nullptr;
}

ZipStatus ZipArchive::Read(const std::string& name, std::vector<uint8_t>& out) const {
    out.clear();
    if (!m_data) return ZipStatus::NotOpen;
    const ZipEntry* entry = Find(name);
    if (!entry) return ZipStatus::NotFound;
    return Read(*entry, out);
}

ZipStatus ZipArchive::Read(const ZipEntry& entry, std::vector<uint8_t>& out) const {
    out.clear();
    if (!m_data) return ZipStatus::NotOpen;
    if (entry.flags & 0x40) return ZipStatus::Unsupported;  // strong encryption
    if (entry.method != 0 && entry.method != 8) return ZipStatus::Unsupported;
    // Checked before any buffer is allocated; the limit also keeps both sizes within zlib's 32-bit
    // counters.
    if (entry.uncompressedSize > kMaxEntrySize || entry.compressedSize > kMaxEntrySize)
        return ZipStatus::TooLarge;

    // Local header: only its name and extra lengths are used, to find the data.
    size_t off = entry.localHeaderOffset;
    if (off > m_size || m_size - off < kLocalHeaderSize) return ZipStatus::Corrupt;
    const uint8_t* l = m_data + off;
    if (Get32(l) != kLocalHeaderSig) return ZipStatus::Corrupt;
    // The local lengths may differ from the directory's, so they are read here. An offset of 100,
    // a name of 8 and an extra field of 4 give 142.
    size_t dataStart = off + kLocalHeaderSize + Get16(l + 26) + Get16(l + 28);
    if (dataStart > m_size || m_size - dataStart < entry.compressedSize) return ZipStatus::Corrupt;
    const uint8_t* src = m_data + dataStart;
    size_t srcLen = entry.compressedSize;

    // Declared outside the branch because src points into it until the entry is unpacked.
    std::vector<uint8_t> plain;
    if (entry.encrypted()) {
        if (m_password.empty()) return ZipStatus::NeedPassword;
        if (srcLen < kCryptHeaderSize) return ZipStatus::Corrupt;
        ZipCrypto crypto(m_password);
        uint8_t header[kCryptHeaderSize];
        // Decrypting the header also advances the keys to where the data begins, so this must come
        // first.
        for (size_t i = 0; i < kCryptHeaderSize; ++i) header[i] = crypto.Decrypt(src[i]);
        // With a data descriptor (bit 3) Info-ZIP checks against the time's high byte.
        uint8_t check = (entry.flags & 0x08) ? static_cast<uint8_t>(entry.modTime >> 8)
                                             : static_cast<uint8_t>(entry.crc >> 24);
        if (header[kCryptHeaderSize - 1] != check) return ZipStatus::WrongPassword;
        plain.resize(srcLen - kCryptHeaderSize);
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = crypto.Decrypt(src[kCryptHeaderSize + i]);
        src = plain.data();
        srcLen = plain.size();
    }

    if (entry.method == 0) {
        if (srcLen != entry.uncompressedSize) return ZipStatus::Corrupt;
        out.assign(src, src + srcLen);
    } else {
        out.resize(entry.uncompressedSize);
        z_stream zs;
        // Zeroed allocator fields make zlib use its default ones.
        std::memset(&zs, 0, sizeof zs);
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // trailer.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return ZipStatus::Corrupt;
        zs.next_in = const_cast<Bytef*>(src);
        zs.avail_in = static_cast<uInt>(srcLen);
        // One spare byte shows an entry that inflates to more than it claims.
        uint8_t spare = 0;
        // inflate rejects a null output pointer even when no room is offered, and an empty vector
        // may return one.
        zs.next_out = out.empty() ? &spare : out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&zs, Z_FINISH);
        // Output is full with input left over, so the stream still has something to produce.
        if (rc == Z_BUF_ERROR && zs.avail_out == 0 && zs.avail_in > 0) {
            zs.next_out = &spare;
            zs.avail_out = 1;
            rc = inflate(&zs, Z_FINISH);
            if (rc == Z_STREAM_END || zs.avail_out == 0) rc = Z_DATA_ERROR;
        }
        // Includes the spare byte: an entry claiming 100 bytes but yielding 101 fails the
        // comparison below.
        size_t produced = zs.total_out;
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || produced != entry.uncompressedSize) {
            out.clear();
            // A wrong password passes the one-byte check once in 256 tries and then
            // decrypts to garbage: for an encrypted entry that is the likely cause.
            return entry.encrypted() ? ZipStatus::WrongPassword : ZipStatus::Corrupt;
        }
    }

    uLong crc = crc32(0L, Z_NULL, 0);
    // For an empty entry zlib returns its initial value, 0, so the directory must record 0 as
    // well.
    crc = crc32(crc, out.empty() ? Z_NULL : out.data(), static_cast<uInt>(out.size()));
    if (static_cast<uint32_t>(crc) != entry.crc) {
        out.clear();
        return entry.encrypted() ? ZipStatus::WrongPassword : ZipStatus::CrcMismatch;
    }
    return ZipStatus::Ok;
}

}  // namespace duicore
