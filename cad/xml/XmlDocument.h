#pragma once

// The editor's own small XML reader, used for the CAD control's answers.
//
// It is forgiving and single-pass and builds a tree below a synthetic root named
// "XML_DOC" without any validation. What callers must know about its tree:
//  - children and attributes are kept in the reverse of their order in the text
//    (every add goes to the front of its list);
//  - the root's first child starts as an unnamed "free slot" that the first tag
//    or comment fills, so a comment before the first element ends up after that
//    element in the root's children list;
//  - LF, TAB and CR vanish from names, attribute values and character data;
//    spaces are kept; comments and CDATA sections keep every character;
//  - nothing is decoded: "&amp;" stays "&amp;";
//  - end tags are never compared with their start tags; more ends than starts
//    leave the current node at the root;
//  - "<?xml?>" (a declaration without attributes) is not recognised as one: it
//    becomes an open element named "xml?" that holds what follows;
//  - NextChild / NextAttribute consume the cursors: a tree is walked once.
// Malformed input never fails: some tree always comes out. A construct cut off by
// the end of the text ends the parse: a tag keeps the node with the name read so
// far (and the attributes completed before the cut); a comment, CDATA section or
// attribute cut off is dropped; character data is kept.
//
// Texts are UTF-16 (char16_t; see WideView.h for the Windows view). A text field
// is either null (absent) or a non-empty zero-terminated text owned by its object
// (for the nodes of a parse: by the document, which keeps them in one pool).

#include <cstddef>
#include <cstdint>
#include <memory>

class CXmlArena;

enum : std::int32_t {
    XML_ENC_UTF8_BOM = 1,   // EF BB BF
    XML_ENC_PLAIN = 6,      // UTF-8 without a mark (the editor's own case)
    XML_ENC_UTF16_BOM = 7,  // FF FE (little-endian) or FE FF (big-endian)
};

class CXmlAttribute {
  public:
    CXmlAttribute() = default;
    ~CXmlAttribute();
    CXmlAttribute(const CXmlAttribute&) = delete;
    CXmlAttribute& operator=(const CXmlAttribute&) = delete;

    // False, and no change, for a null or empty text; else the field becomes a copy.
    bool SetValue(const char16_t* text);
    bool SetName(const char16_t* text);

    char16_t* value = nullptr;
    char16_t* name = nullptr;

  private:
    friend class CXmlNode;
    friend class CXmlDocument;
    friend class CXmlArena;
    CXmlAttribute* next_ = nullptr;
    CXmlArena* arena_ = nullptr;  // the pool that holds it and its texts; null on the heap
};

class CXmlNode {
  public:
    CXmlNode() = default;
    ~CXmlNode();  // destroys the attributes and every node below, without recursion
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // A new empty child at the front of the children list; the child cursor moves
    // to the front.
    CXmlNode* AddChild();
    // False for null; else the node owns the attribute, which goes to the front of
    // the list, and the attribute cursor moves to the front.
    bool AddAttribute(CXmlAttribute* attribute);
    // False, and no change, for a null or empty text; else the field becomes a copy.
    bool SetName(const char16_t* text);
    bool SetText(const char16_t* text);

    // The item at the cursor, and the cursor one step on; null at the end, where
    // the cursor stays.
    CXmlAttribute* NextAttribute();
    CXmlNode* NextChild();

    CXmlAttribute* attributes = nullptr;
    CXmlAttribute* attributeCursor = nullptr;
    CXmlNode* children = nullptr;
    CXmlNode* childCursor = nullptr;
    std::uint8_t isComment = 0;
    std::uint8_t isDeclaration = 0;
    char16_t* name = nullptr;
    char16_t* text = nullptr;
    CXmlNode* parent = nullptr;

  private:
    friend class CXmlDocument;
    friend class CXmlArena;
    void Link(CXmlNode* child);

    CXmlNode* nextSibling_ = nullptr;
    CXmlArena* arena_ = nullptr;  // the pool that holds it, its texts and its children; null on the heap
};

class CXmlDocument {
  public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Parses a zero-terminated narrow text. False only for a null pointer.
    //  - No mark: UTF-8, converted like the system's UTF-8 code page conversion
    //    (ill-formed bytes become U+FFFD), then parsed.
    //  - UTF-8 mark (EF BB BF): the UTF-8 text after the mark.
    //  - UTF-16 mark (FF FE little-endian, FE FF big-endian): the bytes after the
    //    mark, in pairs, as UTF-16 units of that byte order, up to the first zero
    //    unit or the text's zero byte, whichever comes first; nothing beyond the
    //    zero byte is read, so an odd last byte before it is dropped. A zero-
    //    terminated narrow text therefore carries UTF-16 only as far as its first
    //    zero byte: pass UTF-16 texts with their size to the overload below.
    bool Parse(const char* text);
    // The same for a text of `size` bytes (it need not be zero-terminated; a zero
    // byte, or for UTF-16 a zero unit, ends it early). False only for null data.
    bool Parse(const char* data, std::size_t size);

    // Sets `encoding` from the first bytes of the text, never beyond its zero byte.
    void DetectEncoding(const char* text);

    // Builds the tree from `length` UTF-16 units of `text`.
    void ParseText(const char16_t* text);

    std::int32_t length = 0;
    std::int32_t encoding = 0;
    CXmlNode* root;

  private:
    class Parser;  // one reading of a text, one function per construct

    void ParseUnits(char16_t* units, std::size_t count);
    void ParseInPlace(char16_t* text);

    // The nodes, attributes and texts that a parse creates are carved from this
    // pool and released with the document, all at once. Whatever is later set on
    // or added to a pooled node goes into the same pool (an attribute handed to
    // AddAttribute is kept and deleted with it), so a parsed tree is never taken
    // apart node by node.
    std::unique_ptr<CXmlArena> arena_;
};
