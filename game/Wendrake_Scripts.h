// The game's compiled functions, one source file per object and script
// file. Script-form functions are called straight at their native entry by
// the code that names them; the module table (Wendrake_Module.cpp) lists
// every one under its compiled name.
#pragma once

#include "code/CompiledModule.h"

namespace wendrake {

#define WENDRAKE_SCRIPT(name) RValue* name(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
#define WENDRAKE_EVENT(name) void name(CInstance* self, CInstance* other)

// The blend-effect package: its global script binds the constructor
// `_effect_blend`, whose struct carries the five hook methods.
WENDRAKE_SCRIPT(EffectBlend_Global);
WENDRAKE_SCRIPT(EffectBlend_Construct);
WENDRAKE_SCRIPT(EffectBlend_CloneCurrCam);
WENDRAKE_SCRIPT(EffectBlend_Cleanup);
WENDRAKE_SCRIPT(EffectBlend_RoomEnd);
WENDRAKE_SCRIPT(EffectBlend_LayerBegin);
WENDRAKE_SCRIPT(EffectBlend_LayerEnd);

// obj_player
WENDRAKE_EVENT(Player_PreCreate);
WENDRAKE_EVENT(Player_Create);
WENDRAKE_EVENT(Player_Step);
WENDRAKE_SCRIPT(Player_GetDamage);       // scr_player_get_damage(dmg)
WENDRAKE_SCRIPT(Player_Heal);            // scr_player_heal(amount)
WENDRAKE_SCRIPT(Player_SetSprites);      // set_sprites(normal, cursed)
WENDRAKE_SCRIPT(Player_SpawnSpikeFromPool); // scr_spawn_spike_from_pool(x, y)
// Builds the cursed spike pool of a player (creation, and the switch to
// cursed mode of a player that has none).
void Player_BuildSpikePool(CInstance* self, CInstance* other);

// scr_player_states
WENDRAKE_SCRIPT(ScrPlayerStates_Global);
WENDRAKE_SCRIPT(PlayerChangeState); // player_change_state(new_state)
WENDRAKE_SCRIPT(PlayerStateStep);   // player_state_step(on_ground)

// scr_global, scr_checkpoint
WENDRAKE_SCRIPT(ScrGlobal_Global);
WENDRAKE_SCRIPT(ScrCheckpoint_Global);
WENDRAKE_SCRIPT(PlayerRespawn); // scr_player_respawn()

// obj_checkpoint
WENDRAKE_EVENT(Checkpoint_Create);
WENDRAKE_EVENT(Checkpoint_CollisionPlayer);
// The struct literals: a saved enemy {object, start_x, start_y, xscale}, a
// restored enemy's creation variables {image_xscale}, and a movement sample
// {x, y, sprite, image, xscale, time}; each takes its members' values as
// arguments, in member order.
WENDRAKE_SCRIPT(Struct_SavedEnemy);
WENDRAKE_SCRIPT(Struct_EnemyCreation);
WENDRAKE_SCRIPT(Struct_MovementSample);

// obj_solid_rect
WENDRAKE_EVENT(SolidRect_Create);
WENDRAKE_EVENT(SolidRect_Step);

// scr_camera: camera_shake(intensity [, duration])
WENDRAKE_SCRIPT(ScrCamera_Global);
WENDRAKE_SCRIPT(CameraShake);

// scr_transition_room: room_goto_transition(room, type, duration [, params]),
// and obj_transition, the transition object it creates.
WENDRAKE_SCRIPT(ScrRoomTransition_Global);
WENDRAKE_SCRIPT(RoomGotoTransition);
WENDRAKE_EVENT(Transition_Create);
WENDRAKE_EVENT(Transition_Alarm);
WENDRAKE_EVENT(Transition_Step);
WENDRAKE_EVENT(Transition_DrawEnd);
WENDRAKE_EVENT(Transition_CleanUp);

// scr_lighting_system: the constructors LightingSystem(render_scale,
// blur_amount) and AmbientLight(colour, alpha), their methods, and the
// shadow-edge functions.
WENDRAKE_SCRIPT(ScrLightingSystem_Global);
WENDRAKE_SCRIPT(LightingSystem);
WENDRAKE_SCRIPT(LightingUpdateStaticWalls);  // UpdateStaticWalls(wall object, tile layer)
WENDRAKE_SCRIPT(LightingForceRebuildStatic); // ForceRebuildStatic()
WENDRAKE_SCRIPT(LightingUpdateDynamicWalls); // UpdateDynamicWalls(wall object)
WENDRAKE_SCRIPT(LightingRender);             // Render(light object)
WENDRAKE_SCRIPT(LightingCleanup);            // Cleanup()
WENDRAKE_SCRIPT(AmbientLight);
WENDRAKE_SCRIPT(AmbientSetHSV);
WENDRAKE_SCRIPT(AmbientSetRGB);
WENDRAKE_SCRIPT(AmbientSetAlpha);
WENDRAKE_SCRIPT(AmbientAdjustAlpha);
WENDRAKE_SCRIPT(AmbientSetModifier);
WENDRAKE_SCRIPT(AmbientSetReveal);
WENDRAKE_SCRIPT(AddShadowEdge);           // (buffer, x1, y1, x2, y2)
WENDRAKE_SCRIPT(GetSpriteCorners);        // (instance)
WENDRAKE_SCRIPT(AddRectWallToBuffer);     // (buffer, instance, x, y, w, h), and the three below
WENDRAKE_SCRIPT(AddCircleWallToBuffer);
WENDRAKE_SCRIPT(AddTriangleWallToBuffer);
WENDRAKE_SCRIPT(AddWallToBuffer);
WENDRAKE_SCRIPT(AddTilesToBuffer); // (buffer, layer name, x, y, w, h)

// obj_lighting_system, obj_light_par and its children.
WENDRAKE_EVENT(LightingSystem_Create);
WENDRAKE_EVENT(LightingSystem_Step);
WENDRAKE_EVENT(LightingSystem_Draw);
WENDRAKE_EVENT(LightingSystem_CleanUp);
WENDRAKE_EVENT(LightPar_PreCreate);
WENDRAKE_EVENT(LightPar_Create);
WENDRAKE_EVENT(LightPar_Step);
WENDRAKE_EVENT(LightCheckpoint_PreCreate);
WENDRAKE_EVENT(PlayerLight_PreCreate);
WENDRAKE_EVENT(PlayerLight_Step);

// scr_camera: camera_shake_directional(intensity, direction [, duration]).
WENDRAKE_SCRIPT(CameraShakeDirectional);
// obj_camera, obj_point_of_interest, obj_menu_camera, obj_ending_camera.
WENDRAKE_EVENT(Camera_Create);
WENDRAKE_EVENT(Camera_Step);
WENDRAKE_EVENT(Camera_CleanUp);
WENDRAKE_EVENT(PointOfInterest_Create);
WENDRAKE_EVENT(PointOfInterest_Draw);
WENDRAKE_EVENT(MenuCamera_Create);
WENDRAKE_EVENT(MenuCamera_Step);
WENDRAKE_EVENT(EndingCamera_Create);
WENDRAKE_EVENT(EndingCamera_Step);

// obj_crt_shader, obj_background_act2, obj_background_renderer.
WENDRAKE_EVENT(CrtShader_Create);
WENDRAKE_EVENT(CrtShader_DrawGui);
WENDRAKE_EVENT(BackgroundAct2_Draw);
WENDRAKE_EVENT(BackgroundRenderer_Draw);
// obj_enemy_parrent: hit feedback; trigger_hit_juice() starts it.
WENDRAKE_EVENT(EnemyParent_Create);
WENDRAKE_EVENT(EnemyParent_Step);
WENDRAKE_EVENT(EnemyParent_Draw);
WENDRAKE_SCRIPT(EnemyParent_TriggerHitJuice);

// scr_enemy: scr_enemy_check_for_player(), the walkers' attack trigger.
WENDRAKE_SCRIPT(ScrEnemy_Global);
WENDRAKE_SCRIPT(EnemyCheckForPlayer);

// obj_enemy, obj_enemy_unbreak, obj_enemy_wizard: take_damage(amount) each.
WENDRAKE_EVENT(Enemy_Create);
WENDRAKE_EVENT(Enemy_Step);
WENDRAKE_EVENT(Enemy_AnimationEnd);
WENDRAKE_EVENT(Enemy_Draw);
WENDRAKE_SCRIPT(Enemy_TakeDamage);
WENDRAKE_EVENT(EnemyUnbreak_Create);
WENDRAKE_EVENT(EnemyUnbreak_Step);
WENDRAKE_EVENT(EnemyUnbreak_AnimationEnd);
WENDRAKE_SCRIPT(EnemyUnbreak_TakeDamage);
WENDRAKE_EVENT(EnemyWizard_Create);
WENDRAKE_EVENT(EnemyWizard_Step);
WENDRAKE_EVENT(EnemyWizard_AnimationEnd);
WENDRAKE_SCRIPT(EnemyWizard_TakeDamage);

// obj_enemy_fly: take_damage(amount); obj_enemy_fly_proj, its shot.
WENDRAKE_EVENT(EnemyFly_PreCreate);
WENDRAKE_EVENT(EnemyFly_Create);
WENDRAKE_EVENT(EnemyFly_Step);
WENDRAKE_EVENT(EnemyFly_AnimationEnd);
WENDRAKE_SCRIPT(EnemyFly_TakeDamage);
WENDRAKE_EVENT(FlyShot_Create);
WENDRAKE_EVENT(FlyShot_Step);
WENDRAKE_EVENT(FlyShot_AnimationEnd);

// obj_cursed_spike: a light that arms on alarm 0.
WENDRAKE_EVENT(CursedSpike_PreCreate);
WENDRAKE_EVENT(CursedSpike_Create);
WENDRAKE_EVENT(CursedSpike_Alarm);
WENDRAKE_EVENT(CursedSpike_Step);

// obj_enemy_wizard_proj: the wizard's bolt.
WENDRAKE_EVENT(WizardBolt_Create);
WENDRAKE_EVENT(WizardBolt_Step);
WENDRAKE_EVENT(WizardBolt_AnimationEnd);

// scr_draw_text_stroke: the four outlined forms of the text built-ins.
WENDRAKE_SCRIPT(ScrDrawTextStroke_Global);
WENDRAKE_SCRIPT(DrawTextStroke);               // (x, y, text, text colour, outline colour, width)
WENDRAKE_SCRIPT(DrawTextExtStroke);            // (x, y, text, separation, max width, colours, width)
WENDRAKE_SCRIPT(DrawTextTransformedStroke);    // (x, y, text, colours, width, xscale, yscale, angle)
WENDRAKE_SCRIPT(DrawTextExtTransformedStroke); // (x, y, text, separation, max width, colours, width, scales, angle)

// obj_interactable: the prompt, and X starting its conversation or script.
WENDRAKE_EVENT(Interactable_Create);
WENDRAKE_EVENT(Interactable_Step);
WENDRAKE_EVENT(Interactable_Draw);
// The prompt: the bubble and "[ X ]" above the instance, raised by `raise`,
// in the current font.
void Interactable_DrawPrompt(CInstance* self, CInstance* other, double raise);

// obj_dialogue_manager: user event 0 loads the node at current_node.
WENDRAKE_EVENT(DialogueManager_Create);
WENDRAKE_EVENT(DialogueManager_Step);
WENDRAKE_EVENT(DialogueManager_LoadNode);
WENDRAKE_EVENT(DialogueManager_DrawEnd);

// The conversations' trees: each names its struct literals' constructors
// dialogue::LiteralConstructor<Tree, N> (Wendrake_Dialogue.h), N from
// kFirst on, one per number of its list.
namespace dialogue {
struct Literal;
}
#define WENDRAKE_DIALOGUE_TREE(name, first)                                                                                        \
    struct name {                                                                                                                  \
        static constexpr int32_t kFirst = first;                                                                                   \
        static const char* const kNames[];                                                                                         \
        static const dialogue::Literal kLiterals[];                                                                                \
        static const CompiledScriptFunction kConstructors[];                                                                       \
    };
#define WENDRAKE_LITERAL_NAME(n, owner) "qnl_Script____struct___" #n "@" owner

// obj_dialog_throne: update_skeleton_dialogue rebuilds the tree from
// skull_rubbed; the skull's action (self its context struct) and node 11's.
WENDRAKE_DIALOGUE_TREE(ThroneTree, 69)
#define WENDRAKE_THRONE_LITERALS(X) X(69) X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) X(79) X(80) X(81) X(82) X(83)
#define WENDRAKE_THRONE_OWNER "anon@323@qnl_Object_obj_dialog_throne_Create_0"
WENDRAKE_EVENT(Throne_Create);
WENDRAKE_EVENT(Throne_RoomEnd);
WENDRAKE_EVENT(Throne_CleanUp);
WENDRAKE_SCRIPT(Throne_UpdateDialogue);
WENDRAKE_SCRIPT(Throne_SkullAction);
WENDRAKE_SCRIPT(Throne_CollapseAction);

// obj_dialog_tree
WENDRAKE_DIALOGUE_TREE(TreeTree, 84)
#define WENDRAKE_TREE_LITERALS(X) X(84) X(85)
#define WENDRAKE_TREE_OWNER "qnl_Object_obj_dialog_tree_Create_0"
WENDRAKE_EVENT(Tree_Create);

// obj_dialog_boss: update_boss_dialogue builds the tree; node 6's action
// accepts the offer, node 8's starts the fight.
WENDRAKE_DIALOGUE_TREE(BossTree, 25)
#define WENDRAKE_BOSS_LITERALS(X) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35)
#define WENDRAKE_BOSS_OWNER "anon@111@qnl_Object_obj_dialog_boss_Create_0"
WENDRAKE_EVENT(DialogBoss_Create);
WENDRAKE_EVENT(DialogBoss_Draw);
WENDRAKE_SCRIPT(DialogBoss_UpdateDialogue);
WENDRAKE_SCRIPT(DialogBoss_AcceptAction);
WENDRAKE_SCRIPT(DialogBoss_FightAction);

// obj_dialog_girl, obj_dialog_shturval, obj_dialog_skrip
WENDRAKE_DIALOGUE_TREE(GirlTree, 36)
#define WENDRAKE_GIRL_LITERALS(X) X(36) X(37) X(38) X(39) X(40) X(41) X(42) X(43) X(44)
#define WENDRAKE_GIRL_OWNER "qnl_Object_obj_dialog_girl_Create_0"
WENDRAKE_EVENT(Girl_Create);
WENDRAKE_DIALOGUE_TREE(ShturvalTree, 45)
#define WENDRAKE_SHTURVAL_LITERALS(X) X(45)
#define WENDRAKE_SHTURVAL_OWNER "qnl_Object_obj_dialog_shturval_Create_0"
WENDRAKE_EVENT(Shturval_Create);
WENDRAKE_DIALOGUE_TREE(SkripTree, 46)
#define WENDRAKE_SKRIP_LITERALS(X)                                                                                                 \
    X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64) X(65) X(66) \
    X(67) X(68)
#define WENDRAKE_SKRIP_OWNER "qnl_Object_obj_dialog_skrip_Create_0"
WENDRAKE_EVENT(Skrip_Create);
// obj_cave_renderer_new_2, obj_cave_renderer_old, obj_level_renderer (and
// the level's left edge of a cut: function(x, offset, width)).
WENDRAKE_EVENT(CaveRendererNew_Create);
WENDRAKE_EVENT(CaveRendererNew_Step);
WENDRAKE_EVENT(CaveRendererNew_Draw);
WENDRAKE_EVENT(CaveRendererNew_CleanUp);
WENDRAKE_EVENT(CaveRendererOld_Create);
WENDRAKE_EVENT(CaveRendererOld_Step);
WENDRAKE_EVENT(CaveRendererOld_Draw);
WENDRAKE_EVENT(CaveRendererOld_CleanUp);
WENDRAKE_EVENT(LevelRenderer_Create);
WENDRAKE_EVENT(LevelRenderer_Step);
WENDRAKE_EVENT(LevelRenderer_Draw);
WENDRAKE_EVENT(LevelRenderer_CleanUp);
WENDRAKE_SCRIPT(LevelRenderer_CutLeftEdge);

// obj_curse_banner: the cursed armour's announcement, X leads to room 3.
WENDRAKE_EVENT(CurseBanner_Create);
WENDRAKE_EVENT(CurseBanner_Step);
WENDRAKE_EVENT(CurseBanner_Draw);
WENDRAKE_EVENT(CurseBanner_Alarm);

// obj_smoke_text and obj_smoke_text_with_line: hints built once into a cloud
// of quads that dissolves as the player comes near.
WENDRAKE_EVENT(SmokeText_PreCreate);
WENDRAKE_EVENT(SmokeText_Create);
WENDRAKE_EVENT(SmokeText_Step);
WENDRAKE_EVENT(SmokeText_Draw);
WENDRAKE_EVENT(SmokeText_CleanUp);
WENDRAKE_EVENT(SmokeTextWithLine_Create);
WENDRAKE_EVENT(SmokeTextWithLine_Step);
WENDRAKE_EVENT(SmokeTextWithLine_Draw);
WENDRAKE_EVENT(SmokeTextWithLine_CleanUp);

// obj_comic_controller_marry and obj_comic_controller_together: the two
// closing slideshows; both draw alike.
WENDRAKE_EVENT(ComicMarry_Create);
WENDRAKE_EVENT(ComicMarry_Step);
WENDRAKE_EVENT(ComicTogether_Create);
WENDRAKE_EVENT(ComicTogether_Step);
WENDRAKE_EVENT(ComicMarry_Draw);
WENDRAKE_EVENT(ComicTogether_Draw);
// What both controllers share: Create's variables from the pages to
// is_fading (the first page's alpha given) and those after the start delay,
// the stages of Step after the delay, and the drawing.
using ComicPages = int32_t[5];
void Comic_SetPages(CInstance* self, CInstance* other, const ComicPages& pages, double firstAlpha);
void Comic_SetHold(CInstance* self, CInstance* other);
void Comic_StepPages(CInstance* self, CInstance* other);
void Comic_DrawPages(CInstance* self, CInstance* other);

// obj_boss: take_damage(amount); its spawn struct {hp: 1}; the hands'
// pattern steps {x, y, spd, wait}, struct literals 8 to 23 of its Step
// (the steps at y -100 take it as their argument). obj_boss_hand walks them.
WENDRAKE_EVENT(Boss_Create);
WENDRAKE_EVENT(Boss_Step);
WENDRAKE_EVENT(Boss_RoomEnd);
WENDRAKE_EVENT(Boss_Draw);
WENDRAKE_EVENT(Boss_DrawEnd);
WENDRAKE_SCRIPT(Boss_TakeDamage);
WENDRAKE_SCRIPT(Boss_SpawnStruct);
template <int32_t N> WENDRAKE_SCRIPT(Boss_PatternStep);
WENDRAKE_EVENT(BossHand_Create);
WENDRAKE_EVENT(BossHand_Step);

// obj_trigger_column and the entry sample it builds {x, y, sprite, image,
// xscale, time}; obj_shadow_enemy, which replays the player's samples.
WENDRAKE_EVENT(TriggerColumn_Create);
WENDRAKE_EVENT(TriggerColumn_Step);
WENDRAKE_EVENT(TriggerColumn_Draw);
WENDRAKE_SCRIPT(TriggerColumn_EntrySample);
WENDRAKE_EVENT(ShadowEnemy_Create);
WENDRAKE_EVENT(ShadowEnemy_Step);
WENDRAKE_EVENT(ShadowEnemy_Destroy);

// obj_cursed_sword: a light that aims, then flies.
WENDRAKE_EVENT(CursedSword_PreCreate);
WENDRAKE_EVENT(CursedSword_Create);
WENDRAKE_EVENT(CursedSword_Step);
WENDRAKE_EVENT(CursedSword_Draw);
WENDRAKE_EVENT(CursedSword_CleanUp);

#undef WENDRAKE_SCRIPT
#undef WENDRAKE_EVENT

} // namespace wendrake
