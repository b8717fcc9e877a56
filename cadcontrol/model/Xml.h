#pragma once
// A small, strict XML parser for the control's command documents: one root
// element, attributes, nested elements, character data, comments, processing
// instructions and CDATA. Entity and character references are decoded. Document
// type declarations are refused (no entity definitions, no external loads).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cadctl {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
    std::vector<XmlElement> children;                             // in document order
    std::string text;                                             // character data, concatenated

    // The value of the attribute of exactly this name, or null.
    const std::string* Attribute(std::string_view attr) const;
    // The value of the first attribute whose name matches ignoring ASCII case, or null.
    const std::string* AttributeNoCase(std::string_view attr) const;
};

struct XmlError {
    std::string message;  // what is wrong, in English
    size_t offset = 0;    // byte offset into the input
};

// Parses a complete UTF-8 document (an optional byte-order mark, an optional XML
// declaration, white space, comments and processing instructions around the root
// element). Returns false with `error` filled for anything that is not well formed.
bool ParseXml(std::string_view utf8, XmlElement& root, XmlError& error);

// Escapes &, <, >, " and ' for use in attribute values and character data.
std::string XmlEscape(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace cadctl
