#pragma once
// The control's document model: a drawing is a list of lines and texts in model
// space, with the file it came from.
#include <string>
#include <utility>
#include <vector>

namespace cadctl {

struct Point3 {
    double x = 0, y = 0, z = 0;
};

enum class EntityKind { kLine, kText };

struct Entity {
    EntityKind kind = EntityKind::kLine;
    std::string layer = "0";
    int color = 256;      // ACI; 256 is "by layer"
    Point3 p0;            // line start, or the text's insertion point (baseline, left)
    Point3 p1;            // line end
    double height = 1;    // text height in drawing units
    double rotation = 0;  // text angle, degrees counter-clockwise
    std::string text;     // UTF-8

    static Entity MakeLine(Point3 a, Point3 b);
    static Entity MakeText(Point3 at, double height, std::string text);
};

struct Extents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void Add(double x, double y);
};

// The rough advance of a text in units of its height: full-width (CJK) characters
// count 1, others 0.6. Used where no font metrics are at hand (fitting the view,
// page layout).
double EstimateTextWidth(const std::string& utf8);

// True for characters drawn full-width (CJK ideographs, kana, hangul, full-width forms).
bool IsWideChar(char32_t c);

struct Drawing {
    std::string name;  // shown name, e.g. "Drawing1" or the file's name
    std::string path;  // full path of its file (UTF-8), empty for a drawing never saved
    std::vector<Entity> entities;
    // Entities of other kinds that a DXF file can carry as they are (circles, arcs,
    // polylines, ...): their group codes, kept from the file and written back.
    std::vector<std::vector<std::pair<int, std::string>>> kept;
    // Entities of kinds that cannot be kept (blocks references, hatches, ...): dropped
    // on load; saving over the drawing's own file would lose them.
    int skippedEntities = 0;

    // Extents of the entities (texts by their estimated box); `includeTexts` false
    // leaves texts out.
    Extents Bounds(bool includeTexts = true) const;
};

}  // namespace cadctl
