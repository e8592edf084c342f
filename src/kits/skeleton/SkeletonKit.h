// Our skeletal-animation kit: atlas and skeleton texts (their grammar and
// schema are in README.md beside this file), poses, an animation state with
// tracks, mixing and events, bounding polygons and triangle clipping.
//
// What always holds: every index a reader stores (a bone's parent, a slot's
// bone, a skin entry's slot, a mesh triangle's vertex, a weighted vertex's
// bone, a timeline's bone or slot) was checked against its array when the
// text was read, so nothing below the readers checks again. Bones are kept
// in parent order (a parent before its children), so one pass computes the
// world transforms. Skeleton data is shared and never changed by posing;
// a Skeleton owns its bones' and slots' pose values only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qnskel {

// Off at start: world y grows upwards, as the texts are written. On, the
// world y axis points down (screen space); drawing switches it on.
void SetYDown(bool on);
bool YDown();

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

// ---- atlas ------------------------------------------------------------

struct AtlasPage {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    bool premultiplied = false;
    void* rendererObject = nullptr; // the host's record, opaque to the kit
};

struct AtlasRegion {
    std::string name;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t index = -1;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int32_t page = 0; // index into Atlas::pages
};

class Atlas;
// The host's hooks: a page's texture is made when the page is read (the
// hook may change the page's width and height) and released when the atlas
// is disposed. The path is the folder joined with the page's name.
struct AtlasHooks {
    void (*createPage)(Atlas& atlas, AtlasPage& page, const std::string& path) = nullptr;
    void (*disposePage)(AtlasPage& page) = nullptr;
};
void SetAtlasHooks(const AtlasHooks& hooks);

class Atlas {
public:
    ~Atlas();
    // Nullptr with the reader's message in *error for a text that breaks
    // the grammar.
    static std::unique_ptr<Atlas> Read(const char* text, size_t length, const std::string& folder, void* rendererObject, std::string* error);
    const AtlasRegion* FindRegion(const std::string& name) const;

    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    void* rendererObject = nullptr;
};

// ---- skeleton data -------------------------------------------------------

enum BlendMode : int32_t { BLEND_NORMAL, BLEND_ADDITIVE, BLEND_MULTIPLY, BLEND_SCREEN };
enum AttachmentType : int32_t { ATTACHMENT_REGION, ATTACHMENT_MESH, ATTACHMENT_BOUNDING_BOX, ATTACHMENT_CLIPPING, ATTACHMENT_POINT };

struct BoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int32_t bone = 0;
    std::string attachment; // setup attachment, "" for none
    Colour colour;
    bool hasDark = false;
    Colour dark{0, 0, 0, 1};
    BlendMode blend = BLEND_NORMAL;
};

class Slot;
class Skeleton;

// Vertices are either plain (x, y pairs in the slot bone's space) or
// weighted: per vertex a bone count, then per bone (bone index, x, y,
// weight) in that bone's space, flattened into bones and weights.
struct VertexAttachment {
    int32_t worldVerticesLength = 0; // 2 × vertex count
    std::vector<int32_t> bones;      // empty when plain
    std::vector<float> vertices;
    void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, float* out) const;
};

struct Attachment {
    virtual ~Attachment() = default;
    AttachmentType type = ATTACHMENT_REGION;
    std::string name;
};

struct RegionAttachment : Attachment {
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    Colour colour;
    const AtlasRegion* region = nullptr;
    const AtlasPage* page = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
    // Corners and UVs from the fields above and the region; call after a change.
    void UpdateOffset();
    // The four corners, in order bottom-left, top-left, top-right, bottom-right.
    void ComputeWorldVertices(const Slot& slot, float* out) const;
};

struct MeshAttachment : Attachment, VertexAttachment {
    std::vector<float> uvs; // u, v per vertex over the page
    std::vector<uint16_t> triangles;
    Colour colour;
    const AtlasRegion* region = nullptr;
    const AtlasPage* page = nullptr;
};

struct BoundingBoxAttachment : Attachment, VertexAttachment {};

struct ClippingAttachment : Attachment, VertexAttachment {
    int32_t endSlot = -1; // clipping ends after this slot, -1 at the pass's end
};

class Skin {
public:
    explicit Skin(std::string n) : name(std::move(n)) {}
    struct Entry {
        int32_t slot;
        std::string name;
        std::shared_ptr<Attachment> attachment;
    };
    void SetAttachment(int32_t slot, const std::string& name, std::shared_ptr<Attachment> attachment);
    Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    void AddSkin(const Skin& other);

    std::string name;
    std::vector<Entry> entries;
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

// A key's curve to the next key: linear, stepped (hold) or a cubic bezier
// through (0, 0), (cx1, cy1), (cx2, cy2), (1, 1).
struct Curve {
    enum Kind : int32_t { LINEAR, STEPPED, BEZIER } kind = LINEAR;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    float Apply(float t) const;
};

enum TimelineType : int32_t {
    TIMELINE_ROTATE, TIMELINE_TRANSLATE, TIMELINE_SCALE, TIMELINE_ATTACHMENT, TIMELINE_COLOUR, TIMELINE_DRAW_ORDER, TIMELINE_EVENT
};

struct Timeline {
    TimelineType type = TIMELINE_ROTATE;
    int32_t target = 0;           // bone or slot index
    std::vector<float> times;     // ascending
    std::vector<float> values;    // per key: rotate 1, translate/scale 2, colour 4
    std::vector<Curve> curves;    // per key
    std::vector<std::string> names;                 // attachment keys ("" clears)
    std::vector<std::vector<int32_t>> drawOrders;   // draw-order keys (empty: setup order)
    std::vector<Event> events;                      // event keys
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    const Timeline* FirstEventTimeline() const;
};

class SkeletonData {
public:
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    int32_t FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;

    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins; // "default" first when present
    const Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<Animation> animations;
};

// Reads skeleton JSON; region and mesh attachments find their regions in
// the atlas by "path" (the attachment's name when absent).
std::unique_ptr<SkeletonData> ReadSkeletonJson(const char* text, size_t length, const Atlas& atlas, std::string* error);

// ---- pose ----------------------------------------------------------------

struct Bone {
    const BoneData* data = nullptr;
    int32_t parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void WorldToLocal(float wx, float wy, float* lx, float* ly) const;
    void LocalToWorld(float lx, float ly, float* wx, float* wy) const;
};

class Slot {
public:
    const SlotData* data = nullptr;
    const Bone* bone = nullptr;
    Colour colour;
    Colour dark{0, 0, 0, 1};
    Attachment* attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& data);
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Slots without an attachment take the new skin's; with none, the
    // default skin's setup attachments are kept.
    void SetSkin(const Skin* skin);
    bool SetSkin(const std::string& name);
    Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    void UpdateWorldTransform();
    int32_t FindBone(const std::string& name) const { return data.FindBone(name); }
    int32_t FindSlot(const std::string& name) const { return data.FindSlot(name); }

    const SkeletonData& data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int32_t> drawOrder;
    const Skin* skin = nullptr;
    Colour colour;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

// ---- animation state ---------------------------------------------------

struct TrackEntry {
    const Animation* animation = nullptr; // none for the empty animation
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;
    float timeScale = 1;
    float mixTime = 0;
    float mixDuration = 0;
    float lastTime = -1; // track time of the last apply, for events
    std::unique_ptr<TrackEntry> mixingFrom;
    TrackEntry* mixingTo = nullptr;
    float Duration() const { return animation != nullptr ? animation->duration : 0; }
};

class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& d) : data(d) {}
    float GetMix(const Animation* from, const Animation* to) const;
    void SetMix(const Animation* from, const Animation* to, float seconds);
    bool SetMix(const std::string& from, const std::string& to, float seconds);

    const SkeletonData& data;
    float defaultMix = 0;
    struct Mix {
        const Animation* from;
        const Animation* to;
        float seconds;
    };
    std::vector<Mix> mixes;
};

// An event key met by an apply, copied out of the data and the entry: the
// listener may change or free both.
struct FiredEvent {
    int32_t trackIndex = 0;
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue; // the key's string, else its event's
};
// Answers whether the apply should deliver the events that follow.
using EventListener = bool (*)(void* userData, const FiredEvent& event);

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData& d) : data(d) {}
    int32_t TrackCount() const { return int32_t(tracks.size()); }
    TrackEntry* GetCurrent(int32_t track) const;
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    TrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
    void ClearTrack(int32_t track);
    void Update(float seconds);
    // Poses the skeleton; events keyed between an entry's last applied time
    // and its present time go to the listener once the pose is whole, after
    // which the apply touches neither this state nor the skeleton.
    void Apply(Skeleton& skeleton);

    const AnimationStateData& data;
    std::vector<std::unique_ptr<TrackEntry>> tracks;
    EventListener listener = nullptr;
    void* userData = nullptr;

private:
    TrackEntry* Start(int32_t track, const Animation* animation, bool loop, float mix);
    // An entry with what it mixes from; its own timelines alone.
    // Keys met are added to `fired` unless it is null.
    void ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha, std::vector<FiredEvent>* fired);
    void ApplyOwn(Skeleton& skeleton, TrackEntry& entry, std::vector<FiredEvent>* fired);
};

// ---- bounds and clipping -----------------------------------------------

class SkeletonBounds {
public:
    struct Polygon {
        const BoundingBoxAttachment* attachment = nullptr;
        std::vector<float> vertices; // x, y pairs
    };
    // One polygon per slot showing a bounding box, and the box of them all.
    void Update(const Skeleton& skeleton);
    // Even-odd rule; a point on an edge is outside.
    const Polygon* ContainsPoint(float x, float y) const;
    const Polygon* IntersectsSegment(float x1, float y1, float x2, float y2) const;
    static bool PolygonContains(const Polygon& p, float x, float y);
    static bool PolygonCrosses(const Polygon& p, float x1, float y1, float x2, float y2);
    void ComputeBox();

    std::vector<Polygon> polygons;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class SkeletonClipping {
public:
    void ClipStart(const Slot& slot, const ClippingAttachment& clip, const Skeleton& skeleton);
    void ClipEnd(int32_t slotIndex);
    void ClipEnd();
    bool IsClipping() const { return clipAttachment != nullptr; }
    // Clips the triangles against the clip polygon; the results replace
    // clippedVertices, clippedUVs and clippedTriangles.
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs);

    std::vector<float> clippedVertices;
    std::vector<float> clippedUVs;
    std::vector<uint16_t> clippedTriangles;

private:
    const ClippingAttachment* clipAttachment = nullptr;
    std::vector<std::vector<float>> convexParts; // the clip polygon as triangles, counter-clockwise
};

} // namespace qnskel
