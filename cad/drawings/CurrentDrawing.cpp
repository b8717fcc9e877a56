#include "CurrentDrawing.h"

#include "XmlDocument.h"
#include "XmlReferences.h"

#include <vector>

namespace {

bool Equals(const char16_t* text, const char16_t* expected) {
    if (!text) return false;
    while (*expected && *text == *expected) {
        ++text;
        ++expected;
    }
    return *text == *expected;
}

// For a "Drawing" element: whether it is current, and its file.
bool IsCurrentDrawing(CXmlNode* node, std::u16string& file) {
    file.clear();
    bool current = false;
    while (CXmlAttribute* a = node->NextAttribute()) {
        if (!a->name) continue;
        if (Equals(a->name, u"file"))
            file = a->value ? a->value : u"";
        else if (Equals(a->name, u"current"))
            current = Equals(a->value, u"true");
    }
    return current;
}

}  // namespace

std::u16string FindCurrentDrawing(CXmlNode* node) {
    if (!node) return {};

    // Nodes whose children are being searched, innermost last.
    std::vector<CXmlNode*> open;
    std::u16string file;
    for (;;) {
        if (node) {
            if (Equals(node->name, u"Drawing") && IsCurrentDrawing(node, file)) {
                if (!file.empty()) return DecodeXmlReferences(file);
                // current without a file: its children are not searched
            } else {
                open.push_back(node);
            }
        }
        if (open.empty()) return {};
        node = open.back()->NextChild();
        if (!node) open.pop_back();
    }
}
