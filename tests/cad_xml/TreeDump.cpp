/*
 * Renders a parsed XML tree as one line of UTF-8, so that tests can compare trees as strings.
 * DumpTree writes a node's name, flags, attributes and text, then calls itself for the children in
 * list order. Names and texts pass through AppendText, which converts them and escapes line breaks
 * and tabs. The walk advances the cursors kept in the nodes, so a dump changes the state of the
 * tree it reads.
 */
#include "TreeDump.h"

#include "XmlDocument.h"
#include "velmora/text/Utf8.h"

namespace {

void AppendText(std::string& out, const char16_t* text) {
    std::string utf8 = ToUtf8(text);
    // Going byte by byte is sound because the bytes of a multi-byte UTF-8 form are all 0x80 or
    // above and can't match these control characters.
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

// A lone surrogate shows as its three-byte form: the dump says what the tree holds.
std::string ToUtf8(const std::u16string& s) {
    return velmora::text::Utf16ToUtf8(s, velmora::text::LoneSurrogates::kEncode);
}

std::u16string FromUtf8(const std::string& s) { return velmora::text::Utf8ToUtf16(s); }

std::string DumpTree(CXmlNode* node) {
    std::string out;
    AppendName(out, node->name);
    if (node->isComment) out += "#c";
    if (node->isDeclaration) out += "#d";
    if (CXmlAttribute* a = node->NextAttribute()) {
        out += '[';
        for (bool first = true; a; a = node->NextAttribute(), first = false) {
            if (!first) out += ' ';
            AppendName(out, a->name);
            out += '=';
            // A missing value shows as ~ and an empty one as "", so the two stay distinct.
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
