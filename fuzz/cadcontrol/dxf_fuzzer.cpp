// Any bytes as a DXF file: refused with a reason or read; what is read writes
// back to a file that reads again with the same number of entities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Dxf.h"
#include "Pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cadctl::Drawing d;
    std::string error;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!cadctl::ReadDxf(bytes, d, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    cadctl::Drawing back;
    if (!cadctl::ReadDxf(cadctl::WriteDxf(d), back, error)) std::abort();
    if (back.entities.size() != d.entities.size()) std::abort();
    (void)cadctl::WritePdf(d);
    return 0;
}
