// Feeds arbitrary bytes to the toolkit's readers. Byte 0 selects: 0 zip archive (read
// every entry, with and without a password), 1 layout XML, 2 attribute list and values
// (UTF-8 converted to wide text), 3 UTF-8 conversion round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "attr_list.h"
#include "layout_xml.h"
#include "text.h"
#include "values.h"
#include "zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    switch (mode) {
        case 0: {
            std::vector<uint8_t> bytes(data, data + size);  // exactly sized: over-reads show
            duicore::ZipArchive zip;
            if (zip.Open(bytes.empty() ? nullptr : bytes.data(), bytes.size()) != duicore::ZipStatus::Ok)
                break;
            for (const char* pw : {"", "pw"}) {
                zip.SetPassword(pw);
                for (const auto& e : zip.Entries()) {
                    std::vector<uint8_t> out;
                    if (zip.Read(e, out) != duicore::ZipStatus::Ok && !out.empty()) abort();
                }
            }
            break;
        }
        case 1: {
            std::string text(reinterpret_cast<const char*>(data), size);
            duicore::XmlParseResult r = duicore::ParseXml(text.data(), text.size());
            if (!r.root && r.error.empty()) abort();
            break;
        }
        case 2: {
            std::wstring w = duicore::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
            duicore::AttributePairs pairs;
            duicore::ParseAttributeList(w, pairs);
            for (const auto& p : pairs) {
                duicore::ParseColor(p.second);
                duicore::ParseRect(p.second);
                duicore::ParseSize(p.second);
                duicore::ParseBool(p.second);
                duicore::ParseImageDescription(p.second);
                duicore::IsAbsolutePath(p.second);
            }
            break;
        }
        default: {
            std::string s(reinterpret_cast<const char*>(data), size);
            std::wstring w = duicore::Utf8ToWide(s);
            // Converting back gives valid UTF-8 that converts to the same wide text.
            if (duicore::Utf8ToWide(duicore::WideToUtf8(w)) != w) abort();
            break;
        }
    }
    return 0;
}
