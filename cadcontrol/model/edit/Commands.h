#pragma once
// The command registry: what can be typed at the command line and what it starts.
//
// Adding a command (for whoever adds drawing tools, panels or the ribbon):
//  1. Derive from `Command` (below) and implement `Start` and the inputs it asks for.
//     A command talks to the user only through its `CommandContext`: `AskPoint`,
//     `AskNumber`, `AskSelection`, `AskEntity`, `AskWord` set the prompt (English and
//     Chinese text, options in brackets: `{"Close", "闭合", "C"}` makes "C" or
//     "Close" or "闭合" typed at the prompt arrive as `Keyword("Close")`), and the
//     session calls back `Point`, `Number`, `Keyword`, `Selected`, `Picked`, `Enter`
//     with what the user clicked or typed (typed points x,y @dx,dy @d<a, direct
//     distance, snaps, ortho and polar are already applied). `Preview` fills what
//     follows the pointer (the rubber band, entities drawn as they would be placed).
//  2. Change the drawing only with `ctx.Apply(step)`: one `Step` (History.h) per user
//     action, so that Undo takes it back whole. New entities go in `step.added`
//     (ids and handles are given when the step is applied).
//  3. Call `ctx.Finish()` when done (Esc and a new command end it too).
//  4. Register it in `RegisterModifyCommands`' sibling for your area, e.g. a
//     `RegisterDrawCommands(Registry&)` in your own file, called from
//     `Registry::Default()`: `r.Add({"LINE", {"L"}, "直线", [] { return std::make_unique<LineCommand>(); }});`
//     Names and aliases are matched ignoring ASCII case; the Chinese name is typed too.
// The toolbar and ribbon start commands with `Session::Run("LINE")`, exactly as typed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "History.h"
#include "Input.h"
#include "Pick.h"
#include "Snap.h"

namespace cadctl::edit {

// A text in the control's two languages.
struct Text {
    const char* en = "";
    const char* zh = "";
    const char* Get(bool chinese) const { return chinese ? zh : en; }
};

// An option of a prompt: its English and Chinese word and the letters that pick it
// (shown as the capital letters in "[Copy/Reference]").
struct Option {
    const char* en;
    const char* zh;
    const char* key;
};

// What follows the pointer while a command waits for a point.
struct Preview {
    bool rubberBand = false;  // a line from `from` to the pointer, with length and angle
    Vec2 from;
    bool transformSelection = false;  // the selection drawn through `transform`
    render::Affine transform;
    bool window = false;           // a window (stretch, zoom): `from` to the pointer
    std::vector<Entity> entities;  // drawn as they would be (trimmed, offset, a grip moved)
};

class SessionHost;

// What a running command can do: ask for input, read the drawing and the selection,
// change the drawing by steps, say something on the command line.
class CommandContext {
  public:
    virtual ~CommandContext() = default;
    virtual const cadctl::Drawing& Doc() const = 0;
    virtual bool Chinese() const = 0;
    virtual AngleConvention Angles() const = 0;

    // A point: clicked (snapped, tracked from `base`), typed, or a distance typed along
    // the rubber band from `base`. With `numbers` a typed number goes to Number()
    // instead (an angle, a factor that may also be shown by a point).
    virtual void AskPoint(Text prompt, std::vector<Option> options = {}, std::optional<Vec2> base = {},
                          bool numbers = false) = 0;
    // Objects: picks, windows, crossings and the words ALL, L, P, W, C, R(emove), A(dd);
    // Enter ends it (Selected()). `crossing`: a window always takes what crosses it.
    virtual void AskSelection(Text prompt, bool crossing = false) = 0;
    // The selection made before the command started: true (and it is Selection())
    // when there was one.
    virtual bool TakePreselection() = 0;
    // One entity by a click (Picked()).
    virtual void AskEntity(Text prompt, std::vector<Option> options = {}) = 0;
    // Free text up to Enter (Word()).
    virtual void AskWord(Text prompt) = 0;

    virtual const std::vector<EntityId>& Selection() const = 0;
    virtual void SetSelection(std::vector<EntityId> ids) = 0;
    // The last window or crossing given at the selection prompt (stretch); empty when none.
    virtual Box LastWindow() const = 0;
    // Position of an entity in model space; SIZE_MAX when it is gone.
    virtual size_t IndexOf(EntityId id) const = 0;
    virtual std::optional<Vec2> LastPoint() const = 0;
    virtual double Pixel() const = 0;  // a device pixel in drawing units
    virtual const PickIndex& Index() = 0;
    virtual bool Selectable(size_t index) const = 0;  // on an unlocked, shown layer

    // One undoable change; false (and a message on the command line) when refused.
    virtual bool Apply(Step step) = 0;
    virtual void Message(const std::string& text) = 0;
    // Tracking: the polar increment (degrees) and whether polar tracking is on.
    virtual void SetPolarAngle(double degrees) = 0;
    virtual void Finish() = 0;
    virtual SessionHost& Host() = 0;
};

class Command {
  public:
    virtual ~Command() = default;
    virtual void Start(CommandContext& c) = 0;
    virtual void Point(CommandContext&, Vec2) {}
    virtual void Number(CommandContext&, double) {}
    virtual void Keyword(CommandContext&, const std::string&) {}
    virtual void Selected(CommandContext&) {}                  // the selection prompt ended; see Selection()
    virtual void Picked(CommandContext&, EntityId, Vec2) {}    // an entity picked at AskEntity
    virtual void Word(CommandContext&, const std::string&) {}  // free text at AskWord
    virtual void Enter(CommandContext&) {}                     // Enter (or Space) on an empty prompt
    virtual void Preview(CommandContext&, Vec2, edit::Preview&) {}
};

struct CommandInfo {
    std::string name;                  // upper case, as shown: "MOVE"
    std::vector<std::string> aliases;  // "M"
    std::string chinese;               // "移动"
    std::function<std::unique_ptr<Command>()> make;
};

class Registry {
  public:
    void Add(CommandInfo info);
    // The command a typed word names (name, alias or Chinese name, ASCII case ignored).
    const CommandInfo* Find(const std::string& word) const;
    const std::vector<CommandInfo>& All() const { return commands_; }
    // Every command the control has.
    static const Registry& Default();

  private:
    std::vector<CommandInfo> commands_;
};

void RegisterModifyCommands(Registry& r);
// The drawing, annotation and inquiry commands (DrawCommands.cpp).
void RegisterDrawCommands(Registry& r);

}  // namespace cadctl::edit
