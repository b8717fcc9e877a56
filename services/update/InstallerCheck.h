#pragma once
// Verifies a downloaded installer before it may be started. The offer's update record
// must carry a valid ECDSA P-256 signature of the maker's key, be for a version newer
// than the running program, be unexpired and name the file the installer was saved
// under; the file must have the record's size and SHA-256.
//
// The file is checked through a handle that denies writing, renaming and deleting to
// everyone else, and the handle stays open in the HeldInstaller until the installer
// process has been started: what was checked is what runs.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <velmora/win/Owned.h>

#include "UpdateOffer.h"

namespace update {

enum class InstallerCheck {
    Verified,
    MissingProof,       // no record or no record signature in the offer
    MalformedProof,     // the record is not of the exact form, or the signature is malformed
    BadSignature,       // the record was not signed by the maker's key
    NotNewer,           // the record is for the running version or an older one
    Expired,            // the record's expiry has passed
    NameMismatch,       // the record is for another file name than the offer's "exeName"
    Unreadable,         // the file could not be opened for the check (or is in use for writing)
    SizeMismatch,       // the file's size is not the record's
    DigestMismatch,     // the file is not the one the record names
    CryptoUnavailable,  // the system's crypto provider failed
};

const char* InstallerCheckName(InstallerCheck result);

// A checked installer, held open so that it cannot change until it has been started.
class HeldInstaller {
  public:
    const std::wstring& path() const { return path_; }
    bool held() const { return static_cast<bool>(file_); }
    // Starts the held installer elevated ("runas"), with the system folder as its working
    // folder, and lets go of the file once its process exists. True when it started.
    bool StartElevated();

  private:
    friend InstallerCheck VerifyInstaller(const std::wstring&, const UpdateOffer&, const uint8_t*,
                                          const Version&, int64_t, HeldInstaller&);
    std::wstring path_;
    velmora::win::UniqueFile file_;
};

// `publicKeyXY` is the maker's P-256 public key as the 64 bytes X‖Y; `running` the
// program's version, `now` the time in seconds since 1970 UTC. On Verified, `held` holds
// the file.
InstallerCheck VerifyInstaller(const std::wstring& path, const UpdateOffer& offer,
                               const uint8_t publicKeyXY[64], const Version& running, int64_t now,
                               HeldInstaller& held);

// The offer's record alone, before anything is downloaded: its form, its signature and
// its terms. On Verified, `record` holds what it says.
InstallerCheck VerifyRecord(const UpdateOffer& offer, const uint8_t publicKeyXY[64], const Version& running,
                            int64_t now, UpdateRecord& record);

// Verifies an ECDSA P-256 signature (64 bytes r‖s) over the SHA-256 of `data`.
InstallerCheck VerifySignedBytes(const std::string& data, const std::vector<uint8_t>& raw64,
                                 const uint8_t publicKeyXY[64]);

}  // namespace update
