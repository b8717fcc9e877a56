#pragma once
// What the control's drawings-list answer says about unsaved work, and what the user
// is asked about it before the editor ends. No Windows header: tested on every target.

#include <cstddef>
#include <string>
#include <vector>

namespace unsaved {

struct Drawing {
    std::u16string file;  // empty for a drawing never saved
    bool current = false;
    bool modified = false;  // the control marks it modified="true"
};

// The drawings of a drawings-list answer (UTF-8) as the one reader of the list reads
// them (DrawingsList.h); an answer that is no drawing list ("error", nothing) gives none.
std::vector<Drawing> ListedDrawings(const std::string& utf8Answer);

// The welcome drawing of a first run (the greeting and its line, two entities) that the
// user has not changed: the program's own content, no work to lose, also when other
// drawings have been opened since. True for the first drawing of the list (`index` 0)
// without a file when the settings answer (<getsettings/>), taken while it is current,
// counts exactly kWelcomeEntities entities.
constexpr int kWelcomeEntities = 2;
bool IsUntouchedWelcome(std::size_t index, const Drawing& drawing, const std::string& utf8SettingsAnswer);

// What the user may answer: the ordinary close also offers to stay; an editor that must
// end (a declined mandatory update) offers only saving and discarding.
enum class Choices { SaveDiscardOrStay, SaveOrDiscard };

// The question for one modified drawing.
std::u16string CloseQuestion(const Drawing& drawing);
// The box after a save that did not happen (the dialog cancelled, the save refused):
// the editor stays, or (SaveOrDiscard) the question comes again.
std::u16string NotSavedText(const Drawing& drawing, Choices choices = Choices::SaveDiscardOrStay);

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
    virtual Answer Ask(const Drawing& drawing, Choices choices) = 0;
    virtual void TellNotSaved(const Drawing& drawing, Choices choices) = 0;
    virtual void CurrentChanged() = 0;  // the window's title follows the current drawing
    // Whether the modified drawing at `index`, now current, holds no work of the user's
    // (the untouched welcome drawing); such a drawing is not asked about.
    virtual bool HoldsNoWork(std::size_t index, const Drawing& drawing) {
        (void)index;
        (void)drawing;
        return false;
    }
};

// Asks about every modified drawing of `list` in order. Each one is made current first
// (the user sees which drawing is meant) and saved there when the user says so. True
// when the editor may end. With SaveDiscardOrStay: false when the user stays or a save
// did not happen; then the drawing that was current before is current again and nothing
// is lost. With SaveOrDiscard: a save that did not happen asks about the same drawing
// again, and the result is always true.
bool ConfirmClose(std::vector<Drawing> list, CloseSteps& steps, Choices choices = Choices::SaveDiscardOrStay);

}  // namespace unsaved
