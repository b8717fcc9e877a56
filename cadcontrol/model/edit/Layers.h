#pragma once
// Layer operations and property changes of entities on the model, each checked
// before anything changes: a refused operation returns why and leaves the drawing as
// it was. Changed layers and entities are marked so that saving writes them from
// their fields. The command that calls them records the change for undo.
#include <string>
#include <vector>

#include "../Drawing.h"

namespace cadctl::edit {

// Names a layer may have: not empty, at most 255 characters, none of <>/\":;?*|,=`.
std::string CheckLayerName(const std::string& name);

// True for the layers no one may rename or delete ("0" and "Defpoints").
bool IsFixedLayer(const std::string& name);

// True when an entity of model space, paper space or a block is on the layer.
bool LayerInUse(const Drawing& d, const std::string& name);

// Each returns "" when done, else why it was refused (nothing changed then).
std::string NewLayer(Drawing& d, const std::string& name);
// Renames the layer and moves its entities with it (they are written again on
// saving). Refused for "0", "Defpoints", a name in use, and when an entity on the
// layer (or in a block read from the file) could not be written with the new name.
std::string RenameLayer(Drawing& d, const std::string& from, const std::string& to,
                        std::string* currentLayer = nullptr);
// Refused for "0", "Defpoints", the current layer and layers with entities.
std::string DeleteLayer(Drawing& d, const std::string& name, const std::string& currentLayer);
std::string SetLayerOn(Drawing& d, const std::string& name, bool on);
// The current layer cannot be frozen.
std::string SetLayerFrozen(Drawing& d, const std::string& name, bool frozen, const std::string& currentLayer);
std::string SetLayerLocked(Drawing& d, const std::string& name, bool locked);
// `aci` 1..255; `trueColor` 0xRRGGBB or -1 for none.
std::string SetLayerColor(Drawing& d, const std::string& name, int aci, int32_t trueColor = -1);
// A linetype of the drawing's table, or CONTINUOUS.
std::string SetLayerLinetype(Drawing& d, const std::string& name, const std::string& linetype);
// A standard lineweight (hundredths of a millimetre) or -3 (default).
std::string SetLayerLineweight(Drawing& d, const std::string& name, int lineweight);
// The layer new entities go on: it must exist and not be frozen.
std::string CheckCurrentLayer(const Drawing& d, const std::string& name);

// True for the lineweights CAD programs offer (0, 5, 9, ... 211).
bool IsStandardLineweight(int lw);

// One operation of the Layers panel, carried out by RunLayerOp.
struct LayerOp {
    enum Kind { kNew, kRename, kDelete, kOn, kFreeze, kLock, kColor, kLinetype, kLineweight, kCurrent };
    Kind kind = kOn;
    std::string layer;  // the layer it works on (kNew: the new name)
    std::string text;   // kRename: the new name; kLinetype: the linetype
    bool flag = false;  // kOn: on; kFreeze: frozen; kLock: locked
    int aci = 7;
    int32_t trueColor = -1;
    int lineweight = -3;
};
// Carries out `op` on the drawing (the current layer is the header's): "" when done.
std::string RunLayerOp(Drawing& d, const LayerOp& op);
// True when only layers were turned on or off, frozen or thawed (the view needs no
// rebuild of what it draws).
inline bool SwitchesOnly(const LayerOp& op) { return op.kind == LayerOp::kOn || op.kind == LayerOp::kFreeze; }

// ---- Properties of selected entities

// A property shown in the properties panel: its name, the value as text ("*VARIES*"
// when the selected entities differ) and whether it can be edited.
struct Property {
    std::string name;
    std::string value;
    bool varies = false;
    bool editable = true;
};

constexpr const char* kVaries = "*VARIES*";

// The common properties (Layer, Color, Linetype, Linetype scale, Lineweight) of the
// model-space entities at `indexes`, then, when they are all of one kind, that
// kind's own fields (Start X ... for lines, Center X/Y and Radius for circles,
// Contents, Height, Rotation and Style for texts ...).
std::vector<Property> PropertiesOf(const Drawing& d, const std::vector<size_t>& indexes);

// Sets a property of every entity at `indexes` from its text (as PropertiesOf
// shows it: a colour is "ByLayer", "ByBlock", 1..255 or "R,G,B"; a lineweight
// "ByLayer", "ByBlock", "Default" or millimetres). Refused for a value that does not
// parse, a layer or linetype the drawing lacks, a field the entities do not have,
// and entities that saving could not write with the change.
std::string SetProperty(Drawing& d, const std::vector<size_t>& indexes, const std::string& name,
                        const std::string& value);

// Colours and lineweights as the panels show them.
std::string ColorText(int aci, int32_t trueColor);
bool ParseColor(const std::string& text, int& aci, int32_t& trueColor);
std::string LineweightText(int lw);
bool ParseLineweight(const std::string& text, int& lw);

}  // namespace cadctl::edit
