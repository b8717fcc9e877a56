#include "DrawingsList.h"

#include <cstddef>

#include "XmlDocument.h"
#include "XmlReferences.h"

namespace {

bool Equals(const char16_t* text, const char16_t* expected) {
    if (!text) return false;
    while (*expected && *text == *expected) {
        ++text;
        ++expected;
    }
    return *text == *expected;
}

ListedDrawing ReadDrawing(CXmlNode* node, bool& markedCurrent) {
    ListedDrawing d;
    markedCurrent = false;
    while (CXmlAttribute* a = node->NextAttribute()) {
        if (!a->name) continue;
        const char16_t* value = a->value ? a->value : u"";
        if (Equals(a->name, u"file"))
            d.file = value;
        else if (Equals(a->name, u"name"))
            d.name = value;
        else if (Equals(a->name, u"current"))
            markedCurrent = Equals(value, u"true");
        else if (Equals(a->name, u"modified"))
            d.modified = Equals(value, u"true");
    }
    d.file = DecodeXmlReferences(d.file);
    d.name = DecodeXmlReferences(d.name);
    return d;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Visited {
    CXmlNode* node;
    std::vector<std::size_t> children;  // indices into the visited nodes, in list order
    std::size_t drawing = kNone;        // index into the drawings read
};

}  // namespace

std::vector<ListedDrawing> ReadDrawingsList(CXmlNode* root) {
    std::vector<ListedDrawing> found;
    if (!root) return found;
    // One walk in the search's order (a node, then its children in list order), which
    // reads every node's attributes and children once; its own stack, any depth.
    std::vector<Visited> nodes;
    std::vector<ListedDrawing> drawings;  // in the search's order
    std::vector<std::size_t> pending{0};
    nodes.push_back({root, {}, kNone});
    std::size_t chosen = kNone, chosenWithoutFile = kNone;
    while (!pending.empty()) {
        const std::size_t i = pending.back();
        pending.pop_back();
        CXmlNode* node = nodes[i].node;
        if (Equals(node->name, u"Drawing")) {
            bool current = false;
            drawings.push_back(ReadDrawing(node, current));
            nodes[i].drawing = drawings.size() - 1;
            if (current) {
                if (chosen == kNone && !drawings.back().file.empty()) chosen = drawings.size() - 1;
                if (chosenWithoutFile == kNone) chosenWithoutFile = drawings.size() - 1;
                continue;  // a current drawing's children are not read
            }
        }
        while (CXmlNode* child = node->NextChild()) {
            nodes.push_back({child, {}, kNone});
            nodes[i].children.push_back(nodes.size() - 1);
        }
        for (auto c = nodes[i].children.rbegin(); c != nodes[i].children.rend(); ++c) pending.push_back(*c);
    }
    if (chosen == kNone) chosen = chosenWithoutFile;
    // The order of the text: a node, then its children from the last of the list.
    pending.assign(1, 0);
    while (!pending.empty()) {
        const std::size_t i = pending.back();
        pending.pop_back();
        const std::size_t d = nodes[i].drawing;
        if (d != kNone) {
            found.push_back(drawings[d]);
            found.back().current = d == chosen;
        }
        for (std::size_t c : nodes[i].children) pending.push_back(c);
    }
    return found;
}

std::vector<ListedDrawing> ReadDrawingsListText(const std::string& utf8Answer) {
    CXmlDocument document;
    document.Parse(utf8Answer.c_str());
    return ReadDrawingsList(document.root);
}
