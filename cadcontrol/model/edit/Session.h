#pragma once
// The control's interaction with the user, without windows: the command line (typed
// text, prompts, history), the selection, grips, snaps and tracking, and the command
// running. The window half (win/Interaction.cpp) hands it keys and mouse positions
// in drawing coordinates and draws what it says (`Overlay`, the command line lines).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Pick.h"

namespace cadctl::edit {

// What the session needs from the control around it.
class SessionHost {
  public:
    virtual ~SessionHost() = default;
    virtual const Drawing* Current() const = 0;
    // One undoable change of the current drawing; false with `error` when refused.
    virtual bool Apply(Step step, std::string& error) = 0;
    // The toolbar's undo and redo; false when there was nothing to undo or redo.
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    virtual bool Chinese() const = 0;
    // The view: fit the drawing, show a window of it, go back to the previous view.
    virtual void ZoomExtents() {}
    virtual void ZoomWindow(const Box&) {}
    virtual void ZoomPrevious() {}
};

enum class Key { kEnter, kSpace, kEscape, kBackspace, kDelete, kF2, kF3, kF8, kF10, kUp, kDown, kSelectAll };

struct Grip {
    Vec2 point;
    EntityId entity = kNoEntity;
    int index = 0;  // which grip of the entity (Grips.h)
};

// What the view draws over the drawing.
struct Overlay {
    std::vector<EntityId> selection;  // ascending
    EntityId hover = kNoEntity;
    bool box = false;  // the selection box being dragged
    Vec2 boxFrom, boxTo;
    bool crossing = false;  // right to left: what crosses it is taken
    std::vector<Grip> grips;
    int hotGrip = -1;
    SnapHit snap;
    bool hasCursor = false;
    Vec2 cursor;  // where the next point would go (tracked and snapped)
    bool preview = false;
    edit::Preview shape;
};

class Session {
  public:
    explicit Session(SessionHost& host, const Registry& registry = Registry::Default());
    ~Session();

    // Keyboard: characters typed while the drawing has the focus go to the command
    // line; keys with a meaning of their own.
    void Type(const std::string& utf8);
    void Press(Key k);
    // Runs a command line as if typed and confirmed with Enter.
    void Run(const std::string& line);

    // Mouse, in drawing coordinates; `pixel` is the size of a device pixel in drawing
    // units (for the pick box and the snap aperture).
    void MouseMove(Vec2 world, double pixel);
    void LeftDown(Vec2 world, double pixel, bool shift);
    void LeftUp(Vec2 world, double pixel, bool shift);
    void MouseLeft();  // the pointer left the view

    // The next point only: snap to this kind (the Shift+right-click menu, or "END" typed).
    void OverrideSnap(SnapKind k);

    // The drawing changed from outside (loaded, undone, another drawing current):
    // what was selected and no longer exists goes.
    void DrawingChanged();

    // What the view shows.
    const Overlay& View() const { return overlay_; }
    std::string Prompt() const;  // "Command:" or the command's prompt with options
    const std::string& Typed() const { return typed_; }
    const std::deque<std::string>& Lines() const { return lines_; }  // the history shown
    bool Expanded() const { return expanded_; }                      // F2: more lines
    bool Busy() const { return command_ != nullptr; }
    bool SnapsOn() const { return snapsOn_; }
    bool Ortho() const { return ortho_; }
    bool Polar() const { return polar_; }
    std::uint32_t SnapModes() const { return snapModes_; }
    void SetSnapModes(std::uint32_t m) { snapModes_ = m; }
    double PolarAngle() const { return polarAngle_; }
    void SetPolarAngle(double degrees) { polarAngle_ = degrees; }
    const std::vector<std::string>& Recent() const { return recent_; }  // last commands, newest first
    const std::string& LastCommand() const { return last_; }
    const PickIndex& Index();  // current with the drawing (built or updated here)
    // True when Index() has nothing to do. While it is not, the pointer's hover waits
    // for a big drawing's index (the view builds it when idle) rather than build it on
    // the first mouse move.
    bool IndexReady() const;

    // For commands (CommandContext).
    class Context;

  private:
    friend class Context;
    struct Ask;
    void Start(const CommandInfo& info);
    void Finish();
    void Cancel();
    void Submit(const std::string& text, bool space);
    void Echo(const std::string& s);
    void Message(const std::string& s);
    bool Chinese() const { return host_.Chinese(); }
    const Drawing* D() const { return host_.Current(); }
    bool Selectable(size_t index) const;
    void SelectIds(std::vector<EntityId> ids, bool remove);
    void SelectWindow(Vec2 a, Vec2 b, bool remove, bool forceCrossing, bool forceWindow);
    void PickAt(Vec2 world, double pixel, bool shift);
    void GivePoint(Vec2 p);
    void HandleTyped(const std::string& text);
    Vec2 Resolve(Vec2 world, double pixel, bool snap);
    void RefreshGrips();
    void UpdatePreview();
    void SetIds(std::vector<EntityId> ids);
    size_t IndexOf(EntityId id) const;

    SessionHost& host_;
    const Registry& registry_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<Command> command_;
    std::unique_ptr<Ask> ask_;
    std::string commandName_;
    std::string typed_;
    std::deque<std::string> lines_;
    bool expanded_ = false;
    bool snapsOn_ = true, ortho_ = false, polar_ = false;
    std::uint32_t snapModes_ = kDefaultSnaps;
    double polarAngle_ = 15;
    SnapKind override_ = SnapKind::kNone;
    std::string last_;
    std::vector<std::string> recent_;
    std::vector<std::string> typedHistory_;
    size_t typedPos_ = 0;

    Overlay overlay_;
    std::vector<EntityId> previous_;  // the previous selection ("P")
    std::optional<Vec2> lastPoint_;
    std::optional<Vec2> base_;           // the rubber band's start while a point is asked for
    std::optional<Vec2> pendingCorner_;  // idle: a window's first corner, clicked on nothing
    bool down_ = false;
    Vec2 downAt_;
    double downPixel_ = 1;
    bool dragging_ = false;
    int gripDrag_ = -1;  // the grip being moved (idle state)
    Vec2 cursorWorld_;
    double pixel_ = 1;

    const Drawing* shown_ = nullptr;  // the drawing the selection and command belong to
    PickIndex index_;
    const Drawing* indexed_ = nullptr;
    std::uint64_t indexedRevision_ = 0;
};

}  // namespace cadctl::edit
