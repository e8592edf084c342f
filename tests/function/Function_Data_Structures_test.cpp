// The ds_* built-ins called by name: tables and references, lists, maps,
// grids, stacks, queues and priority queues.
#include "support/DsTestKit.h"

namespace {

using Args = std::vector<RValue>;

// Offsets are counted from ds_set_precision, so functions registered ahead of it do not matter.
// The rows cover 0 to 136, which makes the last one first + 137 - 1. The two calls at the end show
// that late rows lead to the functions their names promise.
TEST_F(DsTest, RegistrationPutsAllNamesInTheirOrderBehindTheSetPrecisionRow)
{
    const int32_t first = Function_Find("ds_set_precision");
    ASSERT_GE(first, 0);
    const struct {
        const char* name;
        int32_t offset;
    } rows[] = {
        {"ds_exists", 1},          {"ds_stack_create", 2},    {"ds_queue_create", 13},     {"ds_list_create", 25},
        {"ds_list_set_pre", 47},   {"ds_map_create", 48},     {"ds_map_read", 75},         {"ds_map_secure_load_buffer", 79},
        {"ds_priority_create", 80}, {"ds_grid_create", 96},   {"ds_grid_read", 135},       {"ds_grid_to_mp_grid", 136},
    };
    for (const auto& row : rows) EXPECT_EQ(Function_Find(row.name), first + row.offset) << row.name;
    EXPECT_EQ(std::string(g_BuiltinFunctions[first + 137 - 1].name), "ds_grid_to_mp_grid");
    // A max of 0 means that the map table has had no entry so far, so this check needs to run
    // before maps are created in the process.
    EXPECT_EQ(Error("ds_map_secure_save", {Num(0), Str("f")}), "ds_map_secure_save argument 1 invalid reference to (ds_map) - requested 0 max is 0");
    EXPECT_EQ(Error("ds_grid_to_mp_grid", {Num(0), Num(0)}), "ds_grid_to_mp_grid :: Invalid source or destination grid");
}

// With 0, 1 and 2 taken and 1 destroyed, the next list gets 1 and the one after it 3, since no gap
// is left. The same happens with 2 later on. Indices 4 to 15 then fill the first sixteen slots.
TEST_F(DsTest, TheLowestFreeIndexIsReusedAndATableOnlyGrows)
{
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Create("ds_list_create"), i);
    Call("ds_list_destroy", {List(1)});
    EXPECT_EQ(Create("ds_list_create"), 1);
    EXPECT_EQ(Create("ds_list_create"), 3);
    // Destroying twice is silent for lists.
    Call("ds_list_destroy", {List(2)});
    EXPECT_EQ(Error("ds_list_destroy", {List(2)}), "");
    EXPECT_EQ(Create("ds_list_create"), 2);
    for (int32_t i = 4; i < 16; ++i) EXPECT_EQ(Create("ds_list_create"), i);
    // Read before the next create because an earlier test in the process may have grown the table
    // already. In that case the capacity must stay as it is; otherwise 16 becomes 32.
    const int32_t capacity = g_DsLists.capacity;
    EXPECT_EQ(Create("ds_list_create"), 16);
    EXPECT_EQ(g_DsLists.capacity, capacity > 16 ? capacity : 32) << "the seventeenth list grows the table by 16";
}

// Code 1 asks for maps and code 2 for lists. A reference must match the code, so list 0 is no map
// even though a map 0 exists, while a plain number is accepted for either. With lists 0 to 3
// alive, 3.9 is cut to 3 and found; rounded to 4 it would be missing. An undefined id gives false
// and no error.
TEST_F(DsTest, ExistsTestsTheTableOfTheTypeCode)
{
    for (int32_t i = 0; i < 4; ++i) Create("ds_list_create");
    Create("ds_map_create");
    const struct {
        RValue id;
        int32_t type;
        const char* expected;
    } cases[] = {
        {kit::Undefined(), 2, "false"}, {List(0), 1, "false"}, {List(0), 2, "true"}, {Num(3.9), 2, "true"},
        {Num(4), 2, "false"},           {Num(-1), 2, "false"}, {Num(0), 7, "false"}, {Map(0), 1, "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Result("ds_exists", {c.id, Num(c.type)}), c.expected) << Describe(c.id) << " type " << c.type;
}

// An index past the end and the index of a destroyed list give the same message. Its "max" is the
// table's count and not the highest live index, which is why destroying the last list does not
// lower it.
TEST_F(DsTest, ReferenceErrorsNameTheTablesAndTheRequest)
{
    for (int32_t i = 0; i < 3; ++i) Create("ds_list_create");
    Create("ds_map_create");
    // The table's count never shrinks: earlier tests of this process count.
    const int32_t count = g_DsLists.count;
    Call("ds_list_destroy", {List(count - 1)});
    EXPECT_EQ(Error("ds_list_find_value", {Num(count), Num(0)}),
              "ds_list_find_value argument 1 invalid reference to (ds_list) - requested " + std::to_string(count) + " max is " + std::to_string(count));
    EXPECT_EQ(Error("ds_list_find_value", {Num(count - 1), Num(0)}),
              "ds_list_find_value argument 1 invalid reference to (ds_list) - requested " + std::to_string(count - 1) + " max is " +
                  std::to_string(count));
    // The kind of the reference is checked before its index: map 0 exists, yet a list reference
    // with index 0 is refused.
    EXPECT_EQ(Error("ds_map_size", {List(0)}), "ds_map_size argument 1 incorrect type (ds_list) expecting a ds_map");
    // Unlike a list, a stack that was already destroyed raises an error when it is destroyed
    // again.
    Call("ds_stack_destroy", {kit::Ref(REFTYPE_DS_STACK, Create("ds_stack_create"))});
    EXPECT_NE(Error("ds_stack_destroy", {kit::Ref(REFTYPE_DS_STACK, 0)}).find("invalid reference to (ds_stack)"), std::string::npos);
}

// Three ways to write outside a list differ on purpose in their outcome: a plain set prints a
// warning and stores nothing, the pre and post forms raise an error, and replace raises one even
// for a positive index because it does not grow the list.
TEST_F(DsTest, ListSetWarnsOnANegativePositionWhileItsPreAndPostFormsRaise)
{
    const int32_t l = Create("ds_list_create");
    ConsoleCapture capture;
    Call("ds_list_set", {List(l), Num(-1), Num(7)});
    EXPECT_NE(capture.Output().find("LIST 0 index is negative (-1)\n"), std::string::npos) << capture.Output();
    EXPECT_EQ(Result("ds_list_size", {List(l)}), "0");
    EXPECT_EQ(Error("ds_list_set_pre", {List(l), Num(-1), Num(7)}), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Error("ds_list_set_post", {List(l), Num(-1), Num(7)}), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Error("ds_list_replace", {List(l), Num(9), Num(7)}), "ds_list_replace :: Trying to access an out-of-bounds index [| 9]");

    // Writing position 5 of an empty list makes it six long and fills positions 0 to 4 with the
    // number 0. Afterwards the post form returns the value it replaced, "x", and the pre form the
    // value it stored, 8.
    Call("ds_list_set", {List(l), Num(5), Str("x")});
    EXPECT_EQ(Result("ds_list_size", {List(l)}), "6");
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Result("ds_list_find_value", {List(l), Num(i)}), "0") << i;
    EXPECT_EQ(Result("ds_list_set_post", {List(l), Num(5), Num(7)}), "\"x\"");
    EXPECT_EQ(Result("ds_list_set_pre", {List(l), Num(5), Num(8)}), "8");
    EXPECT_EQ(Result("ds_list_find_value", {List(l), Num(5)}), "8");
}

// The string keeps its type through the sort and stands behind both numbers in ascending order, so
// the descending order is "10", 3, 2. The table of cases below relies on that order.
TEST_F(DsTest, ListElementsReadBackByPositionAndSearch)
{
    const int32_t l = Create("ds_list_create");
    Call("ds_list_add", {List(l), Num(3), Str("10"), Num(2)});
    Call("ds_list_sort", {List(l), kit::Bool(true)});
    const char* sorted[] = {"2", "3", "\"10\""};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Result("ds_list_find_value", {List(l), Num(i)}), sorted[i]) << i;
    Call("ds_list_sort", {List(l), kit::Bool(false)});
    EXPECT_EQ(Result("ds_list_find_value", {List(l), Num(0)}), "\"10\"");

    // The list has three elements, so -1 and 3 are the first positions outside it and read as
    // undefined. The search for 3.000000001 still finds the 3 at position 1, which shows that
    // numbers are compared with a tolerance.
    const struct {
        const char* name;
        Args args;
        const char* expected;
    } cases[] = {
        {"ds_list_find_value", {List(l), Num(-1)}, "undefined"},
        {"ds_list_find_value", {List(l), Num(3)}, "undefined"},
        {"ds_list_find_index", {List(l), Num(3.000000001)}, "1"},
        {"ds_list_find_index", {List(l), Num(4)}, "-1"},
        {"ds_list_mark_as_map", {List(l), Num(3)}, "-1"},
        {"ds_list_is_list", {List(l), Num(3)}, "undefined"},
        {"ds_list_empty", {List(l)}, "0"},
    };
    // The index 1 % size picks the second argument for the failure text, and the first one when
    // the call has just one, since 1 % 1 is 0.
    for (const auto& c : cases) EXPECT_EQ(Result(c.name, c.args), c.expected) << c.name << " " << Describe(c.args[1 % c.args.size()]);

    // Inserting at 3, the current size, appends. Position 5 then lies beyond the new size of 4 and
    // is ignored. Deleting position 0 leaves 3, 2, "end".
    Call("ds_list_insert", {List(l), Num(3), Str("end")});
    Call("ds_list_insert", {List(l), Num(5), Str("past")});
    Call("ds_list_delete", {List(l), Num(0)});
    EXPECT_EQ(Result("ds_list_size", {List(l)}), "3");
    EXPECT_EQ(Result("ds_list_find_value", {List(l), Num(2)}), "\"end\"");
}

// The list mark and the map mark are independent: setting the second does not clear the first, and
// each marking call returns the element's value, 4.
TEST_F(DsTest, BothMarksStayOnAnElementAndAReadGivesThePlainNumber)
{
    const int32_t l = Create("ds_list_create");
    Call("ds_list_add", {List(l), Num(4)});
    EXPECT_EQ(Result("ds_list_mark_as_list", {List(l), Num(0)}), "4");
    EXPECT_EQ(Result("ds_list_mark_as_map", {List(l), Num(0)}), "4");
    EXPECT_EQ(Result("ds_list_is_list", {List(l), Num(0)}), "true");
    EXPECT_EQ(Result("ds_list_is_map", {List(l), Num(0)}), "true");
    RValue plain = Call("ds_list_find_value", {List(l), Num(0)});
    // The kind field is compared as it is, so a mark still attached to the value read would fail
    // here.
    EXPECT_EQ(plain.kind, VALUE_REAL);
    EXPECT_EQ(Result("ds_list_set_post", {List(l), Num(0), Num(1)}), "4") << "the previous value as stored";
}

// The steps build on each other, so their order is part of the test. Add returns 1 when it stored
// and 0 when the key was taken. Replace returns 1 when it found the key and 0 when it had to add
// it. The real 1, true and the int32 1 are one key, while the string "1" is another, so the map
// ends with a, b, 1, "1" and c: five entries. For the missing key "c" the post form has no old
// value and returns the new one.
TEST_F(DsTest, MapAddNeverReplacesAndReplaceAddsWhatIsMissing)
{
    const int32_t m = Create("ds_map_create");
    const struct {
        const char* name;
        Args args;
        const char* expected;
    } steps[] = {
        {"ds_map_add", {Map(m), Str("a"), Num(1)}, "1"},
        {"ds_map_add", {Map(m), Str("a"), Num(2)}, "0"},
        {"ds_map_find_value", {Map(m), Str("a")}, "1"},
        {"ds_map_replace", {Map(m), Str("a"), Num(2)}, "1"},
        {"ds_map_replace", {Map(m), Str("b"), Num(3)}, "0"},
        {"ds_map_find_value", {Map(m), Str("b")}, "3"},
        {"ds_map_add", {Map(m), Num(1), Str("one")}, "1"},
        {"ds_map_add", {Map(m), kit::Bool(true), Str("true")}, "0"},
        {"ds_map_add", {Map(m), kit::Int32(1), Str("int")}, "0"},
        {"ds_map_add", {Map(m), Str("1"), Str("text")}, "1"},
        {"ds_map_set_post", {Map(m), Str("a"), Num(5)}, "2"},
        {"ds_map_set_post", {Map(m), Str("c"), Num(6)}, "6"},
        {"ds_map_set_pre", {Map(m), Str("c"), Num(7)}, "7"},
        {"ds_map_size", {Map(m)}, "5"},
        {"ds_map_exists", {Map(m), Str("zz")}, "0"},
        {"ds_map_find_next", {Map(m), Str("zz")}, "undefined"},
    };
    for (const auto& s : steps) EXPECT_EQ(Result(s.name, s.args), s.expected) << s.name << " " << Describe(s.args[1]);
    EXPECT_EQ(Error("ds_map_set", {Map(m), kit::Make(VALUE_VEC3), Num(1)}), "Illegal key type for ds_map");
}

// The refused calls must store nothing. The later ds_map_add_map with the same key "k" relies on
// it, because its result of 1 means that the key was still free.
TEST_F(DsTest, NestedMapAndListArgumentsAreChecked)
{
    const int32_t m = Create("ds_map_create");
    const int32_t inner = Create("ds_map_create");
    const int32_t l = Create("ds_list_create");
    EXPECT_EQ(Error("ds_map_replace_map", {Map(m), Str("k"), Map(m)}), "Unable to use same map for replace");
    EXPECT_EQ(Error("ds_map_replace_map", {Map(m), Str("k"), Num(99)}), "Invalid map index for value");
    EXPECT_EQ(Error("ds_map_replace_list", {Map(m), Str("k"), Num(l + 1)}), "Invalid list index for value");
    EXPECT_EQ(Error("ds_map_add_map", {Map(m), Str("k"), Map(m)}), "Unable to use same map for add");
    EXPECT_EQ(Result("ds_map_add_map", {Map(m), Str("k"), Map(inner)}), "1");
    EXPECT_EQ(Result("ds_map_is_map", {Map(m), Str("k")}), "true");
    EXPECT_EQ(Result("ds_map_is_list", {Map(m), Str("k")}), "false");
    EXPECT_EQ(Result("ds_map_find_value", {Map(m), Str("k")}), "ref 2000002 1") << "the plain reference, no mark";
    EXPECT_EQ(Result("ds_map_add_list", {Map(m), Str("l"), List(l)}), "1");
    // The destroy also takes the map and the list that were added with their marks, so both must
    // be gone from their tables. Destroying the outer map a second time prints a message and
    // raises no error.
    Call("ds_map_destroy", {Map(m)});
    EXPECT_EQ(Result("ds_exists", {Map(inner), Num(1)}), "false");
    EXPECT_EQ(Result("ds_exists", {List(l), Num(2)}), "false");
    ConsoleCapture capture;
    Call("ds_map_destroy", {Map(m)});
    EXPECT_NE(capture.Output().find("ds_map_destroy::Attempting to destroy a dsmap that is already null at index 0\n"), std::string::npos)
        << capture.Output();
}

TEST_F(DsTest, KeysAndValuesGoToANewOrAGivenArray)
{
    // One bucket makes the order predictable, which the array, first, last, next and previous
    // checks below depend on.
    const int32_t m = Create("ds_map_create", {Num(1)});
    EXPECT_EQ(Result("ds_map_keys_to_array", {Map(m)}), "[]");
    Call("ds_map_add", {Map(m), Str("x"), Num(1)});
    Call("ds_map_add", {Map(m), Str("y"), Num(2)});
    Call("ds_map_add", {Map(m), Str("z"), Num(3)});
    RValue given = kit::Undefined();
    // The array starts with two items of its own to show that keys are appended behind what is
    // there, and that the given array is also the result.
    Array_MakeEmptyValue(&given, g_GlobalObject);
    RValue seven = Num(7), eight = Num(8);
    Array_SetElement(&given, &seven, nullptr, 0);
    Array_SetElement(&given, &eight, nullptr, 1);
    EXPECT_EQ(Result("ds_map_keys_to_array", {Map(m), given}), "[7,8,\"x\",\"y\",\"z\"]") << "a 1-bucket map keeps insertion order";
    EXPECT_EQ(Result("ds_map_values_to_array", {Map(m)}), "[1,2,3]");
    EXPECT_EQ(Error("ds_map_keys_to_array", {Map(m), Str("x")}), "expected array got string\n");
    EXPECT_EQ(Result("ds_map_find_first", {Map(m)}), "\"x\"");
    EXPECT_EQ(Result("ds_map_find_last", {Map(m)}), "\"z\"");
    // Walking does not wrap around: there is nothing after the last key or before the first.
    EXPECT_EQ(Result("ds_map_find_next", {Map(m), Str("z")}), "undefined");
    EXPECT_EQ(Result("ds_map_find_previous", {Map(m), Str("x")}), "undefined");
    EXPECT_EQ(Result("ds_map_find_previous", {Map(m), Str("z")}), "\"y\"");
    EXPECT_EQ(g_DsMaps.At(Create("ds_map_create", {Num(64)}))->BucketCount(), 64);
    EXPECT_EQ(g_DsMaps.At(Create("ds_map_create", {Num(64), Num(1)}))->BucketCount(), 256);
}

TEST_F(DsTest, GridSizesAreCheckedOnCreateAndResize)
{
    EXPECT_EQ(Error("ds_grid_create", {Num(-1), Num(5)}), "ds_grid_create :: invalid ds_grid size (-1, 5)");
    // 65536 times 65536 is 2 to the power of 32, one more than an unsigned 32-bit cell count can
    // hold, so the product would wrap to 0 if it were not checked.
    EXPECT_EQ(Error("ds_grid_create", {Num(65536), Num(65536)}), "ds_grid_create :: ds_grid too large (65536, 65536)");
    // A side of 0 is allowed, and the other side keeps its value. The shuffle further down then
    // has to cope with a grid that has no cells.
    const int32_t g = Create("ds_grid_create", {Num(0), Num(5)});
    EXPECT_EQ(Result("ds_grid_width", {Grid(g)}), "0");
    EXPECT_EQ(Result("ds_grid_height", {Grid(g)}), "5");
    // The product of -2 and -2 is a harmless looking 4, so the sides have to be tested one by one
    // and not through the cell count.
    EXPECT_EQ(Error("ds_grid_resize", {Grid(g), Num(-2), Num(-2)}), "ds_grid_resize :: invalid ds_grid size (-2, -2)");
    Call("ds_grid_shuffle", {Grid(g)});
    EXPECT_EQ(Result("ds_grid_width", {Grid(g)}), "0") << "a refused resize changes nothing";
}

// Switching the handlers changes only whether a warning is printed. Reads outside still give
// undefined and writes outside still store nothing.
TEST_F(DsTest, GridAccessWarnsOutsideTheGridUntilReleaseModeAndAgainAfter)
{
    const int32_t g = Create("ds_grid_create", {Num(3), Num(2)});
    const std::string reading = "Grid 0, index out of bounds reading [3,0] - size is [3,2]\n";
    const std::string writing = "Grid 0, index out of bounds writing [0,2] - size is [3,2]\n";
    // Ends on true so that the warnings are active again for the tests that follow and expect
    // them.
    for (bool boundsTests : {true, false, true}) {
        DsGrid_SelectAccessHandlers(boundsTests);
        // Made anew in every round, so a warning from the round before cannot count for this one.
        ConsoleCapture capture;
        EXPECT_EQ(Result("ds_grid_get", {Grid(g), Num(3), Num(0)}), "undefined");
        Call("ds_grid_set", {Grid(g), Num(0), Num(2), Num(9)});
        EXPECT_EQ(capture.Output().find(reading) != std::string::npos, boundsTests) << capture.Output();
        EXPECT_EQ(capture.Output().find(writing) != std::string::npos, boundsTests) << capture.Output();
        // The region covers all six cells; a 9 stored in a wrong place would show up in the sum.
        EXPECT_EQ(Result("ds_grid_get_sum", {Grid(g), Num(0), Num(0), Num(2), Num(1)}), "0") << "nothing stored outside";
    }
    Call("ds_grid_set", {Grid(g), Num(1), Num(1), Num(2)});
    EXPECT_EQ(Result("ds_grid_set_post", {Grid(g), Num(1), Num(1), Num(5)}), "2");
    EXPECT_EQ(Result("ds_grid_set_pre", {Grid(g), Num(1), Num(1), Num(6)}), "6");
    EXPECT_EQ(Result("ds_grid_get", {Grid(g), Num(1), Num(1)}), "6");
}

// Adding joins two strings and sums two numbers, but when the kinds differ the new value simply
// takes the cell: "a" plus 2 is 2, and 3 plus "b" is "b". Multiplying leaves the cell as it was
// when either side is a string.
TEST_F(DsTest, CellActionsFollowTheKindsOfCellAndValue)
{
    const struct {
        const char* builtin;
        RValue cell;
        RValue value;
        const char* expected;
    } cases[] = {
        {"ds_grid_add", Str("a"), Num(2), "2"},       {"ds_grid_add", Str("a"), Str("b"), "\"ab\""}, {"ds_grid_add", Num(3), Str("b"), "\"b\""},
        {"ds_grid_add", Num(3), Num(4), "7"},         {"ds_grid_multiply", Str("a"), Num(2), "\"a\""}, {"ds_grid_multiply", Num(3), Str("2"), "3"},
        {"ds_grid_multiply", Num(3), kit::Bool(true), "3"},
    };
    const int32_t g = Create("ds_grid_create", {Num(1), Num(1)});
    for (const auto& c : cases) {
        // Sets the cell afresh for each row, since the action before has changed it.
        Call("ds_grid_set", {Grid(g), Num(0), Num(0), c.cell});
        Call(c.builtin, {Grid(g), Num(0), Num(0), c.value});
        EXPECT_EQ(Result("ds_grid_get", {Grid(g), Num(0), Num(0)}), c.expected) << c.builtin << " " << Describe(c.cell);
    }
    const int32_t big = Create("ds_grid_create", {Num(5), Num(5)});
    ConsoleCapture capture;
    // Column 5 is the first one outside a grid of width 5. The message names grid 1 because the
    // one-cell grid above took index 0.
    Call("ds_grid_add", {Grid(big), Num(5), Num(0), Num(1)});
    EXPECT_NE(capture.Output().find("Grid 1, index out of bounds writing [5,0] - size is [5,5]\n"), std::string::npos) << capture.Output();
}

// Disk and rectangle treat strings differently. The disk skips the "7" and averages (2 + 4 + 0 +
// 0) / 4 = 1.5. The rectangle converts it and gets (2 + 7 + 4 + 0) / 4 = 3.25.
TEST_F(DsTest, GridStatisticsAndSearchesWalkColumnByColumn)
{
    const int32_t g = Create("ds_grid_create", {Num(4), Num(4)});
    Call("ds_grid_set", {Grid(g), Num(1), Num(1), Num(2)});
    Call("ds_grid_set", {Grid(g), Num(1), Num(2), Str("7")});
    Call("ds_grid_set", {Grid(g), Num(2), Num(1), Num(4)});
    // The disk of radius 0.5 around (1.5, 1.5) holds no cell centre; radius
    // 1 around (1, 1) holds (1,1), (1,2), (2,1), (0,1) and (1,0).
    EXPECT_EQ(Result("ds_grid_get_disk_mean", {Grid(g), Num(1), Num(1), Num(1)}), "1.5") << "the string is skipped; zeros count";
    EXPECT_EQ(Result("ds_grid_get_mean", {Grid(g), Num(1), Num(1), Num(2), Num(2)}), "3.25") << "\"7\" converts";
    Call("ds_grid_set", {Grid(g), Num(2), Num(2), Num(0)});
    const int32_t three = Create("ds_grid_create", {Num(3), Num(1)});
    Call("ds_grid_set", {Grid(three), Num(0), Num(0), Num(2)});
    Call("ds_grid_set", {Grid(three), Num(1), Num(0), Str("7")});
    Call("ds_grid_set", {Grid(three), Num(2), Num(0), Num(4)});
    // The disk covers all three cells, but the string counts neither in the sum nor in the number
    // of cells: (2 + 4) / 2 = 3.
    EXPECT_EQ(Result("ds_grid_get_disk_mean", {Grid(three), Num(1), Num(0), Num(1)}), "3");
    ConsoleCapture capture;
    // In a mixed region the string wins over the larger number of cells holding numbers, and it is
    // returned as a string.
    EXPECT_EQ(Result("ds_grid_get_max", {Grid(three), Num(0), Num(0), Num(2), Num(0)}), "\"7\"");
    EXPECT_EQ(capture.Output(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    // Turns off the warning about mixed kinds; the result must stay the same.
    g_DsGridDebugChecks = false;
    capture.Clear();
    EXPECT_EQ(Result("ds_grid_get_max", {Grid(three), Num(0), Num(0), Num(2), Num(0)}), "\"7\"");
    EXPECT_EQ(capture.Output(), "");

    // The 9 is at (1,3) and at (2,0). Going column by column meets (1,3) first, whereas going row
    // by row would give (2,0). The first search also passes its corners in reverse order, which
    // must not matter.
    const int32_t search = Create("ds_grid_create", {Num(4), Num(4)});
    Call("ds_grid_set", {Grid(search), Num(1), Num(3), Num(9)});
    Call("ds_grid_set", {Grid(search), Num(2), Num(0), Num(9)});
    EXPECT_EQ(Result("ds_grid_value_x", {Grid(search), Num(3), Num(3), Num(0), Num(0), Num(9)}), "1");
    EXPECT_EQ(Result("ds_grid_value_y", {Grid(search), Num(0), Num(0), Num(3), Num(3), Num(9)}), "3");
    // Searches column 0 alone, which holds no 9.
    EXPECT_EQ(Result("ds_grid_value_exists", {Grid(search), Num(0), Num(0), Num(0), Num(3), Num(9)}), "0");
}

TEST_F(DsTest, GridRegionsCopyWithoutRepeatingAndRowsSortByAColumn)
{
    const int32_t g = Create("ds_grid_create", {Num(4), Num(1)});
    for (int32_t x = 0; x < 3; ++x) Call("ds_grid_set", {Grid(g), Num(x), Num(0), Num(x + 1)});
    // Source and target overlap by two cells. Copying from left to right in place would read cells
    // it had just written and fill the row with 1, 1, 1, 1.
    Call("ds_grid_set_grid_region", {Grid(g), Grid(g), Num(0), Num(0), Num(2), Num(0), Num(1), Num(0)});
    const char* shifted[] = {"1", "1", "2", "3"};
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Result("ds_grid_get", {Grid(g), Num(x), Num(0)}), shifted[x]) << x;

    const int32_t rows = Create("ds_grid_create", {Num(2), Num(3)});
    const double keys[] = {2, 9, 5};
    for (int32_t y = 0; y < 3; ++y) {
        Call("ds_grid_set", {Grid(rows), Num(0), Num(y), Num(keys[y])});
        // Column 1 remembers the original row, so the sorted order can be read from it. The keys
        // 9, 5, 2 come from rows 1, 2 and 0.
        Call("ds_grid_set", {Grid(rows), Num(1), Num(y), Num(y)});
    }
    Call("ds_grid_sort", {Grid(rows), Num(0), kit::Bool(false)});
    const char* order[] = {"1", "2", "0"};
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(Result("ds_grid_get", {Grid(rows), Num(1), Num(y)}), order[y]) << y;
    // Shrinking drops the cells outside, and growing again must not bring them back: (1,1) held 2
    // before and reads 0 now, while (0,0) keeps its 9.
    Call("ds_grid_resize", {Grid(rows), Num(1), Num(1)});
    Call("ds_grid_resize", {Grid(rows), Num(2), Num(2)});
    EXPECT_EQ(Result("ds_grid_get", {Grid(rows), Num(0), Num(0)}), "9");
    EXPECT_EQ(Result("ds_grid_get", {Grid(rows), Num(1), Num(1)}), "0");
}

// Each row works on what the rows before left behind. Taking from an empty stack or queue gives
// undefined, but ds_priority_delete_max on an empty queue gives 0. With equal priorities of 5, "a"
// comes out before "b" because it was added first. Changing the priority of the unknown "zz" does
// not add it, so only "c" remains and the size is 1.
TEST_F(DsTest, StacksQueuesAndPriorityQueuesHandBackTheirValues)
{
    const RValue s = kit::Ref(REFTYPE_DS_STACK, Create("ds_stack_create"));
    const RValue q = kit::Ref(REFTYPE_DS_QUEUE, Create("ds_queue_create"));
    const RValue p = kit::Ref(REFTYPE_DS_PRIORITY, Create("ds_priority_create"));
    const struct {
        const char* name;
        Args args;
        const char* expected;
    } steps[] = {
        {"ds_stack_pop", {s}, "undefined"},
        {"ds_stack_push", {s, Num(1), Num(2), Num(3)}, "undefined"},
        {"ds_stack_pop", {s}, "3"},
        {"ds_stack_top", {s}, "2"},
        {"ds_stack_pop", {s}, "2"},
        {"ds_stack_size", {s}, "1"},
        {"ds_queue_dequeue", {q}, "undefined"},
        {"ds_queue_enqueue", {q, Str("a"), Str("b")}, "undefined"},
        {"ds_queue_head", {q}, "\"a\""},
        {"ds_queue_tail", {q}, "\"b\""},
        {"ds_queue_dequeue", {q}, "\"a\""},
        {"ds_queue_size", {q}, "1"},
        {"ds_priority_delete_max", {p}, "0"},
        {"ds_priority_find_max", {p}, "undefined"},
        {"ds_priority_add", {p, Str("a"), Num(5)}, "undefined"},
        {"ds_priority_add", {p, Str("b"), Num(5)}, "undefined"},
        {"ds_priority_add", {p, Str("c"), Num(1)}, "undefined"},
        {"ds_priority_find_min", {p}, "\"c\""},
        {"ds_priority_find_priority", {p, Str("b")}, "5"},
        {"ds_priority_delete_max", {p}, "\"a\""},
        {"ds_priority_delete_max", {p}, "\"b\""},
        {"ds_priority_change_priority", {p, Str("zz"), Num(9)}, "undefined"},
        {"ds_priority_size", {p}, "1"},
        {"ds_priority_empty", {p}, "0"},
    };
    for (const auto& step : steps) EXPECT_EQ(Result(step.name, step.args), step.expected) << step.name;
}

TEST_F(DsTest, ADequeuedStringIsHeldOnlyByTheResult)
{
    const RValue q = kit::Ref(REFTYPE_DS_QUEUE, Create("ds_queue_create"));
    RValue text = Str("moved");
    // Kept to show that the same string record travels through the queue and that its text is not
    // duplicated.
    RefString* record = text.str;
    Call("ds_queue_enqueue", {q, text});
    RValue out = Call("ds_queue_dequeue", {q});
    EXPECT_EQ(out.str, record);
    // The single share belongs to out, which is released below. The local text must not be freed
    // as well, because its share went into the queue.
    EXPECT_EQ(record->refCount, 1) << "the queue gave its share to the result";
    Value_Free(&out);
}

} // namespace
