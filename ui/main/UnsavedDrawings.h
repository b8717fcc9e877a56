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

// The question for one modified drawing. `canSave` is false for a drawing without a
// file that is not the current one: the editor cannot reach it to save it.
std::u16string CloseQuestion(const Drawing& drawing, bool canSave);
// The box after a save that did not happen (the dialog cancelled, the save refused).
std::u16string NotSavedText(const Drawing& drawing);

}  // namespace unsaved
