/*
 * Parses XML bytes into a tree of elements in one forward pass by recursive descent. ParseXml
 * hands the buffer to a Parser, whose Run skips what may precede the root, lets ParseElement build
 * the root and its descendants, and then accepts nothing more than SkipMisc passes over. The
 * parsing methods share a cursor, a line counter and an error text. One that fails sets the error
 * text and returns false or null, its callers return at once, and Fail turns the shared state into
 * the result.
 */
#include "layout_xml.h"

#include <cstring>

#include "text.h"

namespace duicore {

// Null means the attribute is absent; an attribute written as key="" gives a pointer to an empty
// string. The pointer refers into `attributes`, so adding to that vector can invalidate it.
const std::string* XmlElement::Attribute(const std::string& key) const {
    for (const auto& a : attributes)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

class Parser {
  public:
    Parser(const char* data, size_t size) : p_(data), end_(data + size) {}

    XmlParseResult Run() {
        XmlParseResult result;
        // The byte order mark holds no line break, so the cursor can step over it without Advance.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        if (!SkipMisc()) return Fail(result);
        if (p_ >= end_ || *p_ != '<') {
            error_ = "no root element";
            return Fail(result);
        }
        auto root = ParseElement(1);
        if (!root) return Fail(result);
        if (!SkipMisc()) return Fail(result);
        if (p_ < end_) {
            error_ = "content after the root element";
            return Fail(result);
        }
        result.root = std::move(root);
        return result;
    }

  private:
    // The line reported is where the cursor stopped, so an unterminated comment is reported at the
    // last line of the input, not where it began. `r` is a reference, hence the explicit move: a
    // plain return would copy.
    XmlParseResult Fail(XmlParseResult& r) {
        r.root.reset();
        r.error = error_.empty() ? "malformed document" : error_;
        r.errorLine = line_;
        return std::move(r);
    }

    bool StartsWith(const char* s) const {
        size_t n = std::strlen(s);
        // The length test comes first so that memcmp stays inside the buffer, which need not end
        // in a NUL.
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    // Text that may hold a line break must be consumed through here, or `line_` falls behind. CR
    // LF counts as one line because just the LF is counted.
    void Advance(size_t n) {
        for (size_t i = 0; i < n && p_ < end_; ++i, ++p_)
            if (*p_ == '\n') ++line_;
    }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameChar(char c) {
        // Plain char may be signed; without the cast, bytes of multi-byte UTF-8 characters would
        // be negative and fail the >= 0x80 test.
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
               u == '-' || u == '.' || u == ':' || u >= 0x80;
    }
    void SkipSpace() {
        while (p_ < end_ && IsSpace(*p_)) Advance(1);
    }
    // Skips up to and including `terminator`; false when it never comes.
    bool SkipPast(const char* terminator, const char* what) {
        size_t n = std::strlen(terminator);
        while (p_ < end_) {
            if (StartsWith(terminator)) {
                Advance(n);
                return true;
            }
            Advance(1);
        }
        error_ = std::string("unterminated ") + what;
        return false;
    }
    // Comments, processing instructions, a DOCTYPE and blanks outside the root.
    bool SkipMisc() {
        // True means that something else, or the end of the input, was reached; the caller has to
        // check which.
        for (;;) {
            SkipSpace();
            if (StartsWith("<?")) {
                if (!SkipPast("?>", "processing instruction")) return false;
            } else if (StartsWith("<!--")) {
                if (!SkipPast("-->", "comment")) return false;
            } else if (StartsWith("<!DOCTYPE")) {
                if (!SkipPast(">", "DOCTYPE")) return false;
            } else {
                return true;
            }
        }
    }

    bool ParseName(std::string& out) {
        // No name character is a line break, so moving `p_` directly keeps `line_` right.
        const char* start = p_;
        while (p_ < end_ && IsNameChar(*p_)) ++p_;
        out.assign(start, p_);
        if (out.empty()) {
            error_ = "name expected";
            return false;
        }
        return true;
    }

    // At '&': decodes one reference into out.
    bool ParseReference(std::string& out) {
        // The search for ';' stops 12 bytes after the '&', so a stray '&' does not scan the rest
        // of the document. The decoded character is not read again: "&amp;lt;" yields the text
        // "&lt;".
        const char* semi = p_;
        while (semi < end_ && *semi != ';' && semi - p_ < 12) ++semi;
        if (semi >= end_ || *semi != ';') {
            error_ = "bad character reference";
            return false;
        }
        std::string ref(p_ + 1, semi);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            size_t i = hex ? 2 : 1;
            if (i >= ref.size()) {
                error_ = "bad character reference";
                return false;
            }
            // For "&#x4E2D;" the digits give 0x4, 0x4E, 0x4E2 and 0x4E2D, which is appended as
            // UTF-8.
            unsigned long cp = 0;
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
                    error_ = "bad character reference";
                    return false;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                // Stopping here keeps a long digit string from overflowing `cp`; the range check
                // below then rejects it.
                if (cp > 0x10FFFF) break;
            }
            // Zero and the surrogate range D800 to DFFF are not valid characters in XML.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                error_ = "bad character reference";
                return false;
            }
            AppendUtf8(out, cp);
        } else {
            error_ = "unknown entity &" + ref + ";";
            return false;
        }
        Advance(static_cast<size_t>(semi - p_) + 1);
        return true;
    }

    bool ParseAttributeValue(std::string& out) {
        if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) {
            error_ = "quoted attribute value expected";
            return false;
        }
        char quote = *p_;
        Advance(1);
        // The other kind of quote is ordinary text here, and line breaks and tabs are kept as
        // written.
        while (p_ < end_ && *p_ != quote) {
            if (*p_ == '&') {
                if (!ParseReference(out)) return false;
            } else if (*p_ == '<') {
                error_ = "'<' in attribute value";
                return false;
            } else {
                out += *p_;
                Advance(1);
            }
        }
        if (p_ >= end_) {
            error_ = "unterminated attribute value";
            return false;
        }
        Advance(1);
        return true;
    }

    // Expects the cursor at '<' and leaves it just past the element's end on success. The root has
    // depth 1, so exactly kMaxXmlDepth levels are accepted; the limit bounds the recursion and
    // with it the stack use.
    std::unique_ptr<XmlElement> ParseElement(int depth) {
        if (depth > kMaxXmlDepth) {
            error_ = "elements nested too deeply";
            return nullptr;
        }
        auto el = std::make_unique<XmlElement>();
        el->line = line_;
        Advance(1);  // '<'
        if (!ParseName(el->name)) return nullptr;
        for (;;) {
            // Must be noted before SkipSpace consumes the blanks. It is tested only after "/>" and
            // ">", which need no blank before them, so <a b="1"/> passes while <a b="1"c="2"/>
            // fails.
            bool hadSpace = p_ < end_ && IsSpace(*p_);
            SkipSpace();
            if (p_ >= end_) {
                error_ = "unterminated start tag <" + el->name + ">";
                return nullptr;
            }
            if (StartsWith("/>")) {
                Advance(2);
                return el;
            }
            if (*p_ == '>') {
                Advance(1);
                break;
            }
            if (!hadSpace) {
                error_ = "blank expected between attributes";
                return nullptr;
            }
            std::string key, value;
            if (!ParseName(key)) return nullptr;
            SkipSpace();
            if (p_ >= end_ || *p_ != '=') {
                error_ = "'=' expected after attribute " + key;
                return nullptr;
            }
            Advance(1);
            SkipSpace();
            if (!ParseAttributeValue(value)) return nullptr;
            // Checked before the pair is added, as the key would otherwise match itself.
            if (el->Attribute(key)) {
                error_ = "duplicate attribute " + key;
                return nullptr;
            }
            el->attributes.emplace_back(std::move(key), std::move(value));
        }
        // Content.
        for (;;) {
            if (p_ >= end_) {
                error_ = "element <" + el->name + "> is not closed";
                return nullptr;
            }
            // The longer markers have to be tested before the plain '<' below, which would take
            // them for the start of a child element.
            if (StartsWith("</")) {
                Advance(2);
                std::string closing;
                if (!ParseName(closing)) return nullptr;
                if (closing != el->name) {
                    error_ = "</" + closing + "> closes <" + el->name + ">";
                    return nullptr;
                }
                SkipSpace();
                if (p_ >= end_ || *p_ != '>') {
                    error_ = "'>' expected";
                    return nullptr;
                }
                Advance(1);
                return el;
            }
            if (StartsWith("<!--")) {
                if (!SkipPast("-->", "comment")) return nullptr;
            } else if (StartsWith("<![CDATA[")) {
                Advance(9);
                const char* start = p_;
                if (!SkipPast("]]>", "CDATA section")) return nullptr;
                // SkipPast has moved the cursor beyond "]]>", so the content ends three bytes
                // back. It is copied raw: '<' and '&' have no special meaning in it.
                el->text.append(start, p_ - 3);
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>", "processing instruction")) return nullptr;
            } else if (*p_ == '<') {
                auto child = ParseElement(depth + 1);
                if (!child) return nullptr;
                el->children.push_back(std::move(child));
            } else if (*p_ == '&') {
                if (!ParseReference(el->text)) return nullptr;
            } else {
                // All character data of an element, blanks included, is joined into one string,
                // and its position among the children is lost: <a>x<b/>y</a> gives the text "xy"
                // and one child.
                el->text += *p_;
                Advance(1);
            }
        }
    }

    // Both pointers refer to the caller's buffer, which must outlive the parser; `p_` never passes
    // `end_`.
    const char* p_;
    const char* end_;
    int line_ = 1;
    std::string error_;
};

}  // namespace

XmlParseResult ParseXml(const char* data, size_t size) {
    if (!data) size = 0;
    Parser parser(data ? data : "", size);
    return parser.Run();
}

}  // namespace duicore
