// The skin archive reader against archives made by Info-ZIP's zip (stored, deflated,
// encrypted) and against hand-built ones (encrypted without a data descriptor), plus
// damaged archives, which must fail cleanly (the tests run under ASan and UBSan).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zip_reader.h"

using duicore::ZipArchive;
using duicore::ZipStatus;

namespace {

const char kPassword[] = TOOLKIT_FIXTURE_PASSWORD;

// Binary mode keeps Windows from translating line ends, which would change the archive bytes. A
// missing file is reported and gives an empty vector.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream f(std::string(TOOLKIT_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string HelloText() { return "Hello, archive!\n"; }

// The text must match the big.txt in the fixture archives byte for byte, so a change here needs
// new archives. Each line has 56 characters, which fits the buffer and gives 112000 bytes in all.
std::string BigText() {
    std::string s;
    char line[80];
    for (int i = 0; i < 2000; ++i) {
        snprintf(line, sizeof line, "line %05d: the quick brown fox jumps over the lazy dog\n", i);
        s += line;
    }
    return s;
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// ---- an independent writer of traditional-encryption archives (no data descriptor)

// The cipher's crc32_byte(c, b) = T[(c ^ b) & 0xff] ^ (c >> 8), T the reflected table.
uint32_t CipherCrc(uint32_t c, uint8_t b) {
    uint32_t t = (c ^ b) & 0xff;
    // Works out one table entry bit by bit, so this writer shares no CRC table with the reader it
    // is used to test.
    for (int k = 0; k < 8; ++k) t = (t & 1) ? 0xEDB88320u ^ (t >> 1) : t >> 1;
    return t ^ (c >> 8);
}

std::vector<uint8_t> Encrypt(const std::string& password, const std::vector<uint8_t>& plain) {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    // The order is part of the cipher: k0 feeds k1, and the top byte of k1 feeds k2. The
    // multiplication relies on unsigned 32-bit wraparound.
    auto update = [&](uint8_t p) {
        k0 = CipherCrc(k0, p);
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = CipherCrc(k2, static_cast<uint8_t>(k1 >> 24));
    };
    for (unsigned char c : password) update(c);
    std::vector<uint8_t> out;
    for (uint8_t p : plain) {
        // Masking to 16 bits keeps the product below within 32 bits, and the unsigned type avoids
        // signed overflow. Bits 8 to 15 of the product are the key stream byte.
        uint32_t t = (k2 | 2) & 0xffff;
        out.push_back(static_cast<uint8_t>(p ^ (((t * (t ^ 1)) >> 8) & 0xff)));
        // The keys take in the plain byte, not the encrypted one, and only after it has been
        // encrypted. A decoder must therefore recover each byte before it can go on to the next.
        update(p);
    }
    return out;
}

void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(x & 0xff);
    v.push_back(x >> 8);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    // The low byte goes first, as zip requires: 0x04034b50 is written as 50 4b 03 04.
    for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xff);
}

// One entry, encrypted with `password`, flags bit 0 only: the check byte is the CRC's
// high byte.
std::vector<uint8_t> BuildEncryptedArchive(const std::string& name, const std::string& content,
                                           bool useDeflate, const std::string& password) {
    std::vector<uint8_t> data(content.begin(), content.end());
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    std::vector<uint8_t> packed = data;
    if (useDeflate) {
        z_stream zs = {};
        // Negative window bits select raw deflate without the zlib header and trailer, which is
        // the form that zip entries hold.
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives an upper limit for the output, so a single call with Z_FINISH is
        // enough. The buffer is cut to the real length afterwards.
        packed.resize(deflateBound(&zs, static_cast<uLong>(data.size())));
        zs.next_in = data.data();
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = packed.data();
        zs.avail_out = static_cast<uInt>(packed.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        packed.resize(zs.total_out);
        deflateEnd(&zs);
    }
    // The 12 bytes in front of the data are the encryption header and are encrypted together with
    // it. The last one is the check byte: a CRC of 0xAABBCCDD gives 0xAA. The others are fixed, so
    // the result is the same on each run.
    std::vector<uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, static_cast<uint8_t>(crc >> 24)};
    plain.insert(plain.end(), packed.begin(), packed.end());
    std::vector<uint8_t> enc = Encrypt(password, plain);
    const uint16_t method = useDeflate ? 8 : 0, flags = 1, time = 0x6000, date = 0x5A21;
    std::vector<uint8_t> zip;
    Put32(zip, 0x04034b50);
    Put16(zip, 20);
    Put16(zip, flags);
    Put16(zip, method);
    Put16(zip, time);
    Put16(zip, date);
    Put32(zip, crc);
    // The packed size includes the 12-byte encryption header, and the plain size that follows does
    // not. Storing "abc" gives 15 and 3.
    Put32(zip, static_cast<uint32_t>(enc.size()));
    Put32(zip, static_cast<uint32_t>(data.size()));
    Put16(zip, static_cast<uint16_t>(name.size()));
    Put16(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), enc.begin(), enc.end());
    // Taken before the first directory record is added, because the end record must point to
    // exactly this place.
    uint32_t dirOffset = static_cast<uint32_t>(zip.size());
    Put32(zip, 0x02014b50);
    Put16(zip, 20);
    Put16(zip, 20);
    Put16(zip, flags);
    Put16(zip, method);
    Put16(zip, time);
    Put16(zip, date);
    Put32(zip, crc);
    Put32(zip, static_cast<uint32_t>(enc.size()));
    Put32(zip, static_cast<uint32_t>(data.size()));
    Put16(zip, static_cast<uint16_t>(name.size()));
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 0);
    Put32(zip, 0);
    // The offset of the local header is 0 because the only entry starts the archive.
    Put32(zip, 0);
    zip.insert(zip.end(), name.begin(), name.end());
    uint32_t dirSize = static_cast<uint32_t>(zip.size()) - dirOffset;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, dirSize);
    Put32(zip, dirOffset);
    // A comment length of 0 makes the end record exactly the last 22 bytes, which the tests that
    // patch directory fields count on.
    Put16(zip, 0);
    return zip;
}

// Reads every entry; used on damaged archives, where only "no crash, clean status" counts.
void ReadEverything(const std::vector<uint8_t>& bytes, const std::string& password) {
    ZipArchive zip;
    // Refusing a damaged archive at this point is as good a result as reading it.
    if (zip.Open(bytes.data(), bytes.size()) != ZipStatus::Ok) return;
    zip.SetPassword(password);
    for (const auto& e : zip.Entries()) {
        std::vector<uint8_t> out;
        ZipStatus st = zip.Read(e, out);
        if (st != ZipStatus::Ok) {
            // A failed read must leave no partial data behind that a caller could mistake for
            // content.
            EXPECT_TRUE(out.empty());
        }
    }
}

}  // namespace

struct ArchiveCase {
    const char* file;
    bool encrypted;
};

class ZipArchiveFiles : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ZipArchiveFiles, ReadsEveryEntryWithItsContent) {
    std::vector<uint8_t> bytes = ReadFixture(GetParam().file);
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    ASSERT_EQ(zip.Entries().size(), 2u);
    if (GetParam().encrypted) zip.SetPassword(kPassword);
    std::vector<uint8_t> out;
    ASSERT_EQ(zip.Read("hello.txt", out), ZipStatus::Ok);
    EXPECT_EQ(AsString(out), HelloText());
    // The same vector is used again without being cleared, so Read has to replace the old content
    // and not append to it.
    ASSERT_EQ(zip.Read("big.txt", out), ZipStatus::Ok);
    EXPECT_EQ(AsString(out), BigText());
    for (const auto& e : zip.Entries()) {
        EXPECT_EQ(e.encrypted(), GetParam().encrypted) << e.name;
        // Info-ZIP marks every encrypted entry with a data descriptor: the check byte is
        // then the time's high byte, which the reads above relied on.
        if (GetParam().encrypted) {
            EXPECT_TRUE(e.flags & 8) << e.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InfoZip, ZipArchiveFiles,
                         ::testing::Values(ArchiveCase{"stored.zip", false},
                                           ArchiveCase{"deflated.zip", false}, ArchiveCase{"enc.zip", true},
                                           ArchiveCase{"enc-stored.zip", true}));

TEST(ZipArchive, DeflatedArchiveReallyUsesDeflate) {
    std::vector<uint8_t> bytes = ReadFixture("enc.zip");
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    const duicore::ZipEntry* big = zip.Find("big.txt");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->method, 8);
    // The size is checked as well as the method: 112000 bytes must pack into fewer than 28000.
    EXPECT_LT(big->compressedSize, big->uncompressedSize / 4);
}

TEST(ZipArchive, PasswordFaults) {
    std::vector<uint8_t> bytes = ReadFixture("enc.zip");
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    std::vector<uint8_t> out;
    // Having no password is reported differently from having a wrong one, so a caller can tell the
    // two cases apart.
    EXPECT_EQ(zip.Read("big.txt", out), ZipStatus::NeedPassword);
    zip.SetPassword("not the password");
    EXPECT_EQ(zip.Read("big.txt", out), ZipStatus::WrongPassword);
    EXPECT_EQ(zip.Read("hello.txt", out), ZipStatus::WrongPassword);
    EXPECT_TRUE(out.empty());
    zip.SetPassword(kPassword);
    // The password can be changed on an open archive, and the failed reads before must not have
    // spoiled it.
    EXPECT_EQ(zip.Read("big.txt", out), ZipStatus::Ok);
}

TEST(ZipArchive, WrongPasswordsThatPassTheCheckByteAreStillWrong) {
    // One wrong password in 256 decrypts the check byte right; a thousand of them make
    // sure those few are reported as wrong passwords too, never as success.
    std::vector<uint8_t> bytes = ReadFixture("enc.zip");
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    std::vector<uint8_t> out;
    // Out of 1000 passwords about four pass the check byte by chance (1000 / 256). These have to
    // be caught later, when the data is unpacked or its CRC is compared.
    for (int i = 0; i < 1000; ++i) {
        zip.SetPassword("wrong-" + std::to_string(i));
        EXPECT_EQ(zip.Read("big.txt", out), ZipStatus::WrongPassword) << i;
        EXPECT_EQ(zip.Read("hello.txt", out), ZipStatus::WrongPassword) << i;
        EXPECT_TRUE(out.empty());
    }
}

TEST(ZipArchive, NamesAreFoundExactlyThenLeniently) {
    std::vector<uint8_t> bytes = ReadFixture("stored.zip");
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(zip.Read("missing.txt", out), ZipStatus::NotFound);
    EXPECT_EQ(zip.Read("", out), ZipStatus::NotFound);
    EXPECT_EQ(zip.Read("BIG.TXT", out), ZipStatus::Ok);
    // A leading backslash is ignored, and the line above shows that case is too, but only the
    // lookup is lenient: the content comes from the entry that was found.
    EXPECT_EQ(zip.Read("\\hello.txt", out), ZipStatus::Ok);
    ZipArchive closed;
    EXPECT_EQ(closed.Read("hello.txt", out), ZipStatus::NotOpen);
}

TEST(ZipArchive, EncryptedWithoutDataDescriptorChecksTheCrcByte) {
    for (bool deflate : {false, true}) {
        std::vector<uint8_t> bytes = BuildEncryptedArchive("img/a.png", BigText(), deflate, "k3y");
        ZipArchive zip;
        ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
        ASSERT_EQ(zip.Entries().size(), 1u);
        // Bit 3 is clear, so there is no data descriptor and the reader has to compare the check
        // byte with the CRC instead of the time.
        EXPECT_EQ(zip.Entries()[0].flags & 8, 0);
        std::vector<uint8_t> out;
        zip.SetPassword("k3y");
        ASSERT_EQ(zip.Read("img/a.png", out), ZipStatus::Ok) << "deflate " << deflate;
        EXPECT_EQ(AsString(out), BigText());
        zip.SetPassword("K3Y");
        EXPECT_EQ(zip.Read("img/a.png", out), ZipStatus::WrongPassword);
    }
}

TEST(ZipArchive, EveryTruncationFailsCleanly) {
    for (const char* file : {"enc.zip", "deflated.zip"}) {
        std::vector<uint8_t> full = ReadFixture(file);
        // The loop stops one byte short of the full size, since the complete file is valid. Length
        // 0 is included and is passed to Open as a null pointer.
        for (size_t len = 0; len < full.size(); ++len) {
            // An exactly sized copy: ASan reports any read past its end.
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
            ZipArchive zip;
            ZipStatus st = zip.Open(cut.empty() ? nullptr : cut.data(), cut.size());
            EXPECT_NE(st, ZipStatus::Ok) << file << " cut at " << len;
        }
    }
}

TEST(ZipArchive, DamagedDataOrChecksumIsReported) {
    std::vector<uint8_t> bytes = ReadFixture("stored.zip");
    ZipArchive zip;
    ASSERT_EQ(zip.Open(bytes.data(), bytes.size()), ZipStatus::Ok);
    const duicore::ZipEntry hello = *zip.Find("hello.txt");
    // A flipped byte inside the stored data.
    size_t dataAt = hello.localHeaderOffset + 30 + bytes[hello.localHeaderOffset + 26] +
                    bytes[hello.localHeaderOffset + 28];
    std::vector<uint8_t> damaged = bytes;
    // The data follows the 30-byte local header, the name and the extra field, whose lengths are
    // read from offsets 26 and 28. The entry is stored, so this turns the fourth letter of "Hello"
    // from l into L, and the size stays right.
    damaged[dataAt + 3] ^= 0x20;
    ZipArchive z2;
    // Open looks at the directory and not at the data, so the damage shows only when the entry is
    // read.
    ASSERT_EQ(z2.Open(damaged.data(), damaged.size()), ZipStatus::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(z2.Read("hello.txt", out), ZipStatus::CrcMismatch);
    EXPECT_TRUE(out.empty());

    // A wrong CRC in the central directory of a deflated entry.
    std::vector<uint8_t> def = ReadFixture("deflated.zip");
    ZipArchive z3;
    ASSERT_EQ(z3.Open(def.data(), def.size()), ZipStatus::Ok);
    std::vector<uint8_t> wrongCrc = def;
    for (size_t i = 0; i + 4 <= wrongCrc.size(); ++i) {
        if (wrongCrc[i] == 0x50 && wrongCrc[i + 1] == 0x4b && wrongCrc[i + 2] == 1 && wrongCrc[i + 3] == 2 &&
            std::memcmp(&wrongCrc[i + 46], "big.txt", 7) == 0) {
            // The CRC is at offset 16 of a directory record and the name at offset 46. The local
            // header is left alone, so the mismatch comes from the directory's value.
            wrongCrc[i + 16] ^= 0xFF;
        }
    }
    ZipArchive z4;
    ASSERT_EQ(z4.Open(wrongCrc.data(), wrongCrc.size()), ZipStatus::Ok);
    EXPECT_EQ(z4.Read("big.txt", out), ZipStatus::CrcMismatch);
    EXPECT_EQ(z4.Read("hello.txt", out), ZipStatus::Ok);
}

TEST(ZipArchive, DirectoryClaimsBeyondTheDataAreRejected) {
    std::vector<uint8_t> bytes = BuildEncryptedArchive("a.txt", "abc", false, "pw");
    // Counts back from the end: 22 bytes for the end record, then one directory record of 46 bytes
    // plus the five letters of "a.txt".
    size_t dir = bytes.size() - 22 - (46 + 5);
    struct Patch {
        size_t at;
        uint32_t value;
        ZipStatus expect;
    };
    const Patch patches[] = {
        {dir + 20, 0x7fffffff, ZipStatus::TooLarge},  // compressed size
        {dir + 24, 0x7fffffff, ZipStatus::TooLarge},  // uncompressed size
        {dir + 20, 0x00100000, ZipStatus::Corrupt},   // runs past the end of the archive
        {dir + 42, 0x00100000, ZipStatus::Corrupt},   // local header offset past the end
        {dir + 10, 14, ZipStatus::Unsupported},       // method: bzip2
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> b = bytes;
        // The method field is only two bytes long, and a four-byte write would also overwrite the
        // time after it. The value 14 fits in the low byte.
        if (p.at == dir + 10) {
            b[p.at] = static_cast<uint8_t>(p.value);
        } else {
            for (int i = 0; i < 4; ++i) b[p.at + i] = static_cast<uint8_t>(p.value >> (8 * i));
        }
        ZipArchive zip;
        // The directory can still be parsed with each of these patches. The false values are
        // judged when the entry is read.
        ASSERT_EQ(zip.Open(b.data(), b.size()), ZipStatus::Ok);
        zip.SetPassword("pw");
        std::vector<uint8_t> out;
        EXPECT_EQ(zip.Read("a.txt", out), p.expect) << "patch at " << p.at - dir;
    }
    // More entries announced than the directory holds.
    std::vector<uint8_t> b = bytes;
    // Offset 10 of the end record holds the total number of entries. It now says 5 although the
    // directory has one record, and Open itself must refuse that.
    b[b.size() - 22 + 10] = 5;
    ZipArchive zip;
    EXPECT_EQ(zip.Open(b.data(), b.size()), ZipStatus::Corrupt);
}

TEST(ZipArchive, RandomDamageNeverCrashes) {
    // The seed is fixed and the standard defines the generator's output, so each run makes the
    // same damage and a failing round can be repeated.
    std::mt19937 rng(12345);
    for (const char* file : {"enc.zip", "deflated.zip"}) {
        std::vector<uint8_t> full = ReadFixture(file);
        for (int round = 0; round < 1500; ++round) {
            std::vector<uint8_t> b = full;
            int flips = 1 + static_cast<int>(rng() % 4);
            // The same position can come up twice, and a new value can equal the old one, so a
            // round may change less than planned. ReadEverything therefore accepts a successful
            // read too.
            for (int i = 0; i < flips; ++i) b[rng() % b.size()] = static_cast<uint8_t>(rng());
            ReadEverything(b, kPassword);
        }
    }
}
