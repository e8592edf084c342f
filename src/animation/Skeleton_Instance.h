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
// A slot shows a custom attachment only while the record (or a copy made
// from it) lists that attachment; the skeleton's skin is the data's, or the
// skin of the skin object the record holds in the collector's root
// container, never the skin of an object it has let go.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code/ObjectBase.h"
#include "graphics/Graphics_Texture.h"
#include "kits/skeleton/SkeletonKit.h"
#include "sprite/Sprite_Skeleton.h"

class CInstance;
class CSprite;
class CSkeletonSprite;

// A skin made at run time from named skins of the data: a script object
// (kind 23) that owns it.
class CSkeletonSkin : public ZBObjectBase {
public:
    explicit CSkeletonSkin(std::unique_ptr<qnskel::Skin> skin);
    ~CSkeletonSkin() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;
    const qnskel::Skin* Skin() const { return m_skin.get(); }

private:
    std::unique_ptr<qnskel::Skin> m_skin;
};
// The skin object a value holds, or null.
CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value);

// A region attachment made from a bitmap sprite's frame, with the one-page
// atlas data it draws from: a copy of the frame's page entry (the sprite may
// be deleted, and with it an entry it owns), whose placement the drawing
// maps the region's 0..1 texture square onto.
struct SkeletonCustomAttachment {
    SkeletonCustomAttachment() = default;
    SkeletonCustomAttachment(const SkeletonCustomAttachment&) = delete;
    SkeletonCustomAttachment& operator=(const SkeletonCustomAttachment&) = delete;
    std::string name;
    qnskel::RegionAttachment region;
    qnskel::AtlasRegion atlasRegion;
    qnskel::AtlasPage page;
    TexturePageEntry entry{};
    SkeletonPageTexture texture;
};

// Where a custom attachment is made from and how it sits on its bone.
struct SkeletonAttachmentSource {
    const CSprite* sprite = nullptr;
    int32_t frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1;
};

// The instance whose skeleton is being synchronised, drawn or measured, or
// none; while set, events of its updates go to it.
extern CInstance* g_SkeletonDrawInstance;
// Set by every update made while g_SkeletonDrawInstance is set: true when
// that instance's image_index equals the event frame and the record was not
// dirty (events are not delivered then).
extern bool g_SkeletonFrameUnchanged;

// While it lives, no instance is being drawn, synchronised or measured:
// the poses made meanwhile (a picture by time, an outline, a copy) deliver
// no animation events and leave the drawn instance's event frame as it
// was, even when made from inside that instance's events.
class SkeletonEventsOff {
public:
    SkeletonEventsOff() : m_previous(g_SkeletonDrawInstance) { g_SkeletonDrawInstance = nullptr; }
    ~SkeletonEventsOff() { g_SkeletonDrawInstance = m_previous; }
    SkeletonEventsOff(const SkeletonEventsOff&) = delete;
    SkeletonEventsOff& operator=(const SkeletonEventsOff&) = delete;

private:
    CInstance* m_previous;
};

// Seconds per frame of a sprite (or of the game, without one).
double Skeleton_SecondsPerFrame(const CSprite* sprite);

class CSkeletonInstance {
public:
    // Tells, while it lives, whether the record or the skeleton data it was
    // made from was freed: the instance events an update runs may destroy
    // the instance, change its sprite or delete the sprite. Watches nest
    // (they live on the stack of the main thread).
    class Watch {
    public:
        explicit Watch(const CSkeletonInstance& record) : m_record(&record), m_data(record.m_data), m_outer(s_watches) { s_watches = this; }
        ~Watch() { s_watches = m_outer; }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        bool Gone() const { return m_gone; }

    private:
        friend class CSkeletonInstance;
        const CSkeletonInstance* m_record;
        const qnskel::SkeletonData* m_data;
        Watch* m_outer;
        bool m_gone = false;
    };
    // Called as a skeleton's data is freed: the records made from it are
    // no longer posed or drawn by the updates that watch them.
    static void DataFreed(const qnskel::SkeletonData* data);

    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    explicit CSkeletonInstance(const qnskel::SkeletonData* data);
    ~CSkeletonInstance();
    // A temporary copy: the same data with tracks set afresh, the source's
    // skin and custom attachments (the skin object stays the source's).
    std::unique_ptr<CSkeletonInstance> MakeCopy() const;
    // An independent copy that plays on where this one is: track 0's
    // animation, the skin (the held skin object too), the slots' custom
    // attachments, the mix times and the draw-bounds flag, posed at this
    // record's frame, scale and angle. sprite: the sprite whose frame rate
    // times the animation.
    std::unique_ptr<CSkeletonInstance> MakeFullCopy(const CSprite* sprite) const;
    // A new animation length keeps the place in the animation.
    void ScaleFrame(float factor) { m_frame *= factor; }
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    bool Update(float frame, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite);
    // Update for a draw, a search or a test: false without a skeleton, or
    // when an event the update ran freed the record or its data (and with
    // it the sprite's skeleton), after which neither may be touched.
    bool Pose(float frame, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite);
    // Poses the record at the instance's frame, as that instance's update;
    // false when an event it ran freed the record or its data.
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

    // ---- tracks by the script (Skeleton_Instance.cpp) ----
    bool HasTrack(int32_t track) const { return m_state != nullptr && m_state->GetCurrent(track) != nullptr; }
    void SetFrame(int32_t track, float frame);
    // With reset the track fades to the empty animation, else it ends now.
    void ClearTrack(int32_t track, bool reset, float duration);
    bool IsFinished(int32_t track) const;
    bool IsLooping(int32_t track) const;
    // Seconds; 0 and a console warning for an unknown name.
    float GetDuration(const char* name) const;
    int32_t GetFrames(const char* name) const;
    // The frames of the event's keys; {-1} (after a console warning) when
    // the animation, its events or the event is not found.
    std::vector<double> GetEventFrames(const char* animation, const char* event) const;

    // ---- attachments, skins, slots (Skeleton_Attachments.cpp) ----
    // False (after a console line) when nothing was made; raises when the
    // name is taken and replace is off.
    bool CreateAttachmentFromSprite(const char* name, const SkeletonAttachmentSource& source, bool replace);
    // The name when the slot (any slot for null) has an attachment of that
    // name in a skin of the data (unless customOnly) or among the custom ones.
    const char* FindAttachment(const char* slot, const char* name, bool customOnly) const;
    // A null name clears the slot.
    void SetAttachment(const char* slot, const char* name, bool customOnly);
    bool DestroyAttachment(const char* name);
    bool HasCustomAttachment(const char* name) const { return FindCustom(name) != nullptr; }
    const char* GetSlotAttachmentName(const char* slot) const;
    void CopySlotAttachmentsFrom(const CSkeletonInstance& source);
    CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins) const;
    // False when the record already shows that skin object.
    bool SetSkinObject(CSkeletonSkin* skin);
    void SetSkinByName(const char* name);
    float GetSlotAlpha(const char* slot) const;
    bool GetSlotColour(const char* slot, qnskel::Colour* colour) const;
    void SetSlotColour(const char* slot, uint32_t colour, float alpha);
    void ListSlotData(int32_t list) const;
    void SetDrawBoundsFlag(bool on) { m_drawBounds = on; }
    // Scripts read and move bones directly; a pose that applies the tracks
    // starts again from the setup pose.
    qnskel::Skeleton* MutableSkeleton() { return m_skeleton.get(); }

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
    const SkeletonCustomAttachment* FindCustom(const char* name) const;
    qnskel::Attachment* FindSlotAttachment(int32_t slot, const std::string& name, bool customOnly) const;
    void ReleaseSkinObject();
    static bool OnEvent(void* record, const qnskel::FiredEvent& event);
    static inline Watch* s_watches = nullptr;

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
    // Shared with the temporary copies drawn from this record.
    std::vector<std::shared_ptr<SkeletonCustomAttachment>> m_custom;
    CSkeletonSkin* m_skinObject = nullptr;
};
