// UI layers end to end: `quarnel` runs a 64 x 48 room whose data file holds
// a GUI UI layer "hud" (a row of three panels: a 16 x 8 sprite stretched
// with keep aspect into 32 x 32, a wrapped text and an instance of "dot")
// and a view UI layer "world". The controller prints each panel's layout
// and struct, and Draw GUI End saves the screen; other runs insert a
// "layerElements" subtree while the layer shows, delete the layer's root,
// and load damaged UILR chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Fonts.h"
#include "datafile/UILayers.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"

namespace ui_layers_programs {

// The window and the room share this size, so layout coordinates in the tests are also pixel
// positions in the saved picture. The "hud" row takes 32 + 16 + 8 = 56 of the 64 columns, which
// leaves exactly room for the 8 wide panel that a later test appends.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Page 0: the red 16 x 8 sprite 0, the green 4 x 4 sprite 1 and at (0, 8)
// the blue 3 x 4 glyph "A".
void AddArt(datafile::DataFile& file)
{
    // The page is row-major, so pixel (x, y) lies at y * 32 + x. The glyph starts at row 8, below
    // the sprite rows 0 to 7, so the two share columns without overlapping.
    std::vector<uint32_t> page(32 * 16, 0u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) page[size_t(y * 32 + x)] = kRed;
    for (int y = 0; y < 4; ++y)
        for (int x = 16; x < 20; ++x) page[size_t(y * 32 + x)] = kGreen;
    for (int y = 8; y < 12; ++y)
        for (int x = 0; x < 3; ++x) page[size_t(y * 32 + x)] = kBlue;
    std::vector<datafile::PageEntryRecord> entries(3);
    // Rows are x, y, width and height on the page. The first two are the sprites' frames; the
    // third spans the whole page, so the font's glyph position (0, 8) is also a page position.
    const int sizes[3][4] = {{0, 0, 16, 8}, {16, 0, 4, 4}, {0, 0, 32, 16}};
    for (int i = 0; i < 3; ++i) {
        datafile::PageEntryRecord& e = entries[size_t(i)];
        e.sourceX = int16_t(sizes[i][0]);
        e.sourceY = int16_t(sizes[i][1]);
        // Target and bounding sizes equal the source size, so nothing is trimmed or scaled by the
        // page entry and a sprite's size in the picture comes from its panel alone.
        e.sourceWidth = e.targetWidth = e.boundingWidth = int16_t(sizes[i][2]);
        e.sourceHeight = e.targetHeight = e.boundingHeight = int16_t(sizes[i][3]);
    }
    // The page entries are added first because the sprites and the font refer to them through the
    // labels returned here.
    const std::vector<datafile::Label> labels = datafile::PageEntries_AddChunk(file, entries);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(32, 16, page), 32, 16, 0}});
    datafile::SpriteRecord red, green;
    red.name = "spr_red";
    red.width = 16;
    red.height = 8;
    // The box edges are inclusive, hence one less than the size: width 16 gives right edge 15.
    red.bboxRight = 15;
    red.bboxBottom = 7;
    red.frames = {0};
    green.name = "spr_green";
    green.width = green.height = 4;
    green.bboxRight = green.bboxBottom = 3;
    green.frames = {1};
    // The position in this list is the sprite's index: 0 is red and 1 is green. The panel element,
    // the "dot" object and the JSON subtrees name sprites by these numbers.
    datafile::Sprites_AddChunk(file, {red, green}, labels);
    datafile::FontRecord font;
    font.name = "fnt_a";
    font.entry = 2;
    font.glyphs = {datafile::GlyphRecord{'A', 0, 8, 3, 4, 4, 0, 0, {}}};
    datafile::Fonts_AddChunk(file, {font}, labels);
}

// Gives a panel a fixed size in points and leaves its other styles at their defaults. The name
// matters as much as the size, since the scripts find the panel by it.
datafile::UINode Panel(const char* name, float width, float height)
{
    datafile::UINode panel;
    panel.name = name;
    panel.width = datafile::UIPoints(width);
    panel.height = datafile::UIPoints(height);
    return panel;
}

// Builds the default layers, whose geometry the expected lines are worked out from: "a" starts at
// 0, "b" at 32 and "c" at 32 + 16 = 48. Tests also reach the "dot" element by position, as layer
// 0, child 2, element 0, so reordering the children here changes what they edit.
std::vector<std::optional<datafile::UINode>> Layers()
{
    datafile::UINode hud;
    hud.kind = 0;
    hud.name = "hud";
    hud.displayKind = 1;
    hud.container.flexDirection = 2; // row
    hud.container.alignItems = 1;    // flex-start
    datafile::UINode a = Panel("a", 32, 32);
    datafile::UINode sprite;
    sprite.kind = 5;
    sprite.asset = 0;
    // With the aspect kept, the smaller of the two stretch factors wins: 32 / 16 = 2 across
    // against 32 / 8 = 4 down, so the 16 x 8 sprite becomes 32 x 16 and the lower half of the
    // panel stays empty.
    sprite.flex.stretchWidth = sprite.flex.stretchHeight = sprite.flex.keepAspect = true;
    a.children = {sprite};
    datafile::UINode b = Panel("b", 16, 8);
    datafile::UINode text;
    text.kind = 6;
    text.asset = 0;
    text.text = "A A";
    text.wrap = true;
    text.frameWidth = 6;
    text.colour = 0xFFFFFFFF;
    b.children = {text};
    datafile::UINode c = Panel("c", 8, 8);
    datafile::UINode dot;
    dot.kind = 3;
    // This is an object index: RunGame writes the controller as object 0 and "dot" as object 1.
    dot.asset = 1;
    c.children = {dot};
    hud.children = {a, b, c};
    datafile::UINode world;
    world.kind = 0;
    world.name = "world";
    world.displayKind = 2;
    datafile::UINode v = Panel("v", 10, 10);
    // Edge 0 is the left one, so the panel is expected at x = 5 while its top stays at 0.
    v.margin[0] = datafile::UIPoints(5);
    world.children = {v};
    return {hud, world};
}

// Builds JSON text in a script: single quotes become double ones.
Expr Json(const std::string& text) { return Call("string_replace_all", {Str(text), Str("'"), Call("chr", {Int(34)})}); }

// Builds the lookup as script text in two steps, from the layer's name to its root node and from
// there to the child by name. Nothing is resolved in C++, so every use of the expression repeats
// the lookup when the script runs.
Expr PanelNamed(const char* layer, const char* name)
{
    return Call("flexpanel_node_get_child", {Call("layer_get_flexpanel_node", {Str(layer)}), Str(name)});
}

// Yields code that prints the panel's name followed by left, top, width and height. The false
// argument asks for a position measured from the root instead of the parent.
std::string PrintRect(const char* layer, const char* name)
{
    const Expr at = Call("flexpanel_node_layout_get_position", {PanelNamed(layer, name), Bool(false)});
    // The position struct is kept in the global r so that one call serves four members. The next
    // PrintRect overwrites r, so the store and its print must stay together.
    return Store("r", at) + Print(name, {Member(Global("r"), "left"), Member(Global("r"), "top"), Member(Global("r"), "width"),
                                         Member(Global("r"), "height")});
}

// What a test varies about the game. RunGame places the create code after n is set to 0, and the
// step code between the counter and the check that ends the game. Both must run through to their
// end: a step code that exits early would skip that check and leave the program running.
struct Game {
    std::string create;
    std::string step;
    std::vector<std::optional<datafile::UINode>> layers = Layers();
    std::string dotCreate;           // the Create event of "dot", none when empty
    std::vector<std::string> spareCodes; // code entries 3 onwards, for the layers to name
};

// Writes the game file, runs it and returns its output and exit code. The folder belongs to the
// caller, because the tests read the saved picture from it after the run.
ProgramRun RunGame(const TempFolder& folder, const Game& game)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    // The room's controller holds id 100001: instances made later follow it.
    general.lastObjectId = 100001;
    AddMinimalGame(file, general);
    AddArt(file);
    // The counter is raised before the test's step code, so that code sees n = 1 in the first
    // step.
    const std::string counter = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
    // The picture is saved at n = 2 and the game ends at n = 4, which leaves step 3 for queries.
    // The label "done" is taken here, so the test's step code must not define it again.
    const std::string end = "push.g.v $n$ {imm=-5}\npush.i 4\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
    const std::string shot = "push.g.v $n$ {imm=-5}\npush.i 2\nset.i.v {cmp=eq}\nbf noshot\n" + Do(Call("screen_save", {Str("shot.png")})) +
                             "noshot: exit.i\n";
    // The index in this list is the code entry number that the events and the layer records use: 0
    // is Create, 1 is Step and 2 is the drawing event that saves the picture.
    std::vector<std::string> codes = {Store("n", Int(0)) + game.create + "exit.i\n", counter + game.step + end, shot};
    std::vector<datafile::CodeEntry> entries = {
        {"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}, {"qnl_Object_obj_Draw_75", 2, 0, 0, 0}};
    for (const std::string& code : game.spareCodes) {
        // Both the name and the index come from the number of codes so far, so the entry has to be
        // added before its text. The first spare code becomes entry 3.
        entries.push_back({"qnl_UILayer_code_" + std::to_string(codes.size()), int(codes.size()), 0, 0, 0});
        codes.push_back(code + "exit.i\n");
    }
    datafile::ObjectRecord dot;
    dot.name = "dot";
    dot.sprite = 1;
    if (!game.dotCreate.empty()) {
        // The event and the code entry must carry the same number, so both read the size before
        // the text is appended. With two spare codes this is entry 5.
        dot.events = {{0, 0, int32_t(codes.size())}};
        entries.push_back({"qnl_Object_dot_Create_0", int(codes.size()), 0, 0, 0});
        codes.push_back(game.dotCreate + "exit.i\n");
    }
    // The code is written once all texts are collected, since the spare codes and the Create event
    // of "dot" extend both lists.
    WriteAssembledCode(file, codes, entries, 1);
    datafile::ObjectRecord controller;
    controller.name = "obj";
    // Each event holds its type, its subtype and the code entry it runs, so these last numbers
    // must follow the order of the list of codes above.
    controller.events = {{0, 0, 0}, {3, 0, 1}, {8, 75, 2}};
    datafile::Objects_AddChunk(file, {controller, dot}, 17);
    AddOneInstanceRoom(file, kWidth, kHeight);
    datafile::UILayers_AddChunk(file, game.layers);
    file.WriteTo(folder.File("game.win"));
    // The child process inherits this variable, and the last argument replaces the value left by
    // an earlier test, so every run saves below its own folder.
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    // A game that never reaches its end is stopped after 30 seconds. The timeout program then
    // returns 124, so the test fails on the exit code instead of hanging.
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

// The right and bottom edges are excluded: a rectangle at 48 that is 4 wide holds x = 48 to 51.
bool In(int x, int y, int left, int top, int width, int height) { return x >= left && x < left + width && y >= top && y < top + height; }

TEST(UILayersPrograms, PanelsAreLaidOutAndTheirElementsPlacedAndStretched)
{
    Game game;
    // The layout is queried at step 3, after the picture and before the end. The closing label
    // "later" has no instruction of its own; it marks the code RunGame appends, so the other steps
    // jump straight to the end check.
    game.step = "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf later\n" + PrintRect("hud", "a") + PrintRect("hud", "b") +
                PrintRect("hud", "c") + PrintRect("world", "v") +
                Print("struct", {Call("json_stringify", {Call("flexpanel_node_get_struct", {PanelNamed("hud", "c")})})}) +
                Print("root", {Call("flexpanel_node_get_name", {Call("layer_get_flexpanel_node", {Str("hud")})}),
                               Call("flexpanel_node_get_num_children", {Call("layer_get_flexpanel_node", {Str("hud")})})}) +
                Print("dot", {Call("variable_instance_get", {Call("instance_find", {Int(1), Int(0)}), Str("x")}),
                              Call("variable_instance_get", {Call("instance_find", {Int(1), Int(0)}), Str("y")})}) +
                "later: ";
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The struct is compared as one JSON string, so the order of its members and the form of its
    // numbers count too. The instance has element id 3 and order 30 as the third element of the
    // layer, and its id 100002 is the one following the controller's 100001.
    EXPECT_TRUE(LinesInOrder(run.output, {"a 0 0 32 32", "b 32 0 16 8", "c 48 0 8 8", "v 5 0 10 10",
                                          "struct {\"height\":8.0,\"gapColumn\":0.0,\"gapRow\":0.0,\"layerElements\":[{\"type\":\"Instance\","
                                          "\"flexVisible\":true,\"flexAnchor\":\"TopLeft\",\"flexStretchWidth\":false,\"flexStretchHeight\":false,"
                                          "\"flexTileHorizontal\":false,\"flexTileVertical\":false,\"flexStretchKeepAspect\":false,\"elementOrder\":30.0,"
                                          "\"instanceObjectIndex\":\"@ref object(dot)\",\"instanceVariables\":{},\"instanceOffsetX\":0.0,"
                                          "\"instanceOffsetY\":0.0,\"instanceScaleX\":1.0,\"instanceScaleY\":1.0,\"instanceImageSpeed\":1.0,"
                                          "\"instanceImageIndex\":0.0,\"instanceColour\":-1.0,\"instanceAngle\":0.0,"
                                          "\"instanceId\":\"@ref instance(100002)\",\"elementId\":3.0}],\"clipContent\":false,\"name\":\"c\","
                                          "\"width\":8.0}",
                                          "root hud 3", "dot 48 0"}))
        << run.output;
    Image image;
    // The picture was saved at step 2 and is read once the program has ended.
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    // The sprite doubled to 32 x 16 at the panel's corner; the instance of
    // "dot" at panel c's corner, drawn at its own size.
    // The wrapped text in panel b is left to the font tests.
    EXPECT_EQ(Image_CountWrong(image,
                               [&](int x, int y) {
                                   if (In(x, y, 0, 0, 32, 16)) return kRed;
                                   if (In(x, y, 48, 0, 4, 4)) return kGreen;
                                   // Returning the picture's own pixel makes the comparison
                                   // succeed over the whole of panel b, whatever the text looks
                                   // like.
                                   if (In(x, y, 32, 0, 16, 8)) return image.At(x, y);
                                   // Everything else must be black, including rows 16 to 31 of
                                   // panel a, which the sprite would reach if it were stretched
                                   // without keeping its aspect.
                                   return kBlack;
                               }),
              0);
}

} // namespace ui_layers_programs

namespace ui_layers_programs {

// Wraps code so that it runs only in the step where n equals frame. The frame number is part of
// the label, so wrapping two pieces for the same frame in one script would define the label twice.
// The result ends in a bare label and needs code after it, which RunGame supplies.
std::string AtStep(int frame, const std::string& code)
{
    const std::string skip = "notstep" + std::to_string(frame);
    return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}

TEST(UILayersPrograms, ASubtreeInsertedIntoAShownLayerIsLaidOutAtOnceBelowThePanelAbove)
{
    Game game;
    // A green 4 x 4 sprite in an 8 x 8 panel appended to the row, and a
    // second one inserted into panel "a", whose sprite has order 10.
    const Expr panel = Json("{'width':8,'height':8,'layerElements':[{'type':'Sprite','spriteIndex':1}]}");
    // Index 3 is the row's child count, so the panel is appended. Its position is read in the same
    // step without a call to calculate the layout, which shows that the insertion itself updated
    // it.
    game.step = AtStep(1, Store("p", Call("flexpanel_create_node", {panel})) +
                              Do(Call("flexpanel_node_insert_child", {Call("layer_get_flexpanel_node", {Str("hud")}), Global("p"), Int(3)})) +
                              Store("r", Call("flexpanel_node_layout_get_position", {Global("p"), Bool(false)})) +
                              Print("appended", {Member(Global("r"), "left"), Member(Global("r"), "top")}) +
                              Store("q", Call("flexpanel_create_node", {panel})) +
                              Do(Call("flexpanel_node_insert_child", {PanelNamed("hud", "a"), Global("q"), Int(0)})) +
                              Store("s", Call("flexpanel_node_get_struct", {Global("q")})) +
                              Print("order", {Member(Element(Global("s"), "layerElements", 0), "elementOrder")}));
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The row already ends at 32 + 16 + 8 = 56, where the new panel begins. The element inserted
    // into panel "a" gets one less than the order 10 of the sprite there, hence 9.
    EXPECT_TRUE(LinesInOrder(run.output, {"appended 56 0", "order 9"})) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    // The first two points are opposite corners of the 4 x 4 sprite, and the third is the first
    // column past it. The sprite therefore keeps its own size inside the 8 x 8 panel.
    EXPECT_EQ(image.At(56, 0), kGreen);
    EXPECT_EQ(image.At(59, 3), kGreen);
    EXPECT_EQ(image.At(60, 0), kBlack);
}

TEST(UILayersPrograms, DeletingALayersRootEndsTheRunWithItsMessage)
{
    Game game;
    // The deletion runs in the controller's Create event, so the layer and its root must already
    // exist by then.
    game.create = Do(Call("flexpanel_delete_node", {Call("layer_get_flexpanel_node", {Str("hud")})}));
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("The root node of a UI layer cannot be deleted"), std::string::npos) << run.output;
}

TEST(UILayersPrograms, TheChunkIsCheckedAndOddRecordsSkipped)
{
    datafile::UINode odd;
    odd.kind = 0;
    odd.name = "odd";
    datafile::UINode unknown;
    unknown.kind = 9;
    odd.children = {unknown};
    // Copied for its kind and name; the children are then replaced, so this layer fails on its
    // nesting and not on the unknown kind.
    datafile::UINode looped = odd;
    looped.children = {Panel("x", 4, 4)};
    looped.children[0].containsItself = true;
    std::vector<std::optional<datafile::UINode>> badCode = Layers(), badVariables = Layers();
    // Both edits hit the "dot" element in panel "c". These runs add neither spare codes nor a
    // Create event for "dot", so the table has 3 entries and the message reads "99 of 3". Another
    // fixed code in RunGame would change that text.
    badCode[0]->children[2].children[0].creationCode = 99;
    badVariables[0]->children[2].children[0].variablesCode = 99;
    // A row with exit code 0 expects the game to start and its Create event to print; a row with
    // exit code 1 expects loading to stop with the error report.
    const struct {
        const char* name;
        std::vector<std::optional<datafile::UINode>> layers;
        int exitCode;
        std::vector<std::string> lines;
        const char* named = ""; // text the output holds besides the lines
    } cases[] = {
        {"no layers", {}, 0, {"hud undefined"}},
        {"an absent entry and an unknown kind", {std::nullopt, odd}, 0, {"Unexpected node type 9 in UILR chunk", "hud undefined", "odd 0"}},
        {"a record inside itself", {looped}, 1, {"ERROR!!! :: Error on load", "UILR: layer entry 0: a node record contains itself"}},
        {"a creation code outside the table", badCode, 1, {"ERROR!!! :: Error on load"}, "creation code names code entry 99 of 3"},
        {"a variables code outside the table", badVariables, 1, {"ERROR!!! :: Error on load"}, "variables code names code entry 99 of 3"},
    };
    for (const auto& c : cases) {
        Game game;
        game.layers = c.layers;
        // The second print is added only for the row that has an "odd" layer and starts: the first
        // row has no layers, and the others fail during loading. Its "odd 0" shows that the layer
        // is kept while the unknown element does not count as a child node.
        game.create = Print("hud", {Call("layer_get_flexpanel_node", {Str("hud")})}) +
                      (c.exitCode == 0 && c.layers.size() > 1
                           ? Print("odd", {Call("flexpanel_node_get_num_children", {Call("layer_get_flexpanel_node", {Str("odd")})})})
                           : std::string());
        TempFolder folder;
        const ProgramRun run = RunGame(folder, game);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << c.name << "\n" << run.output;
    }
}

// A placed instance takes the record's id and keeps its codes without
// running them; its element's struct runs the variables code on a new
// struct. An inserted instance gets its variables before its create event.
TEST(UILayersPrograms, InstanceElementsKeepTheirIdCodesAndVariables)
{
    Game game;
    // A reference, so the changes below go straight into the layer that RunGame writes.
    datafile::UINode& dot = game.layers[0]->children[2].children[0];
    // This id is far from 100002, which the instance would otherwise receive, so finding it in the
    // script shows that it came from the record.
    dot.instanceId = 100050;
    // Entries 3 and 4 are the two spare codes below, in that order, after the controller's entries
    // 0 to 2.
    dot.creationCode = 3;
    dot.variablesCode = 4;
    // The second code stores 3 in hp on whatever it runs on, through scope -1, where the counter
    // code uses -5 for globals.
    game.spareCodes = {Print("creation code ran", {}), Int(3).code + "pop.v.v $hp$ {imm=-1 noindex}\n"};
    const Expr hp{"push.v $hp$ {imm=-1 noindex}\n"};
    // Printing hp from the Create event proves the order for the inserted instance: the expected 7
    // can only be there if the variables were set first.
    game.dotCreate = Print("dot create", {hp});
    const Expr panel = Json("{'width':8,'height':8,'layerElements':[{'type':'Instance','instanceObjectIndex':1,'instanceVariables':{'hp':7}}]}");
    const Expr placed = Member(Element(Call("flexpanel_node_get_struct", {PanelNamed("hud", "c")}), "layerElements", 0), "instanceVariables");
    game.step = AtStep(1, Print("placed", {Call("instance_exists", {Int(100050)}),
                                           Call("variable_instance_exists", {Int(100050), Str("hp")})}) +
                              Print("vars", {Call("json_stringify", {placed})}) +
                              Store("p", Call("flexpanel_create_node", {panel})) +
                              Do(Call("flexpanel_node_insert_child", {Call("layer_get_flexpanel_node", {Str("hud")}), Global("p"), Int(3)})) +
                              Print("kept", {Call("json_stringify", {Member(Element(Call("flexpanel_node_get_struct", {Global("p")}),
                                                                                    "layerElements", 0),
                                                                            "instanceVariables")})}));
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The placed instance exists but has no hp, giving "1 0", while reading its struct yields hp =
    // 3 from the variables code. The inserted one prints 7 in its Create event, and its struct
    // still holds that value afterwards.
    EXPECT_TRUE(LinesInOrder(run.output, {"placed 1 0", "vars {\"hp\":3.0}", "dot create 7", "kept {\"hp\":7.0}"})) << run.output;
    // The line must be missing from the whole output, since the creation code of a placed element
    // is stored but not run.
    EXPECT_EQ(run.output.find("creation code ran"), std::string::npos) << run.output;
}

} // namespace ui_layers_programs


namespace ui_layers_programs {

// Each row runs its body in a try and prints its label with "none" or the
// message it raised; the rows share the globals n1, n2 and the layer root.
TEST(UILayersPrograms, FlexPanelBuiltinsRefuseBadRequestsWithTheirMessages)
{
    const Expr n1 = Global("n1"), n2 = Global("n2");
    const Expr root = Call("layer_get_flexpanel_node", {Str("hud")});
    // The rows run in one script and build on each other, so their order matters. "past" needs n1
    // empty, "append" puts n2 into n1, and "again" and "cycle" rely on that link. "delete" then
    // removes n2, which "delete again" needs, and leaves n1 with no children for the last line.
    const struct {
        const char* label;
        std::string body;
    } rows[] = {
        {"past", Do(Call("flexpanel_node_insert_child", {n1, n2, Int(1)}))},
        {"append", Do(Call("flexpanel_node_insert_child", {n1, n2, Int(0)}))},
        {"again", Do(Call("flexpanel_node_insert_child", {n1, n2, Int(0)}))},
        {"cycle", Do(Call("flexpanel_node_insert_child", {n2, n1, Int(0)}))},
        {"self", Do(Call("flexpanel_node_insert_child", {n1, n1, Int(0)}))},
        {"layer root", Do(Call("flexpanel_node_insert_child", {n2, root, Int(0)}))},
        {"margin edge", Do(Call("flexpanel_node_style_set_margin", {n1, Int(9), Int(5)}))},
        {"padding unit", Do(Call("flexpanel_node_style_set_padding", {n1, Int(0), Int(5), Int(3)}))},
        {"scale", Do(Call("flexpanel_set_rounding_scale", {Int(-1)}))},
        {"short call", Do(Call("flexpanel_node_style_set_width", {n1}))},
        {"delete", Do(Call("flexpanel_delete_node", {n2}))},
        {"delete again", Do(Call("flexpanel_delete_node", {n2}))},
        {"misspelt", Do(Call("flexpanel_create_node", {Json("{'widht':100}")}))},
        {"not json", Do(Call("flexpanel_create_node", {Str("{oops")}))},
        {"calculate", Do(Call("flexpanel_calculate_layout", {}))},
        {"measure", Do(Call("flexpanel_node_set_measure_function", {n1, Str("f")}))},
    };
    // The try records count from the start of the Create code, which sets n
    // first.
    const std::string start = Store("n", Int(0));
    // The prefix that RunGame puts before the create code is included while the script is built,
    // so that the positions in the try records come out right. It must stay identical to the one
    // used there.
    std::string code = start + Store("n1", Call("flexpanel_create_node", {})) + Store("n2", Call("flexpanel_create_node", {}));
    int i = 0;
    // Each pass takes the whole script so far and returns it extended by one guarded row. The
    // numbered labels, end0 to end15, keep the rows' jump targets apart.
    for (const auto& row : rows) code = PrintCaughtMessage(code, row.body, row.label, "end" + std::to_string(i++));
    // The prefix is cut off again because RunGame adds it itself; keeping it would shift every try
    // record. The closing print shows that the refused scale of -1 left the rounding scale at 1.
    code = code.substr(start.size()) + Print("children", {Call("flexpanel_node_get_num_children", {n1}), Call("flexpanel_get_rounding_scale", {})});
    Game game;
    game.create = code;
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"past cannot insert child at index 1, only 0 children in this node",
                                          "append none",
                                          "again cannot insert child that is already added to another flexpanel node",
                                          "cycle cannot insert a flexpanel node into itself or its own subtree",
                                          "self cannot insert a flexpanel node into itself or its own subtree",
                                          "layer root cannot insert the root node of a UI layer into another flexpanel node",
                                          "margin edge flexpanel_node_style_set_margin() - invalid edge parameter value",
                                          "padding unit flexpanel_node_style_set_padding() - invalid unit parameter value",
                                          "scale rounding scale factor must be a finite non-negative number",
                                          "short call flexpanel_node_style_set_width: expected at least 3 arguments, got 1",
                                          "delete none",
                                          "delete again Flexpanel node has already been deleted",
                                          "misspelt unknown flexpanel style key widht",
                                          "calculate flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in ",
                                          "measure Unable to set measure function on flexpanel node",
                                          "children 0 1"}))
        << run.output;
    // Only the beginning of this message is checked, so the parser's own wording after the dash
    // may vary.
    EXPECT_NE(run.output.find("not json json parsing error - "), std::string::npos) << run.output;
}

// Styles read from struct members and written back; layouts read relative
// to the parent or to the root.
TEST(UILayersPrograms, StylesAndPositionsReadBackAsWorkedOutByHand)
{
    const Expr n = Global("s");
    const Expr tree = Global("t");
    const auto member = [](const Expr& e, const char* name) { return Member(e, name); };
    // The first line pairs values with units, where 1 is points, 2 percent and 3 auto. An
    // automatic width reads back as unit 3, but an automatic minimum width as 0 points; "12px"
    // becomes 12 with unit 1 and "10%" becomes 10 with unit 2. The struct returns the JSON member
    // "position" under the name "positionType" and leaves out the wrap style set to "initial".
    std::string code =
        Store("s", Call("flexpanel_create_node", {Json("{'width':'auto','minWidth':'auto','height':'12px','maxHeight':12,"
                                                       "'marginLeft':'10%','flexWrap':'initial','alignItems':'initial',"
                                                       "'position':'absolute','alignContent':'center'}")})) +
        Store("w", Call("flexpanel_node_style_get_width", {n})) + Store("mw", Call("flexpanel_node_style_get_min_width", {n})) +
        Store("h", Call("flexpanel_node_style_get_height", {n})) + Store("ml", Call("flexpanel_node_style_get_margin", {n, Int(0)})) +
        Print("styles", {member(Global("w"), "unit"), member(Global("mw"), "value"), member(Global("mw"), "unit"), member(Global("h"), "value"),
                         member(Global("h"), "unit"), member(Global("ml"), "value"), member(Global("ml"), "unit"),
                         Call("flexpanel_node_style_get_flex_wrap", {n}), Call("flexpanel_node_style_get_align_items", {n}),
                         Call("flexpanel_node_style_get_position_type", {n})}) +
        Do(Call("flexpanel_node_style_set_align_items", {n, Int(5)})) + Store("st", Call("flexpanel_node_get_struct", {n})) +
        Print("written", {member(Global("st"), "alignItems"), member(Global("st"), "alignContent"), member(Global("st"), "width"),
                          member(Global("st"), "marginLeft"), member(Global("st"), "positionType"),
                          Call("variable_struct_exists", {Global("st"), Str("flexWrap")})}) +
        Print("fresh", {Call("json_stringify", {Call("flexpanel_node_get_struct", {Call("flexpanel_create_node", {})})})}) +
        Store("t", Call("flexpanel_create_node", {Json("{'width':100,'height':100,'padding':10,'nodes':[{'width':50,'height':50,"
                                                       "'padding':5,'nodes':[{'width':10,'height':10}]}]}")})) +
        Do(Call("flexpanel_calculate_layout", {tree})) +
        Store("g", Call("flexpanel_node_get_child", {Call("flexpanel_node_get_child", {tree, Int(0)}), Int(0)})) +
        Store("abs", Call("flexpanel_node_layout_get_position", {Global("g"), Bool(false)})) +
        Store("rel", Call("flexpanel_node_layout_get_position", {Global("g")})) +
        Print("grandchild", {member(Global("abs"), "left"), member(Global("abs"), "top"), member(Global("rel"), "left"),
                             member(Global("rel"), "top"), member(Global("rel"), "right")}) +
        Store("sample", Call("flexpanel_create_node", {Json("{'width':250,'height':475,'padding':10,'nodes':[{'flex':1,'rowGap':10,"
                                                            "'nodes':[{'height':60},{'flex':1,'marginInline':10},{'flex':2,'marginInline':10},"
                                                            "{'position':'absolute','width':'100%','bottom':0,'height':64,"
                                                            "'flexDirection':'row','alignItems':'center','justifyContent':'space-around',"
                                                            "'nodes':[{'width':40,'height':40},{'width':40,'height':40}]}]}]}")})) +
        Do(Call("flexpanel_calculate_layout", {Global("sample")})) +
        Store("bar", Call("flexpanel_node_get_child", {Call("flexpanel_node_get_child", {Global("sample"), Int(0)}), Int(3)})) +
        Store("box", Call("flexpanel_node_layout_get_position", {Call("flexpanel_node_get_child", {Global("bar"), Int(1)}), Bool(false)})) +
        Print("sample box", {member(Global("box"), "left"), member(Global("box"), "top")});
    // The grandchild lies at 10 + 5 = 15 from the root, the sum of both paddings, but at 5 from
    // its parent. Its right distance is what remains of the parent's width: 50 - 5 - 10 = 35.
    Game game;
    game.create = code;
    TempFolder folder;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // For the sample box, the padding leaves 230 x 455 inside. The bar's top is 10 + 455 - 64 =
    // 401, and centring a 40 high box in 64 adds 12, giving 413. Across, 230 - 80 = 150 is shared
    // as 75 per box, half on each side, so the second starts at 10 + 37.5 + 40 + 75 = 162.5, which
    // is rounded to 163.
    EXPECT_TRUE(LinesInOrder(run.output, {"styles 3 0 1 12 1 10 2 0 4 2", "written  center auto 10% absolute 0", "fresh {}",
                                          "grandchild 15 15 5 5 35", "sample box 163 413"}))
        << run.output;
}

} // namespace ui_layers_programs
