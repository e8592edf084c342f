// The module record of Wendrake's compiled scripts.
#include "game/Wendrake_Module.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "code/Code_Main.h"
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Names.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {
// The name lists are macros that apply another macro to their names, so one list defines the
// records here and fills the pointer tables further down: a name added to a list gets both. #name
// makes the identifier the record's text, so an entry hp becomes NameSlotRecord hp = {"hp", -1}.
// The tables hold the records' addresses, so what is written through a table is what var::hp
// reads.
#define WENDRAKE_DEFINE_VARIABLE(name) NameSlotRecord name = {#name, -1};
// Function records start at 0 where variable records start at -1. The two macros differ in nothing
// else, so a name put through the wrong one still compiles and merely begins with the other
// number.
#define WENDRAKE_DEFINE_BUILTIN(name) NameSlotRecord name = {#name, 0};
namespace var {
// The three lists expand into the one namespace var, so a name may stand in one of them and once:
// a second entry would define the same record twice and stop the build. The game's own names need
// a list apart from the built-in ones because MakeModule sorts and counts that group alone.
WENDRAKE_GAME_VARIABLES(WENDRAKE_DEFINE_VARIABLE)
WENDRAKE_INSTANCE_BUILTINS(WENDRAKE_DEFINE_VARIABLE)
WENDRAKE_GLOBAL_BUILTINS(WENDRAKE_DEFINE_VARIABLE)
} // namespace var
namespace fn {
// fn is a namespace of its own, so a function may share its name with a variable in var. The two
// records after the list are written by hand because their texts hold @ signs, and the macro uses
// one token both as the text and as the C++ name.
WENDRAKE_BUILTIN_FUNCTIONS(WENDRAKE_DEFINE_BUILTIN)
NameSlotRecord new_object = {"@@NewQNLObject@@", 0};
// A record defined by hand joins no list, so it also has to be entered by hand in s_builtins,
// before the closing null; otherwise the record exists but the module's table does not hold it.
NameSlotRecord new_array = {"@@NewQNLArray@@", 0};
} // namespace fn
#undef WENDRAKE_DEFINE_VARIABLE
#undef WENDRAKE_DEFINE_BUILTIN
} // namespace wendrake

namespace {

using namespace wendrake;

// The blend-effect package leads the table: the data file's code follows it.
CompiledFunctionEntry s_functions[] = {
    {"qnl_GlobalScript_io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_Global), nullptr},
    {"qnl_Script__effect_blend", Compiled_FromScript(EffectBlend_Construct), nullptr},
    {"qnl_Script_CloneCurrCam@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_CloneCurrCam), nullptr},
    {"qnl_Script_cleanup@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_Cleanup), nullptr},
    {"qnl_Script_room_end@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_RoomEnd), nullptr},
    {"qnl_Script_layer_begin@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_LayerBegin), nullptr},
    {"qnl_Script_layer_end@_effect_blend@io_quarnel_qn_effect_blend_1_0_0__effect_blend_script", Compiled_FromScript(EffectBlend_LayerEnd), nullptr},
    {"qnl_Object_obj_player_PreCreate_0", Compiled_FromEvent(Player_PreCreate), nullptr},
    {"qnl_Object_obj_player_Create_0", Compiled_FromEvent(Player_Create), nullptr},
    {"qnl_Object_obj_player_Step_0", Compiled_FromEvent(Player_Step), nullptr},
    {"qnl_Script_anon@1873@qnl_Object_obj_player_Create_0", Compiled_FromScript(Player_GetDamage), nullptr},
    {"qnl_Script_anon@2950@qnl_Object_obj_player_Create_0", Compiled_FromScript(Player_Heal), nullptr},
    {"qnl_Script_anon@3188@qnl_Object_obj_player_Create_0", Compiled_FromScript(Player_SetSprites), nullptr},
    {"qnl_Script_anon@3391@qnl_Object_obj_player_Create_0", Compiled_FromScript(Player_SpawnSpikeFromPool), nullptr},
    {"qnl_GlobalScript_scr_global", Compiled_FromScript(ScrGlobal_Global), nullptr},
    {"qnl_GlobalScript_scr_checkpoint", Compiled_FromScript(ScrCheckpoint_Global), nullptr},
    {"qnl_Script_scr_player_respawn", Compiled_FromScript(PlayerRespawn), nullptr},
    {"qnl_GlobalScript_scr_player_states", Compiled_FromScript(ScrPlayerStates_Global), nullptr},
    {"qnl_Script_player_change_state", Compiled_FromScript(PlayerChangeState), nullptr},
    {"qnl_Script_player_state_step", Compiled_FromScript(PlayerStateStep), nullptr},
    {"qnl_Object_obj_checkpoint_Create_0", Compiled_FromEvent(Checkpoint_Create), nullptr},
    {"qnl_Object_obj_checkpoint_Collision_obj_player", Compiled_FromEvent(Checkpoint_CollisionPlayer), nullptr},
    {"qnl_Object_obj_solid_rect_Create_0", Compiled_FromEvent(SolidRect_Create), nullptr},
    {"qnl_Object_obj_solid_rect_Step_0", Compiled_FromEvent(SolidRect_Step), nullptr},
    {"qnl_Script____struct___0", Compiled_FromScript(Struct_SavedEnemy), nullptr},
    {"qnl_Script____struct___1", Compiled_FromScript(Struct_EnemyCreation), nullptr},
    {"qnl_Script____struct___2", Compiled_FromScript(Struct_MovementSample), nullptr},
    {"qnl_GlobalScript_scr_camera", Compiled_FromScript(ScrCamera_Global), nullptr},
    {"qnl_Script_camera_shake", Compiled_FromScript(CameraShake), nullptr},
    {"qnl_GlobalScript_scr_transition_room", Compiled_FromScript(ScrRoomTransition_Global), nullptr},
    {"qnl_Script_room_goto_transition", Compiled_FromScript(RoomGotoTransition), nullptr},
    {"qnl_Object_obj_transition_Step_0", Compiled_FromEvent(Transition_Step), nullptr},
    {"qnl_Object_obj_transition_Create_0", Compiled_FromEvent(Transition_Create), nullptr},
    {"qnl_Object_obj_transition_Alarm_0", Compiled_FromEvent(Transition_Alarm), nullptr},
    {"qnl_Object_obj_transition_Draw_73", Compiled_FromEvent(Transition_DrawEnd), nullptr},
    {"qnl_Object_obj_transition_CleanUp_0", Compiled_FromEvent(Transition_CleanUp), nullptr},
    {"qnl_GlobalScript_scr_lighting_system", Compiled_FromScript(ScrLightingSystem_Global), nullptr},
    {"qnl_Script_AddShadowEdge", Compiled_FromScript(AddShadowEdge), nullptr},
    {"qnl_Script_GetSpriteCorners", Compiled_FromScript(GetSpriteCorners), nullptr},
    {"qnl_Script_AddRectWallToBuffer", Compiled_FromScript(AddRectWallToBuffer), nullptr},
    {"qnl_Script_AddCircleWallToBuffer", Compiled_FromScript(AddCircleWallToBuffer), nullptr},
    {"qnl_Script_AddTriangleWallToBuffer", Compiled_FromScript(AddTriangleWallToBuffer), nullptr},
    {"qnl_Script_AddWallToBuffer", Compiled_FromScript(AddWallToBuffer), nullptr},
    {"qnl_Script_AddTilesToBuffer", Compiled_FromScript(AddTilesToBuffer), nullptr},
    {"qnl_Script_LightingSystem", Compiled_FromScript(LightingSystem), nullptr},
    {"qnl_Script_UpdateStaticWalls@LightingSystem@scr_lighting_system", Compiled_FromScript(LightingUpdateStaticWalls), nullptr},
    {"qnl_Script_ForceRebuildStatic@LightingSystem@scr_lighting_system", Compiled_FromScript(LightingForceRebuildStatic), nullptr},
    {"qnl_Script_UpdateDynamicWalls@LightingSystem@scr_lighting_system", Compiled_FromScript(LightingUpdateDynamicWalls), nullptr},
    {"qnl_Script_Render@LightingSystem@scr_lighting_system", Compiled_FromScript(LightingRender), nullptr},
    {"qnl_Script_Cleanup@LightingSystem@scr_lighting_system", Compiled_FromScript(LightingCleanup), nullptr},
    {"qnl_Script_AmbientLight", Compiled_FromScript(AmbientLight), nullptr},
    {"qnl_Script_SetHSV@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientSetHSV), nullptr},
    {"qnl_Script_SetRGB@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientSetRGB), nullptr},
    {"qnl_Script_SetAlpha@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientSetAlpha), nullptr},
    {"qnl_Script_AdjustAlpha@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientAdjustAlpha), nullptr},
    {"qnl_Script_SetModifier@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientSetModifier), nullptr},
    {"qnl_Script_SetReveal@AmbientLight@scr_lighting_system", Compiled_FromScript(AmbientSetReveal), nullptr},
    {"qnl_Object_obj_lighting_system_Create_0", Compiled_FromEvent(LightingSystem_Create), nullptr},
    {"qnl_Object_obj_lighting_system_Step_0", Compiled_FromEvent(LightingSystem_Step), nullptr},
    {"qnl_Object_obj_lighting_system_Draw_0", Compiled_FromEvent(LightingSystem_Draw), nullptr},
    {"qnl_Object_obj_lighting_system_CleanUp_0", Compiled_FromEvent(LightingSystem_CleanUp), nullptr},
    {"qnl_Object_obj_light_par_PreCreate_0", Compiled_FromEvent(LightPar_PreCreate), nullptr},
    {"qnl_Object_obj_light_par_Create_0", Compiled_FromEvent(LightPar_Create), nullptr},
    {"qnl_Object_obj_light_par_Step_0", Compiled_FromEvent(LightPar_Step), nullptr},
    {"qnl_Object_obj_light_checkpoint_PreCreate_0", Compiled_FromEvent(LightCheckpoint_PreCreate), nullptr},
    {"qnl_Object_obj_player_light_PreCreate_0", Compiled_FromEvent(PlayerLight_PreCreate), nullptr},
    {"qnl_Object_obj_player_light_Step_0", Compiled_FromEvent(PlayerLight_Step), nullptr},
    {"qnl_Script_camera_shake_directional", Compiled_FromScript(CameraShakeDirectional), nullptr},
    {"qnl_Object_obj_camera_Create_0", Compiled_FromEvent(Camera_Create), nullptr},
    {"qnl_Object_obj_camera_Step_0", Compiled_FromEvent(Camera_Step), nullptr},
    {"qnl_Object_obj_camera_CleanUp_0", Compiled_FromEvent(Camera_CleanUp), nullptr},
    {"qnl_Object_obj_point_of_interest_Create_0", Compiled_FromEvent(PointOfInterest_Create), nullptr},
    {"qnl_Object_obj_point_of_interest_Draw_0", Compiled_FromEvent(PointOfInterest_Draw), nullptr},
    {"qnl_Object_obj_menu_camera_Create_0", Compiled_FromEvent(MenuCamera_Create), nullptr},
    {"qnl_Object_obj_menu_camera_Step_0", Compiled_FromEvent(MenuCamera_Step), nullptr},
    {"qnl_Object_obj_ending_camera_Create_0", Compiled_FromEvent(EndingCamera_Create), nullptr},
    {"qnl_Object_obj_ending_camera_Step_0", Compiled_FromEvent(EndingCamera_Step), nullptr},
    {"qnl_Object_obj_crt_shader_Create_0", Compiled_FromEvent(CrtShader_Create), nullptr},
    {"qnl_Object_obj_crt_shader_Draw_64", Compiled_FromEvent(CrtShader_DrawGui), nullptr},
    {"qnl_Object_obj_background_act2_Draw_0", Compiled_FromEvent(BackgroundAct2_Draw), nullptr},
    {"qnl_Object_obj_background_renderer_Draw_0", Compiled_FromEvent(BackgroundRenderer_Draw), nullptr},
    {"qnl_Object_obj_enemy_parrent_Create_0", Compiled_FromEvent(EnemyParent_Create), nullptr},
    {"qnl_Object_obj_enemy_parrent_Step_0", Compiled_FromEvent(EnemyParent_Step), nullptr},
    {"qnl_Object_obj_enemy_parrent_Draw_0", Compiled_FromEvent(EnemyParent_Draw), nullptr},
    {"qnl_Script_anon@396@qnl_Object_obj_enemy_parrent_Create_0", Compiled_FromScript(EnemyParent_TriggerHitJuice), nullptr},
    {"qnl_GlobalScript_scr_enemy", Compiled_FromScript(ScrEnemy_Global), nullptr},
    {"qnl_Script_scr_enemy_check_for_player", Compiled_FromScript(EnemyCheckForPlayer), nullptr},
    {"qnl_Object_obj_enemy_Create_0", Compiled_FromEvent(Enemy_Create), nullptr},
    {"qnl_Object_obj_enemy_Step_0", Compiled_FromEvent(Enemy_Step), nullptr},
    {"qnl_Object_obj_enemy_Other_7", Compiled_FromEvent(Enemy_AnimationEnd), nullptr},
    {"qnl_Object_obj_enemy_Draw_0", Compiled_FromEvent(Enemy_Draw), nullptr},
    {"qnl_Script_anon@1004@qnl_Object_obj_enemy_Create_0", Compiled_FromScript(Enemy_TakeDamage), nullptr},
    {"qnl_Object_obj_enemy_unbreak_Create_0", Compiled_FromEvent(EnemyUnbreak_Create), nullptr},
    {"qnl_Object_obj_enemy_unbreak_Step_0", Compiled_FromEvent(EnemyUnbreak_Step), nullptr},
    {"qnl_Object_obj_enemy_unbreak_Other_7", Compiled_FromEvent(EnemyUnbreak_AnimationEnd), nullptr},
    {"qnl_Script_anon@1150@qnl_Object_obj_enemy_unbreak_Create_0", Compiled_FromScript(EnemyUnbreak_TakeDamage), nullptr},
    {"qnl_Object_obj_enemy_wizard_Create_0", Compiled_FromEvent(EnemyWizard_Create), nullptr},
    {"qnl_Object_obj_enemy_wizard_Step_0", Compiled_FromEvent(EnemyWizard_Step), nullptr},
    {"qnl_Object_obj_enemy_wizard_Other_7", Compiled_FromEvent(EnemyWizard_AnimationEnd), nullptr},
    {"qnl_Script_anon@540@qnl_Object_obj_enemy_wizard_Create_0", Compiled_FromScript(EnemyWizard_TakeDamage), nullptr},
    {"qnl_Object_obj_enemy_wizard_proj_Create_0", Compiled_FromEvent(WizardBolt_Create), nullptr},
    {"qnl_Object_obj_enemy_wizard_proj_Step_0", Compiled_FromEvent(WizardBolt_Step), nullptr},
    {"qnl_Object_obj_enemy_wizard_proj_Other_7", Compiled_FromEvent(WizardBolt_AnimationEnd), nullptr},
    {"qnl_Object_obj_enemy_fly_PreCreate_0", Compiled_FromEvent(EnemyFly_PreCreate), nullptr},
    {"qnl_Object_obj_enemy_fly_Create_0", Compiled_FromEvent(EnemyFly_Create), nullptr},
    {"qnl_Object_obj_enemy_fly_Step_0", Compiled_FromEvent(EnemyFly_Step), nullptr},
    {"qnl_Object_obj_enemy_fly_Other_7", Compiled_FromEvent(EnemyFly_AnimationEnd), nullptr},
    {"qnl_Script_anon@482@qnl_Object_obj_enemy_fly_Create_0", Compiled_FromScript(EnemyFly_TakeDamage), nullptr},
    {"qnl_Object_obj_enemy_fly_proj_Create_0", Compiled_FromEvent(FlyShot_Create), nullptr},
    {"qnl_Object_obj_enemy_fly_proj_Step_0", Compiled_FromEvent(FlyShot_Step), nullptr},
    {"qnl_Object_obj_enemy_fly_proj_Other_7", Compiled_FromEvent(FlyShot_AnimationEnd), nullptr},
    {"qnl_Object_obj_cursed_spike_PreCreate_0", Compiled_FromEvent(CursedSpike_PreCreate), nullptr},
    {"qnl_Object_obj_cursed_spike_Create_0", Compiled_FromEvent(CursedSpike_Create), nullptr},
    {"qnl_Object_obj_cursed_spike_Alarm_0", Compiled_FromEvent(CursedSpike_Alarm), nullptr},
    {"qnl_Object_obj_cursed_spike_Step_0", Compiled_FromEvent(CursedSpike_Step), nullptr},
    // The outlined text, the dialogue and the interactables.
    {"qnl_GlobalScript_scr_draw_text_stroke", Compiled_FromScript(ScrDrawTextStroke_Global), nullptr},
    {"qnl_Script_draw_text_stroke", Compiled_FromScript(DrawTextStroke), nullptr},
    {"qnl_Script_draw_text_ext_stroke", Compiled_FromScript(DrawTextExtStroke), nullptr},
    {"qnl_Script_draw_text_transformed_stroke", Compiled_FromScript(DrawTextTransformedStroke), nullptr},
    {"qnl_Script_draw_text_ext_transformed_stroke", Compiled_FromScript(DrawTextExtTransformedStroke), nullptr},
    {"qnl_Object_obj_interactable_Create_0", Compiled_FromEvent(Interactable_Create), nullptr},
    {"qnl_Object_obj_interactable_Step_0", Compiled_FromEvent(Interactable_Step), nullptr},
    {"qnl_Object_obj_interactable_Draw_0", Compiled_FromEvent(Interactable_Draw), nullptr},
    {"qnl_Object_obj_dialogue_manager_Create_0", Compiled_FromEvent(DialogueManager_Create), nullptr},
    {"qnl_Object_obj_dialogue_manager_Step_0", Compiled_FromEvent(DialogueManager_Step), nullptr},
    {"qnl_Object_obj_dialogue_manager_Other_10", Compiled_FromEvent(DialogueManager_LoadNode), nullptr},
    {"qnl_Object_obj_dialogue_manager_Draw_73", Compiled_FromEvent(DialogueManager_DrawEnd), nullptr},
    // The conversations: each object's code, then its literals.
#define WENDRAKE_LITERAL_ROW(tree, owner, n) {WENDRAKE_LITERAL_NAME(n, owner), Compiled_FromScript(dialogue::LiteralConstructor<tree, n>), nullptr},
#define THRONE_ROW(n) WENDRAKE_LITERAL_ROW(ThroneTree, WENDRAKE_THRONE_OWNER, n)
#define TREE_ROW(n) WENDRAKE_LITERAL_ROW(TreeTree, WENDRAKE_TREE_OWNER, n)
#define BOSS_ROW(n) WENDRAKE_LITERAL_ROW(BossTree, WENDRAKE_BOSS_OWNER, n)
#define GIRL_ROW(n) WENDRAKE_LITERAL_ROW(GirlTree, WENDRAKE_GIRL_OWNER, n)
#define SHTURVAL_ROW(n) WENDRAKE_LITERAL_ROW(ShturvalTree, WENDRAKE_SHTURVAL_OWNER, n)
#define SKRIP_ROW(n) WENDRAKE_LITERAL_ROW(SkripTree, WENDRAKE_SKRIP_OWNER, n)
    {"qnl_Object_obj_dialog_throne_Create_0", Compiled_FromEvent(Throne_Create), nullptr},
    {"qnl_Object_obj_dialog_throne_Other_5", Compiled_FromEvent(Throne_RoomEnd), nullptr},
    {"qnl_Object_obj_dialog_throne_CleanUp_0", Compiled_FromEvent(Throne_CleanUp), nullptr},
    {"qnl_Script_anon@323@qnl_Object_obj_dialog_throne_Create_0", Compiled_FromScript(Throne_UpdateDialogue), nullptr},
    {"qnl_Script_anon@2139@anon@323@qnl_Object_obj_dialog_throne_Create_0", Compiled_FromScript(Throne_SkullAction), nullptr},
    {"qnl_Script_anon@3177@___struct___83@anon@323@qnl_Object_obj_dialog_throne_Create_0", Compiled_FromScript(Throne_CollapseAction), nullptr},
    WENDRAKE_THRONE_LITERALS(THRONE_ROW)
    {"qnl_Object_obj_dialog_tree_Create_0", Compiled_FromEvent(Tree_Create), nullptr},
    WENDRAKE_TREE_LITERALS(TREE_ROW)
    {"qnl_Object_obj_dialog_boss_Create_0", Compiled_FromEvent(DialogBoss_Create), nullptr},
    {"qnl_Object_obj_dialog_boss_Draw_0", Compiled_FromEvent(DialogBoss_Draw), nullptr},
    {"qnl_Script_anon@111@qnl_Object_obj_dialog_boss_Create_0", Compiled_FromScript(DialogBoss_UpdateDialogue), nullptr},
    {"qnl_Script_anon@1869@___struct___33@anon@111@qnl_Object_obj_dialog_boss_Create_0", Compiled_FromScript(DialogBoss_AcceptAction), nullptr},
    {"qnl_Script_anon@2371@___struct___35@anon@111@qnl_Object_obj_dialog_boss_Create_0", Compiled_FromScript(DialogBoss_FightAction), nullptr},
    WENDRAKE_BOSS_LITERALS(BOSS_ROW)
    {"qnl_Object_obj_dialog_girl_Create_0", Compiled_FromEvent(Girl_Create), nullptr},
    WENDRAKE_GIRL_LITERALS(GIRL_ROW)
    {"qnl_Object_obj_dialog_shturval_Create_0", Compiled_FromEvent(Shturval_Create), nullptr},
    WENDRAKE_SHTURVAL_LITERALS(SHTURVAL_ROW)
    {"qnl_Object_obj_dialog_skrip_Create_0", Compiled_FromEvent(Skrip_Create), nullptr},
    WENDRAKE_SKRIP_LITERALS(SKRIP_ROW)
#undef THRONE_ROW
#undef TREE_ROW
#undef BOSS_ROW
#undef GIRL_ROW
#undef SHTURVAL_ROW
#undef SKRIP_ROW
#undef WENDRAKE_LITERAL_ROW
    {"qnl_Object_obj_cave_renderer_new_2_Create_0", Compiled_FromEvent(CaveRendererNew_Create), nullptr},
    {"qnl_Object_obj_cave_renderer_new_2_Step_0", Compiled_FromEvent(CaveRendererNew_Step), nullptr},
    {"qnl_Object_obj_cave_renderer_new_2_Draw_0", Compiled_FromEvent(CaveRendererNew_Draw), nullptr},
    {"qnl_Object_obj_cave_renderer_new_2_CleanUp_0", Compiled_FromEvent(CaveRendererNew_CleanUp), nullptr},
    {"qnl_Object_obj_cave_renderer_old_Create_0", Compiled_FromEvent(CaveRendererOld_Create), nullptr},
    {"qnl_Object_obj_cave_renderer_old_Step_0", Compiled_FromEvent(CaveRendererOld_Step), nullptr},
    {"qnl_Object_obj_cave_renderer_old_Draw_0", Compiled_FromEvent(CaveRendererOld_Draw), nullptr},
    {"qnl_Object_obj_cave_renderer_old_CleanUp_0", Compiled_FromEvent(CaveRendererOld_CleanUp), nullptr},
    {"qnl_Object_obj_level_renderer_Create_0", Compiled_FromEvent(LevelRenderer_Create), nullptr},
    {"qnl_Object_obj_level_renderer_Step_0", Compiled_FromEvent(LevelRenderer_Step), nullptr},
    {"qnl_Script_anon@1290@qnl_Object_obj_level_renderer_Step_0", Compiled_FromScript(LevelRenderer_CutLeftEdge), nullptr},
    {"qnl_Object_obj_level_renderer_Draw_0", Compiled_FromEvent(LevelRenderer_Draw), nullptr},
    {"qnl_Object_obj_level_renderer_CleanUp_0", Compiled_FromEvent(LevelRenderer_CleanUp), nullptr},
    // The curse banner, the smoke texts and the comics.
    {"qnl_Object_obj_curse_banner_Create_0", Compiled_FromEvent(CurseBanner_Create), nullptr},
    {"qnl_Object_obj_curse_banner_Step_0", Compiled_FromEvent(CurseBanner_Step), nullptr},
    {"qnl_Object_obj_curse_banner_Draw_0", Compiled_FromEvent(CurseBanner_Draw), nullptr},
    {"qnl_Object_obj_curse_banner_Alarm_0", Compiled_FromEvent(CurseBanner_Alarm), nullptr},
    {"qnl_Object_obj_smoke_text_PreCreate_0", Compiled_FromEvent(SmokeText_PreCreate), nullptr},
    {"qnl_Object_obj_smoke_text_Create_0", Compiled_FromEvent(SmokeText_Create), nullptr},
    {"qnl_Object_obj_smoke_text_Step_0", Compiled_FromEvent(SmokeText_Step), nullptr},
    {"qnl_Object_obj_smoke_text_Draw_0", Compiled_FromEvent(SmokeText_Draw), nullptr},
    {"qnl_Object_obj_smoke_text_CleanUp_0", Compiled_FromEvent(SmokeText_CleanUp), nullptr},
    {"qnl_Object_obj_smoke_text_with_line_Create_0", Compiled_FromEvent(SmokeTextWithLine_Create), nullptr},
    {"qnl_Object_obj_smoke_text_with_line_Step_0", Compiled_FromEvent(SmokeTextWithLine_Step), nullptr},
    {"qnl_Object_obj_smoke_text_with_line_Draw_0", Compiled_FromEvent(SmokeTextWithLine_Draw), nullptr},
    {"qnl_Object_obj_smoke_text_with_line_CleanUp_0", Compiled_FromEvent(SmokeTextWithLine_CleanUp), nullptr},
    {"qnl_Object_obj_comic_controller_marry_Create_0", Compiled_FromEvent(ComicMarry_Create), nullptr},
    {"qnl_Object_obj_comic_controller_marry_Step_0", Compiled_FromEvent(ComicMarry_Step), nullptr},
    {"qnl_Object_obj_comic_controller_marry_Draw_0", Compiled_FromEvent(ComicMarry_Draw), nullptr},
    {"qnl_Object_obj_comic_controller_together_Create_0", Compiled_FromEvent(ComicTogether_Create), nullptr},
    {"qnl_Object_obj_comic_controller_together_Step_0", Compiled_FromEvent(ComicTogether_Step), nullptr},
    {"qnl_Object_obj_comic_controller_together_Draw_0", Compiled_FromEvent(ComicTogether_Draw), nullptr},
    // The boss and its hands, the column and its shadow, the cursed sword.
    {"qnl_Object_obj_boss_Create_0", Compiled_FromEvent(Boss_Create), nullptr},
    {"qnl_Object_obj_boss_Step_0", Compiled_FromEvent(Boss_Step), nullptr},
    {"qnl_Object_obj_boss_Other_5", Compiled_FromEvent(Boss_RoomEnd), nullptr},
    {"qnl_Object_obj_boss_Draw_0", Compiled_FromEvent(Boss_Draw), nullptr},
    {"qnl_Object_obj_boss_Draw_73", Compiled_FromEvent(Boss_DrawEnd), nullptr},
    {"qnl_Script_anon@1116@qnl_Object_obj_boss_Create_0", Compiled_FromScript(Boss_TakeDamage), nullptr},
    {"qnl_Script____struct___7@anon@1116@qnl_Object_obj_boss_Create_0", Compiled_FromScript(Boss_SpawnStruct), nullptr},
    {"qnl_Script____struct___8@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<8>), nullptr},
    {"qnl_Script____struct___9@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<9>), nullptr},
    {"qnl_Script____struct___10@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<10>), nullptr},
    {"qnl_Script____struct___11@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<11>), nullptr},
    {"qnl_Script____struct___12@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<12>), nullptr},
    {"qnl_Script____struct___13@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<13>), nullptr},
    {"qnl_Script____struct___14@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<14>), nullptr},
    {"qnl_Script____struct___15@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<15>), nullptr},
    {"qnl_Script____struct___16@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<16>), nullptr},
    {"qnl_Script____struct___17@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<17>), nullptr},
    {"qnl_Script____struct___18@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<18>), nullptr},
    {"qnl_Script____struct___19@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<19>), nullptr},
    {"qnl_Script____struct___20@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<20>), nullptr},
    {"qnl_Script____struct___21@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<21>), nullptr},
    {"qnl_Script____struct___22@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<22>), nullptr},
    {"qnl_Script____struct___23@qnl_Object_obj_boss_Step_0", Compiled_FromScript(Boss_PatternStep<23>), nullptr},
    {"qnl_Object_obj_boss_hand_Create_0", Compiled_FromEvent(BossHand_Create), nullptr},
    {"qnl_Object_obj_boss_hand_Step_0", Compiled_FromEvent(BossHand_Step), nullptr},
    {"qnl_Object_obj_trigger_column_Create_0", Compiled_FromEvent(TriggerColumn_Create), nullptr},
    {"qnl_Object_obj_trigger_column_Step_0", Compiled_FromEvent(TriggerColumn_Step), nullptr},
    {"qnl_Object_obj_trigger_column_Draw_0", Compiled_FromEvent(TriggerColumn_Draw), nullptr},
    {"qnl_Script____struct___88@qnl_Object_obj_trigger_column_Step_0", Compiled_FromScript(TriggerColumn_EntrySample), nullptr},
    {"qnl_Object_obj_shadow_enemy_Create_0", Compiled_FromEvent(ShadowEnemy_Create), nullptr},
    {"qnl_Object_obj_shadow_enemy_Step_0", Compiled_FromEvent(ShadowEnemy_Step), nullptr},
    {"qnl_Object_obj_shadow_enemy_Destroy_0", Compiled_FromEvent(ShadowEnemy_Destroy), nullptr},
    {"qnl_Object_obj_cursed_sword_PreCreate_0", Compiled_FromEvent(CursedSword_PreCreate), nullptr},
    {"qnl_Object_obj_cursed_sword_Create_0", Compiled_FromEvent(CursedSword_Create), nullptr},
    {"qnl_Object_obj_cursed_sword_Step_0", Compiled_FromEvent(CursedSword_Step), nullptr},
    {"qnl_Object_obj_cursed_sword_Draw_0", Compiled_FromEvent(CursedSword_Draw), nullptr},
    {"qnl_Object_obj_cursed_sword_CleanUp_0", Compiled_FromEvent(CursedSword_CleanUp), nullptr},
};

// The trailing comma belongs to the macro, so an expanded list ends in a comma and another list or
// a plain entry can follow it directly. Two names a and b give "&var::a, &var::b," and without the
// commas neighbouring entries would run together into one invalid expression.
#define WENDRAKE_VARIABLE(name) &var::name,
#define WENDRAKE_BUILTIN(name) &fn::name,
// Serves for its length: MakeModule takes its size as the number of game variables, which is why
// it has no closing null. Its entries are not read, so it stays in list order when s_variables is
// sorted.
NameSlotRecord* s_gameVariables[] = {WENDRAKE_GAME_VARIABLES(WENDRAKE_VARIABLE)};
// The game's names must come first, since the module describes them as a count from the start of
// this array. With 3 game names and 5 built-ins there are 9 entries: 0 to 2 are sorted and
// counted, 3 to 7 keep their list order, and 8 is the null that ends the array. A further list of
// built-ins belongs between the game's list and the null.
NameSlotRecord* s_variables[] = {WENDRAKE_GAME_VARIABLES(WENDRAKE_VARIABLE) WENDRAKE_INSTANCE_BUILTINS(WENDRAKE_VARIABLE)
                                     WENDRAKE_GLOBAL_BUILTINS(WENDRAKE_VARIABLE) nullptr};
// The & before fn::new_object takes an address and is not a bitwise and, because the expanded list
// has just ended in a comma. No count of this array goes into the module, so the closing null
// marks its end and entries must stay in front of it.
NameSlotRecord* s_builtins[] = {WENDRAKE_BUILTIN_FUNCTIONS(WENDRAKE_BUILTIN) & fn::new_object, &fn::new_array, nullptr};
#undef WENDRAKE_VARIABLE
#undef WENDRAKE_BUILTIN

// Puts the game's names in order, then gathers the static tables and their sizes into one record.
// The sort works on s_variables itself, so this changes shared state; the local static in
// Wendrake_GetModule keeps it to a single run. The record refers to the tables and does not own
// them.
WendrakeModule MakeModule()
{
    // Taken from s_gameVariables because the size of s_variables would also count the built-ins
    // and the closing null. Both arrays expand the same list, so this count cannot drift from the
    // number of game names that lead s_variables.
    constexpr int32_t gameCount = int32_t(std::size(s_gameVariables));
    // Sorts the leading pointers without regard to case: alpha, Beta, gamma, where strcmp would
    // put Beta first. The range must stop at gameCount: beyond it built-ins would mix into the
    // counted part, and at the closing null a name would be read through a null pointer. Pointers
    // move but records stay, so code using var::text is not affected. Letters compare as lower
    // case, so an underscore (95) precedes them and next_node comes before nextNode. The test is <
    // 0, not <= 0, because std::sort needs equal names to compare false both ways.
    std::sort(s_variables, s_variables + gameCount,
              [](const NameSlotRecord* a, const NameSlotRecord* b) { return strcasecmp(a->name, b->name) < 0; });
    // The values are matched to the module's fields by position, so their order has to follow the
    // struct's declaration. s_functions has no closing null; its size, which grows with the table,
    // is the bound for readers. The fourth value is the game's count, not the length of
    // s_variables.
    return {s_functions, int32_t(std::size(s_functions)), s_variables, gameCount, s_builtins};
}

} // namespace

// Hands out the finished module; Wendrake_FindCode and Game_FillCompiledModule both go through it.
// Before the first call s_variables is still in list order, so code that relies on the sorted
// names has to come here first. The reference holds until static objects are destroyed at exit.
const WendrakeModule& Wendrake_GetModule()
{
    // A local static is initialised by the first call that reaches it, and C++ makes other threads
    // wait meanwhile, so the sort runs once and callers do not receive a half-sorted table. Later
    // calls skip straight to the return.
    static const WendrakeModule s_module = MakeModule();
    return s_module;
}

// Finds a script or event by its full name and returns its row in s_functions. The match is exact,
// case and @ parts included: qnl_Object_obj_player_PreCreate_0 gives 7, the same name in lower
// case gives -1. A row inserted higher up shifts the numbers below it, so look a row up by name
// and do not write its number into code. name must not be null, as strcmp reads it.
int32_t Wendrake_FindCode(const char* name)
{
    // Searches Wendrake's own module, whatever module was given to Wendrake_FillFrom, so the
    // result indexes this table and not one that another module brings.
    const WendrakeModule& module = Wendrake_GetModule();
    // The rows are grouped by subject and not sorted by name, so a binary search would miss; the
    // loop walks from the top, at one strcmp per row. It stops at the first match, so of two rows
    // with the same name the upper one is found.
    for (int32_t i = 0; i < module.functionCount; ++i)
        if (std::strcmp(module.functions[i].name, name) == 0) return i;
    // 0 is a real row, the blend effect's global script, so callers must test for a negative
    // result and not for zero.
    return -1;
}

// Judges by the name alone; the table is not consulted, so a name it does not hold gets an answer
// too. Either the struct literals' prefix or a place in the short list gives true.
// qnl_Script____struct___8@qnl_Object_obj_boss_Step_0 has the prefix, while a name starting
// qnl_Script_anon@3177 departs from it at the twelfth character, an a in place of an underscore,
// and goes on to the list. name must not be null.
bool Wendrake_IsConstructor(const char* name)
{
    // The constructors whose code names lack the literals' prefix: qnl_Script__effect_blend has
    // two underscores after Script where the prefix has four. Another constructor of this kind has
    // to be entered here, spelled as in its s_functions row, or the answer for it is false.
    static const char* const kConstructors[] = {"qnl_Script__effect_blend", "qnl_Script_LightingSystem", "qnl_Script_AmbientLight"};
    // A literal's own code, not the methods declared inside one.
    if (std::strncmp(name, "qnl_Script____struct___", 23) == 0) return true;
    // Compares whole names, unlike the prefix test, because methods carry their constructor's name
    // inside their own: qnl_Script_Render@LightingSystem@scr_lighting_system contains
    // LightingSystem but does not equal qnl_Script_LightingSystem, so it gives false.
    return std::any_of(std::begin(kConstructors), std::end(kConstructors), [name](const char* c) { return std::strcmp(c, name) == 0; });
}

// Translates a module into a CompiledModuleInfo. The module is a parameter, so a program with a
// table of its own can use the same code; Game_FillCompiledModule passes Wendrake's. The reset
// comes first, so fields not set below hold their defaults and nothing from an earlier fill
// remains. Pointers are copied, not tables: the arrays have to outlive info, as static ones do.
// info is written to without a test, so it must not be null.
void Wendrake_FillFrom(CompiledModuleInfo* info, const WendrakeModule& module)
{
    *info = CompiledModuleInfo{};
    // Count and capacity both cover the game's own variables and leave out the built-ins behind
    // them: with 3 game names and 5 built-ins, both are 3.
    info->variableCount = module.instanceVariableCount;
    info->variableCapacity = module.instanceVariableCount;
    info->functionCount = module.functionCount;
    // For Wendrake's module this array reaches further than variableCount: after the counted names
    // come the built-in ones and then a null. A loop over the game's names has to stop at the
    // count, one over the whole array at the null.
    info->variableNames = module.variables;
    info->builtinNames = module.builtins;
    // The rows keep their order, so an index from Wendrake_FindCode also fits this array when info
    // was filled from Wendrake_GetModule.
    info->functions = module.functions;
    // The address is handed over and not the present head, so a reader of the record sees the head
    // as it stands when it looks, even if it has changed since the fill. This value comes from a
    // global and not from module, so records filled from different modules in one program share
    // it.
    info->stackTraceHead = &g_StackTraceHead;
}
