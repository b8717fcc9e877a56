#pragma once
// The undo history of one drawing: every change of its model space is one step
// (an add through the command interface, an erase, a move of a thousand entities),
// undone and redone whole. A step says which entities it replaces, removes and
// appends; applying it swaps the old entities into the step, so undoing it is the
// same operation in reverse and gives back the drawing exactly as it was (fields,
// handles and the record of what the file held, so that saving after an undo writes
// the untouched entities byte for byte again).
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Drawing.h"

namespace cadctl::edit {

struct Step {
    std::string name;  // the command that made it ("Move", "Erase", "add")
    // Entities replaced in place: index into model space (before the step) and the
    // new entity. After Apply the entity held is the old one.
    std::vector<std::pair<size_t, Entity>> changed;
    // Entities taken out: their indices in model space before the step, ascending,
    // without repeats. Apply keeps the removed entities in `removedEntities`.
    std::vector<size_t> removed;
    std::vector<Entity> removedEntities;
    // Entities appended at the end of model space (after the removal).
    std::vector<Entity> added;
    // Blocks appended to the drawing's blocks (a dimension's geometry, a block made of
    // a selection), before the entities that refer to them; after Apply the step keeps
    // their count only, as for `added`.
    std::vector<Block> blocks;
    // A layer operation: the layer table, the file's table entries left out on saving
    // and the current layer are exchanged with these (exchanging again undoes it).
    // `layerSwitchesOnly`: only layers turned on or off, frozen or thawed (the view
    // needs no rebuild).
    bool tables = false;
    bool layerSwitchesOnly = false;
    std::vector<Layer> layers;
    std::vector<SourceSpan> removedTableEntries;
    std::string currentLayer;

    bool Empty() const {
        return changed.empty() && removed.empty() && added.empty() && blocks.empty() && !tables;
    }
};

// Carries out `step` on `d` (changes, then removals, then additions) and turns it
// into what undoes it. False (and `d` unchanged) when an index is out of range or
// the removals are not ascending.
bool ApplyStep(Drawing& d, Step& step);
// Undoes a step applied by ApplyStep (it must be the last change of `d`).
void RevertStep(Drawing& d, Step& step);

class History {
  public:
    // Applies `step` and records it; the steps that could be redone go. False when
    // the step does not fit the drawing (nothing changes).
    bool Do(Drawing& d, Step step);
    bool Undo(Drawing& d);
    bool Redo(Drawing& d);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    size_t UndoCount() const { return undo_.size(); }
    size_t RedoCount() const { return redo_.size(); }
    // The name of the step Undo / Redo would take back; empty when none.
    std::string UndoName() const { return undo_.empty() ? std::string() : undo_.back().name; }
    std::string RedoName() const { return redo_.empty() ? std::string() : redo_.back().name; }

    // The drawing now matches its file (just read or saved).
    void MarkSaved() { savedAt_ = static_cast<long>(undo_.size()); }
    // True when the drawing differs from the state last marked saved (also when that
    // state can no longer be reached).
    bool Modified() const { return savedAt_ != static_cast<long>(undo_.size()); }

  private:
    std::vector<Step> undo_, redo_;
    // The number of steps on the undo stack when the drawing last matched its file;
    // -1 when that state can no longer be reached by undo or redo.
    long savedAt_ = 0;
};

}  // namespace cadctl::edit
