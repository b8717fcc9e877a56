// Owner of WinHTTP handles (session, connection, request); see Owned.h.
#pragma once

#include "velmora/win/Owned.h"

#include <winhttp.h>

namespace velmora::win {
namespace traits {
struct HttpHandle {
    using type = HINTERNET;
    static constexpr HINTERNET empty() noexcept { return nullptr; }
    static void close(HINTERNET h) noexcept { ::WinHttpCloseHandle(h); }
};
}  // namespace traits

using UniqueHttpHandle = Unique<traits::HttpHandle>;

}  // namespace velmora::win
