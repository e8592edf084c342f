// obj_shadow_enemy: a black silhouette that replays the player's recorded
// samples two seconds of real time late. Once it shows a sample, and 30
// steps on, a touch sends the player back to its checkpoint and starts the
// chase afresh.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

constexpr int32_t kGraceSteps = 30; // harmless steps once the shadow shows a sample

// The index of the newest sample already two seconds old, -1 when none
// is: samples are oldest first, so the scan stops at the first not due.
int32_t NewestDue(CInstance* self, CInstance* other, const Value& history, int32_t count)
{
    const double due = GetBuiltin(self, var::current_time).Real() / 1000 - 2;
    int32_t shown = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (!LessEqual(GetOn(Element(history, i), var::time, self, other).Real(), due)) break;
        shown = i;
    }
    return shown;
}

// The path before a catch is forgotten and the shadow waits, harmless, for
// the first sample after it to fall due, then has its grace again. Were the
// path kept, the shadow would replay the respawn onto the checkpoint and
// catch there on every step, and a player who moves at most a dash a step
// could never get clear of it.
void StartAfresh(CInstance* self)
{
    SetOn(Value(obj::player), var::movement_history, Array({}));
    Set(self, var::is_moving, false);
    Set(self, var::spawn_safe_timer, kGraceSteps);
}

void Show(CInstance* self, CInstance* other, const Value& sample)
{
    const std::pair<const NameSlotRecord*, const NameSlotRecord*> pose[] = {{&var::x, &var::x},
                                                                            {&var::y, &var::y},
                                                                            {&var::sprite_index, &var::sprite},
                                                                            {&var::image_index, &var::image},
                                                                            {&var::image_xscale, &var::xscale}};
    for (const auto& [own, from] : pose) Set(self, *own, GetOn(sample, *from, self, other));
    Set(self, var::is_moving, true);
}

// The player's history, the array itself; without a player or an array
// there is nothing new to show.
void Replay(CInstance* self, CInstance* other)
{
    const Value player(obj::player);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    const Value history = GetOn(player, var::movement_history, self, other);
    const int32_t count = Call(self, other, fn::is_array, {history}).Truth() ? int32_t(Call(self, other, fn::array_length, {history}).Real()) : 0;
    if (count <= 0) return;
    const int32_t shown = NewestDue(self, other, history, count);
    if (shown == -1) return;
    Show(self, other, Element(history, shown));
    // The sample shown becomes the first and is shown again until a newer
    // one falls due.
    if (shown > 0) Call(self, other, fn::array_delete, {history, 0, shown});
}

} // namespace

void ShadowEnemy_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_shadow_enemy_Create_0", 1);
    Set(self, var::is_moving, false);
    Set(self, var::image_blend, 0);
    Set(self, var::spawn_safe_timer, kGraceSteps);
}

void ShadowEnemy_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_shadow_enemy_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(3);
    Replay(self, other);
    frame.Line(20);
    const bool moving = Truth(self, var::is_moving);
    if (moving && Greater(Real(self, var::spawn_safe_timer), 0)) Add(self, var::spawn_safe_timer, -1);
    if (!moving || Greater(Real(self, var::spawn_safe_timer), 0)) return;
    if (!Call(self, other, fn::place_meeting, {Get(self, var::x), Get(self, var::y), obj::player}).Truth()) return;
    frame.Line(24);
    Call(self, other, fn::audio_play_sound, {snd::death, 10, false});
    CallScript(PlayerRespawn, self, other);
    StartAfresh(self);
}

void ShadowEnemy_Destroy(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_shadow_enemy_Destroy_0", 1);
    const Value player(obj::player);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    SetOn(player, var::record_movement, false);
    SetOn(player, var::movement_history, Array({}));
}

} // namespace wendrake
