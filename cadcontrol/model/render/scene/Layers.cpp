// Layers of the entities drawn: their table entries, resolved layers and layer paths
// (what the display list's layer mask hides them by), and whether a layer hides them.
#include <algorithm>

#include "Builder.h"

namespace cadctl::render {

// The layer table entry of a name (consecutive entities mostly share one).
const Layer* Builder::FindLayer(const std::string& name) const {
    if (!lastLayerName_ || *lastLayerName_ != name) {
        lastLayerName_ = &name;
        lastLayer_ = d_.FindLayer(name);
    }
    return lastLayer_;
}

const Layer* Builder::LayerOf(const Entity& e, const Context& ctx) const {
    if (ctx.depth > 0 && e.layer == "0" && ctx.layer) return ctx.layer;
    return FindLayer(e.layer);
}

std::uint32_t Builder::LayerIndex(const Layer* l) const {
    return l ? static_cast<std::uint32_t>(l - d_.layers.data()) : kNoLayer;
}

// The layer path of an entity drawn in `ctx`: the layers its visibility hangs on
// (its own and those of the references above it) and its resolved layer.
std::uint32_t Builder::PathOf(std::uint32_t own, std::uint32_t resolved, std::uint32_t parent) {
    // Consecutive entities mostly share one.
    if (lastPath_ != kNoPath && lastPathKey_.own == own && lastPathKey_.resolved == resolved &&
        lastPathKey_.parent == parent)
        return lastPath_;
    const PathKey key{parent, own, resolved};
    auto it = pathIds_.find(key);
    std::uint32_t id;
    if (it != pathIds_.end()) {
        id = it->second;
    } else if (out_.layerPaths.size() > kMaxPath) {
        // More paths than a primitive can name (tens of thousands of layers): the
        // entity is drawn under path 0, which no mask hides, or left out when its
        // layers hide it now.
        overflowHidden_ =
            hiddenAtBuild_[parent] || (own != kNoLayer && (!d_.layers[own].On() || d_.layers[own].Frozen()));
        return 0;
    } else {
        LayerPath path;
        path.layer = resolved;
        path.parent = parent;
        path.own = own;
        path.through = out_.layerPaths[parent].through;
        if (own != kNoLayer && std::find(path.through.begin(), path.through.end(), own) == path.through.end())
            path.through.push_back(own);
        id = static_cast<std::uint32_t>(out_.layerPaths.size());
        out_.layerPaths.push_back(std::move(path));
        pathIds_.emplace(key, id);
        hiddenAtBuild_.push_back(HiddenInTable(out_.layerPaths.back()) ? 1 : 0);
    }
    lastPathKey_ = key;
    return lastPath_ = id;
}

bool Builder::HiddenInTable(const LayerPath& path) const {
    for (std::uint32_t l : path.through)
        if (l < d_.layers.size() && (!d_.layers[l].On() || d_.layers[l].Frozen())) return true;
    return false;
}

// The paths a list already has, when more is added to it.
void Builder::ResumePaths() {
    hiddenAtBuild_.clear();
    for (std::uint32_t k = 0; k < out_.layerPaths.size(); ++k) {
        const LayerPath& p = out_.layerPaths[k];
        if (k > 0) pathIds_.emplace(PathKey{p.parent, p.own, p.layer}, k);
        hiddenAtBuild_.push_back(HiddenInTable(p) ? 1 : 0);
    }
}

const char* Builder::HiddenWhy(const Entity& e, const Context& ctx) const {
    if (e.invisible) return "invisible flag";
    if (e.paperSpace) return "paper space";
    const Layer* l = FindLayer(e.layer);
    if (l && (!l->On() || l->Frozen())) return kLayerHidden;
    if (ctx.depth > 0 && e.layer == "0" && ctx.layer && (!ctx.layer->On() || ctx.layer->Frozen()))
        return kLayerHidden;
    return nullptr;
}

}  // namespace cadctl::render
