// Skeleton instances: posing from image_index, tracks, events and bounds
// (see Skeleton_Instance.h).
#include "animation/Skeleton_Instance.h"

#include <cmath>

#include "code/Code_Operators.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "support/Support_Data_Structures.h"

// A hidden input of Update, OnEvent and GetBounds. SyncToInstance sets it around one update and
// puts the previous value back, so a sync made from inside an event can nest.
CInstance* g_SkeletonDrawInstance = nullptr;
// Update has to set this before it applies the tracks, since OnEvent reads it to decide whether a
// keyed event is delivered.
bool g_SkeletonFrameUnchanged = false;

namespace {

// Both are subnumbers of EVENT_OTHER. Update raises 58 after the tracks are applied and before the
// bounds are computed; OnEvent raises 59 for each keyed event it lets through.
constexpr int32_t kEventAnimationUpdate = 58;
constexpr int32_t kEventAnimationEvent = 59;

// Moves an entry and its mixing-from chain back by v seconds (v < 0); a
// time before the start wraps for a looping entry and stops at 0 otherwise.
void MoveBack(qnskel::TrackEntry& entry, float v)
{
    entry.trackTime += v;
    // mixTime grows by the size of v although v is negative, so a mix goes on towards its end
    // while the animations themselves run backwards.
    for (qnskel::TrackEntry* e = &entry; e->mixingFrom != nullptr; e = e->mixingFrom.get()) {
        qnskel::TrackEntry& from = *e->mixingFrom;
        from.trackTime = std::max(0.0f, from.trackTime + v * from.timeScale);
        e->mixTime += std::fabs(v);
    }
    if (entry.trackTime < 0) {
        const float duration = entry.Duration();
        // With a duration of 2, a looping entry at -0.5 goes to 1.5, and one at -4.5 also to 1.5,
        // since whole rounds drop out.
        entry.trackTime = entry.loop && duration > 0 ? duration - std::fmod(-entry.trackTime, duration) : 0;
    }
    // Events keyed on the way back are not delivered.
    entry.lastTime = entry.trackTime;
}

} // namespace

// A sprite timed at 15 frames per second gives 1/15. A sprite speed of 0 falls through to the
// game's speed, which avoids a division by zero here.
double Skeleton_SecondsPerFrame(const CSprite* sprite)
{
    if (sprite != nullptr && sprite->m_playbackSpeedType == SPRITE_SPEED_PER_SECOND && sprite->m_playbackSpeed != 0) return 1.0 / sprite->m_playbackSpeed;
    return 1.0 / Timing_GetFPS(&g_GameTiming);
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) : CSkeletonInstance(sprite != nullptr ? sprite->Data() : nullptr) {}

CSkeletonInstance::CSkeletonInstance(const qnskel::SkeletonData* data) : m_data(data)
{
    // Without data the skeleton, mix data and state all stay null, which is why methods such as
    // Update and GetFrame test them first.
    if (m_data == nullptr) return;
    m_skeleton = std::make_unique<qnskel::Skeleton>(*m_data);
    m_mixData = std::make_unique<qnskel::AnimationStateData>(*m_data);
    m_state = std::make_unique<qnskel::AnimationState>(*m_mixData);
    // OnEvent gets this pointer back as its record argument, so the record has to stay at its
    // address for as long as the state lives.
    m_state->userData = this;
    m_state->listener = &CSkeletonInstance::OnEvent;
    // The null names pick the data's first animation, looping, and its default skin. Data without
    // animations starts with no track at all.
    if (!m_data->animations.empty()) SetAnimation(nullptr, true, nullptr);
    SetSkin(nullptr);
}

CSkeletonInstance::~CSkeletonInstance()
{
    // An event can destroy the record while its own methods are still on the stack. Marking each
    // Watch on it lets those calls return without touching a member; a mark already set is kept.
    for (Watch* w = s_watches; w != nullptr; w = w->m_outer) w->m_gone = w->m_gone || w->m_record == this;
    ReleaseSkinObject();
}

void CSkeletonInstance::DataFreed(const qnskel::SkeletonData* data)
{
    // A record without data has a null m_data too, so a null argument would wrongly mark the
    // watches on such records.
    if (data == nullptr) return;
    for (Watch* w = s_watches; w != nullptr; w = w->m_outer) w->m_gone = w->m_gone || w->m_data == data;
}

float CSkeletonInstance::GetAnimationLength(const CSprite* sprite, int32_t track) const
{
    const qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    if (e == nullptr) return 0;
    // Seconds divided by seconds per frame: an animation of 2 seconds at 1/30 is 60 frames long.
    return float(e->Duration() / Skeleton_SecondsPerFrame(sprite));
}

float CSkeletonInstance::GetFrame(int32_t track) const
{
    const qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    const float fps = float(int32_t(Timing_GetFPS(&g_GameTiming)));
    if (e == nullptr || fps <= 0 || e->Duration() <= 0) return 0;
    // At 60 frames per second, a track time of 2.5 in an animation of 2 seconds gives 150 modulo
    // 120, so frame 30.
    return std::fmod(fps * e->trackTime, fps * e->Duration());
}

// Turns the change of image_index into seconds and moves the tracks by them. A jump across the end
// or start of the animation is read as a wrap, judged by the direction of the previous step.
// m_state must exist; Update has made sure of that.
void CSkeletonInstance::Step(float a, double seconds, float length)
{
    const float m = m_frame;
    const float difference = a - m;
    // Only a change shorter than half the animation has a clear direction. At length 60, going
    // from 10 to 12 gives 1, while 58 to 2 is a change of 56 and gives 0.
    const int32_t direction = length / 2 > std::fabs(difference) ? (difference > 0 ? 1 : -1) : 0;
    float from = m, to = a;
    if (m_direction <= 0) {
        // Going backwards past the start: at length 60, from 1 to 59 is counted as 61 to 59, which
        // is 2 frames back.
        if (m_direction < 0 && a > m) from += length;
    } else if (a < m) {
        // Going forwards past the end: at length 60, from 58 to 2 is counted as 58 to 62, which is
        // 4 frames on.
        to = length + a;
    }
    float v = float((to - from) * seconds);
    // A NaN fails the test below and would go straight into the state's Update, so it counts as no
    // time.
    if (std::isnan(v)) v = 0;
    // Backward time is applied to each track by hand, and the state then gets a step of 0. The
    // track list can have empty places.
    if (v < 0) {
        for (auto& entry : m_state->tracks) {
            if (entry != nullptr) MoveBack(*entry, v);
        }
        v = 0;
    }
    m_state->Update(v);
    m_frame = length > 0 ? std::fmod(a, length) : a;
    // Stored last, because the wrap tests above need the direction of the step before this one.
    m_direction = direction;
}

// The result tells whether the pose was changed, not whether the record still exists. Callers that
// go on to use the record need a Watch around the call, as Pose and SyncToInstance have.
bool CSkeletonInstance::Update(float a, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite)
{
    if (m_skeleton == nullptr) return false;
    const bool moved = std::fabs(m_frame - a) > float(g_MathEpsilon);
    const bool changed = m_dirty || moved || m_skeleton->scaleX != xscale || m_skeleton->scaleY != yscale || m_angle != angle;
    // An unchanged pose keeps its bounds. With an instance the work goes on regardless, because
    // event 58 is still due and its script may move bones.
    if (!changed && instance == nullptr) return false;
    if (changed) {
        const CSprite* owner = sprite != nullptr ? sprite : instance != nullptr ? Sprite_Get(instance->i_spriteindex) : nullptr;
        const double seconds = Skeleton_SecondsPerFrame(owner);
        const qnskel::TrackEntry* track0 = m_state->GetCurrent(0);
        // Track 0 is the one that image_index follows, so its length in frames decides where a
        // step wraps.
        const float length = track0 != nullptr ? float(track0->Duration() / seconds) : 0;
        if (g_SkeletonDrawInstance != nullptr) {
            // Keeps a second update at the same image_index from delivering events again: if only
            // the scale changed since the draw at frame 5, the tracks are applied once more but
            // OnEvent drops what they fire.
            g_SkeletonFrameUnchanged = !(m_dirty || m_eventFrame != a);
            if (!g_SkeletonFrameUnchanged) m_eventFrame = a;
        }
        if (!m_dirty || length != 0) {
            // A changed frame moves the state by the difference. A dirty record at the same frame
            // gets a step of 0, so a new animation is taken up without time passing.
            if (moved && a != m_frame) Step(a, seconds, length);
            else if (m_dirty && a == m_frame) m_state->Update(0);
        }
        // An animation of no length has no frames to measure a step by, so a dirty record gets one
        // whole second instead.
        if (m_dirty && length == 0) m_state->Update(1);
        const Watch watch(*this);
        m_state->Apply(*m_skeleton);
        // Applying the tracks can run event scripts through OnEvent. If one of them freed the
        // record, the lines below would write to freed memory.
        if (watch.Gone()) return true;
        // The skeleton is posed around the origin; the instance's position comes in later, as in
        // GetBounds and the collision tests.
        m_skeleton->x = m_skeleton->y = 0;
        m_skeleton->scaleX = xscale;
        m_skeleton->scaleY = yscale;
        // Cleared before event 58 runs, so an animation set by that event's script leaves the
        // record dirty for the next update.
        m_dirty = false;
        m_angle = angle;
    }
    // This event comes after the tracks and before the bounds, so bones that its script moves
    // count in the collision polygons.
    if (instance != nullptr && instance->m_object != nullptr) {
        const Watch watch(*this);
        PerformEvent_Safe(instance, instance, EVENT_OTHER, kEventAnimationUpdate);
        if (watch.Gone()) return changed;
    }
    UpdateBounds();
    return changed;
}

bool CSkeletonInstance::SyncToInstance(CInstance* instance)
{
    CInstance* previous = g_SkeletonDrawInstance;
    g_SkeletonDrawInstance = instance;
    const float frame = instance->GetImageIndex() + instance->i_imageWrapCarry;
    // The carry goes into a single update; left in place, it would be added again at the next
    // sync.
    instance->i_imageWrapCarry = 0;
    const Watch watch(*this);
    // The instance argument is null, so event 58 is not raised here. Keyed events still reach the
    // instance through g_SkeletonDrawInstance.
    Update(frame, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle, nullptr, Sprite_Get(instance->i_spriteindex));
    // This restores a global and touches no member, so it holds even when the update freed the
    // record.
    g_SkeletonDrawInstance = previous;
    return !watch.Gone();
}

// Needs a skeleton. The world transforms come first, as the polygons are built from them; the
// turned set is then a copy, which leaves the local one for CollideEllipse.
void CSkeletonInstance::UpdateBounds()
{
    qnskel::SetYDown(true);
    m_skeleton->UpdateWorldTransform();
    m_localBounds.Update(*m_skeleton);
    m_rotatedBounds = m_localBounds;
    // The sign is reversed because y points down: at an angle of 90 the point (10,0) goes to
    // (0,-10), which is up on the screen.
    const double theta = -double(m_angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    for (qnskel::SkeletonBounds::Polygon& p : m_rotatedBounds.polygons) {
        for (size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
            const double x = p.vertices[i], y = p.vertices[i + 1];
            p.vertices[i] = float(c * x - s * y);
            p.vertices[i + 1] = float(s * x + c * y);
        }
    }
    // The copied box still belongs to the polygons before the turn, so it is computed again from
    // the moved vertices.
    m_rotatedBounds.ComputeBox();
}

// ---- tracks and skins --------------------------------------------------------

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance) { return SetAnimationExt(name, 0, loop, instance); }

// True only when a new animation on track 0 starts with a mix. False covers failure, the other
// tracks, and a start without a mix, so it does not tell whether the animation was set.
bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance)
{
    if (m_data == nullptr || track < 0) return false;
    const qnskel::Animation* animation = name != nullptr ? m_data->FindAnimation(name) : nullptr;
    // A null name means the first animation, and only on track 0; on other tracks it finds nothing
    // and the call fails.
    if (name == nullptr && track == 0 && !m_data->animations.empty()) animation = &m_data->animations.front();
    if (animation == nullptr) return false;
    const qnskel::TrackEntry* current = m_state->GetCurrent(track);
    if (current != nullptr && m_mixData->GetMix(current->animation, animation) == 0) {
        m_state->SetEmptyAnimation(track, 0);
        // With image_speed 0 the frame does not advance by itself and so gives the state no time;
        // a millisecond is passed here instead.
        if (instance != nullptr && instance->i_imagespeed == 0) m_state->Update(0.001f);
    }
    const qnskel::TrackEntry* entry = m_state->SetAnimation(track, animation, loop);
    // The fields below tie the record to image_index, which only track 0 follows.
    if (track != 0) return false;
    m_currentAnimation = animation;
    // Without a mix the animation starts at frame 0, and the dirty mark makes the next update
    // apply it even if image_index is unchanged. With a mix m_frame stays, so the next step is
    // still measured from the old frame.
    if (entry->mixDuration == 0) {
        m_frame = 0;
        m_dirty = true;
        return false;
    }
    return true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    if (m_mixData != nullptr) m_mixData->SetMix(from, to, seconds);
}

// The pointer leads into the animation's own string in the skeleton data, so it must not be used
// after that data is freed. A track with nothing on it gives an empty string rather than null.
const char* CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    return e != nullptr && e->animation != nullptr ? e->animation->name.c_str() : "";
}

const char* CSkeletonInstance::GetSkinName() const
{
    return m_skeleton != nullptr && m_skeleton->skin != nullptr ? m_skeleton->skin->name.c_str() : "";
}

// A name that no skin has leaves the skin as it is; null names the data's
// default skin.
void CSkeletonInstance::SetSkin(const char* name)
{
    if (m_skeleton == nullptr) return;
    const qnskel::Skin* wanted = m_data->defaultSkin;
    if (name != nullptr) {
        const int32_t i = m_data->FindSkin(name);
        wanted = i >= 0 ? m_data->skins[size_t(i)].get() : nullptr;
    }
    if (wanted == nullptr) return;
    m_skeleton->SetSkin(static_cast<const qnskel::Skin*>(nullptr));
    m_skeleton->SetSkin(wanted);
    ResetSlots();
    // Only now does no slot show the held object's skin any more.
    ReleaseSkinObject();
}

void CSkeletonInstance::ResetSlots() { m_skeleton->SetSlotsToSetupPose(); }

void CSkeletonInstance::SetFrame(int32_t track, float frame)
{
    qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    const float fps = float(int32_t(Timing_GetFPS(&g_GameTiming)));
    if (e == nullptr || fps <= 0) return;
    // At 60 frames per second with a duration of 2 seconds, frame 150 wraps to 30 and is stored as
    // 0.5 seconds.
    e->trackTime = std::fmod(frame, fps * e->Duration()) / fps;
    // image_index has not moved, so without this mark the next update could skip applying the new
    // time.
    m_dirty = true;
}

void CSkeletonInstance::ClearTrack(int32_t track, bool reset, float duration)
{
    // Also covers a record without a state, so m_state can be used below.
    if (!HasTrack(track)) return;
    if (reset) m_state->SetEmptyAnimation(track, duration);
    else m_state->ClearTrack(track);
}

bool CSkeletonInstance::IsFinished(int32_t track) const
{
    const qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    // A looping track does not count as finished however long it has played, and neither does a
    // track with nothing on it.
    return e != nullptr && !e->loop && e->trackTime >= e->Duration();
}

bool CSkeletonInstance::IsLooping(int32_t track) const
{
    const qnskel::TrackEntry* e = m_state != nullptr ? m_state->GetCurrent(track) : nullptr;
    return e != nullptr && e->loop;
}

namespace {

// Shared by the queries that take an animation name. A record without data is treated like an
// unknown name, with the same warning.
const qnskel::Animation* FindAnimationOrWarn(const qnskel::SkeletonData* data, const char* name)
{
    const qnskel::Animation* animation = data != nullptr ? data->FindAnimation(name) : nullptr;
    if (animation == nullptr) g_DebugConsole.Output("WARNING: Could not find animation \"%s\"\n", name);
    return animation;
}

} // namespace

float CSkeletonInstance::GetDuration(const char* name) const
{
    const qnskel::Animation* animation = FindAnimationOrWarn(m_data, name);
    return animation != nullptr ? animation->duration : 0;
}

int32_t CSkeletonInstance::GetFrames(const char* name) const
{
    const qnskel::Animation* animation = FindAnimationOrWarn(m_data, name);
    if (animation == nullptr) return 0;
    // Rounds to the nearest frame, halves upwards: 0.5 seconds at 25 frames per second is 12.5 and
    // gives 13.
    return int32_t(double(int32_t(Timing_GetFPS(&g_GameTiming))) * animation->duration + 0.5);
}

std::vector<double> CSkeletonInstance::GetEventFrames(const char* animationName, const char* eventName) const
{
    const qnskel::Animation* animation = FindAnimationOrWarn(m_data, animationName);
    // A single -1 stands for not found, so the result has at least one entry on each path.
    if (animation == nullptr) return {-1};
    if (animation->timelines.empty()) {
        g_DebugConsole.Output("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return {-1};
    }
    const qnskel::Timeline* events = animation->FirstEventTimeline();
    if (events == nullptr) {
        g_DebugConsole.Output("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return {-1};
    }
    const float fps = float(Timing_GetFPS(&g_GameTiming));
    std::vector<double> frames;
    for (size_t i = 0; i < events->events.size(); ++i) {
        // An event may be keyed more than once, and each key adds an entry. The frames are not
        // rounded: a key at 0.5 seconds gives 30 at 60 frames per second.
        if (events->events[i].data->name == eventName) frames.push_back(double(events->times[i] * fps));
    }
    if (!frames.empty()) return frames;
    g_DebugConsole.Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", eventName, animationName);
    return {-1};
}

// ---- events --------------------------------------------------------------------

bool CSkeletonInstance::OnEvent(void* record, const qnskel::FiredEvent& event)
{
    // The result tells the animation state whether the record still exists: true to go on, false
    // once the script has freed it.
    CInstance* instance = g_SkeletonDrawInstance;
    if (instance == nullptr || g_SkeletonFrameUnchanged) return true;
    const Watch watch(*static_cast<const CSkeletonInstance*>(record));
    // The script reads the event's values from this map, which exists only while the event runs;
    // it is destroyed below and the global goes back to -1.
    g_EventData = CreateDsMap(5, "name", 0.0, event.name.c_str(), "track", double(event.trackIndex), nullptr, "integer", double(event.intValue),
                              nullptr, "float", double(event.floatValue), nullptr, "string", 0.0, event.stringValue.c_str());
    PerformEvent_Safe(instance, instance, EVENT_OTHER, kEventAnimationEvent);
    if (g_EventData >= 0) {
        DsLock lock;
        DestroyDsMap(g_EventData, true);
    }
    g_EventData = -1;
    return !watch.Gone();
}

// ---- bounds and collisions ---------------------------------------------------------

bool CSkeletonInstance::GetBounds(float box[4], float frame, float x, float y, float xscale, float yscale, float angle)
{
    const CSprite* sprite = g_SkeletonDrawInstance != nullptr ? Sprite_Get(g_SkeletonDrawInstance->i_spriteindex) : nullptr;
    // On failure box is left as it was, so the caller must test the result before reading it.
    if (!Pose(frame, xscale, yscale, angle, nullptr, sprite) || m_rotatedBounds.polygons.empty()) return false;
    box[0] = m_rotatedBounds.minX + x;
    box[1] = m_rotatedBounds.minY + y;
    box[2] = m_rotatedBounds.maxX + x;
    box[3] = m_rotatedBounds.maxY + y;
    return true;
}

bool CSkeletonInstance::Pose(float frame, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite)
{
    const Watch watch(*this);
    Update(frame, xscale, yscale, angle, instance, sprite);
    // The watch is asked first: after the record is freed, even reading m_skeleton would be an
    // access to freed memory.
    return !watch.Gone() && m_skeleton != nullptr;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py)
{
    // The polygons lie around the origin, so the point is moved by the instance's position instead
    // of moving every vertex.
    return Pose(frame, xscale, yscale, angle, nullptr, nullptr) && m_rotatedBounds.ContainsPoint(px - x, py - y) != nullptr;
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2, float y2)
{
    return Pose(frame, xscale, yscale, angle, nullptr, nullptr) && m_rotatedBounds.IntersectsSegment(x1 - x, y1 - y, x2 - x, y2 - y) != nullptr;
}

bool CSkeletonInstance::CollideRect(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2, float y2)
{
    if (!Pose(frame, xscale, yscale, angle, nullptr, nullptr)) return false;
    const float l = x1 - x, t = y1 - y, r = x2 - x, b = y2 - y;
    // The diagonal comes before the four sides, as it also meets polygons that lie across the
    // middle of the rectangle without reaching a side.
    const float lines[5][4] = {{l, t, r, b}, {l, t, r, t}, {r, t, r, b}, {r, b, l, b}, {l, b, l, t}};
    for (const auto& line : lines) {
        if (m_rotatedBounds.IntersectsSegment(line[0], line[1], line[2], line[3]) != nullptr) return true;
    }
    return false;
}

bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, const float box[4])
{
    if (!Pose(frame, xscale, yscale, angle, nullptr, nullptr) || m_rotatedBounds.polygons.empty()) return false;
    const float left = box[0] - x, top = box[1] - y, right = box[2] - x, bottom = box[3] - y;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float rx = (right - left) / 2, ry = (bottom - top) / 2;
    const qnskel::SkeletonBounds& rb = m_rotatedBounds;
    const double radians = double(angle) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    // Tries the whole-numbered points where the ellipse's box and the polygons' box overlap, and
    // stops at the first that lies in both shapes.
    for (int32_t i = int32_t(std::max(rb.minX, left)); i <= int32_t(std::min(rb.maxX, right)); ++i) {
        for (int32_t j = int32_t(std::max(rb.minY, top)); j <= int32_t(std::min(rb.maxY, bottom)); ++j) {
            const float dx = (float(i) - cx) / rx, dy = (float(j) - cy) / ry;
            // For a box of 20 by 10 at the origin, the point (18,5) gives 0.64 and is inside,
            // while (18,9) gives 1.28 and is skipped.
            if (dx * dx + dy * dy > 1) continue;
            if (std::fabs(angle) >= 0.0001f) {
                // Turns the point back by the angle and tests it against the box of the unturned
                // polygons, which fits them more closely than the turned box and spares polygon
                // tests. Without a turn both boxes are the same.
                const float lx = c * float(i) - s * float(j), ly = s * float(i) + c * float(j);
                if (lx < m_localBounds.minX || lx > m_localBounds.maxX || ly < m_localBounds.minY || ly > m_localBounds.maxY) continue;
            }
            if (rb.ContainsPoint(float(i), float(j)) != nullptr) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle, CSkeletonInstance* other,
                                        float otherFrame, float otherX, float otherY, float otherXscale, float otherYscale, float otherAngle)
{
    // Either pose may free either record.
    const Watch theirs(*other);
    if (!Pose(frame, xscale, yscale, angle, nullptr, nullptr) || theirs.Gone()) return false;
    // Taken only now, since the first Pose has its own watch on this record; it covers the second,
    // whose events may free this one.
    const Watch mine(*this);
    if (!other->Pose(otherFrame, otherXscale, otherYscale, otherAngle, nullptr, nullptr) || mine.Gone()) return false;
    // Both sets of polygons lie around their own origins, so the other's vertices are shifted by
    // the distance between the two instances.
    const float dx = otherX - x, dy = otherY - y;
    for (const qnskel::SkeletonBounds::Polygon& p : other->m_rotatedBounds.polygons) {
        const size_t n = p.vertices.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            if (m_rotatedBounds.IntersectsSegment(p.vertices[2 * j] + dx, p.vertices[2 * j + 1] + dy, p.vertices[2 * i] + dx,
                                                  p.vertices[2 * i + 1] + dy) != nullptr)
                return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSprite(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* sprite,
                                      const float* otherBox, float otherFrame, float otherX, float otherY, float otherXscale,
                                      float otherYscale, float otherAngle)
{
    if (!Pose(frame, xscale, yscale, angle, nullptr, nullptr)) return false;
    if (sprite == nullptr || sprite->m_numb <= 0 || m_rotatedBounds.polygons.empty()) return false;
    // The frame is wrapped into the sprite's count, which is why a sprite without frames was
    // turned away above.
    const uint8_t* mask = sprite->GetMaskData(Sprite_WrapFrame(int32_t(otherFrame), sprite->m_numb));
    const qnskel::SkeletonBounds& rb = m_rotatedBounds;
    const float theta = -otherAngle * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    // The overlap of both boxes in room coordinates. Boxes well apart give a last column or row
    // below the first, and the loops do not run.
    const int32_t i0 = int32_t(std::max(x + rb.minX, otherBox[0])), i1 = int32_t(std::min(x + rb.maxX, otherBox[2]));
    const int32_t j0 = int32_t(std::max(y + rb.minY, otherBox[1])), j1 = int32_t(std::min(y + rb.maxY, otherBox[3]));
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            const float di = float(i) - otherX, dj = float(j) - otherY;
            // Takes the room point into the mask: position, turn and scale are undone, then the
            // origin is added. At an angle of 90 and scale 2, a point 10 above the other instance
            // lies 5 to the right of its origin.
            const float lx = (dj * s + di * c) / otherXscale + float(sprite->m_xorigin);
            const float ly = (dj * c - di * s) / otherYscale + float(sprite->m_yorigin);
            if (!sprite->TestMaskPoint(lx, ly, mask, otherXscale, otherYscale, false)) continue;
            if (rb.ContainsPoint(float(i) - x, float(j) - y) != nullptr) return true;
        }
    }
    return false;
}
