// The drivers that turn an evaluated node into effects elsewhere in the
// engine: the sounds of audio tracks, the nested sequences of sequence
// tracks, the instances of instance tracks and the particle systems of
// particle tracks; and the one-time builds of the instances and emitters a
// sequence instance drives.
//
// Every map entry is keyed by the evaluation path as it stands when the
// entry's key is reached (sequence, tracks, keyframe, key); the builds and
// the drivers push the same entries, so both find one entry.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "code/Code_Error.h"
#include "code/GC.h"
#include "object/Instance.h"
#include "particle/Particle_Assets.h"
#include "particle/Particle_Main.h"
#include "platform/Timing.h"
#include "room/Room_Hooks.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence_Instance.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// Reported as a track's instanceID while its active keyframe drives no live instance.
constexpr int32_t kNoInstance = -4;
// Above this an override's value is an instance id, else an object index.
constexpr int32_t kLastObjectIndex = 9999;
// Passed as the object to override, this matches the keys of an instance track whatever object
// they name.
constexpr int32_t kOverrideEveryObject = -3;
constexpr uint32_t kTrackFlags = INSTANCE_SEQUENCE_DRIVEN | INSTANCE_SEQUENCE_DRIVEN_2;

CInstance* LiveInstance(int32_t id)
{
    // Map entries keep ids, not pointers, so an instance may be gone by the time it is looked up.
    // An instance already flagged as destroyed counts as gone too.
    CInstance* instance = id >= 0 ? CInstance::FindById(id) : nullptr;
    return instance != nullptr && (instance->m_Instflags & INSTANCE_DESTROYED) == 0 ? instance : nullptr;
}

// Calls f(keyframe index, keyframe, key) for every key of every keyframe of
// the store, with the keyframe and the key pushed on the path.
template <typename F> void ForEachKey(IKeyframeStore* store, F&& f)
{
    if (store == nullptr) return;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        CKeyframe* keyframe = store->At(k);
        // The scopes keep keyframe and key on the path just while f runs, which is what lets f
        // call FindEntry or StoreEntry without naming the key.
        const CSequenceEvalScope keyframeScope(keyframe);
        KeyframeChannelMap::Element* entries = keyframe->m_channels->Entries();
        // The channel map is walked slot by slot over its whole capacity, so unused slots are
        // skipped and keys arrive in table order, not in channel order.
        for (int32_t e = 0; e < keyframe->m_channels->Capacity(); ++e) {
            if (!entries[e].IsUsed()) continue;
            const CSequenceEvalScope keyScope(entries[e].value);
            f(k, keyframe, entries[e].value);
        }
    }
}

// A copy of the path as it stands, for a map entry to own.
SequencePathKey CopyOfPath()
{
    SequencePathKey key;
    key.count = SequenceEvalPath.count;
    // The live path changes as scopes open and close, so a stored key needs its own copy of the
    // items. At least one slot is allocated, which keeps the pointer usable for an empty path.
    auto* items = static_cast<uint64_t*>(MEM_ALLOC(sizeof(uint64_t) * size_t(key.count > 0 ? key.count : 1)));
    for (int32_t i = 0; i < key.count; ++i) items[i] = SequenceEvalPath.items[i];
    key.items = items;
    return key;
}

template <typename V> V* FindEntry(SequencePathMap<V>& map)
{
    // The lookup uses a view of the live path, so searching allocates nothing. The pointer
    // returned leads into the map, and writing through it changes the stored entry.
    typename SequencePathMap<V>::Element* found = map.Find(SequenceEvalPath_View());
    return found != nullptr ? &found->value : nullptr;
}

template <typename V> V* StoreEntry(SequencePathMap<V>& map, const V& value)
{
    // An entry already stored under this path is overwritten in place; the path is copied only
    // when a new entry is inserted.
    if (V* existing = FindEntry(map)) {
        *existing = value;
        return existing;
    }
    map.Insert(CopyOfPath(), value);
    return FindEntry(map);
}

// The instance the instance track makes for its key: at (0, 0) on the
// element's layer (at depth 0 without one), marked as the sequence's own
// before its creation events run.
int32_t CreateTrackInstance(CSequenceInstance* owner, int32_t object, int32_t layerId)
{
    const RoomRunHooks& run = Room_GetRunHooks();
    CInstance* made = layerId == -1 ? run.createInstance(object, 0, 0, 0, owner, nullptr)
                                    : run.createInstanceOnLayer(object, 0, 0, layerId, owner, nullptr);
    // A failed creation becomes -1, the same value that marks an entry without an instance, and
    // LiveInstance turns it into null without a lookup.
    return made != nullptr ? made->i_id : -1;
}

void BuildInstanceKeys(CSequenceInstance* instance, CSequenceBaseTrack* track, int32_t overrideObject, int32_t overrideValue,
                       int32_t layerId)
{
    ForEachKey(track->GetKeyframeStore(), [&](int32_t, CKeyframe*, CTrackKeyBase* base) {
        auto* key = dynamic_cast<CInstanceTrackKey*>(base);
        // A key without an object is skipped even when the override matches every object, so it
        // never gets an entry here.
        if (key == nullptr || key->m_objectIndex == -1) return;
        SequenceTrackInstance* entry = FindEntry(instance->m_trackInstances);
        if (overrideObject == kOverrideEveryObject || overrideObject == key->m_objectIndex) {
            // An instance made for this track is destroyed, with its events, before its entry is
            // replaced. One that was supplied from outside is not owned and lives on.
            if (entry != nullptr && entry->owned) {
                if (CInstance* live = LiveInstance(entry->instanceId)) Room_GetRunHooks().destroyWithEvents(live);
            }
            // With the limit at 9999, an override value of 100005 is stored as instance 100005,
            // not owned. A value of 12 is stored as object 12, owned, with no instance yet; a
            // later build that does not match the override creates it.
            const bool isInstance = overrideValue > kLastObjectIndex;
            StoreEntry(instance->m_trackInstances, SequenceTrackInstance{key, isInstance ? -1 : overrideValue, isInstance ? overrideValue : -1,
                                                                         !isInstance});
            return;
        }
        if (entry != nullptr) {
            // An entry found here is either waiting for its first instance, which is made now from
            // the override's object, or already settled. A settled entry is left alone, so
            // repeated builds do not create a second instance.
            if (entry->objectIndex >= 0 && entry->instanceId == -1) entry->instanceId = CreateTrackInstance(instance, entry->objectIndex, layerId);
            return;
        }
        const int32_t made = CreateTrackInstance(instance, key->m_objectIndex, layerId);
        // The entry of a key's own object stores -1 as its object index, so the branch above never
        // makes an instance for it again, even after this one is destroyed.
        StoreEntry(instance->m_trackInstances, SequenceTrackInstance{key, -1, made, true});
    });
}

// Calls visit(track) depth first over a sibling list: each track with its
// nested sequences (their tracks visited the same way) before its
// sub-tracks, each pushed on the path. A sequence already on the path is
// not entered again, as a sequence that nests itself would never end.
template <typename F> void WalkTracks(CSequenceBaseTrack* first, F&& visit)
{
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_next) {
        // The track stays on the path for its own visit, its nested sequences and its sub-tracks,
        // so each of their entries is keyed below it.
        const CSequenceEvalScope scope(track);
        visit(track);
        if (track->m_type == TRACK_SEQUENCE) {
            ForEachKey(track->GetKeyframeStore(), [&](int32_t, CKeyframe*, CTrackKeyBase* base) {
                const auto* key = dynamic_cast<const CSequenceTrackKey*>(base);
                CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->m_sequence) : nullptr;
                if (nested == nullptr) return;
                // Only sequences now on the path stop the descent. One nested twice side by side
                // is walked both times, and its entries stay apart because the keyframes and keys
                // above it differ.
                for (int32_t i = 0; i < SequenceEvalPath.count; ++i)
                    if (SequenceEvalPath.items[i] == uint64_t(reinterpret_cast<uintptr_t>(nested))) return;
                // The order track, keyframe, key, nested sequence has to match the pushes in
                // Sequence_EvaluateSequenceTrack. With another order the driver would not find the
                // entries built here.
                const CSequenceEvalScope nestedScope(nested);
                WalkTracks(nested->m_firstTrack, visit);
            });
        }
        WalkTracks(track->m_firstSubTrack, visit);
    }
}

// ---- audio --------------------------------------------------------------------------

void StopVoice(SequenceAudioVoice& entry, CSequenceAudioTrack* track)
{
    // Only the voice ends. The entry keeps its emitter, so the key can play again without another
    // build.
    Audio_SoundStop(entry.voice);
    entry.voice = -1;
    if (track->m_bus != nullptr) Audio_BusClearEmitters(static_cast<AudioBusStruct*>(track->m_bus));
}

// The effects of the track's audio-effect sub-tracks into its bus, from
// slot 7 down; the slots below the last one filled are emptied.
void FillEffectSlots(CSequenceAudioTrack* track)
{
    if (track->m_bus == nullptr) {
        // The bus is made on first need and then kept by the track. The write barrier follows
        // because the track now refers to a new object.
        track->m_bus = Audio_BusCreate();
        if (track->m_bus == nullptr) return;
        GC_WriteBarrier(track, track->m_bus);
    }
    auto* bus = static_cast<AudioBusStruct*>(track->m_bus);
    int32_t slot = AudioBusStruct::kSlotCount - 1;
    for (CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr; sub = sub->m_next) {
        if (sub->m_type != TRACK_AUDIO_EFFECT) continue;
        auto* effect = static_cast<AudioEffectStruct*>(static_cast<CSequenceAudioEffectTrack*>(sub)->m_effect);
        if (effect == nullptr) continue;
        // Checked when a further effect turns up, not when the last slot is filled, so a track
        // that uses exactly all slots raises nothing.
        if (slot < 0) {
            RaiseScriptError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
                             AudioBusStruct::kSlotCount);
            return;
        }
        // An effect already in its slot is not set again, since this runs on each evaluation with
        // a sounding voice. Three effects take slots 7, 6 and 5, and the loop at the end empties 4
        // to 0.
        if (bus->GetEffect(slot) != effect) bus->SetEffect(slot, effect);
        --slot;
    }
    for (; slot >= 0; --slot)
        if (bus->GetEffect(slot) != nullptr) bus->SetEffect(slot, nullptr);
}

// The offset into the sound, in seconds, at which a keyframe that became
// active is joined: the time since its start, or when running backwards the
// time left to its end.
double JoinOffset(const CSequenceInstance* instance, const CSequence* sequence, const CKeyframe* keyframe, int32_t direction, float head)
{
    // Forwards, a keyframe at 30 joined at head 45 has run 15 frames, which at a rate of 30 gives
    // 0.5. Backwards, with length 60 and head 80, 60 - 1 + 30 - 80 leaves 9 frames; a head beyond
    // the last frame gives 0.
    const float run = direction >= 1 ? head - keyframe->m_frame : std::max(0.0f, keyframe->m_length - 1 + keyframe->m_frame - head);
    const float rate = instance->m_speedScale * sequence->m_playbackSpeed;
    // A rate of zero or below cannot be divided by usefully, so the frame count is returned
    // unscaled.
    return rate > 0 ? double(run / rate) : double(run);
}

// A nested sequence's head by its own playback mode; it never finishes its
// owner's play. Ping-pong runs backwards on odd passes.
void WrapNestedHead(const CSequence* nested, float* head, float* direction)
{
    const float length = nested->m_length;
    switch (nested->m_loopMode) {
    case SEQUENCE_PLAY_LOOP: *head = length > 0 ? Math_FModPositive(*head, length) : 0; return;
    case SEQUENCE_PLAY_PINGPONG: {
        if (length <= 0) {
            *head = 0;
            return;
        }
        // With length 60, a head of 70 is in pass 1, 10 frames in, and becomes 50 running
        // backwards; 130 is in pass 2 and becomes 10 running forwards.
        const float passes = std::floor(*head / length);
        const float into = *head - passes * length;
        // The absolute value matters for heads below zero: fmod keeps the sign, so pass -1 would
        // give -1 and not be seen as odd.
        const bool odd = std::fmod(std::fabs(passes), 2.0f) == 1.0f;
        *head = odd ? length - into : into;
        *direction = odd ? -1.0f : 1.0f;
        return;
    }
    // std::clamp needs its upper bound not to lie below the lower one, so a negative length is
    // raised to 0 first.
    default: *head = std::clamp(*head, 0.0f, std::max(length, 0.0f)); return;
    }
}

} // namespace

// ---- drivers ------------------------------------------------------------------------

void Sequence_EvaluateAudioTrack(CSequenceInstance* instance, const CSequence* sequence, TrackEvalValues& values, const float world[16],
                                 CSequenceBaseTrack* base, float head, float lastHead, float direction)
{
    // Both indices are reset before any early return, so a track with no sounding key does not
    // report the voice of an earlier evaluation.
    values.kind.audio.emitterIndex = values.kind.audio.soundIndex = -1;
    IKeyframeStore* store = GetEffectiveKeyframeStore(base);
    if (store == nullptr || base->m_type != TRACK_AUDIO) return;
    auto* track = static_cast<CSequenceAudioTrack*>(base);
    const float x = world[12], y = world[13];
    const float gain = values.gain * instance->m_volume * sequence->m_volume;
    // When this is false no keyframe counts as active and the loop below stops the track's voices.
    // A paused sequence thus ends its sounds, and they are joined again by offset when it resumes.
    const bool playing = !instance->m_finished && !instance->m_paused && !track->HasTag(TAG_INVISIBLE);
    const int32_t active = playing ? KeyframeStore_FindKeyframeAt(store, head, sequence->m_length) : -1;
    // All keys are visited, not just the active one, because a voice whose keyframe is no longer
    // active has to be found and stopped.
    ForEachKey(store, [&](int32_t k, CKeyframe* keyframe, CTrackKeyBase* base) {
        SequenceAudioVoice* entry = FindEntry(instance->m_audioVoices);
        const auto* key = dynamic_cast<const CAudioTrackKey*>(base);
        // A key has an entry only if Sequence_BuildAudioEmitters made an emitter for it; without
        // one it stays silent.
        if (entry == nullptr || key == nullptr) return;
        if (k != active) {
            if (entry->voice != -1) StopVoice(*entry, track);
            return;
        }
        // The voice restarts when play turns round, and also when the head moves against the
        // direction it started in. A loop from frame 59 to 0 going forwards gives -59 x 1, so the
        // sound is joined anew at the start.
        if (entry->voice != -1 && (float(entry->startDirection) * direction < 0 || (head - lastHead) * float(entry->startDirection) < 0))
            StopVoice(*entry, track);
        if (entry->voice == -1) {
            // Recorded first because JoinOffset below measures from the start or the end of the
            // keyframe according to it.
            entry->startDirection = int32_t(direction);
            if (track->m_bus != nullptr) Audio_EmitterSetBus(entry->emitter, static_cast<AudioBusStruct*>(track->m_bus));
            Audio_EmitterSetPosition(entry->emitter, x, y, 0);
            AudioPlayParams params;
            params.mode = 2;
            params.emitter = entry->emitter;
            params.sound = key->m_soundIndex;
            params.priority = 1.0;
            params.loop = key->m_playbackMode == 1;
            params.offset = JoinOffset(instance, sequence, keyframe, entry->startDirection, head);
            entry->voice = Audio_SoundPlay(params);
        }
        if (entry->voice != -1 && Audio_EmitterExists(entry->emitter)) {
            Audio_EmitterSetGain(entry->emitter, gain, 0);
            Audio_EmitterSetPitch(entry->emitter, values.pitch);
            Audio_EmitterSetFalloff(entry->emitter, values.falloffRef, values.falloffMax, values.falloffFactor);
            Audio_EmitterSetPosition(entry->emitter, x, y, 0);
            // This may create the bus, so the check that moves the emitter onto the track's bus
            // has to come after it.
            FillEffectSlots(track);
            auto* bus = static_cast<AudioBusStruct*>(track->m_bus);
            if (bus != nullptr && Audio_EmitterGetBus(entry->emitter) != bus) Audio_EmitterSetBus(entry->emitter, bus);
        }
        values.kind.audio.emitterIndex = entry->emitter;
        values.kind.audio.soundIndex = entry->voice;
    });
}

void Sequence_EvaluateSequenceTrack(int32_t pass, CSequenceManager* manager, CLayerSequenceElement* element, const CSequence* sequence,
                                    CSequenceInstance* instance, TrackEvalNode* node, const float world[16], CSequenceBaseTrack* track,
                                    float head, float lastHead, float direction, bool changed)
{
    TrackEvalValues& values = node->m_values;
    values.kind.sequence.sequenceID = -1;
    values.kind.sequence.sequence = nullptr;
    IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    if (store == nullptr) return;
    int32_t first[2], last[2];
    const float speed = sequence->m_playbackSpeed;
    // The speed goes in as an absolute value, so a negative speed is expressed by turning the
    // direction round. The result is up to two runs of keyframe indices, and a negative first
    // index marks a run as unused.
    const bool crossed = store->FindCrossedKeyframes(sequence->m_loopMode, std::fabs(speed), sequence->m_length, lastHead, head,
                                                     speed < 0 ? -direction : direction, first, last, false, false);
    if (!crossed) return;
    const float h = std::trunc(head);
    for (int32_t run = 0; run < 2; ++run) {
        if (first[run] < 0) continue;
        // A run may go down as well as up. Its end is tested after the body, so a run whose first
        // and last index agree is handled once.
        const int32_t step = first[run] <= last[run] ? 1 : -1;
        for (int32_t k = first[run];; k += step) {
            CKeyframe* keyframe = store->At(k);
            const auto* key = dynamic_cast<const CSequenceTrackKey*>(keyframe->FirstKey());
            CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->m_sequence) : nullptr;
            if (nested != nullptr) {
                // These pushes repeat the order used by WalkTracks, so the audio, instance and
                // particle entries of the nested tracks are found under the same path. They stay
                // in place during the nested evaluation below.
                const CSequenceEvalScope keyframeScope(keyframe);
                const CSequenceEvalScope keyScope(key);
                const CSequenceEvalScope nestedScope(nested);
                // A stretched keyframe lasts until the next one, or to the sequence's end if it is
                // the last: one at frame 10 followed by one at 40 spans 30 frames, whatever its
                // own length says.
                const float span = keyframe->m_stretch
                                       ? (k + 1 < store->m_keyframeCount ? store->At(k + 1)->m_frame : sequence->m_length) - keyframe->m_frame
                                       : keyframe->m_length;
                // A keyframe can have been crossed since the last head without holding the present
                // one, so the head is tested again, with the end frame excluded.
                if (keyframe->m_frame <= h && h < keyframe->m_frame + span) {
                    // Pass 0 only adds the nested sequence's origin, unless a state flag marks
                    // that coordinate as fixed. Other passes record the nested sequence on the
                    // node and evaluate its tracks.
                    if (pass == 0) {
                        if ((values.stateFlags & EVAL_XORIGIN_FIXED) == 0) values.xorigin += nested->m_xorigin;
                        if ((values.stateFlags & EVAL_YORIGIN_FIXED) == 0) values.yorigin += nested->m_yorigin;
                    } else {
                        values.kind.sequence.sequenceID = nested->m_index;
                        values.kind.sequence.sequence = nested;
                        GC_WriteBarrier(node, nested);
                        // Heads are clamped to the keyframe and counted from its start: for a
                        // keyframe at 10 spanning 30, a last head of 4 gives 0 and a head of 25
                        // gives 15.
                        const auto local = [&](float at) { return std::min(std::max(at, keyframe->m_frame), keyframe->m_frame + span) - keyframe->m_frame; };
                        float factor = 1;
                        // This converts outer frames to nested ones: 30 per second inside 60 per
                        // second gives 0.5, so 20 outer frames advance the nested head by 10. A
                        // zero outer speed keeps the factor at 1.
                        if (speed != 0) factor = sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND ? nested->m_playbackSpeed / speed : nested->m_playbackSpeed;
                        float nestedHead = local(head) * factor;
                        const float nestedLast = local(lastHead) * factor;
                        float nestedDirection = head < lastHead ? -1.0f : 1.0f;
                        WrapNestedHead(nested, &nestedHead, &nestedDirection);
                        Sequence_EvaluateNode(manager, element, nested, instance, &node->m_firstChild, node, world, track, nested->m_firstTrack,
                                              nestedHead, nestedLast, nestedDirection, changed);
                    }
                }
            }
            if (k == last[run]) break;
        }
    }
}

namespace {

// Where the world matrix puts an instance: its angle, scales and position,
// a mirrored matrix flipping the y scale when the angle already agrees with
// the node's rotation and turning by half a circle otherwise.
struct InstancePlacement {
    // The angle is in degrees; sx and sy are scales along the instance's own axes and carry the
    // sign of a mirroring.
    float angle, sx, sy, x, y;
};

InstancePlacement PlacementOf(const float w[16], float rotation)
{
    // The angle comes from the direction of the matrix's x axis, negated and turned into degrees,
    // and the scales are the lengths of its two axes. Lengths are never negative, so mirroring has
    // to be recovered separately.
    InstancePlacement p{-std::atan2(w[1], w[0]) * 57.295776f, std::sqrt(w[0] * w[0] + w[1] * w[1]), std::sqrt(w[4] * w[4] + w[5] * w[5]),
                        w[12], w[13]};
    // A negative determinant means a mirrored matrix. With the y axis flipped and no rotation the
    // angle is 0 and sy becomes -1. With the x axis flipped the angle reads -180, so it becomes
    // -360 with sx at -1.
    if (w[5] * w[0] - w[4] * w[1] < 0) {
        if (std::fabs(p.angle - rotation) > 0.0001f) {
            p.angle -= 180;
            p.sx = -p.sx;
        } else {
            p.sy = -p.sy;
        }
    }
    return p;
}

// The image index of a sequence-timed sprite at the node's image-speed
// position, timed by the sprite's own sequence.
void ApplySpriteSequenceIndex(CInstance* driven, const CSequence* sequence, const TrackEvalValues& values)
{
    const CSprite* sprite = Sprite_Get(driven->i_spriteindex);
    const CSequence* own = sprite != nullptr ? sprite->m_sequence : nullptr;
    // Without an own sequence or a known position the image index is left as it is; a zero speed
    // would be a divisor below.
    if (own == nullptr || values.speedImageIndex < 0 || sequence->m_playbackSpeed == 0) return;
    float factor = own->m_playbackSpeed / sequence->m_playbackSpeed;
    // A speed counted per game frame is first brought to frames per second: 1 per game frame at 60
    // FPS, in a sequence running at 30, gives a factor of 2.
    if (own->m_playbackSpeedType != SEQUENCE_SPEED_PER_SECOND) factor = float(own->m_playbackSpeed * Timing_GetFPS(&g_GameTiming)) / sequence->m_playbackSpeed;
    float position = values.speedImageIndex * factor;
    float direction = 1;
    // The position grows with playing time, so it is wrapped by the sprite's own playback mode
    // before a frame is looked up. The direction is needed only to make the call.
    WrapNestedHead(own, &position, &direction);
    if (Sequence_SpriteFrames(own) == nullptr) return;
    const CSpriteFramesTrackKey* key = Sequence_SpriteFrameKeyAt(own, position, true);
    driven->i_imageindex = key != nullptr ? float(key->m_imageIndex) : -1.0f;
}

uint32_t ChannelByte(float multiply, uint32_t element, int32_t channel, bool white)
{
    // The product is truncated, not rounded: a multiplier of 0.5 on a white element gives 127.5
    // and so 127. For white the element's factor would be 1 and is skipped.
    float value = 255.0f * multiply;
    if (!white) value *= float((element >> (8 * channel)) & 0xFF) / 255.0f;
    return uint32_t(int32_t(std::trunc(value))) & 0xFF;
}

void DriveInstance(CInstance* driven, const CLayerSequenceElement* element, const CSequence* sequence, const TrackEvalValues& values,
                   const InstancePlacement& at)
{
    // A property counts as set if a track set it or the element was changed. Properties outside
    // this set are mostly left alone, so values the instance gives itself survive.
    const uint64_t set = values.setMask | element->m_changed;
    const CLayer* layer = element->m_layer;
    const bool layerMoved = layer != nullptr && (layer->m_xOffset != 0 || layer->m_yOffset != 0);
    // Position is also written when the layer is offset or the instance carries the second-tree
    // flag, even though no track moved it.
    if ((driven->m_Instflags & INSTANCE_SECOND_TREE) != 0 || (set & ParamBit(PARAM_POSITION)) != 0 || layerMoved) driven->SetPosition(at.x, at.y);
    if ((set & ParamBit(PARAM_ROTATION)) != 0) driven->SetImageAngle(at.angle);
    if ((set & ParamBit(PARAM_SCALE)) != 0) {
        driven->SetImageXScale(at.sx);
        driven->SetImageYScale(at.sy);
    }
    const bool white = (element->m_blend & 0xFFFFFF) == 0xFFFFFF;
    // Colour is written only if a track multiplies it or the element's own blend or alpha differs
    // from plain white at 1; otherwise the instance keeps its own blend and alpha.
    if ((values.setMask & ParamBit(PARAM_BLEND_MULTIPLY)) != 0 || !white || element->m_alpha != 1) {
        const uint32_t r = ChannelByte(values.colormultiply[0], element->m_blend, 0, white);
        const uint32_t g = ChannelByte(values.colormultiply[1], element->m_blend, 1, white);
        const uint32_t b = ChannelByte(values.colormultiply[2], element->m_blend, 2, white);
        driven->i_imageblend = (b << 16) | (g << 8) | r;
        driven->i_imagealpha = element->m_alpha * values.colormultiply[3];
        // Blend and alpha were written straight to the fields, so the flag that depends on them is
        // brought up to date here.
        driven->UpdateSimpleDrawFlag();
    }
    if ((values.setMask & ParamBit(PARAM_IMAGE_SPEED)) != 0) {
        driven->i_imagespeed = values.imagespeed;
        // An image-index track has the last word: the index derived from the speed is computed
        // only when no such track has set one.
        if ((values.setMask & ParamBit(PARAM_IMAGE_INDEX)) == 0) ApplySpriteSequenceIndex(driven, sequence, values);
    }
    if ((values.setMask & ParamBit(PARAM_IMAGE_INDEX)) != 0) driven->i_imageindex = values.imageindex;
}

void SetVisible(CInstance* instance, bool visible)
{
    instance->m_Instflags = visible ? (instance->m_Instflags | INSTANCE_VISIBLE) : (instance->m_Instflags & ~INSTANCE_VISIBLE);
}

} // namespace

void Sequence_EvaluateInstanceTrack(const CLayerSequenceElement* element, const CSequence* sequence, CSequenceInstance* instance,
                                    TrackEvalValues& values, const float world[16], CSequenceBaseTrack* track, float head)
{
    values.kind.instance.instanceID = kNoInstance;
    IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    if (store == nullptr) return;
    // The placement does not depend on the key, so it is worked out once, before the keys are
    // visited.
    const InstancePlacement at = PlacementOf(world, values.rotation);
    const int32_t active = KeyframeStore_FindKeyframeAt(store, head, sequence->m_length);
    ForEachKey(store, [&](int32_t k, CKeyframe*, CTrackKeyBase*) {
        const SequenceTrackInstance* entry = FindEntry(instance->m_trackInstances);
        CInstance* driven = entry != nullptr ? LiveInstance(entry->instanceId) : nullptr;
        if (driven == nullptr) return;
        // Flags and owner are renewed on each evaluation, which also marks instances that came in
        // through an override and were not created by the build.
        driven->m_Instflags |= kTrackFlags;
        driven->m_sequenceOwner = instance;
        GC_WriteBarrier(AsObject(driven), instance);
        if (k != active) {
            // Outside its keyframe an instance is hidden, not destroyed, so it keeps its state
            // until the head returns.
            SetVisible(driven, false);
            return;
        }
        values.kind.instance.instanceID = driven->i_id;
        SetVisible(driven, true);
        DriveInstance(driven, element, sequence, values, at);
    });
}

void Sequence_EvaluateParticleTrack(CSequenceInstance* instance, const CSequence* sequence, TrackEvalValues& values, const float world[16],
                                    CSequenceBaseTrack* track, float head)
{
    values.kind.particle.particleSystemID = -1;
    IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    const int32_t active = store != nullptr ? KeyframeStore_FindKeyframeAt(store, head, sequence->m_length) : -1;
    auto* key = active >= 0 ? dynamic_cast<CParticleTrackKey*>(store->At(active)->FirstKey()) : nullptr;
    // Nothing below the track is pushed on the path here, so a track has one entry and at most one
    // system at a time. The entry's key tells which keyframe's key that system was made for.
    SequenceParticleSystem* entry = FindEntry(instance->m_particleSystems);
    // This also covers leaving the last keyframe: key is then null, differs from the stored one,
    // and the system is destroyed before the early return below.
    if (entry != nullptr && entry->systemId != -1 && entry->key != key) {
        ParticleSystem_Destroy(entry->systemId);
        entry->systemId = -1;
    }
    if (key == nullptr || key->m_particleSystemIndex == -1) return;
    if (entry == nullptr) entry = StoreEntry(instance->m_particleSystems, SequenceParticleSystem{nullptr, -1});
    if (entry->systemId == -1) {
        const CParticleSystemAsset* asset = ParticleSystemAsset_Get(key->m_particleSystemIndex);
        // A missing asset or a failed creation leaves the id at -1, so creation is tried again at
        // the next evaluation.
        entry->systemId = asset != nullptr ? asset->Instantiate(-1, true, nullptr, -1) : -1;
        if (entry->systemId != -1) {
            // Updating and drawing are taken away from the particle layer, as the track steps the
            // system itself; with both at work it would advance twice.
            ParticleSystem_SetAutoUpdate(entry->systemId, false);
            ParticleSystem_SetAutoDraw(entry->systemId, false);
        }
    }
    entry->key = key;
    CParticleSystem* system = ParticleSystem_Find(entry->systemId);
    if (system == nullptr) return;
    values.kind.particle.particleSystemID = entry->systemId;
    ParticleSystem_SetMatrix(entry->systemId, world);
    // When the sequence has wrapped, the emitters start over: the delay is rolled again first, and
    // a burst emitter whose new delay is zero or less fires at once.
    if (instance->m_wrapped) {
        for (size_t i = 0; i < system->emitters.size(); ++i) {
            CParticleEmitter* emitter = system->emitters[i];
            if (emitter == nullptr || !emitter->exists) continue;
            ParticleEmitter_RollDelay(emitter);
            if (emitter->enabled && emitter->mode == kEmitterModeBurst && emitter->delay <= 0)
                ParticleEmitter_Burst(entry->systemId, int32_t(i), emitter->parttype, emitter->number);
        }
    }
    // The system's automatic update is off: the track steps it, its
    // placement first.
    ParticleSystem_Update(entry->systemId);
}

// ---- graphic tracks -----------------------------------------------------------------

namespace {

// How many sprite frames a frame of the drawn sequence advances.
float FrameRateFactor(const CSprite* sprite, const CSequence* drawn)
{
    // A sprite's own sequence takes precedence over its plain playback speed. For example, 15 per
    // second drawn in a sequence of 60 per second gives 0.25 sprite frames per sequence frame.
    if (sprite->m_sequence != nullptr) {
        float speed = sprite->m_sequence->m_playbackSpeed;
        if (sprite->m_sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) speed *= float(Timing_GetFPS(&g_GameTiming));
        return drawn->m_playbackSpeed != 0 ? speed / drawn->m_playbackSpeed : speed;
    }
    // A per-frame speed already has the wanted unit and is returned as it stands; so is any speed
    // when the drawn sequence stands still, which avoids dividing by zero.
    if (sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME || drawn->m_playbackSpeed == 0) return sprite->m_playbackSpeed;
    return sprite->m_playbackSpeed / drawn->m_playbackSpeed;
}

} // namespace

float Sequence_GraphicSpritePosition(const CSprite* sprite, const CKeyframe* keyframe, float heldLength, const TrackEvalValues& values, float head,
                                     const CSequence* drawn)
{
    const float start = keyframe->m_frame;
    // Frames elapsed within the keyframe: with start 10 and a held length of 20, head 5 gives 0,
    // 18 gives 8 and 35 gives 20.
    const float w = std::min(std::max(head, start), start + heldLength) - start;
    const float factor = FrameRateFactor(sprite, drawn);
    // An image-speed track gives the frames the sprite has run since the
    // key's start at the speeds it held on the way, not the present speed
    // over the whole way.
    const bool sped = (values.stateFlags & EVAL_IMAGE_SPEED) != 0 && values.speedImageIndex >= 0;
    float position = factor * (sped ? values.speedImageIndex : w);
    if (const CSequence* own = sprite->m_sequence) {
        float direction = 1;
        bool finished = false, wrapped = false;
        // Only the wrapped position is used; direction and the two flags just satisfy the call. A
        // sprite without an own sequence returns its position unwrapped, so that caller gets a
        // number that may exceed the frame count.
        own->WrapHeadPosition(&position, &direction, &finished, &wrapped);
    }
    return position;
}

void Sequence_EvaluateGraphicTrack(CSequenceInstance* instance, const CSequence* sequence, const TrackEvalValues& values, CSequenceBaseTrack* track,
                                   float head, float lastHead, float direction)
{
    // With the image index set by a track, the sprite does not advance by playing, so no message
    // events are collected here.
    if ((values.stateFlags & EVAL_IMAGE_INDEX) != 0) return;
    const IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    const int32_t index = store != nullptr ? KeyframeStore_FindKeyframeAt(store, head, sequence->m_length) : -1;
    if (index < 0) return;
    // A link to a track of another kind holds keys of another class.
    const auto* key = dynamic_cast<const CGraphicTrackKey*>(store->At(index)->FirstKey());
    const CSprite* sprite = key != nullptr ? Sprite_Get(key->m_spriteIndex) : nullptr;
    const CSequence* own = sprite != nullptr ? sprite->m_sequence : nullptr;
    // The cheap exits come first: without an own sequence, two frames, a frames track and at least
    // one message keyframe there is nothing to collect.
    if (own == nullptr || sprite->m_numb < 2 || Sequence_SpriteFrames(own) == nullptr || own->m_messageEventKeyframes->m_keyframeCount == 0) return;
    // Both ends in the sprite's own time: where it was at the last head
    // (its keyframe's start when that head lay before it) and where it is.
    const CKeyframe* keyframe = store->At(index);
    const float held = KeyframeStore_HeldLength(store, index, FLT_MAX);
    const float from = Sequence_GraphicSpritePosition(sprite, keyframe, held, values, lastHead, sequence);
    const float to = Sequence_GraphicSpritePosition(sprite, keyframe, held, values, head, sequence);
    if (from == to) return;
    Sprite_CollectMessageEvents(own, instance->m_index, Timing_GetFPS(&g_GameTiming), 1, direction, from, to);
}

// ---- builds -------------------------------------------------------------------------

void Sequence_BuildInstanceTracks(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack, int32_t overrideObject, int32_t overrideValue,
                                  int32_t layerId)
{
    // Whatever the path holds on entry becomes the start of each entry's key, so this has to be
    // called under the same path that the drivers later run under.
    WalkTracks(firstTrack, [&](CSequenceBaseTrack* track) {
        if (track->m_type == TRACK_INSTANCE) BuildInstanceKeys(instance, track, overrideObject, overrideValue, layerId);
    });
}

void Sequence_BuildAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack)
{
    WalkTracks(firstTrack, [&](CSequenceBaseTrack* track) {
        if (track->m_type != TRACK_AUDIO) return;
        ForEachKey(track->GetKeyframeStore(), [&](int32_t, CKeyframe*, CTrackKeyBase* base) {
            const auto* key = dynamic_cast<const CAudioTrackKey*>(base);
            // A key that already has an entry keeps its emitter, so building again adds emitters
            // only for keys that lack one.
            if (key == nullptr || key->m_soundIndex == -1 || FindEntry(instance->m_audioVoices) != nullptr) return;
            const int32_t emitter = Audio_EmitterCreate();
            // The new entry has no voice and a forward start direction. If the emitter does not
            // exist nothing is stored, and the audio driver then passes over the key.
            if (Audio_EmitterExists(emitter)) StoreEntry(instance->m_audioVoices, SequenceAudioVoice{-1, 1, emitter});
        });
    });
}
