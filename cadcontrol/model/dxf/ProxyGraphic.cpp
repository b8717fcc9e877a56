/*
 * Rebuilds drawable entities from the proxy graphics stored with an entity. ProxyGraphicBytes
 * joins the entity's 310 groups into one byte stream, and ProxyGraphicEntities runs that stream
 * through an Interpreter. The stream is a list of commands: some set the current layer, colour,
 * linetype, fill or transformation, others draw with whatever is current at that moment, so
 * commands must be handled in order. Most curves and shells end in Polyline, which applies the
 * transformation and picks the entity type. The number of entities never exceeds the caller's
 * limit.
 */
#include "ProxyGraphic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Text.h"
#include "Utf.h"

namespace cadctl::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// -1 marks a character that is no hexadecimal digit; callers must test for it before combining two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the values of one command's data, every read checked against its end.
class Bytes {
  public:
    // Failure sticks: after one bad read the fixed-size reads return 0 and Ok() stays false. A
    // command can therefore read all its values in a row and test Ok() once before using them.
    explicit Bytes(std::string_view data) : d_(data) {}

    bool Ok() const { return ok_; }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        // Builds the value from its last byte down, so it is little-endian on any machine: 10 00
        // 00 00 gives 16.
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(d_[p_ + static_cast<size_t>(k)]);
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    double F64() {
        if (!Need(8)) return 0;
        uint64_t bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = (bits << 8) | static_cast<unsigned char>(d_[p_ + static_cast<size_t>(k)]);
        p_ += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        // Coordinates beyond 1e12 are no drawing's; refusing them keeps every product
        // below finite doubles' range.
        if (!std::isfinite(v) || std::fabs(v) > 1e12) {
            // One number out of range fails the reader, and with it the command, instead of
            // drawing with a replaced coordinate.
            ok_ = false;
            return 0;
        }
        return v;
    }
    Point3 P3() {
        Point3 p;
        // Separate statements fix the order x, y, z. As arguments of one call the reads could
        // happen in any order.
        p.x = F64();
        p.y = F64();
        p.z = F64();
        return p;
    }
    // A NUL-terminated string in the file's code page, padded to 4 bytes.
    std::string PaddedString() {
        const size_t end = d_.find('\0', p_);
        if (end == std::string_view::npos) {
            ok_ = false;
            return {};
        }
        std::string s(d_.substr(p_, end - p_));
        // The position must land on a multiple of 4, counted from the start of the command's data,
        // or the numbers after the text would be read askew. "ABC" with its NUL ends at 4 and
        // stays there; "ABCD" ends at 5 and moves on to 8.
        p_ = Align(end + 1);
        return s;
    }
    // A UTF-16LE string ending in two NUL bytes, padded to 4 bytes; as UTF-8.
    std::string PaddedUnicodeString() {
        std::string out;
        // Steps by whole 16-bit units, so a zero byte inside a character, such as the high byte of
        // a Latin letter, does not end the string.
        for (size_t i = p_; i + 1 < d_.size(); i += 2) {
            const char32_t u =
                static_cast<unsigned char>(d_[i]) | (static_cast<unsigned char>(d_[i + 1]) << 8);
            if (u == 0) {
                p_ = Align(i + 2);
                return out;
            }
            AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
        }
        ok_ = false;
        return {};
    }
    size_t Left() const { return d_.size() - std::min(p_, d_.size()); }

  private:
    bool Need(size_t n) {
        if (!ok_ || p_ + n > d_.size()) {
            ok_ = false;
            return false;
        }
        return true;
    }
    // Capped at the end of the data, so a last string without its padding is still accepted.
    size_t Align(size_t i) const { return std::min(d_.size(), (i + 3) & ~static_cast<size_t>(3)); }

    std::string_view d_;
    size_t p_ = 0;
    bool ok_ = true;
};

using Matrix = std::array<double, 12>;  // rows of an affine transformation (3 x 4)

// Elements 3, 7 and 11 are the translation, which is why points go through here and directions
// through ApplyVector.
Point3 Apply(const Matrix& m, const Point3& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}
Point3 ApplyVector(const Matrix& m, const Point3& v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}
Point3 Sub(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 Add(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 Scale(const Point3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Point3 Cross(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Point3& a) { return std::sqrt(Dot(a, a)); }
// A zero vector gives the x axis, so callers get a usable direction and no division by zero.
Point3 Unit(const Point3& a) {
    const double l = Length(a);
    return l > 0 ? Scale(a, 1 / l) : Point3{1, 0, 0};
}

// Holds the drawing state that the commands change. Run moves the results out and the state is not
// reset, so an interpreter serves one stream.
class Interpreter {
  public:
    // Keeps a reference to the names, which must outlive the interpreter.
    Interpreter(const ProxyGraphicNames& names, size_t limit) : names_(names), limit_(limit) {}

    std::vector<Entity> Run(std::string_view bytes) {
        // The stream: its size and the number of commands, then each command as its
        // size (with these 8 bytes), its type and its data.
        size_t p = 8;
        // Starts behind the stream's 8-byte header and goes by the bytes present, not by the
        // command count written there.
        while (p + 8 <= bytes.size() && out_.size() < limit_) {
            Bytes head(bytes.substr(p, 8));
            const uint32_t size = head.U32(), type = head.U32();
            // A size below 8 would not get past its own header, and 0 would loop for ever; a size
            // beyond the data cannot be read. Both end the stream but keep what was drawn before.
            // A size of 20 means 12 bytes of data.
            if (size < 8 || size > bytes.size() - p) break;
            Command(type, bytes.substr(p + 8, size - 8));
            p += size;
        }
        return std::move(out_);
    }

  private:
    void Command(uint32_t type, std::string_view data) {
        // Each command has its own reader, limited to its own data. A damaged or unknown command
        // is skipped without disturbing the next, because Run advances by the stated size.
        Bytes b(data);
        switch (type) {
            case 2: {  // circle: centre, radius, normal
                const Point3 c = b.P3();
                const double r = b.F64();
                const Point3 n = b.P3();
                if (b.Ok()) Circle(c, r, n);
                break;
            }
            case 3: {  // circle through three points
                const Point3 a = b.P3(), m = b.P3(), e = b.P3();
                Point3 c;
                if (b.Ok() && Centre(a, m, e, c))
                    Circle(c, Length(Sub(a, c)), Unit(Cross(Sub(m, a), Sub(e, a))));
                break;
            }
            case 4: {  // arc: centre, radius, normal, start direction, sweep (radians)
                const Point3 c = b.P3();
                const double r = b.F64();
                const Point3 n = b.P3(), start = b.P3();
                const double sweep = b.F64();
                if (b.Ok()) Arc(c, r, n, start, sweep);
                break;
            }
            case 5: {  // arc through three points: start, a point on it, end
                const Point3 a = b.P3(), m = b.P3(), e = b.P3();
                Point3 c;
                if (!b.Ok() || !Centre(a, m, e, c)) break;
                // Taking the normal from the order of the three points makes the arc run
                // counter-clockwise about it from start through middle to end.
                Point3 n = Unit(Cross(Sub(m, a), Sub(e, m)));
                const Point3 u = Sub(a, c), w = Sub(e, c);
                double sweep = std::atan2(Dot(Cross(u, w), n), Dot(u, w));
                // atan2 gives at most half a turn either way, so larger arcs come out negative.
                // For (1, 0), (0, 1), (0, -1) it gives -90 degrees, and adding a full turn gives
                // the 270 that pass through the middle point.
                if (sweep <= 0) sweep += 2 * kPi;
                Arc(c, Length(u), n, u, sweep);
                break;
            }
            case 6:     // polyline
            case 7:     // polygon (closed)
            case 32: {  // polyline with a normal after its points
                const uint32_t n = b.U32();
                // A point takes 24 bytes. Checking the count against the bytes left keeps a wrong
                // count from reserving a huge vector.
                if (!b.Ok() || n > b.Left() / 24) break;
                std::vector<Point3> pts;
                pts.reserve(n);
                for (uint32_t i = 0; i < n; ++i) pts.push_back(b.P3());
                if (b.Ok()) Polyline(pts, type == 7);
                break;
            }
            case 9:  // shell: vertices, then faces as a count and indices (negative: a hole)
                Shell(b);
                break;
            case 10:    // text: start, normal, direction, height, width factor, oblique, text
            case 36: {  // the same with a UTF-16 text
                const Point3 at = b.P3(), n = b.P3(), dir = b.P3();
                const double h = b.F64(), wf = b.F64(), obl = b.F64();
                std::string s = type == 10 ? Decoded(b.PaddedString()) : b.PaddedUnicodeString();
                if (b.Ok()) Text(at, n, dir, h, wf, obl, std::move(s));
                break;
            }
            case 11:    // text2: start, normal, direction, text, length, raw, height, width factor,
            case 38: {  // oblique, tracking, flags, fonts (38: UTF-16 texts)
                const Point3 at = b.P3(), n = b.P3(), dir = b.P3();
                std::string s = type == 11 ? Decoded(b.PaddedString()) : b.PaddedUnicodeString();
                // These two integers must be read to reach the height behind them, though their
                // values are not used.
                b.I32();
                b.I32();
                const double h = b.F64(), wf = b.F64(), obl = b.F64();
                if (b.Ok()) Text(at, n, dir, h, wf, obl, std::move(s));
                break;
            }
            case 12:    // xline through two points
            case 13: {  // ray from the first through the second
                const Point3 a = b.P3(), e = b.P3();
                if (!b.Ok()) break;
                // Rays do not go through Polyline, so the transformation is applied here. The
                // direction is taken from the transformed points, and two equal points have none.
                const Point3 pa = Apply(Top(), a), pe = Apply(Top(), e);
                if (Length(Sub(pe, pa)) == 0) break;
                Entity x =
                    Make(type == 12 ? EntityKind::kXLine : EntityKind::kRay, type == 12 ? "XLINE" : "RAY");
                x.geometry = RayGeom{pa, Unit(Sub(pe, pa))};
                Emit(std::move(x));
                break;
            }
            case 14: {  // colour index
                const uint32_t c = b.U32();
                if (b.Ok()) {
                    color_ = c <= 256 ? static_cast<int>(c) : 256;
                    // An index replaces any earlier true colour; left set, Make would go on
                    // handing it to later entities.
                    trueColor_ = -1;
                }
                break;
            }
            case 16: {  // layer, by its place in the LAYER table
                const uint32_t i = b.U32();
                // A layer number outside the table keeps the current layer, whereas an unknown
                // linetype below resets the name to empty.
                if (b.Ok() && i < names_.layers.size()) layer_ = names_.layers[i];
                break;
            }
            case 18: {  // linetype, by its place in the LTYPE table
                const uint32_t i = b.U32();
                if (b.Ok()) linetype_ = i < names_.linetypes.size() ? names_.linetypes[i] : std::string();
                break;
            }
            case 20: {  // fill the next polygon
                const uint32_t f = b.U32();
                if (b.Ok()) fill_ = f != 0;
                break;
            }
            case 22: {  // colour as a colour value: its method in the high byte
                const uint32_t v = b.U32();
                if (!b.Ok()) break;
                const uint32_t method = v >> 24;
                // Cleared first, since only method 0xC2 sets a true colour. An unknown method thus
                // drops the true colour and keeps the index.
                trueColor_ = -1;
                if (method == 0xC2) {
                    trueColor_ = static_cast<int32_t>(v & 0xFFFFFF);
                } else if (method == 0xC0) {
                    color_ = 256;
                } else if (method == 0xC1) {
                    color_ = 0;
                } else if (method == 0xC3) {
                    color_ = static_cast<int>(v & 0xFF);
                }
                break;
            }
            case 23: {  // lineweight (hundredths of a millimetre; negative: by layer, block, default)
                const int32_t w = b.I32();
                if (b.Ok()) lineweight_ = w >= -3 && w <= 211 ? w : -1;
                break;
            }
            case 24: {  // linetype scale
                const double s = b.F64();
                if (b.Ok() && s > 0) linetypeScale_ = s;
                break;
            }
            case 29:    // push a transformation (4 x 4, rows)
            case 30: {  // (the same)
                std::array<double, 16> v{};
                // All 16 values are read, but the fourth row does not enter the product.
                for (double& x : v) x = b.F64();
                if (!b.Ok() || stack_.size() >= 64) break;
                // The new matrix is multiplied into the current one, so it acts on points first
                // and the outer ones after it. Each entry is the complete product, and a pop
                // simply returns to the one before. Scale 2 pushed on a shift of 10 in x turns x =
                // 3 into 16.
                const Matrix top = Top();
                Matrix m;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        m[static_cast<size_t>(r * 4 + c)] =
                            top[static_cast<size_t>(r * 4)] * v[static_cast<size_t>(c)] +
                            top[static_cast<size_t>(r * 4 + 1)] * v[static_cast<size_t>(4 + c)] +
                            top[static_cast<size_t>(r * 4 + 2)] * v[static_cast<size_t>(8 + c)] +
                            (c == 3 ? top[static_cast<size_t>(r * 4 + 3)] : 0);
                // A transformation that would take points out of range is not applied
                // (its pop still comes).
                const bool sane =
                    std::all_of(m.begin(), m.end(), [](double x) { return std::fabs(x) <= 1e12; });
                // An unusable matrix still takes a place on the stack, as a copy of the current
                // one, so that its pop does not remove an outer transformation.
                stack_.push_back(sane ? m : top);
                break;
            }
            case 31:  // pop the transformation
                // A pop without a push is ignored; with nothing on the stack Top() is the
                // identity.
                if (!stack_.empty()) stack_.pop_back();
                break;
            default:  // extents, meshes' traits, markers, materials, clipping, bit-packed polylines
                break;
        }
    }

    std::string Decoded(const std::string& raw) const {
        std::string out;
        AppendDecoded(out, raw, names_.codePage);
        return out;
    }

    Matrix Top() const {
        if (!stack_.empty()) return stack_.back();
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    }
    bool Identity() const { return stack_.empty() || Top() == Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }

    // Copies the traits as they are now; later trait commands do not change entities already made.
    Entity Make(EntityKind kind, const char* type) const {
        Entity e;
        e.kind = kind;
        e.typeName = type;
        e.layer = layer_;
        e.color = color_;
        e.trueColor = trueColor_;
        e.linetype = linetype_;
        e.linetypeScale = linetypeScale_;
        e.lineweight = lineweight_;
        return e;
    }
    void Emit(Entity e) {
        if (out_.size() < limit_) out_.push_back(std::move(e));
        // Cleared even when the limit kept the entity out.
        fill_ = false;  // a fill lasts for one primitive
    }

    // Finds the centre of the circle through three points in space. For (0, 0), (2, 0), (0, 2), n
    // is (0, 0, 4) and nn is 16; t becomes (32, 32, 0), and 0.5 / 16 of it is the centre (1, 1).
    static bool Centre(const Point3& a, const Point3& b, const Point3& c, Point3& centre) {
        const Point3 ab = Sub(b, a), ac = Sub(c, a), n = Cross(ab, ac);
        const double nn = Dot(n, n);
        // n vanishes when the points lie on one line or coincide, and the division below would
        // fail. The negated test also refuses NaN.
        if (!(nn > 1e-24)) return false;
        const Point3 t = Add(Scale(Cross(n, ab), Dot(ac, ac)), Scale(Cross(ac, n), Dot(ab, ab)));
        centre = Add(a, Scale(t, 0.5 / nn));
        // Nearly collinear points: a centre far out of range draws nothing sensible.
        return std::fabs(centre.x) <= 1e12 && std::fabs(centre.y) <= 1e12 && std::fabs(centre.z) <= 1e12;
    }

    void Circle(const Point3& c, double r, const Point3& n) {
        if (!(r > 0)) return;
        // A full circle may start anywhere, so any direction in its plane will do.
        const Point3 u = Unit(Perpendicular(n));
        Arc(c, r, n, u, 2 * kPi);
    }

    // Any vector perpendicular to n (n need not be a unit vector).
    static Point3 Perpendicular(const Point3& n) {
        const Point3 m = Length(n) > 0 ? n : Point3{0, 0, 1};
        // Crossing with an axis nearly parallel to the normal would give almost nothing, so
        // normals with a large x part use the y axis instead.
        return std::fabs(m.x) < 0.9 ? Cross(m, Point3{1, 0, 0}) : Cross(m, Point3{0, 1, 0});
    }

    void Arc(const Point3& c, double r, Point3 n, const Point3& start, double sweep) {
        if (!(r > 0) || !(std::fabs(sweep) > 0) || !std::isfinite(sweep)) return;
        if (Length(n) == 0) n = {0, 0, 1};
        n = Unit(n);
        sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
        if (sweep < 0) {
            // Turning clockwise about n is turning counter-clockwise about -n, so the code below
            // needs to handle positive sweeps only. A flipped normal also fails the `flat` test,
            // and such an arc is drawn as a polyline.
            n = Scale(n, -1);
            sweep = -sweep;
        }
        // In the plane's own axes: u along the start, v = n x u.
        Point3 u = Sub(start, Scale(n, Dot(start, n)));
        if (Length(u) == 0) u = Perpendicular(n);
        u = Unit(u);
        const Point3 v = Cross(n, u);
        // CircleGeom and ArcGeom are given no normal here, so they can stand only for curves seen
        // straight from above with no transformation in force.
        const bool flat = Identity() && std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12 && n.z > 0;
        if (flat) {
            const double a0 = std::atan2(u.y, u.x) * 180 / kPi;
            if (sweep >= 2 * kPi - 1e-12) {
                Entity e = Make(EntityKind::kCircle, "CIRCLE");
                e.geometry = CircleGeom{c, r};
                Emit(std::move(e));
            } else {
                Entity e = Make(EntityKind::kArc, "ARC");
                // A start direction of (0, 1) with a quarter turn gives 90 to 180 degrees. The end
                // may exceed 360 and is not reduced.
                e.geometry = ArcGeom{c, r, a0, a0 + sweep * 180 / kPi};
                Emit(std::move(e));
            }
            return;
        }
        // Tilted or transformed: as a 3D polyline through points of the curve.
        const int steps = std::clamp(static_cast<int>(std::ceil(sweep / (2 * kPi) * 72)), 4, 72);
        std::vector<Point3> pts;
        pts.reserve(static_cast<size_t>(steps) + 1);
        for (int i = 0; i <= steps; ++i) {
            const double t = sweep * i / steps;
            pts.push_back(Add(c, Add(Scale(u, r * std::cos(t)), Scale(v, r * std::sin(t)))));
        }
        // The points are passed untransformed because Polyline applies the matrix; doing it here
        // too would apply it twice. A full circle needs no closing flag, as its last point falls
        // on its first.
        Polyline(pts, false);
    }

    // Chooses the entity by what the points make: a POINT for one place, a filled HATCH, a LINE
    // for two open points, otherwise a 3D POLYLINE. Expects points before the transformation.
    void Polyline(const std::vector<Point3>& raw, bool closed) {
        if (raw.empty()) return;
        std::vector<Point3> pts;
        pts.reserve(raw.size());
        const Matrix m = Top();
        for (const Point3& p : raw) pts.push_back(Apply(m, p));
        const bool same = pts.size() == 2 && Length(Sub(pts[0], pts[1])) == 0;
        if (pts.size() == 1 || same) {
            Entity e = Make(EntityKind::kPoint, "POINT");
            e.geometry = PointGeom{pts[0], 0};
            Emit(std::move(e));
            return;
        }
        if (fill_ && pts.size() > 2) {
            HatchGeom h;
            h.pattern = "SOLID";
            h.solid = true;
            HatchPath path;
            path.flags = 1 | 2;
            path.isPolyline = true;
            for (const Point3& p : pts) {
                PolyVertex v;
                v.position = p;
                path.polyline.push_back(v);
            }
            // The hatch lies at one height, taken from the first point.
            h.elevation = pts[0].z;
            h.paths.push_back(std::move(path));
            Entity e = Make(EntityKind::kHatch, "HATCH");
            e.geometry = std::move(h);
            Emit(std::move(e));
            return;
        }
        if (pts.size() == 2 && !closed) {
            Entity e = Make(EntityKind::kLine, "LINE");
            e.geometry = LineGeom{pts[0], pts[1]};
            Emit(std::move(e));
            return;
        }
        PolylineGeom g;
        g.flags = kPoly3D | (closed ? kPolyClosed : 0);
        for (const Point3& p : pts) {
            PolyVertex v;
            v.position = p;
            g.vertices.push_back(v);
        }
        Entity e = Make(EntityKind::kPolyline, "POLYLINE");
        e.geometry = std::move(g);
        Emit(std::move(e));
    }

    // Draws a shell as wires, one line for each distinct edge. The edges are gathered before
    // anything is drawn, so a face list with a wrong count gives no output at all.
    void Shell(Bytes& b) {
        const uint32_t nv = b.U32();
        if (!b.Ok() || nv > b.Left() / 24) return;
        std::vector<Point3> v;
        v.reserve(nv);
        for (uint32_t i = 0; i < nv; ++i) v.push_back(b.P3());
        const uint32_t entries = b.U32();
        if (!b.Ok() || entries > b.Left() / 4) return;
        // Each face's edges; an edge two faces share is drawn once.
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        uint32_t read = 0;
        while (read < entries && b.Ok()) {
            const int32_t count = b.I32();
            // Widened before the sign is changed, because the most negative 32-bit value has no
            // positive counterpart.
            const uint32_t n = static_cast<uint32_t>(count < 0 ? -static_cast<int64_t>(count) : count);
            // The count itself takes one entry, hence the extra 1; `read` is below `entries` here,
            // so the subtraction cannot wrap. With 8 entries and a first count of 3, `read` moves
            // to 4.
            if (!b.Ok() || n > entries - read - 1 || n > b.Left() / 4) return;
            read += 1 + n;
            std::vector<uint32_t> face;
            face.reserve(n);
            for (uint32_t i = 0; i < n; ++i) face.push_back(b.U32());
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t a = face[i], e = face[(i + 1) % n];
                // Drops edges whose index has no vertex, which would read outside `v`, and edges
                // from a vertex to itself.
                if (a >= nv || e >= nv || a == e) continue;
                // With the smaller index first, the same edge walked in opposite directions
                // compares equal. Faces 0 1 2 and 2 1 3 give six edges, of which five remain.
                if (a > e) std::swap(a, e);
                edges.emplace_back(a, e);
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (const auto& [a, e] : edges) {
            // Stops early at the limit rather than building lines that Emit would discard.
            if (out_.size() >= limit_) return;
            Polyline({v[a], v[e]}, false);
        }
    }

    void Text(const Point3& at, const Point3& normal, const Point3& dir, double h, double wf, double oblique,
              std::string s) {
        (void)normal;
        if (!(h > 0) || s.empty()) return;
        const Matrix m = Top();
        const Point3 p = Apply(m, at);
        // The direction is turned by the matrix but not shifted; a zero direction is read as the x
        // axis.
        Point3 d = ApplyVector(m, Length(dir) > 0 ? dir : Point3{1, 0, 0});
        // How much the transformation stretches the y axis, used for the height: a scale of 2
        // turns height 2.5 into 5. A factor of 0 would make the text vanish and is replaced by 1.
        const double k = Length(ApplyVector(m, Point3{0, 1, 0}));
        TextGeom t;
        t.insert = p;
        t.height = h * (k > 0 ? k : 1);
        t.widthFactor = wf > 0 ? wf : 1;
        t.oblique = oblique * 180 / kPi;
        t.rotation = std::atan2(d.y, d.x) * 180 / kPi;
        // TEXT is a single line, so tabs and line breaks become blanks. The unsigned cast keeps
        // the bytes of UTF-8 characters from counting as negative and being replaced.
        for (char& c : s)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        t.text = std::move(s);
        Entity e = Make(EntityKind::kText, "TEXT");
        e.geometry = std::move(t);
        Emit(std::move(e));
    }

    const ProxyGraphicNames& names_;
    size_t limit_;
    std::vector<Entity> out_;
    std::vector<Matrix> stack_;
    // From here on, the traits in force until the stream sets others: layer "0", colour 256 (by
    // layer), no true colour, no linetype name.
    std::string layer_ = "0";
    std::string linetype_;
    int color_ = 256;
    int32_t trueColor_ = -1;
    int lineweight_ = -1;
    double linetypeScale_ = 1;
    bool fill_ = false;
};

}  // namespace

// Takes only the first run of 310 groups that directly follows a length group (92 or 160). The
// length itself is not used; the data ends where another code appears.
std::string ProxyGraphicBytes(const std::vector<Group>& groups) {
    std::string out;
    bool open = false;  // the 310 groups right after the length group
    bool done = false;
    ForEachOwnGroup(groups, [&](size_t, const Group& g) {
        if (g.code == 92 || g.code == 160) {
            if (!done && out.empty()) open = true;
            return true;
        }
        if (g.code != 310) {
            // Once data has been gathered, the next other group finishes the search and the walk
            // stops. If nothing was gathered yet, the walk goes on and waits for another length
            // group.
            if (open && !out.empty()) done = true;
            open = false;
            return !done;
        }
        if (!open) return true;
        if (g.rawBytes) {
            out.append(g.value);
        } else {
            const std::string_view v = Trim(g.value);
            // Two digits make a byte, and an odd last digit is left out: "1F0" gives the single
            // byte 0x1F. A bad digit ends this group's data only; later groups are still appended.
            for (size_t i = 0; i + 1 < v.size(); i += 2) {
                const int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
                if (hi < 0 || lo < 0) break;
                out += static_cast<char>(hi * 16 + lo);
            }
        }
        return true;
    });
    return out;
}

std::vector<Entity> ProxyGraphicEntities(std::string_view bytes, const ProxyGraphicNames& names,
                                         size_t limit) {
    // A fresh interpreter for each call, so no colour, layer or transformation carries over from
    // one entity's graphics to the next.
    return Interpreter(names, limit).Run(bytes);
}

}  // namespace cadctl::dxf
