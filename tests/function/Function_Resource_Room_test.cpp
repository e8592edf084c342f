/*
 * Builds a room with a single tile map, has Room_FillInfo describe it in a struct value, and
 * checks what that struct holds. A test first changes the map or the room's views, then calls
 * Read, then looks the result up through Member, Element and Tiles. The result is a snapshot, so a
 * change made after Read does not show until the next one. Pointers taken from info should be
 * fetched again after a Read, which frees the old value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "function/Function_Resource.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

// A room with one layer holding one tile map, whose info is read.
class RoomInfo : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        Layer_InitPools();
        CLayer* layer = Layer_Create(&room, 100, "tiles", LAYER_KIND_ROOM);
        map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
        Layer_AddElement(&room, layer, map, false);
        // Read frees info before filling it, so it must hold a defined value before the first
        // call.
        Value_InitUnset(&info);
    }
    void TearDown() override
    {
        Value_Free(&info);
        // The packed bytes belong to a vector local to the test body, which is gone by now. The
        // pointer is cleared before the layers are removed.
        map->m_packedCells = nullptr;
        room.RemoveAllLayers();
        ObjectWorld::TearDown();
    }

    // room_get_info with the optional booleans after the room argument.
    void Read(const std::vector<bool>& options = {})
    {
        // An option that is not given is absent from the argument count, not passed as false:
        // {true, false} makes three arguments with the room.
        std::vector<RValue> args(1 + options.size());
        Value_InitReal(&args[0], 0);
        for (size_t i = 0; i < options.size(); ++i) Value_InitBool(&args[i + 1], options[i]);
        Value_Free(&info);
        Value_InitUnset(&info);
        Room_FillInfo(info, &room, int32_t(args.size()), args.data());
    }
    static const RValue* Member(const RValue& object, const char* key)
    {
        return object.kind == VALUE_OBJECT ? object.obj->FindMember(key) : nullptr;
    }
    // The first element of the first layer, or null when a key is missing or an array is empty.
    // Tests use that null to tell that layers or elements were left out.
    const RValue* Element() const
    {
        const RValue* layers = Member(info, "layers");
        if (layers == nullptr || layers->arr->length < 1) return nullptr;
        const RValue* elements = Member(layers->arr->items[0], "elements");
        return elements != nullptr && elements->arr->length > 0 ? &elements->arr->items[0] : nullptr;
    }
    // An absent "tiles" key and an empty array both give an empty vector. The entries are read as
    // 64-bit integers.
    std::vector<int64_t> Tiles() const
    {
        std::vector<int64_t> tiles;
        const RValue* element = Element();
        const RValue* array = element != nullptr ? Member(*element, "tiles") : nullptr;
        for (int32_t i = 0; array != nullptr && i < array->arr->length; ++i) tiles.push_back(array->arr->items[i].i64);
        return tiles;
    }

    CLayerTilemapElement* map = nullptr;
    RValue info;
};

// The top bit of a run's first byte marks a repeat of the next four-byte little-endian word, and
// the low bits hold the count less one: 0x85 gives 5 + 1 = 6 cells. Without that bit the byte is
// the number of literal words that follow, so 0x02 is followed by two.
TEST_F(RoomInfo, RunLengthTilesAreDecodedToExactlyTheMapsCells)
{
    const struct {
        const char* title;
        std::vector<uint8_t> packed;
        int32_t width, height;
        std::vector<int64_t> tiles;
    } cases[] = {
        {"a repeat run of six", {0x85, 7, 0, 0, 0}, 3, 2, {7, 7, 7, 7, 7, 7}},
        {"a literal run of two", {0x02, 1, 0, 0, 0, 2, 0, 0, 0}, 2, 1, {1, 2}},
        // The run promises six entries: only the three the map holds are made.
        {"a last run longer than the map", {0x85, 9, 0, 0, 0}, 3, 1, {9, 9, 9}},
        {"tile words keep all 32 bits", {0x80, 0x05, 0, 0, 0x90}, 1, 1, {int64_t(0x90000005)}},
    };
    for (const auto& c : cases) {
        map->m_width = c.width;
        map->m_height = c.height;
        map->m_packedCells = c.packed.data();
        map->m_packedBytes = uint32_t(c.packed.size());
        Read();
        EXPECT_EQ(Tiles(), c.tiles) << c.title;
    }
}

// Options go by position, so leaving out a later key means passing true for those before it.
// Elements sit inside layers and tiles inside elements, so dropping an outer key drops the inner
// ones too.
TEST_F(RoomInfo, TheOptionalArgumentsLeaveTheirKeysOut)
{
    // One repeat run of 1 + 1 = 2 cells, which fills the 2 x 1 map, so Tiles is empty only if the
    // key is left out.
    const std::vector<uint8_t> packed = {0x81, 4, 0, 0, 0};
    map->m_width = 2;
    map->m_height = 1;
    map->m_packedCells = packed.data();
    map->m_packedBytes = uint32_t(packed.size());
    const struct {
        const char* title;
        std::vector<bool> options; // views, instances, layers, elements, tiles
        bool views, instances, layers, elements, tiles;
    } cases[] = {
        {"all defaults", {}, true, true, true, true, true},
        {"no views", {false}, false, true, true, true, true},
        {"no instances", {true, false}, true, false, true, true, true},
        {"no layers", {true, true, false}, true, true, false, false, false},
        {"no elements", {true, true, true, false}, true, true, true, false, false},
        {"no tiles", {true, true, true, true, false}, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        Read(c.options);
        EXPECT_EQ(Member(info, "views") != nullptr, c.views) << c.title;
        EXPECT_EQ(Member(info, "instances") != nullptr, c.instances) << c.title;
        EXPECT_EQ(Member(info, "layers") != nullptr, c.layers) << c.title;
        EXPECT_EQ(Element() != nullptr, c.elements) << c.title;
        EXPECT_EQ(!Tiles().empty(), c.tiles) << c.title;
    }
    // The last case left info without tiles, so the defaults are read again.
    Read();
    ASSERT_NE(Member(info, "views"), nullptr);
    EXPECT_EQ(Member(info, "views")->arr->length, ROOM_VIEW_COUNT);
    EXPECT_EQ(Member(*Element(), "type")->real, double(ELEMENT_TILEMAP));
}

// The stored number alone selects the reference type: 3 becomes an object, 100005 an instance, and
// -1 stays an object reference with index -1.
TEST_F(RoomInfo, ViewsReportWhatTheyFollowAsReferences)
{
    room.m_views[0].object = 3;
    room.m_views[1].object = 100005;
    room.m_views[2].object = -1;
    Read();
    const RValue* views = Member(info, "views");
    ASSERT_NE(views, nullptr);
    const struct {
        int32_t view;
        int32_t type;
        int32_t index;
    } cases[] = {{0, REFTYPE_OBJECT, 3}, {1, REFTYPE_INSTANCE, 100005}, {2, REFTYPE_OBJECT, -1}};
    for (const auto& c : cases) {
        const RValue* object = Member(views->arr->items[c.view], "object");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->kind, VALUE_REF) << c.view;
        EXPECT_EQ(Value_RefType(object), c.type) << c.view;
        EXPECT_EQ(Value_RefIndex(object), c.index) << c.view;
    }
}

} // namespace
