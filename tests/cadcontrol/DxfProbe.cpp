// dxf_probe FILE [--save OUT] [--add] [--add-line X1,Y1,X2,Y2]... [--render]: reads a DXF file
// with the control's reader
// and prints what it found, for the corpus check (corpus/check_corpus.py):
//   read ok | read failed <reason>
//   version <$ACADVER>
//   drawn <TYPE> <read> <total>   entities drawn in model space, block references
//                                 and dimensions counted as what they draw
//   entity <TYPE> <handle>        each model-space entity as it stands in the file
//   render <TYPE> <walked> <drawn> <hidden>      with --render: what the display list
//   notdrawn <TYPE> <count> <why>                builder made of them (corpus/drawn_corpus.py)
// --add adds a line and a text before saving, --add-line that line; --save writes
// the drawing to OUT.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Dxf.h"
#include "render/Scene.h"

namespace {

using Counts = std::map<std::string, std::pair<double, double>>;  // type -> (read, total)

struct Counter {
    const cadctl::Drawing& d;
    std::map<const cadctl::Block*, Counts> blocks;
    std::set<const cadctl::Block*> open;

    static bool Read(const cadctl::Entity& e) {
        return e.kind != cadctl::EntityKind::kOther && !std::holds_alternative<std::monostate>(e.geometry);
    }
    static void Merge(Counts& into, const Counts& from, double times) {
        for (const auto& [k, v] : from) {
            into[k].first += v.first * times;
            into[k].second += v.second * times;
        }
    }
    const Counts* Block(const std::string& name) {
        const cadctl::Block* b = d.FindBlock(name);
        if (!b || open.count(b)) return nullptr;
        auto it = blocks.find(b);
        if (it != blocks.end()) return &it->second;
        open.insert(b);
        Counts c;
        for (const cadctl::Entity& e : b->entities) One(c, e);
        open.erase(b);
        return &(blocks[b] = c);
    }
    void One(Counts& c, const cadctl::Entity& e) {
        if (const auto* ins = e.As<cadctl::InsertGeom>()) {
            if (const Counts* inner = Block(ins->block))
                Merge(c, *inner, static_cast<double>(ins->rows) * ins->columns);
            for (const cadctl::Entity& a : ins->attribs) One(c, a);
            return;
        }
        if (const auto* dim = e.As<cadctl::DimensionGeom>()) {
            if (const Counts* inner = Block(dim->block)) Merge(c, *inner, 1);
            return;
        }
        if (e.kind == cadctl::EntityKind::kAttdef || e.kind == cadctl::EntityKind::kViewport) return;
        auto& slot = c[e.typeName];
        slot.second += 1;
        if (Read(e)) slot.first += 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: dxf_probe FILE [--save OUT] [--add] [--add-line X1,Y1,X2,Y2]... [--render]\n";
        return 2;
    }
    std::string save;
    bool add = false, render = false;
    std::vector<cadctl::Entity> lines;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--save" && i + 1 < argc)
            save = argv[++i];
        else if (a == "--add")
            add = true;
        else if (a == "--render")
            render = true;
        else if (a == "--add-line" && i + 1 < argc) {
            double c[4];
            if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &c[0], &c[1], &c[2], &c[3]) != 4) {
                std::cerr << "--add-line wants X1,Y1,X2,Y2\n";
                return 2;
            }
            lines.push_back(cadctl::Entity::MakeLine({c[0], c[1], 0}, {c[2], c[3], 0}));
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cadctl::Drawing d;
    cadctl::DxfError error;
    if (!cadctl::ReadDxfTakingBytes(std::move(bytes), d, error)) {
        std::cout << "read failed " << error.message << "\n";
        return 1;
    }
    std::cout << "read ok\nversion " << d.header.version << "\n";
    Counter counter{d, {}, {}};
    Counts c;
    for (const cadctl::Entity& e : d.entities) counter.One(c, e);
    for (const auto& [k, v] : c) std::cout << "drawn " << k << " " << v.first << " " << v.second << "\n";
    for (const cadctl::Entity& e : d.entities) {
        char h[24];
        std::snprintf(h, sizeof h, "%llX", static_cast<unsigned long long>(e.handle));
        std::cout << "entity " << e.typeName << " " << h << "\n";
    }
    if (render) {
        cadctl::render::SceneOptions o;
        o.tally = true;
        cadctl::render::SceneStats stats;
        cadctl::render::BuildScene(d, o, &stats);
        for (const auto& [k, t] : stats.kinds) {
            std::cout << "render " << k << " " << t.walked << " " << t.drawn << " " << t.hidden << "\n";
            for (const auto& [why, n] : t.notDrawn)
                std::cout << "notdrawn " << k << " " << n << " " << why << "\n";
        }
    }
    if (add) {
        d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {10, 10, 0}));
        d.entities.push_back(cadctl::Entity::MakeText({1, 1, 0}, 2.5, "added 中文", 15));
    }
    for (cadctl::Entity& e : lines) d.entities.push_back(std::move(e));
    if (!save.empty()) {
        std::ofstream out(save, std::ios::binary);
        out << cadctl::WriteDxf(d);
        if (!out) return 3;
    }
    return 0;
}
