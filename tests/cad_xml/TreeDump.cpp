/*
 * Turns a parsed XML tree into one line of UTF-8 for comparison in tests, and converts text
 * between UTF-8 and UTF-16. DumpTree recurses through the children and sends names, values and
 * texts through AppendName or AppendText, which rely on ToUtf8. It moves each node's cursors to
 * their end, so a second dump of the same node shows no attributes or children until the cursors
 * are rewound.
 */
#include "TreeDump.h"

#include "XmlDocument.h"

namespace {

void AppendText(std::string& out, const char16_t* text) {
    // The pointer becomes a temporary u16string here, so it must not be null; the callers test for
    // that first.
    std::string utf8 = ToUtf8(text);
    for (char c : utf8) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
                break;
        }
    }
}

void AppendName(std::string& out, const char16_t* name) {
    if (name)
        AppendText(out, name);
    else
        out += '~';
}

}  // namespace

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate is joined only with a low one right behind it: D83D DE00 gives 10000 +
        // (3D << 10) + 200 = 1F600 in hex. An unpaired one falls through to the three-byte form.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // n counts the bytes after the lead byte, so E5 9B BE has n = 2 and gives 56FE; the size
        // test in the loop below stops at the end of a cut sequence.
        const int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string DumpTree(CXmlNode* node) {
    std::string out;
    AppendName(out, node->name);
    if (node->isComment) out += "#c";
    if (node->isDeclaration) out += "#d";
    // NextAttribute both fetches and advances, so the attribute taken here has to be the first one
    // the loop prints; fetching again would lose it.
    if (CXmlAttribute* a = node->NextAttribute()) {
        out += '[';
        for (bool first = true; a; a = node->NextAttribute(), first = false) {
            if (!first) out += ' ';
            AppendName(out, a->name);
            out += '=';
            if (a->value) {
                out += '"';
                AppendText(out, a->value);
                out += '"';
            } else {
                out += '~';
            }
        }
        out += ']';
    }
    if (node->text) {
        out += ":\"";
        AppendText(out, node->text);
        out += '"';
    }
    if (CXmlNode* c = node->NextChild()) {
        out += '{';
        for (bool first = true; c; c = node->NextChild(), first = false) {
            if (!first) out += ' ';
            out += DumpTree(c);
        }
        out += '}';
    }
    return out;
}
