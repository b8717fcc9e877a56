#pragma once
// A small XML parser for the skin's layout files: elements, attributes, comments,
// processing instructions, CDATA and the predefined and numeric character references.
// No DTDs and no namespaces. Input is UTF-8 (a BOM is skipped); names and values come
// back as UTF-8. Faults are reported with their line, never read past the input.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace duicore {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;  // character data directly inside the element, concatenated
    int line = 0;

    const std::string* Attribute(const std::string& name) const;  // null when absent
};

struct XmlParseResult {
    std::unique_ptr<XmlElement> root;  // null on failure
    std::string error;                 // empty on success
    int errorLine = 0;
};

// Elements nested deeper than this are rejected (keeps the recursion bounded).
constexpr int kMaxXmlDepth = 200;

XmlParseResult ParseXml(const char* data, size_t size);
inline XmlParseResult ParseXml(const std::string& text) { return ParseXml(text.data(), text.size()); }

}  // namespace duicore
