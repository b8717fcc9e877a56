// Any bytes as a DXF file (ASCII or binary): refused with a reason and the drawing
// untouched, or read; what is read writes back byte for byte, and (for every fourth
// input) with two added entities reads again with the same entities and the added
// ones at the end.
#include "DxfFuzzBody.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Dxf.h"
#include "render/scene/ReferenceBox.h"

namespace {

#define Check(ok) Require((ok), #ok, __LINE__)

void Require(bool ok, const char* what, int line) {
    if (ok) return;
    std::fprintf(stderr, "DxfFuzzBody.cpp:%d: %s does not hold\n", line, what);
    std::abort();
}

void SameEntities(const std::vector<cadctl::Entity>& a, const std::vector<cadctl::Entity>& b, size_t n) {
    Check(a.size() >= n && b.size() >= n);
    for (size_t i = 0; i < n; ++i) {
        Check(a[i].kind == b[i].kind);
        Check(a[i].handle == b[i].handle);
        Check(a[i].typeName == b[i].typeName);
    }
}

}  // namespace

void RunDxfInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    cadctl::Drawing d;
    d.entities.push_back(cadctl::Entity::MakeLine({0, 0, 0}, {1, 1, 0}));
    cadctl::DxfError error;
    if (!cadctl::ReadDxf(bytes, d, error)) {
        Check(!error.message.empty());
        Check(error.kind != cadctl::DxfError::Kind::kNone);
        Check(d.entities.size() == 1 && d.blocks.empty());
        return;
    }
    Check(cadctl::WriteDxf(d) == bytes);
    (void)cadctl::render::ReferenceBox(d);
    // Writing added entities and reading them back costs twice a read: every fourth
    // input (by its size) takes that path too.
    if (size % 4 != 0) return;

    const size_t model = d.entities.size(), paper = d.paperEntities.size();
    d.entities.push_back(cadctl::Entity::MakeLine({1, 2, 3}, {4, 5, 6}));
    d.entities.push_back(cadctl::Entity::MakeText({1, 2, 0}, 2.5, "A\n\xE4\xB8\xAD%%d\\U+0041\xFF", 30));
    std::string saved, why;
    if (!cadctl::WriteDxf(d, saved, why)) {
        // Only a file whose handles leave no room for the two is refused.
        Check(why.find("handles have run out") != std::string::npos);
        return;
    }
    cadctl::Drawing back;
    cadctl::DxfError again;
    Check(cadctl::ReadDxf(saved, back, again));
    Check(back.entities.size() == model + 2 && back.paperEntities.size() == paper);
    SameEntities(d.entities, back.entities, model);
    SameEntities(d.paperEntities, back.paperEntities, paper);
    Check(back.blocks.size() == d.blocks.size());
    Check(back.entities[model].kind == cadctl::EntityKind::kLine);
    Check(back.entities[model + 1].kind == cadctl::EntityKind::kText);
}
