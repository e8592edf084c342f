// The containers below the built-ins: growth, queue compaction, nested
// marks and their rings, the collector proxy, the text forms and the
// services other subsystems use.
#include <functional>
#include <string>
#include <utility>

#include "function/Function_File_Json.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"
#include "support/DsTestKit.h"

namespace {

using Args = std::vector<RValue>;

TEST_F(DsTest, ListsGrowBySixteenThenByAnEighth)
{
    // The list grows by the larger of 16 and an eighth of its capacity. Up to 128 the step is 16;
    // then 144 / 8 = 18 gives 162, 162 / 8 = 20 gives 182, and 182 / 8 = 22 gives 204, which holds
    // all 200 values.
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 200; ++i) {
        const RValue v = Num(i);
        list.Add(&v);
        // Notes a capacity only when it changes, so the vector ends up as the sequence of growth
        // steps.
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
    CDS_Stack stack;
    // The 17th push is the first that does not fit 16 slots, and takes the stack to 32.
    for (int32_t i = 0; i < 17; ++i) {
        const RValue v = Num(i);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.Capacity(), 32);
}

TEST_F(DsTest, AQueueCompactsOnceItsHeadPassesSixteenAndHalfItsEnd)
{
    CDS_Queue queue;
    for (int32_t i = 1; i <= 40; ++i) {
        const RValue v = Num(i);
        queue.Enqueue(&v);
    }
    // After 17 takes the head is past 16 but not past half of the end, 40 / 2 = 20, so nothing
    // moves yet.
    for (int32_t i = 1; i <= 17; ++i) EXPECT_EQ(queue.Dequeue()->real, i);
    EXPECT_EQ(queue.HeadIndex(), 17);
    EXPECT_EQ(queue.EndIndex(), 40);
    // Three more takes bring the head to exactly 20, which is still not past half. The next one
    // makes it 21, and the 40 - 21 = 19 values left move down to start at slot 0.
    for (int32_t i = 18; i <= 20; ++i) queue.Dequeue();
    // The pointer refers to a slot of the queue, not to a copy. Value 21 sat in slot 20 and the 19
    // values kept need only slots 0 to 18, so it can still be read after the compaction.
    const RValue* twentyFirst = queue.Dequeue();
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.EndIndex(), 19);
    EXPECT_EQ(twentyFirst->real, 21) << "compaction leaves the returned slot alone";
    EXPECT_EQ(queue.Head()->real, 22);
    EXPECT_EQ(queue.Tail()->real, 40);
}

TEST_F(DsTest, DestroyingAHolderDestroysWhatItMarksAndRingsEndSafely)
{
    // A list element that marks map 3.
    for (int32_t i = 0; i < 4; ++i) Create("ds_map_create");
    // The tables are empty when a test starts, so the four maps made above have the indices 0 to 3
    // and the plain number 3 below names the last of them.
    const int32_t holder = Create("ds_list_create");
    Call("ds_list_add", {List(holder), Num(3), Num(99)});
    // Until this call the element is just the number 3. The mark is what makes the list the owner
    // of map 3 and destroys the map along with it.
    Call("ds_list_mark_as_map", {List(holder), Num(0)});
    Call("ds_list_mark_as_list", {List(holder), Num(1)}); // names no list: ignored
    Call("ds_list_destroy", {List(holder)});
    EXPECT_EQ(g_DsMaps.At(3), nullptr);
    // Map 2 was never marked by anything, so destroying the list must leave it alone.
    EXPECT_NE(g_DsMaps.At(2), nullptr);

    // A list that marks itself, and a map -> list -> map ring, cleared and
    // destroyed: each structure goes once, none is used after it is freed.
    const int32_t self = Create("ds_list_create");
    // The list's only element is its own index. Clearing it reaches a nested list that is the very
    // list being cleared, which must not be destroyed halfway through.
    Call("ds_list_add", {List(self), Num(self)});
    Call("ds_list_mark_as_list", {List(self), Num(0)});
    Call("ds_list_clear", {List(self)});
    EXPECT_NE(g_DsLists.At(self), nullptr) << "a clear keeps the list it clears";
    // The clear removed the marked element, so the self-reference is built again before the
    // destroy is tried.
    Call("ds_list_add", {List(self), Num(self)});
    Call("ds_list_mark_as_list", {List(self), Num(0)});
    Call("ds_list_destroy", {List(self)});
    EXPECT_EQ(g_DsLists.At(self), nullptr);

    const int32_t m = Create("ds_map_create");
    const int32_t l = Create("ds_list_create");
    // ds_map_add_list stores and marks in one call, whereas a list element is added first and
    // marked afterwards.
    Call("ds_map_add_list", {Map(m), Str("l"), List(l)});
    Call("ds_list_add", {List(l), Num(m)});
    Call("ds_list_mark_as_map", {List(l), Num(0)});
    // The clear destroys list l, whose marked element names m again. The ring has to stop there: m
    // is being cleared, not destroyed, so it survives and l does not.
    Call("ds_map_clear", {Map(m)});
    EXPECT_NE(g_DsMaps.At(m), nullptr);
    EXPECT_EQ(g_DsLists.At(l), nullptr);
}

TEST_F(DsTest, CopiesShareTheNestedMarksOfTheirSource)
{
    const int32_t inner = Create("ds_map_create");
    const int32_t source = Create("ds_list_create");
    const int32_t copy = Create("ds_list_create");
    // The source owns the inner map through its mark, and the copy below takes over the mark along
    // with the index. No second map is made.
    Call("ds_list_add", {List(source), Num(inner)});
    Call("ds_list_mark_as_map", {List(source), Num(0)});
    Call("ds_list_copy", {List(copy), List(source)});
    EXPECT_EQ(Result("ds_list_is_map", {List(copy), Num(0)}), "true");
    // Destroying either holder destroys the shared map. The source is left with a mark that names
    // no live map, and the teardown has to cope with that when it destroys the source.
    Call("ds_list_destroy", {List(copy)});
    EXPECT_EQ(g_DsMaps.At(inner), nullptr);
}

// A new array whose only element is a new struct, watched: the struct
// lives exactly as long as the array does.
RValue ArrayHoldingAStruct(CWeakRef** watch)
{
    RValue array = kit::Undefined();
    Array_MakeEmptyValue(&array, g_GlobalObject);
    RValue member;
    Value_NewStruct(&member);
    *watch = DsTest::WatchObject(member.obj);
    // The array is so far known only to a C++ local, which the collector cannot see, so it is made
    // a root while the struct is stored in it. The pop below must match this single push.
    GC_PushRoot(array.arr->holder);
    Array_SetElement(&array, &member, nullptr, 0);
    GC_PopRoots(1);
    return array;
}

TEST_F(DsTest, ContainersKeepArraysAliveThroughTheirProxyUntilCleared)
{
    const int32_t l = Create("ds_list_create");
    CDS_List* list = g_DsLists.At(l);
    // A proxy is how the collector sees into a container, so it is made only once something is
    // held that the collector tracks.
    Call("ds_list_add", {List(l), Num(1), Str("x")});
    EXPECT_EQ(list->Proxy(), nullptr) << "numbers and strings make no proxy";

    CWeakRef* watch = nullptr;
    // Call releases its arguments when it returns, so from here on the list has the only reference
    // to the array, and the array the only one to the struct.
    Call("ds_list_add", {List(l), ArrayHoldingAStruct(&watch)});
    ASSERT_NE(list->Proxy(), nullptr);
    GC_RunCollection(GC_OLDEST_GENERATION);
    EXPECT_TRUE(IsAlive(watch)) << "held only by the list";
    Call("ds_list_clear", {List(l)});
    EXPECT_EQ(list->Proxy(), nullptr);
    GC_RunCollection(GC_OLDEST_GENERATION);
    // The collection's work may still be running on the collector's thread, so the test waits for
    // it before it expects the watched struct to be gone.
    GC_WaitForThread();
    EXPECT_FALSE(IsAlive(watch)) << "the array went, and the struct only it held";

    // Every kind marks what it holds.
    const struct {
        const char* create;
        const char* add;
        int32_t refType;
        int32_t extra; // arguments before the array
    } kinds[] = {
        {"ds_map_create", "ds_map_add", REFTYPE_DS_MAP, 1},       {"ds_stack_create", "ds_stack_push", REFTYPE_DS_STACK, 0},
        {"ds_queue_create", "ds_queue_enqueue", REFTYPE_DS_QUEUE, 0}, {"ds_priority_create", "ds_priority_add", REFTYPE_DS_PRIORITY, 0},
        {"ds_grid_create", "ds_grid_set", REFTYPE_DS_GRID, 2},
    };
    for (const auto& kind : kinds) {
        // A grid is the one kind that needs a size. At 2 x 2 it has the cell (1, 1) that the
        // arguments below address.
        const RValue ref = kit::Ref(kind.refType, Create(kind.create, kind.refType == REFTYPE_DS_GRID ? Args{Num(2), Num(2)} : Args{}));
        CWeakRef* kept = nullptr;
        const RValue held = ArrayHoldingAStruct(&kept);
        Args args = {ref};
        // These arguments come before the value: the key 1 for a map, the column and row 1, 1 for
        // a grid, and nothing for the others. A priority queue instead takes its priority after
        // the value.
        for (int32_t i = 0; i < kind.extra; ++i) args.push_back(Num(1));
        args.push_back(held);
        if (kind.refType == REFTYPE_DS_PRIORITY) args.push_back(Num(1));
        // The call frees the arguments, among them the test's reference to the array. If the
        // container did not mark what it holds, the collection below would free the struct.
        Call(kind.add, args);
        GC_RunCollection(GC_OLDEST_GENERATION);
        EXPECT_TRUE(IsAlive(kept)) << kind.create;
    }
}

TEST_F(DsTest, MapKeysMatchByHashAndValue)
{
    CDS_Map map;
    // true equals 1 as a key, so adding it is refused, while the text "1" is a key of its own. The
    // last number differs from 1 by 1e-10, within the precision of 1e-8, and still counts as new
    // because the hash has to match too.
    const RValue one = Num(1), truth = kit::Bool(true), textOne = Str("1"), near = Num(1.0000000001);
    EXPECT_TRUE(map.Add(&one, &one));
    EXPECT_FALSE(map.Add(&truth, &truth));
    EXPECT_TRUE(map.Add(&textOne, &one));
    EXPECT_TRUE(map.Add(&near, &near)) << "another double, another hash";
    EXPECT_EQ(map.Find(&near)->value.real, 1.0000000001);
    // The three entries are 1, the text "1" and 1.0000000001.
    EXPECT_EQ(map.Size(), 3);
    map.Delete(&textOne);
    EXPECT_FALSE(map.Exists(&textOne));
    // The map has dropped its key, but the test still has its own reference to the text. textOne
    // is const, so it is freed through a copy.
    RValue key = textOne;
    Value_Free(&key);
}

TEST_F(DsTest, EveryKindWritesTextThatReadsBackToTheSameText)
{
    RValue nested = kit::Undefined();
    Array_MakeEmptyValue(&nested, g_GlobalObject);
    RValue inner = kit::Undefined();
    Array_MakeEmptyValue(&inner, g_GlobalObject);
    RValue two = Num(2), word = Str("wörd");
    Array_SetElement(&inner, &word, nullptr, 0);
    Array_SetElement(&nested, &two, nullptr, 0);
    Array_SetElement(&nested, &inner, nullptr, 1);
    // Ten values, which fill the 2 x 5 grid below exactly. They cover a text of several bytes per
    // character, an array within an array, the smallest int64, a reference, an empty text and a
    // pointer.
    const RValue values[] = {Num(1.5),       Str("ünï 文字"), nested, kit::Int64(INT64_MIN), kit::Int32(-7), kit::Undefined(),
                             kit::Bool(true), List(3),         Str(""), kit::Ptr(reinterpret_cast<void*>(0x1234))};
    const struct {
        const char* create;
        const char* add;
        const char* write;
        const char* read;
        int32_t refType;
    } kinds[] = {
        {"ds_list_create", "ds_list_add", "ds_list_write", "ds_list_read", REFTYPE_DS_LIST},
        {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read", REFTYPE_DS_STACK},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read", REFTYPE_DS_QUEUE},
        {"ds_map_create", "ds_map_add", "ds_map_write", "ds_map_read", REFTYPE_DS_MAP},
        {"ds_priority_create", "ds_priority_add", "ds_priority_write", "ds_priority_read", REFTYPE_DS_PRIORITY},
        {"ds_grid_create", "ds_grid_set", "ds_grid_write", "ds_grid_read", REFTYPE_DS_GRID},
    };
    for (const auto& kind : kinds) {
        const bool grid = kind.refType == REFTYPE_DS_GRID;
        const RValue first = kit::Ref(kind.refType, Create(kind.create, grid ? Args{Num(2), Num(5)} : Args{}));
        for (int32_t i = 0; i < int32_t(std::size(values)); ++i) {
            RValue value;
            // Call releases what it is given and the same ten values serve six kinds, so each add
            // gets a reference of its own.
            Value_CopyConstruct(&value, &values[i]);
            // The index i is the key in a map and the priority in a priority queue. In a grid it
            // becomes a cell: i = 7 goes to column 7 % 2 = 1, row 7 / 2 = 3.
            if (kind.refType == REFTYPE_DS_MAP) Call(kind.add, {first, Num(i), value});
            else if (kind.refType == REFTYPE_DS_PRIORITY) Call(kind.add, {first, value, Num(i)});
            else if (grid) Call(kind.add, {first, Num(i % 2), Num(i / 2), value});
            else Call(kind.add, {first, value});
        }
        RValue text = Call(kind.write, {first});
        // The second grid starts at 1 x 1, so reading the text has to give it the size of the
        // first.
        const RValue second = kit::Ref(kind.refType, Create(kind.create, grid ? Args{Num(1), Num(1)} : Args{}));
        RValue copy;
        // The read releases the text it is handed, and the original is still needed for the
        // comparison below.
        Value_CopyConstruct(&copy, &text);
        ConsoleCapture capture;
        Call(kind.read, {second, copy});
        EXPECT_EQ(capture.Output(), "") << kind.read;
        // The texts are compared rather than the values: writing what was read must give the same
        // bytes again. The check before it makes sure the read printed no warning on the way.
        EXPECT_EQ(Result(kind.write, {second}), Describe(text)) << kind.write;
        Value_Free(&text);
    }
    for (RValue v : values) Value_Free(&v); // the nested array among them
    // The nested array took its own references to inner and word, so the ones made here are
    // released separately. The number two has nothing to release.
    Value_Free(&inner);
    Value_Free(&word);
}

TEST_F(DsTest, TextFormsMatchTheirKnownBytes)
{
    const int32_t l = Create("ds_list_create");
    // Numbers are written lowest byte first: 2F010000 is the list header 303, and the count 0
    // follows.
    EXPECT_EQ(Result("ds_list_write", {List(l)}), "\"2F01000000000000\"");
    Call("ds_list_add", {List(l), Num(1), Str("ab")});
    // After header and count 2 come the two values. Kind 0 is followed by the eight bytes of the
    // double 1, and kind 1 by the length 2 and the bytes 61 62 of "ab".
    EXPECT_EQ(Result("ds_list_write", {List(l)}), "\"2F0100000200000000000000000000000000F03F01000000020000006162\"");
    const int32_t g = Create("ds_grid_create", {Num(2), Num(1)});
    Call("ds_grid_set", {Grid(g), Num(0), Num(0), Num(5)});
    Call("ds_grid_set", {Grid(g), Num(1), Num(0), kit::Undefined()});
    // 5B020000 is the grid header 603, followed by width 2 and height 1. The first cell is kind 0
    // with the double 5; the second is kind 5, undefined, which has no data after it.
    EXPECT_EQ(Result("ds_grid_write", {Grid(g)}), "\"5B020000020000000100000000000000000000000000144005000000\"");

    // Marks are not written; a struct writes its kind alone and reads back
    // undefined.
    const int32_t marked = Create("ds_list_create");
    Call("ds_list_add", {List(marked), Num(0)});
    Call("ds_list_mark_as_map", {List(marked), Num(0)});
    RValue text = Call("ds_list_write", {List(marked)});
    const int32_t back = Create("ds_list_create");
    Call("ds_list_read", {List(back), text});
    EXPECT_EQ(Result("ds_list_is_map", {List(back), Num(0)}), "false");
    ConsoleCapture capture;
    // A list of one value of kind 6. The message goes to the debug output and the read carries on,
    // so the list ends up with one undefined element rather than being refused.
    Call("ds_list_read", {List(back), Str("2F010000010000000600000000")});
    EXPECT_EQ(capture.Debug(), "Attempting to ReadValue for unsupported type 6\n");
    EXPECT_EQ(Result("ds_list_find_value", {List(back), Num(0)}), "undefined");
}

TEST_F(DsTest, OlderTextsAndTheColonFormStillRead)
{
    // Two of the list texts store the same kind of array data under different headers. 2E010000 is
    // 302, where one row is read as a flat array, and 2D010000 is 301, where it stays an array in
    // an array. In the colon form the first digit gives the kinds of key and value: 1 is a text
    // key with a real, 2 a real key with a text. Reals are written there highest byte first, so
    // 4004000000000000 is 2.5.
    const struct {
        const char* create;
        const char* read;
        const char* find;
        const char* text;
        std::vector<const char*> legacy; // an extra read argument
        const char* key;
        const char* expected;
    } cases[] = {
        // version 302: an array of n = 1 is one row whose count follows
        {"ds_list_create", "ds_list_read", "ds_list_find_value", "2E0100000100000002000000010000000200000000000000000000000000F03F000000000000000000000040", {}, "0", "[1,2]"},
        // version 301: arrays are always rows
        {"ds_list_create", "ds_list_read", "ds_list_find_value", "2D0100000100000002000000010000000100000000000000000000000000F03F", {}, "0", "[[1]]"},
        // the legacy layout: kind, double and string; the value is the string
        {"ds_list_create", "ds_list_read", "ds_list_find_value", "2F01000001000000000000000000000000000000020000006869", {"1"}, "0", "\"hi\""},
        {"ds_map_create", "ds_map_read", "ds_map_find_value", "1:6162:4004000000000000,2:3FF0000000000000:6162", {}, "\"ab\"", "2.5"},
        {"ds_map_create", "ds_map_read", "ds_map_find_value", "1:6162:4004000000000000,2:3FF0000000000000:6162", {}, "1", "\"ab\""},
        {"ds_map_create", "ds_map_read", "ds_map_find_value", "920100000100000001000000010000006B02000000010000000100000000000000000000000000F03F", {}, "\"k\"", "[1]"},
        {"ds_list_create", "ds_list_read", "ds_list_find_value", "2f0100000100000000000000000000000000f03f", {}, "0", "1"},
    };
    for (const auto& c : cases) {
        const int32_t refType = std::string(c.create) == "ds_map_create" ? REFTYPE_DS_MAP : REFTYPE_DS_LIST;
        const RValue ref = kit::Ref(refType, Create(c.create));
        Args args = {ref, Str(c.text)};
        // Only the legacy row has an extra argument, the number 1. It makes the reader expect a
        // kind, a double and a string for the value, and keep the one the kind names.
        for (const char* extra : c.legacy) args.push_back(Num(std::stod(extra)));
        ConsoleCapture capture;
        Call(c.read, args);
        EXPECT_EQ(capture.Output(), "") << c.text;
        // A key in quotes is looked up as a text without its quotes, any other as a number.
        const RValue key = c.key[0] == '"' ? Str(std::string(c.key).substr(1, std::strlen(c.key) - 2).c_str()) : Num(std::stod(c.key));
        EXPECT_EQ(Result(c.find, {ref, key}), c.expected) << c.text;
    }
}

// A refused map text leaves the map empty; the other structures keep what
// they held.
TEST_F(DsTest, CorruptTextIsRefusedWithAWarningAndOnlyAMapIsEmptied)
{
    // The warnings follow from the little-endian words: 30010000 is 304, and 70110100 is 70000. A
    // queue text has end, head and count after its header, so 01000000 02000000 00000000 is end 1,
    // head 2 and no slots. The grid's two sizes are the largest int32, and their product does not
    // fit 32 bits.
    const struct {
        const char* read;
        const char* text;
        const char* warning;
    } cases[] = {
        {"ds_list_read", "30010000", "ds_list_read :: corrupt text: header 304 is not a ds_list text\n"},
        {"ds_list_read", "", "ds_list_read :: corrupt text: header 0 is not a ds_list text\n"},
        {"ds_list_read", "2F01000070110100", "ds_list_read :: corrupt text: count 70000 exceeds the data\n"},
        {"ds_list_read", "2F010000FFFFFFFF", "ds_list_read :: corrupt text: count -1 is negative\n"},
        {"ds_list_read", "2F0100000100000002000000FFFFFFFF", "ds_list_read :: corrupt text: count -1 is negative\n"},
        {"ds_map_read", "94010000", "ds_map_read :: corrupt text: header 404 is not a ds_map text\n"},
        {"ds_map_read", "0:3FX:1", "ds_map_read :: corrupt text: a field is not hexadecimal\n"},
        {"ds_map_read", "0:3FF00000000000000:1", "ds_map_read :: corrupt text: a real field has more than 16 digits\n"},
        {"ds_map_read", "0:3FF0000000000000:1:2", "ds_map_read :: corrupt text: an entry has an extra field\n"},
        {"ds_grid_read", "5B020000FFFFFF7FFFFFFF7F", "ds_grid_read :: corrupt text: size (2147483647, 2147483647) exceeds the data\n"},
        {"ds_queue_read", "CB000000050000000600000008000000", "ds_queue_read :: corrupt text: count 8 exceeds the data\n"},
        {"ds_queue_read", "CB00000001000000020000000000000000", "ds_queue_read :: corrupt text: head 2 and end 1 do not fit 0 slots\n"},
        {"ds_priority_read", "F701000002000000050000000000000000000000F03F", "ds_priority_read :: corrupt text: count 2 exceeds the data\n"},
        {"ds_stack_read", "6700000000010000", "ds_stack_read :: corrupt text: count 256 exceeds the data\n"},
    };
    for (const auto& c : cases) {
        // Cuts the five characters of "_read" off, which leaves the prefix that the create and
        // write names are built from.
        const std::string kind = std::string(c.read).substr(0, std::string(c.read).size() - 5);
        const bool grid = kind == "ds_grid";
        const RValue ref = Call((kind + "_create").c_str(), grid ? Args{Num(1), Num(1)} : Args{});
        const std::string add = kind == "ds_list"    ? "ds_list_add"
                                : kind == "ds_map"   ? "ds_map_add"
                                : kind == "ds_stack" ? "ds_stack_push"
                                : kind == "ds_queue" ? "ds_queue_enqueue"
                                : kind == "ds_grid"  ? "ds_grid_set"
                                                     : "ds_priority_add";
        // Each structure gets a value before the bad text is read, so that an untouched structure
        // can be told from an emptied one.
        if (grid) Call(add.c_str(), {ref, Num(0), Num(0), Str("kept")});
        else if (kind == "ds_map") Call(add.c_str(), {ref, Str("k"), Str("kept")});
        else Call(add.c_str(), {ref, Str("kept"), Num(1)});
        // The text taken here is what the structure must still write after the refusal. A map is
        // the exception and is compared with 9301000000000000, the header 403 and a count of 0.
        RValue before = Call((kind + "_write").c_str(), {ref});
        ConsoleCapture capture;
        // A corrupt text is no runtime error. The script goes on, and exactly one warning is
        // printed.
        EXPECT_EQ(Error(c.read, {ref, Str(c.text)}), "") << c.text;
        EXPECT_EQ(capture.Output(), c.warning) << c.text;
        const std::string after = kind == "ds_map" ? "\"9301000000000000\"" : Describe(before);
        EXPECT_EQ(Result((kind + "_write").c_str(), {ref}), after) << "after " << c.text;
        Value_Free(&before);
    }
}

// A text that stops early, at an odd digit or at a character that is no
// digit reads the bytes it lacks as zeros; a string takes the bytes left.
TEST_F(DsTest, TextThatStopsEarlyReadsItsMissingBytesAsZeros)
{
    // In the second text the last lone digit 3 is dropped, so the double has the bytes 00 00 F0
    // and five zeros. In the third, reading ends at zz and only the last byte is zero. The string
    // that claims 9 bytes has 3 left, and it is written back with the length 3.
    const struct {
        const char* kind;
        const char* text;
        const char* written; // the structure's text after the read
    } cases[] = {
        {"ds_list", "2F010000", "\"2F01000000000000\""},
        {"ds_list", "2F01000001000000000000000000F03", "\"" "2F0100000100000000000000" "0000F00000000000" "\""},
        {"ds_list", "2F0100000100000000000000000000000000F0zz", "\"" "2F0100000100000000000000" "000000000000F000" "\""},
        {"ds_list", "2F010000010000000100000009000000616263", "\"" "2F0100000100000001000000" "03000000" "616263" "\""},
        {"ds_map", "93010000010000000000000000000000000000000000",
         "\"" "9301000001000000" "000000000000000000000000" "000000000000000000000000" "\""},
        {"ds_stack", "67000000", "\"6700000000000000\""},
    };
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        const RValue ref = Call((kind + "_create").c_str(), {});
        ConsoleCapture capture;
        // Unlike a corrupt count, missing bytes cause neither an error nor a warning. A text that
        // ends after its header has the count 0 and gives an empty structure.
        EXPECT_EQ(Error((kind + "_read").c_str(), {ref, Str(c.text)}), "") << c.text;
        EXPECT_EQ(capture.Output(), "") << c.text;
        EXPECT_EQ(Result((kind + "_write").c_str(), {ref}), c.written) << c.text;
    }
}

// The hex form of a little-endian int32.
std::string HexInt(int32_t value)
{
    // Eight digits and the terminating zero. Each byte is shifted down and masked, lowest first,
    // so 303 gives 2F010000 and -1 gives FFFFFFFF.
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, (value >> 24) & 0xFF);
    return text;
}

// A text refused after its first value was read gives that value back:
// here a long string, then an array whose count is negative. Read many
// times, no block stays behind in the memory manager (and the sanitized
// build's leak check sees every block).
TEST_F(DsTest, ARefusedTextReleasesWhatItReadBeforeTheFault)
{
    const std::string longText(1000, 'a');
    // A string value as the texts store it: kind 1, the length 1000 and then two digits for each
    // character. The lowest byte comes first in HexInt, so its first two digits are the character,
    // 61 for 'a'.
    std::string stringValue = HexInt(1) + HexInt(int32_t(longText.size()));
    for (char c : longText) stringValue += HexInt(c).substr(0, 2);
    // Kind 2 with the count -1: an array that is refused as soon as its count is read, when the
    // string before it has already been made.
    const std::string refusedArray = HexInt(2) + HexInt(-1);
    // The counts are chosen so that the string and the array both get read. A list, a stack and a
    // queue hold two values and the grid is 2 x 1, while a map and a priority queue need only one
    // entry, as an entry is two values.
    const struct {
        const char* kind;
        std::string text;
    } cases[] = {
        {"ds_list", HexInt(303) + HexInt(2) + stringValue + refusedArray},
        {"ds_map", HexInt(403) + HexInt(1) + stringValue + refusedArray},
        {"ds_grid", HexInt(603) + HexInt(2) + HexInt(1) + stringValue + refusedArray},
        {"ds_stack", HexInt(103) + HexInt(2) + stringValue + refusedArray},
        {"ds_queue", HexInt(203) + HexInt(0) + HexInt(0) + HexInt(2) + stringValue + refusedArray},
        {"ds_priority", HexInt(503) + HexInt(1) + stringValue + refusedArray},
    };
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        const RValue ref = Call((kind + "_create").c_str(), kind == "ds_grid" ? Args{Num(1), Num(1)} : Args{});
        ConsoleCapture capture;
        auto read = [&] {
            for (int i = 0; i < 20; ++i) Call((kind + "_read").c_str(), {ref, Str(c.text.c_str())});
        };
        // The first round may grow what the engine keeps for good.
        read();
        // Taken after a full round of 20 reads, so what is counted from here on is only what the
        // second round leaves behind.
        const MemoryCounters before = MemoryManager_GetCounters();
        read();
        // Shows that the reads stopped at the array's count and not earlier, since a fault before
        // the string would leave nothing to release and prove nothing.
        EXPECT_NE(capture.Output().find("corrupt text: count -1 is negative"), std::string::npos) << kind;
        const MemoryCounters after = MemoryManager_GetCounters();
        // The string's text is a block of its own (it is above the pools' sizes).
        EXPECT_EQ(after.headerBlocks, before.headerBlocks) << kind;
    }
}

TEST_F(DsTest, EngineServicesFillMapsAndListsByIndex)
{
    // Each entry is a key, a number and a text. A null text means the number is the value, and any
    // other text is the value itself, even an empty one. The second "id" is ignored, so the map
    // has two entries and "id" stays 1.
    const int32_t index = CreateDsMap(3, "id", 1.0, nullptr, "id", 2.0, nullptr, "url", 0.0, "");
    const CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(Result("ds_map_find_value", {Map(index), Str("id")}), "1");
    EXPECT_EQ(Result("ds_map_find_value", {Map(index), Str("url")}), "\"\"");
    EXPECT_EQ(DsMap_Get(-1), nullptr);
    // The capacity is the first index past the table, so it must give null just as -1 does.
    EXPECT_EQ(DsMap_Get(g_DsMaps.capacity), nullptr);

    // The rows run in order while the table is initialised, and the later ones rely on that: "r"
    // is new in the first row and present in the next two. The plain service returns whether the
    // key was added, the checked one whether the map exists.
    const struct {
        bool result;
        bool expected;
        const char* what;
    } adds[] = {
        {DsMap_AddReal(index, "r", 2.5), true, "a new key"},
        {DsMap_AddReal(index, "r", 3.5), false, "an existing key"},
        {DsMap_AddRealChecked(index, "r", 4.5), true, "checked: the map exists"},
        {DsMap_AddString(index, "s", "t"), true, "a string"},
        {DsMap_AddInt64(index, "i", 5), true, "an int64"},
        {DsMap_AddBoolChecked(index, "b", true), true, "a bool"},
        {DsMap_AddString(index + 50, "s", "t"), false, "no such map"},
        {DsMap_AddReal(-1, "r", 1), false, "a negative index"},
        {DsMap_AddInt64(index + 50, "i", 1), false, "no such map"},
        {DsMap_AddRealChecked(index + 50, "r", 1), false, "checked: no such map"},
    };
    for (const auto& a : adds) EXPECT_EQ(a.result, a.expected) << a.what;
    // Neither 3.5 nor 4.5 replaced the first value, although the checked call returned true.
    EXPECT_EQ(Result("ds_map_find_value", {Map(index), Str("r")}), "2.5");
    EXPECT_EQ(Result("ds_map_find_value", {Map(index), Str("i")}), "i64 5");

    const int32_t list = DsList_Create();
    // The service marks the element as a map by itself, with no separate mark call as scripts
    // need.
    DsList_AddMap(list, index);
    DsList_AddInt64(list, 7);
    EXPECT_EQ(Result("ds_list_is_map", {List(list), Num(0)}), "true");
    DsMap_AddList(CreateDsMap(0), "l", list);
    // The next index names no list. For a script this is a runtime error, where the engine's
    // services above just return false.
    EXPECT_EQ(Error("ds_map_add_list", {Map(index), Str("l"), List(list + 1)}).find("invalid reference to (ds_list)") != std::string::npos, true);

    ConsoleCapture capture;
    // The first call destroys the map and the second finds it gone and says so. The third asks for
    // silence with true, so the message is expected only once.
    DestroyDsMap(index, false);
    DestroyDsMap(index, false);
    DestroyDsMap(index, true);
    EXPECT_EQ(capture.Debug(), "DestroyDsMap Attempting to destroy map that has already been destroyed " + std::to_string(index) + "\n");

    // With the maps and lists above there is now at least one structure of each kind for
    // Ds_DestroyAll to remove.
    Create("ds_grid_create", {Num(2), Num(2)});
    Create("ds_stack_create");
    Create("ds_queue_create");
    Create("ds_priority_create");
    g_AsyncLoad = CreateDsMap(0);
    Ds_DestroyAll();
    int32_t last, count;
    // Each census returns the number of live structures and sets last to the highest live index,
    // or to -1 when there is none.
    for (auto census : {DsList_CountLive, DsMap_CountLive, DsGrid_CountLive, DsStack_CountLive, DsQueue_CountLive, DsPriority_CountLive}) {
        EXPECT_EQ(census(&last, &count), 0);
        EXPECT_EQ(last, -1);
    }
    // The global held the index of a map that is gone, and a stale index could later name some
    // other map, so it has to be reset with the tables.
    EXPECT_EQ(g_AsyncLoad, -1);
}

// The shape of an event of four keys. Static: maps a test leaves in its
// cache stay reachable from it.
DsMapShape& EventShape()
{
    // The shape stores pointers to these keys, so they have to live as long as it does.
    static RValue keys[4];
    static DsMapShape shape;
    if (shape.count == 0) {
        const char* names[4] = {"type", "id", "ip", "port"};
        for (int32_t i = 0; i < 4; ++i) {
            Value_SetStaticString(&keys[i], names[i]);
            shape.keys[i] = &keys[i];
        }
        // The count is set last and doubles as the sign that the shape is built, so later calls
        // skip the block.
        shape.count = 4;
    }
    return shape;
}

// A map of the event shape, as a poster makes it.
int32_t EventMap(double type, const char* ip)
{
    // The values follow the order of the shape's keys. EventMap(1, "a") has type 1, id 2, ip "a"
    // and port 3.
    RValue values[4] = {kit::Real(type), kit::Real(type + 1), kit::Str(ip), kit::Real(type + 2)};
    // The lock is held across the creation, as DsMap_CreateShaped is called directly here and not
    // through a built-in.
    DsLock ds;
    const int32_t index = DsMap_CreateShaped(EventShape(), values);
    // The map has its own reference to the text, so the caller's is released.
    for (RValue& v : values) Value_Free(&v);
    return index;
}

// What a map of the event's keys made key by key shows: the order scripts
// see.
std::string PlainEventContents(double type, const char* ip)
{
    // Gives the same four values as EventMap, but through the ordinary service, so its iteration
    // order is the one a shaped map has to match. The 0.0 beside ip is unused because a text is
    // given.
    const int32_t index = CreateDsMap(4, "type", type, nullptr, "id", type + 1, nullptr, "ip", 0.0, ip, "port", type + 2, nullptr);
    std::string text = DsTest::MapContents(index);
    DestroyDsMap(index, true);
    return text;
}

TEST_F(DsTest, ShapedMapsReuseOnlyMapsThatStillHoldExactlyTheirKeys)
{
    DsMapShape& shape = EventShape();
    const auto shaped = &EventMap;
    const auto plain = &PlainEventContents;

    int32_t nested = -1;
    // Each change is made between the map's creation and its destruction, and reused says whether
    // the destroyed map may go into the shape's cache. Replacing a plain value keeps it eligible;
    // a change to the keys, or a value that needs the collector or owns a structure, does not.
    const struct {
        const char* what;
        std::function<void(int32_t)> change;
        bool reused;
    } cases[] = {
        {"untouched", [](int32_t) {}, true},
        {"a value replaced", [](int32_t m) { Call("ds_map_replace", {Map(m), Str("ip"), Num(9)}); }, true},
        {"a key added", [](int32_t m) { Call("ds_map_add", {Map(m), Str("extra"), Num(1)}); }, false},
        {"a key deleted", [](int32_t m) { Call("ds_map_delete", {Map(m), Str("port")}); }, false},
        {"a key deleted and added again",
         [](int32_t m) {
             // The map ends with the same four key names, and still it must not be reused.
             Call("ds_map_delete", {Map(m), Str("ip")});
             Call("ds_map_add", {Map(m), Str("ip"), Str("c")});
         },
         false},
        {"cleared", [](int32_t m) { Call("ds_map_clear", {Map(m)}); }, false},
        {"an array stored, which the collector reaches through the map",
         [](int32_t m) {
             CWeakRef* watch = nullptr;
             Call("ds_map_replace", {Map(m), Str("ip"), ArrayHoldingAStruct(&watch)});
         },
         false},
        {"a value marked as a nested map",
         [&](int32_t m) {
             // The index is kept in the outer variable so that the loop can check that this map is
             // destroyed together with its holder.
             nested = Create("ds_map_create");
             Call("ds_map_replace_map", {Map(m), Str("id"), Num(nested)});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t first = shaped(1, "a");
        EXPECT_EQ(MapContents(first), plain(1, "a"));
        c.change(first);
        // A map in use is not in the cache. It enters only when it is destroyed, so the count is
        // still 0 here whatever was changed.
        EXPECT_EQ(shape.cachedCount, 0);
        DestroyDsMap(first, false);
        EXPECT_EQ(shape.cachedCount, c.reused ? 1 : 0);
        if (nested >= 0) {
            // The exchange also puts nested back to -1, so a later case would not check the index
            // again.
            EXPECT_EQ(DsMap_Get(std::exchange(nested, -1)), nullptr) << "the nested map went with its holder";
        }
        // Made from the cached map or from scratch, depending on the case. The contents must be
        // the same either way, with nothing left of the first event's values.
        const int32_t second = shaped(4, "b");
        EXPECT_EQ(MapContents(second), plain(4, "b")) << "the shape's keys only, in their order, with the new values";
        DestroyDsMap(second, false);
        // The second map was not changed, so it is cached even in the cases where the first was
        // thrown away.
        EXPECT_EQ(shape.cachedCount, 1);
        shaped(0, ""); // empties the cache for the next case; the teardown destroys it
    }

    // A reused map given an array keeps it alive through its proxy.
    DestroyDsMap(shaped(1, "a"), false);
    ASSERT_EQ(shape.cachedCount, 1);
    CWeakRef* watch = nullptr;
    RValue values[4] = {Num(1), Num(2), ArrayHoldingAStruct(&watch), Num(3)};
    // Takes the one cached map and refills it, this time with an array in place of the text. The
    // proxy has to be set up on the refill as well as on a new map.
    const int32_t holder = [&] {
        DsLock ds;
        return DsMap_CreateShaped(shape, values);
    }();
    // Drops the test's references, which leaves the map as the only holder of the array for the
    // collection below.
    for (RValue& v : values) Value_Free(&v);
    EXPECT_NE(DsMap_Get(holder)->Proxy(), nullptr);
    GC_RunCollection(GC_OLDEST_GENERATION);
    EXPECT_TRUE(IsAlive(watch)) << "held only by the reused map";
}

// A map its shape made is reused without a look at its keys as long as
// nothing changed it: every way of changing a map must say so, or a map a
// script changed would come back as the next event's. What only reads a
// map, or fails to change it, leaves it to the quick reuse.
TEST_F(DsTest, EveryChangeToAShapedMapEndsItsQuickReuse)
{
    DsMapShape& shape = EventShape();
    // Returns a pointer into the map's own entry, so it must be used before anything changes the
    // map. The key is needed only for the look-up and is freed at once.
    const auto entryValue = [](int32_t m, const char* key) {
        RValue k = Str(key);
        RValue* value = &DsMap_Get(m)->Find(&k)->value;
        Value_Free(&k);
        return value;
    };
    // A row marked true expects Unchanged() to turn false, even where the contents end up the
    // same. That only rules out the quick reuse: such a map may still be reused after its keys are
    // looked at.
    const struct {
        const char* what;
        std::function<void(int32_t)> use;
        bool changes;
    } cases[] = {
        {"ds_map_add of a new key", [](int32_t m) { Call("ds_map_add", {Map(m), Str("extra"), Num(1)}); }, true},
        {"ds_map_set of a key it holds", [](int32_t m) { Call("ds_map_set", {Map(m), Str("id"), Num(2)}); }, true},
        {"ds_map_set of a new key", [](int32_t m) { Call("ds_map_set", {Map(m), Str("extra"), Num(1)}); }, true},
        {"ds_map_set_pre", [](int32_t m) { Call("ds_map_set_pre", {Map(m), Str("id"), Num(7)}); }, true},
        {"ds_map_set_post", [](int32_t m) { Call("ds_map_set_post", {Map(m), Str("id"), Num(7)}); }, true},
        {"ds_map_replace of a key it holds", [](int32_t m) { Call("ds_map_replace", {Map(m), Str("port"), Num(5)}); }, true},
        {"ds_map_replace of a new key", [](int32_t m) { Call("ds_map_replace", {Map(m), Str("extra"), Num(5)}); }, true},
        {"ds_map_add_list", [](int32_t m) { Call("ds_map_add_list", {Map(m), Str("extra"), List(Create("ds_list_create"))}); }, true},
        {"ds_map_replace_map", [](int32_t m) { Call("ds_map_replace_map", {Map(m), Str("id"), Map(Create("ds_map_create"))}); }, true},
        {"ds_map_delete of a key it holds", [](int32_t m) { Call("ds_map_delete", {Map(m), Str("ip")}); }, true},
        {"ds_map_clear", [](int32_t m) { Call("ds_map_clear", {Map(m)}); }, true},
        {"ds_map_copy into it",
         [](int32_t m) {
             // The source is empty, so the copy leaves the map without any of its keys.
             const int32_t source = Create("ds_map_create");
             Call("ds_map_copy", {Map(m), Map(source)});
         },
         true},
        {"ds_map_read",
         [](int32_t m) {
             // Reads the map's own text back into it. The contents are the same as before, but the
             // entries were rebuilt.
             RValue text = Call("ds_map_write", {Map(m)});
             Call("ds_map_read", {Map(m), text});
         },
         true},
        {"a JSON text read into it", [](int32_t m) { DsMap_FromJsonText("{\"extra\":1}", m); }, true},
        {"the engine's service adding a value", [](int32_t m) { DsMap_AddReal(m, "extra", 1); }, true},
        {"the engine's service clearing it", [](int32_t m) { DsMap_Clear(m); }, true},
        {"the debugger's element setter, the value unchanged",
         [&](int32_t m) {
             RValue* slot = entryValue(m, "type");
             // The value is copied out first, so that the setter is not handed a pointer to the
             // slot it writes.
             const RValue same = *slot;
             DsMap_Get(m)->ReplaceSlot(slot, &same);
         },
         true},
        {"ds_map_add of a key it holds", [](int32_t m) { Call("ds_map_add", {Map(m), Str("id"), Num(9)}); }, false},
        {"ds_map_delete of a key it lacks", [](int32_t m) { Call("ds_map_delete", {Map(m), Str("extra")}); }, false},
        {"reads",
         [](int32_t m) {
             // Writing the map as text and listing its keys walk over all its entries, but leave
             // the map as its shape made it.
             for (const char* name : {"ds_map_find_first", "ds_map_find_last", "ds_map_size", "ds_map_keys_to_array", "ds_map_write"}) {
                 RValue result = Call(name, {Map(m)});
                 Value_Free(&result);
             }
             RValue found = Call("ds_map_find_value", {Map(m), Str("ip")});
             Value_Free(&found);
         },
         false},
        {"ds_map_copy from it", [](int32_t m) { Call("ds_map_copy", {Map(Create("ds_map_create")), Map(m)}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t map = EventMap(1, "a");
        ASSERT_TRUE(DsMap_Get(map)->Unchanged());
        c.use(map);
        EXPECT_EQ(DsMap_Get(map)->Unchanged(), !c.changes);
        DestroyDsMap(map, false);
        // Checked only for unchanged maps. A changed one may or may not be cached: a replaced
        // number still can be, an extra key cannot.
        if (!c.changes) {
            EXPECT_EQ(shape.cachedCount, 1);
        }
        const int32_t next = EventMap(4, "b");
        EXPECT_EQ(MapContents(next), PlainEventContents(4, "b")) << "the shape's keys only, in their order, with the new values";
        EXPECT_TRUE(DsMap_Get(next)->Unchanged()) << "a refilled map is as made";
        DestroyDsMap(next, false);
        EventMap(0, ""); // empties the cache for the next case; the teardown destroys it
    }

    // Values that keep a map from reuse keep it from the quick one too, in
    // a map made anew and in a cached one refilled.
    CWeakRef* watch = nullptr;
    RValue array = ArrayHoldingAStruct(&watch);
    for (const bool marked : {false, true}) {
        for (const bool refilled : {false, true}) {
            SCOPED_TRACE(std::string(marked ? "a marked list" : "an array") + (refilled ? ", refilled" : ", made"));
            if (refilled) DestroyDsMap(EventMap(1, "a"), false);
            // A refilled pass starts with the one map that was just destroyed into the cache, the
            // others with an empty cache, so both ways through DsMap_CreateShaped are covered.
            ASSERT_EQ(shape.cachedCount, refilled ? 1 : 0);
            RValue odd = array;
            if (marked) {
                odd = Num(Create("ds_list_create"));
                // The mark is a bit added to the value's kind. The value stays a number that holds
                // a list's index, but the map now owns that list.
                odd.kind |= DS_MARK_LIST;
            }
            RValue values[4] = {Num(1), Num(2), Str("a"), odd};
            const int32_t map = [&] {
                DsLock ds;
                return DsMap_CreateShaped(shape, values);
            }();
            // Only the text is released here. The array serves several passes and is freed after
            // the loops, and the marked list goes with the map that owns it.
            Value_Free(&values[2]);
            EXPECT_FALSE(DsMap_Get(map)->Unchanged());
            DestroyDsMap(map, false);
            EXPECT_EQ(shape.cachedCount, 0);
        }
    }
    Value_Free(&array);
}

// Two keys of one bucket: a script that takes the first key the map gives
// out, deletes it and adds it again holds the very names of the shape, but
// in another order, which the next event's map must not show. And a cache
// is freed with every structure.
TEST_F(DsTest, ShapedMapsWithTheirKeysInAnotherOrderAreNotReusedAndTheCacheGoesWithEverything)
{
    static RValue keys[2];
    static DsMapShape shape;
    // The shape's second key is a static string that points at this text, so partner must stay
    // alive and unmodified once it is found.
    static std::string partner;
    if (shape.count == 0) {
        Value_SetStaticString(&keys[0], "first");
        // The low eight bits of the hash select one of 256 buckets. Only keys that share a bucket
        // can change places when one is deleted and added again.
        const uint32_t bucket = DsMap_HashKey(&keys[0]) & 255;
        // Tries k0, k1, k2 and so on until a name falls into the bucket of "first". Finding one
        // ends the loop, as partner is then no longer empty.
        for (int32_t i = 0; partner.empty(); ++i) {
            RValue name = Str(("k" + std::to_string(i)).c_str());
            if ((DsMap_HashKey(&name) & 255) == bucket) partner = Value_GetStringText(&name);
            Value_Free(&name);
        }
        Value_SetStaticString(&keys[1], partner.c_str());
        shape.keys[0] = &keys[0];
        shape.keys[1] = &keys[1];
        shape.count = 2;
    }
    const auto shaped = [](double first, double second) {
        RValue values[2] = {Num(first), Num(second)};
        DsLock ds;
        return DsMap_CreateShaped(shape, values);
    };
    const std::string inOrder = "\"first\"=3;\"" + partner + "\"=4;";

    const int32_t map = shaped(1, 2);
    RValue first = Call("ds_map_find_first", {Map(map)});
    ASSERT_EQ(Describe(first), "\"first\"");
    RValue again = kit::Undefined();
    // Takes a reference of its own to the key the map gave out, so that the text outlives the
    // delete below. The key added later is then the same string and not just an equal one.
    Value_Assign(&again, &first);
    Value_Free(&first);
    Call("ds_map_delete", {Map(map), Str("first")});
    Call("ds_map_add", {Map(map), again, Num(1)});
    // The value 1 is back under "first", so keys and values are those the map was made with, and
    // only the order differs.
    EXPECT_EQ(MapContents(map), "\"" + partner + "\"=2;\"first\"=1;");
    DestroyDsMap(map, false);
    EXPECT_EQ(shape.cachedCount, 0);
    const int32_t next = shaped(3, 4);
    EXPECT_EQ(MapContents(next), inOrder);

    DestroyDsMap(next, false);
    ASSERT_EQ(shape.cachedCount, 1);
    Ds_DestroyAll();
    EXPECT_EQ(shape.cachedCount, 0);
    // The list of cached maps must be empty as well as its count, or the next map would be taken
    // from freed memory.
    EXPECT_EQ(shape.cached, nullptr);
    // The shape itself survives Ds_DestroyAll and can make maps again, in the original order.
    const int32_t made = shaped(3, 4);
    EXPECT_EQ(MapContents(made), inOrder);
}

// A cached map keeps its last text for the next event, whose text is most
// often the very same record: each map holds one reference to the text it
// shows, however the texts follow each other, and the cache's references go
// with the cache.
TEST_F(DsTest, ShapedMapsHoldOneReferenceToTheirTextThroughReuse)
{
    static RValue keys[2];
    static DsMapShape shape;
    if (shape.count == 0) {
        Value_SetStaticString(&keys[0], "ip");
        Value_SetStaticString(&keys[1], "port");
        shape.keys[0] = &keys[0];
        shape.keys[1] = &keys[1];
        shape.count = 2;
    }
    RValue peer = Str("peer");
    RValue other = Str("other");
    const auto shaped = [](const RValue& text, double port) {
        const RValue values[2] = {text, Num(port)};
        DsLock ds;
        return DsMap_CreateShaped(shape, values);
    };
    // Reads the count in the string record itself, so it covers the test's reference together with
    // those of maps in use and maps in the cache.
    const auto references = [](const RValue& text) { return text.str->refCount; };

    const int32_t first = shaped(peer, 1);
    // One reference is the test's and the other the map's.
    EXPECT_EQ(references(peer), 2);
    DestroyDsMap(first, false);
    ASSERT_EQ(shape.cachedCount, 1);
    // The same text twice, another, then the first again.
    const RValue* steps[] = {&peer, &peer, &other, &peer};
    double port = 2;
    for (const RValue* text : steps) {
        SCOPED_TRACE(port);
        // Built from the characters for comparison, and destroyed before the references are
        // counted.
        const int32_t plain = CreateDsMap(2, "ip", 0.0, Value_GetStringText(text), "port", port, nullptr);
        const int32_t map = shaped(*text, port++);
        EXPECT_EQ(MapContents(map), MapContents(plain));
        DestroyDsMap(plain, false);
        EXPECT_EQ(references(*text), 2) << "ours and the map's";
        EXPECT_EQ(references(text == &peer ? other : peer), 1) << "the other text is the caller's alone";
        DestroyDsMap(map, false);
        EXPECT_EQ(shape.cachedCount, 1);
    }
    // Two maps at once: the second is new and takes its own reference.
    const int32_t a = shaped(peer, 6);
    // The cache held one map and a has taken it, so this one is made anew. With the test's own
    // reference that makes three to the same text.
    const int32_t b = shaped(peer, 7);
    EXPECT_EQ(references(peer), 3);
    DestroyDsMap(a, false);
    DestroyDsMap(b, false);
    EXPECT_EQ(references(peer), 3) << "both cached maps keep it for their refill";
    // Frees the two cached maps and with them their references, which takes the count from 3 back
    // to the test's own 1.
    Ds_DestroyAll();
    EXPECT_EQ(shape.cachedCount, 0);
    EXPECT_EQ(references(peer), 1) << "the cache's references went with it";
    EXPECT_EQ(references(other), 1);
    Value_Free(&peer);
    Value_Free(&other);
}

} // namespace
