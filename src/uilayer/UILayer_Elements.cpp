// The leaves of UI-layer panels: instances, sequences, sprites and texts,
// read from UILR records or from "layerElements" structs, placed and
// stretched after each layout.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_Text.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"
#include "uilayer/FlexPanel_Node.h"
#include "uilayer/UILayer_Main.h"
#include "uilayer/UILayer_StaticState.h"

using namespace qn::uilayer;
using qnflex::CNode;
using qnflex::Size;

namespace {

// Stands in for the available size when the layout sets no limit, so that taking a minimum with it
// changes nothing.
constexpr float kLargestFloat = 3.4028235e38f;

// The index counts 4-byte words, not bytes. The copy through memcpy makes no demand on the
// alignment of the record, and the bytes are taken in the machine's own order.
uint32_t WordAt(const uint8_t* at, int32_t index)
{
    uint32_t v;
    std::memcpy(&v, at + 4 * index, 4);
    return v;
}
float FloatAt(const uint8_t* at, int32_t index)
{
    float v;
    std::memcpy(&v, at + 4 * index, 4);
    return v;
}

// Reads seven consecutive words; each caller passes the address just after its own fields, which
// differs by element kind. Every flag is a whole word, with any non-zero value meaning true.
ElementFlexProperties FlexPropertiesAt(const uint8_t* at)
{
    ElementFlexProperties p;
    p.flexVisible = WordAt(at, 0) != 0;
    p.flexAnchor = int32_t(WordAt(at, 1));
    p.flexStretchWidth = WordAt(at, 2) != 0;
    p.flexStretchHeight = WordAt(at, 3) != 0;
    p.flexTileHorizontal = WordAt(at, 4) != 0;
    p.flexTileVertical = WordAt(at, 5) != 0;
    p.flexStretchKeepAspect = WordAt(at, 6) != 0;
    return p;
}

// Size of (0, 0, w - 1, h - 1) turned by -angle degrees about (ox, oy),
// counted inclusively as the layer elements' bounds are.
Size RotatedSize(float w, float h, float ox, float oy, float angle)
{
    // Without a rotation the size is returned exactly, with no passage through sine, cosine and
    // rounding.
    if (angle == 0) return {w, h};
    const double r = -double(angle) * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
    // The last pixel is at w - 1, hence the + 1 at the end. Example: 10 x 4 turned by 90 about (0,
    // 0) sends (x, y) to (y, -x), so the corners span 0 to 3 across and -9 to 0 down, which gives
    // 4 x 10.
    const float xs[2] = {0, w - 1}, ys[2] = {0, h - 1};
    double left = 1e30, right = -1e30, top = 1e30, bottom = -1e30;
    for (float x : xs) {
        for (float y : ys) {
            const double dx = x - ox, dy = y - oy;
            const double rx = ox + dx * c - dy * s, ry = oy + dx * s + dy * c;
            left = std::min(left, rx), right = std::max(right, rx), top = std::min(top, ry), bottom = std::max(bottom, ry);
        }
    }
    return {float(right - left + 1), float(bottom - top + 1)};
}

Size AspectMeasure(CNode* node, float aw, float ah, const ElementFlexProperties& flex, Size natural)
{
    const float w = natural.width, h = natural.height;
    // The natural size stands unless the aspect is to be kept while at least one side stretches.
    if (!flex.flexStretchKeepAspect || (!flex.flexStretchWidth && !flex.flexStretchHeight)) return natural;
    const bool wa = node->GetStyle().size[0].unit == qnflex::UNIT_AUTO, ha = node->GetStyle().size[1].unit == qnflex::UNIT_AUTO;
    // W and H are the room on each side: the offered size for a side fixed by style, and at most
    // the natural size for an automatic one. The ratio a is natural width over height.
    const float W = wa ? std::min(w, aw) : aw, H = ha ? std::min(h, ah) : ah, a = w / h;
    // With a fixed width the height follows from it: natural 100 x 50 in a width of 200 gives a
    // height of 200 / 2 = 100.
    if (!wa) return {w, std::fabs(W / a)};
    if (!ha) return {std::fabs(a * ah), std::fabs(W / a)};
    // Both sides automatic: the tighter side decides and the other is derived. Natural 100 x 50 in
    // 60 x 100 has W = 60, H = 50, and 2 > 1.2, so it gives {100, 30}; LeafMeasure then cuts the
    // width to 60 under an at-most limit. In 200 x 20 it has 2 <= 5 and gives {40, 50}.
    if (a > W / H) return {w, std::fabs(W / a)};
    return {std::fabs(a * H), h};
}

void AnchorPoint(const UILayerRect& n, float ox, float oy, int32_t anchor, float* x, float* y)
{
    // An anchor outside 0 to 8 leaves the base at (0, 0), so the result is the offset alone,
    // without regard to the panel.
    float bx = 0, by = 0;
    if (anchor >= 0 && anchor <= 8) {
        // Anchors number a 3 x 3 grid row by row: 0 is top left, 4 the centre, 8 bottom right.
        // Panel edges are inclusive, so a panel from 10 to 19 is 10 wide with its middle at 15,
        // while the right column gives 19.
        const int32_t column = anchor % 3, row = anchor / 3;
        bx = column == 0 ? n.left : column == 1 ? n.left + (n.right - n.left + 1) * 0.5f : n.right;
        by = row == 0 ? n.top : row == 1 ? n.top + (n.bottom - n.top + 1) * 0.5f : n.bottom;
    }
    *x = bx + ox;
    *y = by + oy;
}

CLayerElement* RoomElement(int32_t id)
{
    CRoom* room = Layer_GetTargetRoom();
    // An id of -1 means that no room-layer element has been made yet. Ids are looked up anew in
    // the current target room each time, so an element removed elsewhere shows up as null and not
    // as a stale pointer.
    return id == -1 || room == nullptr ? nullptr : Layer_FindElement(room, id, nullptr);
}

// An element made already only changes layers.
bool MoveExisting(int32_t elementId, CLayer* layer)
{
    // True tells AddToLayer that nothing is left to do. If the stored id no longer resolves in the
    // target room, the answer is false and the caller makes a new element.
    CLayerElement* existing = RoomElement(elementId);
    if (existing == nullptr) return false;
    if (existing->m_layer != layer) Layer_MoveElement(Layer_GetTargetRoom(), existing, layer);
    return true;
}

void StoreClip(CLayerElement* element, const UILayerRect& q)
{
    // The four floats are allocated at the first clipping and reused by later layouts; they hang
    // on the room-layer element, not on the panel element.
    if (element->m_clipRect == nullptr) element->m_clipRect = static_cast<float*>(MEM_ALLOC(4 * sizeof(float)));
    element->m_clipRect[0] = q.left, element->m_clipRect[1] = q.top, element->m_clipRect[2] = q.right, element->m_clipRect[3] = q.bottom;
}

// The stretch rule of sprites and sequences: (x scale, y scale) for a
// natural w x h of the given base size in a panel NW x NH.
void StretchScales(const ElementFlexProperties& f, float w, float h, float baseW, float baseH, float nw, float nh, float* sx, float* sy)
{
    // The ratio is taken before any side is replaced, so it is that of the scaled natural size. A
    // side that does not stretch keeps its size, and dividing by the base size gives back its
    // original scale.
    const float a = w / h;
    if (f.flexStretchWidth) w = nw;
    if (f.flexStretchHeight) h = nh;
    float W = w;
    if (f.flexStretchKeepAspect) {
        if (f.flexStretchWidth && f.flexStretchHeight) {
            // Both sides stretch with the aspect kept: the result is the largest that fits. A 100
            // x 50 sprite in 200 x 200 gets its height cut to 100, in 400 x 100 its width cut to
            // 200; both give scales (2, 2).
            if (w <= h * a) h = w / a;
            else W = h * a;
        } else if (f.flexStretchWidth) h = w / a;
        else W = h * a;
    }
    *sx = W / baseW;
    *sy = h / baseH;
}

// ---- struct reading ------------------------------------------------------------

struct StructReader {
    // Reads one element struct and remembers every key asked for, so that RejectUnread can tell
    // known members from unknown ones. The struct is only borrowed and must outlive the reader.
    ZBObjectBase* entry;
    std::set<std::string> seen;

    const RValue* Find(const char* key)
    {
        // The key is recorded even when the member is absent or the value goes unused; asking is
        // what makes a key known. A member that bypasses Find would be rejected as unknown.
        seen.insert(key);
        RValue* v = entry->FindMember(key);
        return v != nullptr && Value_Kind(v) != VALUE_UNSET ? v : nullptr;
    }
    const RValue* Required(const char* key)
    {
        const RValue* v = Find(key);
        // Raises the error and still returns null, so callers handle the missing value themselves.
        if (v == nullptr) RaiseScriptError("Required key '%s' missing in flexpanel struct", key);
        return v;
    }
    float Number(const char* key, float fallback)
    {
        const RValue* v = Find(key);
        return v != nullptr ? float(Value_ToReal(v)) : fallback;
    }
    int32_t Integer(const char* key, int32_t fallback)
    {
        const RValue* v = Find(key);
        // Goes through 64 bits so that unsigned 32-bit values keep their bits: a colour of
        // 4294967295 becomes -1 here and 0xFFFFFFFF again when cast to uint32_t.
        return v != nullptr ? int32_t(int64_t(Value_ToReal(v))) : fallback;
    }
    bool Boolean(const char* key, bool fallback)
    {
        const RValue* v = Find(key);
        return v != nullptr ? Value_ToBool(v) : fallback;
    }
    int32_t Asset(const char* key, bool (*exists)(int32_t))
    {
        // Accepts an asset reference or a plain number. A missing key and an index that fails the
        // exists test both raise an error and give -1.
        const RValue* v = Required(key);
        if (v == nullptr) return -1;
        const int32_t index = Value_Kind(v) == VALUE_REF ? Value_RefIndex(v) : Value_ToInt32(v);
        if (!exists(index)) {
            RaiseScriptError("%s: %d is not a valid asset in flexpanel element data", key, index);
            return -1;
        }
        return index;
    }
    ElementFlexProperties Flex()
    {
        ElementFlexProperties p;
        p.flexVisible = Boolean("flexVisible", true);
        // A missing anchor keeps the default of ElementFlexProperties; only a given one is checked
        // against the names.
        if (const RValue* anchor = Find("flexAnchor")) {
            const char* text = Value_Kind(anchor) == VALUE_STRING ? Value_GetStringText(anchor) : "";
            p.flexAnchor = -1;
            for (const UILayerOriginName& row : g_UILayerOriginNames) {
                if (std::strcmp(row.name, text) == 0) p.flexAnchor = row.number;
            }
            if (p.flexAnchor < 0) {
                RaiseScriptError("Invalid enum constant '%s' in flexpanel struct", text);
                // Back to 0 after the error, since the anchor is later used as an index into the
                // name table and -1 must not stay in the element.
                p.flexAnchor = 0;
            }
        }
        p.flexStretchWidth = Boolean("flexStretchWidth", false);
        p.flexStretchHeight = Boolean("flexStretchHeight", false);
        p.flexTileHorizontal = Boolean("flexTileHorizontal", false);
        p.flexTileVertical = Boolean("flexTileVertical", false);
        p.flexStretchKeepAspect = Boolean("flexStretchKeepAspect", false);
        return p;
    }
    // Members the kind does not read, named after the element was added.
    void RejectUnread()
    {
        // "elementId" is written by the ToStruct methods but not read by any kind. Counting it as
        // seen lets a struct obtained from a node be handed back.
        seen.insert("elementId");
        if (entry->m_members == nullptr) return;
        SlotMap::Element* entries = entry->m_members->Entries();
        for (int32_t i = 0; i < entry->m_members->Capacity(); ++i) {
            if (!entries[i].IsUsed() || Value_Kind(entries[i].value) == VALUE_UNSET) continue;
            const char* name = Variable_GetName(entries[i].key);
            if (name != nullptr && seen.count(name) == 0) {
                // Stops at the first unknown member, so a struct with several gives one error at a
                // time.
                RaiseScriptError("Unknown property '%s' in flexpanel element data", name);
                return;
            }
        }
    }
};

bool SpriteExists(int32_t index) { return Sprite_Exists(index); }
bool FontExists(int32_t index) { return Font_Exists(index); }
bool ObjectExists(int32_t index) { return Object_Exists(index); }
// Sequences are checked only for a non-negative index, not for an existing asset.
bool AnyIndex(int32_t index) { return index >= 0; }

// ---- struct writing -------------------------------------------------------------

void PutFloat(ZBObjectBase* s, const char* name, float v) { s->SetMemberReal(name, double(v), VALUE_FLAGS_ALL); }

void PutFlex(ZBObjectBase* s, const ElementFlexProperties& p)
{
    s->SetMemberBool("flexVisible", p.flexVisible, VALUE_FLAGS_ALL);
    // The anchor indexes the name table directly here, while StructReader::Flex stores the row's
    // number; the two agree as long as each row stands at the position of its own number. On an
    // error the remaining flex members are not written.
    if (p.flexAnchor < 0 || p.flexAnchor >= UILAYER_ORIGIN_COUNT) {
        RaiseScriptError("Unrecognised constant value");
        return;
    }
    s->SetMemberString("flexAnchor", g_UILayerOriginNames[p.flexAnchor].name, VALUE_FLAGS_ALL);
    s->SetMemberBool("flexStretchWidth", p.flexStretchWidth, VALUE_FLAGS_ALL);
    s->SetMemberBool("flexStretchHeight", p.flexStretchHeight, VALUE_FLAGS_ALL);
    s->SetMemberBool("flexTileHorizontal", p.flexTileHorizontal, VALUE_FLAGS_ALL);
    s->SetMemberBool("flexTileVertical", p.flexTileVertical, VALUE_FLAGS_ALL);
    s->SetMemberBool("flexStretchKeepAspect", p.flexStretchKeepAspect, VALUE_FLAGS_ALL);
}

ZBObjectBase* NewStructValue(RValue* out)
{
    // Replaces whatever out held with a new plain struct. The returned pointer is a shortcut to
    // the object in out and holds nothing by itself.
    Value_Free(out);
    Value_InitUnset(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    return out->obj;
}

// ---- the four kinds ---------------------------------------------------------------

// Sprites and sequences: the item head holds the offsets and scales that
// the layer built-ins shift through the room-layer element's back link.
class GraphicElement : public UILayerElement {
public:
    // Room-layer elements point at this member, so the object must keep its address while its
    // element exists.
    UILayerItem item; // offset x, offset y, scale x, scale y
    // Not owned: it stays null for elements read from structs and points into the data file for
    // those read from records.
    const char* elementName = nullptr;
    int32_t assetIndex = -1;
    // The top byte is the alpha and the lower 24 bits the blend colour; 0x80FF0000 has alpha 128 /
    // 255, about 0.5.
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float frame = 0; // image index or head position
    float angle = 0;

    void ReadRecord(const uint8_t* r)
    {
        // Starts at word 4, since the name in word 3 is resolved by ReadElementRecord, which knows
        // the start of the data file. Offsets are stored as whole numbers, scales and angle as
        // floats; the flex words follow directly at word 14.
        assetIndex = int32_t(WordAt(r, 4));
        item.x = float(int32_t(WordAt(r, 5)));
        item.y = float(int32_t(WordAt(r, 6)));
        item.xscale = FloatAt(r, 7);
        item.yscale = FloatAt(r, 8);
        colour = WordAt(r, 9);
        imageSpeed = FloatAt(r, 10);
        speedType = int32_t(WordAt(r, 11));
        frame = FloatAt(r, 12);
        angle = FloatAt(r, 13);
        flex = FlexPropertiesAt(r + 4 * 14);
    }
    // Stretched graphics are drawn unrotated.
    template <typename Element> void Fill(Element* e) const
    {
        // Copies the state shared by both element types; a template, because the fields are set on
        // each concrete type and not through the common base.
        e->m_imageSpeed = imageSpeed;
        e->m_speedType = speedType;
        e->m_xscale = item.xscale;
        e->m_yscale = item.yscale;
        e->m_angle = flex.flexStretchWidth || flex.flexStretchHeight ? 0 : angle;
        e->m_blend = colour & 0xFFFFFF;
        e->m_alpha = float(colour >> 24) / 255.0f;
        e->m_x = item.x;
        e->m_y = item.y;
    }
    void Common(CLayerElement* e, CLayer* layer)
    {
        // Must come last in AddToLayer: order, owner and name are set before the element enters
        // the layer, and the returned id is what every later lookup goes by.
        e->m_order = layerOrder;
        e->m_owner = &item;
        e->m_name = elementName;
        CRoom* room = Layer_GetTargetRoom();
        // The last argument is true when the target room is the running one, and false when
        // elements are added to a room that is not being played.
        elementId = Layer_AddElement(room, layer, e, room == g_RunRoom);
    }
};

class UILayerSpriteGraphic : public GraphicElement {
public:
    void AddToLayer(CLayer* layer, bool) override
    {
        // Adding twice is harmless: an element that already exists is only moved to the given
        // layer, and its current state is kept.
        if (MoveExisting(elementId, layer)) return;
        CLayerSpriteElement* e = Layer_NewSpriteElement();
        e->m_spriteIndex = assetIndex;
        e->m_imageIndex = frame;
        Fill(e);
        e->m_tileH = flex.flexTileHorizontal;
        e->m_tileV = flex.flexTileVertical;
        Common(e, layer);
        if (elementId == -1) g_DebugConsole.Output("Attempting to add a sprite element with an index of -1\n");
    }
    Size Measure(CNode* node, float aw, float ah) override
    {
        const CSprite* sprite = Sprite_Exists(assetIndex) ? Sprite_Get(assetIndex) : nullptr;
        // Without a valid sprite the element asks for no room, but the other elements of the panel
        // still count.
        if (sprite == nullptr) return {0, 0};
        // A negative scale mirrors the sprite and must not make the size negative, so absolute
        // values are used. The origin is scaled as well, because the rotation turns about it.
        const float sx = std::fabs(item.xscale), sy = std::fabs(item.yscale);
        return AspectMeasure(node, aw, ah, flex, RotatedSize(sprite->m_width * sx, sprite->m_height * sy, sprite->m_xorigin * sx, sprite->m_yorigin * sy, angle));
    }
    void Position(const UILayerRect& n, const UILayerRect& q, bool clipped) override
    {
        auto* e = static_cast<CLayerSpriteElement*>(RoomElement(elementId));
        // The id may resolve to an element of another type, in which case the cast pointer must
        // not be used; the type test comes before any sprite field is touched.
        if (e == nullptr || e->m_type != ELEMENT_SPRITE) return;
        // Panel edges are inclusive, so 10 to 19 makes a width of 10.
        const float nw = n.right - n.left + 1, nh = n.bottom - n.top + 1;
        AnchorPoint(n, item.x, item.y, flex.flexAnchor, &e->m_x, &e->m_y);
        const CSprite* sprite = Sprite_Exists(assetIndex) ? Sprite_Get(assetIndex) : nullptr;
        if ((flex.flexStretchWidth || flex.flexStretchHeight) && sprite != nullptr) {
            // Starts from the item's scales, not from those now on the element, so repeated
            // layouts do not build up.
            StretchScales(flex, sprite->m_width * item.xscale, sprite->m_height * item.yscale, float(sprite->m_width), float(sprite->m_height),
                          nw, nh, &e->m_xscale, &e->m_yscale);
        }
        // Left, top, width and height, unlike the clip rectangle, which holds four edges.
        e->m_tileArea[0] = n.left, e->m_tileArea[1] = n.top, e->m_tileArea[2] = nw, e->m_tileArea[3] = nh;
        const bool tileH = flex.flexTileHorizontal, tileV = flex.flexTileVertical;
        if (clipped) {
            StoreClip(e, q);
            // A tiled axis is also limited to the panel itself: with a clip area of 0 to 100 and a
            // panel of 20 to 60, the horizontal limits become 20 and 60. An axis without tiling
            // keeps the outer clip area.
            if (tileH) e->m_clipRect[0] = std::max(q.left, n.left), e->m_clipRect[2] = std::min(q.right, n.right);
            if (tileV) e->m_clipRect[1] = std::max(q.top, n.top), e->m_clipRect[3] = std::min(q.bottom, n.bottom);
        } else if (tileH || tileV) {
            // Tiling needs limits even when the panel does not clip, because the repeated image
            // would otherwise run past the panel; an axis without tiling takes the edges of q.
            StoreClip(e, {tileH ? n.left : q.left, tileV ? n.top : q.top, tileH ? n.right : q.right, tileV ? n.bottom : q.bottom});
        }
    }
    void ToStruct(RValue* out) override
    {
        ZBObjectBase* s = NewStructValue(out);
        s->SetMemberString("type", "Sprite", VALUE_FLAGS_ALL);
        PutFlex(s, flex);
        s->SetMemberInt("elementOrder", layerOrder, VALUE_FLAGS_ALL);
        // A reference holds its type in the upper 32 bits and the index in the lower. The cast to
        // uint32_t keeps a negative index from spreading its sign into the type half.
        s->SetMemberRef("spriteIndex", (int64_t(REFTYPE_ASSET | 1) << 32) | uint32_t(assetIndex), VALUE_FLAGS_ALL);
        PutFloat(s, "spriteOffsetX", item.x);
        PutFloat(s, "spriteOffsetY", item.y);
        PutFloat(s, "spriteScaleX", item.xscale);
        PutFloat(s, "spriteScaleY", item.yscale);
        s->SetMemberInt("spriteColour", int32_t(colour), VALUE_FLAGS_ALL);
        PutFloat(s, "spriteImageSpeed", imageSpeed);
        s->SetMemberInt("spriteSpeedType", speedType, VALUE_FLAGS_ALL);
        PutFloat(s, "spriteImageIndex", frame);
        PutFloat(s, "spriteAngle", angle);
        s->SetMemberInt("elementId", elementId, VALUE_FLAGS_ALL);
    }
};

// Sequences place their element at the anchor; their size and stretching
// come with the sequence assets' own extent.
class UILayerSequenceGraphic : public GraphicElement {
public:
    // The same steps as for sprites, with the frame value used as the head position of the
    // sequence.
    void AddToLayer(CLayer* layer, bool) override
    {
        if (MoveExisting(elementId, layer)) return;
        CLayerSequenceElement* e = Layer_NewSequenceElement();
        e->m_seqId = assetIndex;
        e->m_headPosition = frame;
        Fill(e);
        Common(e, layer);
    }
    // A sequence adds nothing to the measured size, so a panel holding only sequences needs its
    // size from its style or from a script measure function.
    Size Measure(CNode*, float, float) override { return {0, 0}; }
    void Position(const UILayerRect& n, const UILayerRect& q, bool clipped) override
    {
        auto* e = static_cast<CLayerSequenceElement*>(RoomElement(elementId));
        if (e == nullptr || e->m_type != ELEMENT_SEQUENCE) return;
        // Only position and clipping are updated by a layout; the scales stay as Fill set them.
        AnchorPoint(n, item.x, item.y, flex.flexAnchor, &e->m_x, &e->m_y);
        if (clipped) StoreClip(e, q);
    }
    void ToStruct(RValue* out) override
    {
        ZBObjectBase* s = NewStructValue(out);
        s->SetMemberString("type", "Sequence", VALUE_FLAGS_ALL);
        s->SetMemberInt("elementId", elementId, VALUE_FLAGS_ALL);
        PutFlex(s, flex);
        s->SetMemberInt("elementOrder", layerOrder, VALUE_FLAGS_ALL);
        s->SetMemberRef("sequenceIndex", (int64_t(REFTYPE_ASSET | 9) << 32) | uint32_t(assetIndex), VALUE_FLAGS_ALL);
        PutFloat(s, "sequenceOffsetX", item.x);
        PutFloat(s, "sequenceOffsetY", item.y);
        PutFloat(s, "sequenceScaleX", item.xscale);
        PutFloat(s, "sequenceScaleY", item.yscale);
        s->SetMemberInt("sequenceColour", int32_t(colour), VALUE_FLAGS_ALL);
        PutFloat(s, "sequenceImageSpeed", imageSpeed);
        s->SetMemberInt("sequenceSpeedType", speedType, VALUE_FLAGS_ALL);
        PutFloat(s, "sequenceHeadPosition", frame);
        PutFloat(s, "sequenceAngle", angle);
    }
};

class UILayerTextItem : public UILayerElement {
public:
    // As with sprites, the room-layer element keeps a pointer to this member.
    UILayerItem item; // offset x, offset y, scale x, scale y
    const char* elementName = nullptr;
    int32_t font = -1;
    float textAngle = 0;
    uint32_t colour = 0;
    float originX = 0, originY = 0;
    int32_t origin = 0;
    std::string text;
    int32_t alignment = 0;
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
    bool wrap = false, wrapMode = false;

    Size TextMeasure(float available) const
    {
        // Measures only once the room-layer element exists; before AddToLayer a text takes up no
        // space.
        if (RoomElement(elementId) == nullptr) return {0, 0};
        const TextItemSpacing spacing{charSpacing, lineSpacing, paragraphSpacing};
        float w = 0, h = 0;
        if (wrap) {
            // Wrapping is measured in unscaled units, so the available width is divided by the
            // scale first: 200 available at scale 2 wraps at 100, and the measured width is
            // doubled again on return. A scale of 0 skips the division. Without horizontal
            // stretching the text's own frame width applies.
            float wrapWidth = flex.flexStretchWidth ? (item.xscale == 0 ? available : available / item.xscale) : frameWidth;
            // Drops the fraction, so a width of 133.7 wraps at 133.
            wrapWidth = float(int32_t(wrapWidth));
            GR_Text_MeasureItemWrapped(text.c_str(), font, wrapWidth, true, wrapMode ? 1 : 0, spacing, &w, &h);
        } else {
            GR_Text_MeasureItem(text.c_str(), font, spacing, &w, &h);
        }
        return {w * item.xscale, h * item.yscale};
    }
    void AddToLayer(CLayer* layer, bool) override
    {
        if (MoveExisting(elementId, layer)) return;
        CLayerTextElement* e = Layer_NewTextElement();
        e->m_x = item.x;
        e->m_y = item.y;
        e->m_fontIndex = font;
        e->m_xscale = item.xscale;
        e->m_yscale = item.yscale;
        e->m_angle = textAngle;
        e->m_blend = colour & 0xFFFFFF;
        e->m_alpha = float(colour >> 24) / 255.0f;
        e->m_xorigin = originX;
        e->m_yorigin = originY;
        e->m_origin = origin;
        // The room-layer element gets its own copy of the text, independent of the string kept
        // here for measuring and writing back.
        e->m_text = MemoryManager_StrDup(text.c_str());
        e->m_alignment = uint32_t(alignment);
        e->m_charSpacing = charSpacing;
        e->m_lineSpacing = lineSpacing;
        e->m_paragraphSpacing = paragraphSpacing;
        e->m_frameWidth = frameWidth;
        e->m_frameHeight = frameHeight;
        e->m_wrap = wrap;
        e->m_wrapMode = wrapMode ? 1 : 0;
        e->m_order = layerOrder;
        // Set before the element is added, as in GraphicElement::Common.
        e->m_owner = &item;
        e->m_name = elementName;
        CRoom* room = Layer_GetTargetRoom();
        elementId = Layer_AddElement(room, layer, e, room == g_RunRoom);
    }
    Size Measure(CNode* node, float aw, float ah) override
    {
        const Size size = TextMeasure(aw);
        // Wrapped text already answers to the available width by breaking lines, so its size is
        // not reshaped to keep an aspect.
        return wrap ? size : AspectMeasure(node, aw, ah, flex, size);
    }
    void Position(const UILayerRect& n, const UILayerRect& q, bool clipped) override
    {
        auto* e = static_cast<CLayerTextElement*>(RoomElement(elementId));
        if (e == nullptr || e->m_type != ELEMENT_TEXT) return;
        const float nw = n.right - n.left + 1, nh = n.bottom - n.top + 1;
        // Measured again with the final panel width, since wrapping may come out differently from
        // the size offered during measuring.
        const Size t = TextMeasure(nw);
        if (wrap || (!flex.flexStretchWidth && !flex.flexStretchHeight)) {
            // Wrapped text stretches by changing its frame and not its scale, so the item's own
            // scales are restored.
            e->m_xscale = item.xscale;
            e->m_yscale = item.yscale;
        } else {
            float W = flex.flexStretchWidth ? nw : t.width, H = flex.flexStretchHeight ? nh : t.height;
            const float a = t.width / t.height;
            if (flex.flexStretchKeepAspect) {
                if (flex.flexStretchWidth && flex.flexStretchHeight) {
                    // Example: text of 100 x 20, so a = 5, in a panel of 200 x 100: 500 < 200 is
                    // false, so H becomes 200 / 5 = 40 and both scales double. In a panel of 200 x
                    // 20 W becomes 100 and the scales stay.
                    if (H * a < W) W = H * a;
                    else H = W / a;
                } else if (flex.flexStretchWidth) H = W / a;
                else W = H * a;
            }
            // The measured size already contains the item's scale, hence the factor in the
            // numerator. An axis that neither stretches nor follows the aspect keeps the scale the
            // element has.
            if (flex.flexStretchKeepAspect || flex.flexStretchWidth) e->m_xscale = W * item.xscale / t.width;
            if (flex.flexStretchKeepAspect || flex.flexStretchHeight) e->m_yscale = H * item.yscale / t.height;
        }
        AnchorPoint(n, item.x, item.y, flex.flexAnchor, &e->m_x, &e->m_y);
        // The frame is in unscaled units, so it is divided by the scale chosen above: a panel
        // width of 200 at scale 2 gives a frame of 100. These two lines must come after the scales
        // are set.
        e->m_frameWidth = flex.flexStretchWidth ? nw / e->m_xscale : frameWidth;
        e->m_frameHeight = flex.flexStretchHeight ? nh / e->m_yscale : frameHeight;
        if (clipped) StoreClip(e, q);
    }
    void ToStruct(RValue* out) override
    {
        ZBObjectBase* s = NewStructValue(out);
        s->SetMemberString("type", "Text", VALUE_FLAGS_ALL);
        s->SetMemberInt("elementId", elementId, VALUE_FLAGS_ALL);
        s->SetMemberInt("elementOrder", layerOrder, VALUE_FLAGS_ALL);
        PutFlex(s, flex);
        // Same packing as the sprite reference: type above, index below as an unsigned half.
        s->SetMemberRef("textFontIndex", (int64_t(REFTYPE_FONT) << 32) | uint32_t(font), VALUE_FLAGS_ALL);
        PutFloat(s, "textOffsetX", item.x);
        PutFloat(s, "textOffsetY", item.y);
        PutFloat(s, "textScaleX", item.xscale);
        PutFloat(s, "textScaleY", item.yscale);
        PutFloat(s, "textAngle", textAngle);
        s->SetMemberInt("textColour", int32_t(colour), VALUE_FLAGS_ALL);
        PutFloat(s, "textOriginX", originX);
        PutFloat(s, "textOriginY", originY);
        s->SetMemberInt("textOrigin", origin, VALUE_FLAGS_ALL);
        s->SetMemberString("textText", text.c_str(), VALUE_FLAGS_ALL);
        s->SetMemberInt("textAlignment", alignment, VALUE_FLAGS_ALL);
        PutFloat(s, "textCharacterSpacing", charSpacing);
        PutFloat(s, "textLineSpacing", lineSpacing);
        PutFloat(s, "textParagraphSpacing", paragraphSpacing);
        PutFloat(s, "textFrameWidth", frameWidth);
        PutFloat(s, "textFrameHeight", frameHeight);
        s->SetMemberBool("textWrap", wrap, VALUE_FLAGS_ALL);
        s->SetMemberBool("textWrapMode", wrapMode, VALUE_FLAGS_ALL);
    }
};

class UILayerInstance : public UILayerElement {
public:
    // instanceId is the id asked for at creation and stays -1 for elements read from structs;
    // createdInstanceId below is the id of the instance really made.
    int32_t objectIndex = -1, instanceId = -1;
    // Set only for elements read from structs. Elements read from records use variablesCode for
    // the same purpose.
    ZBObjectBase* variables = nullptr; // a root of the collector while kept
    int32_t variablesCode = -1, creationCode = -1; // code-table slots
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1, imageSpeed = 1, imageIndex = 1, angle = 0;
    uint32_t colour = 0;
    int32_t createdInstanceId = -1;

    ~UILayerInstance() override
    {
        // Does its own removal, which is why instances are not wrapped in Removing.
        if (CLayerElement* e = RoomElement(elementId)) Layer_RemoveElement(Layer_GetTargetRoom(), e->m_id, false, true, false);
        // Undoes the rooting in KeepVariables; without it the struct would stay a root after the
        // element is gone.
        if (variables != nullptr) GC_ReleaseObject(variables);
    }
    // Keeps a copy of a script's variables struct for every instance made.
    void KeepVariables(const RValue* given)
    {
        // Without a struct the pointer stays null, and VariablesStruct falls back to the variables
        // code.
        if (given == nullptr || !Value_IsStruct(given)) return;
        RValue copy;
        Value_InitUnset(&copy);
        variables = NewStructValue(&copy);
        // Rooted before the local value is freed, so the new struct is held by one or the other at
        // every moment.
        GC_AddToRootContainer(variables);
        Value_Free(&copy);
        // The members are copied, so values the script later assigns in its own struct do not
        // reach this element.
        Variable_CopyMembers(variables, given->obj);
    }
    // Looked up by id on each use, so an instance destroyed by the game gives null here and
    // measuring and positioning skip it.
    CInstance* Instance() const { return createdInstanceId == -1 ? nullptr : CInstance::FindById(createdInstanceId); }
    static int32_t ElementOf(int32_t instance)
    {
        // Maps an instance id to the id of its room-layer element, or -1 when the running room has
        // none.
        auto* found = g_RunRoom->m_instanceElements.Find(instance);
        return found != nullptr && found->value != nullptr ? found->value->m_id : -1;
    }
    void AddToLayer(CLayer* layer, bool runEvents) override
    {
        if (MoveExisting(elementId, layer)) return;
        // Instances can only be made in the running room. Without one, or with an object that does
        // not exist, nothing is made and the ids stay -1, so a later call can try again.
        if (g_RunRoom == nullptr || !Object_Exists(objectIndex)) return;
        CInstance* made = g_RunRoom->CreateInstanceOnLayer(offsetX, offsetY, layer, objectIndex, instanceId);
        if (made == nullptr) return;
        // Falls back to the object's sprite only when the new instance has none.
        if (made->i_spriteindex < 0) made->SetSprite(Object_Get(objectIndex)->m_spriteIndex);
        // Kept for the instance as a room's placed instances keep theirs; the
        // element runs neither.
        made->m_creationCode = Code_Get(creationCode);
        made->m_preCreationCode = Code_Get(variablesCode);
        made->SetImageXScale(scaleX);
        made->SetImageYScale(scaleY);
        made->i_imagespeed = imageSpeed;
        made->i_imageindex = imageIndex;
        made->i_imageblend = colour & 0xFFFFFF;
        made->i_imagealpha = float(colour >> 24) / 255.0f;
        // A stretched instance is created unrotated, as stretched sprites and sequences are.
        made->SetImageAngle(flex.flexStretchWidth || flex.flexStretchHeight ? 0 : angle);
        createdInstanceId = made->i_id;
        // The room makes the layer element together with the instance, so its id is looked up and
        // not returned by an add call as for the other kinds.
        elementId = ElementOf(made->i_id);
        if (CLayerElement* e = RoomElement(elementId)) {
            e->m_order = layerOrder;
            e->m_owner = this;
        }
        // Runs only after the scales, colour, ids and owner are in place, so the creation events
        // see the finished instance.
        RunCreation(made, runEvents);
        // Deactivated last, so the events have run by then even on a hidden layer.
        if (!layer->m_visible) made->Deactivate();
    }
    void RunCreation(CInstance* made, bool runEvents) const
    {
        // The order is pre-create, then the given variables, then create: the variables override
        // what pre-create set, and the create event already sees them. If pre-create answers
        // false, the rest is skipped.
        if (runEvents && !PerformEvent_Safe(made, made, EVENT_PRECREATE, 0)) return;
        Variable_CopyMembers(made, variables);
        // Without events only the variables are copied; the created flag stays unset, so the
        // instance does not count as having had its create event here.
        if (!runEvents) return;
        made->m_Instflags |= INSTANCE_CREATED;
        PerformEvent_Safe(made, made, EVENT_CREATE, 0);
    }
    Size Measure(CNode* node, float aw, float ah) override
    {
        // Uses the sprite the instance has now, so a sprite changed by script counts at the next
        // measuring. The scales are the element's own and not those a former stretching put on the
        // instance.
        const CInstance* instance = Instance();
        const CSprite* sprite = instance != nullptr && Sprite_Exists(instance->i_spriteindex) ? Sprite_Get(instance->i_spriteindex) : nullptr;
        if (sprite == nullptr) return {0, 0};
        const float sx = std::fabs(scaleX), sy = std::fabs(scaleY);
        return AspectMeasure(node, aw, ah, flex, RotatedSize(sprite->m_width * sx, sprite->m_height * sy, sprite->m_xorigin * sx, sprite->m_yorigin * sy, angle));
    }
    void Position(const UILayerRect& n, const UILayerRect& q, bool clipped) override
    {
        CInstance* instance = Instance();
        if (instance == nullptr) return;
        // Worked on as copies, because centring shifts them below and the stored offsets must stay
        // the same for the next layout.
        float x = offsetX, y = offsetY;
        const float nw = n.right - n.left + 1, nh = n.bottom - n.top + 1;
        const CSprite* sprite = Sprite_Exists(instance->i_spriteindex) ? Sprite_Get(instance->i_spriteindex) : nullptr;
        if (sprite != nullptr && (flex.flexStretchWidth || flex.flexStretchHeight)) {
            // Taken from the unscaled sprite, so the stretched scales replace scaleX and scaleY
            // and do not multiply them.
            const Size natural = RotatedSize(float(sprite->m_width), float(sprite->m_height), float(sprite->m_xorigin), float(sprite->m_yorigin), angle);
            const float w = natural.width, h = natural.height, a = w / h;
            if (flex.flexStretchWidth && flex.flexStretchHeight) {
                float W = nw, H = nh;
                if (flex.flexStretchKeepAspect) {
                    // Fits the image inside the panel. Sprite 100 x 50 in a panel of 200 x 200:
                    // 200 > 400 is false, so H = 100 and both scales are 2.
                    if (W > H * a) W = H * a;
                    else H = W / a;
                }
                instance->SetImageXScale(W / w);
                instance->SetImageYScale(H / h);
                // Centres the image along the side left over: in the example y moves by -(100 -
                // 200) / 2 = +50, while x stays.
                if (flex.flexStretchKeepAspect) x -= (W - nw) * 0.5f, y -= (H - nh) * 0.5f;
            } else if (flex.flexStretchWidth) {
                instance->SetImageXScale(nw / w);
                if (flex.flexStretchKeepAspect) {
                    // The free axis takes over the scale of the stretched one, and the offset then
                    // centres the result, so it may reach past the panel on both sides.
                    instance->SetImageYScale(instance->i_imagescalex);
                    y -= (h * instance->i_imagescaley - nh) * 0.5f;
                }
            } else {
                instance->SetImageYScale(nh / h);
                if (flex.flexStretchKeepAspect) {
                    instance->SetImageXScale(instance->i_imagescaley);
                    x -= (w * instance->i_imagescalex - nw) * 0.5f;
                }
            }
        }
        float px, py;
        AnchorPoint(n, x, y, flex.flexAnchor, &px, &py);
        // Goes through the instance's own setter and not through the layer element, which here
        // only carries the clip rectangle.
        instance->SetPosition(px, py);
        if (clipped) {
            if (CLayerElement* e = RoomElement(elementId)) StoreClip(e, q);
        }
    }
    void ToStruct(RValue* out) override
    {
        ZBObjectBase* s = NewStructValue(out);
        s->SetMemberString("type", "Instance", VALUE_FLAGS_ALL);
        PutFlex(s, flex);
        s->SetMemberInt("elementOrder", layerOrder, VALUE_FLAGS_ALL);
        s->SetMemberRef("instanceObjectIndex", (int64_t(REFTYPE_OBJECT) << 32) | uint32_t(objectIndex), VALUE_FLAGS_ALL);
        RValue vars;
        Value_InitUnset(&vars);
        // Holds the kept variables or those the variables code sets, so the written struct can
        // make an equal element when read back.
        VariablesStruct(&vars);
        s->SetMemberValue("instanceVariables", &vars, VALUE_FLAGS_ALL);
        Value_Free(&vars);
        PutFloat(s, "instanceOffsetX", offsetX);
        PutFloat(s, "instanceOffsetY", offsetY);
        PutFloat(s, "instanceScaleX", scaleX);
        PutFloat(s, "instanceScaleY", scaleY);
        PutFloat(s, "instanceImageSpeed", imageSpeed);
        PutFloat(s, "instanceImageIndex", imageIndex);
        s->SetMemberInt("instanceColour", int32_t(colour), VALUE_FLAGS_ALL);
        PutFloat(s, "instanceAngle", angle);
        // While no instance exists the id is -1, and the cast keeps that value within the lower
        // half of the reference.
        s->SetMemberRef("instanceId", (int64_t(REFTYPE_INSTANCE) << 32) | uint32_t(createdInstanceId), VALUE_FLAGS_ALL);
        s->SetMemberInt("elementId", elementId, VALUE_FLAGS_ALL);
    }
    // A copy of the kept variables, else what the variables code sets on a
    // new struct.
    void VariablesStruct(RValue* out) const
    {
        ZBObjectBase* made = NewStructValue(out);
        if (variables != nullptr) {
            // The caller gets a copy, so changes to the returned struct do not alter what later
            // instances receive.
            Variable_CopyMembers(made, variables);
            return;
        }
        CCode* code = Code_Get(variablesCode);
        // With neither a kept struct nor code the result is an empty struct, not undefined.
        if (code == nullptr) return;
        // The code may allocate while only out refers to the struct, so it is held as a root until
        // the code has run.
        const GCRootGuard root(made);
        // The struct takes the place of the instance as self and other, so the variables the code
        // assigns end up as its members.
        auto* self = reinterpret_cast<CInstance*>(made);
        RValue result;
        Value_InitUnset(&result);
        Code_ExecuteChecked(self, self, code, result, 0);
        Value_Free(&result);
    }
};

// Removes the room-layer element of a sprite, sequence or text element.
template <typename Base> class Removing : public Base {
public:
    // A derived class is destroyed before its base, so the room-layer element goes while the item
    // it points to still exists. Doing this in the base destructor UILayerElement would come too
    // late for that.
    ~Removing() override
    {
        if (CLayerElement* e = RoomElement(this->elementId)) Layer_RemoveElement(Layer_GetTargetRoom(), e->m_id, false, false, false);
    }
};

// The type must already be one of the four known names, since anything that is not Sprite,
// Sequence or Text is read as an instance. The caller owns the returned element.
UILayerElement* ReadStructEntry(StructReader& r, const char* type)
{
    if (std::strcmp(type, "Sprite") == 0) {
        auto* e = new Removing<UILayerSpriteGraphic>();
        e->layerOrder = r.Integer("elementOrder", 0);
        // A missing or invalid sprite raises an error and leaves -1; the sprite methods then find
        // no sprite and measure 0 x 0.
        e->assetIndex = r.Asset("spriteIndex", SpriteExists);
        e->item = {r.Number("spriteOffsetX", 0), r.Number("spriteOffsetY", 0), r.Number("spriteScaleX", 1), r.Number("spriteScaleY", 1)};
        // The default -1 becomes 0xFFFFFFFF, which is white at full alpha.
        e->colour = uint32_t(r.Integer("spriteColour", -1));
        e->imageSpeed = r.Number("spriteImageSpeed", 1);
        e->speedType = r.Integer("spriteSpeedType", 0);
        e->frame = r.Number("spriteImageIndex", 0);
        e->angle = r.Number("spriteAngle", 0);
        e->flex = r.Flex();
        return e;
    }
    if (std::strcmp(type, "Sequence") == 0) {
        auto* e = new Removing<UILayerSequenceGraphic>();
        e->layerOrder = r.Integer("elementOrder", 0);
        e->assetIndex = r.Asset("sequenceIndex", AnyIndex);
        e->item = {r.Number("sequenceOffsetX", 0), r.Number("sequenceOffsetY", 0), r.Number("sequenceScaleX", 1), r.Number("sequenceScaleY", 1)};
        e->colour = uint32_t(r.Integer("sequenceColour", 0));
        e->imageSpeed = r.Number("sequenceImageSpeed", 1);
        e->speedType = r.Integer("sequenceSpeedType", 0);
        e->frame = r.Number("sequenceHeadPosition", 0);
        e->angle = r.Number("sequenceAngle", 0);
        e->flex = r.Flex();
        return e;
    }
    if (std::strcmp(type, "Text") == 0) {
        auto* e = new Removing<UILayerTextItem>();
        e->layerOrder = r.Integer("elementOrder", 0);
        e->font = r.Asset("textFontIndex", FontExists);
        const RValue* text = r.Required("textText");
        // A missing text and one that is not a string both end as an empty text; only the missing
        // one raises an error.
        e->text = text != nullptr && Value_Kind(text) == VALUE_STRING ? Value_GetStringText(text) : "";
        e->item = {r.Number("textOffsetX", 0), r.Number("textOffsetY", 0), r.Number("textScaleX", 1), r.Number("textScaleY", 1)};
        e->textAngle = r.Number("textAngle", 0);
        e->originX = r.Number("textOriginX", 0);
        e->originY = r.Number("textOriginY", 0);
        e->colour = uint32_t(r.Integer("textColour", 0));
        e->origin = r.Integer("textOrigin", 0);
        e->alignment = r.Integer("textAlignment", 0);
        e->charSpacing = r.Number("textCharacterSpacing", 0);
        e->lineSpacing = r.Number("textLineSpacing", 0);
        e->paragraphSpacing = r.Number("textParagraphSpacing", 0);
        e->frameWidth = r.Number("textFrameWidth", 0);
        e->frameHeight = r.Number("textFrameHeight", 0);
        e->wrap = r.Boolean("textWrap", false);
        // Read as a number and reduced to a flag, so any value that is not 0 turns it on.
        e->wrapMode = r.Integer("textWrapMode", 0) != 0;
        e->flex = r.Flex();
        return e;
    }
    auto* e = new UILayerInstance();
    e->layerOrder = r.Integer("elementOrder", 0);
    e->objectIndex = r.Asset("instanceObjectIndex", ObjectExists);
    // The value is not used, as each element makes its own instance; the lookup only marks the key
    // as known, so a struct written by ToStruct is not rejected.
    r.Find("instanceId");
    e->KeepVariables(r.Find("instanceVariables"));
    e->offsetX = r.Number("instanceOffsetX", 0);
    e->offsetY = r.Number("instanceOffsetY", 0);
    e->scaleX = r.Number("instanceScaleX", 1);
    e->scaleY = r.Number("instanceScaleY", 1);
    e->imageSpeed = r.Number("instanceImageSpeed", 1);
    e->imageIndex = r.Number("instanceImageIndex", 1);
    e->colour = uint32_t(r.Integer("instanceColour", 0));
    e->angle = r.Number("instanceAngle", 0);
    e->flex = r.Flex();
    return e;
}

} // namespace

Size qn::uilayer::LeafMeasure(CNode* node, float width, int32_t widthMode, float height, int32_t heightMode)
{
    // The script function goes first and its answer replaces the offered size, while the modes
    // stay. Offered 300 at most and answered with 120, the elements are measured against 120 and
    // the result cannot exceed 120.
    if (Value_Kind(FlexNode_MeasureFunction(node)) != VALUE_UNDEFINED) {
        const Size asked = FlexNode_CallMeasureFunction(node, width, widthMode, height, heightMode);
        width = asked.width;
        height = asked.height;
    }
    // Under an undefined mode the number in width carries no limit, so the elements get the
    // largest float and never the raw value.
    const float aw = widthMode == qnflex::MEASURE_UNDEFINED ? kLargestFloat : width;
    const float ah = heightMode == qnflex::MEASURE_UNDEFINED ? kLargestFloat : height;
    float mw = 0, mh = 0;
    if (UILayerContainer* container = FlexNode_GetContainer(node)) {
        for (auto& element : container->elements) {
            const Size s = element->Measure(node, aw, ah);
            // Elements lie on top of each other, so the panel needs the largest width and the
            // largest height, which may come from different elements.
            mw = std::max(mw, s.width);
            mh = std::max(mh, s.height);
        }
    }
    const auto pick = [](int32_t mode, float offered, float measured) {
        // An exact mode returns the offered size whatever the elements need; at most takes the
        // smaller of the two, so 200 offered and 120 measured give 120; otherwise the measured
        // size stands.
        return mode == qnflex::MEASURE_EXACTLY ? offered : mode == qnflex::MEASURE_AT_MOST ? std::min(offered, measured) : measured;
    };
    return {pick(widthMode, width, mw), pick(heightMode, height, mh)};
}

void qn::uilayer::ReadElementArray(UILayerContainer* container, const RValue* elementArray)
{
    RValue list;
    // The array is held through a local copy for the whole loop; every way out has to free it.
    Value_CopyConstruct(&list, elementArray);
    const int32_t count = Array_GetLength(&list);
    for (int32_t i = 0; i < count; ++i) {
        const RValue* entry = Array_ElementForRead(&list, i);
        if (!Value_IsStruct(entry)) {
            // Freed before the error is raised, so the copy is released even if the raise does not
            // return. Elements read from earlier entries stay in the container.
            Value_Free(&list);
            RaiseScriptError("layerElements entry %d in flexpanel data must be a struct", i);
            return;
        }
        // A new reader for each entry, so the keys seen in one struct do not excuse unknown ones
        // in the next.
        StructReader reader{entry->obj, {}};
        const RValue* type = reader.Required("type");
        if (type == nullptr) break;
        const char* name = Value_Kind(type) == VALUE_STRING ? Value_GetStringText(type) : "";
        // Checked up front because ReadStructEntry would take an unknown name for an instance.
        if (std::strcmp(name, "Instance") != 0 && std::strcmp(name, "Sequence") != 0 && std::strcmp(name, "Sprite") != 0 &&
            std::strcmp(name, "Text") != 0) {
            Value_Free(&list);
            RaiseScriptError("Unknown layer element type '%s' in flexpanel element data", name);
            return;
        }
        // The element joins the container before its leftover members are checked, so it is
        // already held there if that check raises an error.
        container->elements.emplace_back(ReadStructEntry(reader, name));
        reader.RejectUnread();
    }
    Value_Free(&list);
}

UILayerElement* qn::uilayer::ReadElementRecord(int32_t kind, const uint8_t* r, int32_t order, const uint8_t* dataFile)
{
    UILayerElement* made = nullptr;
    // Each kind has its own record layout, with word 3 onwards read here or in ReadRecord. An
    // unknown kind falls through all branches and gives null, which the caller has to expect.
    if (kind == 3) {
        auto* e = new UILayerInstance();
        e->offsetX = float(int32_t(WordAt(r, 3)));
        e->offsetY = float(int32_t(WordAt(r, 4)));
        e->objectIndex = int32_t(WordAt(r, 5));
        e->instanceId = int32_t(WordAt(r, 6));
        // The record holds code indices; Code_Add turns them into the code-table slots that
        // AddToLayer and VariablesStruct look up later.
        e->creationCode = Code_Add(int32_t(WordAt(r, 7)), 0);
        e->variablesCode = Code_Add(int32_t(WordAt(r, 14)), 0);
        e->scaleX = FloatAt(r, 8);
        e->scaleY = FloatAt(r, 9);
        e->imageSpeed = FloatAt(r, 10);
        // Stored as a whole number in the record, unlike the frame of sprites and sequences, which
        // is a float.
        e->imageIndex = float(int32_t(WordAt(r, 11)));
        e->colour = WordAt(r, 12);
        e->angle = FloatAt(r, 13);
        e->flex = FlexPropertiesAt(r + 4 * 15);
        made = e;
    } else if (kind == 4 || kind == 5) {
        // Both branches are cast to the common base so that the conditional has one type; the
        // virtual destructor still reaches Removing.
        GraphicElement* e = kind == 4 ? static_cast<GraphicElement*>(new Removing<UILayerSequenceGraphic>())
                                      : static_cast<GraphicElement*>(new Removing<UILayerSpriteGraphic>());
        e->ReadRecord(r);
        const uint32_t name = WordAt(r, 3);
        // Names are stored as offsets from the start of the data file, with 0 for none. The
        // pointer leads into the file's memory, which therefore has to outlive the element.
        e->elementName = name != 0 ? reinterpret_cast<const char*>(dataFile + name) : nullptr;
        made = e;
    } else if (kind == 6) {
        auto* e = new Removing<UILayerTextItem>();
        const uint32_t name = WordAt(r, 3), text = WordAt(r, 13);
        e->elementName = name != 0 ? reinterpret_cast<const char*>(dataFile + name) : nullptr;
        // The scales are in words 7 and 8, because word 6 between offsets and scales is the font.
        e->item = {float(int32_t(WordAt(r, 4))), float(int32_t(WordAt(r, 5))), FloatAt(r, 7), FloatAt(r, 8)};
        e->font = int32_t(WordAt(r, 6));
        e->textAngle = FloatAt(r, 9);
        e->colour = WordAt(r, 10);
        e->originX = FloatAt(r, 11);
        e->originY = FloatAt(r, 12);
        // Unlike the name, the text is copied into the element's own string; offset 0 gives an
        // empty text.
        e->text = text != 0 ? reinterpret_cast<const char*>(dataFile + text) : "";
        e->alignment = int32_t(WordAt(r, 14));
        e->charSpacing = FloatAt(r, 15);
        e->lineSpacing = FloatAt(r, 16);
        e->paragraphSpacing = FloatAt(r, 17);
        e->frameWidth = FloatAt(r, 18);
        e->frameHeight = FloatAt(r, 19);
        e->wrap = WordAt(r, 20) != 0;
        e->wrapMode = WordAt(r, 21) != 0;
        e->origin = int32_t(WordAt(r, 22));
        // The text record is the longest, so its flex words start at word 23.
        e->flex = FlexPropertiesAt(r + 4 * 23);
        made = e;
    }
    // The order comes from the caller and not from the words read here, and is set in one place
    // for all kinds.
    if (made != nullptr) made->layerOrder = order;
    return made;
}
