/*
 * Builds entities, looks up a drawing's named tables and entities, and keeps a log of what
 * changed. Table lookups go through name indexes holding positions, so IndexTables has to run
 * after the tables are filled or altered and before any Find by name. Each change notice becomes
 * one log record that leads from the previous revision to a new one. ChangesSince joins these
 * records, so a reader holding an old revision learns which entities or layers to refresh, or that
 * it must reload everything.
 */
#include "Drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace cadctl {

namespace {

// Folds only a to z; other bytes, including those of UTF-8 letters, stay as they are, so names
// differing in the case of such letters remain distinct.
std::string UpperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

template <typename T>
const T* FindByName(const std::map<std::string, size_t>& index, const std::vector<T>& items,
                    std::string_view name) {
    auto it = index.find(UpperAscii(name));
    // The range check covers an index built before its table shrank.
    if (it == index.end() || it->second >= items.size()) return nullptr;
    return &items[it->second];
}

template <typename T>
void Index(std::map<std::string, size_t>& index, const std::vector<T>& items) {
    index.clear();
    for (size_t i = 0; i < items.size(); ++i) index.emplace(UpperAscii(items[i].name), i);  // first one wins
}

}  // namespace

Entity Entity::MakeLine(Point3 a, Point3 b) {
    Entity e;
    e.kind = EntityKind::kLine;
    e.typeName = "LINE";
    e.geometry = LineGeom{a, b};
    return e;
}

Entity Entity::MakeText(Point3 at, double height, std::string text, double rotation) {
    Entity e;
    e.kind = EntityKind::kText;
    e.typeName = "TEXT";
    TextGeom t;
    t.insert = at;
    t.height = height;
    t.rotation = rotation;
    t.text = std::move(text);
    e.geometry = std::move(t);
    return e;
}

// Turns "AC1015" into 1015; any other length, prefix or a non-digit gives 0.
int Header::VersionNumber() const {
    if (version.size() != 6 || version.compare(0, 2, "AC") != 0) return 0;
    int n = 0;
    for (size_t i = 2; i < 6; ++i) {
        if (version[i] < '0' || version[i] > '9') return 0;
        n = n * 10 + (version[i] - '0');
    }
    return n;
}

const Block* Drawing::FindBlock(std::string_view name) const { return FindByName(blockIndex_, blocks, name); }
const Layer* Drawing::FindLayer(std::string_view name) const { return FindByName(layerIndex_, layers, name); }
const Linetype* Drawing::FindLinetype(std::string_view name) const {
    return FindByName(linetypeIndex_, linetypes, name);
}
const TextStyle* Drawing::FindStyle(std::string_view name) const {
    return FindByName(styleIndex_, styles, name);
}

// The counter is shared by all drawings, so one drawing's revisions rise but may skip numbers.
std::uint64_t Drawing::NextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void Drawing::AssignIds() {
    // Both lists are scanned before any id is handed out, so new ids start from the highest one in
    // use in either list.
    for (auto* list : {&entities, &paperEntities})
        for (const Entity& e : *list) lastId_ = std::max(lastId_, e.id);
    for (auto* list : {&entities, &paperEntities})
        for (Entity& e : *list)
            if (e.id == kNoEntity) e.id = NewId();
}

// Replaces any id the entity came with and logs the addition.
EntityId Drawing::Add(Entity e) {
    e.id = NewId();
    entities.push_back(std::move(e));
    EntitiesChanged({lastId_});
    return lastId_;
}

// Tries a binary search first; an id it misses costs a full scan. Paper entities are not searched.
size_t Drawing::IndexOf(EntityId id) const {
    if (id == kNoEntity) return SIZE_MAX;
    auto it = std::lower_bound(entities.begin(), entities.end(), id,
                               [](const Entity& e, EntityId want) { return e.id < want; });
    if (it != entities.end() && it->id == id) return static_cast<size_t>(it - entities.begin());
    for (size_t i = 0; i < entities.size(); ++i)  // the ids do not ascend (reordered)
        if (entities[i].id == id) return i;
    return SIZE_MAX;
}

const Entity* Drawing::Find(EntityId id) const {
    const size_t i = IndexOf(id);
    return i == SIZE_MAX ? nullptr : &entities[i];
}

// Edits made through this pointer are not logged; the caller reports them with EntitiesChanged.
Entity* Drawing::Find(EntityId id) {
    const size_t i = IndexOf(id);
    return i == SIZE_MAX ? nullptr : &entities[i];
}

void Drawing::Record(ChangeRecord r) {
    constexpr size_t kKept = 256;
    r.from = revision_;
    r.to = revision_ = NextRevision();
    // At 256 records the oldest 128 go, so readers further behind get a full reload.
    if (log_.size() >= kKept) log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(kKept / 2));
    log_.push_back(std::move(r));
}

void Drawing::Changed() {
    ChangeRecord r;
    r.all = true;
    Record(std::move(r));
}

void Drawing::EntitiesChanged(const std::vector<EntityId>& ids) {
    ChangeRecord r;
    r.entities = ids;
    Record(std::move(r));
}

void Drawing::LayersChanged() {
    ChangeRecord r;
    r.layers = true;
    Record(std::move(r));
}

DrawingChanges Drawing::ChangesSince(std::uint64_t revision) const {
    DrawingChanges c;
    if (revision == revision_) return c;
    // Walks back to the record that starts at the given revision. With records 5 to 8 and 8 to 9,
    // revision 5 merges both, while 6 matches no start and yields `all`.
    size_t first = log_.size();
    while (first > 0 && log_[first - 1].from != revision && log_[first - 1].to > revision) --first;
    if (first == 0 || log_[first - 1].from != revision) {
        c.all = true;
        return c;
    }
    for (size_t i = first - 1; i < log_.size(); ++i) {
        const ChangeRecord& r = log_[i];
        if (r.all) {
            c.all = true;
            c.entities.clear();
            return c;
        }
        c.layers |= r.layers;
        c.entities.insert(c.entities.end(), r.entities.begin(), r.entities.end());
    }
    // An entity changed in several records is reported once, in id order.
    std::sort(c.entities.begin(), c.entities.end());
    c.entities.erase(std::unique(c.entities.begin(), c.entities.end()), c.entities.end());
    return c;
}

void Drawing::IndexTables() {
    Index(blockIndex_, blocks);
    Index(layerIndex_, layers);
    Index(linetypeIndex_, linetypes);
    Index(styleIndex_, styles);
}

}  // namespace cadctl
