// Owners of CNG (bcrypt) handles; see Owned.h for how owners behave.
#pragma once

#include "velmora/win/Owned.h"

#include <bcrypt.h>

namespace velmora::win {
namespace traits {
// The zero passed on closing is the flags argument, for which CNG defines no values. The returned
// status is dropped, as an owner's destructor has no way to report it.
struct CngAlgorithm {
    using type = BCRYPT_ALG_HANDLE;
    static constexpr BCRYPT_ALG_HANDLE empty() noexcept { return nullptr; }
    static void close(BCRYPT_ALG_HANDLE h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};
// If the caller supplied the hash object's buffer, that buffer must outlive this owner.
struct CngHash {
    using type = BCRYPT_HASH_HANDLE;
    static constexpr BCRYPT_HASH_HANDLE empty() noexcept { return nullptr; }
    static void close(BCRYPT_HASH_HANDLE h) noexcept { ::BCryptDestroyHash(h); }
};
// The same lifetime rule holds for a caller-supplied key object buffer.
struct CngKey {
    using type = BCRYPT_KEY_HANDLE;
    static constexpr BCRYPT_KEY_HANDLE empty() noexcept { return nullptr; }
    static void close(BCRYPT_KEY_HANDLE h) noexcept { ::BCryptDestroyKey(h); }
};
}  // namespace traits

using UniqueCngAlgorithm = Unique<traits::CngAlgorithm>;
using UniqueCngHash = Unique<traits::CngHash>;
using UniqueCngKey = Unique<traits::CngKey>;

}  // namespace velmora::win
