#pragma once
// The one reader of the control's drawings-list answer: every "Drawing" element with
// what the editor reads of it. No Windows header: tested on every target.

#include <string>
#include <vector>

class CXmlNode;

struct ListedDrawing {
    std::u16string file;  // "file", references decoded; empty for a drawing never saved
    std::u16string name;  // "name", the control's shown name ("Drawing2"); may be absent
    bool current = false;
    bool modified = false;  // exactly modified="true"
};

// The "Drawing" elements (exact name) at any depth below `root`, in the order of the
// text. Each attribute is taken in the reader's attribute order, a later one of the
// same name overriding an earlier one; an attribute without a name is skipped; only
// the exact value "true" is true. The current drawing is the one the drawings-list
// search of CurrentDrawing.h finds: depth-first, a node before its children, the
// children in list order (the reverse of the text, so of several drawings marked
// current the one last in the text), a drawing marked current without a file only
// when no drawing marked current has one; the children of a drawing marked current
// are not read. At most one drawing is current.
//
// The reader consumes the cursors of the nodes it visits: run it once per parsed
// document. Null gives none.
std::vector<ListedDrawing> ReadDrawingsList(CXmlNode* root);

// The same from the answer's UTF-8 text ("error", empty or no list: none).
std::vector<ListedDrawing> ReadDrawingsListText(const std::string& utf8Answer);
