/*
 * Turns the control's drawings list into a decision whether the editor may end. The list text
 * becomes plain records, and the close loop walks them by index, reaching the control and the user
 * only through CloseSteps. Switching and saving change the flags, so the list is read again after
 * them and replaces the old one only when its length is unchanged.
 */
#include "UnsavedDrawings.h"

#include <algorithm>
#include <utility>

#include "DrawingsList.h"
#include "XmlDocument.h"

namespace unsaved {

namespace {

bool Equals(const char16_t* text, const char16_t* expected) {
    if (!text) return false;
    return std::u16string(text) == expected;
}

std::u16string Name(const Drawing& d) {
    if (d.file.empty()) return u"未保存过的图纸";
    const std::size_t slash = d.file.find_last_of(u"\\/");
    return u"图纸“" + (slash == std::u16string::npos ? d.file : d.file.substr(slash + 1)) + u"”";
}

}  // namespace

std::vector<Drawing> ListedDrawings(const std::string& utf8Answer) {
    std::vector<Drawing> out;
    for (const ListedDrawing& d : ReadDrawingsListText(utf8Answer))
        out.push_back(Drawing{d.file, d.current, d.modified});
    return out;
}

bool IsUntouchedWelcome(std::size_t index, const Drawing& drawing, const std::string& utf8SettingsAnswer) {
    if (index != 0 || !drawing.file.empty() || !drawing.current) return false;
    CXmlDocument document;
    document.Parse(utf8SettingsAnswer.c_str());
    std::vector<CXmlNode*> pending;
    if (document.root) pending.push_back(document.root);
    // Walks the tree with an explicit stack; the first settings element reached decides the
    // result.
    while (!pending.empty()) {
        CXmlNode* node = pending.back();
        pending.pop_back();
        if (Equals(node->name, u"settings")) {
            bool welcomeEntities = false;
            while (CXmlAttribute* a = node->NextAttribute()) {
                // The count is compared as one digit, here "2", so kWelcomeEntities must stay
                // within 0 to 9.
                if (Equals(a->name, u"Entities"))
                    welcomeEntities = Equals(a->value, std::u16string(1, u'0' + kWelcomeEntities).c_str());
            }
            return welcomeEntities;
        }
        while (CXmlNode* child = node->NextChild()) pending.push_back(child);
    }
    return false;
}

std::u16string CloseQuestion(const Drawing& d) { return Name(d) + u"有未保存的修改，退出前是否保存？"; }

std::u16string NotSavedText(const Drawing& d, Choices choices) {
    return Name(d) + (choices == Choices::SaveOrDiscard ? u"没有保存。" : u"没有保存，编辑器不退出。");
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t CurrentIndex(const std::vector<Drawing>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].current) return i;
    return kNone;
}

}  // namespace

bool ConfirmClose(std::vector<Drawing> list, CloseSteps& steps, Choices choices) {
    const std::size_t before = CurrentIndex(list);
    bool go = true;
    for (std::size_t i = 0; go && i < list.size(); ++i) {
        if (!list[i].modified) continue;
        // The same drawings in the same order, this one current: only then does the
        // control's save reach it.
        bool reached = list[i].current;
        if (!reached && steps.MakeCurrent(i)) {
            std::vector<Drawing> now = steps.List();
            steps.CurrentChanged();
            // The size test comes first, so index i is valid in the new list. If this fails the
            // question is still asked, but a Save answer then skips the control's save, which
            // would hit another drawing.
            reached = now.size() == list.size() && now[i].current;
            if (reached) list = std::move(now);
        }
        if (reached && steps.HoldsNoWork(i, list[i])) continue;
        for (;;) {
            // A copy, because list may be replaced below before TellNotSaved needs the drawing.
            const Drawing d = list[i];
            const Answer answer = steps.Ask(d, choices);
            if (answer == Answer::Discard) break;
            if (answer == Answer::Stay) {
                if (choices == Choices::SaveOrDiscard) continue;  // not offered: ask again
                go = false;
                break;
            }
            bool saved = reached && steps.SaveCurrent();
            std::vector<Drawing> after = steps.List();
            steps.CurrentChanged();
            // The control accepting the save is not enough: the drawing must also be listed as
            // current and unmodified, which a cancelled file dialog does not achieve.
            saved = saved && after.size() == list.size() && after[i].current && !after[i].modified;
            if (after.size() == list.size()) list = std::move(after);
            if (saved) break;
            steps.TellNotSaved(d, choices);
            if (choices == Choices::SaveOrDiscard) continue;
            go = false;
            break;
        }
    }
    // With drawing 0 current and Stay answered for drawing 2, the current index is now 2, so 0 is
    // made current again. With none current at the start there is nothing to restore.
    if (!go && before != kNone) {
        // The drawing the user worked on before the close comes back.
        const std::vector<Drawing> now = steps.List();
        if (CurrentIndex(now) != before && before < now.size() && steps.MakeCurrent(before))
            steps.CurrentChanged();
    }
    return go;
}

}  // namespace unsaved
