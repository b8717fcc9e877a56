#include "XmlDocument.h"

#include "Utf8ToUtf16.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// SSE2 paths where the target has it (every x86-64); the plain loops elsewhere,
// e.g. the 32-bit Windows build. VELMORA_XML_NO_SIMD forces the plain loops.
#if defined(__SSE2__) && !defined(VELMORA_XML_NO_SIMD)
#define XML_USE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kLF = 0x0A;
constexpr char16_t kTab = 0x09;
constexpr char16_t kCR = 0x0D;

inline bool IsBreak(char16_t c) { return c == kLF || c == kTab || c == kCR; }

// A copy of the `n` units at `text` (n > 0), zero-terminated.
char16_t* CopyUnits(const char16_t* text, std::size_t n)
{
    auto* copy = new char16_t[n + 1];
    std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

// One of the parser's work buffers: starts at 256 zeroed units, collects one item
// at a time and is always zero-terminated. It at least doubles when it must grow,
// so collecting a long item costs linear time.
class WorkBuffer {
public:
    WorkBuffer() : data_(new char16_t[kInitial]()), capacity_(kInitial) {}

    void Clear()
    {
        used_ = 0;
        data_[0] = 0;
    }

    void Append(const char16_t* units, std::size_t n)
    {
        if (n == 0)
            return;
        if (used_ + n + 1 > capacity_)
            Grow(used_ + n + 1);
        std::memcpy(data_.get() + used_, units, n * sizeof(char16_t));
        used_ += n;
        data_[used_] = 0;
    }

    const char16_t* Text() const { return data_.get(); }
    std::size_t Size() const { return used_; }

private:
    static constexpr std::size_t kInitial = 256;

    void Grow(std::size_t needed)
    {
        const std::size_t capacity = std::max(capacity_ * 2, needed);
        std::unique_ptr<char16_t[]> data(new char16_t[capacity]);
        std::memcpy(data.get(), data_.get(), (used_ + 1) * sizeof(char16_t));
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char16_t[]> data_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// The index of the first unit at or after j that is one of `set`, or n. The plain
// loop steps over every unit above the set's largest member (letters and all
// non-ASCII text, for the sets of markup characters) with one comparison.
template <std::size_t K>
std::size_t FindAny(const char16_t* s, std::size_t j, std::size_t n, const char16_t (&set)[K])
{
#ifdef XML_USE_SSE2
    __m128i wanted[K];
    for (std::size_t k = 0; k < K; ++k)
        wanted[k] = _mm_set1_epi16(static_cast<short>(set[k]));
    for (; j + 8 <= n; j += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        __m128i hit = _mm_cmpeq_epi16(x, wanted[0]);
        for (std::size_t k = 1; k < K; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(x, wanted[k]));
        if (const int mask = _mm_movemask_epi8(hit))
            return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    char16_t top = 0;
    for (char16_t w : set)
        top = std::max(top, w);
    for (; j < n; ++j) {
        const char16_t c = s[j];
        if (c > top)
            continue;
        for (char16_t w : set)
            if (c == w)
                return j;
    }
    return n;
}

constexpr char16_t kNameStops[] = {u'/', u' ', u'>'};
constexpr char16_t kAttributeNameStops[] = {u'='};
constexpr char16_t kDataStops[] = {u'<'};

// A collected item: either a piece of the text itself (when nothing had to be
// left out) or the contents of a work buffer.
struct Item {
    const char16_t* units;
    std::size_t size;
};

// Collects s[j..] up to the first unit of `stops` (or the end), leaving out LF,
// TAB and CR; returns the index of the stop, or n. Pieces between line breaks go
// into `buffer` in one copy each; an item without line breaks is not copied.
template <std::size_t K>
std::size_t Collect(const char16_t* s, std::size_t j, std::size_t n, WorkBuffer& buffer,
                    const char16_t (&stops)[K], Item& item)
{
    char16_t set[K + 3];
    for (std::size_t k = 0; k < K; ++k)
        set[k] = stops[k];
    set[K] = kLF;
    set[K + 1] = kTab;
    set[K + 2] = kCR;

    buffer.Clear();
    std::size_t run = j;
    for (;;) {
        j = FindAny(s, j, n, set);
        if (j >= n || !IsBreak(s[j]))
            break;
        buffer.Append(s + run, j - run);
        run = ++j;
    }
    if (buffer.Size() == 0) {
        item = Item{s + run, j - run};   // at most line breaks before it
    } else {
        buffer.Append(s + run, j - run);
        item = Item{buffer.Text(), buffer.Size()};
    }
    return j;
}

// The index of the first `c0 c1 c2` at or after j, or n when there is none.
std::size_t FindTriple(const char16_t* s, std::size_t j, std::size_t n, char16_t c0, char16_t c1, char16_t c2)
{
    const char16_t first[] = {c0};
    for (; (j = FindAny(s, j, n, first)) + 2 < n; ++j)
        if (s[j + 1] == c1 && s[j + 2] == c2)
            return j;
    return n;
}

// The encoding code of a text from its first bytes, reading at most `size` of them.
std::int32_t EncodingOf(const unsigned char* b, std::size_t size)
{
    if (size >= 1 && b[0] == 0xEF)
        return (size >= 3 && b[1] == 0xBB && b[2] == 0xBF) ? XML_ENC_UTF8_BOM : XML_ENC_PLAIN;
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return XML_ENC_UTF16_BOM;
    return XML_ENC_PLAIN;
}

// Bits of `pooled_`.
enum : std::uint8_t {
    kPooledObject = 1,
    kPooledName = 2,
    kPooledText = 4,    // a node's text
    kPooledValue = 4,   // an attribute's value
};

// Releases a heap text; a pooled one goes with its pool.
inline void ReleaseText(char16_t* text, std::uint8_t pooled, std::uint8_t bit)
{
    if (!(pooled & bit))
        delete[] text;
}

// What SetName, SetText and SetValue do: a null or empty text changes nothing,
// else the field becomes a heap copy and the earlier text is released.
bool ReplaceField(char16_t*& field, std::uint8_t& pooled, std::uint8_t bit, const char16_t* text)
{
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    if (n == 0)
        return false;
    char16_t* copy = CopyUnits(text, n);
    ReleaseText(field, pooled, bit);
    field = copy;
    pooled = static_cast<std::uint8_t>(pooled & ~bit);
    return true;
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XML_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(XML_ARENA_ASAN)
#define XML_ARENA_ASAN 1
#endif
#ifdef XML_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Bump allocation in blocks that grow from 8 KB to 1 MB; everything is released
// at once. Under AddressSanitizer each piece is fenced by poisoned bytes, so an
// overrun from one text into the next is still caught.
class CXmlArena {
public:
    ~CXmlArena()
    {
        for (auto& block : blocks_) {
#ifdef XML_ARENA_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block.data.get(), block.size);
#endif
            block.data.reset();
        }
    }

    void* Allocate(std::size_t size)
    {
#ifdef XML_ARENA_ASAN
        const std::size_t fenced = (size + 8 + 7) & ~std::size_t(7);
#else
        const std::size_t fenced = (size + 7) & ~std::size_t(7);
#endif
        if (fenced > left_) {
            if (fenced > blockSize_ / 4) {
                unsigned char* own = NewBlock(fenced);   // its own block; the current one goes on
                Unpoison(own, size);
                return own;
            }
            next_ = NewBlock(blockSize_);
            left_ = blockSize_;
            blockSize_ = std::min(blockSize_ * 2, kMaxBlock);
        }
        unsigned char* p = next_;
        next_ += fenced;
        left_ -= fenced;
        Unpoison(p, size);
        return p;
    }

    char16_t* Copy(const char16_t* text, std::size_t n)
    {
        auto* copy = static_cast<char16_t*>(Allocate((n + 1) * sizeof(char16_t)));
        std::memcpy(copy, text, n * sizeof(char16_t));
        copy[n] = 0;
        return copy;
    }

private:
    static constexpr std::size_t kMaxBlock = 1 << 20;

    struct Block {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size;
    };

    unsigned char* NewBlock(std::size_t size)
    {
        blocks_.push_back(Block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size});
        unsigned char* data = blocks_.back().data.get();
#ifdef XML_ARENA_ASAN
        ASAN_POISON_MEMORY_REGION(data, size);
#endif
        return data;
    }

    static void Unpoison(void* p, std::size_t size)
    {
#ifdef XML_ARENA_ASAN
        ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
        (void)p;
        (void)size;
#endif
    }

    std::vector<Block> blocks_;
    unsigned char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t blockSize_ = 8 << 10;
};

// ---------------------------------------------------------------------------

CXmlAttribute::~CXmlAttribute()
{
    ReleaseText(value, pooled_, kPooledValue);
    ReleaseText(name, pooled_, kPooledName);
}

bool CXmlAttribute::SetValue(const char16_t* text) { return ReplaceField(value, pooled_, kPooledValue, text); }
bool CXmlAttribute::SetName(const char16_t* text) { return ReplaceField(name, pooled_, kPooledName, text); }

// ---------------------------------------------------------------------------

CXmlNode::~CXmlNode()
{
    while (attributes) {
        CXmlAttribute* a = attributes;
        attributes = a->next_;
        if (a->pooled_ & kPooledObject)
            a->~CXmlAttribute();
        else
            delete a;
    }
    ReleaseText(name, pooled_, kPooledName);
    ReleaseText(text, pooled_, kPooledText);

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
        if (node->pooled_ & kPooledObject)
            node->~CXmlNode();
        else
            delete node;
    }
}

void CXmlNode::Link(CXmlNode* child)
{
    child->parent = this;
    child->nextSibling_ = children;
    children = child;
    childCursor = child;
}

CXmlNode* CXmlNode::AddChild()
{
    auto* child = new CXmlNode;
    Link(child);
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

bool CXmlNode::SetName(const char16_t* t) { return ReplaceField(name, pooled_, kPooledName, t); }
bool CXmlNode::SetText(const char16_t* t) { return ReplaceField(text, pooled_, kPooledText, t); }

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

CXmlDocument::~CXmlDocument()
{
    delete root;   // before the pool that holds most of the tree
    arena_.reset();
}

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
    WorkBuffer dataBuf;    // character data
    WorkBuffer auxBuf;     // attribute names (comments and CDATA sections need no buffer: nothing is left out of them)
    WorkBuffer valueBuf;   // attribute values

    if (!arena_)
        arena_.reset(new CXmlArena);
    CXmlArena& arena = *arena_;

    // What SetName / SetText / SetValue do with a collected item (an empty one
    // changes nothing), with the copy in the pool.
    auto take = [&arena](char16_t*& field, std::uint8_t& pooled, std::uint8_t bit, const Item& item) {
        if (item.size == 0)
            return;
        char16_t* copy = arena.Copy(item.units, item.size);
        ReleaseText(field, pooled, bit);
        field = copy;
        pooled |= bit;
    };
    // What AddChild does, with the node in the pool.
    auto addChild = [&arena](CXmlNode* node) {
        auto* child = new (arena.Allocate(sizeof(CXmlNode))) CXmlNode;
        child->pooled_ = kPooledObject;
        node->Link(child);
        return child;
    };

    root->SetName(u"XML_DOC");
    CXmlNode* cur = addChild(root);   // the free slot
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
            // Comment: every character up to "-->", line breaks included.
            if (i + 3 < n && s[i + 1] == u'!' && s[i + 2] == u'-' && s[i + 3] == u'-') {
                const std::size_t close = FindTriple(s, i + 4, n, u'-', u'-', u'>');
                if (close >= n)
                    return;   // cut off: dropped
                const Item comment{s + i + 4, close - (i + 4)};
                i = close + 3;
                if (cur->name)
                    cur = addChild(cur);
                cur->SetName(u"Comment");
                take(cur->text, cur->pooled_, kPooledText, comment);
                cur->isComment = 1;
                up();
                continue;
            }

            // CDATA section: its characters become the text of the current node.
            if (i + 10 < n && std::equal(s + i + 1, s + i + 9, u"![CDATA[")) {
                const std::size_t close = FindTriple(s, i + 9, n, u']', u']', u'>');
                if (close >= n)
                    return;   // cut off: dropped
                const Item section{s + i + 9, close - (i + 9)};
                i = close + 3;
                take(cur->text, cur->pooled_, kPooledText, section);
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

            Item name;
            j = Collect(s, j, n, nameBuf, kNameStops, name);
            if (cur->name)
                cur = addChild(cur);
            take(cur->name, cur->pooled_, kPooledName, name);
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

                    Item attributeName;
                    j = Collect(s, j, n, auxBuf, kAttributeNameStops, attributeName);
                    if (++j >= n)
                        return;   // cut off before its value: dropped

                    Item value{nullptr, 0};
                    const char16_t q = s[j];
                    if (q == u'"' || q == u'\'') {
                        const char16_t quote[] = {q};
                        j = Collect(s, j + 1, n, valueBuf, quote, value);
                        if (j >= n)
                            return;   // no closing quote: dropped
                    }
                    ++j;   // past the closing quote, or over the unquoted character

                    auto* attribute = new (arena.Allocate(sizeof(CXmlAttribute))) CXmlAttribute;
                    attribute->pooled_ = kPooledObject;
                    take(attribute->name, attribute->pooled_, kPooledName, attributeName);
                    take(attribute->value, attribute->pooled_, kPooledValue, value);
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
        Item data;
        i = Collect(s, i, n, dataBuf, kDataStops, data);
        take(cur->text, cur->pooled_, kPooledText, data);
    }
}
