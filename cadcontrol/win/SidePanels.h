#pragma once
// The Layers and Properties panels, docked at the right side of the drawing (below
// the tab bar and toolbar), shown and sized per user. Layers: a row per layer with
// current, on/off, freeze/thaw, lock/unlock, colour (index or true colour),
// linetype, lineweight; New, Delete, and Rename by a double-click on the name.
// Properties: the selection's common and kind fields ("*VARIES*" for mixed values),
// a click on a value edits it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Editor.h"
#include "edit/Layers.h"

struct PanelsHost {
    const cadctl::Editor* editor = nullptr;
    // A layer operation on the current drawing as one undoable change: "" when done,
    // else why it was refused.
    std::function<std::string(const cadctl::edit::LayerOp&)> layer;
    // The model-space positions of the selected entities.
    std::function<std::vector<size_t>()> selection;
    // Sets a property of the selection as one undoable change: "" when done.
    std::function<std::string(const std::string& name, const std::string& value)> setProperty;
};

HWND CreateSidePanels(HWND view, PanelsHost host);
// The width the panels take from the drawing's right side (0 when hidden).
int SidePanelsWidth(HWND view);
// Shows or hides a panel ("LAYER", "PROPERTIES"); the choice is kept for the user.
void ToggleSidePanel(HWND view, const std::string& which);
// The drawing, the selection or a setting changed.
void SidePanelsChanged(HWND view);
// After a paint of the view: the panels read the selection and the drawing again
// when either changed since they last did.
void SidePanelsRefresh(HWND view);
void UnregisterSidePanelClasses();
