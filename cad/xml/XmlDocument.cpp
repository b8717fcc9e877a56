#include "XmlDocument.h"

#include "Utf.h"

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
char16_t* CopyUnits(const char16_t* text, std::size_t n) {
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

    void Clear() {
        used_ = 0;
        data_[0] = 0;
    }

    void Append(const char16_t* units, std::size_t n) {
        if (n == 0) return;
        if (used_ + n + 1 > capacity_) Grow(used_ + n + 1);
        std::memcpy(data_.get() + used_, units, n * sizeof(char16_t));
        used_ += n;
        data_[used_] = 0;
    }

    const char16_t* Text() const { return data_.get(); }
    std::size_t Size() const { return used_; }

  private:
    static constexpr std::size_t kInitial = 256;

    void Grow(std::size_t needed) {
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
std::size_t FindAny(const char16_t* s, std::size_t j, std::size_t n, const char16_t (&set)[K]) {
#ifdef XML_USE_SSE2
    __m128i wanted[K];
    for (std::size_t k = 0; k < K; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(set[k]));
    for (; j + 8 <= n; j += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        __m128i hit = _mm_cmpeq_epi16(x, wanted[0]);
        for (std::size_t k = 1; k < K; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(x, wanted[k]));
        if (const int mask = _mm_movemask_epi8(hit))
            return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    char16_t top = 0;
    for (char16_t w : set) top = std::max(top, w);
    for (; j < n; ++j) {
        const char16_t c = s[j];
        if (c > top) continue;
        for (char16_t w : set)
            if (c == w) return j;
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
    bool inText;  // a piece of the text being parsed
};

// Collects s[j..] up to the first unit of `stops` (or the end), leaving out LF,
// TAB and CR; returns the index of the stop, or n. Pieces between line breaks go
// into `buffer` in one copy each; an item without line breaks is not copied.
template <std::size_t K>
std::size_t Collect(const char16_t* s, std::size_t j, std::size_t n, WorkBuffer& buffer,
                    const char16_t (&stops)[K], Item& item) {
    char16_t set[K + 3];
    for (std::size_t k = 0; k < K; ++k) set[k] = stops[k];
    set[K] = kLF;
    set[K + 1] = kTab;
    set[K + 2] = kCR;

    buffer.Clear();
    std::size_t run = j;
    for (;;) {
        j = FindAny(s, j, n, set);
        if (j >= n || !IsBreak(s[j])) break;
        buffer.Append(s + run, j - run);
        run = ++j;
    }
    if (buffer.Size() == 0) {
        item = Item{s + run, j - run, true};  // at most line breaks before it
    } else {
        buffer.Append(s + run, j - run);
        item = Item{buffer.Text(), buffer.Size(), false};
    }
    return j;
}

// Where a start tag's attributes may end early: at j, a run (possibly empty) of blanks,
// LF, TAB and CR followed by ">" or "/" (or "?" in a declaration). Returns the index
// of that character, or n when s[j..] is anything else.
std::size_t AttributesEndAt(const char16_t* s, std::size_t j, std::size_t n, bool inDeclaration) {
    while (j < n && (s[j] == u' ' || IsBreak(s[j]))) ++j;
    if (j < n && (s[j] == u'>' || s[j] == u'/' || (s[j] == u'?' && inDeclaration))) return j;
    return n;
}

// The index of the first `c0 c1 c2` at or after j, or n when there is none.
std::size_t FindTriple(const char16_t* s, std::size_t j, std::size_t n, char16_t c0, char16_t c1,
                       char16_t c2) {
    const char16_t first[] = {c0};
    for (; (j = FindAny(s, j, n, first)) + 2 < n; ++j)
        if (s[j + 1] == c1 && s[j + 2] == c2) return j;
    return n;
}

// The encoding code of a text from its first bytes, reading at most `size` of them.
std::int32_t EncodingOf(const unsigned char* b, std::size_t size) {
    if (size >= 1 && b[0] == 0xEF)
        return (size >= 3 && b[1] == 0xBB && b[2] == 0xBF) ? XML_ENC_UTF8_BOM : XML_ENC_PLAIN;
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        return XML_ENC_UTF16_BOM;
    return XML_ENC_PLAIN;
}

std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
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
    ~CXmlArena() {
        for (CXmlAttribute* a : adopted_) delete a;
        for (auto& block : blocks_) {
#ifdef XML_ARENA_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block.data.get(), block.size);
#endif
            block.data.reset();
        }
    }

    void* Allocate(std::size_t size) {
#ifdef XML_ARENA_ASAN
        const std::size_t fenced = (size + 8 + 7) & ~std::size_t(7);
#else
        const std::size_t fenced = (size + 7) & ~std::size_t(7);
#endif
        if (fenced > left_) {
            if (fenced > blockSize_ / 4) {
                unsigned char* own = NewBlock(fenced);  // its own block; the current one goes on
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

    // A node or attribute in the pool.
    template <typename T>
    T* New() {
        T* object = new (Allocate(sizeof(T))) T;
        object->arena_ = this;
        return object;
    }

    // A heap attribute added to a pooled node: deleted with the pool.
    void Adopt(CXmlAttribute* attribute) { adopted_.push_back(attribute); }

    char16_t* Copy(const char16_t* text, std::size_t n) {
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

    unsigned char* NewBlock(std::size_t size) {
        blocks_.push_back(Block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size});
        unsigned char* data = blocks_.back().data.get();
#ifdef XML_ARENA_ASAN
        ASAN_POISON_MEMORY_REGION(data, size);
#endif
        return data;
    }

    static void Unpoison(void* p, std::size_t size) {
#ifdef XML_ARENA_ASAN
        ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
        (void)p;
        (void)size;
#endif
    }

    std::vector<Block> blocks_;
    std::vector<CXmlAttribute*> adopted_;
    unsigned char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t blockSize_ = 8 << 10;
};

namespace {

// What SetName, SetText and SetValue do: a null or empty text changes nothing;
// else the field becomes a copy, in the owner's pool (the earlier copy stays
// there) or on the heap (the earlier copy is released).
bool SetField(char16_t*& field, CXmlArena* arena, const char16_t* text, std::size_t n) {
    if (!text || n == 0) return false;
    if (arena) {
        field = arena->Copy(text, n);
    } else {
        char16_t* copy = CopyUnits(text, n);
        delete[] field;
        field = copy;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

// Only heap attributes are destroyed one by one.
CXmlAttribute::~CXmlAttribute() {
    if (!arena_) {
        delete[] value;
        delete[] name;
    }
}

bool CXmlAttribute::SetValue(const char16_t* text) { return SetField(value, arena_, text, Length(text)); }
bool CXmlAttribute::SetName(const char16_t* text) { return SetField(name, arena_, text, Length(text)); }

// ---------------------------------------------------------------------------

CXmlNode::~CXmlNode() {
    // Only heap nodes are destroyed one by one (a pooled node, with everything
    // below it, goes with its pool), so a heap node's texts are its own.
    if (arena_) return;
    while (attributes) {
        CXmlAttribute* a = attributes;
        attributes = a->next_;
        if (!a->arena_) delete a;
    }
    delete[] name;
    delete[] text;

    // The nodes below are taken apart through one work list instead of recursive
    // destructor calls, so any depth is safe. Each node's children are moved onto
    // the list before the node itself is deleted; pooled ones are left to their pool.
    CXmlNode* work = children;
    children = nullptr;
    while (work) {
        CXmlNode* node = work;
        work = node->nextSibling_;
        if (node->arena_) continue;
        if (CXmlNode* first = node->children) {
            CXmlNode* last = first;
            while (last->nextSibling_) last = last->nextSibling_;
            last->nextSibling_ = work;
            work = first;
            node->children = nullptr;
        }
        delete node;
    }
}

void CXmlNode::Link(CXmlNode* child) {
    child->parent = this;
    child->nextSibling_ = children;
    children = child;
    childCursor = child;
}

CXmlNode* CXmlNode::AddChild() {
    CXmlNode* child = arena_ ? arena_->New<CXmlNode>() : new CXmlNode;
    Link(child);
    return child;
}

bool CXmlNode::AddAttribute(CXmlAttribute* attribute) {
    if (!attribute) return false;
    if (arena_ && !attribute->arena_) arena_->Adopt(attribute);
    attribute->next_ = attributes;
    attributes = attribute;
    attributeCursor = attribute;
    return true;
}

bool CXmlNode::SetName(const char16_t* t) { return SetField(name, arena_, t, Length(t)); }
bool CXmlNode::SetText(const char16_t* t) { return SetField(text, arena_, t, Length(t)); }

CXmlAttribute* CXmlNode::NextAttribute() {
    CXmlAttribute* a = attributeCursor;
    if (a) attributeCursor = a->next_;
    return a;
}

CXmlNode* CXmlNode::NextChild() {
    CXmlNode* c = childCursor;
    if (c) childCursor = c->nextSibling_;
    return c;
}

// ---------------------------------------------------------------------------

CXmlDocument::CXmlDocument() : root(new CXmlNode) {}

CXmlDocument::~CXmlDocument() {
    delete root;  // before the pool that holds most of the tree
    arena_.reset();
}

void CXmlDocument::DetectEncoding(const char* text) {
    if (!text) return;
    std::size_t n = 0;
    while (n < 3 && text[n]) ++n;
    encoding = EncodingOf(reinterpret_cast<const unsigned char*>(text), n);
}

bool CXmlDocument::Parse(const char* text) {
    if (!text) return false;
    return Parse(text, std::strlen(text));
}

bool CXmlDocument::Parse(const char* data, std::size_t size) {
    if (!data) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const std::size_t narrow = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;

    encoding = EncodingOf(bytes, narrow);
    if (!arena_) arena_.reset(new CXmlArena);

    // The UTF-16 text goes straight into the pool: the tree's texts are pieces of it.
    if (encoding == XML_ENC_UTF16_BOM) {
        const bool little = bytes[0] == 0xFF;
        const std::size_t available = (size - 2) / 2;
        auto* units = static_cast<char16_t*>(arena_->Allocate((available + 1) * sizeof(char16_t)));
        std::size_t count = 0;
        for (; count < available; ++count) {
            const unsigned char b0 = bytes[2 + 2 * count];
            const unsigned char b1 = bytes[3 + 2 * count];
            const char16_t u = little ? char16_t(b0 | (b1 << 8)) : char16_t((b0 << 8) | b1);
            if (u == 0) break;
            units[count] = u;
        }
        units[count] = 0;
        ParseUnits(units, count);
        return true;
    }

    const std::size_t skip = encoding == XML_ENC_UTF8_BOM ? 3 : 0;
    auto* units = static_cast<char16_t*>(arena_->Allocate((narrow - skip + 1) * sizeof(char16_t)));
    const std::size_t count = Utf8ToUtf16(data + skip, narrow - skip, units);
    units[count] = 0;
    ParseUnits(units, count);
    return true;
}

void CXmlDocument::ParseUnits(char16_t* units, std::size_t count) {
    // The length is a signed 32-bit count; a text beyond that is read up to it.
    length = static_cast<std::int32_t>(std::min<std::size_t>(count, 0x7FFFFFFF));
    ParseInPlace(units);
}

void CXmlDocument::ParseText(const char16_t* text) {
    if (!text || length <= 0) return;
    if (!arena_) arena_.reset(new CXmlArena);
    const std::size_t n = static_cast<std::size_t>(length);
    ParseInPlace(arena_->Copy(text, n));
}

// The text is the document's own (in its pool) and is changed while it is read:
// an item that needs no line breaks left out is not copied; the unit after it
// (the character that ended it, already looked at) becomes its terminator.
void CXmlDocument::ParseInPlace(char16_t* s) {
    if (length <= 0) return;
    const std::size_t n = static_cast<std::size_t>(length);

    WorkBuffer nameBuf;  // element names
    WorkBuffer dataBuf;  // character data
    WorkBuffer
        auxBuf;  // attribute names (comments and CDATA sections need no buffer: nothing is left out of them)
    WorkBuffer valueBuf;  // attribute values

    CXmlArena& arena = *arena_;
    s[n] = 0;

    // SetName / SetText / SetValue with a collected item (an empty one changes
    // nothing). A piece of the text is terminated in place and, for a pooled
    // owner, taken as it is; else the item is copied where its owner lives (the
    // root is on the heap). Returns whether the text was terminated in place.
    auto take = [s](char16_t*& field, CXmlArena* owner, const Item& item) {
        if (item.size == 0) return false;
        if (!item.inText) {
            SetField(field, owner, item.units, item.size);
            return false;
        }
        s[(item.units - s) + item.size] = 0;
        if (owner)
            field = s + (item.units - s);
        else
            SetField(field, owner, item.units, item.size);
        return true;
    };
    // The position of a "<" that was overwritten as the end of character data.
    std::size_t endedData = n;
    // AddChild, with the child in the pool also below the root.
    auto addChild = [&arena](CXmlNode* node) {
        CXmlNode* child = arena.New<CXmlNode>();
        node->Link(child);
        return child;
    };

    root->SetName(u"XML_DOC");
    CXmlNode* cur = addChild(root);  // the free slot
    bool inDeclaration = false;

    // More ends than starts: the current node stays at the root.
    auto up = [&cur] {
        if (cur->parent) cur = cur->parent;
    };
    auto pastNextGt = [s, n](std::size_t j) {
        while (j < n && s[j] != u'>') ++j;
        return j < n ? j + 1 : n;
    };

    std::size_t i = 0;
    while (i < n) {
        const char16_t c = i == endedData ? u'<' : s[i];
        if (IsBreak(c)) {
            ++i;
            continue;
        }

        if (c == u'<') {
            // Comment: every character up to "-->", line breaks included.
            if (i + 3 < n && s[i + 1] == u'!' && s[i + 2] == u'-' && s[i + 3] == u'-') {
                const std::size_t close = FindTriple(s, i + 4, n, u'-', u'-', u'>');
                if (close >= n) return;  // cut off: dropped
                const Item comment{s + i + 4, close - (i + 4), true};
                i = close + 3;
                if (cur->name) cur = addChild(cur);
                cur->SetName(u"Comment");
                take(cur->text, cur->arena_, comment);
                cur->isComment = 1;
                up();
                continue;
            }

            // CDATA section: its characters become the text of the current node.
            if (i + 10 < n && std::equal(s + i + 1, s + i + 9, u"![CDATA[")) {
                const std::size_t close = FindTriple(s, i + 9, n, u']', u']', u'>');
                if (close >= n) return;  // cut off: dropped
                const Item section{s + i + 9, close - (i + 9), true};
                i = close + 3;
                take(cur->text, cur->arena_, section);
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
            if (cur->name) cur = addChild(cur);
            if (j >= n) {
                take(cur->name, cur->arena_, name);
                return;
            }
            char16_t t = s[j];
            take(cur->name, cur->arena_, name);  // t is kept: its unit may now be the terminator
            if (t == u' ') {
                for (;;) {
                    ++j;  // the character after the blank
                    if (j >= n) return;
                    // Where an attribute would begin, blanks and line breaks before the
                    // tag's end are no attribute.
                    const std::size_t end = AttributesEndAt(s, j, n, inDeclaration);
                    if (end < n) {
                        j = end;
                        t = s[j];
                        break;
                    }

                    Item attributeName;
                    j = Collect(s, j, n, auxBuf, kAttributeNameStops, attributeName);
                    if (++j >= n) return;  // cut off before its value: dropped

                    Item value{nullptr, 0, false};
                    const char16_t q = s[j];
                    if (q == u'"' || q == u'\'') {
                        const char16_t quote[] = {q};
                        j = Collect(s, j + 1, n, valueBuf, quote, value);
                        if (j >= n) return;  // no closing quote: dropped
                    }
                    ++j;  // past the closing quote, or over the unquoted character

                    CXmlAttribute* attribute = arena.New<CXmlAttribute>();
                    take(attribute->name, &arena, attributeName);
                    take(attribute->value, &arena, value);
                    cur->AddAttribute(attribute);

                    if (j >= n) return;
                    const std::size_t tagEnd = AttributesEndAt(s, j, n, inDeclaration);
                    if (tagEnd < n) j = tagEnd;  // blanks and line breaks before the tag's end
                    if (tagEnd < n || s[j] != u' ') {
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
            i = j;  // anything else is character data of the open element
        } else if (c == u'>' || c == u'/') {
            ++i;
            continue;
        }

        // Character data, up to the next "<" or the end of the text.
        Item data;
        i = Collect(s, i, n, dataBuf, kDataStops, data);
        if (take(cur->text, cur->arena_, data)) endedData = i;
    }
}
