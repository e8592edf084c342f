// The skeleton JSON reader over json-c (schema in README.md). Every count
// and reference is checked here, so posing and drawing can trust the data.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "kits/skeleton/SkeletonKit.h"

namespace qnskel {

namespace {

// The reader's failures unwind to ReadSkeletonJson, which turns them into
// the error text; json-c calls no code of ours, so nothing crosses it.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it lets ReadBlend and FindEvent end on a call to it without returning a value.
[[noreturn]] void Fail(const std::string& what) { throw ReadError(what); }

// A missing key and a JSON null both come back as nullptr, because json-c represents null by a
// null pointer. The result is borrowed from the tree and must not be released by the caller.
json_object* Get(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return o != nullptr && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// The fallback covers an absent key only; a value of the wrong type is an error, so a typing slip
// in the file does not pass as a default. Whole numbers are accepted, as JSON writers often print
// 1.0 as 1.
float Number(json_object* o, const char* key, float fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail(std::string("\"") + key + "\" is not a number");
    const double d = json_object_get_double(v);
    // json-c can parse NaN and Infinity, which are not standard JSON, so they have to be stopped
    // here before they spread through the pose.
    if (!std::isfinite(d)) Fail(std::string("\"") + key + "\" is not finite");
    return float(d);
}

std::string Text(json_object* o, const char* key, const std::string& fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || json_object_is_type(v, json_type_null)) return fallback;
    if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a string");
    return json_object_get_string(v);
}

// Null means the key is absent, and callers must allow for that; a value that is present has the
// requested type.
json_object* Typed(json_object* o, const char* key, json_type type)
{
    json_object* v = Get(o, key);
    if (v != nullptr && !json_object_is_type(v, type)) Fail(std::string("\"") + key + "\" has the wrong type");
    return v;
}

// An absent key gives an empty list and no error, so each caller checks the length it needs.
std::vector<float> Numbers(json_object* o, const char* key)
{
    std::vector<float> out;
    json_object* array = Typed(o, key, json_type_array);
    if (array == nullptr) return out;
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(array, i);
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail(std::string("\"") + key + "\" holds a non-number");
        const double d = json_object_get_double(v);
        if (!std::isfinite(d)) Fail(std::string("\"") + key + "\" holds a non-finite number");
        out.push_back(float(d));
    }
    return out;
}

// Reads the two characters from at onwards, which the caller must know to exist. "1f" gives 1 * 16
// + 15 = 31.
int32_t Hex(const std::string& text, size_t at)
{
    int32_t value = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        const int32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) Fail("a colour is not hexadecimal: " + text);
        value = value * 16 + digit;
    }
    return value;
}

// "RRGGBBAA", or "RRGGBB" with alpha 1.
Colour ReadColour(const std::string& text)
{
    // This length check is what keeps the Hex calls below within the text.
    if (text.size() != 8 && text.size() != 6) Fail("a colour needs 6 or 8 hexadecimal digits: " + text);
    Colour c;
    c.r = float(Hex(text, 0)) / 255.0f;
    c.g = float(Hex(text, 2)) / 255.0f;
    c.b = float(Hex(text, 4)) / 255.0f;
    c.a = text.size() == 8 ? float(Hex(text, 6)) / 255.0f : 1.0f;
    return c;
}

BlendMode ReadBlend(const std::string& text)
{
    // The position in this list is cast straight to BlendMode, so the order here must follow the
    // enum's values.
    static const char* const names[] = {"normal", "additive", "multiply", "screen"};
    for (int32_t i = 0; i < 4; ++i) {
        if (text == names[i]) return BlendMode(i);
    }
    Fail("unknown blend mode: " + text);
}

// Fills one SkeletonData from one parsed tree. It keeps references to the atlas and the data, and
// each problem leaves through Fail, so the data may be half filled when Read throws.
class Reader {
public:
    Reader(const Atlas& atlas, SkeletonData& data) : m_atlas(atlas), m_data(data) {}

    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) Fail("the skeleton is not a JSON object");
        // The order matters: slots look up bones, skins look up slots and count bones, and
        // animations look up bones, slots and events. A section that is absent comes through as
        // null and adds nothing.
        ReadBones(Typed(root, "bones", json_type_array));
        ReadSlots(Typed(root, "slots", json_type_array));
        ReadSkins(Typed(root, "skins", json_type_array));
        ReadEvents(Typed(root, "events", json_type_object));
        ReadAnimations(Typed(root, "animations", json_type_object));
    }

private:
    void ReadBones(json_object* bones)
    {
        const size_t n = bones != nullptr ? json_object_array_length(bones) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            BoneData bone;
            bone.name = Text(b, "name", "");
            if (bone.name.empty()) Fail("a bone has no name");
            const std::string parent = Text(b, "parent", "");
            // Parents come first, so one pass poses the whole skeleton.
            if (!parent.empty() && (bone.parent = m_data.FindBone(parent)) < 0) Fail("parent bone not found: " + parent);
            // With the parent lookup above, this gives exactly one root in a list that has bones.
            // The first bone cannot name a parent, since none is stored yet, and a bone naming
            // itself fails because it is added only after the lookup.
            if (parent.empty() && i > 0) Fail("only the first bone may have no parent: " + bone.name);
            bone.length = Number(b, "length", 0);
            bone.x = Number(b, "x", 0);
            bone.y = Number(b, "y", 0);
            bone.rotation = Number(b, "rotation", 0);
            // Scale falls back to 1 while the other numbers fall back to 0, so a bone with only a
            // name leaves its parent's space unchanged.
            bone.scaleX = Number(b, "scaleX", 1);
            bone.scaleY = Number(b, "scaleY", 1);
            m_data.bones.push_back(bone);
        }
    }

    void ReadSlots(json_object* slots)
    {
        const size_t n = slots != nullptr ? json_object_array_length(slots) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            SlotData slot;
            slot.name = Text(s, "name", "");
            if (slot.name.empty()) Fail("a slot has no name");
            const std::string bone = Text(s, "bone", "");
            // Bones always have a name, so a slot that leaves "bone" out searches for an empty
            // name and fails here.
            if ((slot.bone = m_data.FindBone(bone)) < 0) Fail("slot bone not found: " + bone);
            // Stored as a name and not checked against the skins, which are read later.
            slot.attachment = Text(s, "attachment", "");
            // Without the key the colour keeps the default that SlotData gives it. The same
            // pattern serves "blend" and the attachment colours.
            if (Get(s, "color") != nullptr) slot.colour = ReadColour(Text(s, "color", ""));
            if (Get(s, "dark") != nullptr) {
                // A separate flag records that a dark colour was given, whatever its value.
                slot.hasDark = true;
                slot.dark = ReadColour(Text(s, "dark", ""));
            }
            if (Get(s, "blend") != nullptr) slot.blend = ReadBlend(Text(s, "blend", ""));
            m_data.slots.push_back(slot);
        }
    }

    // A skin maps a slot and an entry name to an attachment. The outer keys are slot names,
    // resolved to indexes here, and the inner keys are the entry names.
    void ReadSkins(json_object* skins)
    {
        const size_t n = skins != nullptr ? json_object_array_length(skins) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(skins, i);
            auto skin = std::make_unique<Skin>(Text(s, "name", ""));
            if (skin->name.empty()) Fail("a skin has no name");
            json_object* slots = Typed(s, "attachments", json_type_object);
            if (slots != nullptr) {
                json_object_object_foreach(slots, slotName, attachments)
                {
                    const int32_t slot = m_data.FindSlot(slotName);
                    if (slot < 0) Fail(std::string("skin slot not found: ") + slotName);
                    if (!json_object_is_type(attachments, json_type_object)) Fail(std::string("skin slot is not an object: ") + slotName);
                    json_object_object_foreach(attachments, entryName, a)
                    {
                        skin->SetAttachment(slot, entryName, ReadAttachment(a, entryName, slot));
                    }
                }
            }
            // Taken before the move below. The pointer stays good, because moving a unique_ptr
            // does not move the Skin it owns. If two skins have this name, the last one is used.
            if (skin->name == "default") m_data.defaultSkin = skin.get();
            m_data.skins.push_back(std::move(skin));
        }
    }

    // Fails instead of returning null, so callers may use the result at once. It points into the
    // atlas, which must therefore outlive the skeleton data.
    const AtlasRegion* Region(const std::string& path) const
    {
        const AtlasRegion* r = m_atlas.FindRegion(path);
        if (r == nullptr) Fail("region not found in atlas: " + path);
        return r;
    }

    std::shared_ptr<Attachment> ReadAttachment(json_object* a, const std::string& entryName, int32_t slot)
    {
        if (!json_object_is_type(a, json_type_object)) Fail("an attachment is not an object: " + entryName);
        const std::string type = Text(a, "type", "region");
        // The entry name is the key for lookup in the skin, while "name" may give the attachment
        // another name. That name is in turn the default for the region path.
        const std::string name = Text(a, "name", entryName);
        std::shared_ptr<Attachment> made;
        if (type == "region") made = ReadRegion(a, name);
        else if (type == "mesh") made = ReadMesh(a, name);
        else if (type == "boundingbox") {
            auto box = std::make_shared<BoundingBoxAttachment>();
            box->type = ATTACHMENT_BOUNDING_BOX;
            ReadVertices(a, size_t(Number(a, "vertexCount", 0)), *box);
            made = box;
        } else if (type == "clipping") {
            auto clip = std::make_shared<ClippingAttachment>();
            clip->type = ATTACHMENT_CLIPPING;
            ReadVertices(a, size_t(Number(a, "vertexCount", 0)), *clip);
            const std::string end = Text(a, "end", "");
            // An unknown name gives a negative index and is refused. With no "end" key, endSlot
            // keeps its default.
            if (!end.empty() && (clip->endSlot = m_data.FindSlot(end)) < 0) Fail("clipping end slot not found: " + end);
            // Ending at its own slot is allowed; a clip on slot 5 may end at 5 or 7 but not at 4,
            // which would already have been passed in slot order.
            if (clip->endSlot >= 0 && clip->endSlot < slot) Fail("clipping ends before its own slot: " + end);
            made = clip;
        } else if (type == "point") {
            made = std::make_shared<Attachment>();
            made->type = ATTACHMENT_POINT;
        } else {
            Fail("unknown attachment type: " + type);
        }
        // Set here once for every type, so the branches above need only set the type and their own
        // fields.
        made->name = name;
        return made;
    }

    std::shared_ptr<Attachment> ReadRegion(json_object* a, const std::string& name)
    {
        auto r = std::make_shared<RegionAttachment>();
        r->type = ATTACHMENT_REGION;
        r->region = Region(Text(a, "path", name));
        r->page = &m_atlas.pages[size_t(r->region->page)];
        r->x = Number(a, "x", 0);
        r->y = Number(a, "y", 0);
        r->scaleX = Number(a, "scaleX", 1);
        r->scaleY = Number(a, "scaleY", 1);
        r->rotation = Number(a, "rotation", 0);
        // Falls back to the original size from the atlas, which is the packed size when the atlas
        // states none.
        r->width = Number(a, "width", float(r->region->originalWidth));
        r->height = Number(a, "height", float(r->region->originalHeight));
        if (Get(a, "color") != nullptr) r->colour = ReadColour(Text(a, "color", ""));
        // Called last, once the region, the placement and the size are all in place.
        r->UpdateOffset();
        return r;
    }

    std::shared_ptr<Attachment> ReadMesh(json_object* a, const std::string& name)
    {
        auto m = std::make_shared<MeshAttachment>();
        m->type = ATTACHMENT_MESH;
        m->region = Region(Text(a, "path", name));
        m->page = &m_atlas.pages[size_t(m->region->page)];
        const std::vector<float> uvs = Numbers(a, "uvs");
        // At most 65536 vertices, so the highest index, 65535, still fits the 16 bits of a
        // triangle index.
        if (uvs.size() % 2 != 0 || uvs.size() / 2 > 65536) Fail("mesh uvs are not pairs: " + name);
        const size_t vertexCount = uvs.size() / 2;
        const AtlasRegion& region = *m->region;
        for (size_t i = 0; i < uvs.size(); i += 2) {
            // The file's UVs run from 0 to 1 across the region and are mapped here to the page:
            // with u = 0.25 and u2 = 0.75, a value of 0.5 becomes 0.25 + 0.5 * 0.5 = 0.5.
            m->uvs.push_back(region.u + uvs[i] * (region.u2 - region.u));
            m->uvs.push_back(region.v + uvs[i + 1] * (region.v2 - region.v));
        }
        for (float t : Numbers(a, "triangles")) {
            // Checked while still a float, before the cast could wrap or cut it. With four
            // vertices 0 to 3 pass, while 4, -1 and 1.5 fail.
            if (t < 0 || t >= float(vertexCount) || t != std::floor(t)) Fail("mesh triangle index out of range: " + name);
            m->triangles.push_back(uint16_t(t));
        }
        if (m->triangles.size() % 3 != 0) Fail("mesh triangles are not triples: " + name);
        // The vertex count comes from the UVs, so a mesh whose vertices and UVs disagree in number
        // is refused in ReadVertices.
        ReadVertices(a, vertexCount, *m);
        if (Get(a, "color") != nullptr) m->colour = ReadColour(Text(a, "color", ""));
        return m;
    }

    // Plain when there are two numbers per vertex, else weighted.
    void ReadVertices(json_object* a, size_t vertexCount, VertexAttachment& out)
    {
        const std::vector<float> v = Numbers(a, "vertices");
        if (vertexCount > 65536) Fail("too many vertices");
        // Counts floats, not vertices. SkeletonBounds and SkeletonClipping size their buffers by
        // it, for plain and weighted vertices alike.
        out.worldVerticesLength = int32_t(vertexCount * 2);
        // The length alone tells the two forms apart. A weighted vertex takes at least five
        // numbers, so three vertices are exactly 6 numbers when plain and 15 or more when
        // weighted. In the plain form out.bones is left as it was.
        if (v.size() == vertexCount * 2) {
            out.vertices = v;
            return;
        }
        size_t i = 0;
        for (size_t vertex = 0; vertex < vertexCount; ++vertex) {
            if (i >= v.size()) Fail("weighted vertices end early");
            // Each weighted vertex starts with its bone count, followed by four numbers per bone:
            // the bone index and three values stored as they are. A vertex with two bones uses 1 +
            // 2 * 4 = 9 numbers.
            const float count = v[i++];
            if (count < 1 || count > float(m_data.bones.size()) || count != std::floor(count)) Fail("weighted vertex bone count out of range");
            // The counts and bone indexes share one list, so a vertex with bones 3 and 7 adds 2,
            // 3, 7 there and six numbers to out.vertices.
            out.bones.push_back(int32_t(count));
            for (int32_t k = 0; k < int32_t(count); ++k) {
                // All four numbers must be there before any is read, since v[i + 3] is used below.
                if (i + 4 > v.size()) Fail("weighted vertices end early");
                const float bone = v[i];
                if (bone < 0 || bone >= float(m_data.bones.size()) || bone != std::floor(bone)) Fail("weighted vertex bone out of range");
                out.bones.push_back(int32_t(bone));
                out.vertices.insert(out.vertices.end(), {v[i + 1], v[i + 2], v[i + 3]});
                i += 4;
            }
        }
        // Numbers left over mean the vertex count and the list disagree, even though each vertex
        // read so far looked valid.
        if (i != v.size()) Fail("weighted vertices do not match the vertex count");
    }

    void ReadEvents(json_object* events)
    {
        if (events == nullptr) return;
        json_object_object_foreach(events, name, e)
        {
            // Each EventData is allocated on its own, so the pointers kept by animation events
            // stay good while the list grows.
            auto data = std::make_unique<EventData>();
            data->name = name;
            data->intValue = int32_t(Number(e, "int", 0));
            data->floatValue = Number(e, "float", 0);
            data->stringValue = Text(e, "string", "");
            m_data.events.push_back(std::move(data));
        }
    }

    // Never returns null: an event key with an unknown or missing name ends the read.
    const EventData* FindEvent(const std::string& name) const
    {
        for (const auto& e : m_data.events) {
            if (e->name == name) return e.get();
        }
        Fail("event not found: " + name);
    }

    static Curve ReadCurve(json_object* key)
    {
        Curve curve;
        json_object* c = Get(key, "curve");
        // No "curve" key leaves the kind that a new Curve starts with.
        if (c == nullptr) return curve;
        if (json_object_is_type(c, json_type_string) && std::strcmp(json_object_get_string(c), "stepped") == 0) {
            curve.kind = Curve::STEPPED;
            return curve;
        }
        // Any string other than "stepped" also arrives here and fails in Numbers, because it is
        // not an array.
        const std::vector<float> p = Numbers(key, "curve");
        // Control points with x within 0..1 keep the curve from running back in time, so each time
        // has one value. The y values are free and may overshoot.
        if (p.size() != 4 || p[0] < 0 || p[0] > 1 || p[2] < 0 || p[2] > 1) Fail("a bezier curve needs four numbers, x within 0..1");
        curve.kind = Curve::BEZIER;
        curve.cx1 = p[0];
        curve.cy1 = p[1];
        curve.cx2 = p[2];
        curve.cy2 = p[3];
        return curve;
    }

    // Times must not go back: a timeline's search relies on it.
    static float KeyTime(json_object* key, std::vector<float>& times)
    {
        const float t = Number(key, "time", 0);
        // Equal times are allowed: 0, 0.5, 0.5 passes and 0.5, 0.2 fails. A later key that leaves
        // "time" out reads as 0 and fails once a time above 0 has been stored.
        if (t < 0 || (!times.empty() && t < times.back())) Fail("key times must ascend from 0");
        times.push_back(t);
        return t;
    }

    // Builds one timeline with one entry in times and curves per key. The callback adds the key's
    // own data and must add the same amount for every key, or values would no longer line up with
    // times.
    template <typename EachKey> static Timeline ReadKeys(json_object* keys, TimelineType type, int32_t target, float& duration, EachKey each)
    {
        if (!json_object_is_type(keys, json_type_array)) Fail("a timeline is not an array");
        Timeline t;
        t.type = type;
        t.target = target;
        const size_t n = json_object_array_length(keys);
        for (size_t i = 0; i < n; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            // The caller passes the animation's own duration, so after all its timelines it holds
            // the latest key time of any of them.
            duration = std::max(duration, KeyTime(key, t.times));
            t.curves.push_back(ReadCurve(key));
            // Runs after the time is stored, because the event callback reads it back through
            // t.times.back().
            each(key, t);
        }
        return t;
    }

    void ReadBoneTimelines(json_object* bones, Animation& animation)
    {
        json_object_object_foreach(bones, boneName, timelines)
        {
            const int32_t bone = m_data.FindBone(boneName);
            if (bone < 0) Fail(std::string("animation bone not found: ") + boneName);
            // A timeline kind that matches no branch below is skipped without an error, whereas an
            // unknown bone name ends the read.
            json_object_object_foreach(timelines, kind, keys)
            {
                if (std::strcmp(kind, "rotate") == 0) {
                    animation.timelines.push_back(ReadKeys(keys, TIMELINE_ROTATE, bone, animation.duration,
                                                           [](json_object* k, Timeline& t) { t.values.push_back(Number(k, "angle", 0)); }));
                } else if (std::strcmp(kind, "translate") == 0 || std::strcmp(kind, "scale") == 0) {
                    // The two names allowed in this branch differ in their first letter, so that
                    // is enough to tell them apart.
                    const bool scale = kind[0] == 's';
                    animation.timelines.push_back(
                        ReadKeys(keys, scale ? TIMELINE_SCALE : TIMELINE_TRANSLATE, bone, animation.duration, [scale](json_object* k, Timeline& t) {
                            // A missing axis takes the value that changes nothing, 1 for scale and
                            // 0 for translation. Each key adds two values, x then y, against one
                            // for "rotate".
                            t.values.push_back(Number(k, "x", scale ? 1.0f : 0.0f));
                            t.values.push_back(Number(k, "y", scale ? 1.0f : 0.0f));
                        }));
                }
            }
        }
    }

    void ReadSlotTimelines(json_object* slots, Animation& animation)
    {
        json_object_object_foreach(slots, slotName, timelines)
        {
            const int32_t slot = m_data.FindSlot(slotName);
            if (slot < 0) Fail(std::string("animation slot not found: ") + slotName);
            json_object_object_foreach(timelines, kind, keys)
            {
                if (std::strcmp(kind, "attachment") == 0) {
                    // A missing or null name is stored as an empty string, so names still has one
                    // entry per key.
                    animation.timelines.push_back(ReadKeys(keys, TIMELINE_ATTACHMENT, slot, animation.duration,
                                                           [](json_object* k, Timeline& t) { t.names.push_back(Text(k, "name", "")); }));
                } else if (std::strcmp(kind, "color") == 0) {
                    animation.timelines.push_back(ReadKeys(keys, TIMELINE_COLOUR, slot, animation.duration, [](json_object* k, Timeline& t) {
                        const Colour c = ReadColour(Text(k, "color", "ffffffff"));
                        // Four values per key, in the order red, green, blue, alpha.
                        t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                    }));
                }
            }
        }
    }

    // Listed slots move by their offsets; the others keep their order in the
    // places left free.
    std::vector<int32_t> ReadDrawOrder(json_object* key) const
    {
        json_object* offsets = Typed(key, "offsets", json_type_array);
        // An empty list, not a list of slots in their own order, stands for a key without offsets.
        if (offsets == nullptr) return {};
        const int32_t count = int32_t(m_data.slots.size());
        // -1 marks a place still free.
        std::vector<int32_t> order(size_t(count), -1);
        std::vector<int32_t> unchanged;
        int32_t original = 0;
        const size_t n = json_object_array_length(offsets);
        for (size_t i = 0; i < n; ++i) {
            json_object* o = json_object_array_get_idx(offsets, i);
            const int32_t slot = m_data.FindSlot(Text(o, "slot", ""));
            // One test covers three errors: a slot out of order, a slot listed twice, since
            // original has moved past it, and an unknown slot, whose index is negative.
            if (slot < original) Fail("draw order slots must be listed in slot order");
            while (original != slot) unchanged.push_back(original++);
            const float at = float(original) + Number(o, "offset", 0);
            // The range is tested before the place is used as an index, and two slots may not
            // claim the same place.
            if (at < 0 || at >= float(count) || order[size_t(at)] != -1) Fail("draw order offset out of range");
            order[size_t(at)] = original++;
        }
        while (original < count) unchanged.push_back(original++);
        // Filled from the back, because pop_back hands out the highest remaining slot first. With
        // four slots and slot 0 moved by 2, order[2] is 0 and unchanged is 1, 2, 3, giving 1, 2,
        // 0, 3. Each slot is either placed or in unchanged, so the list cannot run out early.
        for (int32_t i = count - 1; i >= 0; --i) {
            if (order[size_t(i)] == -1) {
                order[size_t(i)] = unchanged.back();
                unchanged.pop_back();
            }
        }
        return order;
    }

    void ReadAnimations(json_object* animations)
    {
        if (animations == nullptr) return;
        json_object_object_foreach(animations, name, a)
        {
            Animation animation;
            animation.name = name;
            if (json_object* bones = Typed(a, "bones", json_type_object)) ReadBoneTimelines(bones, animation);
            if (json_object* slots = Typed(a, "slots", json_type_object)) ReadSlotTimelines(slots, animation);
            // Get is enough here, as ReadKeys checks that the value is an array.
            if (json_object* order = Get(a, "drawOrder")) {
                // Draw order and events belong to no single bone or slot, so the target is just 0.
                animation.timelines.push_back(ReadKeys(order, TIMELINE_DRAW_ORDER, 0, animation.duration,
                                                       [this](json_object* k, Timeline& t) { t.drawOrders.push_back(ReadDrawOrder(k)); }));
            }
            if (json_object* events = Get(a, "events")) {
                animation.timelines.push_back(ReadKeys(events, TIMELINE_EVENT, 0, animation.duration, [this](json_object* k, Timeline& t) {
                    Event e;
                    e.data = FindEvent(Text(k, "name", ""));
                    e.time = t.times.back();
                    // Numbers missing from the key come from the event's own definition, so a key
                    // needs to state only what differs.
                    e.intValue = int32_t(Number(k, "int", float(e.data->intValue)));
                    e.floatValue = Number(k, "float", e.data->floatValue);
                    // Tells a key with an empty string from one with none. In the second case
                    // stringValue stays empty and the default is still reachable through e.data.
                    e.hasString = Get(k, "string") != nullptr;
                    e.stringValue = Text(k, "string", "");
                    t.events.push_back(e);
                }));
            }
            m_data.animations.push_back(std::move(animation));
        }
    }

    const Atlas& m_atlas;
    SkeletonData& m_data;
};

} // namespace

// The result holds pointers into atlas, for regions and pages, so the atlas must stay alive and
// its lists unchanged for as long as the data is used. On failure it returns nullptr and sets
// error.
std::unique_ptr<SkeletonData> ReadSkeletonJson(const char* text, size_t length, const Atlas& atlas, std::string* error)
{
    json_tokener* tokener = json_tokener_new();
    // json-c takes the length as an int, so it is capped at the largest one.
    json_object* root = json_tokener_parse_ex(tokener, text, int(std::min<size_t>(length, 0x7FFFFFFF)));
    // The error lives in the tokener, so it has to be read before the tokener is freed.
    const json_tokener_error parseError = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || parseError != json_tokener_success) {
        // Input that stops inside a value leaves the tokener waiting for more.
        const bool early = parseError == json_tokener_success || parseError == json_tokener_continue;
        *error = std::string("JSON: ") + (early ? "unexpected end of data" : json_tokener_error_desc(parseError));
        // json_object_put accepts null, so this serves both a failed parse and a partial result.
        json_object_put(root);
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        Reader(atlas, *data).Read(root);
    } catch (const ReadError& e) {
        *error = e.what();
        // Drops whatever was read before the failure, so the caller gets complete data or none.
        data.reset();
    }
    // Reached on success and after a ReadError alike. Names and numbers were copied out of the
    // tree, so the data does not depend on it.
    json_object_put(root);
    return data;
}

} // namespace qnskel
