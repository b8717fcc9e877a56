// The modify commands: ERASE, MOVE, COPY, ROTATE, SCALE, MIRROR, OFFSET, TRIM, EXTEND,
// EXPLODE, STRETCH, and ZOOM, U, REDO. Each takes the selection made before it or asks
// for one, and changes the drawing by one undoable step per action.
#include <algorithm>
#include <cmath>

#include "Commands.h"
#include "Modify.h"
#include "Session.h"
#include "Transform.h"
#include "Xml.h"

namespace cadctl::edit {

namespace {

// Turns typed degrees into radians, the unit of the atan2 results in these commands: 90 becomes
// about 1.5708.
constexpr double kDeg = render::kPi / 180;

const Text kSelectObjects{"Select objects:", "选择对象:"};

// The selection's entities that can be changed, by position; the others are named in
// a message.
std::vector<size_t> Changeable(CommandContext& c, bool needTransform) {
    // The selection holds ids while a Step wants positions in the entity list, so the ids are
    // looked up here, right before a step is built. An id that is no longer found is skipped
    // silently and does not count as refused.
    std::vector<size_t> at;
    size_t refused = 0;
    std::string kinds;
    for (EntityId id : c.Selection()) {
        const size_t i = c.IndexOf(id);
        if (i == SIZE_MAX) continue;
        const Entity& e = c.Doc().entities[i];
        if (!c.Selectable(i) || (needTransform && !Transformable(e))) {
            ++refused;
            // The length is tested before appending, so the list can run a little past 60
            // characters. Kinds left out of the text are still counted in `refused`.
            if (kinds.find(e.typeName) == std::string::npos && kinds.size() < 60)
                kinds += (kinds.empty() ? "" : ", ") + e.typeName;
            continue;
        }
        at.push_back(i);
    }
    if (refused)
        c.Message(c.Chinese() ? std::to_string(refused) + " 个对象不能修改 (" + kinds + ")"
                              : std::to_string(refused) + " object(s) cannot be changed (" + kinds + ")");
    // The selection comes in no known order. The positions leave here ascending, and EraseCommand
    // hands them on unchanged as Step::removed, the list that the fence of EdgeCommand also sorts
    // before applying.
    std::sort(at.begin(), at.end());
    return at;
}

// A command that works on a selection: the preselection, or asks for one first.
class SelectionCommand : public Command {
  public:
    // Final, so that a subclass starts its own work in Begin. Begin is reached either at once,
    // when objects were selected beforehand, or through Selected once the user has answered the
    // prompt.
    void Start(CommandContext& c) final {
        if (c.TakePreselection()) {
            c.Message(c.Chinese() ? "找到 " + std::to_string(c.Selection().size()) + " 个"
                                  : std::to_string(c.Selection().size()) + " found");
            Begin(c);
        } else {
            // A leftover selection must go before asking, or its objects would be mixed with the
            // ones picked now.
            c.SetSelection({});
            c.AskSelection(SelectPrompt(), CrossingOnly());
        }
    }
    void Selected(CommandContext& c) override {
        // Confirming with nothing picked ends the command, so Begin is not entered from here with
        // an empty selection.
        if (c.Selection().empty()) {
            c.Finish();
            return;
        }
        Begin(c);
    }

  protected:
    // These two hooks shape the selection prompt. StretchCommand overrides both, because it needs
    // a crossing window and not just a set of objects.
    virtual Text SelectPrompt() const { return kSelectObjects; }
    virtual bool CrossingOnly() const { return false; }
    virtual void Begin(CommandContext& c) = 0;
};

// Needs no points, so the whole command runs inside Begin. Changeable reads the selection and
// therefore comes before the clearing, which drops the ids of objects just erased. If every object
// was refused, no step is applied and the undo history gets no empty entry.
class EraseCommand final : public SelectionCommand {
    void Begin(CommandContext& c) override {
        Step s;
        s.name = "Erase";
        s.removed = Changeable(c, false);
        if (!s.removed.empty()) c.Apply(std::move(s));
        c.SetSelection({});
        c.Finish();
    }
};

// MOVE and COPY, ROTATE, SCALE, MIRROR: the selection through a similarity.
class TransformCommand : public SelectionCommand {
  protected:
    // Applies `m` to the selection: in place, or as copies (`copy`).
    void Place(CommandContext& c, const Affine& m, bool copy, const char* name) {
        const std::vector<size_t> at = Changeable(c, true);
        Step s;
        s.name = name;
        // Read from the drawing on each placement, so all the commands built on Place follow the
        // same setting for mirrored text.
        const bool mirrorText = c.Doc().header.mirrtext;
        for (size_t i : at) {
            // The work is done on a copy of the entity. When TransformEntity declines, the copy is
            // dropped and the drawing stays as it was; accepted results reach the drawing through
            // the Step alone, which is what lets undo take them back.
            Entity e = c.Doc().entities[i];
            if (!TransformEntity(e, m, mirrorText)) continue;
            if (copy) {
                // A copy must not pass for its original, so everything that ties it to that one is
                // cleared: source, handle and id. The attributes inside an insert carry a handle
                // and source of their own and need the same treatment.
                e.source = {};
                e.handle = 0;
                e.id = kNoEntity;
                e.edited = false;
                if (auto* ins = e.As<InsertGeom>())
                    for (Entity& a : ins->attribs) {
                        a.handle = 0;
                        a.source = {};
                    }
                s.added.push_back(std::move(e));
            } else {
                // A change in place pairs the new entity with the position of the old one, so the
                // id and handle that came with the copy stay in use.
                s.changed.push_back({i, std::move(e)});
            }
        }
        c.Apply(std::move(s));
    }
    // Hands over only a matrix and a flag, not transformed entities, so the work done here on each
    // cursor move does not grow with the selection. Callers build the matrix with the same
    // functions they use for the final placement.
    void SelectionPreview(edit::Preview& p, const Affine& m) {
        p.transformSelection = true;
        p.transform = m;
    }
};

// step_ is 0 while the base point is awaited and 1 once it is known. The vector is the second
// point minus the base: base (2,3) and second point (10,5) shift the selection by (8,2). COPY runs
// the same code with copy_ set and stays at step 1 for more copies.
class MoveCommand : public TransformCommand {
  public:
    explicit MoveCommand(bool copy) : copy_(copy) {}

  private:
    void Begin(CommandContext& c) override {
        step_ = 0;
        c.AskPoint({"Specify base point:", "指定基点:"}, {{"Displacement", "位移", "D"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Displacement") {
            // step_ stays 0 here, so no preview is drawn and the next point is taken as the vector
            // itself: (5,0) shifts by 5 along x. Enter at this prompt places nothing, which
            // matches the <0,0> offered.
            displacement_ = true;
            c.AskPoint({"Specify displacement <0,0>:", "指定位移 <0,0>:"});
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (displacement_) {
            Place(c, MoveBy(p), copy_, copy_ ? "Copy" : "Move");
            c.Finish();
            return;
        }
        if (step_ == 0) {
            base_ = p;
            step_ = 1;
            c.AskPoint({"Specify second point or <use first point as displacement>:",
                        "指定第二个点或 <使用第一个点作为位移>:"},
                       {}, base_);
            return;
        }
        Place(c, MoveBy(p - base_), copy_, copy_ ? "Copy" : "Move");
        // From now on Enter means exit and no longer "use the base point as displacement". base_
        // is kept, so later copies are measured from it and not from the previous copy: with base
        // (0,0), the points (5,0) and (10,0) give shifts of 5 and 10.
        placed_ = true;
        if (copy_) {
            // Copy goes on placing copies until Enter or Esc.
            c.AskPoint({"Specify second point <exit>:", "指定第二个点 <退出>:"}, {{"Exit", "退出", "E"}},
                       base_);
            return;
        }
        c.Finish();
    }
    void Enter(CommandContext& c) override {
        // With base point (3,4) and no second point, the selection shifts by (3,4). Without the
        // placed_ test, the Enter that ends a series of copies would add one more.
        if (step_ == 1 && !placed_) {
            // The base point read as a displacement.
            Place(c, MoveBy(base_), copy_, copy_ ? "Copy" : "Move");
        }
        c.Finish();
    }
    void Preview(CommandContext&, Vec2 cur, edit::Preview& p) override {
        if (step_ == 1) SelectionPreview(p, MoveBy(cur - base_));
    }

    bool copy_;
    bool displacement_ = false;
    bool placed_ = false;
    int step_ = 0;
    Vec2 base_;
};

// step_ tells Point, Number and Enter what the next input means: 0 base point, 1 rotation angle, 2
// reference angle or the first of two points showing it, 3 the second of those points, 4 new
// angle. With a reference, the turn is new minus reference: 30 and then 90 degrees turn the
// objects by 60.
class RotateCommand final : public TransformCommand {
    void Begin(CommandContext& c) override { c.AskPoint({"Specify base point:", "指定基点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        switch (step_) {
            case 0:
                base_ = p;
                step_ = 1;
                AskAngle(c);
                return;
            case 1:  // the angle shown by a point
                // The direction from the base point to p, counted from the x axis: base (0,0) and
                // p (0,5) give 90 degrees. A point on the base itself gives 0, since atan2(0, 0)
                // is 0.
                Done(c, std::atan2(p.y - base_.y, p.x - base_.x));
                return;
            case 2:  // reference: its first point
                ref1_ = p;
                step_ = 3;
                c.AskPoint({"Specify second point:", "指定第二点:"}, {}, ref1_);
                return;
            case 3:
                // Measured from ref1_ and not from base_, so the reference direction can be taken
                // from a line anywhere in the drawing. The new angle at step 4 is again measured
                // from the base point.
                refAngle_ = std::atan2(p.y - ref1_.y, p.x - ref1_.x);
                AskNew(c);
                return;
            case 4:
                Done(c, std::atan2(p.y - base_.y, p.x - base_.x) - refAngle_);
                return;
        }
    }
    void Number(CommandContext& c, double v) override {
        // Typed angles count in the drawing's direction, from its own zero.
        const double r = c.Angles().clockwise ? -v * kDeg : v * kDeg;
        if (step_ == 1) Done(c, r);
        if (step_ == 2) {
            refAngle_ = r;
            AskNew(c);
        } else if (step_ == 4) {
            Done(c, r - refAngle_);
        }
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Copy") {
            copy_ = !copy_;
            c.Message(c.Chinese() ? "旋转一组选定对象的副本。" : "Rotating a copy of the selected objects.");
            AskAngle(c);
        } else if (k == "Reference") {
            // Three answers are possible here: a number is the angle itself, a point starts the
            // two-point way through step 3, and Enter takes 0.
            step_ = 2;
            c.AskPoint({"Specify the reference angle <0>:", "指定参照角 <0>:"}, {}, base_, true);
        }
    }
    void Enter(CommandContext& c) override {
        // A reference of 0 makes the new angle the turn itself. Enter at step 1 turns by 0, and
        // with copy_ set this still places a copy, exactly over the originals. At the other steps
        // Enter does nothing and the prompt stands.
        if (step_ == 2) {
            refAngle_ = 0;
            AskNew(c);
            return;
        }
        if (step_ == 1) Done(c, 0);
    }
    void AskAngle(CommandContext& c) {
        step_ = 1;
        c.AskPoint({"Specify rotation angle <0>:", "指定旋转角度 <0>:"},
                   {{"Copy", "复制", "C"}, {"Reference", "参照", "R"}}, base_, true);
    }
    void AskNew(CommandContext& c) {
        step_ = 4;
        c.AskPoint({"Specify the new angle:", "指定新角度:"}, {}, base_, true);
    }
    void Done(CommandContext& c, double radians) {
        Place(c, RotateAbout(base_, radians), copy_, "Rotate");
        c.Finish();
    }
    // Repeats the formulas of Point for steps 1 and 4, so the picture under the cursor matches
    // what a click there would do. The two must be changed together.
    void Preview(CommandContext&, Vec2 cur, edit::Preview& p) override {
        if (step_ == 1)
            SelectionPreview(p, RotateAbout(base_, std::atan2(cur.y - base_.y, cur.x - base_.x)));
        else if (step_ == 4)
            SelectionPreview(p, RotateAbout(base_, std::atan2(cur.y - base_.y, cur.x - base_.x) - refAngle_));
    }

    int step_ = 0;
    bool copy_ = false;
    Vec2 base_, ref1_;
    double refAngle_ = 0;
};

// Uses the step numbers of RotateCommand, with lengths in place of angles. With a reference, the
// factor is new length divided by reference length: 4 and then 10 scale by 2.5.
class ScaleCommand final : public TransformCommand {
    void Begin(CommandContext& c) override { c.AskPoint({"Specify base point:", "指定基点:"}); }
    void Point(CommandContext& c, Vec2 p) override {
        switch (step_) {
            case 0:
                base_ = p;
                AskFactor(c);
                return;
            case 1:  // a point: its distance from the base point is the factor
                // A point 3 across and 4 up from the base scales by 5, so the factor depends on
                // the drawing's units.
                Done(c, render::Length(p - base_));
                return;
            case 2:
                ref1_ = p;
                step_ = 3;
                c.AskPoint({"Specify second point:", "指定第二点:"}, {}, ref1_);
                return;
            case 3:
                refLength_ = render::Length(p - ref1_);
                AskNew(c);
                return;
            case 4:
                // Two coinciding reference points leave a length of 0. Passing 0 on avoids the
                // division and lets Done turn the factor down.
                Done(c, refLength_ > 0 ? render::Length(p - base_) / refLength_ : 0);
                return;
        }
    }
    void Number(CommandContext& c, double v) override {
        if (step_ == 1) {
            Done(c, v);
        } else if (step_ == 2) {
            refLength_ = v;
            AskNew(c);
        } else if (step_ == 4) {
            Done(c, refLength_ > 0 ? v / refLength_ : 0);
        }
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Copy") {
            // Choosing Copy a second time switches it off again. AskFactor sets step 1 and repeats
            // the prompt, so the base point is kept.
            copy_ = !copy_;
            AskFactor(c);
        } else if (k == "Reference") {
            step_ = 2;
            c.AskPoint({"Specify reference length <1>:", "指定参照长度 <1>:"}, {}, base_, true);
        }
    }
    void Enter(CommandContext& c) override {
        if (step_ == 2) {
            // A reference length of 1 makes the new length the factor itself.
            refLength_ = 1;
            AskNew(c);
        }
    }
    void AskFactor(CommandContext& c) {
        step_ = 1;
        c.AskPoint({"Specify scale factor:", "指定比例因子:"},
                   {{"Copy", "复制", "C"}, {"Reference", "参照", "R"}}, base_, true);
    }
    void AskNew(CommandContext& c) {
        step_ = 4;
        c.AskPoint({"Specify new length:", "指定新的长度:"}, {}, base_, true);
    }
    void Done(CommandContext& c, double f) {
        // Written as a negation so that NaN, which fails every comparison, is refused along with
        // zero and negative values; isfinite then catches infinity. A refusal asks the same
        // question again, so step 4 keeps its reference length.
        if (!(f > 0) || !std::isfinite(f)) {
            c.Message(c.Chinese() ? "比例因子必须为正数。" : "The scale factor must be a positive number.");
            if (step_ == 4)
                AskNew(c);
            else
                AskFactor(c);
            return;
        }
        Place(c, ScaleAbout(base_, f), copy_, "Scale");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2 cur, edit::Preview& p) override {
        // With the cursor on the base point the factor would be 0 and the picture would collapse
        // to a point, so nothing is previewed there.
        const double d = render::Length(cur - base_);
        if (step_ == 1 && d > 0) SelectionPreview(p, ScaleAbout(base_, d));
        if (step_ == 4 && d > 0 && refLength_ > 0) SelectionPreview(p, ScaleAbout(base_, d / refLength_));
    }

    int step_ = 0;
    bool copy_ = false;
    Vec2 base_, ref1_;
    double refLength_ = 1;
};

// Collects the two points of the mirror line, then asks about the source objects. Nothing is
// placed before that answer, since it decides between changing the originals and adding copies.
class MirrorCommand final : public TransformCommand {
    void Begin(CommandContext& c) override {
        c.AskPoint({"Specify first point of mirror line:", "指定镜像线的第一点:"});
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (step_ == 0) {
            a_ = p;
            step_ = 1;
            c.AskPoint({"Specify second point of mirror line:", "指定镜像线的第二点:"}, {}, a_);
            return;
        }
        if (step_ == 1) {
            // Coinciding points give the line no direction. step_ stays 1 and a_ is kept, so the
            // next point is simply tried as the second one again.
            if (render::Length(p - a_) <= 0) {
                c.Message(c.Chinese() ? "镜像线的两点不能重合。"
                                      : "The mirror line needs two different points.");
                return;
            }
            b_ = p;
            step_ = 2;
            c.AskPoint({"Erase source objects? <No>:", "要删除源对象吗? <否>:"},
                       {{"Yes", "是", "Y"}, {"No", "否", "N"}});
        }
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        // Anything but Yes keeps the source, as Enter does.
        if (step_ == 2) Done(c, k == "Yes");
    }
    void Enter(CommandContext& c) override {
        if (step_ == 2) Done(c, false);
    }
    void Done(CommandContext& c, bool eraseSource) {
        // Mirrored in place when the source goes, as a copy when it stays: one step.
        Place(c, MirrorAcross(a_, b_), !eraseSource, "Mirror");
        c.Finish();
    }
    void Preview(CommandContext&, Vec2 cur, edit::Preview& p) override {
        if (step_ == 1 && render::Length(cur - a_) > 0) SelectionPreview(p, MirrorAcross(a_, cur));
    }

    int step_ = 0;
    Vec2 a_, b_;
};

// step_ runs from 0 (distance) to 1 (object) to 2 (side or through point) and then back to 1,
// until Enter or Exit. Step 3 is a detour from 0 for the second point of a distance shown by two
// points. Each offset is applied as its own step, so they can be undone one at a time.
class OffsetCommand final : public Command {
  public:
    void Start(CommandContext& c) override {
        c.SetSelection({});
        AskDistance(c);
    }

  private:
    void AskDistance(CommandContext& c) {
        step_ = 0;
        const std::string def = through_ ? (c.Chinese() ? "通过" : "Through") : FormatDefault();
        (void)def;
        c.AskPoint({"Specify offset distance:", "指定偏移距离:"}, {{"Through", "通过", "T"}}, {}, true);
    }
    std::string FormatDefault() const { return std::to_string(distance_); }
    void Number(CommandContext& c, double v) override {
        if (step_ != 0) return;
        // Zero, negative and NaN are refused, and step_ stays 0, so the distance can be entered
        // again.
        if (!(v > 0)) {
            c.Message(c.Chinese() ? "偏移距离必须为正数。"
                                  : "The offset distance must be a positive number.");
            return;
        }
        distance_ = v;
        through_ = false;
        AskObject(c);
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (step_ == 0) {  // the distance shown by two points
            first_ = p;
            step_ = 3;
            c.AskPoint({"Specify second point:", "指定第二点:"}, {}, p);
            return;
        }
        if (step_ == 3) {
            // Points 3 across and 4 up from each other give a distance of 5. Two equal points give
            // 0, which sends the user back to the distance prompt.
            distance_ = render::Length(p - first_);
            through_ = false;
            if (distance_ > 0)
                AskObject(c);
            else
                AskDistance(c);
            return;
        }
        if (step_ != 2) return;
        // The target is remembered by id because positions can shift when the drawing changes. If
        // it has gone since it was picked, another object is asked for.
        const size_t i = c.IndexOf(target_);
        if (i == SIZE_MAX) return AskObject(c);
        const Entity& e = c.Doc().entities[i];
        // In Through mode the point sets the distance as well as the side: for a circle of radius
        // 10, a point 13 from its centre gives 3. Otherwise the point only chooses the side and
        // distance_ stays fixed.
        const double d = through_ ? DistanceToCurve(e, p) : distance_;
        Entity out;
        std::string why;
        if (d > 0 && OffsetEntity(e, d, p, out, why)) {
            Step s;
            s.name = "Offset";
            s.added.push_back(std::move(out));
            c.Apply(std::move(s));
        } else {
            // `why` is empty when the distance was not positive, since OffsetEntity was then not
            // called; the general text covers that case.
            c.Message(why.empty() ? (c.Chinese() ? "无法偏移" : "Cannot offset there") : why);
        }
        AskObject(c);
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Through") {
            through_ = true;
            AskObject(c);
        } else if (k == "Exit") {
            c.Finish();
        }
    }
    void Enter(CommandContext& c) override {
        if (step_ == 0 && distance_ > 0) {
            AskObject(c);
            return;
        }
        c.Finish();
    }
    void AskObject(CommandContext& c) {
        step_ = 1;
        c.SetSelection({});
        c.AskEntity({"Select object to offset <exit>:", "选择要偏移的对象 <退出>:"}, {{"Exit", "退出", "E"}});
    }
    void Picked(CommandContext& c, EntityId id, Vec2) override {
        const size_t i = c.IndexOf(id);
        if (i == SIZE_MAX) return;
        target_ = id;
        // The selection holds just the target while its side is being asked for. AskObject empties
        // it again for the next round.
        c.SetSelection({id});
        step_ = 2;
        c.AskPoint(through_ ? Text{"Specify through point:", "指定通过点:"}
                            : Text{"Specify point on side to offset:", "指定要偏移的那一侧上的点:"});
    }
    void Preview(CommandContext& c, Vec2 cur, edit::Preview& p) override {
        if (step_ != 2) return;
        const size_t i = c.IndexOf(target_);
        if (i == SIZE_MAX) return;
        const Entity& e = c.Doc().entities[i];
        const double d = through_ ? DistanceToCurve(e, cur) : distance_;
        // The real offset is computed for the cursor position, with the calls Point uses. The
        // reason for a failure is dropped, so that moving the mouse does not fill the message
        // area.
        Entity out;
        std::string why;
        if (d > 0 && OffsetEntity(e, d, cur, out, why)) p.entities.push_back(std::move(out));
    }

    int step_ = 0;
    double distance_ = 0;
    bool through_ = false;
    Vec2 first_;
    EntityId target_ = kNoEntity;
};

// TRIM and EXTEND: edges first (Enter: every visible entity), then the objects one by
// one, or by a fence.
class EdgeCommand final : public Command {
  public:
    explicit EdgeCommand(bool extend) : extend_(extend) {}

    void Start(CommandContext& c) override {
        c.Message(c.Chinese() ? (extend_ ? "选择边界的边..." : "选择剪切边...")
                              : (extend_ ? "Select boundary edges..." : "Select cutting edges..."));
        c.SetSelection({});
        c.AskSelection({"Select objects or <select all>:", "选择对象或 <全部选择>:"});
    }
    // An empty answer is meaningful here, so it does not end the command as it does in
    // SelectionCommand.
    void Selected(CommandContext& c) override { Edges(c); }

  private:
    void Edges(CommandContext& c) {
        // Taken over before the selection is cleared. Ids are kept and not positions, because each
        // trim or extend changes the entity list while the edges stay in use for the next object.
        edgeIds_ = c.Selection();
        allEdges_ = edgeIds_.empty();
        c.SetSelection({});
        AskObject(c);
    }
    std::vector<Piece> EdgePieces(CommandContext& c, size_t target) {
        std::vector<Piece> out;
        const Drawing& d = c.Doc();
        // An object never serves as its own edge; otherwise it would meet itself along its whole
        // length.
        const EntityId except = d.entities[target].id;
        auto add = [&](size_t i) {
            if (d.entities[i].id == except) return;
            for (const Piece& p : PiecesOf(d.entities[i])) out.push_back(p);
        };
        if (allEdges_ && !extend_) {
            // Only what meets the object can cut it.
            for (size_t i : c.Index().Near(c.Index().BoxOf(target))) {
                const Layer* l = d.FindLayer(d.entities[i].layer);
                if (!d.entities[i].paperSpace && (!l || (l->On() && !l->Frozen()))) add(i);
            }
        } else if (allEdges_) {
            // Extending cannot use the nearby search: a line ending at x = 10 may reach an edge at
            // x = 50, far outside its own box. The filter is the same as for trimming: no paper
            // space, and the layer on and thawed. An entity whose layer is not found counts as
            // visible.
            for (size_t i = 0; i < d.entities.size(); ++i) {
                const Layer* l = d.FindLayer(d.entities[i].layer);
                if (!d.entities[i].paperSpace && (!l || (l->On() && !l->Frozen()))) add(i);
            }
        } else {
            // Edges picked by hand are used whatever their layer's state. One that has been
            // removed since is skipped.
            for (EntityId id : edgeIds_)
                if (size_t i = c.IndexOf(id); i != SIZE_MAX) add(i);
        }
        return out;
    }
    void AskObject(CommandContext& c) {
        fence_ = 0;
        c.AskEntity(extend_ ? Text{"Select object to extend:", "选择要延伸的对象:"}
                            : Text{"Select object to trim:", "选择要修剪的对象:"},
                    {{"Fence", "栏选", "F"}, {"Undo", "放弃", "U"}});
    }
    // Adds to `s` only on success, so a failed object leaves the step as it was and the fence can
    // gather many objects into one. On failure `why` is there for the caller to show.
    bool One(CommandContext& c, size_t i, Vec2 pick, Step& s, std::string& why) {
        const Entity& e = c.Doc().entities[i];
        const std::vector<Piece> edges = EdgePieces(c, i);
        if (extend_) {
            Entity out;
            if (!ExtendEntity(e, edges, pick, out, why)) return false;
            s.changed.push_back({i, std::move(out)});
            return true;
        }
        std::vector<Entity> out;
        if (!TrimEntity(e, edges, pick, out, why)) return false;
        // What remains decides the kind of change. With nothing left the entity is removed;
        // otherwise the first piece takes the old one's place and further pieces are added without
        // an id. A line from 0 to 10 cut at 4 and 6 and picked between them becomes 0 to 4 in
        // place, with 6 to 10 as a new entity.
        if (out.empty()) {
            s.removed.push_back(i);
        } else {
            s.changed.push_back({i, out[0]});
            for (size_t k = 1; k < out.size(); ++k) {
                out[k].id = kNoEntity;
                s.added.push_back(out[k]);
            }
        }
        return true;
    }
    void Picked(CommandContext& c, EntityId id, Vec2 p) override {
        const size_t i = c.IndexOf(id);
        if (i == SIZE_MAX) return;
        Step s;
        s.name = extend_ ? "Extend" : "Trim";
        std::string why;
        if (!One(c, i, p, s, why)) {
            c.Message(why);
        } else if (c.Apply(std::move(s))) {
            ++done_;
        }
        AskObject(c);
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Fence") {
            fence_ = 1;
            c.AskPoint({"Specify first fence point:", "指定第一个栏选点:"});
        } else if (k == "Undo") {
            // done_ counts the steps this command has applied, so Undo here stops at the start of
            // the command and does not reach into earlier work. The count drops only when the host
            // really undid something.
            if (done_ > 0 && c.Host().Undo())
                --done_;
            else
                c.Message(c.Chinese() ? "没有可放弃的操作。" : "Nothing to undo.");
            AskObject(c);
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (fence_ == 1) {
            fenceFrom_ = p;
            fence_ = 2;
            c.AskPoint({"Specify next fence point:", "指定下一个栏选点:"}, {}, p);
            return;
        }
        if (fence_ != 2) return;
        // Every object the fence crosses, at the crossing.
        const Piece fence = Piece::Line(fenceFrom_, p);
        const Drawing& d = c.Doc();
        Box b;
        b.Add(fenceFrom_);
        b.Add(p);
        Step s;
        s.name = extend_ ? "Extend" : "Trim";
        std::vector<size_t> removedAt;
        size_t changed = 0;
        // The drawing is not touched inside this loop. The positions therefore stay valid, and
        // every object is cut or extended against the others as they were before the fence. All
        // results go into one step.
        for (size_t i : c.Index().Near(b)) {
            if (!c.Selectable(i)) continue;
            std::vector<Crossing> hits;
            for (const Piece& pc : PiecesOf(d.entities[i]))
                for (const Crossing& x : Meet(fence, pc)) hits.push_back(x);
            if (hits.empty()) continue;
            std::string why;
            // The first crossing found serves as the pick point, so an object crossed several
            // times is handled once. Objects that cannot be changed are passed over without a
            // message.
            if (One(c, i, hits.front().p, s, why)) ++changed;
        }
        // The positions were gathered in the order the index returned them, so they are put in
        // ascending order, as Changeable does.
        std::sort(s.removed.begin(), s.removed.end());
        if (changed && c.Apply(std::move(s))) ++done_;
        AskObject(c);
    }
    void Enter(CommandContext& c) override { c.Finish(); }
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        if (fence_ == 2) {
            p.rubberBand = true;
            p.from = fenceFrom_;
        }
    }

    bool extend_;
    bool allEdges_ = false;
    std::vector<EntityId> edgeIds_;
    int fence_ = 0;
    Vec2 fenceFrom_;
    int done_ = 0;
};

class ExplodeCommand final : public SelectionCommand {
    void Begin(CommandContext& c) override {
        Step s;
        s.name = "Explode";
        size_t refused = 0;
        std::string why;
        // Each object is replaced by its parts: the original goes to `removed` and the parts to
        // `added` of the same step, so a single undo brings the original back. An object that
        // cannot be exploded is counted and left alone.
        for (size_t i : Changeable(c, false)) {
            std::vector<Entity> parts;
            if (!ExplodeEntity(c.Doc(), c.Doc().entities[i], parts, why)) {
                ++refused;
                continue;
            }
            s.removed.push_back(i);
            for (Entity& e : parts) s.added.push_back(std::move(e));
        }
        // One `why` serves the whole loop, so the message gives a single reason however many
        // objects were refused.
        if (refused)
            c.Message((c.Chinese() ? std::to_string(refused) + " 个对象不能分解: "
                                   : std::to_string(refused) + " object(s) cannot be exploded: ") +
                      why);
        c.Apply(std::move(s));
        c.SetSelection({});
        c.Finish();
    }
};

// Like MOVE, but the crossing window that selected the objects also goes to StretchEntity, which
// works out the change to each one from it. That is why CrossingOnly is true.
class StretchCommand final : public TransformCommand {
    Text SelectPrompt() const override {
        return {"Select objects to stretch by crossing-window or crossing-polygon...",
                "以交叉窗口选择要拉伸的对象..."};
    }
    bool CrossingOnly() const override { return true; }
    void Begin(CommandContext& c) override {
        // Saved before any further prompt. An empty window means there was no crossing selection,
        // and both Done and Preview then treat the command as a plain move.
        window_ = c.LastWindow();
        c.AskPoint({"Specify base point:", "指定基点:"}, {{"Displacement", "位移", "D"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Displacement") {
            displacement_ = true;
            c.AskPoint({"Specify displacement:", "指定位移:"});
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (!displacement_ && step_ == 0) {
            base_ = p;
            step_ = 1;
            c.AskPoint({"Specify second point:", "指定第二个点:"}, {}, base_);
            return;
        }
        // A displacement is the vector itself; otherwise it runs from the base to the second
        // point, so (1,1) and then (4,1) stretch by 3 along x.
        Done(c, displacement_ ? p : p - base_);
    }
    void Done(CommandContext& c, Vec2 delta) {
        Step s;
        s.name = "Stretch";
        for (size_t i : Changeable(c, true)) {
            Entity e = c.Doc().entities[i];
            // Without a crossing window (a preselection) the objects move whole.
            const bool moved =
                window_.Empty() ? TransformEntity(e, MoveBy(delta)) : StretchEntity(e, window_, delta);
            if (moved) s.changed.push_back({i, std::move(e)});
        }
        c.Apply(std::move(s));
        c.Finish();
    }
    void Preview(CommandContext& c, Vec2 cur, edit::Preview& p) override {
        if (step_ != 1) return;
        if (window_.Empty()) {
            SelectionPreview(p, MoveBy(cur - base_));
            return;
        }
        size_t n = 0;
        for (EntityId id : c.Selection()) {
            const size_t i = c.IndexOf(id);
            // The limit holds for the preview only, to keep cursor moves quick; Done stretches
            // every object that allows it.
            if (i == SIZE_MAX || ++n > 200) continue;  // a preview of the first ones is enough
            Entity e = c.Doc().entities[i];
            if (StretchEntity(e, window_, cur - base_)) p.entities.push_back(std::move(e));
        }
    }

    Box window_;
    bool displacement_ = false;
    int step_ = 0;
    Vec2 base_;
};

// Acts on the view through the host and builds no Step. A point given at the first prompt already
// counts as a window corner, so the Window keyword merely asks for that corner again.
class ZoomCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Specify corner of window:", "指定窗口的角点:"},
                   {{"Extents", "范围", "E"}, {"Window", "窗口", "W"}, {"Previous", "上一个", "P"}});
    }
    void Keyword(CommandContext& c, const std::string& k) override {
        if (k == "Extents") {
            c.Host().ZoomExtents();
            c.Finish();
        } else if (k == "Previous") {
            c.Host().ZoomPrevious();
            c.Finish();
        } else if (k == "Window") {
            c.AskPoint({"Specify first corner:", "指定第一个角点:"});
        }
    }
    void Point(CommandContext& c, Vec2 p) override {
        if (!first_) {
            first_ = p;
            c.AskPoint({"Specify opposite corner:", "指定对角点:"});
            return;
        }
        Box b;
        b.Add(*first_);
        b.Add(p);
        // A window without width or height has no usable scale. The view is then left alone and
        // the command still ends.
        if (b.Width() > 0 && b.Height() > 0) c.Host().ZoomWindow(b);
        c.Finish();
    }
    void Enter(CommandContext& c) override { c.Finish(); }
    void Preview(CommandContext&, Vec2, edit::Preview& p) override {
        if (first_) {
            p.window = true;
            p.from = *first_;
        }
    }
    std::optional<Vec2> first_;
};

// Runs entirely in Start: it moves through the existing history and adds no step of its own.
class UndoRedoCommand final : public Command {
  public:
    explicit UndoRedoCommand(bool redo) : redo_(redo) {}
    void Start(CommandContext& c) override {
        const bool done = redo_ ? c.Host().Redo() : c.Host().Undo();
        if (!done)
            c.Message(c.Chinese() ? (redo_ ? "没有可重做的操作。" : "没有可放弃的操作。")
                                  : (redo_ ? "Nothing to redo." : "Nothing to undo."));
        c.Finish();
    }

  private:
    bool redo_;
};

// POLARANG: the increment of polar tracking (15, 30, 45 or 90 degrees).
class PolarAngleCommand final : public Command {
    void Start(CommandContext& c) override {
        c.AskPoint({"Enter polar angle increment (15, 30, 45, 90):", "输入极轴增量角 (15, 30, 45, 90):"}, {},
                   {}, true);
    }
    void Number(CommandContext& c, double v) override {
        // Exact comparison works because these whole numbers are represented exactly in a double.
        // Another value gets the message and the command goes on waiting.
        if (v != 15 && v != 30 && v != 45 && v != 90) {
            c.Message(c.Chinese() ? "请输入 15、30、45 或 90。" : "Enter 15, 30, 45 or 90.");
            return;
        }
        c.SetPolarAngle(v);
        c.Finish();
    }
    void Enter(CommandContext& c) override { c.Finish(); }
};

template <typename T, typename... A>
std::function<std::unique_ptr<Command>()> Make(A... a) {
    // The arguments are captured by value, so the factory can outlive the call to Make. Each call
    // builds a new command, which is why the classes can rely on their member initializers, such
    // as step_ = 0, for a clean start.
    return [=] { return std::make_unique<T>(a...); };
}

}  // namespace

void Registry::Add(CommandInfo info) { commands_.push_back(std::move(info)); }

const CommandInfo* Registry::Find(const std::string& word) const {
    // The first match in order of registration wins, so a word used twice belongs to the command
    // added earlier. Names and aliases ignore case, while the Chinese name must match exactly.
    // Returns null when nothing matches.
    for (const CommandInfo& c : commands_) {
        if (EqualsNoCase(word, c.name) || (!c.chinese.empty() && word == c.chinese)) return &c;
        for (const std::string& a : c.aliases)
            if (EqualsNoCase(word, a)) return &c;
    }
    return nullptr;
}

// Each entry gives the name, the aliases, the Chinese name and a factory. MOVE and COPY, TRIM and
// EXTEND, and UNDO and REDO share a class in pairs, told apart by the flag passed to Make.
void RegisterModifyCommands(Registry& r) {
    r.Add({"ERASE", {"E", "DELETE"}, "删除", Make<EraseCommand>()});
    r.Add({"MOVE", {"M"}, "移动", Make<MoveCommand>(false)});
    r.Add({"COPY", {"CO", "CP"}, "复制", Make<MoveCommand>(true)});
    r.Add({"ROTATE", {"RO"}, "旋转", Make<RotateCommand>()});
    r.Add({"SCALE", {"SC"}, "缩放", Make<ScaleCommand>()});
    r.Add({"MIRROR", {"MI"}, "镜像", Make<MirrorCommand>()});
    r.Add({"OFFSET", {"O"}, "偏移", Make<OffsetCommand>()});
    r.Add({"TRIM", {"TR"}, "修剪", Make<EdgeCommand>(false)});
    r.Add({"EXTEND", {"EX"}, "延伸", Make<EdgeCommand>(true)});
    r.Add({"EXPLODE", {"X"}, "分解", Make<ExplodeCommand>()});
    r.Add({"STRETCH", {"S"}, "拉伸", Make<StretchCommand>()});
    r.Add({"ZOOM", {"Z"}, "缩放视图", Make<ZoomCommand>()});
    r.Add({"UNDO", {"U"}, "放弃", Make<UndoRedoCommand>(false)});
    r.Add({"REDO", {}, "重做", Make<UndoRedoCommand>(true)});
    r.Add({"POLARANG", {}, "极轴增量角", Make<PolarAngleCommand>()});
}

const Registry& Registry::Default() {
    // Built once, on first use, and const from then on, so pointers returned by Find stay valid.
    // The modify commands are added first and so win over a draw command with the same word.
    static const Registry r = [] {
        Registry x;
        RegisterModifyCommands(x);
        RegisterDrawCommands(x);
        return x;
    }();
    return r;
}

}  // namespace cadctl::edit
