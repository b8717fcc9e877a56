#pragma once
// The control's document: one drawing with its entities (model space, and paper
// space kept for saving), blocks, tables, the header values it needs and the file
// it came from. The entity model itself is in Entities.h.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Entities.h"

namespace cadctl {

// Header variables the drawing needs (the whole HEADER section is kept for saving).
struct Header {
    std::string version = "AC1009";      // $ACADVER
    std::string codePage = "ANSI_1252";  // $DWGCODEPAGE
    double ltscale = 1;                  // $LTSCALE
    double celtscale = 1;                // $CELTSCALE
    Point3 extMin, extMax;               // $EXTMIN / $EXTMAX
    bool hasExtents = false;
    Point3 limMin, limMax;               // $LIMMIN / $LIMMAX
    Point3 insBase;                      // $INSBASE
    int insUnits = 0;                    // $INSUNITS
    int measurement = 0;                 // $MEASUREMENT: 0 imperial, 1 metric
    int pdmode = 0;                      // $PDMODE
    double pdsize = 0;                   // $PDSIZE
    bool lwdisplay = false;              // $LWDISPLAY
    bool mirrtext = false;               // $MIRRTEXT
    double textSize = 2.5;               // $TEXTSIZE
    std::string textStyle = "STANDARD";  // $TEXTSTYLE
    std::string currentLayer = "0";      // $CLAYER: the layer new entities go on
    double dimscale = 1;                 // $DIMSCALE
    uint64_t handseed = 0;               // $HANDSEED: the next free handle
    double angbase = 0;                  // $ANGBASE: the direction of angle 0 (degrees, from +x)
    bool angdirClockwise = false;        // $ANGDIR 1: angles are measured clockwise
    // Whether wipeouts show their frames (the WIPEOUTVARIABLES object's 70, which
    // AutoCAD's WIPEOUTFRAME sets; without one they do).
    bool wipeoutFrame = true;

    // The AC10xx number of `version` (1009 for R12 ... 1032 for R2018); 0 if unknown.
    int VersionNumber() const;
    // True when texts are UTF-8 (AC1021 / R2007 and later).
    bool Utf8Texts() const { return VersionNumber() >= 1021; }
};

// What saving needs to know about the file a drawing was read from.
struct SourceFile {
    std::shared_ptr<const std::string> bytes;  // the file as read (one copy, shared by copies)
    bool binary = false;
    bool shortCodes = false;  // binary DXF of R12 and before: 1-byte group codes
    // The ENTITIES section's entities lie in [entitiesBegin, entitiesEnd); SIZE_MAX if
    // the file has no ENTITIES section (then `insertAt` is where a new one goes).
    size_t entitiesBegin = SIZE_MAX, entitiesEnd = SIZE_MAX;
    size_t insertAt = SIZE_MAX;
    // Every ENTITIES section as [begin, end) (a file may have more than one; the
    // last one is the one above, where added entities go).
    std::vector<std::pair<size_t, size_t>> entitySections;
    // The value of $HANDSEED in the file (replaced when new handles are given out).
    size_t handseedBegin = SIZE_MAX, handseedEnd = SIZE_MAX;
    // The coordinate groups of $EXTMIN and $EXTMAX as [begin, end) (from the group
    // after the variable's name to the next variable), SIZE_MAX when the HEADER has
    // none; `headerEnd` is where the HEADER's ENDSEC group starts, SIZE_MAX without
    // a HEADER. Saving with added or edited entities writes the extents there.
    size_t extMinBegin = SIZE_MAX, extMinEnd = SIZE_MAX;
    size_t extMaxBegin = SIZE_MAX, extMaxEnd = SIZE_MAX;
    size_t headerEnd = SIZE_MAX;
    // Where saving puts new table entries and blocks: the ENDTAB groups of the LAYER
    // and BLOCK_RECORD tables, the ENDSEC of the BLOCKS section (SIZE_MAX: none), and
    // the handles of those tables (the owners of new entries; 0 if none).
    size_t layerTableEnd = SIZE_MAX, blockRecordTableEnd = SIZE_MAX, blocksEnd = SIZE_MAX;
    uint64_t layerTable = 0, blockRecordTable = 0;
    // Table entries of the file that were deleted (layers): left out on saving.
    std::vector<SourceSpan> removedEntries;
    uint64_t modelSpaceRecord = 0;  // handle of *Model_Space's BLOCK_RECORD
    bool handles = false;           // the file gives its entities handles
};

// What changed in a drawing after a given revision (Drawing::ChangesSince).
struct DrawingChanges {
    bool all = false;                // anything may have changed: rebuild everything
    bool layers = false;             // layers were turned on or off, frozen or thawed
    std::vector<EntityId> entities;  // added, edited or erased (ascending, once each)
    bool None() const { return !all && !layers && entities.empty(); }
};

struct Drawing {
    std::string name;  // shown name, e.g. "Drawing1" or the file's name
    std::string path;  // full path of its file (UTF-8), empty for a drawing never saved

    Header header;
    std::vector<Entity> entities;       // model space, in file order, then added ones
    std::vector<Entity> paperEntities;  // paper-space entities of the ENTITIES section
    std::vector<Block> blocks;
    std::vector<Layer> layers;
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> styles;
    std::vector<BlockRecord> blockRecords;
    SourceFile source;

    // Entities that could not be written back on saving (none since every entity
    // is kept); kept for callers of the first model.
    int skippedEntities = 0;

    // Table look-ups by name, ignoring ASCII case as DXF does; null when absent.
    const Block* FindBlock(std::string_view name) const;
    const Layer* FindLayer(std::string_view name) const;
    const Linetype* FindLinetype(std::string_view name) const;
    const TextStyle* FindStyle(std::string_view name) const;
    // Rebuilds the name indexes after `blocks`, `layers`, `linetypes` or `styles`
    // changed (the reader calls it).
    void IndexTables();

    // Entity ids. `AssignIds` gives every entity of model and paper space that has none
    // the next serial (the reader calls it); `NewId` hands out one. `Add` appends an
    // entity to model space under a new id and records the change. `IndexOf` is the
    // entity's position in `entities` (SIZE_MAX when none has the id): a binary search
    // while ids ascend in the list (as reading and appending keep them), else a scan.
    void AssignIds();
    EntityId NewId() { return ++lastId_; }
    EntityId Add(Entity e);
    size_t IndexOf(EntityId id) const;
    const Entity* Find(EntityId id) const;
    Entity* Find(EntityId id);

    // The revision: a number that every change makes new (reading, adding, editing,
    // erasing, undo, redo), unique among all drawings of the process, so that whoever
    // keeps something built from a drawing compares one number to know it is current.
    // Whoever changes the drawing says so with one of the three calls (each makes a
    // new revision): `Changed` for anything (the whole scene is rebuilt),
    // `EntitiesChanged` for entities added, edited or erased (by id; only they are
    // rebuilt), `LayersChanged` when only layers were turned on or off, frozen or thawed.
    std::uint64_t Revision() const { return revision_; }
    void Changed();
    void EntitiesChanged(const std::vector<EntityId>& ids);
    void LayersChanged();
    // What changed after `revision`; `all` when that revision is not this drawing's
    // or too far back (the last 256 changes are kept).
    DrawingChanges ChangesSince(std::uint64_t revision) const;

  private:
    struct ChangeRecord {
        std::uint64_t from = 0, to = 0;
        bool all = false, layers = false;
        std::vector<EntityId> entities;
    };
    void Record(ChangeRecord r);

    std::map<std::string, size_t> blockIndex_, layerIndex_, linetypeIndex_, styleIndex_;
    EntityId lastId_ = kNoEntity;
    std::uint64_t revision_ = NextRevision();
    std::vector<ChangeRecord> log_;

    static std::uint64_t NextRevision();
};

}  // namespace cadctl
