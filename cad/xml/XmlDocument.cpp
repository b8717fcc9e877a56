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

// One reading of a text that is the document's own (in its pool) and is changed while
// it is read: an item that needs no line breaks left out is not copied; the unit after
// it (the character that ended it, already looked at) becomes its terminator. Run
// walks the text and hands each construct to its function.
class CXmlDocument::Parser {
  public:
    Parser(CXmlDocument& document, char16_t* s, std::size_t n)
        : s_(s), n_(n), root_(document.root), arena_(*document.arena_) {}

    void Run();

  private:
    // What a start tag leaves to the main loop.
    enum class TagEnd {
        Stop,  // the text ended inside the tag: parsing ends
        Next,  // the tag is done; go on after it
        Data,  // the tag's rest is character data of the open element
    };

    bool Take(char16_t*& field, CXmlArena* owner, const Item& item);
    CXmlNode* AddChild(CXmlNode* node);
    void Up();
    std::size_t PastNextGt(std::size_t j) const;

    bool Comment();
    bool CDataSection();
    void EndTag();
    TagEnd StartTag();
    bool Attributes(std::size_t& j, char16_t& t);
    void CharacterData();

    char16_t* const s_;
    const std::size_t n_;
    CXmlNode* const root_;
    CXmlArena& arena_;

    WorkBuffer nameBuf_;   // element names
    WorkBuffer dataBuf_;   // character data
    WorkBuffer auxBuf_;    // attribute names (comments and CDATA sections need no buffer)
    WorkBuffer valueBuf_;  // attribute values

    std::size_t i_ = 0;
    CXmlNode* cur_ = nullptr;
    bool inDeclaration_ = false;
    // The position of a "<" that was overwritten as the end of character data.
    std::size_t endedData_ = 0;
};

// SetName / SetText / SetValue with a collected item (an empty one changes nothing).
// A piece of the text is terminated in place and, for a pooled owner, taken as it is;
// else the item is copied where its owner lives (the root is on the heap). Returns
// whether the text was terminated in place.
bool CXmlDocument::Parser::Take(char16_t*& field, CXmlArena* owner, const Item& item) {
    if (item.size == 0) return false;
    if (!item.inText) {
        SetField(field, owner, item.units, item.size);
        return false;
    }
    s_[(item.units - s_) + item.size] = 0;
    if (owner)
        field = s_ + (item.units - s_);
    else
        SetField(field, owner, item.units, item.size);
    return true;
}

// AddChild, with the child in the pool also below the root.
CXmlNode* CXmlDocument::Parser::AddChild(CXmlNode* node) {
    CXmlNode* child = arena_.New<CXmlNode>();
    node->Link(child);
    return child;
}

// More ends than starts: the current node stays at the root.
void CXmlDocument::Parser::Up() {
    if (cur_->parent) cur_ = cur_->parent;
}

std::size_t CXmlDocument::Parser::PastNextGt(std::size_t j) const {
    while (j < n_ && s_[j] != u'>') ++j;
    return j < n_ ? j + 1 : n_;
}

// The constructs' functions are inlined into the loop, so the split costs no speed.
#if defined(__GNUC__)
__attribute__((flatten))
#endif
void CXmlDocument::Parser::Run() {
    endedData_ = n_;
    root_->SetName(u"XML_DOC");
    cur_ = AddChild(root_);  // the free slot

    while (i_ < n_) {
        const char16_t c = i_ == endedData_ ? u'<' : s_[i_];
        if (IsBreak(c)) {
            ++i_;
            continue;
        }
        if (c == u'<') {
            if (i_ + 3 < n_ && s_[i_ + 1] == u'!' && s_[i_ + 2] == u'-' && s_[i_ + 3] == u'-') {
                if (!Comment()) return;
                continue;
            }
            if (i_ + 10 < n_ && std::equal(s_ + i_ + 1, s_ + i_ + 9, u"![CDATA[")) {
                if (!CDataSection()) return;
                continue;
            }
            if (i_ + 1 < n_ && s_[i_ + 1] == u'/') {
                EndTag();
                continue;
            }
            const TagEnd end = StartTag();
            if (end == TagEnd::Stop) return;
            if (end == TagEnd::Next) continue;
        } else if (c == u'>' || c == u'/') {
            ++i_;
            continue;
        }
        CharacterData();
    }
}

// Comment: every character up to "-->", line breaks included. False when it is cut off
// (dropped, and parsing ends).
bool CXmlDocument::Parser::Comment() {
    const std::size_t close = FindTriple(s_, i_ + 4, n_, u'-', u'-', u'>');
    if (close >= n_) return false;
    const Item comment{s_ + i_ + 4, close - (i_ + 4), true};
    i_ = close + 3;
    if (cur_->name) cur_ = AddChild(cur_);
    cur_->SetName(u"Comment");
    Take(cur_->text, cur_->arena_, comment);
    cur_->isComment = 1;
    Up();
    return true;
}

// CDATA section: its characters become the text of the current node. False when it is
// cut off (dropped, and parsing ends).
bool CXmlDocument::Parser::CDataSection() {
    const std::size_t close = FindTriple(s_, i_ + 9, n_, u']', u']', u'>');
    if (close >= n_) return false;
    const Item section{s_ + i_ + 9, close - (i_ + 9), true};
    i_ = close + 3;
    Take(cur_->text, cur_->arena_, section);
    return true;
}

// End tag; its name is not read.
void CXmlDocument::Parser::EndTag() {
    Up();
    i_ = PastNextGt(i_ + 1);
}

// A start tag or a declaration ("<?"): its name, its attributes and how it ends.
CXmlDocument::Parser::TagEnd CXmlDocument::Parser::StartTag() {
    std::size_t j = i_ + 1;
    if (j < n_ && s_[j] == u'?') {
        inDeclaration_ = true;
        ++j;
    }

    Item name;
    j = Collect(s_, j, n_, nameBuf_, kNameStops, name);
    if (cur_->name) cur_ = AddChild(cur_);
    if (j >= n_) {
        Take(cur_->name, cur_->arena_, name);
        return TagEnd::Stop;
    }
    char16_t t = s_[j];
    Take(cur_->name, cur_->arena_, name);  // t is kept: its unit may now be the terminator
    if (t == u' ' && !Attributes(j, t)) return TagEnd::Stop;

    if (t == u'/') {
        Up();
        i_ = PastNextGt(j);
        return TagEnd::Next;
    }
    if (t == u'?' && inDeclaration_) {
        cur_->isDeclaration = 1;
        Up();
        inDeclaration_ = false;
        i_ = PastNextGt(j);
        return TagEnd::Next;
    }
    if (t == u'>' || t == u'<') {
        i_ = j + 1;
        return TagEnd::Next;
    }
    i_ = j;  // anything else is character data of the open element
    return TagEnd::Data;
}

// The attributes after the blank at j that ended a start tag's name. On return j is at
// the character that ended them and t is that character. False when the text ends
// inside them (a cut-off attribute is dropped, and parsing ends).
bool CXmlDocument::Parser::Attributes(std::size_t& j, char16_t& t) {
    for (;;) {
        ++j;  // the character after the blank
        if (j >= n_) return false;
        // Where an attribute would begin, blanks and line breaks before the tag's end
        // are no attribute.
        const std::size_t end = AttributesEndAt(s_, j, n_, inDeclaration_);
        if (end < n_) {
            j = end;
            t = s_[j];
            return true;
        }

        Item attributeName;
        j = Collect(s_, j, n_, auxBuf_, kAttributeNameStops, attributeName);
        if (++j >= n_) return false;  // cut off before its value: dropped

        Item value{nullptr, 0, false};
        const char16_t q = s_[j];
        if (q == u'"' || q == u'\'') {
            const char16_t quote[] = {q};
            j = Collect(s_, j + 1, n_, valueBuf_, quote, value);
            if (j >= n_) return false;  // no closing quote: dropped
        }
        ++j;  // past the closing quote, or over the unquoted character

        CXmlAttribute* attribute = arena_.New<CXmlAttribute>();
        Take(attribute->name, &arena_, attributeName);
        Take(attribute->value, &arena_, value);
        cur_->AddAttribute(attribute);

        if (j >= n_) return false;
        const std::size_t tagEnd = AttributesEndAt(s_, j, n_, inDeclaration_);
        if (tagEnd < n_) j = tagEnd;  // blanks and line breaks before the tag's end
        if (tagEnd < n_ || s_[j] != u' ') {
            t = s_[j];
            return true;
        }
    }
}

// Character data, up to the next "<" or the end of the text.
void CXmlDocument::Parser::CharacterData() {
    Item data;
    i_ = Collect(s_, i_, n_, dataBuf_, kDataStops, data);
    if (Take(cur_->text, cur_->arena_, data)) endedData_ = i_;
}

void CXmlDocument::ParseInPlace(char16_t* s) {
    if (length <= 0) return;
    const std::size_t n = static_cast<std::size_t>(length);
    s[n] = 0;
    Parser(*this, s, n).Run();
}
