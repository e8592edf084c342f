// Timelines, tracks and mixing. A track's pose is the lower tracks' pose
// with its entry's timelines applied; while an entry mixes from an older
// one, the pose is the older one's faded into the newer one's by
// mixTime / mixDuration (what the newer one does not key fades back to the
// pose below the track).
#include <algorithm>
#include <cmath>

#include "kits/skeleton/SkeletonKit.h"

namespace qnskel {

namespace {

// The key at or before t, and how far t lies towards the next key (after
// its curve); -1 before the first key.
int32_t FindKey(const Timeline& t, float time, float* along)
{
    // Finds the first key strictly after time, so a key exactly at time already counts. With times
    // 0, 1, 3 and time 2 the key is 1 and the way along is 0.5 before its curve. Past the last key
    // along stays 0 and that key holds.
    const auto next = std::upper_bound(t.times.begin(), t.times.end(), time);
    const int32_t key = int32_t(next - t.times.begin()) - 1;
    *along = 0;
    if (key >= 0 && next != t.times.end()) {
        const float span = *next - t.times[size_t(key)];
        *along = span > 0 ? t.curves[size_t(key)].Apply((time - t.times[size_t(key)]) / span) : 0;
    }
    return key;
}

float Value(const Timeline& t, int32_t key, float along, int32_t width, int32_t channel)
{
    // Each key stores width values in a row: key 2, width 2, channel 1 reads index 5.
    const float from = t.values[size_t(key * width + channel)];
    // More than a shortcut: at the last key there is no following key to read.
    if (along == 0) return from;
    return from + (t.values[size_t((key + 1) * width + channel)] - from) * along;
}

void ApplyTimeline(Skeleton& skeleton, const Timeline& t, float time)
{
    float along;
    // Before the first key, attachments and draw order stay as the lower tracks left them, while
    // the other kinds hold their first key's value.
    const int32_t key = std::max(FindKey(t, time, &along), t.type == TIMELINE_ATTACHMENT || t.type == TIMELINE_DRAW_ORDER ? -1 : 0);
    if (key < 0 || t.type == TIMELINE_EVENT) return;
    switch (t.type) {
    case TIMELINE_ROTATE: {
        Bone& b = skeleton.bones[size_t(t.target)];
        // Keys are offsets from the setup pose and are assigned, not accumulated, so a higher
        // track replaces a lower one's value.
        b.rotation = b.data->rotation + Value(t, key, along, 1, 0);
        break;
    }
    case TIMELINE_TRANSLATE: {
        Bone& b = skeleton.bones[size_t(t.target)];
        b.x = b.data->x + Value(t, key, along, 2, 0);
        b.y = b.data->y + Value(t, key, along, 2, 1);
        break;
    }
    case TIMELINE_SCALE: {
        Bone& b = skeleton.bones[size_t(t.target)];
        // Scale keys multiply the setup scale, so 1 means unchanged.
        b.scaleX = b.data->scaleX * Value(t, key, along, 2, 0);
        b.scaleY = b.data->scaleY * Value(t, key, along, 2, 1);
        break;
    }
    case TIMELINE_ATTACHMENT: {
        const std::string& name = t.names[size_t(key)];
        // An empty name clears the slot.
        skeleton.slots[size_t(t.target)].attachment = name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
        break;
    }
    case TIMELINE_COLOUR: {
        Colour& c = skeleton.slots[size_t(t.target)].colour;
        // Colours are absolute and take nothing from the setup pose.
        c = {Value(t, key, along, 4, 0), Value(t, key, along, 4, 1), Value(t, key, along, 4, 2), Value(t, key, along, 4, 3)};
        break;
    }
    case TIMELINE_DRAW_ORDER: {
        const std::vector<int32_t>& order = t.drawOrders[size_t(key)];
        // An empty order stands for the plain slot order 0, 1, 2 and so on.
        if (order.empty()) {
            for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) skeleton.drawOrder[i] = int32_t(i);
        } else {
            skeleton.drawOrder = order;
        }
        break;
    }
    case TIMELINE_EVENT:
        break;
    }
}

// Animation time of an entry: looping entries wrap, others stop at the end.
float AnimationTime(const TrackEntry& e)
{
    const float duration = e.Duration();
    if (duration <= 0) return 0;
    // At track time 5 with duration 2, a looping entry is at 1 and any other stays at 2.
    return e.loop ? std::fmod(e.trackTime, duration) : std::min(e.trackTime, duration);
}

// Keys met on the way from the last applied track time to the present one,
// each loop of a looping entry counted; the first apply includes time 0.
void CollectEvents(const TrackEntry& e, std::vector<FiredEvent>& fired)
{
    const Timeline* events = e.animation != nullptr ? e.animation->FirstEventTimeline() : nullptr;
    const float last = e.lastTime, now = e.trackTime;
    // Time that ran backwards collects nothing.
    if (events == nullptr || now < last) return;
    const float duration = e.Duration();
    const bool first = last < 0;
    // The window runs from last, exclusive, to now, inclusive. With duration 2, last 1.5 and now
    // 4.5, loops 0 to 2 are tried, and an event at 0.5 fires for 2.5 and 4.5 but not again for
    // 0.5.
    const int32_t firstLoop = e.loop && duration > 0 && !first ? int32_t(std::floor(last / duration)) : 0;
    const int32_t lastLoop = e.loop && duration > 0 ? int32_t(std::floor(now / duration)) : 0;
    for (int32_t loop = firstLoop; loop <= lastLoop; ++loop) {
        for (const Event& ev : events->events) {
            const float at = float(loop) * duration + ev.time;
            // Strictly after last, because an event exactly at last was collected by the previous
            // apply.
            const bool after = first ? at >= 0 : at > last;
            if (!after || at > now) continue;
            // A string on the key itself takes precedence over the event's default.
            const std::string& text = ev.hasString ? ev.stringValue : ev.data->stringValue;
            fired.push_back({e.trackIndex, ev.data->name, ev.intValue, ev.floatValue, text});
        }
    }
}

// Holds full copies, so Restore undoes whatever timelines wrote in between.
struct PoseSnapshot {
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int32_t> drawOrder;
    explicit PoseSnapshot(const Skeleton& s) : bones(s.bones), slots(s.slots), drawOrder(s.drawOrder) {}
    void Restore(Skeleton& s) const
    {
        s.bones = bones;
        s.slots = slots;
        s.drawOrder = drawOrder;
    }
};

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Angles take the short way round.
float LerpAngle(float a, float b, float t)
{
    // From 350 to 10 the difference -340 becomes 20, so halfway is 360 and not 180. The result is
    // not wrapped back into one turn.
    float delta = std::fmod(b - a, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return a + delta * t;
}

// The skeleton comes in holding the newer pose: alpha 1 leaves it as it is and alpha 0 turns it
// back into from. Both must come from the same skeleton, as bones and slots are matched by index.
void Blend(Skeleton& skeleton, const PoseSnapshot& from, float alpha)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        Bone& b = skeleton.bones[i];
        const Bone& f = from.bones[i];
        b.x = Lerp(f.x, b.x, alpha);
        b.y = Lerp(f.y, b.y, alpha);
        b.rotation = LerpAngle(f.rotation, b.rotation, alpha);
        b.scaleX = Lerp(f.scaleX, b.scaleX, alpha);
        b.scaleY = Lerp(f.scaleY, b.scaleY, alpha);
    }
    for (size_t i = 0; i < skeleton.slots.size(); ++i) {
        Colour& c = skeleton.slots[i].colour;
        const Colour& f = from.slots[i].colour;
        c = {Lerp(f.r, c.r, alpha), Lerp(f.g, c.g, alpha), Lerp(f.b, c.b, alpha), Lerp(f.a, c.a, alpha)};
        // Attachments and draw order switch halfway through the mix.
        if (alpha < 0.5f) skeleton.slots[i].attachment = from.slots[i].attachment;
    }
    if (alpha < 0.5f) skeleton.drawOrder = from.drawOrder;
}

void UpdateEntry(TrackEntry& e, float seconds)
{
    e.trackTime += seconds * e.timeScale;
    if (e.mixingFrom == nullptr) return;
    // The older entry keeps playing while it fades, as do any still older ones behind it.
    UpdateEntry(*e.mixingFrom, seconds);
    // Mixing runs in plain seconds: at time scale 2, a tenth of a second adds 0.2 to trackTime but
    // 0.1 to mixTime.
    e.mixTime += seconds;
    // Frees the older entry and the chain it owns, so pointers to those entries end here.
    if (e.mixTime >= e.mixDuration) e.mixingFrom.reset();
}

} // namespace

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    for (const Mix& m : mixes) {
        // Direction matters: a mix set from one animation to another does not cover the way back.
        if (m.from == from && m.to == to) return m.seconds;
    }
    return defaultMix;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float seconds)
{
    // Replacing an existing pair matters because GetMix stops at the first match and would never
    // see a later duplicate.
    for (Mix& m : mixes) {
        if (m.from == from && m.to == to) {
            m.seconds = seconds;
            return;
        }
    }
    mixes.push_back({from, to, seconds});
}

bool AnimationStateData::SetMix(const std::string& from, const std::string& to, float seconds)
{
    const Animation* a = data.FindAnimation(from);
    const Animation* b = data.FindAnimation(to);
    // An unknown name changes nothing.
    if (a == nullptr || b == nullptr) return false;
    SetMix(a, b, seconds);
    return true;
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    return track >= 0 && track < TrackCount() ? tracks[size_t(track)].get() : nullptr;
}

TrackEntry* AnimationState::Start(int32_t track, const Animation* animation, bool loop, float mix)
{
    if (track < 0) return nullptr;
    // Tracks skipped over are left null, which the loops over tracks check for.
    if (track >= TrackCount()) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    entry->mixDuration = mix;
    std::unique_ptr<TrackEntry>& slot = tracks[size_t(track)];
    // With a mix time the new entry takes ownership of the old one. Without one, the assignment
    // below destroys the old entry at once.
    if (slot != nullptr && mix > 0) {
        // A plain back pointer; it stays valid when entry is moved into the slot, as the object
        // itself does not move.
        slot->mixingTo = entry.get();
        entry->mixingFrom = std::move(slot);
    }
    slot = std::move(entry);
    return slot.get();
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    const TrackEntry* current = GetCurrent(track);
    // The first animation on an empty track has nothing to fade from and starts at full strength.
    const float mix = current != nullptr ? data.GetMix(current->animation, animation) : 0;
    return Start(track, animation, loop, mix);
}

// An entry without an animation keys nothing, so the old pose fades back to the tracks below. The
// entry itself stays on the track afterwards.
TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mixDuration) { return Start(track, nullptr, false, mixDuration); }

void AnimationState::ClearTrack(int32_t track)
{
    // Drops the track without a fade, along with any entries it was still mixing from.
    if (track >= 0 && track < TrackCount()) tracks[size_t(track)].reset();
}

void AnimationState::Update(float seconds)
{
    for (auto& e : tracks) {
        if (e != nullptr) UpdateEntry(*e, seconds);
    }
}

void AnimationState::ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha, std::vector<FiredEvent>* fired)
{
    if (entry.mixingFrom != nullptr) {
        // Both poses must be built on the same base, the result of the lower tracks, so it is
        // saved before the older entry writes over it.
        const PoseSnapshot below(skeleton);
        // Passing no event list keeps entries that are fading out silent.
        ApplyEntry(skeleton, *entry.mixingFrom, 1, nullptr);
        const PoseSnapshot from(skeleton);
        // Without this, keys of the older entry would show through wherever the newer one keys
        // nothing, and would never fade.
        below.Restore(skeleton);
        ApplyOwn(skeleton, entry, fired);
        // At mixTime 0.1 of 0.4 the share is 0.25, so a rotation going from 0 to 40 shows 10 while
        // attachments are still the older entry's.
        const float mixAlpha = entry.mixDuration > 0 ? std::min(entry.mixTime / entry.mixDuration, 1.0f) : 1.0f;
        Blend(skeleton, from, mixAlpha * alpha);
        return;
    }
    ApplyOwn(skeleton, entry, fired);
}

void AnimationState::ApplyOwn(Skeleton& skeleton, TrackEntry& entry, std::vector<FiredEvent>* fired)
{
    if (entry.animation != nullptr) {
        const float time = AnimationTime(entry);
        for (const Timeline& t : entry.animation->timelines) ApplyTimeline(skeleton, t, time);
    }
    if (fired != nullptr) CollectEvents(entry, *fired);
    // Must follow CollectEvents, which needs the previous value. It moves on without a listener
    // too, so events passed meanwhile are not delivered late.
    entry.lastTime = entry.trackTime;
}

void AnimationState::Apply(Skeleton& skeleton)
{
    skeleton.SetBonesToSetupPose();
    std::vector<FiredEvent> fired;
    // Tracks apply in rising order, each on top of the result so far.
    for (auto& e : tracks) {
        if (e != nullptr) ApplyEntry(skeleton, *e, 1, listener != nullptr ? &fired : nullptr);
    }
    // Locals from here on: a listener may free this state.
    const EventListener deliver = listener;
    void* const user = userData;
    // Delivery waits until all tracks are applied, so a listener finds the finished pose. A
    // listener returning false ends delivery, and with none set the list is empty and nothing is
    // called.
    for (const FiredEvent& event : fired) {
        if (!deliver(user, event)) return;
    }
}

} // namespace qnskel
