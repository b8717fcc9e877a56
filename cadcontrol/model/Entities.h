#pragma once
// The typed geometry of a drawing: entities, blocks and the tables they refer to,
// as the DXF reader fills them and the view, the printer and the writers use them.
//
// Conventions (those of DXF, so that values read from a file need no conversion):
// - Coordinates are doubles in drawing units. Points of LINE, POINT, 3DFACE, SPLINE,
//   ELLIPSE, LEADER, MTEXT, XLINE/RAY, 3D polylines and meshes are in world
//   coordinates (WCS). Points of CIRCLE, ARC, TEXT, ATTRIB, INSERT, SOLID, TRACE,
//   LWPOLYLINE, 2D POLYLINE, HATCH and DIMENSION's text point are in the entity's
//   object coordinate system (OCS), given by `Entity::extrusion` (the arbitrary axis
//   algorithm; {0,0,1} means OCS == WCS).
// - Angles of CIRCLE/ARC/TEXT/INSERT/MTEXT/HATCH edges are degrees, counter-clockwise;
//   ELLIPSE start/end parameters are radians.
// - Texts are UTF-8: the file's code page, `\U+XXXX`, `\M+nXXXX` and (in TEXT and
//   ATTRIB) `%%c %%d %%p %%%` are decoded by the reader. MTEXT keeps its inline
//   formatting codes (`\P`, `\f`, `\H`, `\S`, ...) for the layout.
// - Colours: `color` is the AutoCAD colour index, 0 = BYBLOCK, 256 = BYLAYER,
//   1..255 an index; `trueColor` (>= 0, 0xRRGGBB) wins over the index when set.
//   A layer with a negative colour is off.
// - Lineweights in hundredths of a millimetre; -1 BYLAYER, -2 BYBLOCK, -3 default.
//
// An entity's geometry is read with `Entity::As<T>()` (null when the entity is of
// another kind); the larger kinds are kept on the heap (`Boxed`), which As hides.
//
// Fields are only ever added to these structures, never renamed or reordered in
// meaning.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace cadctl {

// An entity's identity for as long as its drawing is open: a serial the drawing gives
// it when it is read or added (never reused, unchanged by edits of other entities and
// by erasing, undo and redo). 0 is no entity.
using EntityId = std::uint32_t;
constexpr EntityId kNoEntity = 0;

struct Point3 {
    double x = 0, y = 0, z = 0;
};

struct Point2 {
    double x = 0, y = 0;
};

enum class EntityKind {
    kLine,  // the first two keep their values from the control's first model
    kText,
    kXLine,       // RayGeom, infinite both ways
    kRay,         // RayGeom, from `point` along `direction`
    kPoint,       // PointGeom
    kCircle,      // CircleGeom
    kArc,         // ArcGeom
    kEllipse,     // EllipseGeom (full or elliptic arc)
    kLwPolyline,  // PolylineGeom
    kPolyline,    // PolylineGeom (2D, 3D, polyface and polygon mesh)
    kSpline,      // SplineGeom
    kMText,       // MTextGeom
    kInsert,      // InsertGeom (INSERT and MINSERT)
    kAttrib,      // TextGeom with the attribute fields (inside an INSERT's `attribs`)
    kAttdef,      // TextGeom with the attribute fields (inside blocks)
    kDimension,   // DimensionGeom; drawn from its geometry block
    kLeader,      // LeaderGeom
    kHatch,       // HatchGeom
    kSolid,       // FaceGeom, corners drawn in the order 0, 1, 3, 2
    kTrace,       // FaceGeom, as SOLID
    k3DFace,      // FaceGeom, corners in order, `invisibleEdges` bits 1, 2, 4, 8
    kWipeout,     // ImageGeom (the frame is the clip boundary)
    kImage,       // ImageGeom
    kViewport,    // no geometry; kept for saving
    kOther,       // a kind the control does not draw (kept for saving); see `typeName`
};

// Flags of a POLYLINE (group 70); an LWPOLYLINE uses kClosed and kPlinegen only.
enum PolylineFlags : int {
    kPolyClosed = 1,
    kPolyCurveFit = 2,
    kPolySplineFit = 4,
    kPoly3D = 8,
    kPolyMesh = 16,  // polygon mesh, `meshM` x `meshN` vertices, row by row
    kPolyMeshClosedN = 32,
    kPolyface = 64,  // `vertices` are the positions, `faces` index them
    kPolyPlinegen = 128,
};

struct PolyVertex {
    Point3 position;  // LWPOLYLINE: z is the polyline's elevation
    double startWidth = 0, endWidth = 0;
    double bulge = 0;  // tan(included angle / 4) of the arc to the next vertex; + is CCW
    int flags = 0;     // VERTEX group 70 (8: spline vertex, 16: spline frame point, ...)
};

struct LineGeom {
    Point3 start, end;
};

struct RayGeom {
    Point3 point;
    Point3 direction;  // unit vector
};

struct PointGeom {
    Point3 position;
    double xAxisAngle = 0;  // degrees (group 50), for PDMODE symbols
};

struct CircleGeom {
    Point3 center;  // OCS
    double radius = 0;
};

struct ArcGeom {
    Point3 center;  // OCS
    double radius = 0;
    double startAngle = 0, endAngle = 0;  // degrees, counter-clockwise from start to end
};

struct EllipseGeom {
    Point3 center;                                        // WCS
    Point3 majorAxis;                                     // end of the major axis, relative to the centre
    double ratio = 1;                                     // minor / major
    double startParam = 0, endParam = 6.283185307179586;  // radians; full ellipse 0..2pi
};

struct PolylineGeom {
    int flags = 0;  // PolylineFlags
    std::vector<PolyVertex> vertices;
    // Polyface mesh faces: 1-based indices into `vertices`, negative for an invisible
    // edge starting there, 0 for none (a triangle has a 0 fourth index).
    std::vector<std::array<int, 4>> faces;
    int meshM = 0, meshN = 0;                           // polygon mesh size (groups 71, 72)
    int smoothType = 0;                                 // group 75
    double constantWidth = 0;                           // LWPOLYLINE group 43
    double defaultStartWidth = 0, defaultEndWidth = 0;  // POLYLINE groups 40, 41
    double elevation = 0;                               // 2D polylines: z of the OCS plane

    bool Closed() const { return (flags & kPolyClosed) != 0; }
};

struct SplineGeom {
    int flags = 0;  // 1 closed, 2 periodic, 4 rational, 8 planar, 16 linear
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point3> controlPoints;
    std::vector<double> weights;  // empty: all 1
    std::vector<Point3> fitPoints;
    Point3 startTangent, endTangent;
    bool hasStartTangent = false, hasEndTangent = false;
    double knotTolerance = 1e-10, controlTolerance = 1e-10, fitTolerance = 1e-10;
    Point3 normal;  // group 210 of planar splines; zero when absent
};

// The underline (%%u) and overline (%%o) switches of a TEXT: each mark toggles the
// named decoration from `offset` (a byte offset into the decoded text) on.
struct TextMark {
    uint32_t offset = 0;
    bool overline = false;  // false: underline
};

struct TextGeom {
    Point3 insert;  // first alignment point (group 10), OCS
    Point3 align;   // second alignment point (group 11), OCS; valid when `hasAlign`
    bool hasAlign = false;
    double height = 1;
    double rotation = 0;  // degrees
    double widthFactor = 1;
    double oblique = 0;  // degrees
    int generation = 0;  // 2: mirrored in X (backwards), 4: mirrored in Y (upside down)
    int hAlign = 0;      // 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit
    int vAlign = 0;      // 0 baseline, 1 bottom, 2 middle, 3 top
    std::string style = "STANDARD";
    std::string text;  // decoded, without the %%u/%%o switches (see `marks`)
    std::vector<TextMark> marks;
    // ATTRIB / ATTDEF only.
    std::string tag;
    std::string prompt;   // ATTDEF
    int attribFlags = 0;  // 1 invisible, 2 constant, 4 verify, 8 preset
};

struct MTextGeom {
    Point3 insert;      // WCS
    Point3 xDirection;  // WCS; valid when `hasDirection`, else `rotation` applies
    bool hasDirection = false;
    double height = 1;         // initial text height
    double refWidth = 0;       // wrapping width; 0: no wrapping
    double rotation = 0;       // degrees (group 50)
    int attachment = 1;        // 1..9: top left, top centre, ..., bottom right
    int drawingDirection = 1;  // 1 left to right, 3 top to bottom, 5 by style
    int lineSpacingStyle = 1;  // 1 at least, 2 exactly
    double lineSpacingFactor = 1;
    std::string style = "STANDARD";
    std::string text;         // decoded characters, inline formatting codes kept
    int backgroundFlags = 0;  // group 90
    int backgroundColor = 0;  // group 63 (ACI)
    double backgroundScale = 1.5;
    // Columns (AutoCAD 2007 on: in the extended data, from 2018 in the embedded object).
    // AutoCAD 2007 to 2013 also write each further column as an MTEXT of its own, with
    // its part of the text; 2018 keeps the whole text here and lets it flow.
    int columnType = 0;  // 0 none, 1 static, 2 dynamic
    int columnCount = 0;
    double columnWidth = 0, columnGutter = 0;
    bool columnAutoHeight = true;
    bool columnFlowReversed = false;
    std::vector<double> columnHeights;    // static columns or dynamic ones without auto height
    double definedHeight = 0;             // group 46: the height of a column (0: as the text needs)
    bool columnsInText = false;           // the whole text flows through the columns (embedded object)
    std::vector<uint64_t> linkedColumns;  // AutoCAD 2007 to 2013: the MTEXTs of the further columns
};

struct Entity;

struct InsertGeom {
    std::string block;  // name of the block drawn
    Point3 insert;      // OCS
    Point3 scale{1, 1, 1};
    double rotation = 0;        // degrees
    int columns = 1, rows = 1;  // MINSERT array
    double columnSpacing = 0, rowSpacing = 0;
    std::vector<Entity> attribs;  // kAttrib entities that follow the INSERT
};

struct DimensionGeom {
    std::string block;  // the anonymous block with the dimension's drawing (*D...)
    std::string style = "STANDARD";
    int type = 0;            // group 70 (low bits: 0 rotated/linear, 1 aligned, 2 angular, 3 diameter,
                             // 4 radius, 5 angular 3-point, 6 ordinate)
    Point3 definitionPoint;  // group 10, WCS
    Point3 textMidpoint;     // group 11, OCS
    Point3 insert;           // group 12
    Point3 point13, point14, point15, point16;  // the type's definition points
    double measurement = 0;                     // group 42
    double rotation = 0;                        // group 50 (degrees)
    double textRotation = 0;                    // group 53
    int attachment = 5;                         // group 71
    std::string text;                           // group 1 ("" is the measurement, "<>" stands for it)
};

struct LeaderGeom {
    std::vector<Point3> vertices;  // WCS
    bool arrowhead = true;         // group 71
    int pathType = 0;              // 0 straight segments, 1 spline
    int creation = 3;              // group 73
    std::string style = "STANDARD";
    double textHeight = 0, textWidth = 0;
    Point3 normal{0, 0, 1};
    Point3 horizontalDirection{1, 0, 0};
};

enum class HatchEdgeType { kLine = 1, kArc = 2, kEllipse = 3, kSpline = 4 };

// One edge of a hatch boundary path, in the hatch's OCS.
struct HatchEdge {
    HatchEdgeType type = HatchEdgeType::kLine;
    Point2 p0;                              // line start; arc and ellipse centre
    Point2 p1;                              // line end; ellipse major axis end relative to the centre
    double radius = 0;                      // arc
    double ratio = 1;                       // ellipse minor / major
    double startAngle = 0, endAngle = 360;  // arc and ellipse, degrees
    bool counterClockwise = true;
    // Spline edges.
    int degree = 3;
    bool rational = false, periodic = false;
    std::vector<double> knots;
    std::vector<Point2> controlPoints;
    std::vector<double> weights;
    std::vector<Point2> fitPoints;
    Point2 startTangent, endTangent;
};

struct HatchPath {
    int flags = 0;  // 1 external, 2 polyline, 4 derived, 8 textbox, 16 outermost
    bool isPolyline = false;
    // Polyline paths: vertices with bulges (z unused).
    std::vector<PolyVertex> polyline;
    bool closed = true;
    std::vector<HatchEdge> edges;  // edge paths
};

struct HatchPatternLine {
    double angle = 0;  // degrees
    Point2 base;
    Point2 offset;
    std::vector<double> dashes;  // + dash, - gap, 0 dot
};

struct HatchGeom {
    std::string pattern;  // "SOLID", "ANSI31", ...
    bool solid = false;
    bool associative = false;
    int islandStyle = 0;  // 0 normal (odd parity), 1 outermost, 2 ignore
    int patternType = 1;  // 0 user, 1 predefined, 2 custom
    double patternAngle = 0, patternScale = 1;
    bool patternDouble = false;
    double elevation = 0;
    std::vector<HatchPath> paths;
    std::vector<HatchPatternLine> patternLines;  // already scaled and rotated, as in the file
    std::vector<Point2> seeds;
    bool gradient = false;
    std::string gradientName;
};

struct FaceGeom {
    std::array<Point3, 4> corners;  // groups 10..13; a triangle repeats the third corner
    int invisibleEdges = 0;         // 3DFACE group 70
};

struct ImageGeom {
    Point3 insert;  // lower left corner, WCS
    Point3 u, v;    // one pixel along the image's x and y, WCS
    Point2 size;    // in pixels
    int flags = 0;  // 1 show, 2 show unaligned, 4 clip, 8 transparent
    bool clipping = false;
    int clipType = 1;          // 1 rectangle (two corners), 2 polygon
    std::vector<Point2> clip;  // pixel coordinates, relative to the image's corner
    uint64_t imageDef = 0;     // handle of the IMAGEDEF object
};

// A geometry kept on the heap, so that an entity stays small whatever its kind (a
// large drawing holds a million of them in one vector); copying an entity copies it.
// Built implicitly from its value: `e.geometry = TextGeom{...}` works for every kind.
template <typename T>
class Boxed {
  public:
    Boxed() : p_(new T()) {}
    Boxed(T v) : p_(new T(std::move(v))) {}  // NOLINT: implicit on purpose
    Boxed(const Boxed& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
    Boxed(Boxed&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Boxed& operator=(const Boxed& o) {
        if (this != &o) {
            T* copy = o.p_ ? new T(*o.p_) : nullptr;
            delete p_;
            p_ = copy;
        }
        return *this;
    }
    Boxed& operator=(Boxed&& o) noexcept {
        if (this != &o) {
            delete p_;
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~Boxed() { delete p_; }
    T* get() const { return p_; }  // null only in a moved-from box

  private:
    T* p_;
};

// The geometry of an entity: small kinds in place, the larger ones boxed. Read it
// with `Entity::As<T>()`, which hides the difference.
using Geometry = std::variant<std::monostate, LineGeom, RayGeom, PointGeom, CircleGeom, ArcGeom, EllipseGeom,
                              PolylineGeom, Boxed<SplineGeom>, Boxed<TextGeom>, Boxed<MTextGeom>,
                              Boxed<InsertGeom>, Boxed<DimensionGeom>, Boxed<LeaderGeom>, Boxed<HatchGeom>,
                              Boxed<FaceGeom>, Boxed<ImageGeom>>;

// Where an entity came from in the file it was read from, so that saving writes an
// unchanged entity back byte for byte.
struct SourceSpan {
    size_t offset = 0;
    size_t length = 0;  // 0: not from the file (added), written from its fields
};

struct Entity {
    EntityKind kind = EntityKind::kLine;
    std::string typeName;  // the DXF type as read ("LINE", "ACAD_PROXY_ENTITY", ...)

    // Common properties.
    std::string layer = "0";
    int color = 256;  // ACI; 256 is "by layer"
    int32_t trueColor = -1;
    std::string linetype;  // empty: BYLAYER
    double linetypeScale = 1;
    int lineweight = -1;
    double thickness = 0;
    Point3 extrusion{0, 0, 1};
    bool invisible = false;   // group 60
    bool paperSpace = false;  // group 67
    uint64_t handle = 0;      // 0: none
    uint64_t owner = 0;

    Geometry geometry;
    SourceSpan source;
    bool edited = false;      // changed since read: written from its fields
    EntityId id = kNoEntity;  // model and paper space: given by the drawing (Drawing::AssignIds)

    // A line, or a left-aligned text on the baseline at `at`, on layer 0.
    static Entity MakeLine(Point3 a, Point3 b);
    static Entity MakeText(Point3 at, double height, std::string text, double rotation = 0);

    // The geometry if it is of kind T, else null.
    template <typename T>
    const T* As() const {
        return const_cast<Entity*>(this)->As<T>();
    }
    template <typename T>
    T* As() {
        if constexpr (std::is_same_v<T, SplineGeom> || std::is_same_v<T, TextGeom> ||
                      std::is_same_v<T, MTextGeom> || std::is_same_v<T, InsertGeom> ||
                      std::is_same_v<T, DimensionGeom> || std::is_same_v<T, LeaderGeom> ||
                      std::is_same_v<T, HatchGeom> || std::is_same_v<T, FaceGeom> ||
                      std::is_same_v<T, ImageGeom>) {
            auto* box = std::get_if<Boxed<T>>(&geometry);
            return box ? box->get() : nullptr;
        } else {
            return std::get_if<T>(&geometry);
        }
    }
};

struct Layer {
    std::string name;
    int color = 7;  // negative: the layer is off
    int32_t trueColor = -1;
    int flags = 0;  // 1 frozen, 4 locked
    std::string linetype = "CONTINUOUS";
    int lineweight = -3;
    bool plot = true;
    // Where its entry stood in the file it was read from (length 0: a new layer), and
    // whether it was changed since: saving writes a changed entry from its fields.
    SourceSpan source;
    bool edited = false;

    bool On() const { return color >= 0; }
    bool Frozen() const { return (flags & 1) != 0; }
};

// One element of a linetype's pattern: a dash (> 0), a gap (< 0) or a dot (0),
// possibly with a shape or a text drawn at its start.
struct LinetypeElement {
    double length = 0;
    int type = 0;  // group 74: 0 plain, 2 text, 4 shape
    int shape = 0;
    std::string text;
    uint64_t styleHandle = 0;
    double scale = 1, rotation = 0;
    Point2 offset;
};

struct Linetype {
    std::string name;
    std::string description;
    double patternLength = 0;
    std::vector<LinetypeElement> elements;  // empty: continuous
};

struct TextStyle {
    std::string name;
    int flags = 0;      // 1 shape file, 4 vertical
    double height = 0;  // 0: not fixed
    double widthFactor = 1;
    double oblique = 0;      // degrees
    int generation = 0;      // 2 backwards, 4 upside down
    std::string font;        // primary font file (group 3): "txt", "arial.ttf", "simsun.shx"
    std::string bigFont;     // group 4
    std::string fontFamily;  // a TrueType family from the style's extended data, if any
    uint64_t handle = 0;     // group 5 (linetypes name their texts' style by it); 0: none
};

struct BlockRecord {
    std::string name;
    uint64_t handle = 0;
    uint64_t layout = 0;  // group 340
    int insertUnits = 0;
};

struct Block {
    std::string name;
    Point3 base;
    int flags = 0;  // 1 anonymous, 2 has attributes, 4 xref, 8 xref overlay, 16 external dependent
    std::string xrefPath;
    std::string layer = "0";
    uint64_t handle = 0;
    std::vector<Entity> entities;
    bool added = false;  // made in the control (not read from the file): saving writes it
    // Made by the reader from an entity's proxy graphics (named "*<proxy graphics N>"),
    // or from a MULTILEADER's own data where it has none: not one of the file's blocks
    // (never saved).
    bool proxyGraphics = false;
};

}  // namespace cadctl
