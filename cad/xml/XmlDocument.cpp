#include "XmlDocument.h"

#include "Utf8ToUtf16.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char16_t kLF = 0x0A;
constexpr char16_t kTab = 0x09;
constexpr char16_t kCR = 0x0D;

inline bool IsBreak(char16_t c) { return c == kLF || c == kTab || c == kCR; }

// A copy of a non-empty zero-terminated text, or null for a null or empty one.
char16_t* CopyText(const char16_t* text)
{
    if (!text || !*text)
        return nullptr;
    std::size_t n = 0;
    while (text[n])
        ++n;
    auto* copy = new char16_t[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

bool ReplaceText(char16_t*& field, const char16_t* text)
{
    char16_t* copy = CopyText(text);
    if (!copy)
        return false;
    delete[] field;
    field = copy;
    return true;
}

// One of the parser's work buffers: starts at 256 zeroed units, collects one item
// at a time and is always zero-terminated. It doubles when full, so collecting a
// long item costs linear time.
class WorkBuffer {
public:
    WorkBuffer() : data_(new char16_t[kInitial]()), capacity_(kInitial) {}

    void Clear()
    {
        std::fill_n(data_.get(), used_, char16_t(0));
        used_ = 0;
    }

    void Append(char16_t c)
    {
        if (used_ + 2 > capacity_)
            Grow();
        data_[used_++] = c;   // the unit after it is still zero
    }

    const char16_t* Text() const { return data_.get(); }

private:
    static constexpr std::size_t kInitial = 256;

    void Grow()
    {
        const std::size_t capacity = capacity_ * 2;
        std::unique_ptr<char16_t[]> data(new char16_t[capacity]());
        std::memcpy(data.get(), data_.get(), used_ * sizeof(char16_t));
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char16_t[]> data_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The encoding code of a text from its first bytes, reading at most `size` of them.
std::int32_t EncodingOf(const unsigned char* b, std::size_t size)
{
    if (size >= 1 && b[0] == 0xEF)
        return (size >= 3 && b[1] == 0xBB && b[2] == 0xBF) ? XML_ENC_UTF8_BOM : XML_ENC_PLAIN;
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return XML_ENC_UTF16_BOM;
    return XML_ENC_PLAIN;
}

}  // namespace

// ---------------------------------------------------------------------------

CXmlAttribute::~CXmlAttribute()
{
    delete[] value;
    delete[] name;
}

bool CXmlAttribute::SetValue(const char16_t* text) { return ReplaceText(value, text); }
bool CXmlAttribute::SetName(const char16_t* text) { return ReplaceText(name, text); }

// ---------------------------------------------------------------------------

CXmlNode::~CXmlNode()
{
    while (attributes) {
        CXmlAttribute* a = attributes;
        attributes = a->next_;
        delete a;
    }
    delete[] name;
    delete[] text;

    // Answers may nest deeply: the nodes below are taken apart through one work
    // list instead of recursive destructor calls. Each node's children are moved
    // onto the list before the node itself is deleted.
    CXmlNode* work = children;
    children = nullptr;
    while (work) {
        CXmlNode* node = work;
        work = node->nextSibling_;
        if (CXmlNode* first = node->children) {
            CXmlNode* last = first;
            while (last->nextSibling_)
                last = last->nextSibling_;
            last->nextSibling_ = work;
            work = first;
            node->children = nullptr;
        }
        delete node;
    }
}

CXmlNode* CXmlNode::AddChild()
{
    auto* child = new CXmlNode;
    child->parent = this;
    child->nextSibling_ = children;
    children = child;
    childCursor = child;
    return child;
}

bool CXmlNode::AddAttribute(CXmlAttribute* attribute)
{
    if (!attribute)
        return false;
    attribute->next_ = attributes;
    attributes = attribute;
    attributeCursor = attribute;
    return true;
}

bool CXmlNode::SetName(const char16_t* t) { return ReplaceText(name, t); }
bool CXmlNode::SetText(const char16_t* t) { return ReplaceText(text, t); }

CXmlAttribute* CXmlNode::NextAttribute()
{
    CXmlAttribute* a = attributeCursor;
    if (a)
        attributeCursor = a->next_;
    return a;
}

CXmlNode* CXmlNode::NextChild()
{
    CXmlNode* c = childCursor;
    if (c)
        childCursor = c->nextSibling_;
    return c;
}

// ---------------------------------------------------------------------------

CXmlDocument::CXmlDocument() : root(new CXmlNode) {}

CXmlDocument::~CXmlDocument() { delete root; }

void CXmlDocument::DetectEncoding(const char* text)
{
    if (!text)
        return;
    std::size_t n = 0;
    while (n < 3 && text[n])
        ++n;
    encoding = EncodingOf(reinterpret_cast<const unsigned char*>(text), n);
}

bool CXmlDocument::Parse(const char* text)
{
    if (!text)
        return false;
    return Parse(text, std::strlen(text));
}

bool CXmlDocument::Parse(const char* data, std::size_t size)
{
    if (!data)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const std::size_t narrow = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;

    encoding = EncodingOf(bytes, narrow);

    if (encoding == XML_ENC_UTF16_BOM) {
        const bool little = bytes[0] == 0xFF;
        const std::size_t available = (size - 2) / 2;
        std::unique_ptr<char16_t[]> units(new char16_t[available + 1]);
        std::size_t count = 0;
        for (; count < available; ++count) {
            const unsigned char b0 = bytes[2 + 2 * count];
            const unsigned char b1 = bytes[3 + 2 * count];
            const char16_t u = little ? char16_t(b0 | (b1 << 8)) : char16_t((b0 << 8) | b1);
            if (u == 0)
                break;
            units[count] = u;
        }
        units[count] = 0;
        ParseUnits(units.get(), count);
        return true;
    }

    std::size_t skip = encoding == XML_ENC_UTF8_BOM ? 3 : 0;
    std::unique_ptr<char16_t[]> units(new char16_t[narrow - skip + 1]);
    const std::size_t count = Utf8ToUtf16(data + skip, narrow - skip, units.get());
    units[count] = 0;
    ParseUnits(units.get(), count);
    return true;
}

void CXmlDocument::ParseUnits(const char16_t* units, std::size_t count)
{
    // The length is a signed 32-bit count; a text beyond that is read up to it.
    length = static_cast<std::int32_t>(std::min<std::size_t>(count, 0x7FFFFFFF));
    ParseText(units);
}

void CXmlDocument::ParseText(const char16_t* s)
{
    if (!s || length <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(length);

    WorkBuffer nameBuf;    // element names
    WorkBuffer dataBuf;    // character data and CDATA sections
    WorkBuffer auxBuf;     // comments and attribute names
    WorkBuffer valueBuf;   // attribute values

    root->SetName(u"XML_DOC");
    CXmlNode* cur = root->AddChild();   // the free slot
    bool inDeclaration = false;

    // More ends than starts: the current node stays at the root.
    auto up = [&cur] {
        if (cur->parent)
            cur = cur->parent;
    };
    auto pastNextGt = [s, n](std::size_t j) {
        while (j < n && s[j] != u'>')
            ++j;
        return j < n ? j + 1 : n;
    };

    std::size_t i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (IsBreak(c)) {
            ++i;
            continue;
        }

        if (c == u'<') {
            // Comment.
            if (i + 3 < n && s[i + 1] == u'!' && s[i + 2] == u'-' && s[i + 3] == u'-') {
                auxBuf.Clear();
                std::size_t j = i + 4;
                while (j < n && !(s[j] == u'-' && j + 2 < n && s[j + 1] == u'-' && s[j + 2] == u'>'))
                    auxBuf.Append(s[j++]);
                if (j >= n)
                    return;   // cut off: dropped
                i = j + 3;
                if (cur->name)
                    cur = cur->AddChild();
                cur->SetName(u"Comment");
                cur->SetText(auxBuf.Text());
                cur->isComment = 1;
                up();
                continue;
            }

            // CDATA section: its characters become the text of the current node.
            if (i + 10 < n && std::equal(s + i + 1, s + i + 9, u"![CDATA[")) {
                dataBuf.Clear();
                std::size_t j = i + 9;
                while (j < n && !(s[j] == u']' && j + 2 < n && s[j + 1] == u']' && s[j + 2] == u'>'))
                    dataBuf.Append(s[j++]);
                if (j >= n)
                    return;   // cut off: dropped
                i = j + 3;
                cur->SetText(dataBuf.Text());
                continue;
            }

            // End tag; its name is not read.
            if (i + 1 < n && s[i + 1] == u'/') {
                up();
                i = pastNextGt(i + 1);
                continue;
            }

            std::size_t j = i + 1;
            if (j < n && s[j] == u'?') {
                inDeclaration = true;
                ++j;
            }

            nameBuf.Clear();
            for (; j < n; ++j) {
                const char16_t ch = s[j];
                if (ch == u'/' || ch == u' ' || ch == u'>')
                    break;
                if (!IsBreak(ch))
                    nameBuf.Append(ch);
            }
            if (cur->name)
                cur = cur->AddChild();
            cur->SetName(nameBuf.Text());
            if (j >= n)
                return;

            char16_t t = s[j];
            if (t == u' ') {
                for (;;) {
                    ++j;   // the character after the blank
                    if (j >= n)
                        return;
                    const char16_t first = s[j];
                    if (first == u'/' || first == u'>' || (first == u'?' && inDeclaration)) {
                        t = first;
                        break;
                    }

                    auxBuf.Clear();
                    for (; j < n && s[j] != u'='; ++j)
                        if (!IsBreak(s[j]))
                            auxBuf.Append(s[j]);
                    if (++j >= n)
                        return;   // cut off before its value: dropped

                    valueBuf.Clear();
                    const char16_t q = s[j];
                    if (q == u'"' || q == u'\'') {
                        for (++j; j < n && s[j] != q; ++j)
                            if (!IsBreak(s[j]))
                                valueBuf.Append(s[j]);
                        if (j >= n)
                            return;   // no closing quote: dropped
                    }
                    ++j;   // past the closing quote, or over the unquoted character

                    auto* attribute = new CXmlAttribute;
                    attribute->SetName(auxBuf.Text());
                    attribute->SetValue(valueBuf.Text());
                    cur->AddAttribute(attribute);

                    if (j >= n)
                        return;
                    if (s[j] != u' ') {
                        t = s[j];
                        break;
                    }
                }
            }

            if (t == u'/') {
                up();
                i = pastNextGt(j);
                continue;
            }
            if (t == u'?' && inDeclaration) {
                cur->isDeclaration = 1;
                up();
                inDeclaration = false;
                i = pastNextGt(j);
                continue;
            }
            if (t == u'>' || t == u'<') {
                i = j + 1;
                continue;
            }
            i = j;   // anything else is character data of the open element
        } else if (c == u'>' || c == u'/') {
            ++i;
            continue;
        }

        // Character data, up to the next "<" or the end of the text.
        dataBuf.Clear();
        for (; i < n && s[i] != u'<'; ++i)
            if (!IsBreak(s[i]))
                dataBuf.Append(s[i]);
        cur->SetText(dataBuf.Text());
    }
}
