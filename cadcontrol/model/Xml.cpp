/*
 * Reads an XML document held as UTF-8 into a tree of elements, and offers the lookup and escaping
 * helpers that go with such a tree. ParseXml runs a Parser over the text: an optional declaration,
 * then comments and instructions, one root element read recursively, and again comments and
 * instructions up to the end. Parsing stops at the first error, which is recorded with its byte
 * offset, and the caller then gets an empty root. Document type declarations are refused, so the
 * five predefined entities and numeric references are the ones that resolve.
 */
#include "Xml.h"

#include "Utf.h"

namespace cadctl {

// Folds ASCII letters alone, whatever the locale; other bytes, such as those of UTF-8 sequences,
// must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The result points into this element's own list, so it must not be kept across changes to
// attributes. Null means absent, as distinct from present but empty.
const std::string* XmlElement::Attribute(std::string_view attr) const {
    for (const auto& a : attributes)
        if (a.first == attr) return &a.second;
    return nullptr;
}

// If several names differ in case alone, the first in the list wins.
const std::string* XmlElement::AttributeNoCase(std::string_view attr) const {
    for (const auto& a : attributes)
        if (EqualsNoCase(a.first, attr)) return &a.second;
    return nullptr;
}

// Escaping both quote characters lets the result stand in text and in attribute values with either
// kind of quote. Bytes of UTF-8 sequences match none of the cases and pass unchanged.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Element calls itself for each nested element, so this bounds the use of the call stack. The root
// has depth 0 and the test is depth > kMaxDepth, which admits 257 levels.
constexpr int kMaxDepth = 256;

// Leaves out the other control characters below U+0020, the surrogates, U+FFFE and U+FFFF.
// Character references are held to the same set as literal characters.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// From U+00C0 up, everything but the multiplication and division signs may start a name.
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// Recursive-descent parser over one view of the input. The grammar methods start at pos_, move it
// past what they accept, and return false once Fail has recorded the cause, after which callers
// must stop. Expect differs: its false means no match and records nothing. pos_ must not pass
// s_.size(), because substr throws beyond the end.
class Parser {
  public:
    Parser(std::string_view s, XmlError& e) : s_(s), err_(e) {}

    bool Document(XmlElement& root) {
        // Skipping the byte-order mark by moving pos_ keeps error offsets counted from the start
        // of the caller's text.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        // The white space after <?xml tells a declaration from an instruction such as
        // <?xml-stylesheet, which is left to Misc.
        if (s_.substr(pos_, 5) == "<?xml" && pos_ + 5 < s_.size() && IsSpace(s_[pos_ + 5])) {
            if (!Declaration()) return false;
        }
        if (!Misc()) return false;
        if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("expected the root element");
        if (s_.substr(pos_, 9) == "<!DOCTYPE") return Fail("document type declarations are not accepted");
        if (!Element(root, 0)) return false;
        if (!Misc()) return false;
        if (pos_ != s_.size()) return Fail("content after the root element");
        return true;
    }

  private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Returns false so that callers can fail in one statement. The offset is pos_ as it stands, so
    // a caller that wants an earlier place reported sets pos_ back first.
    bool Fail(const char* msg) {
        err_.message = msg;
        err_.offset = pos_;
        return false;
    }

    void SkipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }

    bool Expect(std::string_view lit) {
        if (s_.substr(pos_, lit.size()) != lit) return false;
        pos_ += lit.size();
        return true;
    }

    // Reads one code point, checking that it is a legal XML character.
    bool Char(char32_t& cp) {
        if (!NextUtf8(s_, pos_, cp)) return Fail("malformed UTF-8");
        if (!IsXmlChar(cp)) {
            --pos_;
            return Fail("character not allowed in XML");
        }
        return true;
    }

    bool Name(std::string& out) {
        size_t start = pos_;
        char32_t cp;
        size_t p = pos_;
        if (!NextUtf8(s_, p, cp) || !IsNameStart(cp)) return Fail("expected a name");
        pos_ = p;
        while (pos_ < s_.size()) {
            // Decoding runs on the copy p and pos_ follows once the character is accepted, so pos_
            // ends on the first character outside the name.
            p = pos_;
            if (!NextUtf8(s_, p, cp)) return Fail("malformed UTF-8");
            if (!IsNameChar(cp)) break;
            pos_ = p;
        }
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    bool Declaration() {
        // end serves to report a missing ?> up front; the loop below finds the close for itself.
        size_t end = s_.find("?>", pos_);
        if (end == std::string_view::npos) return Fail("unterminated XML declaration");
        pos_ += 5;
        // version, encoding, standalone as pseudo-attributes.
        bool sawVersion = false;
        while (true) {
            size_t before = pos_;
            SkipSpace();
            if (Expect("?>")) break;
            // If no white space was skipped, two items touch, as in version="1.0"encoding="utf-8".
            if (pos_ == before) return Fail("malformed XML declaration");
            std::string name, value;
            if (!Name(name)) return false;
            SkipSpace();
            if (!Expect("=")) return Fail("expected '=' in XML declaration");
            SkipSpace();
            if (!Quoted(value)) return false;
            if (name == "version") {
                if (value.size() < 3 || value.substr(0, 2) != "1.") return Fail("unsupported XML version");
                sawVersion = true;
            } else if (name == "encoding") {
                // The label does not change the decoding: the text is read as UTF-8 even when it
                // says UTF-16.
                if (!EqualsNoCase(value, "utf-8") && !EqualsNoCase(value, "utf-16"))
                    return Fail("unsupported encoding (only UTF-8 and UTF-16 are accepted)");
            } else if (name != "standalone") {
                return Fail("unknown item in XML declaration");
            }
        }
        if (!sawVersion) return Fail("XML declaration without version");
        return true;
    }

    // A quoted literal without references (XML declaration).
    bool Quoted(std::string& out) {
        if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
            return Fail("expected a quoted value");
        char q = s_[pos_++];
        size_t end = s_.find(q, pos_);
        if (end == std::string_view::npos) return Fail("unterminated quoted value");
        out.assign(s_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }

    // Runs both before and after the root element. It stops without error at whatever it does not
    // recognise and leaves Document to judge that.
    bool Misc() {
        while (true) {
            SkipSpace();
            if (s_.substr(pos_, 4) == "<!--") {
                if (!Comment()) return false;
            } else if (s_.substr(pos_, 2) == "<?") {
                if (!Pi()) return false;
            } else {
                return true;
            }
        }
    }

    bool Comment() {
        pos_ += 4;
        // The first -- after the opening must belong to the close, so a comment holding "a -- b"
        // fails with the offset at that inner pair.
        size_t end = s_.find("--", pos_);
        if (end == std::string_view::npos) return Fail("unterminated comment");
        if (s_.substr(end, 3) != "-->") {
            pos_ = end;
            return Fail("'--' inside a comment");
        }
        // end lies on an ASCII character, which no valid multi-byte sequence can span, so the loop
        // stops exactly there.
        while (pos_ < end) {
            char32_t cp;
            if (!Char(cp)) return false;
        }
        pos_ = end + 3;
        return true;
    }

    bool Pi() {
        pos_ += 2;
        std::string target;
        if (!Name(target)) return false;
        // A declaration that is not at the very start, for instance after a blank line, ends up
        // here.
        if (EqualsNoCase(target, "xml")) return Fail("misplaced XML declaration");
        size_t end = s_.find("?>", pos_);
        if (end == std::string_view::npos) return Fail("unterminated processing instruction");
        // A target may stand alone directly before ?>; otherwise white space must part it from its
        // data.
        if (pos_ < end && !IsSpace(s_[pos_])) return Fail("malformed processing instruction");
        while (pos_ < end) {
            char32_t cp;
            if (!Char(cp)) return false;
        }
        pos_ = end + 2;
        return true;
    }

    // At '&': decodes one reference into out.
    bool Reference(std::string& out) {
        // Kept so that a failure reports the offset of the '&'.
        size_t start = pos_;
        ++pos_;
        size_t semi = s_.find(';', pos_);
        // The limit of 12 characters keeps a bare '&' from pairing with a semicolon much further
        // on.
        if (semi == std::string_view::npos || semi - pos_ > 12) {
            pos_ = start;
            return Fail("malformed reference");
        }
        std::string_view ref = s_.substr(pos_, semi - pos_);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            char32_t v = 0;
            bool hex = ref[1] == 'x';
            size_t i = hex ? 2 : 1;
            if (i >= ref.size()) {
                pos_ = start;
                return Fail("malformed character reference");
            }
            for (; i < ref.size(); ++i) {
                char c = ref[i];
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else {
                    pos_ = start;
                    return Fail("malformed character reference");
                }
                // For #x41 this gives 4, then 4 * 16 + 1 = 65, the letter A. Leaving the loop once
                // v passes 0x10FFFF keeps a long run of digits from overflowing 32 bits; IsXmlChar
                // then refuses the value.
                v = v * (hex ? 16 : 10) + d;
                if (v > 0x10FFFF) break;
            }
            if (!IsXmlChar(v)) {
                pos_ = start;
                return Fail("character reference to a character not allowed in XML");
            }
            AppendUtf8(out, v);
        } else {
            pos_ = start;
            return Fail("unknown entity reference");
        }
        pos_ = semi + 1;
        return true;
    }

    bool AttValue(std::string& out) {
        if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
            return Fail("expected a quoted attribute value");
        char q = s_[pos_++];
        while (true) {
            if (pos_ >= s_.size()) return Fail("unterminated attribute value");
            char c = s_[pos_];
            if (c == q) {
                ++pos_;
                return true;
            }
            if (c == '<') return Fail("'<' in an attribute value");
            if (c == '&') {
                // Characters from references bypass the white-space handling below, so &#10; stays
                // a line feed while a literal one becomes a space.
                if (!Reference(out)) return false;
                continue;
            }
            size_t start = pos_;
            char32_t cp;
            if (!Char(cp)) return false;
            if (cp == '\r') {  // line ends and tabs are normalised to spaces
                out += ' ';
                // CR LF counts as one line end and gives one space, not two.
                if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
            } else if (cp == '\n' || cp == '\t') {
                out += ' ';
            } else {
                out.append(s_.substr(start, pos_ - start));
            }
        }
    }

    bool Element(XmlElement& el, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        ++pos_;  // '<'
        if (!Name(el.name)) return false;
        while (true) {
            size_t before = pos_;
            SkipSpace();
            if (pos_ >= s_.size()) return Fail("unterminated start tag");
            // An empty element is complete here, with no content or end tag to read.
            if (Expect("/>")) return true;
            if (Expect(">")) break;
            if (pos_ == before) return Fail("expected white space before an attribute");
            std::string name, value;
            if (!Name(name)) return false;
            SkipSpace();
            if (!Expect("=")) return Fail("expected '=' after an attribute name");
            SkipSpace();
            if (!AttValue(value)) return false;
            // The comparison is case-sensitive, so A and a may both occur on one element.
            if (el.Attribute(name)) return Fail("duplicate attribute");
            el.attributes.emplace_back(std::move(name), std::move(value));
        }
        // Content.
        while (true) {
            // Character data, CDATA and decoded references are all appended to el.text in order,
            // so text on both sides of a child is joined: a, a child, then c gives ac. Comments
            // and instructions leave no trace in the tree.
            if (pos_ >= s_.size()) return Fail("missing end tag");
            char c = s_[pos_];
            if (c == '<') {
                if (Expect("</")) {
                    std::string name;
                    if (!Name(name)) return false;
                    if (name != el.name) return Fail("end tag does not match the start tag");
                    SkipSpace();
                    if (!Expect(">")) return Fail("malformed end tag");
                    return true;
                }
                if (s_.substr(pos_, 4) == "<!--") {
                    if (!Comment()) return false;
                } else if (s_.substr(pos_, 9) == "<![CDATA[") {
                    pos_ += 9;
                    size_t end = s_.find("]]>", pos_);
                    if (end == std::string_view::npos) return Fail("unterminated CDATA section");
                    size_t start = pos_;
                    while (pos_ < end) {
                        char32_t cp;
                        if (!Char(cp)) return false;
                    }
                    // CDATA is copied as written, so &amp; inside it stays five characters.
                    el.text.append(s_.substr(start, end - start));
                    pos_ = end + 3;
                } else if (s_.substr(pos_, 2) == "<?") {
                    if (!Pi()) return false;
                } else if (s_.substr(pos_, 2) == "<!") {
                    return Fail("declaration inside an element");
                } else {
                    el.children.emplace_back();
                    // The nested call adds to its own element's children and not to this list, so
                    // the reference from back() holds while it runs.
                    if (!Element(el.children.back(), depth + 1)) return false;
                }
            } else if (c == '&') {
                if (!Reference(el.text)) return false;
            } else {
                if (s_.substr(pos_, 3) == "]]>") return Fail("']]>' in character data");
                size_t start = pos_;
                char32_t cp;
                if (!Char(cp)) return false;
                el.text.append(s_.substr(start, pos_ - start));
            }
        }
    }

    std::string_view s_;
    XmlError& err_;
    size_t pos_ = 0;
};

}  // namespace

// error is written on failure alone; after a success it still holds whatever the caller had in it.
bool ParseXml(std::string_view utf8, XmlElement& root, XmlError& error) {
    // The parser appends to the element it is given, so anything left from earlier use has to go
    // first.
    root = XmlElement();
    Parser p(utf8, error);
    if (!p.Document(root)) {
        // Drops the part of the tree that was built before the error.
        root = XmlElement();
        return false;
    }
    return true;
}

}  // namespace cadctl
