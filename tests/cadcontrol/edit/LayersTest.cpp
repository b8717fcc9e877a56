// Layer operations, property changes and the inquiry commands on the model.
#include <gtest/gtest.h>

#include <cmath>

#include "Dxf.h"
#include "edit/Draw.h"
#include "edit/EditGeometry.h"
#include "edit/Layers.h"
#include "edit/Measure.h"

namespace cadctl::edit {
namespace {

// A file with layers 0, Defpoints, Walls (with a line), Empty and a block that has
// an entity on Doors, read as the control reads files.
Drawing ReadSample() {
    // Built in memory, then written as DXF and read back, so the tests work on entities and layers
    // that came from a file and not on ones newly made.
    Drawing base;
    Layer walls;
    walls.name = "Walls";
    walls.color = 1;
    Layer empty;
    empty.name = "Empty";
    Layer doors;
    doors.name = "Doors";
    Layer defpoints;
    defpoints.name = "Defpoints";
    base.layers = {walls, empty, doors, defpoints};
    Entity wall = Entity::MakeLine({0, 0, 0}, {10, 0, 0});
    wall.layer = "Walls";
    base.entities.push_back(wall);
    // Sets no layer, so the text stays on layer 0 and differs in layer from the wall beside it.
    base.entities.push_back(Entity::MakeText({0, 5, 0}, 2, "text"));
    Entity door = Entity::MakeLine({0, 0, 0}, {1, 0, 0});
    // Only the block's content uses Doors. A check that looked at the model's entities alone would
    // take that layer for unused.
    door.layer = "Doors";
    Block b;
    b.name = "DOOR";
    b.entities.push_back(door);
    b.added = true;
    base.blocks.push_back(b);
    base.IndexTables();
    Drawing d;
    std::string error;
    // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns a Drawing.
    EXPECT_TRUE(ReadDxf(WriteDxf(base), d, error)) << error;
    return d;
}

// The operations run while the array is being initialised, from top to bottom, and each one sees
// what the earlier ones left behind. The order of the rows therefore matters: "Outer walls" exists
// only after the rename. The loop merely looks at the collected answers.
TEST(Layers, NewRenameDeleteAndTheirRefusals) {
    Drawing d = ReadSample();
    // Passed by pointer to the successful rename, which must update it; the deletion and the
    // freeze after it are refused because they name this layer.
    std::string current = "Walls";
    struct Case {
        const char* what;
        // Empty on success, otherwise the reason for the refusal.
        std::string why;
        bool refused;
    } cases[] = {
        {"new", NewLayer(d, "Notes 注释"), false},
        {"new, name taken (any case)", NewLayer(d, "walls"), true},
        {"new, bad name", NewLayer(d, "a|b"), true},
        {"rename 0", RenameLayer(d, "0", "Zero"), true},
        {"rename Defpoints", RenameLayer(d, "DEFPOINTS", "X"), true},
        {"rename to a taken name", RenameLayer(d, "Walls", "Empty"), true},
        {"rename used in a block of the file", RenameLayer(d, "Doors", "D"), true},
        {"rename", RenameLayer(d, "Walls", "Outer walls", &current), false},
        {"delete 0", DeleteLayer(d, "0", current), true},
        {"delete the current layer", DeleteLayer(d, "Outer walls", current), true},
        {"delete a layer in use in a block", DeleteLayer(d, "Doors", current), true},
        {"delete a missing layer", DeleteLayer(d, "Nope", current), true},
        {"delete", DeleteLayer(d, "Empty", current), false},
        {"freeze the current layer", SetLayerFrozen(d, "Outer walls", true, current), true},
        {"colour out of range", SetLayerColor(d, "Notes 注释", 256), true},
        {"linetype the drawing lacks", SetLayerLinetype(d, "Notes 注释", "DASHED"), true},
        {"lineweight no one offers", SetLayerLineweight(d, "Notes 注释", 27), true},
    };
    for (const Case& c : cases) EXPECT_EQ(!c.why.empty(), c.refused) << c.what << ": " << c.why;
    EXPECT_EQ(current, "Outer walls");
    // Entities refer to their layer by name, so a rename has to rewrite them, and it marks them as
    // edited too.
    EXPECT_EQ(d.entities[0].layer, "Outer walls");
    EXPECT_TRUE(d.entities[0].edited);
    EXPECT_EQ(d.FindLayer("Empty"), nullptr);
    // Found in spite of the small n: layer names are compared without regard to case.
    EXPECT_NE(d.FindLayer("notes 注释"), nullptr);
    EXPECT_TRUE(CheckCurrentLayer(d, "Outer walls").empty());
    EXPECT_FALSE(CheckCurrentLayer(d, "Empty").empty());  // deleted
}

TEST(Layers, SwitchesAndColoursSurviveSaving) {
    Drawing d = ReadSample();
    ASSERT_TRUE(SetLayerOn(d, "Walls", false).empty());
    EXPECT_FALSE(d.FindLayer("Walls")->On());
    // The sign of the colour holds the on/off switch, so a layer of colour 1 that is off has -1.
    EXPECT_EQ(d.FindLayer("Walls")->color, -1);
    ASSERT_TRUE(SetLayerColor(d, "Walls", 5, 0x102030).empty());
    // Setting a colour must keep the sign, or recolouring a hidden layer would show it again.
    EXPECT_EQ(d.FindLayer("Walls")->color, -5);  // still off
    ASSERT_TRUE(SetLayerOn(d, "Walls", true).empty());
    ASSERT_TRUE(SetLayerLocked(d, "Walls", true).empty());
    // The last argument is the current layer, which may not be frozen; here it is 0, so freezing
    // Doors is allowed.
    ASSERT_TRUE(SetLayerFrozen(d, "Doors", true, "0").empty());
    ASSERT_TRUE(SetLayerLineweight(d, "Walls", 50).empty());
    EXPECT_FALSE(CheckCurrentLayer(d, "Doors").empty());  // frozen
    ASSERT_TRUE(NewLayer(d, "Added").empty());
    ASSERT_TRUE(DeleteLayer(d, "Empty", "0").empty());

    // Saved and read again: the changed entries, the new one, the deleted one gone.
    // The sample is R12: lineweights and true colours are not kept there.
    Drawing back;
    std::string error;
    ASSERT_TRUE(ReadDxf(WriteDxf(d), back, error)) << error;
    const Layer* walls = back.FindLayer("Walls");
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(walls->color, 5);
    // Bit 4 of the layer flags is the lock.
    EXPECT_EQ(walls->flags & 4, 4);
    EXPECT_TRUE(back.FindLayer("Doors")->Frozen());
    EXPECT_NE(back.FindLayer("Added"), nullptr);
    EXPECT_EQ(back.FindLayer("Empty"), nullptr);
    EXPECT_EQ(back.entities.size(), d.entities.size());
}

TEST(Properties, CommonAndKindFieldsWithVaries) {
    Drawing d = ReadSample();
    Entity c;
    c.kind = EntityKind::kCircle;
    c.typeName = "CIRCLE";
    c.geometry = CircleGeom{{1, 2, 0}, 3};
    // Becomes entity 2, after the line and the text from the sample.
    d.entities.push_back(c);
    // Returns a marker for a missing property, so that it cannot be mistaken for a property with
    // an empty value.
    auto value = [](const std::vector<Property>& props, const std::string& name) -> std::string {
        for (const Property& p : props)
            if (p.name == name) return p.value;
        return "<none>";
    };
    // Line and text: common fields only, the layer varies.
    auto mixed = PropertiesOf(d, {0, 1});
    // The line is on Walls and the text on 0. Properties that only one of the two kinds has, such
    // as Start X, are left out altogether.
    EXPECT_EQ(value(mixed, "Layer"), kVaries);
    EXPECT_EQ(value(mixed, "Color"), "ByLayer");
    EXPECT_EQ(value(mixed, "Start X"), "<none>");
    // One circle: its own fields.
    auto circle = PropertiesOf(d, {2});
    EXPECT_EQ(value(circle, "Radius"), "3");
    EXPECT_EQ(value(circle, "Center Y"), "2");

    // The rows run in order on the same drawing, so the values checked afterwards are the last
    // accepted ones. Entity 0, for instance, gets colour 1 and then 200,10,0, and the refused 300
    // must not disturb that.
    struct Case {
        std::vector<size_t> sel;
        const char* name;
        const char* value;
        bool refused;
    } cases[] = {
        {{0, 1}, "Color", "1", false},      {{0, 1}, "color", "200,10,0", false},
        {{0}, "Color", "300", true},        {{0}, "Layer", "Doors", false},
        {{0}, "Layer", "Missing", true},    {{0}, "Linetype scale", "-1", true},
        {{0}, "Lineweight", "0.35", false}, {{0}, "Lineweight", "0.33", true},
        {{2}, "Radius", "0", true},         {{2}, "Radius", "4.5", false},
        {{2}, "Area", "1", true},       // read only
        {{0, 2}, "Radius", "1", true},  // not every entity has one
        {{1}, "Contents", "新的", false},   {{9}, "Color", "1", true},
    };
    for (const Case& c : cases) {
        // Property names are matched without regard to case, as the "color" row shows. Index 9 is
        // past the end and has to be refused, not followed.
        const std::string why = SetProperty(d, c.sel, c.name, c.value);
        EXPECT_EQ(!why.empty(), c.refused) << c.name << "=" << c.value << ": " << why;
    }
    EXPECT_EQ(d.entities[0].layer, "Doors");
    // 200, 10 and 0 packed as red, green and blue bytes: C8, 0A, 00.
    EXPECT_EQ(d.entities[0].trueColor, 0xC80A00);
    // Lineweights are held in hundredths of a millimetre, so 0.35 becomes 35. 0.33 is refused
    // because only the standard widths are accepted.
    EXPECT_EQ(d.entities[0].lineweight, 35);
    EXPECT_TRUE(d.entities[0].edited);
    EXPECT_DOUBLE_EQ(d.entities[2].As<CircleGeom>()->radius, 4.5);
    EXPECT_EQ(d.entities[1].As<TextGeom>()->text, "新的");
    // Both entities were given the same colour above, so a value is shown and not the mark for
    // differing ones.
    EXPECT_EQ(value(PropertiesOf(d, {0, 1}), "Color"), "200,10,0");
    // A refused change leaves every entity as it was.
    EXPECT_FALSE(SetProperty(d, {0, 1}, "Linetype", "NOSUCH").empty());
    // The linetype is unknown for both entities, so neither may have been touched by the time the
    // call fails.
    EXPECT_TRUE(d.entities[1].linetype.empty());
}

// A number must lie in the index range, so "0" is refused although ByBlock, which is stored as 0,
// may be given by name. Three parts make a true colour, each at most 255, and -1 stands for no
// true colour.
TEST(Properties, ColourAndLineweightTexts) {
    struct Case {
        const char* text;
        bool ok;
        int aci;
        int32_t rgb;
    } cases[] = {{"ByLayer", true, 256, -1}, {"byblock", true, 0, -1},     {" 7 ", true, 7, -1},
                 {"0", false, 0, 0},         {"1,2,3", true, 7, 0x010203}, {"1,2", false, 0, 0},
                 {"1,2,3,4", false, 0, 0},   {"256,0,0", false, 0, 0}};
    for (const Case& c : cases) {
        // Set afresh for each text, so that no result can leak from one row into the next.
        int aci = 7;
        int32_t rgb = -1;
        EXPECT_EQ(ParseColor(c.text, aci, rgb), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(aci, c.aci) << c.text;
            EXPECT_EQ(rgb, c.rgb) << c.text;
        }
    }
    int lw = 0;
    EXPECT_TRUE(ParseLineweight("0.25 mm", lw));
    EXPECT_EQ(lw, 25);
    EXPECT_EQ(LineweightText(25), "0.25 mm");
    // Negative values are special settings and not widths, so they appear as words.
    EXPECT_EQ(LineweightText(-3), "Default");
}

TEST(Measure, DistancesAnglesAreasAndLists) {
    const DistanceResult r = MeasureDistance({0, 0}, {-30, -40});
    EXPECT_DOUBLE_EQ(r.distance, 50);
    // The direction points down and to the left: atan(40/30) is about 53.13 degrees, plus 180. The
    // angle is given as a positive one, not as -126.87.
    EXPECT_NEAR(r.angleDeg, 233.130102354, 1e-6);
    EXPECT_EQ(DistanceText(MeasureDistance({0, 0}, {100, 0})),
              "Distance = 100, Angle in XY plane = 0, Delta X = 100, Delta Y = 0");

    AreaResult a;
    std::string why;
    // The points are closed back to the first one, so the perimeter counts the fourth side: 100 +
    // 50 + 100 + 50.
    ASSERT_TRUE(AreaOfPoints({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, a, why));
    EXPECT_DOUBLE_EQ(a.area, 5000);
    EXPECT_DOUBLE_EQ(a.perimeter, 300);
    // Two points enclose nothing, so at least three are needed.
    EXPECT_FALSE(AreaOfPoints({{0, 0}, {1, 1}}, a, why));

    // The polyline's area is the square, 4, plus half a disc of radius 1, and its perimeter is
    // three sides of 2 plus the half circle's length, pi. An ellipse's perimeter has no closed
    // formula, so its number was worked out beforehand and perimeters get a looser tolerance than
    // areas.
    struct Case {
        const char* what;
        Entity e;
        double area, perimeter;
    } cases[] = {
        {"circle", CircleCenterRadius({0, 0}, 2).entities[0], kPi * 4, kPi * 4},
        // A 2 x 2 square whose right edge is a half circle outwards (bulge 1).
        {"polyline with an arc",
         [] {
             PolylineBuilder b;
             b.Start({0, 0});
             b.LineTo({2, 0});
             b.ArcTo({2, 2});
             b.LineTo({0, 2});
             return b.Build(true).entities[0];
         }(),
         4 + kPi / 2, 6 + kPi},
        {"ellipse", EllipseCenter({0, 0}, {2, 0}, 1).entities[0], 2 * kPi, 9.688448220547675},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AreaOfEntity(c.e, a, why)) << c.what << why;
        EXPECT_NEAR(a.area, c.area, 1e-9) << c.what;
        EXPECT_NEAR(a.perimeter, c.perimeter, 1e-6) << c.what;
    }
    EXPECT_FALSE(AreaOfEntity(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), a, why));

    AreaTotal total;
    total.Add({5000, 300});
    // Takes a hole of radius 10 out of the 5000 added before, leaving about 4685.84.
    total.Subtract({kPi * 100, 0});
    EXPECT_NEAR(total.Total(), 5000 - kPi * 100, 1e-9);

    // The first point is the vertex. The angle between the two directions is the smaller one, 90
    // and not 270.
    EXPECT_NEAR(MeasureAngle({0, 0}, {1, 0}, {0, -1}), 90, 1e-12);
    double deg;
    // The directions are 0 and 135 degrees, but lines have no sense of direction, so the acute
    // angle of 45 is the answer.
    ASSERT_TRUE(AngleBetweenLines({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {-1, 1, 0}}, deg));
    EXPECT_NEAR(deg, 45, 1e-12);

    double radius;
    ASSERT_TRUE(RadiusOf(CircleCenterRadius({0, 0}, 7).entities[0], {7, 0}, radius));
    EXPECT_DOUBLE_EQ(radius, 7);
    // The picked point (3,1) lies on the polyline's half circle, and that edge's radius is the one
    // wanted; its straight edges have none.
    ASSERT_TRUE(RadiusOf(cases[1].e, {3, 1}, radius));
    EXPECT_NEAR(radius, 1, 1e-12);
    EXPECT_FALSE(RadiusOf(Entity::MakeLine({0, 0, 0}, {1, 0, 0}), {0, 0}, radius));

    Drawing d;
    // A 3-4-5 triangle gives a whole length. The drawing is empty, so listing needs nothing from
    // its tables.
    const std::string list = ListEntity(d, Entity::MakeLine({0, 0, 0}, {3, 4, 0}));
    EXPECT_NE(list.find("LINE  Layer: \"0\""), std::string::npos) << list;
    EXPECT_NE(list.find("Length = 5"), std::string::npos) << list;
    EXPECT_EQ(IdText({1.5, -2, 0}), "X = 1.5  Y = -2  Z = 0");
}

}  // namespace
}  // namespace cadctl::edit

namespace cadctl::edit {
namespace {

// RunLayerOp takes the current layer from the drawing's header and not from an argument, so making
// a layer current in one row decides whether later rows are refused.
TEST(Layers, PanelOperationsThroughOneEntryPoint) {
    Drawing d = ReadSample();
    struct Case {
        // Kind, layer name, text such as the new name, and the switch value; rows leave out what
        // their operation does not use.
        LayerOp op;
        bool refused;
    } cases[] = {
        {{LayerOp::kNew, "Notes"}, false},
        {{LayerOp::kCurrent, "Notes"}, false},
        {{LayerOp::kFreeze, "Notes", "", true}, true},  // the current layer
        {{LayerOp::kRename, "Notes", "Remarks"}, false},
        {{LayerOp::kOn, "Walls", "", false}, false},
        {{LayerOp::kLock, "Walls", "", true}, false},
        {{LayerOp::kDelete, "Remarks"}, true},  // current
        {{LayerOp::kCurrent, "Nope"}, true},
    };
    // Here the operations run inside the loop, one after another on the same drawing, so
    // reordering the rows changes the results.
    for (const Case& c : cases) {
        const std::string why = RunLayerOp(d, c.op);
        EXPECT_EQ(!why.empty(), c.refused) << c.op.kind << " " << c.op.layer << ": " << why;
    }
    EXPECT_EQ(d.header.currentLayer, "Remarks");  // the rename moved the current layer along
    EXPECT_FALSE(d.FindLayer("Walls")->On());
    // Separates operations that merely flip a layer's switches from those that change its
    // properties, such as the colour.
    EXPECT_TRUE(SwitchesOnly({LayerOp::kOn}));
    EXPECT_FALSE(SwitchesOnly({LayerOp::kColor}));
}

}  // namespace
}  // namespace cadctl::edit
