#pragma once
// The skeleton of one instance: the kit's skeleton posed from the
// instance's image_index, its animation state (tracks, mixing, events), the
// mix times and two sets of bounding polygons, the second turned by the
// instance angle.
//
// What always holds: m_frame is the last applied image_index reduced modulo
// the animation length, and the state's time moved by exactly the step
// between that and each new image_index (in seconds per frame of the
// sprite), so image_speed and image_index assignments both steer the
// animation. The skeleton data belongs to the sprite and outlives the record.
#include <cstdint>
#include <memory>
#include <string>

#include "kits/skeleton/SkeletonKit.h"

class CInstance;
class CSprite;
class CSkeletonSprite;

// The instance whose skeleton is being synchronised, drawn or measured, or
// none; while set, events of its updates go to it.
extern CInstance* g_SkeletonDrawInstance;
// Set by every update made while g_SkeletonDrawInstance is set: true when
// that instance's image_index equals the event frame and the record was not
// dirty (events are not delivered then).
extern bool g_SkeletonFrameUnchanged;

// Seconds per frame of a sprite (or of the game, without one).
double Skeleton_SecondsPerFrame(const CSprite* sprite);

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    bool Update(float frame, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite);
    bool SyncToInstance(CInstance* instance);
    void UpdateBounds();

    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance);
    void SetSkin(const char* name);
    void ResetSlots();
    void SetMix(const char* from, const char* to, float seconds);
    float GetAnimationLength(const CSprite* sprite, int32_t track) const;
    // The track's time in game frames within its animation; 0 for a bad
    // track, an empty one or no game speed.
    float GetFrame(int32_t track) const;
    const char* GetAnimationName(int32_t track) const;
    const char* GetSkinName() const;

    // The rotated bounds' box moved by (x, y): left, top, right, bottom.
    bool GetBounds(float box[4], float frame, float x, float y, float xscale, float yscale, float angle);
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2, float y2);
    bool CollideRect(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2, float y2);
    // box: left, top, right, bottom.
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, const float box[4]);
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle, CSkeletonInstance* other, float otherFrame,
                         float otherX, float otherY, float otherXscale, float otherYscale, float otherAngle);
    bool CollideSprite(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* sprite, const float* otherBox,
                       float otherFrame, float otherX, float otherY, float otherXscale, float otherYscale, float otherAngle);

    const qnskel::Skeleton* Skeleton() const { return m_skeleton.get(); }
    const qnskel::SkeletonBounds& RotatedBounds() const { return m_rotatedBounds; }
    const qnskel::SkeletonData* Data() const { return m_data; }
    bool DrawBoundsFlag() const { return m_drawBounds; }
    float Frame() const { return m_frame; }
    void MarkDirty() { m_dirty = true; }

private:
    void Step(float frame, double secondsPerFrame, float length);
    static void OnEvent(qnskel::AnimationState& state, const qnskel::TrackEntry& entry, const qnskel::Event& event);

    float m_frame = 0;
    int32_t m_direction = 0;
    float m_eventFrame = 0;
    bool m_drawBounds = false;
    bool m_dirty = false;
    float m_angle = 0;
    std::unique_ptr<qnskel::Skeleton> m_skeleton;
    qnskel::SkeletonBounds m_localBounds;
    qnskel::SkeletonBounds m_rotatedBounds;
    const qnskel::Animation* m_currentAnimation = nullptr;
    std::unique_ptr<qnskel::AnimationStateData> m_mixData;
    std::unique_ptr<qnskel::AnimationState> m_state;
    const qnskel::SkeletonData* m_data = nullptr;
};
