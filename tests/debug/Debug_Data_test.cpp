// The debugger's data encoding in this process: values, pages of the data
// structures, element setting, handles, and requests naming what is not
// there (answered absent, never followed).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/ObjectBase.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "debug/DebuggerClient.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/OffscreenGraphics.h"
#include "support/Support_Data_Structures.h"

namespace debug_data_test {

using debugger_client::ReplyReader;

// Stands where a page's total would stand when the structure does not exist, so a missing list
// differs from an empty one, which answers 0. The requests below also use the same bits as -1, for
// a start or a surface.
constexpr uint32_t kAbsent = 0xFFFFFFFF;

// Takes only the used part of the buffer, not its allocated size. The braces pick the vector's
// range constructor here, because pointers do not convert to bytes.
std::vector<uint8_t> BytesOf(const IBuffer& buffer) { return {buffer.m_pData, buffer.m_pData + buffer.m_UsedSize}; }

// A real value: its kind word, then the number.
double RealOf(ReplyReader& reply)
{
    // A wrong kind only records a failure; the 8 bytes of the number are read all the same.
    EXPECT_EQ(reply.Word(), 0u);
    return reply.F64();
}

// The bytes a request carries after its 16-byte header.
class Payload {
public:
    // The header stays zero because Answer hands the command over separately.
    Payload() : m_bytes(16, 0) {}
    // Returns the payload itself, so one expression can chain words, a number and a text in the
    // order they go into the packet.
    Payload& Words(std::initializer_list<uint32_t> words)
    {
        for (uint32_t word : words) Put(&word, 4);
        return *this;
    }
    Payload& Real(double d)
    {
        Put(&d, 8);
        return *this;
    }
    Payload& Text(const std::string& text)
    {
        // The length counts the closing zero: "hi" goes as 3, then h, i and 0.
        Words({uint32_t(text.size() + 1)});
        Put(text.c_str(), text.size() + 1);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    // Appends raw bytes in the machine's own order and without padding, so whatever follows a text
    // may start at an odd offset.
    void Put(const void* data, size_t n)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
    }
    std::vector<uint8_t> m_bytes;
};

// The reply a data request gets.
std::vector<uint8_t> Answer(int32_t command, const Payload& payload)
{
    IBuffer reply(256, BUFFER_GROW, 1);
    // The payload belongs to the caller and outlives the request made over its bytes.
    DebugRequest request(payload.Bytes().data(), int32_t(payload.Bytes().size()));
    // True means that the command was handled. A request that names something missing also gives
    // true; its absence shows in the reply's words alone.
    EXPECT_TRUE(Debug_ReadDataRequest(command, &reply, request));
    // The bytes are copied out because the buffer ends with this function.
    return std::vector<uint8_t>(reply.m_pData, reply.m_pData + reply.m_UsedSize);
}

RValue Real(double d)
{
    RValue v;
    Value_InitReal(&v, d);
    return v;
}

class DebugData : public ::testing::Test {
protected:
    // Structures and handles are global to the process. Without this, what one test leaves would
    // reach the next: the element test expects that there is no priority queue at index 0, though
    // the page test creates one.
    void TearDown() override
    {
        Ds_DestroyAll();
        Debug_ClearHandles();
    }
    // Claims a slot first and then fills it. The tests do not delete the structure themselves;
    // they leave it to the table.
    template <typename T> static int32_t Put(DsTable<T>& table, T* structure)
    {
        const int32_t index = table.AllocIndex();
        table.Put(index, structure);
        return index;
    }
    // Each element equals its position, so a value read back tells which position it came from.
    // ListOf(3) holds 0, 1, 2.
    static int32_t ListOf(int32_t n)
    {
        const int32_t index = DsList_Create();
        for (int32_t i = 0; i < n; ++i) DsList_AddReal(index, i);
        return index;
    }
    // Adds 0 to n - 1 through the given member function. The order of adding decides what the ends
    // hold: of five elements, 4 is the top of a stack and 0 the head of a queue.
    template <typename T> static int32_t Filled(DsTable<T>& table, int32_t n, void (T::*add)(const RValue*))
    {
        T* structure = new T();
        for (int32_t i = 0; i < n; ++i) {
            // This value ends with each pass of the loop, so later reads rely on the structure
            // having taken the value and not its address.
            const RValue v = Real(i);
            (structure->*add)(&v);
        }
        return Put(table, structure);
    }
};

// Values that own no memory are compared byte for byte from a table. The real string comes after
// it, since its copy has to be freed.
TEST_F(DebugData, ValuesGoAsTheirKindWordAndPayload)
{
    struct Case {
        const char* name;
        RValue value;
        std::vector<uint8_t> expected;
    };
    // Joins pieces of memory, each given by address and size, into the expected bytes. Taking
    // addresses is why the numbers below are named constants.
    const auto bytes = [](std::initializer_list<std::pair<const void*, size_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& [data, n] : parts) out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return out;
    };
    const uint32_t kReal = 0, kBool = 13, kString = 1, kInt32 = 7, kInt64 = 10, kRef = 15, kUndefined = 5, kUnset = 0xFFFFFF, kObject = 6;
    // A bool travels as an 8-byte real, so true is kind 13 followed by 1.0 and not by a single
    // byte.
    const double half = 2.5, one = 1.0;
    const int32_t minus7 = -7, zero = 0;
    // This number needs more than 32 bits, so a writer that sent only the low word of an int64 or
    // a reference would fail.
    const uint64_t big = 0x123456789ABCull, noHandle = 0;
    // Six characters of "<null>" and the closing zero.
    const uint32_t nullLength = 7;
    RValue real = Real(2.5), boolean, int32, int64, ref, undefined, unset, textless, object;
    Value_InitBool(&boolean, true);
    // Every flag is set on purpose, and the expected kind word is still a plain 7.
    int32.kind = VALUE_INT32, int32.flags = VALUE_FLAGS_ALL, int32.i32 = -7;
    int64.kind = VALUE_INT64, int64.flags = 0, int64.i64 = int64_t(big);
    ref.kind = VALUE_REF, ref.flags = 0, ref.payload = big;
    Value_InitUndefined(&undefined);
    Value_InitUnset(&unset);
    textless.kind = VALUE_STRING, textless.flags = 0, textless.str = nullptr;
    // An object value without an object sends an 8-byte zero handle and one more zero word, so the
    // reader finds the same fields as for a real one.
    Value_InitObject(&object, nullptr);
    const Case cases[] = {
        {"real", real, bytes({{&kReal, 4}, {&half, 8}})},
        {"bool", boolean, bytes({{&kBool, 4}, {&one, 8}})},
        {"int32 (flags stay out of the kind word)", int32, bytes({{&kInt32, 4}, {&minus7, 4}})},
        {"int64", int64, bytes({{&kInt64, 4}, {&big, 8}})},
        {"reference", ref, bytes({{&kRef, 4}, {&big, 8}})},
        {"undefined", undefined, bytes({{&kUndefined, 4}})},
        {"unset", unset, bytes({{&kUnset, 4}})},
        {"string without text", textless, bytes({{&kString, 4}, {&nullLength, 4}, {"<null>", 7}})},
        {"null object", object, bytes({{&kObject, 4}, {&noHandle, 8}, {&zero, 4}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer out(64, BUFFER_GROW, 1);
        Debug_WriteValue(&out, &c.value);
        EXPECT_EQ(std::vector<uint8_t>(out.m_pData, out.m_pData + out.m_UsedSize), c.expected);
    }
    RValue text;
    Value_InitStringCopy(&text, "hi");
    IBuffer out(64, BUFFER_GROW, 1);
    Debug_WriteValue(&out, &text);
    // The string can go before the reply is read, because the buffer already holds its characters.
    Value_Free(&text);
    ReplyReader reply(BytesOf(out), 0);
    EXPECT_EQ(reply.Word(), kString);
    EXPECT_EQ(reply.Text(), "hi");
    EXPECT_TRUE(reply.AtEnd());
}

// Debug_WriteRange writes the total and the count, returns the count and reports the first
// position to send. From -1 a structure goes whole if it has at most 50 elements, otherwise not at
// all: 50 sends 50, 51 sends 0. From any other start it sends what is left, up to 50: 120 from 100
// gives 20, and 120 from 150 gives 0.
TEST_F(DebugData, ThePageRuleSendsAtMostFiftyAndAllOfSmallStructures)
{
    struct Case {
        int32_t total, start;
        uint32_t count;
        int32_t first;
    };
    const Case cases[] = {
        {120, -1, 0, 0},  {120, 100, 20, 100}, {120, 150, 0, 150}, {120, 0, 50, 0}, {120, 120, 0, 120},
        {70, 60, 10, 60}, {50, -1, 50, 0},     {51, -1, 0, 0},     {0, -1, 0, 0},   {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " from " + std::to_string(c.start));
        IBuffer out(16, BUFFER_GROW, 1);
        // No case expects -99, so a first position left unset is noticed. With a count of 0 there
        // is nothing to start at, and the value is not compared.
        int32_t first = -99;
        EXPECT_EQ(Debug_WriteRange(&out, c.total, c.start, &first), int32_t(c.count));
        ReplyReader reply(BytesOf(out), 0);
        EXPECT_EQ(reply.Word(), uint32_t(c.total));
        EXPECT_EQ(reply.Word(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(first, c.first);
        }
    }
}

// The start counts from the end the structure is used from: the first element of a list, the top
// of a stack, the head of a queue. The same five numbers therefore come out as 3, 2, 1, 0 from a
// stack at 1 and as 2, 3, 4 from a queue at 2.
TEST_F(DebugData, PagesWalkEachStructureInItsOwnOrder)
{
    const int32_t list = ListOf(70);
    const int32_t stack = Filled(g_DsStacks, 5, &CDS_Stack::Push);
    const int32_t queue = Filled(g_DsQueues, 5, &CDS_Queue::Enqueue);
    // Built by hand, because its Add takes a value and a priority and so does not fit Filled.
    auto* priority = new CDS_Priority();
    for (double p : {3.0, 1.0, 2.0}) {
        // Each value is ten times its priority, 30 with 3 for example, so the loop at the end can
        // check that pairs stay together without assuming their order.
        const RValue v = Real(p * 10), prio = Real(p);
        priority->Add(&v, &prio);
    }
    const int32_t priorityIndex = Put(g_DsPriorities, priority);
    struct Case {
        const char* name;
        void (*write)(IBuffer*, int32_t, int32_t);
        int32_t index, start;
        uint32_t total;
        std::vector<double> elements;
    };
    const Case cases[] = {
        {"list from 60", &Debug_WriteListPage, list, 60, 70, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69}},
        {"stack from the top", &Debug_WriteStackPage, stack, -1, 5, {4, 3, 2, 1, 0}},
        {"stack from the second", &Debug_WriteStackPage, stack, 1, 5, {3, 2, 1, 0}},
        {"queue from the head", &Debug_WriteQueuePage, queue, 2, 5, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer out(64, BUFFER_GROW, 1);
        c.write(&out, c.index, c.start);
        ReplyReader reply(BytesOf(out), 0);
        EXPECT_EQ(reply.Word(), c.total);
        // Stops the test on a wrong count, since the loop below would read elements that the reply
        // does not hold.
        ASSERT_EQ(reply.Word(), uint32_t(c.elements.size()));
        for (double element : c.elements) EXPECT_EQ(RealOf(reply), element);
        EXPECT_TRUE(reply.AtEnd());
    }
    IBuffer out(64, BUFFER_GROW, 1);
    Debug_WritePriorityPage(&out, priorityIndex, -1);
    ReplyReader reply(BytesOf(out), 0);
    EXPECT_EQ(reply.Word(), 3u);
    ASSERT_EQ(reply.Word(), 3u);
    for (int i = 0; i < 3; ++i) {
        const double value = RealOf(reply);
        EXPECT_EQ(reply.F64() * 10, value); // each value, then its priority
    }
    EXPECT_TRUE(reply.AtEnd());
}

// A map has no positions of its own, so start 1 means leaving out the first entry that iteration
// meets.
TEST_F(DebugData, AMapPageSkipsStartEntriesInIterationOrder)
{
    // Each value is the place of its key in the alphabet, a 1 to d 4, so the expected value can be
    // worked out from the key that arrives.
    const int32_t map = CreateDsMap(4, "a", 1.0, nullptr, "b", 2.0, nullptr, "c", 3.0, nullptr, "d", 4.0, nullptr);
    // The order is taken from the map itself, so the test does not depend on how keys are hashed.
    std::vector<std::string> order;
    DsMap_Get(map)->ForEach([&](const CDS_MapEntry* entry) { order.push_back(entry->key.str->text); });
    IBuffer out(64, BUFFER_GROW, 1);
    Debug_WriteMapPage(&out, map, 1);
    ReplyReader reply(BytesOf(out), 0);
    EXPECT_EQ(reply.Word(), 4u);
    ASSERT_EQ(reply.Word(), 3u);
    // Begins at 1 to match the skipped entry: the total stays 4 while 3 entries are sent.
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_EQ(reply.Word(), 1u);
        const std::string key = reply.Text();
        EXPECT_EQ(key, order[i]);
        EXPECT_EQ(RealOf(reply), double(key[0] - 'a' + 1));
    }
    EXPECT_TRUE(reply.AtEnd());
}

// From -1 a grid goes whole only when it is small enough: 30 x 20 is 600 cells and sends no
// column, 10 x 5 is 50 and sends all ten. Any other start names one column, and one outside the
// grid sends none. Width and height are sent in every case.
TEST_F(DebugData, GridsGoOneColumnOrWholeUpTo400Cells)
{
    const int32_t large = Put(g_DsGrids, new CDS_Grid(30, 20));
    const int32_t small = Put(g_DsGrids, new CDS_Grid(10, 5));
    const RValue marked = Real(7);
    // Row 19 is the last cell of column 3. Finding the 7 as the twentieth value shows that the
    // right column was taken and that its cells go from row 0 down.
    g_DsGrids.At(large)->StoreCell(3, 19, &marked);
    struct Case {
        const char* name;
        int32_t index, start;
        uint32_t width, height, columns;
    };
    const Case cases[] = {
        {"600 cells from -1", large, -1, 30, 20, 0}, {"column 3", large, 3, 30, 20, 1}, {"column 30 is outside", large, 30, 30, 20, 0},
        {"50 cells from -1", small, -1, 10, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer out(64, BUFFER_GROW, 1);
        Debug_WriteGridPage(&out, c.index, c.start);
        ReplyReader reply(BytesOf(out), 0);
        EXPECT_EQ(reply.Word(), c.width);
        EXPECT_EQ(reply.Word(), c.height);
        ASSERT_EQ(reply.Word(), c.columns);
        // Columns times height gives the cells to read: 20 for one column of the large grid, 50
        // for the small grid, and none when no column is sent.
        for (uint32_t cell = 0; cell < c.columns * c.height; ++cell) {
            const double value = RealOf(reply);
            if (c.start == 3 && cell == 19) {
                EXPECT_EQ(value, 7.0);
            }
        }
        EXPECT_TRUE(reply.AtEnd());
    }
}

TEST_F(DebugData, AMissingStructureIsAbsent)
{
    // This index was valid until the list was destroyed, which tests a slot that exists but is
    // empty.
    const int32_t destroyed = ListOf(3);
    ASSERT_TRUE(DsList_DestroyAt(destroyed));
    // The six page writers share one signature, so one table can put the same bad indexes to all
    // of them.
    void (*const writers[])(IBuffer*, int32_t, int32_t) = {&Debug_WriteListPage,  &Debug_WriteMapPage,      &Debug_WriteStackPage,
                                                           &Debug_WriteQueuePage, &Debug_WritePriorityPage, &Debug_WriteGridPage};
    // Below the table, an emptied slot, and far past the end. Each must give the single absent
    // word with nothing after it.
    for (int32_t index : {-1, destroyed, 1 << 30}) {
        for (auto* write : writers) {
            SCOPED_TRACE(index);
            IBuffer out(16, BUFFER_GROW, 1);
            write(&out, index, 0);
            ReplyReader reply(BytesOf(out), 0);
            EXPECT_EQ(reply.Word(), kAbsent);
            EXPECT_TRUE(reply.AtEnd());
        }
    }
}

// A position has the meaning it has in the pages: from the head in a queue, from the top in a
// stack, in iteration order in a map. The first position refused is the one equal to the size.
TEST_F(DebugData, ElementsAreSetOnlyInsideTheirStructure)
{
    const int32_t queue = Filled(g_DsQueues, 5, &CDS_Queue::Enqueue);
    const int32_t stack = Filled(g_DsStacks, 3, &CDS_Stack::Push);
    const int32_t list = ListOf(2);
    const int32_t grid = Put(g_DsGrids, new CDS_Grid(4, 3));
    const int32_t map = CreateDsMap(1, "only", 1.0, nullptr);
    const RValue value = Real(99);
    struct Case {
        const char* name;
        bool (*set)(int32_t, int32_t, const RValue*);
        int32_t index, position;
        bool set_;
        const RValue* (*read)(int32_t);
    };
    // These readers go to the structures directly and not through the debugger's code, so a setter
    // that counts from the wrong end is caught.
    const auto queueHead4 = [](int32_t q) -> const RValue* { return g_DsQueues.At(q)->ItemAt(4); };
    const auto stackTop = [](int32_t s) -> const RValue* { return g_DsStacks.At(s)->Top(); };
    const auto listFirst = [](int32_t l) -> const RValue* { return g_DsLists.At(l)->ItemAt(0); };
    const auto mapOnly = [](int32_t m) -> const RValue* { return &DsMap_Get(m)->FindFirst()->value; };
    const Case cases[] = {
        {"queue position 5 of 5", &Debug_SetQueueElement, queue, 5, false, nullptr},
        {"queue position -1", &Debug_SetQueueElement, queue, -1, false, nullptr},
        {"queue position 4 (from the head)", &Debug_SetQueueElement, queue, 4, true, queueHead4},
        {"stack position 0 is the top", &Debug_SetStackElement, stack, 0, true, stackTop},
        {"stack position 3 of 3", &Debug_SetStackElement, stack, 3, false, nullptr},
        {"list position 0", &Debug_SetListElement, list, 0, true, listFirst},
        {"list position 2 of 2", &Debug_SetListElement, list, 2, false, nullptr},
        {"a missing list", &Debug_SetListElement, 12345, 0, false, nullptr},
        {"map entry 0", &Debug_SetMapElement, map, 0, true, mapOnly},
        {"map entry 1 of 1", &Debug_SetMapElement, map, 1, false, nullptr},
        {"priority of none", &Debug_SetPriorityElement, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Here set is the function called and set_ is the answer expected from it.
        EXPECT_EQ(c.set(c.index, c.position, &value), c.set_);
        // Refused cases have nothing to read back.
        if (c.read != nullptr) {
            EXPECT_EQ(c.read(c.index)->real, 99.0);
        }
    }
    // Nothing else changed.
    EXPECT_EQ(g_DsQueues.At(queue)->ItemAt(0)->real, 0.0);
    // Item 0 of this stack is the first one pushed, its bottom, so setting the top must leave it
    // at 0.
    EXPECT_EQ(g_DsStacks.At(stack)->ItemAt(0)->real, 0.0);
    struct Cell {
        int32_t column, row;
        bool set;
    };
    // In a grid 4 wide and 3 high, column 3 with row 2 is the last cell. The others step out by
    // one column, by one row and below zero.
    for (const Cell& cell : {Cell{3, 2, true}, Cell{4, 0, false}, Cell{0, 3, false}, Cell{-1, 0, false}}) {
        SCOPED_TRACE(std::to_string(cell.column) + "," + std::to_string(cell.row));
        EXPECT_EQ(Debug_SetGridElement(grid, cell.column, cell.row, &value), cell.set);
    }
    EXPECT_EQ(g_DsGrids.At(grid)->Cell(3, 2)->real, 99.0);
}

TEST_F(DebugData, HandlesAreTakenBackOnlyWhileWhatTheyNameLives)
{
    ZBObjectBase* object = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue array;
    Array_CreateFromReals(&array, std::vector<double>{1, 2}.data(), 2);
    // Asking for a handle also records it as given out, and only recorded handles are accepted
    // later.
    const uint64_t objectHandle = Debug_HandleOfObject(object);
    const uint64_t arrayHandle = Debug_HandleOfArray(array.arr);
    EXPECT_EQ(Debug_FindObject(objectHandle), object);
    EXPECT_EQ(Debug_FindArray(arrayHandle), array.arr);
    // A handle of the other kind, or one never given out, names nothing.
    EXPECT_EQ(Debug_FindObject(arrayHandle), nullptr);
    EXPECT_EQ(Debug_FindArray(objectHandle), nullptr);
    // A number close to a real handle must be refused because it was not given out, without
    // looking at the memory it might point to.
    EXPECT_EQ(Debug_FindObject(objectHandle + 16), nullptr);
    EXPECT_EQ(Debug_FindObject(0), nullptr);
    // Gone from the registry (collected): no longer accepted.
    ObjectRegistry_Remove(object);
    // The object's memory still exists here, since it goes to the pool only at the end of the
    // test. The refusal therefore comes from the registry.
    EXPECT_EQ(Debug_FindObject(objectHandle), nullptr);
    // The debugger left: what it was given is forgotten.
    Debug_ClearHandles();
    // The array is still alive as well; only the record of its handle is gone.
    EXPECT_EQ(Debug_FindArray(arrayHandle), nullptr);
    Value_Free(&array);
    // The object was taken out of the registry by hand, so the test has to hand it back itself.
    ObjectBase_PushPool(object);
}

// The replies repeat what was asked and then mark it absent, so the debugger can match answers to
// questions. A count larger than the packet can hold is answered with a count of 0, and a refused
// setting with a single 0.
TEST_F(DebugData, RequestsNamingNothingAreAnsweredAbsent)
{
    const int32_t list = ListOf(3);
    // Serves as the low word of a handle whose high word is 0.
    const uint32_t stranger = 0xDEAD0000;
    struct Case {
        const char* name;
        int32_t command;
        Payload payload;
        std::vector<uint32_t> reply;
    };
    const Case cases[] = {
        {"instance -5", 7, Payload().Words({1, uint32_t(-5)}), {1, uint32_t(-5), 0}},
        {"more instances than the packet holds", 7, Payload().Words({3, 1}), {0}},
        {"a struct handle never given out", 8, Payload().Words({1, stranger, 0}), {1, stranger, 0, 0}},
        {"a huge struct count", 8, Payload().Words({0x7FFFFFFF}), {0}},
        {"an array handle never given out", 12, Payload().Words({1, stranger, 0, 0}), {1, stranger, 0, 0, 0, 0}},
        {"a missing list from -1", 13, Payload().Words({1, 0, 999, kAbsent}), {1, 0, 999, 0, kAbsent}},
        {"an unknown structure type", 13, Payload().Words({1, 9, 0, 5}), {1, 9, 0, 5}},
        {"setting in a missing list", 17, Payload().Words({0, 999, 0, 0, 0}).Real(1), {0}},
        {"setting an unknown type", 17, Payload().Words({9, uint32_t(list), 0, 0, 0}).Real(1), {0}},
        {"setting with a text past the packet", 17, Payload().Words({0, uint32_t(list), 0, 0, 1, 100}), {0}},
        {"setting with no value", 17, Payload().Words({0, uint32_t(list), 0, 0, 0}), {0}},
        {"texture page out of range", 18, Payload().Words({1, 5000, 1}), {1, kAbsent}},
        {"a missing surface", 18, Payload().Words({1, kAbsent, 0}), {1, kAbsent}},
        {"no flex-panel node", 22, Payload().Words({1, 7, 0}), {1, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyReader reply(Answer(c.command, c.payload), 0);
        // Compares the expected words in turn; the check after the loop makes sure that nothing
        // follows them.
        for (uint32_t word : c.reply) EXPECT_EQ(reply.Word(), word);
        EXPECT_TRUE(reply.AtEnd());
    }
    // Several refused settings named this real list, so it must still hold its first value.
    EXPECT_EQ(g_DsLists.At(list)->ItemAt(0)->real, 0.0);
}

TEST_F(DebugData, SettingAnElementTakesARealOrAText)
{
    const int32_t list = ListOf(3);
    // The words are the structure type (0 for a list), its index, two position words, and the kind
    // of value: 0 announces an 8-byte real.
    ReplyReader real(Answer(17, Payload().Words({0, uint32_t(list), 1, 0, 0}).Real(4.5)), 0);
    EXPECT_EQ(real.Word(), 1u);
    EXPECT_EQ(g_DsLists.At(list)->ItemAt(1)->real, 4.5);
    // A last word of 1 announces a text instead, here with length 20 for 19 characters and the
    // closing zero.
    ReplyReader text(Answer(17, Payload().Words({0, uint32_t(list), 2, 0, 1}).Text("set by the debugger")), 0);
    EXPECT_EQ(text.Word(), 1u);
    const RValue* element = g_DsLists.At(list)->ItemAt(2);
    // The kind must be settled before the next line follows the string pointer, which a real does
    // not have.
    ASSERT_EQ(Value_Kind(element), VALUE_STRING);
    EXPECT_STREQ(element->str->text, "set by the debugger");
}

// Gives these tests a graphics device to create textures on, and a suite name of their own.
class DebugTexturePixels : public OffscreenGraphics {};

// The device is the main thread's: a request served by another thread (the
// debugger thread of a modal dialog) gets no pixels.
TEST_F(DebugTexturePixels, PixelsAreReadOnTheMainThreadOnly)
{
    // Four different pixels, 2 x 2 with 4 bytes each, so swapped channels or flipped rows would
    // show in the comparison.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
    const int32_t page = TexturePage_CreateFromPixels(2, 2, rgba.data(), int32_t(rgba.size()), 6, 0);
    ASSERT_GE(page, 0);
    // Words returns a reference to the temporary payload, so it is copied here before the
    // temporary ends.
    const Payload request = Payload().Words({1, uint32_t(page), 1});
    ReplyReader pixels(Answer(18, request), 0);
    EXPECT_EQ(pixels.Word(), 1u);
    EXPECT_EQ(pixels.S32(), page);
    EXPECT_EQ(pixels.S32(), -1); // a page, not a surface
    EXPECT_EQ(pixels.Word(), 2u);
    EXPECT_EQ(pixels.Word(), 2u);
    ASSERT_EQ(pixels.Word(), 16u);
    EXPECT_EQ(pixels.Block(16), rgba);
    EXPECT_TRUE(pixels.AtEnd());
    std::vector<uint8_t> elsewhere;
    // Joining in the same statement means that the answer is complete before this thread reads it.
    std::thread([&] { elsewhere = Answer(18, request); }).join();
    ReplyReader refused(elsewhere, 0);
    EXPECT_EQ(refused.Word(), 1u);
    // The refusal looks the same as the answer for a texture that does not exist.
    EXPECT_EQ(refused.S32(), -1);
    EXPECT_TRUE(refused.AtEnd());
}

} // namespace debug_data_test
