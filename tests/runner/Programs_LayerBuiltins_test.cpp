// The layer built-ins end to end: `quarnel` runs a data file whose room has
// an instance layer "Front" (id 38, depth -50) holding a blob, an instance
// layer "Instances" (id 39, depth 0) holding the controller and a
// background layer "Sky" (id 40, depth 100) over a four-frame sprite. The
// room's creation code gathers what the built-ins give and throws it
// uncaught, so the report shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "datafile/Backgrounds.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_layer_builtins {

// Builds an instance layer that lists one instance by its id. The record only refers to the
// instance; the room's own instance list must hold an entry with that id. The type number is that
// of the data file and differs from what layer_get_type gives: "Front" is written with type 2
// here, and the first test below expects 1 for it.
datafile::LayerRecord InstanceLayer(const char* name, int32_t id, int32_t depth, int32_t instance)
{
    datafile::LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.type = 2;
    layer.depth = depth;
    layer.instances = {instance};
    return layer;
}

// "Sky", id 40 at depth 100: a background of sprite 0.
datafile::LayerRecord SkyLayer(bool tiled)
{
    // The background names sprite 0, so the data file has to carry a sprite at that index. The
    // headless runs leave tiling off, which is why layer_background_get_htiled can be compared
    // with 0; the frame tests turn it on, since a 4 x 4 sprite covers a 16 x 8 room only when
    // repeated both ways.
    datafile::LayerRecord sky;
    sky.name = "Sky";
    sky.id = 40;
    sky.type = 1;
    sky.depth = 100;
    sky.background.sprite = 0;
    sky.background.htiled = sky.background.vtiled = tiled;
    return sky;
}

// With more blobs, ids 100003 on, all on "Front".
datafile::RoomRecord LayeredRoom(int32_t blobs = 1)
{
    datafile::RoomRecord room;
    room.creationCode = 0;
    room.layerList = true;
    // "Front" has to stay first, because the loop below adds the further blobs to layers[0]. The
    // ids 38, 39 and 40 matter too: the tests expect the first layer made at run time to be 41,
    // one above the highest loaded.
    room.layers = {InstanceLayer("Front", 38, -50, 100002), InstanceLayer("Instances", 39, 0, 100001), SkyLayer(false)};
    datafile::RoomInstance controller;
    controller.objectIndex = 0;
    controller.id = 100001;
    // The controller comes first and the blobs follow it, so instances[1] is the first blob. The
    // test with child objects relies on that position when it swaps the blob's object.
    room.instances = {controller};
    for (int32_t i = 0; i < blobs; ++i) {
        datafile::RoomInstance blob;
        blob.objectIndex = 1;
        blob.id = 100002 + i;
        room.instances.push_back(blob);
        // InstanceLayer has already listed 100002, so the first blob is skipped here and is not
        // listed twice. With blobs = 3 the room holds 100002, 100003 and 100004, and the layer
        // lists them in that same order. The count has to be at least 1, or "Front" would name an
        // instance that the room does not have.
        if (i > 0) room.layers[0].instances.push_back(blob.id);
    }
    return room;
}

// The room's creation code runs `code`; the run is headless.
ProgramRun RunInLayeredRoom(const std::string& code, int32_t blobs = 1)
{
    ThrowingGame game;
    // The global code does nothing and leaves at once, so the run goes on into the room, whose
    // creation code is script 0. The throw has to happen there, because the layers exist only
    // while a room does.
    game.global = "exit.i\n";
    game.scripts = {{"qnl_Script_room_code", code}};
    // The order gives the object indexes that LayeredRoom uses: "ctl" is 0 and "blob" is 1. The
    // tests pass the same numbers when they ask about an object instead of an instance.
    game.objects = {"ctl", "blob"};
    game.rooms = {LayeredRoom(blobs)};
    game.addChunks = AddFourFrameSprite;
    return RunThrowingGame(game);
}

// Reads the depth from the instance itself and not from its layer, so a test can tell whether a
// change to the layer has really reached the instance.
Expr Depth(int instance) { return Call("variable_instance_get", {Int(instance), Str("depth")}); }
// Gives 0 for a deactivated instance as well as for a destroyed one. The tests use it for both, so
// a 0 alone does not say which of the two happened.
Expr Exists(int instance) { return Call("instance_exists", {Int(instance)}); }

// The report when the code kept a global of its own, shown before the results.
std::string ReportAfter(const std::string& global, const std::string& members)
{
    // The `global` text is the variable's name and its printed value, such as "made : ref layer
    // 41". A test that stores a global must expect its report through here, since the extra member
    // changes the thrown struct's text.
    return "Unable to find a handler for exception { " + global + ", results : [ " + members + " ] }\n";
}

TEST(LayerBuiltinsProgram, LayersAreCreatedNamedAndFound)
{
    const Expr made = Global("made");
    // The calls in the list run from first to last and their values are reported in that order, so
    // the list is a program as well as a set of checks. Here the second entry makes layer 42,
    // which the third then names; moving an entry changes the ids and lists after it. Names are
    // matched without regard to case, so "sky" and "SKY" both find "Sky". A depth with no layer
    // gives an array holding layer -1, not an empty array.
    const std::string code = Store("made", Call("layer_create", {Int(100)})) +
                             ThrowValues({Call("layer_get_name", {made}),
                                          Call("layer_create", {Int(100)}),
                                          Call("layer_get_name", {Int(42)}),
                                          Call("layer_get_id", {Str("sky")}),
                                          Call("layer_get_id", {Int(5)}),
                                          Call("layer_exists", {Str("Front")}),
                                          Call("layer_exists", {Int(77)}),
                                          Call("layer_get_depth", {Str("SKY")}),
                                          Call("layer_get_id_at_depth", {Int(100)}),
                                          Call("layer_get_id_at_depth", {Int(7)}),
                                          Call("layer_get_type", {Call("layer_create", {Int(0), Str("hud_gui_layer")})}),
                                          Call("layer_get_type", {Call("layer_create", {Int(0), Str("gui_gui_layer")})}),
                                          Call("layer_get_type", {Str("Front")}),
                                          Call("layer_get_all", {}),
                                          Call("instance_exists", {Call("instance_create_depth", {Int(0), Int(0), Int(100), Int(1)})}),
                                          Call("layer_get_id_at_depth", {Int(100)}),
                                          Call("array_length", {Call("layer_get_all", {})})});
    // The highest id loaded is 40, so the first layer made is 41 ("_layer_29"
    // in hexadecimal); layers of one depth come in the order they were made.
    // The UI layers (43, 44) made by name stand where room layers of their
    // depth would. The dynamic layer made for an instance at depth 100 is
    // left out of both lists.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))),
              ReportAfter("made : ref layer 41",
                          "\"_layer_29\",ref layer 42,\"_layer_2a\",ref layer 40,ref layer -1,1,0,100,[ ref layer 40,ref layer 41,ref layer 42 ],"
                          "[ ref layer -1 ],2,4,1,"
                          "[ ref layer 38,ref layer 39,ref layer 43,ref layer 44,ref layer 40,ref layer 41,ref layer 42 ],"
                          "1,[ ref layer 40,ref layer 41,ref layer 42 ],7"));
}

TEST(LayerBuiltinsProgram, InstancesMoveBetweenLayersAndTakeTheirDepths)
{
    // The instance argument of layer_has_instance may be an instance id or an object index, so
    // 100002 asks for one blob and 1 for an instance of the blob object. The blob starts at -50,
    // takes 0 from "Instances", follows that layer to 30, and is back at -50 once it returns to
    // "Front". It has to be back there before the deactivation calls, which name "Front".
    const std::string code = ThrowValues({Call("layer_has_instance", {Str("Front"), Int(100002)}),
                                          Call("layer_add_instance", {Str("Instances"), Int(100002)}),
                                          Call("layer_has_instance", {Str("Front"), Int(100002)}),
                                          Call("layer_has_instance", {Str("Instances"), Int(100002)}),
                                          Depth(100002),
                                          Call("layer_depth", {Str("Instances"), Int(30)}),
                                          Depth(100002),
                                          Depth(100001),
                                          Call("layer_get_depth", {Int(39)}),
                                          Call("layer_has_instance", {Str("Instances"), Int(1)}),
                                          Call("layer_has_instance", {Str("Front"), Int(1)}),
                                          Call("layer_add_instance", {Str("Front"), Int(100002)}),
                                          Depth(100002),
                                          Call("instance_deactivate_layer", {Str("Front")}),
                                          Exists(100002),
                                          Call("instance_activate_layer", {Str("Front")}),
                                          Exists(100002),
                                          Call("layer_set_visible", {Str("Front"), Bool(false)}),
                                          Call("layer_get_visible", {Str("Front")}),
                                          Exists(100002)});
    // A moved instance takes its new layer's depth; a layer's new depth is
    // given to its instances at once. The activation built-ins give 0.
    // Hiding a room layer leaves its instances active.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))),
              Report("1,-1,0,1,0,-1,30,30,30,1,0,-1,-50,0,0,0,1,-1,0,1"));
}

TEST(LayerBuiltinsProgram, AnObjectIsOnALayerThroughItsChildren)
{
    // The game is put together by hand because RunInLayeredRoom gives its objects names only, and
    // this test needs one with a parent.
    ThrowingGame game;
    game.global = "exit.i\n";
    game.scripts = {{"qnl_Script_room_code", ThrowValues({Call("layer_has_instance", {Str("Front"), Int(1)}),
                                                          Call("layer_has_instance", {Str("Front"), Int(2)}),
                                                          Call("layer_has_instance", {Str("Front"), Int(0)}),
                                                          Call("layer_has_instance", {Str("Instances"), Int(1)})})}};
    // The blob on "Front" is an instance of "child", whose parent is "blob".
    game.rooms = {LayeredRoom()};
    // Entry 0 is the controller, so entry 1 is the blob with id 100002. Only its object changes;
    // it stays on "Front" under the same id.
    game.rooms[0]->instances[1].objectIndex = 2;
    game.addChunks = [](datafile::DataFile& file) {
        // This function takes the place of the one RunInLayeredRoom installs, so it has to add the
        // sprite itself for the "Sky" background to refer to.
        AddFourFrameSprite(file);
        // The position in the vector is the object index: 0 is "ctl", 1 is "blob" and 2 is
        // "child". The parent is given by the same index, and the room's instances and the calls
        // in the script refer to these numbers.
        std::vector<std::optional<datafile::ObjectRecord>> objects(3, datafile::ObjectRecord{});
        objects[0]->name = "ctl";
        objects[1]->name = "blob";
        objects[2]->name = "child";
        objects[2]->parent = 1;
        datafile::Objects_AddChunk(file, objects, 17);
    };
    // "Front" has the blob object through its child, and the child directly, hence 1,1. The
    // controller is not on "Front" and no blob is on "Instances", hence 0,0. The last two guard
    // against a search that ignores the layer or accepts unrelated objects.
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game))), Report("1,1,0,0"));
}

TEST(LayerBuiltinsProgram, HidingAUILayerDeactivatesItsInstances)
{
    // The layer's handle is kept in a global, since the calls after its creation all need it. The
    // name "gui_layer" is what makes it a UI layer; a layer of the room, hidden the same way in
    // the test above, leaves its instances active.
    const Expr hud = Global("hud");
    const std::string code = Store("hud", Call("layer_create", {Int(0), Str("gui_layer")})) +
                             Do(Call("layer_add_instance", {hud, Int(100002)})) +
                             ThrowValues({Call("layer_has_instance", {hud, Int(100002)}),
                                          Call("layer_set_visible", {hud, Bool(false)}),
                                          Exists(100002),
                                          Call("layer_set_visible", {hud, Bool(true)}),
                                          Exists(100002)});
    // After the move the layer has the blob (1). Hiding the layer gives -1 and the blob no longer
    // exists for instance_exists (0); showing it gives -1 again and the blob is back (1). The
    // instance is thus deactivated and not destroyed.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))), ReportAfter("hud : ref layer 41", "1,-1,0,-1,1"));
}

Expr InstanceOfElement(int index)
{
    // Turns a place in the layer's element list into the instance standing there. The elements
    // have numbers of their own, so the list entry cannot be used as an instance id. The list is
    // asked for again at each use, so an index means the place in the list at that moment.
    return Call("layer_instance_get_instance", {Call("array_get", {Call("layer_get_all_elements", {Str("Front")}), Int(index)})});
}

TEST(LayerBuiltinsProgram, LayerActivationStopsAtTheFirstInstanceAlreadyThere)
{
    auto exists = [](int index) { return Call("instance_exists", {InstanceOfElement(index)}); };
    // The middle blob is deactivated first, as that is what the later calls run into. Deactivating
    // the layer turns off 100002, meets 100003 already off and stops, so the three checks give
    // 0,0,1. Activating starts at 100004, finds it active and stops, so they give 0,0,1 again. A
    // deactivated instance keeps its place in the element list, which is why all three can still
    // be looked up by index.
    const std::string code =
        Do(Call("instance_deactivate_object", {InstanceOfElement(1)})) +
        ThrowValues({InstanceOfElement(0), InstanceOfElement(1), InstanceOfElement(2), Call("instance_deactivate_layer", {Str("Front")}),
                     exists(0), exists(1), exists(2), Call("instance_activate_layer", {Str("Front")}), exists(0), exists(1), exists(2),
                     Call("instance_destroy", {InstanceOfElement(2)}), Call("array_length", {Call("layer_get_all_elements", {Str("Front")})})});
    // The running room's layer holds the instances in the record's order.
    // With the middle one deactivated, deactivating the layer stops there and leaves
    // the last active; activating from the end stops at once on it. A
    // destroyed instance is no longer listed.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code, 3))),
              Report("ref instance 100002,ref instance 100003,ref instance 100004,0,0,0,1,0,0,0,1,undefined,2"));
}

TEST(LayerBuiltinsProgram, ElementsAreListedAskedAndMoved)
{
    const Expr sky = Global("sky");
    // The element's id is taken before anything moves, because after the move "Sky" has no
    // background and the same look-up gives -1. The element itself lives on under id 2, now on
    // layer 38. Asked for an instance, a background element gives instance -4, while the element
    // on "Front" gives 100002.
    const std::string code = Store("sky", Call("layer_background_get_id", {Str("Sky")})) + ThrowValues({Call("layer_get_all_elements", {Str("Sky")}),
                                          Call("layer_get_element_type", {sky}),
                                          Call("layer_get_element_layer", {sky}),
                                          Call("layer_instance_get_instance", {sky}),
                                          Call("layer_instance_get_instance", {Call("array_get", {Call("layer_get_all_elements", {Str("Front")}), Int(0)})}),
                                          Call("layer_element_move", {sky, Str("Front")}),
                                          Call("layer_get_element_layer", {sky}),
                                          Call("layer_background_get_id", {Str("Sky")}),
                                          Call("layer_force_draw_depth", {Bool(true), Int(20000)}),
                                          Call("layer_is_draw_depth_forced", {}),
                                          Call("layer_get_forced_depth", {}),
                                          Call("sequence_instance_exists", {Int(0)})});
    // The loaded elements are numbered in load order: two instances, then
    // the background (2). A forced depth is kept within -16000..16000.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))),
              ReportAfter("sky : 2", "[ 2 ],1,40,ref instance -4,ref instance 100002,-1,38,-1,undefined,1,16000,0"));
}

TEST(LayerBuiltinsProgram, BackgroundsAreCreatedEditedAndDestroyed)
{
    // The new element's id has to outlive the call that made it, since the setters, the getters
    // and the destroy call all name it. It is 3, because the loaded elements take 0 to 2.
    const Expr bg = Global("bg");
    // The helpers build a call on the stored element and run nothing themselves. The code they
    // give must therefore stand after the Store that fills "bg".
    auto set = [&](const char* name, const Expr& value) { return Call(name, {bg, value}); };
    auto get = [&](const char* name) { return Call(name, {bg}); };
    const std::string code = Store("bg", Call("layer_background_create", {Str("front"), Int(0)})) +
                             ThrowValues({get("layer_background_get_visible"), get("layer_background_get_htiled"),
                                          get("layer_background_get_stretch"), get("layer_background_get_xscale"),
                                          get("layer_background_get_alpha"), get("layer_background_get_blend"),
                                          get("layer_background_get_index"), get("layer_background_get_speed"),
                                          get("layer_background_get_sprite"),
                                          set("layer_background_index", Real(7.5)), get("layer_background_get_index"),
                                          set("layer_background_index", Int(-1)), get("layer_background_get_index"),
                                          set("layer_background_alpha", Int(3)), get("layer_background_get_alpha"),
                                          set("layer_background_visible", Real(0.4)), get("layer_background_get_visible"),
                                          set("layer_background_blend", Int(255)), get("layer_background_get_blend"),
                                          set("layer_background_sprite", Int(5)), get("layer_background_get_sprite"),
                                          set("layer_background_index", Real(7.5)), get("layer_background_get_index"),
                                          set("layer_background_change", Int(0)), get("layer_background_get_sprite"),
                                          Call("layer_background_exists", {Str("Front"), bg}),
                                          Call("layer_background_exists", {Str("Sky"), bg}),
                                          Call("layer_background_get_id", {Str("Front")}),
                                          Call("layer_background_destroy", {bg}),
                                          Call("layer_get_element_type", {bg}),
                                          get("layer_background_get_visible"), get("layer_background_get_xscale"),
                                          get("layer_background_get_alpha"), get("layer_background_get_index")});
    // Index 7.5 over four frames wraps to 3.5 and -1 to 3; over a sprite that
    // does not exist it is kept. Alpha is not clamped, a visible flag of 0.4
    // is false. A destroyed element waits for the end of the pass with 65536
    // added to its kind, and reads as no background meanwhile.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))),
              ReportAfter("bg : 3", "1,0,0,1,1,4294967295,0,1,ref sprite spr_four,-1,3.50,-1,3,-1,3,-1,0,-1,255,-1,ref sprite 5,-1,7.50,-1,ref sprite spr_four,"
                                    "1,0,3,-1,65537,1,1,0,-1"));
}

TEST(LayerBuiltinsProgram, TheTargetRoomRedirectsTheLayerBuiltins)
{
    // Built by hand because it needs a second room. The game starts in room 0, so room 1 exists
    // only as data while the script runs.
    ThrowingGame game;
    game.global = "exit.i\n";
    game.scripts = {{"qnl_Script_room_code",
                     ThrowValues({Call("layer_set_target_room", {Int(1)}), Call("layer_get_target_room", {}),
                                  Call("layer_create", {Int(5), Str("there")}), Call("layer_get_id", {Str("there")}),
                                  Call("layer_get_id", {Str("Sky")}), Call("layer_add_instance", {Str("there"), Int(100002)}),
                                  Call("layer_get_all_elements", {Str("there")}), Call("layer_has_instance", {Str("there"), Int(1)}),
                                  Call("layer_reset_target_room", {}), Call("layer_get_id", {Str("there")}),
                                  Call("layer_get_id", {Str("Sky")}), Call("layer_has_instance", {Str("Front"), Int(100002)})})}};
    game.objects = {"ctl", "blob"};
    // The target room has no layers of its own, so "Sky" cannot be found while it is the target
    // and is found again as layer 40 after the reset. The layer made in it still gets id 41 and
    // its element id 3, so the numbering goes on from the loaded room's and does not start again.
    datafile::RoomRecord other;
    other.name = "other";
    game.rooms = {LayeredRoom(), other};
    game.addChunks = AddFourFrameSprite;
    // In a room that is not running an instance is an id on its layer: the
    // element is listed, but no instance of the object is on the layer, and
    // the running room's instance stays where it was.
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game))),
              Report("undefined,1,ref layer 41,ref layer 41,ref layer -1,-1,[ 3 ],0,undefined,ref layer -1,ref layer 40,1"));
}

TEST(LayerBuiltinsProgram, PositionsShadersAndScriptsAreStoredAndReadBack)
{
    // A script slot that was not set reads as plain -1, while asking a layer that does not exist
    // gives "ref script -1"; the two results are told apart in the report. The first collection
    // runs while the layer holds the method, the second after the layer is gone, so both the
    // keeping and the release of the handle are gone through.
    const std::string code = ThrowValues({Call("layer_x", {Str("Front"), Int(5)}), Call("layer_get_x", {Str("Front")}),
                                          Call("layer_vspeed", {Str("Front"), Real(2.5)}), Call("layer_get_vspeed", {Str("Front")}),
                                          Call("layer_get_y", {Str("Front")}), Call("layer_shader", {Str("Front"), Int(2)}),
                                          Call("layer_get_shader", {Str("Front")}), Call("layer_get_shader", {Str("nope")}),
                                          Call("layer_get_script_begin", {Str("Front")}),
                                          Call("layer_script_begin", {Str("Front"), Method(Undefined(), Int(0))}),
                                          Call("gc_collect", {}), Call("is_method", {Call("layer_get_script_begin", {Str("Front")})}),
                                          Call("layer_script_end", {Str("Front"), Int(0)}), Call("layer_get_script_end", {Str("Front")}),
                                          Call("layer_get_script_end", {Str("nope")}), Call("layer_destroy", {Str("Front")}),
                                          Call("gc_collect", {}), Call("layer_exists", {Str("Front")})});
    // A method stored as a layer script reads back as a method, also after a
    // collection has walked the layer's handle; destroying the layer then
    // releases the handle.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))),
              Report("-1,5,-1,2.50,0,-1,ref shader 2,ref shader -1,-1,-1,undefined,1,-1,0,ref script -1,-1,undefined,0"));
}

// No effect instance can be had yet, so nothing attaches; the switch that
// effects follow reads back (names match without regard to case) and is on
// for a layer not found.
TEST(LayerBuiltinsProgram, TheEffectSwitchReadsBackAndALayerWithoutAnEffectGivesNone)
{
    // The room data leaves the layer's effect off.
    const std::string code = ThrowValues({Call("layer_fx_is_enabled", {Str("Front")}), Call("layer_enable_fx", {Str("Front"), Bool(true)}),
                                          Call("layer_fx_is_enabled", {Str("FRONT")}), Call("layer_enable_fx", {Str("Front"), Bool(false)}),
                                          Call("layer_fx_is_enabled", {Str("Front")}), Call("layer_fx_is_enabled", {Str("nope")}),
                                          Call("layer_get_fx", {Str("Front")}), Call("layer_clear_fx", {Str("Front")}),
                                          Call("layer_get_fx", {Str("nope")})});
    // Front's switch is read as loaded (0), after turning it on (1) and after turning it off (0),
    // so a setter that changed nothing would show. At the time "nope" gives 1, Front gives 0, so
    // that 1 cannot be a value left over from Front.
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))), Report("0,-1,1,-1,0,1,-1,-1,-1"));
}

TEST(LayerBuiltinsProgram, WithoutARoomLookUpsFindNothingSilently)
{
    // The calls stand in the global code, which runs before a room exists. The two-argument
    // layer_get_id gives layer -1 here, although the same call ends the game with a message once a
    // room is running: the missing room is noticed before the argument count.
    const std::string global = ThrowValues({Call("layer_get_id", {Str("a"), Str("b")}), Call("layer_get_id_at_depth", {Int(0)}),
                                            Call("layer_get_all", {}), Call("layer_depth", {Str("a"), Int(1)}),
                                            Call("layer_get_name", {Str("a")}), Call("layer_exists", {Str("a")})});
    const ProgramRun run = RunThrowingGame({global, {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("ref layer -1,[ ref layer -1 ],-1,-1,-1,0"));
    // The values alone would not show a warning, since a failed look-up inside a room also gives
    // -1 and does warn. The output has to be searched as well.
    EXPECT_EQ(run.output.find("Warning!"), std::string::npos) << run.output;
}

TEST(LayerBuiltinsProgram, WhatIsNotFoundWarnsWithItsText)
{
    // These failures let the script go on, unlike the misuse cases in the next test. The two
    // layer_element_move calls both give -1 and differ only in their text: the first has no such
    // element, the second has a real element and no target layer. layer_has_instance answers 0,
    // not -1.
    const std::string code = ThrowValues({Call("layer_get_depth", {Str("nope")}), Call("layer_destroy", {Str("nope")}),
                                          Call("layer_get_name", {Int(77)}), Call("layer_get_element_layer", {Int(9999)}),
                                          Call("layer_element_move", {Int(9999), Str("Front")}),
                                          Call("layer_element_move", {Call("layer_background_get_id", {Str("Sky")}), Str("nope")}),
                                          Call("layer_has_instance", {Str("Front"), Int(123456)}),
                                          Call("layer_get_all_elements", {Str("nope")})});
    const ProgramRun run = RunInLayeredRoom(code);
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("-1,-1,-1,-1,-1,-1,0,-1"));
    EXPECT_TRUE(LinesInOrder(run.output, {"Warning! - layer_get_depth(0) : layer_get_depth() - layer not found in current room", "",
                                          "Warning! - layer_destroy(0) : layer_destroy() - layer not found in current room", "",
                                          "Warning! - layer_get_name(0) : layer_get_name() - can't find specified layer", "",
                                          "Warning! - layer_get_element_layer(0) : layer_get_element_layer() - can't find specified element", "",
                                          "Warning! - layer_element_move(0) : layer_element_move() - can't find specified element", "",
                                          "Warning! - layer_element_move(0) : layer_element_move() - can't find target layer", "",
                                          "Warning! - layer_has_instance(0) : layer_has_instance() - could not find specified instance", "",
                                          "Warning! - layer_get_all_elements(0) : layer_get_all_elements() - can't find specified layer", ""}));
}

TEST(LayerBuiltinsProgram, MisuseEndsTheGameWithItsMessage)
{
    // The texts are compared whole and are the message alone, without the "Unable to find a
    // handler" wrapping of a thrown value. Some name another built-in than the one called:
    // layer_background_change reports as layer_background_sprite(), and layer_clear_fx as
    // layer_get_fx(). With both the layer and the effect wrong, layer_set_fx complains about the
    // effect.
    const struct {
        Expr call;
        const char* message;
    } cases[] = {
        {Call("layer_get_id", {Str("a"), Str("b")}), "layer_get_id() - takes a single argument"},
        {Call("layer_create", {}), "layer_create() - must have at least 1 argument"},
        {Call("layer_depth", {Call("layer_create", {Int(0), Str("gui_layer")}), Int(5)}), "Can't set depth on a UI layer"},
        {Call("layer_depth", {Str("Front")}), "layer_depth() - wrong number of parameters"},
        {Call("layer_get_name", {}), "layer_get_name() - takes a layer name or ID"},
        {Call("layer_get_all", {Int(1)}), "layer_get_all() - doesn't take any arguments"},
        {Call("layer_script_begin", {Str("Front"), Str("not a script")}), "layer_script_begin :: invalid script reference"},
        {Call("layer_add_instance", {Str("nope"), Int(100001)}), "layer_add_instance() - could not find specified layer in current room"},
        {Call("layer_add_instance", {Str("Front"), Int(123)}), "layer_add_instance() - could not find specified instance"},
        {Call("layer_destroy_instances", {}), "layer_destroy_instances() - takes one argument"},
        {Call("layer_get_element_type", {}), "layer_get_element_type() - takes a single parameter"},
        {Call("layer_element_move", {Int(1)}), "layer_element_move() - takes two parameters"},
        {Call("layer_force_draw_depth", {Bool(true)}), "layer_force_draw_depth() - takes two parameters"},
        {Call("layer_background_create", {Str("nope"), Int(0)}), "layer_background_create() - could not find specified layer in current room"},
        {Call("layer_background_change", {Int(1)}), "layer_background_sprite() - wrong number of arguments"},
        {Call("layer_background_get_alpha", {}), "layer_background_get_alpha() - wrong number of arguments"},
        {Call("layer_get_x", {Undefined()}), "layer_get_x argument 1 incorrect type (undefined) expecting a layer"},
        {Call("layer_set_fx", {Str("Front"), Int(5)}), "layer_set_fx() - second parameter should be an FX object"},
        {Call("layer_set_fx", {Str("nope"), Str("fx")}), "layer_set_fx() - second parameter should be an FX object"},
        {Call("layer_clear_fx", {}), "layer_get_fx() - wrong number of arguments"},
        {Call("layer_enable_fx", {Str("Front")}), "layer_enable_fx() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case needs a run of its own, because the error ends the game. The exit.i after the
        // call gives the code a proper end if the call returns, so a misuse that is let through
        // fails the comparison.
        EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(Do(c.call) + "exit.i\n"))), c.message);
    }
}

TEST(LayerBuiltinsProgram, DestroyingALayerDestroysItsInstances)
{
    // The two calls differ in what stays behind. layer_destroy removes "Front" together with its
    // blob, while layer_destroy_instances keeps "Instances" as an empty layer. The controller is
    // destroyed while the creation code is still running, and the calls after it still give their
    // results.
    const std::string code = ThrowValues({Call("layer_destroy", {Str("Front")}), Call("layer_exists", {Str("Front")}), Exists(100002),
                                          Call("layer_destroy_instances", {Str("Instances")}), Call("layer_exists", {Str("Instances")}),
                                          Exists(100001), Call("layer_get_all_elements", {Str("Instances")})});
    EXPECT_EQ(MessageOf(ReportOf(RunInLayeredRoom(code))), Report("-1,0,0,-1,1,0,[  ]"));
}

} // namespace programs_layer_builtins

// ---- frames ------------------------------------------------------------------------
//
// A room of 16 x 8 pixels whose background layer "Sky" tiles a red 4 x 4
// sprite over it, and a controller whose Draw event draws tile 1 of a tile
// set mirrored at (8, 0). The tile set's page is 8 x 4: tile 0 is the red
// square, tile 1 two green columns then two blue ones.

namespace programs_layer_builtins {

// The window, the room and the expected image share this size, so one pixel of the saved picture
// is one pixel of the room and the checks can use room coordinates. It holds 4 x 2 of the 4 x 4
// tiles.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 8;

void AddRedSpriteAndTileSet(datafile::DataFile& file)
{
    // The page is filled row by row: x 0 to 3 is red, 4 and 5 green, 6 and 7 blue. Green and blue
    // differ from left to right so that a mirrored tile can be told from a plain one.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? kRed : (x < 6 ? kGreen : kBlue));
    }
    // The sprite's frame takes just the left 4 x 4 of the page, the red square. The tile set's
    // entry below takes the full 8 x 4.
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = frame.targetWidth = frame.targetHeight = 4;
    frame.boundingWidth = frame.boundingHeight = 4;
    datafile::PageEntryRecord page;
    page.sourceWidth = page.targetWidth = page.boundingWidth = 8;
    page.sourceHeight = page.targetHeight = page.boundingHeight = 4;
    // The order here is used twice: the sprite's frame 0 is the first entry and the tile set takes
    // entries[1]. The entries have to be added before the sprites and the tile set, which need the
    // labels returned here.
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame, page});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(8, 4, pixels), 8, 4, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_red";
    sprite.width = sprite.height = 4;
    // The edges are the last pixels inside the box, so a sprite 4 pixels wide ends at 3.
    sprite.bboxRight = sprite.bboxBottom = 3;
    sprite.frames = {0};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
    datafile::TileSetRecord tiles;
    tiles.pageEntry = entries[1];
    tiles.tileWidth = tiles.tileHeight = 4;
    tiles.columns = 2;
    tiles.tileCount = 2;
    // Entries past the tile count would name tile 1: a tile index the set
    // does not have must never reach them.
    tiles.frameTable = {0, 1, 1, 1, 1, 1};
    datafile::Backgrounds_AddChunk(file, {tiles});
}

// The controller's Create event runs `create`, its Draw event `draw`; the
// step saves "shot.png" at frame 3 and ends the game at frame 5.
ProgramRun RunFrames(const TempFolder& folder, const std::string& create, const std::string& draw,
                     const std::vector<datafile::LayerRecord>& more = {})
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kFrameWidth;
    general.windowHeight = kFrameHeight;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddRedSpriteAndTileSet(file);
    // The three pieces of code are numbered by their place in the list: 0 for Create, 1 for Step
    // and 2 for Draw. The names that follow and the controller's events below refer to them by
    // these numbers, so the three lists have to change together.
    WriteAssembledCode(file, {Store("n", Int(0)) + create + "exit.i\n", kShotAtThreeEndAtFiveStep, draw + "exit.i\n"},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}, {"qnl_Object_ctl_Draw_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    // The last number of each event is the code it runs, so the kinds 0, 3 and 8 stand for Create,
    // Step and Draw here.
    controller.events = {{0, 0, 0}, {3, 0, 1}, {8, 0, 2}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.width = kFrameWidth;
    room.height = kFrameHeight;
    room.layerList = true;
    room.layers = {InstanceLayer("Instances", 39, 0, 100001), SkyLayer(true)};
    // Further layers go behind the two fixed ones in the list. Their depth, not their place here,
    // puts them in the picture: "Map" at 50 is drawn over "Sky" at 100.
    room.layers.insert(room.layers.end(), more.begin(), more.end());
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    // Sends the game's save folder into the temporary folder, where the tests then read
    // save/TestGame/shot.png. The variable is set in the test process itself, is passed on to the
    // game, and stays set afterwards; the next run overwrites it.
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    // The game is started through `timeout` with a limit of 30 seconds, so one that does not reach
    // its last frame is stopped and shows up as a nonzero exit code instead of blocking the tests.
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

// The tile value is the index 1 plus 0x10000000, the flag that mirrors it from left to right. It
// is drawn from set 0 at (8, 0) and so covers x 8 to 11 and y 0 to 3.
const std::string kDrawMirroredTile = Do(Call("draw_tile", {Int(0), Int(0x10000001), Int(0), Int(8), Int(0)}));

TEST(LayerBuiltinsFrames, ABackgroundCoversTheRoomUntilItIsHidden)
{
    const struct {
        const char* title;
        std::string create;
        uint32_t background;
    } cases[] = {
        {"shown", "", kRed},
        {"hidden", Do(Call("layer_set_visible", {Str("Sky"), Bool(false)})), kBlack},
        {"its element hidden", Do(Call("layer_background_visible", {Call("layer_background_get_id", {Str("Sky")}), Bool(false)})), kBlack},
        {"its element destroyed", Do(Call("layer_background_destroy", {Call("layer_background_get_id", {Str("Sky")})})), kBlack},
        {"a flat colour without its sprite",
         Store("bg", Call("layer_background_get_id", {Str("Sky")})) + Do(Call("layer_background_sprite", {Global("bg"), Int(99)})) +
             Do(Call("layer_background_blend", {Global("bg"), Int(0x00FF00)})),
         kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new folder for each case keeps the picture of an earlier case from being read when a
        // run saves none.
        TempFolder folder;
        const ProgramRun run = RunFrames(folder, c.create, kDrawMirroredTile);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        ASSERT_EQ(image.width, kFrameWidth);
        ASSERT_EQ(image.height, kFrameHeight);
        // The mirrored tile shows its blue columns first.
        EXPECT_EQ(Image_CountWrong(image,
                                   [&](int x, int y) {
                                       // Outside the tile the background must show. Inside, the
                                       // plain tile would be green, green, blue, blue; mirrored it
                                       // is blue at x 8 and 9 and green at 10 and 11. The tile is
                                       // expected in all cases, so hiding "Sky" must not affect
                                       // what the controller draws.
                                       if (y >= 4 || x < 8 || x >= 12) return c.background;
                                       return x < 10 ? kBlue : kGreen;
                                   }),
                  0);
    }
}

// "Map" (depth 50) holds a 3 x 1 tile map: tile 1, tile 1 mirrored, and
// tile 5, which the two-tile set does not have.
datafile::LayerRecord MapLayer()
{
    datafile::LayerRecord map;
    map.name = "Map";
    map.id = 41;
    map.type = 4;
    // Between the sky at 100 and the controller's layer at 0, so the map covers the sky and the
    // controller draws over the map.
    map.depth = 50;
    map.tileset = 0;
    map.tilemapWidth = 3;
    map.tilemapHeight = 1;
    map.packedCells = {0x03, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x05, 0x00, 0x00, 0x00};
    return map;
}

TEST(LayerBuiltinsFrames, ATileMapDrawsOnItsLayerAndWhereDrawTilemapPutsIt)
{
    TempFolder folder;
    // The tile map is the one element on its layer, so entry 0 of the list is the id that
    // draw_tilemap needs.
    const Expr map = Call("array_get", {Call("layer_get_all_elements", {Str("Map")}), Int(0)});
    const ProgramRun run = RunFrames(folder, "", Do(Call("draw_tilemap", {map, Int(0), Int(4)})), {MapLayer()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    // Over the red sky: the map at the layer's place and once more below it;
    // its third cell draws nothing.
    const uint32_t kRow[8] = {kGreen, kGreen, kBlue, kBlue, kBlue, kBlue, kGreen, kGreen};
    // The map is 12 x 4 pixels. Its layer fills rows 0 to 3 and draw_tilemap at (0, 4) fills rows
    // 4 to 7 with the same picture, so y does not matter to the check. If one of the two were not
    // drawn, its 8 x 4 visible pixels would be red and 32 would be counted wrong. The cell with
    // tile 5 leaves x 8 to 11 red.
    EXPECT_EQ(Image_CountWrong(image, [&](int x, int) { return x < 8 ? kRow[x] : kRed; }), 0);
}

TEST(LayerBuiltinsFrames, ATileOutsideItsSetWarnsAndDrawsNothing)
{
    TempFolder folder;
    // The first call asks set 0 for tile 5, though the set has two tiles; entry 5 of its frame
    // table names tile 1, so without the check against the count that tile would appear. The
    // second call asks for set 3, which does not exist.
    const std::string draw = Do(Call("draw_tile", {Int(0), Int(5), Int(0), Int(0), Int(0)})) +
                             Do(Call("draw_tile", {Int(3), Int(1), Int(0), Int(0), Int(0)}));
    // With the sky hidden the room is black, so a single pixel drawn by either call would be
    // counted.
    const ProgramRun run = RunFrames(folder, Do(Call("layer_set_visible", {Str("Sky"), Bool(false)})), draw);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Warning! - draw_tile(0) : draw_tile() - tile index outside tile set count", "",
                                          "Warning! - draw_tile(0) : draw_tile() - couldn't find specified tilemap", ""}));
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int, int) { return kBlack; }), 0);
}

} // namespace programs_layer_builtins
