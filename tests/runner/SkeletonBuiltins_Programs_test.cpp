// The skeleton built-ins end to end in `quarnel`: an instance of a skeleton
// sprite (body, arm on its own bone, a bounding box, a spare slot; three
// animations at a game speed of 40) whose step drives its tracks, makes
// attachments from a bitmap sprite, combines skins, colours slots, reads
// and moves bones and reads its bounds, printing every answer; an instance
// of a bitmap sprite gets the defaults; every instance built-in run with a
// struct as self raises the instance-context error. The draw event draws
// the skeleton by time, its outlines and a copy of the instance into a
// surface whose PNG is compared with an image worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"
#include "runner/SkeletonPage.h"

namespace skeleton_builtins_programs {

constexpr int kSide = 64;

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
Expr Sprite(int index) { return Int(index); }
Expr Find(const Expr& list, int i) { return Call("ds_list_find_value", {list, Int(i)}); }
Expr Key(const Expr& map, const std::string& key) { return Call("ds_map_find_value", {map, Str(key)}); }
Expr Has(const Expr& map, const std::string& key) { return Call("ds_map_exists", {map, Str(key)}); }
Expr Sk(const std::string& name, const std::vector<Expr>& args) { return Call("skeleton_" + name, args); }
Expr Pos(int track, double position)
{
    return {Sk("animation_set_position", {Int(track), Real(position)}).code + "popz.v\n" + Sk("animation_get_frame", {Int(track)}).code};
}
// The list's items as one printed line.
std::string PrintList(const std::string& label, const Expr& list, int count)
{
    std::vector<Expr> items = {Call("ds_list_size", {list})};
    for (int i = 0; i < count; ++i) items.push_back(Find(list, i));
    return Print(label, items);
}
// The values computed first, then printed: console lines they write come
// before the printed line instead of inside it.
std::string PrintAfter(const std::string& label, const std::vector<Expr>& values)
{
    std::string code;
    std::vector<Expr> stored;
    for (size_t i = 0; i < values.size(); ++i) {
        code += Store("v" + std::to_string(i), values[i]);
        stored.push_back(Global("v" + std::to_string(i)));
    }
    return code + Print(label, stored);
}
std::string Fresh(const std::string& name) { return Store(name, Call("ds_list_create", {})); }

const Expr kList = Global("l");
const Expr kMap = Global("m");

// Every instance built-in, with its registered argument count.
const std::vector<std::pair<std::string, int>> kInstanceBuiltins = {
    {"skeleton_animation_get", 0},           {"skeleton_animation_get_ext", 1},        {"skeleton_animation_set", 1},
    {"skeleton_animation_set_ext", 2},       {"skeleton_animation_mix", 3},            {"skeleton_animation_clear", 1},
    {"skeleton_animation_get_frame", 1},     {"skeleton_animation_set_frame", 2},      {"skeleton_animation_get_position", 1},
    {"skeleton_animation_set_position", 2},  {"skeleton_animation_is_finished", 1},    {"skeleton_animation_is_looping", 1},
    {"skeleton_animation_get_duration", 1},  {"skeleton_animation_get_frames", 1},     {"skeleton_animation_get_event_frames", 2},
    {"skeleton_attachment_create", 8},       {"skeleton_attachment_create_colour", 10}, {"skeleton_attachment_create_color", 10},
    {"skeleton_attachment_replace", 8},      {"skeleton_attachment_replace_colour", 10}, {"skeleton_attachment_replace_color", 10},
    {"skeleton_attachment_destroy", 1},      {"skeleton_attachment_exists", 1},        {"skeleton_attachment_get", 2},
    {"skeleton_attachment_set", 2},          {"skeleton_skin_create", 2},              {"skeleton_skin_get", 2},
    {"skeleton_skin_set", 2},                {"skeleton_slot_alpha_get", 1},           {"skeleton_slot_colour_get", 1},
    {"skeleton_slot_color_get", 1},          {"skeleton_slot_colour_set", 3},          {"skeleton_slot_color_set", 3},
    {"skeleton_slot_data_instance", 1},      {"skeleton_bone_data_get", 2},            {"skeleton_bone_data_set", 2},
    {"skeleton_bone_state_get", 2},          {"skeleton_bone_state_set", 2},           {"skeleton_find_slot", 3},
    {"skeleton_get_num_bounds", 0},          {"skeleton_get_bounds", 1},               {"skeleton_get_minmax", 0},
    {"skeleton_collision_draw_set", 1},
};

// Each built-in called inside try { with (struct) ... } catch, printing
// "context <message>".
std::string StructContextCalls()
{
    std::string code = Store("s", Call("@@NewQNLObject@@", {}));
    for (size_t i = 0; i < kInstanceBuiltins.size(); ++i) {
        const auto& [name, count] = kInstanceBuiltins[i];
        const std::string n = std::to_string(i);
        const std::string with = Global("s").code + "pushenv wend" + n + " {flag23}\nwbody" + n + ": " +
                                 Do(Call(name, std::vector<Expr>(size_t(count), Int(0)))) + "wend" + n + ": popenv wbody" + n + "\n";
        code = PrintCaughtMessage(code, with, "context", "tend" + n);
    }
    return code;
}

std::string TracksStep()
{
    return Print("set", {Sk("animation_set", {Str("walk")})}) +
           Print("get", {Sk("animation_get", {}), Sk("animation_get_ext", {Int(1)}), Sk("animation_get_ext", {Int(0)})}) +
           Print("frames", {Pos(0, 1.25), Pos(0, -0.25), Pos(0, 1)}) +
           Do(Sk("animation_set_frame", {Int(0), Int(20)})) + Print("position", {Sk("animation_get_position", {Int(0)})}) +
           PrintAfter("lengths", {Sk("animation_get_frames", {Str("run")}), Sk("animation_get_duration", {Str("run")}),
                             Sk("animation_get_frames", {Str("nope")}), Sk("animation_get_duration", {Str("walk")})}) +
           PrintAfter("events", {Sk("animation_get_event_frames", {Str("walk"), Str("ping")}), Sk("animation_get_event_frames", {Str("walk"), Str("nope")}),
                            Sk("animation_get_event_frames", {Str("run"), Str("ping")}), Sk("animation_get_event_frames", {Str("idle"), Str("ping")}),
                            Sk("animation_get_event_frames", {Str("nope"), Str("ping")})}) +
           Print("loops", {Sk("animation_is_looping", {Int(0)}), Sk("animation_is_looping", {Int(-1)}), Sk("animation_is_finished", {Int(0)})}) +
           Print("ext", {Sk("animation_set_ext", {Str("run"), Int(1), Bool(false)}), Sk("animation_get_ext", {Int(1)}),
                         Sk("animation_is_looping", {Int(1)})}) +
           Do(Sk("animation_clear", {Int(1)})) + Print("cleared", {Sk("animation_get_ext", {Int(1)})}) +
           Print("mix", {Sk("animation_mix", {Str("walk"), Str("run"), Real(0.5)})}) + Fresh("l") +
           Do(Sk("animation_list", {Sprite(0), kList})) + PrintList("animations", kList, 3);
}

std::string ListsStep()
{
    return Fresh("l") + Do(Sk("bone_list", {Sprite(0), kList})) + PrintList("bones", kList, 2) + Fresh("l") +
           Do(Sk("skin_list", {Sprite(0), kList})) + PrintList("skins", kList, 2) + Fresh("l") + Do(Sk("slot_list", {Sprite(0), kList})) +
           PrintList("slots", kList, 4) + Fresh("l") + Print("slotdata", {Sk("slot_data", {Sprite(0), kList})}) +
           Print("slot0", {Key(Find(kList, 0), "name"), Key(Find(kList, 0), "bone"), Key(Find(kList, 0), "attachment"),
                           Key(Find(kList, 3), "attachment")}) +
           Fresh("l") + Do(Sk("find_slot", {Int(32), Int(32), kList})) + PrintList("hits centre", kList, 2) +
           Do(Sk("find_slot", {Int(44), Int(32), kList})) + PrintList("hits arm", kList, 1) + Do(Sk("find_slot", {Int(2), Int(2), kList})) +
           PrintList("hits none", kList, 0);
}

std::string BoundsStep()
{
    return Print("bounds", {Sk("get_num_bounds", {}), Sk("get_bounds", {Int(0)}), Sk("get_bounds", {Int(-1)}), Sk("get_bounds", {Int(1)}),
                            Sk("get_minmax", {})}) +
           Print("collision", {Sk("collision_draw_set", {Bool(false)})});
}

std::string SkinsStep()
{
    const std::string mixed = Store("mix", Sk("skin_create", {Str("mix"), Array({Str("alt"), Str("ghost")})}));
    return Print("skin", {Sk("skin_get", {})}) + mixed + Print("skinset", {Sk("skin_set", {Global("mix")}), Sk("skin_get", {})}) +
           Print("skinname", {Sk("skin_set", {Str("nope")}), Sk("skin_get", {}), Sk("skin_set", {Str("default")}), Sk("skin_get", {})});
}

std::string AttachmentsStep()
{
    const Expr hat = Sprite(1), vec = Sprite(2);
    auto create = [&](const std::string& form, const Expr& name, const Expr& sprite, int frame, int x, int y) {
        return Sk(form, {name, sprite, Int(frame), Int(x), Int(y), Int(1), Int(1), Int(0)});
    };
    return PrintAfter("create", {create("attachment_create", Str("hat"), hat, 0, 0, 0), create("attachment_create", Str("bad"), vec, 0, 0, 0),
                            create("attachment_create", Str("neg"), hat, -1, 0, 0)}) +
           Print("exists", {Sk("attachment_exists", {Str("hat")}), Sk("attachment_exists", {Str("bad")})}) +
           Print("onarm", {Sk("attachment_set", {Str("arm"), Str("hat")}), Sk("attachment_get", {Str("arm"), Int(0)})}) +
           Print("replace", {create("attachment_replace", Str("hat"), hat, 0, 2, 2), Sk("attachment_get", {Str("arm"), Int(0)})}) +
           Print("cleared", {Sk("attachment_set", {Str("body"), Int(-1)}), Sk("attachment_get", {Str("body"), Int(0)})}) +
           Print("bysprite", {Sk("attachment_set", {Str("extra"), hat}), Sk("attachment_set", {Str("extra"), hat}),
                              Sk("attachment_get", {Str("extra"), Int(0)}), Sk("attachment_exists", {Str("spr_hat")})}) +
           Do(Sk("attachment_destroy", {Str("nope")})) + Fresh("l") + Print("instancedata", {Sk("slot_data_instance", {kList})}) +
           Print("now", {Key(Find(kList, 0), "attachment"), Key(Find(kList, 1), "attachment"), Key(Find(kList, 3), "attachment")});
}

std::string SlotsStep()
{
    auto colour = [](const char* slot) { return Sk("slot_colour_get", {Str(slot)}); };
    return Print("colour", {colour("body"), Sk("slot_colour_set", {Str("body"), Int(255), Real(0.5)}), colour("body"),
                            Sk("slot_alpha_get", {Str("body")}), colour("nope"), Sk("slot_alpha_get", {Str("nope")}),
                            Sk("slot_color_set", {Str("arm"), Int(0xFF0000), Int(1)}), Sk("slot_color_get", {Str("arm")})});
}

// The bone moves are undone by the next pose, which starts from the setup pose.
std::string BonesStep()
{
    const std::string map = Store("m", Call("ds_map_create", {}));
    auto set = [&](const std::string& key, int value) { return Do(Call("ds_map_replace", {kMap, Str(key), Int(value)})); };
    return map + Print("rootdata", {Sk("bone_data_get", {Str("root"), kMap}), Key(kMap, "parent"), Key(kMap, "length"), Key(kMap, "x")}) +
           Print("armdata", {Sk("bone_data_get", {Str("arm"), kMap}), Key(kMap, "parent"), Key(kMap, "x")}) +
           Print("armstate", {Sk("bone_state_get", {Str("arm"), kMap}), Key(kMap, "x"), Key(kMap, "worldX"), Key(kMap, "worldY"),
                              Key(kMap, "parent"), Key(kMap, "worldScaleX")}) +
           Print("rootstate", {Sk("bone_state_get", {Str("root"), kMap}), Has(kMap, "parent"), Key(kMap, "worldX")}) +
           Print("missing", {Sk("bone_state_get", {Str("nope"), kMap}), Sk("bone_data_get", {Str("root"), Int(999)})}) +
           Do(Call("ds_map_clear", {kMap})) + set("worldX", 44) + Print("moved", {Sk("bone_state_set", {Str("arm"), kMap})}) +
           Print("armmoved", {Sk("bone_state_get", {Str("arm"), kMap}), Key(kMap, "x"), Key(kMap, "worldX")}) +
           Do(Call("ds_map_clear", {kMap})) + set("worldX", 36) + Do(Sk("bone_state_set", {Str("root"), kMap})) +
           Do(Call("ds_map_clear", {kMap})) + set("worldX", 40) + Do(Sk("bone_state_set", {Str("root"), kMap})) +
           Print("rootmoved", {Sk("bone_state_get", {Str("root"), kMap}), Key(kMap, "x"), Key(kMap, "worldX")}) +
           Do(Call("ds_map_clear", {kMap})) + set("x", 0) + Do(Sk("bone_state_set", {Str("root"), kMap})) +
           Print("rootback", {Sk("bone_state_get", {Str("root"), kMap}), Key(kMap, "x"), Key(kMap, "worldX")});
}

// After the box leaves its slot there are no bounds.
std::string NoBoundsStep()
{
    return Do(Sk("attachment_set", {Str("hit"), Int(-1)})) + Print("nobounds", {Sk("get_num_bounds", {}), Sk("get_minmax", {})});
}

std::string DefaultsCreate()
{
    const std::string defaults = Print("defaults", {Sk("animation_get_frame", {Int(0)}), Sk("animation_is_finished", {Int(0)}), Sk("animation_get", {}),
                              Sk("animation_set", {Str("walk")}), Sk("get_minmax", {}), Sk("get_bounds", {Int(0)}),
                              Sk("animation_get_event_frames", {Str("walk"), Str("ping")}), Sk("slot_colour_get", {Str("body")})});
    // A try's catch offset counts from the code's start: what comes before it is passed in.
    return PrintCaughtMessage(PrintCaughtMessage(defaults + Fresh("l"), Do(Sk("animation_list", {Sprite(1), kList})), "notskeleton", "t1"),
                              Do(Sk("animation_list", {Sprite(0), Int(999)})), "nolist", "t2");
}

std::string When(int frame, const std::string& code)
{
    const std::string skip = "not" + std::to_string(frame);
    return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}

std::string SurfaceDraw()
{
    const Expr surface = Global("surf");
    auto draw = [](const std::string& name, std::vector<Expr> args) { return Do(Call(name, std::move(args))); };
    auto placed = [](std::vector<Expr> head, int x, int y, std::vector<Expr> tail) {
        for (Expr e : std::vector<Expr>{Int(x), Int(y), Int(1), Int(1), Int(0)}) head.push_back(e);
        for (Expr& e : tail) head.push_back(e);
        return head;
    };
    return Store("surf", Call("surface_create", {Int(kSide), Int(kSide)})) + draw("surface_set_target", {surface}) +
           draw("draw_clear", {Int(0)}) +
           draw("draw_skeleton_time", placed({Sprite(0), Str("walk"), Str("default"), Int(0)}, 16, 16, {Int(0xFFFFFF), Int(1)})) +
           draw("draw_skeleton_time", placed({Sprite(0), Str("idle"), Str("default"), Int(5)}, 48, 12, {Int(0xFFFFFF), Int(1)})) +
           draw("draw_set_colour", {Int(0x00FF00)}) +
           draw("draw_skeleton_collision", placed({Sprite(0), Str("walk"), Int(0)}, 48, 48, {Int(0x0000FF)})) +
           Print("bitmapdraw", {Call("draw_skeleton", placed({Sprite(1), Str("walk"), Str("default"), Int(0)}, 48, 16, {Int(0xFFFFFF), Int(1)}))}) +
           draw("draw_skeleton_instance", placed({Int(100001), Str("run"), Str("default"), Int(0)}, 16, 48, {Int(0xFFFFFF), Int(1)})) +
           draw("draw_skeleton_instance", placed({Int(12345), Str("run"), Str("default"), Int(0)}, 16, 48, {Int(0xFFFFFF), Int(1)})) +
           draw("surface_reset_target", {}) + draw("surface_save", {surface, Str("skel.png")}) +
           draw("draw_skeleton", placed({Sprite(0), Str("run"), Str("default"), Int(0)}, 32, 32, {Int(0xFFFFFF), Int(1)})) +
           Print("drawn", {Sk("animation_get", {})});
}

class SkeletonBuiltinsPrograms : public testing::Test {
protected:
    // Sprite 0 the skeleton, 1 "spr_hat" a 4 x 4 blue bitmap (origin 2, 2),
    // 2 a vector sprite; object 0 shows the skeleton at (32, 32), object 1
    // the hat at (8, 8).
    void WriteGame(const std::string& skeletonCreate, const std::string& skeletonStep, const std::string& draw, const std::string& plainCreate,
                   const std::string& plainDraw = "", const char* skeletonJson = kBodyArmSkeleton, const std::string& animationUpdate = "",
                   const std::string& animationEvent = "")
    {
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.windowWidth = general.windowHeight = kSide;
        general.roomOrder = {0};
        general.lastObjectId = 100002; // the placed instances'
        AddMinimalGame(file, general);
        const std::vector<datafile::Label> entries = AddSkeletonPage(file, kBlue);
        // Its frames count at the game speed.
        const datafile::SpriteRecord skel = SkeletonSpriteRecord(SkeletonOnPage(skeletonJson), 30, 1);
        const datafile::SpriteRecord hatSprite = HatSpriteRecord();
        datafile::SpriteRecord vector;
        vector.name = "spr_vec";
        vector.version = 3;
        vector.kind = 3;
        datafile::Sprites_AddChunk(file, {skel, hatSprite, vector}, entries);

        const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + skeletonStep +
                                 When(3, Do(Call("game_end", {}))) + "exit.i\n";
        // The given code first: the catch offsets of its tries count from the start.
        const std::string create = skeletonCreate + Store("n", Int(0)) + SetSelf("image_speed", Int(0)) +
                                   Do(Call("game_set_speed", {Int(40), Int(0)})) + "exit.i\n";
        WriteAssembledCode(file, {create, step, draw + "exit.i\n", plainCreate + "exit.i\n", plainDraw + "exit.i\n", animationUpdate + "exit.i\n",
                            animationEvent + "exit.i\n"},
                           {{"qnl_Object_obj_Create_0", 0, 0, 0, 0},
                            {"qnl_Object_obj_Step_0", 1, 0, 0, 0},
                            {"qnl_Object_obj_Draw_0", 2, 0, 0, 0},
                            {"qnl_Object_obj_plain_Create_0", 3, 0, 0, 0},
                            {"qnl_Object_obj_plain_Draw_0", 4, 0, 0, 0},
                            {"qnl_Object_obj_Other_58", 5, 0, 0, 0},
                            {"qnl_Object_obj_Other_59", 6, 0, 0, 0}},
                           1);
        datafile::ObjectRecord obj;
        obj.name = "obj";
        obj.sprite = 0;
        obj.events = {{0, 0, 0}, {3, 0, 1}, {8, 0, 2}};
        if (!animationUpdate.empty()) obj.events.push_back({7, 58, 5});
        if (!animationEvent.empty()) obj.events.push_back({7, 59, 6});
        datafile::ObjectRecord plain;
        plain.name = "obj_plain";
        plain.sprite = 1;
        plain.events = {{0, 0, 3}, {8, 0, 4}};
        datafile::Objects_AddChunk(file, {obj, plain}, 17);
        datafile::RoomRecord room;
        room.width = room.height = kSide;
        room.instances = {PlacedInstance(0, 100001, 32, 32), PlacedInstance(1, 100002, 8, 8)};
        datafile::Rooms_AddChunk(file, {room});
        file.WriteTo(folder.File("game.win"));
    }
    ProgramRun Run() { return RunSkeletonGame(folder); }
    TempFolder folder;
};

TEST_F(SkeletonBuiltinsPrograms, TracksAttachmentsSkinsSlotsBonesAndBoundsAnswerAsScriptsAsk)
{
    const std::string step = When(1, TracksStep() + ListsStep() + BoundsStep() + SkinsStep() + AttachmentsStep() + SlotsStep() + BonesStep() +
                                         NoBoundsStep());
    WriteGame("", step, "", DefaultsCreate());
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::vector<std::string> expected = {
        "defaults -1 0  0 [ 0,0,0,0 ] [ 0,\"\" ] [ -1 ] -1",
        "notskeleton skeleton_animation_list: Sprite is not a Skeleton",
        "nolist Data structure with index does not exist.",
        "set 1",
        "get walk  walk",
        "frames 10 30 0",
        "position 0.50",
        "lengths 60 1.50 0 1",
        "events [ 10,40 ] [ -1 ] [ -1 ] [ -1 ] [ -1 ]",
        "loops 1 0 0",
        "ext 1 run 0",
        "cleared ",
        "mix 1",
        "animations 3 walk run idle",
        "bones 2 root arm",
        "skins 2 default alt",
        "slots 4 body arm hit extra",
        "slotdata 1",
        "slot0 body root red (none)",
        "hits centre 2 hit body",
        "hits arm 1 arm",
        "hits none 0",
        "bounds 1 [ 4,\"box\",24,40,40,40,40,24,24,24 ] [ 0,\"\" ] [ 0,\"\" ] [ 24,24,40,40 ]",
        "collision 1",
        "skin default",
        "skinset -1 mix",
        "skinname 1 mix 1 default",
        "create 1 -1 -1",
        "exists 1 0",
        "onarm 1 hat",
        "replace 1 hat",
        "cleared 1 ",
        "bysprite 1 1 spr_hat 1",
        "instancedata 1",
        "now (none) hat spr_hat",
        "colour 4294967295 1 4278190335 0.50 4294967295 1 1 4294901760",
        "rootdata 1  3 0",
        "armdata 1 root 8",
        "armstate 1 8 40 32 root 1",
        "rootstate 1 0 32",
        "missing 0 0",
        "moved 1",
        "armmoved 1 12 44",
        "rootmoved 1 8 40",
        "rootback 1 0 32",
        "nobounds 0 [ 0,0,0,0 ]",
    };
    EXPECT_EQ(LinesStartingWith(run.output, {"defaults", "notskeleton", "nolist", "set", "get", "frames", "position", "lengths", "events", "loops",
                                             "ext", "cleared", "mix", "animations", "bones", "skins", "slots", "slotdata", "slot0", "hits",
                                             "bounds", "collision", "skin", "create", "exists", "onarm", "replace", "bysprite", "instancedata",
                                             "now", "colour", "rootdata", "armdata", "armstate", "rootstate", "missing", "moved", "armmoved",
                                             "rootmoved", "rootback", "nobounds"}),
              expected)
        << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"WARNING: Could not find animation \"nope\"", "WARNING: Could not find event with name \"nope\" in animation \"walk\"",
                                          "WARNING: Could not find any events in animation \"run\"", "WARNING: Animation \"idle\" has no timelines",
                                          "WARNING: Could not find animation \"nope\"", "Skin ghost not found in skeleton",
                                          "ERROR: Sprite 'spr_vec' is not valid for use as an attachment (must be a bitmap)",
                                          "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'nope'"}))
        << run.output;
}

TEST_F(SkeletonBuiltinsPrograms, EveryInstanceBuiltinNeedsAnInstanceAsSelf)
{
    WriteGame(StructContextCalls(), When(1, Do(Call("game_end", {}))), "", "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    std::vector<std::string> expected;
    for (const auto& [name, count] : kInstanceBuiltins) expected.push_back("context " + name + "() must be called in an instance context");
    EXPECT_EQ(LinesStartingWith(run.output, {"context"}), expected) << run.output;
}

TEST_F(SkeletonBuiltinsPrograms, SkinCreateRefusesWhatIsNoArrayOfNames)
{
    const std::string create = PrintCaughtMessage(PrintCaughtMessage("", Do(Sk("skin_create", {Str("n"), Int(5)})), "skin", "t1"),
                                                  Do(Sk("skin_create", {Str("n"), Array({Str("default"), Int(3)})})), "skin", "t2");
    WriteGame(create, When(1, Do(Call("game_end", {}))), "", "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"skin"}),
              std::vector<std::string>({"skin skeleton_skin_create argument 2 incorrect type (number) expecting an Array",
                                        "skin skeleton_skin_create argument 2 [array element 1] incorrect type (number) expecting a String"}))
        << run.output;
}

// Both instances show one skin object; the script drops it and one
// instance changes its skin: the other still shows the skin after a
// collection, and the object is still alive.
TEST_F(SkeletonBuiltinsPrograms, ASkinObjectStaysAliveWhileAnyInstanceShowsIt)
{
    const std::string share = Store("mix", Sk("skin_create", {Str("mix"), Array({Str("alt")})})) +
                              Store("weak", Call("weak_ref_create", {Global("mix")})) + Do(Sk("skin_set", {Global("mix")})) +
                              "push.i 100002\npushenv wend\nwbody: " + Do(Sk("skin_set", {Global("mix")})) +
                              Do(Sk("skin_set", {Str("default")})) + "wend: popenv wbody\n" + Store("mix", Int(0));
    // A collection asked for runs at the frame's end.
    const std::string later = Print("kept", {Call("weak_ref_alive", {Global("weak")}), Sk("skin_get", {}),
                                                                        Sk("attachment_get", {Str("arm"), Int(0)})});
    WriteGame("", When(1, share) + When(2, Do(Call("gc_collect", {}))) + When(3, later), "", SetSelf("sprite_index", Int(0)));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"kept"}), std::vector<std::string>({"kept 1 mix green"})) << run.output;
}

TEST_F(SkeletonBuiltinsPrograms, ACustomAttachmentNameTakenTwiceEndsTheGame)
{
    auto hat = [] { return Do(Sk("attachment_create", {Str("hat"), Sprite(1), Int(0), Int(0), Int(0), Int(1), Int(1), Int(0)})); };
    WriteGame(hat() + hat(), When(1, Do(Call("game_end", {}))), "", "");
    const ProgramRun run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(folder.Read("errors.txt").find("Custom attachment with name 'hat' already exists"), std::string::npos) << folder.Read("errors.txt");
}

// The skeleton by time at (16, 16), and at (48, 12) in "idle", which has no
// length: its first frame. The body clears and the hat takes the arm and
// the spare slot in the instance's step; the copy drawn at (16, 48) shows
// both hats and no body.
// Around the outlines of the box at (48, 48) only their band is left open
// (0); so are the pixels beside the shapes' edges.
uint32_t ExpectedPixel(int x, int y)
{
    auto inBox = [&](int left, int top, int right, int bottom) { return x >= left && x <= right && y >= top && y <= bottom; };
    if (inBox(38, 38, 58, 58) && !inBox(43, 43, 53, 53)) return 0;
    auto within = [&](int left, int top, int right, int bottom) -> int {
        if (x > left && x < right - 1 && y > top && y < bottom - 1) return 1;
        return x >= left - 1 && x <= right && y >= top - 1 && y <= bottom ? -1 : 0;
    };
    const std::pair<std::array<int, 4>, uint32_t> shapes[] = {
        {{8, 8, 24, 24}, kRed}, {{24, 14, 32, 18}, kGreen}, {{40, 4, 56, 20}, kRed}, {{56, 10, 64, 14}, kGreen}, {{22, 46, 26, 50}, kBlue}, {{14, 46, 18, 50}, kBlue}};
    for (const auto& [r, colour] : shapes) {
        const int in = within(r[0], r[1], r[2], r[3]);
        if (in < 0) return 0;
        if (in > 0) return colour;
    }
    return kBlack;
}

TEST_F(SkeletonBuiltinsPrograms, DrawsByTimeOutlinesInTheDrawColourAndCopiesTheInstance)
{
    // The arm shows the hat made at the frame's corner, then the replacement
    // centred on the bone.
    auto hat = [](const std::string& form, int origin) {
        return Do(Sk(form, {Str("hat"), Sprite(1), Int(0), Int(origin), Int(origin), Int(1), Int(1), Int(0)}));
    };
    const std::string hats = hat("attachment_create", 0) + Do(Sk("attachment_set", {Str("arm"), Str("hat")})) + hat("attachment_replace", 2) +
                             Do(Sk("attachment_set", {Str("extra"), Sprite(1)})) + Do(Sk("attachment_set", {Str("body"), Int(-1)}));
    const std::string plainDraw = Do(Call("draw_skeleton", {Sprite(0), Str("run"), Str("default"), Int(0), Int(8), Int(8), Int(1), Int(1), Int(0),
                                                            Int(0xFFFFFF), Int(1)})) +
                                  Print("plain", {Sk("animation_get", {}), Call("sprite_get_name", {Self("sprite_index")})});
    WriteGame("", When(1, hats), When(2, SurfaceDraw()), "", When(2, plainDraw));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    // The instance's own state takes the animation it was drawn with.
    EXPECT_EQ(LinesStartingWith(run.output, {"bitmapdraw", "skeleton_draw_instance", "drawn", "plain"}),
              std::vector<std::string>({"plain  spr_hat", "bitmapdraw -1", "skeleton_draw_instance: could not find specified instance 12345", "drawn run"}))
        << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/skel.png"), &shot)) << run.output;
    int outline = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t want = ExpectedPixel(x, y);
            if (want != 0) {
                ASSERT_EQ(shot.At(x, y), want) << x << "," << y << "\n" << run.output;
            } else if (x >= 38 && y >= 38) {
                // The outline's band: only the draw colour or the clear.
                ASSERT_TRUE(shot.At(x, y) == kGreen || shot.At(x, y) == kBlack) << x << "," << y;
                outline += shot.At(x, y) == kGreen;
            }
        }
    }
    // Four sides of 16 pixels at least.
    EXPECT_GE(outline, 60);
}

// A hat made from a sprite that is deleted afterwards: the arm keeps the
// attachment, which has no page to draw from any more.
TEST_F(SkeletonBuiltinsPrograms, AnAttachmentOfADeletedSpriteDrawsNothing)
{
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> png = EncodeFlatPng(4, 4, kYellow);
    folder.Write("save/TestGame/hat.png", std::string(png.begin(), png.end()));
    const std::string step =
        Store("added", Call("sprite_add", {Str("hat.png"), Int(1), Int(0), Int(0), Int(2), Int(2)})) +
        Do(Sk("attachment_create", {Str("hat"), Global("added"), Int(0), Int(2), Int(2), Int(1), Int(1), Int(0)})) +
        Do(Sk("attachment_set", {Str("arm"), Str("hat")})) + Do(Sk("attachment_set", {Str("body"), Int(-1)})) +
        Do(Call("sprite_delete", {Global("added")})) + Print("shown", {Sk("attachment_get", {Str("arm"), Int(0)})});
    const std::string draw = Store("surf", Call("surface_create", {Int(kSide), Int(kSide)})) + Do(Call("surface_set_target", {Global("surf")})) +
                             Do(Call("draw_clear", {Int(0)})) +
                             Do(Call("draw_skeleton_instance", {Int(100001), Str("walk"), Str("default"), Int(0), Int(32), Int(32), Int(1), Int(1),
                                                                Int(0), Int(0xFFFFFF), Int(1)})) +
                             Do(Call("surface_reset_target", {})) + Do(Call("surface_save", {Global("surf"), Str("gone.png")}));
    WriteGame("", When(1, step), When(2, draw), "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"shown"}), std::vector<std::string>({"shown hat"})) << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/gone.png"), &shot)) << run.output;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) ASSERT_EQ(shot.At(x, y), kBlack) << x << "," << y;
    }
}

// At step 1 the instance plays "run" in skin "alt" and is copied; the
// draw that follows shows both the instance's and its copy's animation and
// skin: the copy plays on with the source's.
TEST_F(SkeletonBuiltinsPrograms, ACopiedInstancePlaysOnWithTheSourcesAnimationAndSkin)
{
    const std::string step =
        When(1, Do(Sk("animation_set", {Str("run")})) + Do(Sk("skin_set", {Str("alt")})) + Do(Call("instance_copy", {Bool(false)})));
    WriteGame("", step, When(1, Print("playing", {Sk("animation_get", {}), Sk("skin_get", {})})), "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"playing"}), std::vector<std::string>({"playing run alt", "playing run alt"})) << run.output;
}


namespace swing {

// The arm turns from pointing right (x 8..16 from the root) to pointing
// back over the body (x 0..8) in 1 s, without looping: 40 frames at 40 a
// second.
constexpr char kSwingingArmSkeleton[] = R"({
  "bones": [ {"name": "root", "length": 3}, {"name": "arm", "parent": "root", "x": 8} ],
  "slots": [ {"name": "body", "bone": "root", "attachment": "red"}, {"name": "arm", "bone": "arm", "attachment": "green"} ],
  "skins": [ {"name": "default", "attachments": {
      "body": {"red": {"width": 16, "height": 16}},
      "arm": {"green": {"x": 4, "width": 8, "height": 4}} } } ],
  "animations": { "swing": { "bones": {"arm": {"rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 180} ]}} } }
})";

} // namespace swing

// A frame outside [0, length) is wrapped into it before the slots are
// found: an image_index of exactly the length finds the arm where frame 0
// has it, as the index past the length and the negative one do.
TEST_F(SkeletonBuiltinsPrograms, FindSlotWrapsAFrameAtOrPastTheAnimationsLengthToItsStart)
{
    const struct {
        const char* title;
        double imageIndex;
    } cases[] = {{"the length", 40}, {"twice the length", 80}, {"below 0", -40}};
    for (const auto& c : cases) {
        // The point (44, 32) lies on the arm of frame 0 only.
        const std::string step = When(1, Do(Sk("animation_set_ext", {Str("swing"), Int(0), Bool(false)})) + SetSelf("image_index", Real(c.imageIndex)) +
                                             Fresh("l") + Do(Sk("find_slot", {Int(44), Int(32), kList})) + PrintList("found", kList, 1));
        WriteGame("", step, "", "", "", swing::kSwingingArmSkeleton);
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << c.title << run.output << folder.Read("errors.txt");
        EXPECT_EQ(LinesStartingWith(run.output, {"found"}), std::vector<std::string>({"found 1 arm"})) << c.title << run.output;
    }
}

// The instance at (32, 32) shows the body and its box over 24..40 on both
// axes and the arm over x 40..48, y 30..34: a point on an edge or a corner
// lies in no slot, one just inside lies in its slot.
TEST_F(SkeletonBuiltinsPrograms, FindSlotCountsNoPointOnAnEdgeAsInside)
{
    const struct {
        const char* title;
        int x, y;
        const char* found;
    } cases[] = {
        {"the edge body, box and arm share", 40, 32, "found 0 undefined"},
        {"the arm's lower edge", 44, 34, "found 0 undefined"},
        {"the arm's upper edge", 44, 30, "found 0 undefined"},
        {"the corner of body and box", 24, 24, "found 0 undefined"},
        {"just inside the arm", 44, 33, "found 1 arm"},
        {"just inside the body's corner", 25, 25, "found 2 hit"},
    };
    std::string step;
    for (const auto& c : cases) step += Fresh("l") + Do(Sk("find_slot", {Int(c.x), Int(c.y), kList})) + PrintList("found", kList, 1);
    WriteGame("", When(1, step), "", "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::vector<std::string> lines = LinesStartingWith(run.output, {"found"});
    ASSERT_EQ(lines.size(), std::size(cases)) << run.output;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].found) << cases[i].title;
}

// Posing the instance for the search is an animation update of its own:
// the instance's animation update event runs inside skeleton_find_slot.
TEST_F(SkeletonBuiltinsPrograms, FindSlotRunsTheInstancesAnimationUpdateEvent)
{
    const std::string step = When(1, Store("searching", Int(1)) + Fresh("l") + Do(Sk("find_slot", {Int(44), Int(32), kList})) +
                                         Store("searching", Int(0)) + PrintList("found", kList, 1));
    const std::string update = Print("update", {Global("searching")});
    WriteGame(Store("searching", Int(0)), step, "", "", "", kBodyArmSkeleton, update);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::vector<std::string> lines = LinesStartingWith(run.output, {"update 1", "found"});
    EXPECT_EQ(lines, std::vector<std::string>({"update 1", "found 1 arm"})) << run.output;
}

// The animation update event that posing runs may destroy the instance
// and change its sprite, which frees the skeleton being posed: drawing the
// instance and searching its slots stop there, and the game goes on.
TEST_F(SkeletonBuiltinsPrograms, AnAnimationUpdateThatFreesTheSkeletonEndsTheDrawOrSearchAlone)
{
    // The instance whose step would end the game is gone: the event ends it.
    const std::string freeing =
        SetSelf("sprite_index", Int(1)) + Do(Call("instance_destroy", {})) + Print("update", {Int(1)}) + Do(Call("game_end", {}));
    const struct {
        const char* title;
        std::string step, draw;
    } cases[] = {
        {"draw_self", "", Do(Call("draw_self", {}))},
        {"skeleton_find_slot", When(1, Fresh("l") + Do(Sk("find_slot", {Int(44), Int(32), kList})) + PrintList("found", kList, 1)), ""},
    };
    for (const auto& c : cases) {
        WriteGame("", c.step, c.draw, "", "", kBodyArmSkeleton, freeing);
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << c.title << run.output << folder.Read("errors.txt");
        EXPECT_NE(run.output.find("update 1"), std::string::npos) << c.title << run.output;
        EXPECT_NE(run.output.find("###game_end###0"), std::string::npos) << c.title << run.output;
    }
}

// An animation event, or an animation update, runs while the skeleton is
// posed for a draw, a frame query or a slot search. What it does may free
// the instance's record (a new sprite, the instance destroyed), the
// sprite's skeleton with its data and pages (sprite_delete), or the track
// entries the pose was reading (a new animation on a
// played track, or a new track while a second one plays): the pose stops
// there, and the game goes on to its end.
TEST_F(SkeletonBuiltinsPrograms, WhatAnAnimationEventOrUpdateFreesEndsThePoseAlone)
{
    // The same skeleton from files, for a sprite that can be deleted; its
    // page image is left out, so it draws nothing.
    std::filesystem::create_directories(folder.File("save/TestGame"));
    folder.Write("save/TestGame/body.atlas", "body.png\nsize: 4, 4\nred\n  xy: 0, 0\n  size: 1, 1\ngreen\n  xy: 1, 0\n  size: 1, 1\n");
    folder.Write("save/TestGame/body.json", kBodyArmSkeleton);
    const std::string added = SetSelf("sprite_index", Call("sprite_add", {Str("body.json"), Int(0), Int(0), Int(0), Int(0), Int(0)}));
    const std::string ending = Print("handled", {Int(1)}) + Do(Call("game_end", {}));
    const struct {
        const char* title;
        std::string create, code;
    } actions[] = {
        {"new sprite, destroyed", "", SetSelf("sprite_index", Int(1)) + Do(Call("instance_destroy", {}))},
        {"sprite deleted", added, Do(Call("sprite_delete", {Self("sprite_index")}))},
        {"animation replaced", "", Do(Sk("animation_set", {Str("run")}))},
        {"track added", "", Do(Sk("animation_set_ext", {Str("run"), Int(6), Bool(true)}))},
    };
    const std::string secondTrack = Do(Sk("animation_set_ext", {Str("idle"), Int(1), Bool(true)}));
    // The frame moves past the first event key before the pose.
    const std::string moved = SetSelf("image_index", Int(20));
    // A slot search runs no animation events, a frame query no update.
    const struct {
        const char* title;
        std::string step, draw;
        bool runsEvent, runsUpdate;
    } poses[] = {
        {"draw_self", When(1, moved), When(1, Do(Call("draw_self", {}))), true, true},
        {"frame query", When(1, moved + Print("frame", {Sk("animation_get_frame", {Int(0)})})), "", true, false},
        {"slot search", When(1, moved + Fresh("l") + Do(Sk("find_slot", {Int(44), Int(32), kList}))), "", false, true},
    };
    for (const auto& pose : poses) {
        for (const auto& action : actions) {
            for (const bool fromEvent : {true, false}) {
                if (fromEvent ? !pose.runsEvent : !pose.runsUpdate) continue;
                const std::string handler = action.code + ending;
                WriteGame(action.create + secondTrack, pose.step, pose.draw, "", "", kBodyArmSkeleton, fromEvent ? "" : handler, fromEvent ? handler : "");
                const ProgramRun run = Run();
                const std::string title = std::string(pose.title) + ", " + action.title + (fromEvent ? ", event" : ", update");
                EXPECT_EQ(run.exitCode, 0) << title << run.output << folder.Read("errors.txt");
                EXPECT_NE(run.output.find("handled 1"), std::string::npos) << title << run.output;
                EXPECT_NE(run.output.find("###game_end###0"), std::string::npos) << title << run.output;
            }
        }
    }
}

// The body runs only while the global is 0, which it is set to 1 for.
std::string OnceAtATime(const std::string& global, const std::string& label, const std::string& body)
{
    return Global(global).code + "push.i 0\nset.i.v {cmp=eq}\nbf " + label + "\n" + Store(global, Int(1)) + body + Store(global, Int(0)) + label + ": ";
}

// Drawing by time, drawing the outlines and copying the instance pose a
// skeleton of their own past the walk's event key, from inside the
// instance's animation event or its animation update: the instance hears
// no event of that pose, and its own event is heard once.
TEST_F(SkeletonBuiltinsPrograms, PosesForAPictureAnOutlineOrACopyDeliverNoAnimationEvents)
{
    const struct {
        const char* title;
        Expr call;
    } routines[] = {
        {"draw_skeleton_time", Call("draw_skeleton_time", {Sprite(0), Str("walk"), Str("default"), Real(0.5), Int(0), Int(0), Int(1), Int(1),
                                                            Int(0), Int(0xFFFFFF), Int(1)})},
        {"draw_skeleton_collision", Call("draw_skeleton_collision", {Sprite(0), Str("walk"), Int(20), Int(0), Int(0), Int(1), Int(1), Int(0),
                                                                     Int(0xFFFFFF)})},
        {"instance_copy", Call("instance_copy", {Bool(false)})},
    };
    for (const auto& routine : routines) {
        for (const bool fromEvent : {true, false}) {
            const std::string call = OnceAtATime("inside", "once", Do(routine.call) + Print("called", {}));
            const std::string heard = Print("event", {Global("inside")});
            WriteGame(Store("inside", Int(0)), When(1, SetSelf("image_index", Int(20))), When(1, Do(Call("draw_self", {}))), "", "",
                      kBodyArmSkeleton, fromEvent ? "" : call, fromEvent ? heard + call : heard);
            const ProgramRun run = Run();
            const std::string title = std::string(routine.title) + (fromEvent ? ", event" : ", update");
            ASSERT_EQ(run.exitCode, 0) << title << run.output << folder.Read("errors.txt");
            EXPECT_EQ(LinesStartingWith(run.output, {"event", "called"}), std::vector<std::string>({"event 0", "called"})) << title << run.output;
        }
    }
}

} // namespace skeleton_builtins_programs
