#pragma once
// What the control's drawings-list answer says about unsaved work, and what the user
// is asked about it before the editor ends. No Windows header: tested on every target.

#include <string>
#include <vector>

namespace unsaved {

struct Drawing {
    std::u16string file;  // empty for a drawing never saved
    bool current = false;
    bool modified = false;  // the control marks it modified="true"
};

// The "Drawing" elements of a drawings-list answer (UTF-8), in the order of the text,
// with their attributes "file" (references decoded), "current" and "modified" (each
// true only for exactly "true"). Other elements and attributes are ignored; an answer
// that is no drawing list ("error", nothing) gives none.
std::vector<Drawing> ListedDrawings(const std::string& utf8Answer);

// The welcome drawing of a first run (the greeting and its line, two entities) that the
// user has not changed: the program's own content, no work to lose. True when the list
// holds only that drawing (no file, current) and the settings answer (<getsettings/>)
// counts one drawing of exactly kWelcomeEntities entities.
constexpr int kWelcomeEntities = 2;
bool IsUntouchedWelcome(const std::vector<Drawing>& list, const std::string& utf8SettingsAnswer);

// The question for one modified drawing.
std::u16string CloseQuestion(const Drawing& drawing);
// The box after a save that did not happen (the dialog cancelled, the save refused).
std::u16string NotSavedText(const Drawing& drawing);

enum class Answer { Save, Discard, Stay };

// What the close question needs from the editor: the control's drawings, its current
// drawing and its save, and the user's answers.
class CloseSteps {
  public:
    virtual ~CloseSteps() = default;
    virtual std::vector<Drawing> List() = 0;          // the drawings list as it is now
    virtual bool MakeCurrent(std::size_t index) = 0;  // false: the control refused
    // The control's save of its current drawing (a drawing without a file asks where);
    // false when the control refused. A cancelled dialog shows in the list afterwards.
    virtual bool SaveCurrent() = 0;
    virtual Answer Ask(const Drawing& drawing) = 0;
    virtual void TellNotSaved(const Drawing& drawing) = 0;
    virtual void CurrentChanged() = 0;  // the window's title follows the current drawing
};

// Asks about every modified drawing of `list` in order. Each one is made current first
// (the user sees which drawing is meant) and saved there when the user says so. True
// when the editor may end. False when the user stays or a save did not happen; then the
// drawing that was current before is current again and nothing is lost.
bool ConfirmClose(std::vector<Drawing> list, CloseSteps& steps);

}  // namespace unsaved
