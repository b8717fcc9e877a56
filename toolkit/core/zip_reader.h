#pragma once
// Reader of zip archives held in memory: the central directory, stored and deflated
// entries, traditional PKWARE encryption. Portable (no Windows header); the archive
// bytes are borrowed, never copied.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duicore {

enum class ZipStatus {
    Ok,
    NotOpen,        // no archive was opened successfully
    Corrupt,        // the directory or an entry's bytes are not a valid zip
    NotFound,       // no entry of that name
    NeedPassword,   // the entry is encrypted and no password was given
    WrongPassword,  // the password does not decrypt the entry
    Unsupported,    // compression method or feature this reader does not handle
    CrcMismatch,    // the entry's data does not match its checksum
    TooLarge,       // the entry is larger than the reader accepts
};

const char* ZipStatusText(ZipStatus status);

struct ZipEntry {
    std::string name;      // as stored, forward slashes
    uint16_t flags = 0;    // general-purpose bits
    uint16_t method = 0;   // 0 stored, 8 deflated
    uint16_t modTime = 0;  // DOS time
    uint16_t modDate = 0;  // DOS date
    uint32_t crc = 0;
    uint32_t compressedSize = 0;  // includes the 12-byte encryption header
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
    bool encrypted() const { return (flags & 1) != 0; }
};

class ZipArchive {
  public:
    // Largest entry Read accepts (protects against directories that claim huge sizes).
    static constexpr uint32_t kMaxEntrySize = 256u * 1024u * 1024u;

    // Parses the central directory. The bytes must outlive the archive object.
    ZipStatus Open(const void* data, size_t size);
    void Close();
    bool IsOpen() const { return m_data != nullptr; }
    void SetPassword(const std::string& password) { m_password = password; }

    // Looks an entry up: exact name first, then with backslashes as slashes and
    // ignoring ASCII case. Null when absent.
    const ZipEntry* Find(const std::string& name) const;
    const std::vector<ZipEntry>& Entries() const { return m_entries; }

    // Reads, decrypts, inflates and checks one entry.
    ZipStatus Read(const std::string& name, std::vector<uint8_t>& out) const;
    ZipStatus Read(const ZipEntry& entry, std::vector<uint8_t>& out) const;

  private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::vector<ZipEntry> m_entries;
    std::string m_password;
};

// The traditional PKWARE stream cipher (exposed for tests and tools).
class ZipCrypto {
  public:
    explicit ZipCrypto(const std::string& password);
    uint8_t Decrypt(uint8_t c);  // returns the plain byte and updates the keys
    uint8_t Encrypt(uint8_t p);

  private:
    void Update(uint8_t p);
    uint8_t Stream() const;
    uint32_t m_k0, m_k1, m_k2;
};

}  // namespace duicore
