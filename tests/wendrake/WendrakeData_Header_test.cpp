// The generated data file loaded in-process with the game's module, checked
// against the asset header the scripts index: each named object at its
// index with its parent and its events bound to the module's handlers
// (inherited ones from the parent), sprites with the frames the scripts
// reach, every sound, font, shader, particle system and room.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "font/Font_Main.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Module.h"
#include "graphics/Graphics_Texture.h"
#include "object/Object_Class.h"
#include "particle/Particle_Assets.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"
#include "shader/Shader_Main.h"
#include "sound/Audio_Main.h"
#include "sprite/Sprite_Main.h"
#include "wendrake/Generator.h"

namespace wendrake_data_header {

using namespace wendrake;

// CompiledModule_Load takes this by address as its callback. It hands over the same module that
// EveryObjectHandlerOfTheModuleIsBoundToAnEvent later reads through Wendrake_GetModule, and
// reports success in every case.
bool FillGameModule(CompiledModuleInfo* info)
{
    Wendrake_FillFrom(info, Wendrake_GetModule());
    return true;
}

// The game is generated and loaded once for the suite, and the tests share the engine's global
// state. They look things up and compare; a test that changed an object, sprite or room would pass
// the change on to the tests run after it.
class GeneratedGame : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Generation needs no engine and finishes before any global is touched; the result is
        // plain bytes in memory, so no data file is written to disk here.
        wendrakegen::GenerateOptions options;
        options.roomsDir = WENDRAKE_ROOMS_DIR;
        const std::vector<uint8_t> image = wendrakegen::Generate(options);
        Main_SetMainThread();
        Console_SetStdoutEnabled(false);
        g_Headless = true;
        g_NoErrors = true;
        Run_Init();
        CompiledModule_Load(&FillGameModule);
        // The image vector dies at the end of this function while the global pointer stays set for
        // the suite, so the engine gets its own copy from its own allocator.
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(image.size()));
        std::memcpy(g_pGameFileBuffer, image.data(), image.size());
        g_GameFileLength = int64_t(image.size());
        // The pre-pass comes first and short-circuits: if it fails, the game is not loaded and
        // s_loaded stays false.
        s_loaded = Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && Run_LoadAndPrepareGame();
    }
    static void TearDownTestSuite()
    {
        // googletest runs this even when loading failed, so the shutdown also follows a partial
        // load. Stdout, silenced in the set-up, comes back last.
        Run_Shutdown();
        Console_SetStdoutEnabled(true);
    }
    // A fatal failure in SetUp makes googletest skip the test's body, so the unchecked lookups in
    // the tests don't run on a game that failed to load.
    void SetUp() override { ASSERT_TRUE(s_loaded); }
    static inline bool s_loaded = false;
};

// The function bound to an object's event, and the object whose record holds it.
struct Bound {
    std::string function;
    int32_t owner;
};
Bound BoundTo(int32_t object, int32_t type, int32_t number)
{
    const CEvent* event = Object_Get(object)->GetEvent(type, number);
    if (event == nullptr || event->m_code == nullptr || event->m_code->m_compiledEntry == nullptr) return {"<none>", -1};
    return {event->m_code->m_compiledEntry->name, event->m_owner};
}

TEST_F(GeneratedGame, EachNamedObjectIsAtItsIndexUnderItsParent)
{
    const struct {
        int32_t index;
        // Compared letter for letter, so obj_enemy_parrent keeps its double r, which its handler's
        // name carries too.
        const char* name;
        // The parent's object index, or -1 for an object without one.
        int32_t parent;
    } rows[] = {
        {obj::boss_hand, "obj_boss_hand", -1},
        {obj::boss, "obj_boss", obj::enemy_parent},
        {obj::camera, "obj_camera", -1},
        {obj::checkpoint, "obj_checkpoint", -1},
        {obj::cursed_spike, "obj_cursed_spike", obj::light_par},
        {obj::cursed_sword, "obj_cursed_sword", obj::light_par},
        {obj::boss_barrier, "obj_boss_barrier", -1},
        {obj::dialogue_manager, "obj_dialogue_manager", -1},
        {obj::enemy_fly_proj, "obj_enemy_fly_proj", -1},
        {obj::enemy_fly, "obj_enemy_fly", obj::enemy_parent},
        {obj::enemy_parent, "obj_enemy_parrent", -1},
        {obj::enemy_wizard_proj, "obj_enemy_wizard_proj", -1},
        {obj::enemy, "obj_enemy", obj::enemy_parent},
        {obj::wall, "obj_wall", -1},
        {obj::enemy_unbreak, "obj_enemy_unbreak", obj::enemy_parent},
        {obj::enemy_wizard, "obj_enemy_wizard", obj::enemy_parent},
        {obj::light_checkpoint, "obj_light_checkpoint", obj::light_par},
        {obj::light_par, "obj_light_par", -1},
        {obj::player_death_shatter, "obj_player_death_shatter", -1},
        {obj::player_menu, "obj_player_menu", -1},
        {obj::player, "obj_player", -1},
        {obj::point_of_interest, "obj_point_of_interest", -1},
        {obj::shadow_enemy, "obj_shadow_enemy", -1},
        {obj::solid_rect, "obj_solid_rect", -1},
        {obj::transition, "obj_transition", -1},
    };
    for (const auto& row : rows) {
        // Fatal, because the lines below dereference what Object_Get returns for this index.
        ASSERT_TRUE(Object_Exists(row.index)) << row.name;
        EXPECT_STREQ(Object_GetName(row.index), row.name);
        EXPECT_EQ(Object_Get(row.index)->m_parentIndex, row.parent) << row.name;
    }
    // The transition outlives room changes and draws.
    EXPECT_EQ(Object_Get(obj::transition)->m_flags & (OBJECTDEF_PERSISTENT | OBJECTDEF_VISIBLE), OBJECTDEF_PERSISTENT | OBJECTDEF_VISIBLE);
    // Objects named only have an index of the data's choosing, under their parents.
    for (const char* name : {"obj_enter_cave", "obj_dialog_tree", "obj_dialog_girl"})
        EXPECT_EQ(Object_Get(Object_FindByName(name))->m_parentIndex, Object_FindByName("obj_interactable")) << name;
    EXPECT_EQ(Object_Get(Object_FindByName("obj_player_light"))->m_parentIndex, obj::light_par);
}

TEST_F(GeneratedGame, EventsRunTheModulesHandlersAndChildrenInheritTheirParents)
{
    // These two are looked up by name, and the table below uses the result both as the object and
    // as the expected owner.
    const int32_t menuCamera = Object_FindByName("obj_menu_camera");
    const int32_t crt = Object_FindByName("obj_crt_shader");
    const struct {
        // The type is the event's kind, as the handlers' names show: 14 PreCreate, 0 Create, 2
        // Alarm, 3 Step, 4 Collision, 7 Other, 8 Draw. The number is the name's last part, such as
        // 64 in Draw_64, except for a collision, where it is the other object's index: obj::player
        // in the checkpoint's row.
        int32_t object, type, number;
        std::string function;
        int32_t owner;
    } rows[] = {
        {obj::player, 14, 0, "qnl_Object_obj_player_PreCreate_0", obj::player},
        {obj::player, 0, 0, "qnl_Object_obj_player_Create_0", obj::player},
        {obj::player, 3, 0, "qnl_Object_obj_player_Step_0", obj::player},
        {obj::checkpoint, 4, obj::player, "qnl_Object_obj_checkpoint_Collision_obj_player", obj::checkpoint},
        {obj::cursed_spike, 2, 0, "qnl_Object_obj_cursed_spike_Alarm_0", obj::cursed_spike},
        {obj::enemy, 7, 7, "qnl_Object_obj_enemy_Other_7", obj::enemy},
        {obj::enemy, 8, 0, "qnl_Object_obj_enemy_Draw_0", obj::enemy},
        {obj::enemy_unbreak, 8, 0, "qnl_Object_obj_enemy_parrent_Draw_0", obj::enemy_parent},
        {obj::boss, 3, 0, "qnl_Object_obj_boss_Step_0", obj::boss},
        {obj::enemy_fly, 8, 0, "qnl_Object_obj_enemy_parrent_Draw_0", obj::enemy_parent},
        {obj::light_checkpoint, 14, 0, "qnl_Object_obj_light_checkpoint_PreCreate_0", obj::light_checkpoint},
        {obj::light_checkpoint, 3, 0, "qnl_Object_obj_light_par_Step_0", obj::light_par},
        {obj::transition, 3, 0, "qnl_Object_obj_transition_Step_0", obj::transition},
        {menuCamera, 0, 0, "qnl_Object_obj_menu_camera_Create_0", menuCamera},
        {crt, 8, 64, "qnl_Object_obj_crt_shader_Draw_64", crt},
        {obj::boss_hand, 8, 0, "<none>", -1}, // drawn by the engine's default
    };
    for (const auto& row : rows) {
        // The name shows which code runs and the owner whose record supplied it. A child with no
        // event of its own must show its parent in both, as obj::light_checkpoint does for Step.
        const Bound bound = BoundTo(row.object, row.type, row.number);
        EXPECT_EQ(bound.function, row.function) << Object_GetName(row.object) << " " << row.type << "/" << row.number;
        EXPECT_EQ(bound.owner, row.owner) << row.function;
    }
}

// Every handler of the module is bound: none is dropped for want of an object.
TEST_F(GeneratedGame, EveryObjectHandlerOfTheModuleIsBoundToAnEvent)
{
    // Holds addresses, not names: the lookup below succeeds only if events point at the very
    // entries of the module's function table. A handler bound to several events is held once.
    std::set<const CompiledFunctionEntry*> bound;
    std::vector<int32_t> indices;
    Object_ListIndices(indices);
    for (int32_t object : indices)
    {
        EventMap& events = Object_Get(object)->m_events;
        // The map is walked slot by slot over its capacity, so empty slots turn up and are skipped
        // by IsUsed.
        for (int32_t i = 0; i < events.Capacity(); ++i) {
            const CEvent* event = events.Entries()[i].IsUsed() ? events.Entries()[i].value : nullptr;
            // Only an object's own events count. An entry owned by obj::enemy_parent but met under
            // a child is passed over, and counted when the loop reaches the parent itself.
            if (event != nullptr && event->m_owner == object && event->m_code != nullptr) bound.insert(event->m_code->m_compiledEntry);
        }
    }
    const WendrakeModule& module = Wendrake_GetModule();
    int32_t handlers = 0;
    for (int32_t i = 0; i < module.functionCount; ++i) {
        // 11 is the length of "qnl_Object_", so the two change together. Functions with other
        // names are not expected to have an event.
        if (std::strncmp(module.functions[i].name, "qnl_Object_", 11) != 0) continue;
        ++handlers;
        EXPECT_EQ(bound.count(&module.functions[i]), 1u) << module.functions[i].name;
    }
    // Without this floor the test would pass with nothing checked if no function name matched the
    // prefix.
    EXPECT_GT(handlers, 50);
}

TEST_F(GeneratedGame, SpritesHaveTheFramesTheScriptsIndex)
{
    const struct {
        // A lower bound, one more than the highest frame index needed: 10 for spr::wizard_cast
        // covers frames 0 to 9. Extra frames pass.
        int32_t sprite, leastFrames;
    } rows[] = {
        {spr::player_attack_1, 4}, {spr::player_attack_2, 4}, {spr::player_cursed_attack_1, 4}, {spr::player_cursed_attack_2, 4},
        {spr::player_cursed_attack_3, 4}, {spr::player_run, 2}, {spr::player_idle, 1}, {spr::wizard_cast, 10},
        {spr::fly_attack, 4}, {spr::enemy_attack_1, 7}, {spr::enemy_attack_2, 7}, {spr::enemy_death, 7},
        {spr::enemy_hit, 7}, {86, 7}, {spr::enemy_walk, 7}, {spr::checkpoint_active, 1},
    };
    for (const auto& row : rows) {
        const CSprite* sprite = Sprite_Get(row.sprite);
        ASSERT_NE(sprite, nullptr) << row.sprite;
        EXPECT_GE(sprite->m_numb, row.leastFrames) << row.sprite;
    }
    // Relies on the player's sprites having consecutive indices from player_attack_1 to
    // player_run; a sprite numbered outside that range is not checked here.
    for (int32_t sprite = spr::player_attack_1; sprite <= spr::player_run; ++sprite) {
        // The player stands on its origin, about 20 pixels wide and 32 tall.
        const CSprite* player = Sprite_Get(sprite);
        ASSERT_NE(player, nullptr) << sprite;
        // Rows count from 0, so with the origin at 32 and the box's last row at 31 the feet end
        // just above the object's y. Unscaled at y = 100, the picture starts at row 68 and the box
        // ends at row 99.
        EXPECT_EQ(player->m_yorigin, 32) << sprite;
        EXPECT_EQ(player->m_bbox.bottom, 31) << sprite;
    }
    const CSprite* pixel = Sprite_Get(spr::pixel);
    ASSERT_NE(pixel, nullptr);
    // Drawn with scales w and h, a 1 by 1 sprite with its origin at 0, 0 covers exactly w by h
    // pixels right and down from its position. Another size or origin would stretch or shift such
    // rectangles.
    EXPECT_EQ(pixel->m_width, 1);
    EXPECT_EQ(pixel->m_height, 1);
    EXPECT_EQ(pixel->m_xorigin, 0);
    EXPECT_EQ(pixel->m_yorigin, 0);
    ASSERT_NE(Sprite_Get(spr::noise), nullptr);
}

TEST_F(GeneratedGame, SoundsFontsShadersParticlesAndRoomsExist)
{
    for (int32_t sound = 0; sound <= 74; ++sound) EXPECT_TRUE(Audio_SoundExists(sound)) << sound;
    // Four letters are tried in each font: a Latin X, one Cyrillic capital, and the first and last
    // of the small letters from U+0430 to U+044F. It is a sample, not the whole alphabet.
    for (int32_t font = 0; font <= 3; ++font) {
        ASSERT_TRUE(Font_Exists(font)) << font;
        // Cyrillic, for the menus' and hints' texts.
        for (uint32_t ch : {uint32_t('X'), 0x41DU, 0x430U, 0x44FU}) EXPECT_NE(Font_Get(font)->FindGlyph(ch, false), nullptr) << font << " " << ch;
    }
    for (int32_t shader : {shd::modifier, shd::background, shd::blur, shd::background_act2, shd::crt, shd::light, shd::shadow})
        EXPECT_TRUE(Shader_Exists(shader)) << shader;
    EXPECT_TRUE(ParticleSystemAsset_Exists(psys::footstep_dust));
    EXPECT_TRUE(ParticleSystemAsset_Exists(psys::dash_hit));
    // The position in this list is the room's expected index, so the order matters: rm_act1_1 is 0
    // and rm_opening is 11.
    const char* const rooms[] = {"rm_act1_1", "rm_act2_1", "rm_act2_2", "rm_act3_1", "rm_act3_2", "rm_act3_3", "rm_act3_4",
                                 "rm_curse_banner", "rm_boss", "rm_ending_marry", "rm_ending_together", "rm_opening", "rm_menu"};
    // 13 is the length of the list above; a higher bound without another name would read past its
    // end.
    for (int32_t room = 0; room < 13; ++room) {
        ASSERT_TRUE(Room_Exists(room)) << room;
        EXPECT_EQ(Room_Get(room)->m_name, rooms[room]);
    }
    // The game starts in rm_opening, which is not the room with the lowest index.
    EXPECT_EQ(Room_First(), 11);
}

// The noise is sampled with repeat (spiral, hollow_purple, portal): its
// frame is the whole of a page no other frame shares, or the wrap would
// read the neighbours on a shared page.
TEST_F(GeneratedGame, TheNoiseSpriteFillsATexturePageOfItsOwn)
{
    const TexturePageEntry* noise = Sprite_Get(spr::noise)->GetTexture(0);
    ASSERT_NE(noise, nullptr);
    const TexturePage* page = TexturePage_Get(noise->page, true, false, false, false);
    ASSERT_NE(page, nullptr);
    // Together these four checks make the frame equal to the page: it starts in the corner and has
    // the page's full size. A repeated coordinate of 1.25 then lands a quarter of the way into the
    // noise itself.
    EXPECT_EQ(noise->sourceX, 0);
    EXPECT_EQ(noise->sourceY, 0);
    EXPECT_EQ(page->width, noise->sourceWidth);
    EXPECT_EQ(page->height, noise->sourceHeight);
    for (int32_t index = 0; index < Sprite_LoadedCount(); ++index) {
        const CSprite* sprite = Sprite_Get(index);
        // A missing sprite ends this loop at once through the null test. The noise sprite is left
        // out, as its frame 0 would match its own page.
        for (int32_t frame = 0; sprite != nullptr && frame < sprite->m_numb && index != spr::noise; ++frame)
            if (const TexturePageEntry* entry = sprite->GetTexture(frame)) {
                EXPECT_NE(entry->page, noise->page) << index << " " << frame;
            }
    }
}

} // namespace wendrake_data_header
