// Vertex formats and vertex buffers through their built-ins.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "run/Run_Main.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"

namespace {

// Makes a number argument for a built-in. The flags are cleared by hand before the helper fills in
// the value, so that no unset field is passed on.
RValue Real(double d)
{
    RValue v;
    v.flags = 0;
    Value_InitReal(&v, d);
    return v;
}

// Makes a typed reference argument, such as a vertex format. The kind is set to a plain number
// first, so that the assignment replaces a simple value and not whatever the new RValue happened
// to hold.
RValue Ref(int32_t type, int32_t index)
{
    RValue v;
    v.flags = 0;
    v.kind = VALUE_REAL;
    Value_AssignRef(&v, type, index);
    return v;
}

// Runs the vertex built-ins through the function table, the way a script call would reach them, on
// a device that records its batches for the tests to inspect.
class VertexBuilt : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        VertexFormat_InitFunctions();
        VertexBuffer_InitFunctions();
    }
    // Several tests leave buffers and formats behind, and they are released here. That happens
    // before the base class's TearDown, so the graphics set-up is still in place while they are
    // freed.
    void TearDown() override
    {
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
        Function_Clear();
        CaptureGraphics::TearDown();
    }
    // Looks the built-in up by name and calls its handler directly. The name must already be
    // registered: the vertex built-ins are registered in SetUp, the byte buffer ones only in tests
    // that call Buffer_InitFunctions.
    RValue Call(const char* name, std::initializer_list<RValue> arguments)
    {
        // Room for eight arguments at most; the loop below does not check the count.
        RValue args[8];
        int32_t n = 0;
        for (const RValue& a : arguments) args[n++] = a;
        RValue result;
        result.flags = 0;
        // The result starts as the number 0, so a handler that stores nothing still leaves a
        // defined value to return.
        Value_InitReal(&result, 0);
        const BuiltinHandler handler = g_BuiltinFunctions[Function_Find(name)].handler;
        handler(result, nullptr, nullptr, n, args);
        return result;
    }
    // The message raised (errors are only logged here, so each call
    // starts from a clean error state); empty when nothing was raised.
    std::string Error(const char* name, std::initializer_list<RValue> arguments)
    {
        // Set only around the captured call and cleared again afterwards, so a plain Call in the
        // same test is not affected.
        g_NoErrors = true;
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorOccurred = false;
        const std::string report = ScriptError_Capture([&] { Call(name, arguments); });
        g_NoErrors = false;
        // The logged report frames the message with the event's header.
        const size_t start = report.find(":\n");
        // With no header in the report the text is returned as it is, which also covers the empty
        // report of a call that raised nothing.
        if (start == std::string::npos) return report;
        const std::string message = report.substr(start + 2);
        // Only one closing pair of newlines is cut, so a message that ends in a pair of its own
        // keeps it.
        return message.ends_with("\n\n") ? message.substr(0, message.size() - 2) : message;
    }
    // begin, the named adds, end: the format's id.
    int32_t Format(std::initializer_list<const char*> adds)
    {
        Call("vertex_format_begin", {});
        for (const char* add : adds) Call(add, {});
        // Value_RefIndex takes a pointer, and the result of Call is a temporary whose address
        // cannot be taken. The unique_ptr gives it one until the end of the statement.
        return Value_RefIndex(&*std::make_unique<RValue>(Call("vertex_format_end", {})));
    }
};

TEST_F(VertexBuilt, ElementsPackInOrderWithTheirSemanticIndexes)
{
    const VertexFormat* f = VertexFormat_Get(Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord",
                                                     "vertex_format_add_texcoord"}));
    ASSERT_NE(f, nullptr);
    // Two floats of position, four bytes of colour and two texture coordinates of two floats: 8 +
    // 4 + 8 + 8.
    EXPECT_EQ(f->stride, 28);
    // 22 is 2 + 4 + 16, one bit for each usage present. The two texture coordinates share the bit
    // of usage 4, so they add it only once.
    EXPECT_EQ(f->usageMask, 22u);
    EXPECT_NE(uint32_t(f->id) & VERTEX_FORMAT_ID_BIT, 0u);
    // Each offset is the sum of the sizes before it, without padding: 0, then 8, then 8 + 4, then
    // 12 + 8.
    const int offsets[] = {0, 8, 12, 20};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->elements[i].offset, offsets[i]) << i;
    // The semantic index counts the earlier elements of the same usage, so the position and the
    // colour in front do not raise it.
    EXPECT_EQ(f->inputElements[2].semanticIndex, 0);
    EXPECT_EQ(f->inputElements[3].semanticIndex, 1);
    Call("vertex_format_begin", {});
    Call("vertex_format_add_texcoord", {});
    Call("vertex_format_add_texcoord", {});
    Call("vertex_format_add_custom", {Real(1), Real(5)});
    const VertexFormat* custom = VertexFormat_Get(Value_RefIndex(&*std::make_unique<RValue>(Call("vertex_format_end", {}))));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->elements[2].usage, 4) << "a usage 5 counts as a texcoord";
    // The custom element comes after two texture coordinates and so takes the next index, 2, which
    // shows that the replaced usage is the one counted.
    EXPECT_EQ(custom->inputElements[2].semanticIndex, 2);
}

TEST_F(VertexBuilt, FormatMisuseIsReported)
{
    // These three calls come before any begin, so each must be refused for want of an open format.
    EXPECT_EQ(Error("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(Error("vertex_format_add_custom", {Real(1), Real(1)}), "vertex_format_add_custom(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_position", {}), "vertex_format_add_position(): haven't started a new format.");
    Call("vertex_format_begin", {});
    // The refused begin leaves the first format open, and the adds below go on filling it.
    EXPECT_EQ(Error("vertex_format_begin", {}), "vertex_format_begin(): Can't start a new format, still creating another one.");
    // Fills the format to its limit of 32 elements; the next add is the one that fails.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_colour", {});
    // Called under the other spelling, but the message names the colour one, so the expected text
    // differs from the name used here.
    EXPECT_EQ(Error("vertex_format_add_color", {}), "vertex_format_add_colour(): Too many elements");
    EXPECT_EQ(Error("vertex_format_add_custom", {Real(1), Real(1)}), "vertex_format_add_custom(): Too many elements");
    // The format is already full, yet the bad type is what gets reported: types are checked before
    // the number of elements.
    EXPECT_EQ(Error("vertex_format_add_custom", {Real(7), Real(1)}), "vertex_format_add_custom(): illegal types");
}

TEST_F(VertexBuilt, OutOfOrderFillingWarnsOnceAndStoresAtTheOffsets)
{
    const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const RValue vb = Call("vertex_create_buffer_ext", {Real(10)});
    // A request for 10 bytes still gives 256, the size that the growth at the end of this test
    // starts from.
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).real, 256.0);
    Call("vertex_begin", {vb, Ref(REFTYPE_VERTEX_FORMAT, format)});
    ConsoleCapture console;
    // The colour belongs at offset 8 and the position before it is still missing, so this write
    // warns. The position that follows fills the gap and adds no second warning, which the exact
    // comparison of the output proves.
    Call("vertex_colour", {vb, Real(0x0000FF), Real(1)});
    Call("vertex_position", {vb, Real(3), Real(4)});
    EXPECT_EQ(console.Output(),
              "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as format declaration\n");
    // The stored bytes are read now, before the writes below make the buffer grow and possibly
    // move its data.
    const VertexBuffer* buffer = VertexBuffer_Get(Value_RefIndex(&vb));
    float xy[2];
    uint32_t colour;
    std::memcpy(xy, buffer->data, 8);
    std::memcpy(&colour, buffer->data + 8, 4);
    EXPECT_EQ(xy[0], 3.0f);
    EXPECT_EQ(xy[1], 4.0f);
    // The colour value 0x0000FF fills the low three bytes, and the alpha of 1 becomes 0xFF in the
    // top one.
    EXPECT_EQ(colour, 0xFF0000FFu);
    Call("vertex_position", {vb, Real(1), Real(1)});
    // The second vertex has its position but no colour yet, so another position is refused. The
    // vertex stays open, and the colour on the next line completes it.
    EXPECT_EQ(Error("vertex_position", {vb, Real(1), Real(1)}), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    Call("vertex_colour", {vb, Real(0), Real(1)});
    // 256 bytes hold 21 vertices of 12; the 22nd grows by half plus a stride.
    for (int i = 2; i < 22; ++i) {
        Call("vertex_position", {vb, Real(i), Real(i)});
        Call("vertex_colour", {vb, Real(0), Real(1)});
    }
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).real, 256.0 + 128.0 + 12.0);
}

// Elements of one type and usage follow each other: each write, named or by
// type, takes the first of them not yet written, in the format's order or
// not, and only a named write past a missing element warns.
TEST_F(VertexBuilt, RepeatedElementsFillInTheFormatsOrder)
{
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position", {});
    Call("vertex_format_add_texcoord", {});
    // Same type and usage as the texture coordinate before it, so the two are interchangeable for
    // a write. The vertex is 24 bytes: position at 0, texture coordinate at 8, this one at 16.
    Call("vertex_format_add_custom", {Real(2), Real(4)});
    const int32_t format = Value_RefIndex(&*std::make_unique<RValue>(Call("vertex_format_end", {})));
    // In the fourth case write 0 goes to the first free texture coordinate at 8, write 1 to the
    // position at 0 and write 2 to the second one at 16, so the stored order is 1, 0, 2. In the
    // fifth, vertex_float2 looks at the type alone and so takes the position, the first gap.
    const struct {
        const char* writes[3]; // each writes (n, n) for its place n in the list
        float stored[3];       // the first float at offsets 0, 8 and 16
        bool warns;
    } kCases[] = {
        {{"vertex_position", "vertex_texcoord", "vertex_texcoord"}, {0, 1, 2}, false},
        {{"vertex_position", "vertex_float2", "vertex_float2"}, {0, 1, 2}, false},
        {{"vertex_float2", "vertex_float2", "vertex_float2"}, {0, 1, 2}, false},
        {{"vertex_texcoord", "vertex_position", "vertex_texcoord"}, {1, 0, 2}, true},
        {{"vertex_texcoord", "vertex_float2", "vertex_texcoord"}, {1, 0, 2}, true},
    };
    for (const auto& c : kCases) {
        const RValue vb = Call("vertex_create_buffer", {});
        Call("vertex_begin", {vb, Ref(REFTYPE_VERTEX_FORMAT, format)});
        // A new capture for each case, so a warning from one case is not counted in the next.
        ConsoleCapture console;
        for (int n = 0; n < 3; ++n) Call(c.writes[n], {vb, Real(n), Real(n)});
        Call("vertex_end", {vb});
        const VertexBuffer* buffer = VertexBuffer_Get(Value_RefIndex(&vb));
        // Exactly one vertex shows that each of the three writes filled a different element; the
        // vertex only counts once all are written.
        EXPECT_EQ(buffer->vertexCount, 1) << c.writes[0] << c.writes[1] << c.writes[2];
        for (int i = 0; i < 3; ++i) {
            float first;
            std::memcpy(&first, buffer->data + 8 * i, 4);
            EXPECT_EQ(first, c.stored[i]) << c.writes[0] << c.writes[1] << c.writes[2] << " at " << 8 * i;
        }
        EXPECT_EQ(console.Output().find("out of order") != std::string::npos, c.warns) << c.writes[0] << c.writes[1] << c.writes[2];
        Call("vertex_delete_buffer", {vb});
    }
}

TEST_F(VertexBuilt, SubmitChecksItsBuffer)
{
    const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const RValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, Ref(REFTYPE_VERTEX_FORMAT, format)});
    // The buffer is still between begin and end, which is refused before anything is drawn. A
    // texture of -1 stands for no texture.
    EXPECT_EQ(Error("vertex_submit", {vb, Real(4), Real(-1)}), "vertex_submit: Must finish with vertex_end() before submitting.");
    for (int i = 0; i < 3; ++i) {
        Call("vertex_position", {vb, Real(i), Real(0)});
        Call("vertex_colour", {vb, Real(0), Real(1)});
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Error("vertex_submit", {vb, Real(4), Real(12345)}), "vertex_submit: trying to use a texture that does not exist");
    EXPECT_EQ(Error("vertex_submit", {vb, Real(7), Real(-1)}), "vertex_submit: Primitive type error.");
    // Primitive type 6 is accepted while the buffer is not frozen; after the freeze the same call
    // is refused as a type error.
    EXPECT_EQ(Error("vertex_submit", {vb, Real(6), Real(-1)}), "");
    Call("vertex_freeze", {vb});
    EXPECT_EQ(Error("vertex_submit", {vb, Real(6), Real(-1)}), "vertex_submit: Primitive type error.");
    // The accepted submit above may still be waiting in the builder. It is drawn and its record
    // dropped, so the count below belongs to the frozen draw alone.
    VertexBuilder_Flush();
    device->ClearEvents();
    Call("vertex_submit", {vb, Real(4), Real(-1)});
    // No flush comes between the submit and this check, so the batch can only be there if the
    // submit drew it itself.
    EXPECT_EQ(device->BatchCount(), 1) << "a frozen buffer draws at once";
}

TEST_F(VertexBuilt, CopiesFromAByteBufferStayInsideIt)
{
    const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    // 48 bytes hold exactly four vertices of 12. Five would need 60, and one vertex at offset 40
    // would end at 52, so both of those ranges are refused.
    const int32_t bytes = Buffer_Create(48, BUFFER_FIXED, 1);
    const struct {
        const char* title;
        double offset;
        double count;
        std::string error;
    } cases[] = {
        {"the whole buffer", 0, 4, ""},
        {"one vertex past the end", 0, 5, "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
        {"an offset that runs over", 40, 1, "vertex_create_buffer_from_buffer_ext: specified range is outside the buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {Real(bytes), Ref(REFTYPE_VERTEX_FORMAT, format), Real(c.offset), Real(c.count)}),
                  c.error)
            << c.title;
    }
}

TEST_F(VertexBuilt, VerticesCopyIntoByteBuffersUntilFrozen)
{
    // The fixture registers only the vertex built-ins, and this test also calls the byte buffer
    // ones by name.
    Buffer_InitFunctions();
    const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    const RValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, Ref(REFTYPE_VERTEX_FORMAT, format)});
    for (int i = 0; i < 10; ++i) {
        Call("vertex_position", {vb, Real(i), Real(-i)});
        Call("vertex_colour", {vb, Real(0x00FF00), Real(1)});
    }
    Call("vertex_end", {vb});
    const VertexBuffer* vertices = VertexBuffer_Get(Value_RefIndex(&vb));
    // Start 5 and count 100 of ten vertices: the last five, 12 bytes each.
    const RValue copy = Call("buffer_create_from_vertex_buffer_ext", {vb, Real(BUFFER_GROW), Real(1), Real(5), Real(100)});
    const IBuffer* bytes = Buffer_Get(Value_RefIndex(&copy));
    ASSERT_NE(bytes, nullptr);
    // The count of 100 is cut to the vertices that remain after the start, and even a growing
    // buffer is made exactly as large as the copy.
    EXPECT_EQ(bytes->m_Size, 60u);
    EXPECT_EQ(bytes->m_UsedSize, 60u);
    EXPECT_EQ(std::memcmp(bytes->m_pAlignedData, vertices->data + 60, 60), 0);
    // Start 10 is one past the last vertex. Unlike a count that is too large, a start out of range
    // is an error and is not adjusted.
    EXPECT_EQ(Error("buffer_create_from_vertex_buffer_ext", {vb, Real(BUFFER_GROW), Real(1), Real(10), Real(1)}),
              "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    const RValue whole = Call("buffer_create_from_vertex_buffer", {vb, Real(BUFFER_FIXED), Real(4)});
    // All ten vertices of 12 bytes; the alignment of 4 does not change the size.
    EXPECT_EQ(Buffer_Get(Value_RefIndex(&whole))->m_Size, 120u);
    Call("vertex_freeze", {vb});
    EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {vb, Real(BUFFER_GROW), Real(1)}),
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    // The target is the valid buffer made earlier, so the frozen source is the only reason left
    // for the refusal.
    EXPECT_EQ(Error("buffer_copy_from_vertex_buffer", {vb, Real(0), Real(1), copy, Real(0)}),
              "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.");
}

// In release mode the writers count values, not bytes: values smaller than
// the format's elements leave fewer bytes than the vertex count needs,
// larger ones more (and more than the growth for one stride). Every read
// (a submit, frozen or not, a copy into a byte buffer or another vertex
// buffer) takes only the vertices that lie whole within the bytes written,
// and the data hold every byte written.
TEST_F(VertexBuilt, ReleaseModeReadsOnlyTheWholeVerticesWritten)
{
    Buffer_InitFunctions();
    struct Write {
        const char* name;
        std::vector<double> values;
    };
    struct Case {
        const char* title;
        std::initializer_list<const char*> format;
        std::vector<Write> vertex;
        // Bytes that the writes leave for each vertex, which differs from the stride of the format
        // in all of these cases.
        uint32_t bytesPerVertex;
        // Whole is the smaller of the vertices written and the bytes written divided by the
        // stride. Case one leaves 25 x 12 = 300 bytes, enough for 18 vertices of 16. Case three
        // leaves 400 bytes, enough for 33 of 12, but only 25 were written.
        int32_t written, whole;
    };
    const std::vector<Write> flat = {{"vertex_position", {1, 2}}, {"vertex_colour", {0xFF, 1}}};
    const Case cases[] = {
        {"2D positions into a 3D format", {"vertex_format_add_position_3d", "vertex_format_add_colour"}, flat, 12, 25, 300 / 16},
        {"less than one whole vertex", {"vertex_format_add_position_3d", "vertex_format_add_colour"}, flat, 12, 1, 0},
        {"3D positions into a 2D format",
         {"vertex_format_add_position", "vertex_format_add_colour"},
         {{"vertex_position_3d", {1, 2, 3}}, {"vertex_colour", {0xFF, 1}}},
         16,
         25,
         25},
        {"four floats into each element",
         {"vertex_format_add_position", "vertex_format_add_colour"},
         {{"vertex_float4", {1, 2, 3, 4}}, {"vertex_float4", {5, 6, 7, 8}}},
         32,
         25,
         25},
    };
    VertexBuffer_SetReleaseMode(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int32_t format = Format(c.format);
        const int32_t stride = VertexFormat_Get(format)->stride;
        const RValue vb = Call("vertex_create_buffer_ext", {Real(256)});
        Call("vertex_begin", {vb, Ref(REFTYPE_VERTEX_FORMAT, format)});
        for (int32_t n = 0; n < c.written; ++n)
            for (const Write& w : c.vertex) {
                // The number of values is known only at run time, so the arguments are built by
                // hand instead of through Call. The buffer takes the first slot, which leaves four
                // for the values.
                RValue args[5] = {vb};
                for (size_t i = 0; i < w.values.size(); ++i) args[i + 1] = Real(w.values[i]);
                RValue result;
                result.flags = 0;
                g_BuiltinFunctions[Function_Find(w.name)].handler(result, nullptr, nullptr, int32_t(w.values.size() + 1), args);
            }
        Call("vertex_end", {vb});
        const VertexBuffer* record = VertexBuffer_Get(Value_RefIndex(&vb));
        EXPECT_EQ(record->length, c.bytesPerVertex * uint32_t(c.written));
        // Four floats into each element make 800 bytes in a buffer that started at 256, so the
        // capacity has to follow the bytes and not the vertex count times the stride.
        EXPECT_GE(record->capacity, record->length);
        // Every vertex was written alike, so each holds the first one's bytes.
        int32_t unlike = 0;
        // The values lie one after the other with no gaps, so vertex n starts at n times the bytes
        // written, not at n times the stride.
        for (int32_t n = 1; n < c.written; ++n) unlike += std::memcmp(record->data + n * c.bytesPerVertex, record->data, c.bytesPerVertex) != 0;
        EXPECT_EQ(unlike, 0);
        // The count still says how many vertices were written, even where fewer lie whole in the
        // data; the reads below must not rely on it alone.
        EXPECT_EQ(record->vertexCount, c.written);

        // Draws what is waiting, adds up the vertices over all batches and clears the record, so
        // each call reports only what was submitted since the last one. Summing makes the result
        // independent of how the draws are split into batches.
        auto drawn = [&] {
            VertexBuilder_Flush();
            int32_t vertices = 0;
            for (int32_t b = 0; b < device->BatchCount(); ++b) vertices += device->Batch(b).vertexCount;
            device->ClearEvents();
            return vertices;
        };
        // The result is thrown away; the call only clears what the previous steps left behind.
        drawn();
        Call("vertex_submit", {vb, Real(1), Real(-1)});
        EXPECT_EQ(drawn(), c.whole);
        // Starting at vertex 1 with a count of 1000, the draw is cut to what remains: 17 of 18 in
        // the first case. With no whole vertex the expected number stays at 0 instead of -1.
        Call("vertex_submit_ext", {vb, Real(1), Real(-1), Real(1), Real(1000)});
        EXPECT_EQ(drawn(), std::max(c.whole - 1, 0));

        if (c.whole > 0) {
            const RValue copy = Call("buffer_create_from_vertex_buffer", {vb, Real(BUFFER_GROW), Real(1)});
            ASSERT_NE(Buffer_Get(Value_RefIndex(&copy)), nullptr);
            EXPECT_EQ(Buffer_Get(Value_RefIndex(&copy))->m_Size, uint32_t(c.whole * stride));
            // The first vertex that is not whole is already out of range: in the first case start
            // 18 is refused although 25 were written.
            EXPECT_EQ(Error("buffer_create_from_vertex_buffer_ext", {vb, Real(BUFFER_GROW), Real(1), Real(c.whole), Real(1)}),
                      "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
        } else {
            EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {vb, Real(BUFFER_GROW), Real(1)}),
                      "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
        }
        const RValue into = Call("vertex_create_buffer", {});
        Call("vertex_update_buffer_from_vertex", {into, Real(0), vb});
        // The copy counts the whole vertices only, so the surplus count of the source is not
        // carried over.
        EXPECT_EQ(Call("vertex_get_number", {into}).real, double(c.whole));

        // Frozen last, because the copies above need an unfrozen buffer; the frozen draw must then
        // show the same number of vertices as the first submit.
        Call("vertex_freeze", {vb});
        Call("vertex_submit", {vb, Real(1), Real(-1)});
        EXPECT_EQ(drawn(), c.whole) << "frozen";
        Call("vertex_delete_buffer", {vb});
        Call("vertex_delete_buffer", {into});
    }
    VertexBuffer_SetReleaseMode(true);
}


} // namespace
