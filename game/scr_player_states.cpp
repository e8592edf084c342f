// scr_player_states: the player's state machine. player_change_state leaves
// the current state and enters the new one; player_state_step runs the
// current state's rule once a step and makes its transitions.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

constexpr int32_t kDustColour = 12632256;

// Hands both variants to the set_sprites method stored on the instance. This overload takes fixed
// sprite ids; the one below takes Values, for EnterAttack, whose sprites come out of arrays.
void SetSprites(CInstance* self, CInstance* other, int32_t normal, int32_t cursed)
{
    CallMethod(self, other, Get(self, var::set_sprites), {normal, cursed});
}
void SetSprites(CInstance* self, CInstance* other, const Value& normal, const Value& cursed)
{
    CallMethod(self, other, Get(self, var::set_sprites), {normal, cursed});
}

// y grows downwards, so a negative dy lifts the puff: WALL_CLING passes -15 to raise it above the
// instance's origin.
void DustPuff(CInstance* self, CInstance* other, double dy = 0)
{
    Call(self, other, fn::effect_create_depth, {Get(self, var::depth), kEffectSmoke, Get(self, var::x), Real(self, var::y) + dy, 0, kDustColour});
}

// Does nothing unless the player is cursed, so the three jump entries can call it without a test
// of their own.
void CursedSpike(CInstance* self, CInstance* other)
{
    if (!Truth(self, var::is_cursed)) return;
    CallMethod(self, other, Get(self, var::scr_spawn_spike_from_pool), {Get(self, var::x), Get(self, var::y)});
}

// The change happens inside this call: when it returns, the old state's exit and the new state's
// entry have run. A step rule that goes on after it works with the new state's speeds, timers and
// flags.
void ChangeTo(CInstance* self, CInstance* other, const Value& state) { CallScript(PlayerChangeState, self, other, {state}); }

// The combo sprite of the index: within the array its element, past it the
// element at the index modulo the length.
void EnterAttack(CInstance* self, CInstance* other)
{
    const Value index = Get(self, var::attack_combo_index);
    const Value normals = Get(self, var::spr_player_attack_combo);
    const Value length = Call(self, other, fn::array_length, {normals});
    Value at = index;
    if (!Less(index.Real(), length.Real())) Value_ModAssign(&at.v, &length.v);
    const Value normal = Element(normals, int32_t(std::trunc(at.Real())));
    const Value curseds = Get(self, var::spr_player_cursed_attack_combo);
    // The two arrays may differ in length and treat a too large index differently: the normal one
    // wraps, the cursed one falls back to its first element. With index 4 and both lengths 3,
    // normal takes element 1 and cursed takes element 0.
    Value cursed = Element(curseds, 0);
    if (Less(index.Real(), Call(self, other, fn::array_length, {curseds}).Real())) cursed = Element(curseds, int32_t(std::trunc(index.Real())));
    SetSprites(self, other, normal, cursed);
}

void EnterDash(CInstance* self, CInstance* other)
{
    const double speed = Real(self, var::dash_spd);
    Set(self, var::hsp, Real(self, var::dash_dir_x) * speed);
    Set(self, var::vsp, Real(self, var::dash_dir_y) * speed);
    const bool cursed = Truth(self, var::is_cursed);
    // Must be set before dash_invul_timer, which copies it below, so that the invulnerability time
    // matches the duration chosen here.
    Set(self, var::dash_timer, Get(self, cursed ? var::dash_duration_cursed : var::dash_duration));
    if (cursed) {
        Call(self, other, fn::instance_create_layer, {Get(self, var::x), Get(self, var::y), str::Instances, obj::cursed_sword});
        PlayOneOf(self, other, snd::cursed_dash);
    } else {
        PlayOneOf(self, other, snd::dash);
    }
    Set(self, var::can_dash, false);
    Set(self, var::dash_cooldown, Get(self, var::dash_cooldown_max));
    const Value dirX = Get(self, var::dash_dir_x);
    // A purely vertical dash keeps the old facing. Without this test sign(0) would put 0 into
    // facing and image_xscale, which leaves the sprite with no width and the wall probe with no
    // direction.
    if (!Equal(dirX.Real(), 0)) {
        Set(self, var::facing, Call(self, other, fn::sign, {dirX}));
        Set(self, var::image_xscale, Get(self, var::facing));
    }
    SetSprites(self, other, spr::player_dash, spr::player_cursed_dash);
    Set(self, var::has_hit_enemy, false);
    Set(self, var::dash_invul_timer, Get(self, var::dash_timer));
    Set(self, var::is_dashing_invulnerable, true);
}

// Applies the one-time effects of entering a state: sprites, sounds, start speeds and refilled or
// spent abilities. PlayerChangeState calls it after the old state's exit work, so the speeds set
// here are the ones that last. A state name that matches no branch changes nothing.
void Enter(CInstance* self, CInstance* other, const Value& state)
{
    if (Same(state, str::IDLE)) {
        SetSprites(self, other, spr::player_idle, spr::player_cursed_idle);
        Set(self, var::hsp, 0);
    } else if (Same(state, str::RUN)) {
        // Running and jumping restart the combo, while IDLE leaves the index alone. That is what
        // lets attack, idle, attack move on to the next combo sprite.
        Set(self, var::attack_combo_index, 0);
        SetSprites(self, other, spr::player_run, spr::player_cursed_run);
    } else if (Same(state, str::JUMP)) {
        PlayOneOf(self, other, snd::jump);
        Set(self, var::attack_combo_index, 0);
        Set(self, var::vsp, -Real(self, var::jump_spd));
        SetSprites(self, other, spr::player_jump, spr::player_cursed_jump);
        // Spends the grace time, so that a second press in the air reaches the double jump in
        // AirJump instead of another JUMP.
        Set(self, var::coyote_timer, 0);
        Set(self, var::can_double_jump, true);
        DustPuff(self, other);
        CursedSpike(self, other);
    } else if (Same(state, str::DOUBLE_JUMP)) {
        PlayOneOf(self, other, snd::jump);
        Set(self, var::attack_combo_index, 0);
        Set(self, var::vsp, -Real(self, var::jump_spd));
        // Allows one double jump per airtime; JUMP, LAND and WALL_CLING give it back.
        Set(self, var::can_double_jump, false);
        SetSprites(self, other, spr::player_jump, spr::player_cursed_jump);
        DustPuff(self, other);
        CursedSpike(self, other);
    } else if (Same(state, str::AIR_UP)) {
        SetSprites(self, other, spr::player_jump, spr::player_cursed_jump);
    } else if (Same(state, str::AIR_DOWN)) {
        SetSprites(self, other, spr::player_fall, spr::player_cursed_fall);
    } else if (Same(state, str::LAND)) {
        DustPuff(self, other);
        PlayOneOf(self, other, snd::land);
        SetSprites(self, other, spr::player_idle, spr::player_cursed_land);
        Set(self, var::hsp, 0);
        Set(self, var::can_double_jump, true);
        Set(self, var::can_dash, true);
    } else if (Same(state, str::WALL_CLING)) {
        PlayOneOf(self, other, snd::wall_cling);
        DustPuff(self, other, -15);
        SetSprites(self, other, spr::player_wall_cling, spr::player_cursed_wall_cling);
        Set(self, var::vsp, 0);
        Set(self, var::hsp, 0);
        Set(self, var::can_double_jump, true);
    } else if (Same(state, str::AIR_ATTACK)) {
        PlayOneOf(self, other, snd::attack);
        SetSprites(self, other, spr::player_attack_1, spr::player_cursed_attack_3);
        Set(self, var::has_hit_enemy, false);
    } else if (Same(state, str::WALL_JUMP)) {
        PlayOneOf(self, other, snd::jump);
        Set(self, var::vsp, -Real(self, var::jump_spd));
        const double facing = Real(self, var::facing);
        // Pushes away from the wall, using the facing read before it is flipped. With facing 1 and
        // wall_jump_spd 5, hsp becomes -5 and facing becomes -1.
        Set(self, var::hsp, Real(self, var::wall_jump_spd) * -facing);
        Set(self, var::facing, -facing);
        Set(self, var::image_xscale, Get(self, var::facing));
        SetSprites(self, other, spr::player_jump, spr::player_cursed_jump);
        DustPuff(self, other);
        CursedSpike(self, other);
    } else if (Same(state, str::ATTACK)) {
        PlayOneOf(self, other, snd::attack);
        Set(self, var::hsp, 0);
        // Cleared on each swing, because AttackFrame refuses to test for hits while it is set.
        Set(self, var::has_hit_enemy, false);
        EnterAttack(self, other);
    } else if (Same(state, str::DASH)) {
        EnterDash(self, other);
    }
}

// ---- the per-step rules --------------------------------------------------------------

struct StepInput {
    // Supplied by the caller of PlayerStateStep and fixed for the whole step, even if a transition
    // happens during it.
    bool onGround;
    // True if the player would touch collision_tilemap one unit further in the facing direction:
    // at x 100 with facing -1 the test is made at x 99. A wall behind the player does not count.
    bool wall;
};

// Needs the key, the can_dash flag and an expired cooldown together. EnterDash clears the flag and
// restarts the cooldown, so regaining the flag by touching ground or wall does not by itself
// permit another dash.
bool DashRequested(CInstance* self)
{
    return Truth(self, var::key_dash) && Truth(self, var::can_dash) && LessEqual(Real(self, var::dash_cooldown), 0);
}

// Overwrites hsp outright, so there is no build-up of speed and a move_dir of 0 stops the player
// at once.
void RunSpeed(CInstance* self) { Set(self, var::hsp, Real(self, var::move_dir) * Real(self, var::move_spd)); }

// image_index counts from 0 and can be fractional, so a sprite of 6 frames is done from index 5
// on, when its last frame appears. A sprite of one frame is done immediately.
bool AnimationDone(CInstance* self) { return GreaterEqual(Real(self, var::image_index), Real(self, var::image_number) - 1); }

// state_timer mod every = 0, the script modulo of reals.
bool TimerAt(CInstance* self, int32_t every)
{
    // The modulo is written into this local copy, so the instance's state_timer is untouched. The
    // timer is already 1 on a state's first step, so a period of 20 first fires on step 20, not on
    // entry.
    Value timer = Get(self, var::state_timer);
    const Value period(every);
    Value_ModAssign(&timer.v, &period.v);
    return Equal(timer.Real(), 0);
}

// Coyote time comes first: a late jump after leaving a ledge counts as a ground JUMP and keeps the
// double jump available.
void AirJump(CInstance* self, CInstance* other)
{
    if (!Truth(self, var::key_jump)) return;
    if (Greater(Real(self, var::coyote_timer), 0)) ChangeTo(self, other, str::JUMP);
    else if (Truth(self, var::can_double_jump)) ChangeTo(self, other, str::DOUBLE_JUMP);
}

// These checks do not exclude each other. Each one that holds changes state at once, so the last
// one wins: attack over cling, cling over dash, dash over jump. Entry effects of the states passed
// through, such as sounds and a spent dash, remain.
void AirActions(CInstance* self, CInstance* other, const StepInput& in)
{
    AirJump(self, other);
    if (DashRequested(self)) ChangeTo(self, other, str::DASH);
    if (in.wall && Truth(self, var::key_cling)) ChangeTo(self, other, str::WALL_CLING);
    if (Truth(self, var::key_attack)) ChangeTo(self, other, str::AIR_ATTACK);
}

// Sets the trail particle type to the player's current look, then emits one particle of it at the
// player's position. The setup has to come before the emission.
void AfterImage(CInstance* self, CInstance* other, double angle)
{
    const Value trail = Get(self, var::part_trail_type);
    Call(self, other, fn::part_type_sprite, {trail, Get(self, var::sprite_index), false, false, false});
    Call(self, other, fn::part_type_subimage, {trail, Call(self, other, fn::floor, {Get(self, var::image_index)})});
    Call(self, other, fn::part_type_scale, {trail, Get(self, var::image_xscale), Get(self, var::image_yscale)});
    // Minimum and maximum are the same angle, so the direction is exact rather than random, and
    // the zeros keep it from turning.
    Call(self, other, fn::part_type_orientation, {trail, angle, angle, 0, 0, 0});
    Call(self, other, fn::part_particles_create, {Get(self, var::part_steps), Get(self, var::x), Get(self, var::y), trail, 1});
}

// The enemies in the rectangle, in a list that is destroyed however the
// test ends.
class HitList {
public:
    HitList(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2)
        : m_self(self), m_other(other), m_list(Call(self, other, fn::ds_list_create))
    {
        // Tests bounding boxes rather than precise masks, leaves out the calling instance and does
        // not sort by distance. m_list is filled here, so it must be created first, in the
        // initializer list.
        m_count = int32_t(Call(self, other, fn::collision_rectangle_list, {x1, y1, x2, y2, obj::enemy_parent, false, true, m_list, false}).Real());
    }
    ~HitList() { Call(m_self, m_other, fn::ds_list_destroy, {m_list}); }
    // A copy would hold the same list handle, and both destructors would destroy it.
    HitList(const HitList&) = delete;
    HitList& operator=(const HitList&) = delete;

    int32_t Count() const { return m_count; }
    // Valid for indices from 0 to Count() - 1.
    Value At(int32_t i) const { return Call(m_self, m_other, fn::ds_list_find_value, {m_list, i}); }

private:
    CInstance* m_self;
    CInstance* m_other;
    Value m_list;
    int32_t m_count = 0;
};

// Called inside a With body, where self is the struck enemy. It lets the hit tests pass over
// enemies that define no take_damage before they try to read it.
bool HasTakeDamage(CInstance* self, CInstance* other)
{
    return Call(self, other, fn::variable_instance_exists, {Get(self, var::id), str::take_damage}).Truth();
}

// Hits everything in a box 60 wide that starts at the player and extends forward. At x 100, y 200
// it spans x 100 to 160 when facing is 1, otherwise x 40 to 100, and y 175 to 205 either way.
template <size_t N> void MeleeHitTest(CInstance* self, CInstance* other, double heal, const int32_t (&sounds)[N])
{
    constexpr double w = 60;
    const double x = Real(self, var::x), y = Real(self, var::y);
    const bool right = Equal(Real(self, var::facing), 1);
    const HitList hits(self, other, right ? x : x - w, y - 25, right ? x + w : x, y + 5);
    // Leaves has_hit_enemy unset on a miss, so later steps of the same swing can still connect.
    if (hits.Count() <= 0) return;
    PlayOneOf(self, other, sounds);
    for (int32_t i = 0; i < hits.Count(); ++i) {
        With(self, other, hits.At(i), [&] {
            if (HasTakeDamage(self, other)) CallMethod(self, other, Get(self, var::take_damage), {1});
        });
    }
    // Outside the loop, so a swing heals once however many enemies it strikes.
    if (Truth(self, var::is_cursed)) CallMethod(self, other, Get(self, var::scr_player_heal), {heal});
    Set(self, var::has_hit_enemy, true);
}

// Unlike the melee test, the box surrounds the player, 60 to each side and 50 up and down, so
// facing does not matter.
void DashHitTest(CInstance* self, CInstance* other)
{
    const double x = Real(self, var::x), y = Real(self, var::y);
    const HitList hits(self, other, x - 60, y - 50, x + 60, y + 50);
    if (hits.Count() <= 0) return;
    PlayOneOf(self, other, snd::hit);
    for (int32_t i = 0; i < hits.Count(); ++i) {
        With(self, other, hits.At(i), [&] {
            if (!HasTakeDamage(self, other)) return;
            // Within the With body self is the enemy and other the player: the burst appears at
            // the enemy, while its particle type and the damage come from the player.
            Call(self, other, fn::part_particles_burst, {Get(other, var::part_hit_dash), Get(self, var::x), Get(self, var::y), psys::dash_hit});
            CallMethod(self, other, Get(self, var::take_damage), {Get(other, var::dash_dmg)});
        });
    }
    Set(self, var::has_hit_enemy, true);
}

// The swing can hit on frames 2 and 3 only, and only until it has connected. The index is floored
// first, so 2.7 counts as frame 2.
bool AttackFrame(CInstance* self, CInstance* other)
{
    const double frame = Call(self, other, fn::floor, {Get(self, var::image_index)}).Real();
    return (Equal(frame, 2) || Equal(frame, 3)) && !Truth(self, var::has_hit_enemy);
}

// Losing the ground ends the rule at once. The checks after it all run, and the last that holds
// decides the final state: attack over jump, jump over dash, dash over run.
void StepIdle(CInstance* self, CInstance* other, const StepInput& in)
{
    if (!in.onGround) return ChangeTo(self, other, str::AIR_DOWN);
    if (!Equal(Real(self, var::move_dir), 0)) ChangeTo(self, other, str::RUN);
    if (DashRequested(self)) ChangeTo(self, other, str::DASH);
    if (Truth(self, var::key_jump)) ChangeTo(self, other, str::JUMP);
    if (Truth(self, var::key_attack)) ChangeTo(self, other, str::ATTACK);
}

void StepRun(CInstance* self, CInstance* other, const StepInput& in)
{
    if (TimerAt(self, 20)) {
        PlayOneOf(self, other, snd::jump);
        Call(self, other, fn::part_particles_burst, {Get(self, var::part_steps), Get(self, var::x), Real(self, var::y) + 10, psys::footstep_dust});
    }
    if (Truth(self, var::is_cursed) && TimerAt(self, 5)) AfterImage(self, other, 0);
    RunSpeed(self);
    if (!in.onGround) return ChangeTo(self, other, str::AIR_DOWN);
    if (Equal(Real(self, var::move_dir), 0)) ChangeTo(self, other, str::IDLE);
    if (DashRequested(self)) ChangeTo(self, other, str::DASH);
    if (Truth(self, var::key_jump)) ChangeTo(self, other, str::JUMP);
    if (Truth(self, var::key_attack)) ChangeTo(self, other, str::ATTACK);
}

void StepAirUp(CInstance* self, CInstance* other, const StepInput& in)
{
    RunSpeed(self);
    // Upward speed is negative. Ground contact counts only once the rise is over; otherwise a jump
    // whose first steps still report ground would land immediately.
    const bool falling = GreaterEqual(Real(self, var::vsp), 0);
    if (in.onGround && falling) return ChangeTo(self, other, str::LAND);
    if (falling) return ChangeTo(self, other, str::AIR_DOWN);
    AirActions(self, other, in);
}

void StepAirDown(CInstance* self, CInstance* other, const StepInput& in)
{
    RunSpeed(self);
    if (in.onGround) return ChangeTo(self, other, str::LAND);
    // Also lands when the fall has stalled without ground being reported. The wait until the third
    // step is needed because a finished dash and a released cling enter AIR_DOWN with vsp 0, and
    // would otherwise land in mid-air.
    if (Equal(Real(self, var::vsp), 0) && Greater(Real(self, var::state_timer), 2)) return ChangeTo(self, other, str::LAND);
    AirActions(self, other, in);
}

// Here the checks form one chain, so at most one transition happens: jump, then dash, then run.
// With no input the state ends with the animation, or on step 11 at the latest.
void StepLand(CInstance* self, CInstance* other, const StepInput& in)
{
    if (!in.onGround) return ChangeTo(self, other, str::AIR_DOWN);
    Set(self, var::can_dash, true);
    if (Truth(self, var::key_jump)) ChangeTo(self, other, str::JUMP);
    else if (DashRequested(self)) ChangeTo(self, other, str::DASH);
    else if (!Equal(Real(self, var::move_dir), 0)) ChangeTo(self, other, str::RUN);
    else if (AnimationDone(self) || Greater(Real(self, var::state_timer), 10)) ChangeTo(self, other, str::IDLE);
}

void StepWallCling(CInstance* self, CInstance* other, const StepInput& in)
{
    // Repeated each step, so any vertical speed gained since the last one is cancelled and the
    // player stays in place.
    Set(self, var::vsp, 0);
    Set(self, var::can_dash, true);
    if (in.onGround) ChangeTo(self, other, str::IDLE);
    else if (Truth(self, var::key_jump)) ChangeTo(self, other, str::WALL_JUMP);
    else if (!Truth(self, var::key_cling) || !in.wall) ChangeTo(self, other, str::AIR_DOWN);
}

void StepAttack(CInstance* self, CInstance* other)
{
    Set(self, var::hsp, 0);
    if (AttackFrame(self, other)) MeleeHitTest(self, other, 2, snd::hit);
    if (!AnimationDone(self)) return;
    const bool cursed = Truth(self, var::is_cursed);
    // A cursed swing that struck nothing calls scr_player_get_damage with 1. It waits for the end
    // of the animation because a hit can come as late as frame 3.
    if (cursed && !Truth(self, var::has_hit_enemy)) CallMethod(self, other, Get(self, var::scr_player_get_damage), {1});
    Add(self, var::attack_combo_index, 1);
    const Value combo = Get(self, cursed ? var::spr_player_cursed_attack_combo : var::spr_player_attack_combo);
    // Wraps by the length of the array for the present form: with 3 sprites the index goes 0, 1, 2
    // and back to 0. If the curse changes between swings the index may not fit the other array,
    // which EnterAttack allows for.
    if (GreaterEqual(Real(self, var::attack_combo_index), Call(self, other, fn::array_length, {combo}).Real())) Set(self, var::attack_combo_index, 0);
    ChangeTo(self, other, str::IDLE);
}

void StepAirAttack(CInstance* self, CInstance* other, const StepInput& in)
{
    RunSpeed(self);
    // Landing is checked before the hit test, so touching ground cuts the swing short, even on a
    // frame that could hit.
    if (in.onGround) return ChangeTo(self, other, str::LAND);
    if (AttackFrame(self, other)) MeleeHitTest(self, other, 3, snd::attack);
    if (AnimationDone(self)) ChangeTo(self, other, str::AIR_DOWN);
}

void StepDash(CInstance* self, CInstance* other, const StepInput& in)
{
    // Counts down before the end test: with a duration of 10, the tenth run of this rule brings it
    // to 0 and ends the dash.
    Add(self, var::dash_timer, -1);
    const double dirX = Real(self, var::dash_dir_x), dirY = Real(self, var::dash_dir_y), speed = Real(self, var::dash_spd);
    // Written again every step, so the dash holds its speed and direction whatever changed them in
    // between.
    Set(self, var::hsp, dirX * speed);
    Set(self, var::vsp, dirY * speed);
    if (Truth(self, var::is_cursed) && TimerAt(self, 3)) {
        double angle = 0;
        if (!Equal(dirX, 0) || !Equal(dirY, 0)) {
            angle = Call(self, other, fn::point_direction, {0, 0, dirX, dirY}).Real();
            // A sprite flipped by image_xscale already points left, so half a turn is taken off to
            // keep it upright. A dash with direction (-1, 0) gives 180, which becomes 0.
            if (Equal(Real(self, var::image_xscale), -1)) angle -= 180;
        }
        AfterImage(self, other, angle);
    }
    // Keeps the hurt cooldown at 2 or more on each dash step without shortening a longer one.
    Set(self, var::player_hurt_cooldown, Call(self, other, fn::max, {Get(self, var::player_hurt_cooldown), 2}));
    if (in.onGround) Set(self, var::can_dash, true);
    if (in.wall) Set(self, var::can_dash, true);
    if (Truth(self, var::is_cursed) && !Truth(self, var::has_hit_enemy)) DashHitTest(self, other);
    if (LessEqual(Real(self, var::dash_timer), 0)) {
        if (in.onGround) return ChangeTo(self, other, str::IDLE);
        // In the air the dash's direction carries on at running speed and the vertical part is
        // dropped. On the ground this is not needed, since entering IDLE sets hsp to 0.
        Set(self, var::hsp, dirX * Real(self, var::move_spd));
        Set(self, var::vsp, 0);
        return ChangeTo(self, other, str::AIR_DOWN);
    }
    // A jump can cut a running dash short. Leaving DASH may zero vsp, but the jump's entry runs
    // afterwards, so its upward speed survives.
    if (!Truth(self, var::key_jump)) return;
    if (in.onGround || Greater(Real(self, var::coyote_timer), 0)) ChangeTo(self, other, str::JUMP);
    else if (Truth(self, var::can_double_jump)) ChangeTo(self, other, str::DOUBLE_JUMP);
}

} // namespace

// Publishes the two state functions as global methods, which must happen before other scripts can
// look them up by those names.
RValue* ScrPlayerStates_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_player_states", 1);
    ResultUndefined(result);
    SetGlobal(var::player_change_state, Method(PlayerChangeState, nullptr));
    SetGlobal(var::player_state_step, Method(PlayerStateStep, nullptr));
    return &result;
}

// Leaves the current state, then enters the one given as the first argument. Asking for the state
// already active does nothing: the timer runs on and no entry effect repeats.
RValue* PlayerChangeState(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_player_change_state", 1);
    ResultUndefined(result);
    const Value next(Arg(argc, argv, 0));
    if (Same(Get(self, var::state), next)) return &result;
    frame.Line(4);
    // DASH is the only state with exit work. Any vertical dash speed is dropped, and the remaining
    // invulnerability is replaced by dash_invulnerability_post, however early the dash ended.
    if (Same(Get(self, var::state), str::DASH)) {
        if (!Equal(Real(self, var::dash_dir_y), 0)) Set(self, var::vsp, 0);
        Set(self, var::dash_timer, 0);
        Set(self, var::dash_invul_timer, Get(self, var::dash_invulnerability_post));
    }
    frame.Line(10);
    Set(self, var::state, next);
    // Reset on every real change, so TimerAt and the limits in StepLand and StepAirDown count from
    // entry.
    Set(self, var::state_timer, 0);
    frame.Line(13);
    Enter(self, other, next);
    return &result;
}

RValue* PlayerStateStep(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_player_state_step", 1);
    ResultUndefined(result);
    const Value onGround(Arg(argc, argv, 0));
    // Counts before the rule runs, so a rule sees 1 on its first step in a state.
    Add(self, var::state_timer, 1);
    const StepInput in = {onGround.Truth(),
                          Call(self, other, fn::place_meeting, {Real(self, var::x) + Real(self, var::facing), Get(self, var::y), Get(self, var::collision_tilemap)}).Truth()};
    frame.Line(5);
    // Read once, so a single rule runs per step; a state entered by that rule has its own rule run
    // from the next step on.
    const Value state = Get(self, var::state);
    if (Same(state, str::IDLE)) StepIdle(self, other, in);
    else if (Same(state, str::RUN)) StepRun(self, other, in);
    else if (Same(state, str::JUMP) || Same(state, str::DOUBLE_JUMP)) {
        // Both jump states last one step: their work is done on entry, and AIR_UP takes over the
        // rise.
        RunSpeed(self);
        ChangeTo(self, other, str::AIR_UP);
    } else if (Same(state, str::AIR_UP)) StepAirUp(self, other, in);
    else if (Same(state, str::AIR_DOWN)) StepAirDown(self, other, in);
    else if (Same(state, str::LAND)) StepLand(self, other, in);
    else if (Same(state, str::WALL_CLING)) StepWallCling(self, other, in);
    else if (Same(state, str::WALL_JUMP)) {
        // RunSpeed is left out here, so the push away from the wall holds against the movement
        // keys until the rise ends.
        if (GreaterEqual(Real(self, var::vsp), 0)) ChangeTo(self, other, str::AIR_DOWN);
    } else if (Same(state, str::ATTACK)) StepAttack(self, other);
    else if (Same(state, str::AIR_ATTACK)) StepAirAttack(self, other, in);
    else if (Same(state, str::DASH)) StepDash(self, other, in);
    return &result;
}

} // namespace wendrake
