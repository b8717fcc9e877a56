#include "XmlFuzzBody.h"

#include "CurrentDrawing.h"
#include "ExportCommand.h"
#include "XmlDocument.h"
#include "XmlReferences.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "xml input: broken invariant: %s\n", what);
        std::abort();
    }
}

bool IsAbsentOrNonEmpty(const char16_t* text) { return !text || *text; }

// Walks the whole tree without recursion and checks what readers rely on.
// Returns the number of nodes below the root.
std::size_t WalkAndCheck(CXmlNode* root) {
    std::size_t nodes = 0;
    std::vector<CXmlNode*> open{root};
    while (!open.empty()) {
        CXmlNode* node = open.back();
        CXmlNode* child = node->NextChild();
        if (!child) {
            Check(node->NextChild() == nullptr, "cursor stays at the end");
            open.pop_back();
            continue;
        }
        ++nodes;
        Check(child->parent == node, "parent link");
        Check(IsAbsentOrNonEmpty(child->name) && IsAbsentOrNonEmpty(child->text), "node texts");
        Check(child->isComment <= 1 && child->isDeclaration <= 1, "flags");
        Check(!child->isComment || child->name, "comment is named");
        while (CXmlAttribute* a = child->NextAttribute())
            Check(IsAbsentOrNonEmpty(a->name) && IsAbsentOrNonEmpty(a->value), "attribute texts");
        Check(child->NextAttribute() == nullptr, "attribute cursor stays at the end");
        open.push_back(child);
    }
    return nodes;
}

}  // namespace

void RunXmlInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);

    {
        CXmlDocument doc;
        Check(doc.Parse(text, size), "sized parse");
        Check(doc.length >= 0 && static_cast<std::size_t>(doc.length) <= size, "length");
        if (doc.length == 0)
            Check(!doc.root->name && !doc.root->children, "empty text gives the bare root");
        else
            Check(doc.root->children != nullptr, "root has the free slot");
        WalkAndCheck(doc.root);
    }

    // The zero-terminated form, with exactly the input's bytes and a zero on the
    // heap so that any read beyond it shows; then the editor's own sequence.
    std::vector<char> copy(text, text + size);
    copy.push_back('\0');
    CXmlDocument doc;
    Check(doc.Parse(copy.data()), "parse");
    const std::u16string path = FindCurrentDrawing(doc.root);
    // A search that found nothing has walked every node it can reach; another one
    // on the same tree finds nothing either (a successful one stops early and
    // leaves the rest of the cursors where they are).
    if (path.empty()) Check(FindCurrentDrawing(doc.root).empty(), "a search consumes the cursors");

    Check(DecodeXmlReferences(EscapeXmlAttribute(path.c_str())) == path, "escaping round trip");
    std::vector<char16_t> command(4096, u'#');
    const bool fits = kExportCommandFixedUnits + EscapeXmlAttribute(path.c_str()).size() < command.size();
    const bool written = FormatExportCommand(command.data(), command.size(), path.c_str());
    // A path can hold a zero unit only as its end, so empty means "not found".
    Check(written == (!path.empty() && fits), "export text written exactly when it fits");
    if (written)
        Check(BuildExportCommand(path.c_str()) == command.data(), "export text");
    else
        Check(command[0] == u'#', "refused export leaves the buffer");
}
