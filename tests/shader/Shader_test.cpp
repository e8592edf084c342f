// Shader pairs, uniforms and the apply step on the capture back end: blobs
// come from the blob writer's container builder, so the tables are exactly
// the ones each case describes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "datafile/Shaders.h"
#include "code/Code_Function.h"
#include "common/BuiltinCall.h"
#include "common/ConsoleCapture.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsFixture.h"
#include "shader/Shader_Main.h"
#include "shader/Shader_Native.h"
#include "shaderblob/ShaderBlob.h"

namespace {

using shaderblob::Tables;

// The cases differ in their tables only, so every blob can carry the same short program text.
const std::string kProgram = "#version 330 core\n";

// Copies the bytes instead of casting the pointer, because the offset need not be aligned. The
// caller has to make sure that four bytes lie there.
uint32_t ReadU32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A record over its own blobs, made as the SHDR reader makes one.
struct TestShader {
    std::vector<uint8_t> vertex, pixel;
    Shader record{};
};

std::unique_ptr<TestShader> MakeShaderFromBlobs(std::vector<uint8_t> vertex, std::vector<uint8_t> pixel, int32_t kind = 1)
{
    // Held on the heap so that the record keeps its address when the pointer is returned: the
    // requested and applied shader globals point straight at it.
    auto s = std::make_unique<TestShader>();
    s->vertex = std::move(vertex);
    s->pixel = std::move(pixel);
    s->record.name = "sh_test";
    s->record.kind = kind;
    // The pointers are taken after the vectors have moved to their final place, and they hold only
    // as long as those vectors are not changed.
    s->record.vertexBlob = s->vertex.data();
    s->record.pixelBlob = s->pixel.data();
    s->record.vertexAvailable = s->vertex.size();
    s->record.pixelAvailable = s->pixel.size();
    // Stands for "no native pair"; it is still -1 after Shader_Init if a blob was refused.
    s->record.nativeIndex = -1;
    Shader_Init(&s->record);
    return s;
}

std::unique_ptr<TestShader> MakeShader(const Tables& vertex, const Tables& pixel, int32_t kind = 1)
{
    return MakeShaderFromBlobs(shaderblob::Blob_Build(vertex, kProgram), shaderblob::Blob_Build(pixel, kProgram), kind);
}

class Shaders : public CaptureGraphics {
protected:
    void TearDown() override
    {
        // A test's shader is a local that is gone by the time this runs, so the globals must be
        // cleared before anything below can follow them.
        g_pAppliedShader = g_pRequestedShader = nullptr;
        g_ShaderDirty = false;
        CaptureGraphics::TearDown();
    }
    // Applies the shader so that uniform writes land in it.
    NativeShader* Apply(TestShader& s)
    {
        // Requesting only marks the shader as pending; it takes the apply step for the uniform
        // setters to reach it. The callers check the returned pair for null.
        Shader_SetPending(&s.record);
        Shader_Apply();
        return NativeShader_Get(s.record.nativeIndex);
    }
    // Reads the CPU-side copy of the uniform, not what was uploaded. The count is in floats and
    // includes padding between array elements, so it can be larger than the number of values set.
    static std::vector<float> Floats(const NativeShader* pair, int32_t uniform, int32_t count)
    {
        std::vector<float> out(static_cast<size_t>(count));
        std::memcpy(out.data(), pair->uniforms[uniform].data, size_t(count) * 4);
        return out;
    }
};

TEST_F(Shaders, NamesAreFoundWithoutTheirPrefixesAndSamplersAnswerTheirSlot)
{
    Tables vertex;
    vertex.buffers = {{"B0", 0, 32}};
    // A variable gives its buffer, byte offset and byte size after its name, so "_foo" takes bytes
    // 0 to 15 of the 32 and "bar" takes 16 to 31.
    vertex.variables = {{"_foo", 0, 0, 16, 3, 4, 1, 0}, {"bar", 0, 16, 16, 3, 4, 1, 0}};
    Tables pixel;
    pixel.resources = {{"other", 1}, {"sampler__tex", 3}};
    auto s = MakeShader(vertex, pixel);
    ASSERT_GE(s->record.nativeIndex, 0);
    // Uniforms answer with their position in the pair, samplers with the slot stored in the
    // resource, which is why "tex" gives 3 and not 1. Each lookup returns -1 for names of the
    // other sort.
    const struct {
        const char* name;
        int32_t uniform;
        int32_t sampler;
    } kRows[] = {{"foo", 0, -1}, {"_foo", 0, -1}, {"bar", 1, -1}, {"tex", -1, 3}, {"sampler__tex", -1, 3}, {"missing", -1, -1}};
    for (const auto& row : kRows) {
        EXPECT_EQ(Shader_GetUniformLocation(&s->record, row.name), row.uniform) << row.name;
        EXPECT_EQ(Shader_GetSamplerIndex(&s->record, row.name), row.sampler) << row.name;
    }
    // A name whose prefixed form would not fit the scratch buffer is only
    // found as it is.
    const std::string longName(1030, 'x');
    EXPECT_EQ(Shader_GetUniformLocation(&s->record, longName.c_str()), -1);
}

// The pair keeps the buffers of both stages in one list, vertex first. With two vertex buffers,
// the pixel stage's buffer 1 becomes number 1 + 2 = 3, while its variables follow those of the
// vertex stage.
TEST_F(Shaders, APixelUniformRefersToThePairBufferAfterTheVertexBuffers)
{
    Tables vertex;
    vertex.buffers = {{"V0", 0, 16}, {"V1", 1, 16}};
    vertex.variables = {{"v", 1, 0, 16, 3, 4, 1, 0}};
    Tables pixel;
    pixel.buffers = {{"P0", 0, 16}, {"P1", 1, 16}};
    pixel.variables = {{"p", 1, 0, 16, 3, 4, 1, 0}, {"dropped", 2, 0, 16, 3, 4, 1, 0}};
    auto s = MakeShader(vertex, pixel);
    const NativeShader* pair = NativeShader_Get(s->record.nativeIndex);
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->uniformCount, 2); // the variable of a buffer the pair lacks takes no slot
    EXPECT_EQ(pair->uniforms[0].buffer, 1);
    EXPECT_EQ(pair->uniforms[1].buffer, 3);
    EXPECT_EQ(pair->buffers[3].stage, 1);
}

TEST_F(Shaders, SquareMatricesOfKindOneAreStoredTransposed)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 80}};
    vertex.variables = {{"m", 0, 0, 64, 5, 4, 4, 0}, {"after", 0, 64, 16, 3, 4, 1, 0}};
    float m[16];
    // Every element holds its own index, so a transposed matrix cannot be mistaken for an
    // untouched one.
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        auto s = MakeShader(vertex, {}, kind);
        NativeShader* pair = Apply(*s);
        ASSERT_NE(pair, nullptr);
        ASSERT_TRUE(Shader_SetUniformMatrix(0, 1, m));
        const std::vector<float> stored = Floats(pair, 0, 16);
        for (int r = 0; r < 4; ++r) {
            // For kind 1 the row and column change places, so stored element 1 holds m[4] = 4; for
            // kind 2 it holds m[1] = 1.
            for (int c = 0; c < 4; ++c) EXPECT_EQ(stored[size_t(4 * r + c)], kind == 1 ? m[4 * c + r] : m[4 * r + c]) << r << "," << c;
        }
        // Writing more matrices than the uniform holds stops at its size.
        std::vector<float> two(32, 9.0f);
        EXPECT_TRUE(Shader_SetUniformMatrix(0, 2, two.data()));
        EXPECT_EQ(Floats(pair, 0, 16), std::vector<float>(16, 9.0f));
        // The uniform "after" begins at byte 64, right where a second matrix would land, so its
        // zeros show that the write stopped.
        EXPECT_EQ(Floats(pair, 1, 4), std::vector<float>(4, 0.0f));
    }
}

TEST_F(Shaders, ShortVectorArraysTakeOneRegisterPerElement)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 64}};
    // Four elements of three floats start 16 bytes apart, and the last has no padding after it: 3
    // * 16 + 12 = 60 bytes, or 15 floats.
    vertex.variables = {{"v", 0, 0, 60, 3, 3, 1, 4}};
    auto s = MakeShader(vertex, {});
    NativeShader* pair = Apply(*s);
    ASSERT_NE(pair, nullptr);
    float twelve[12];
    for (int i = 0; i < 12; ++i) twelve[i] = float(i + 1);
    ASSERT_TRUE(Shader_SetUniformFArray(0, 12, twelve));
    const std::vector<float> stored = Floats(pair, 0, 15);
    for (int e = 0; e < 4; ++e) {
        // The source is packed and the store is not: element 1 is read from twelve[3] and lands at
        // float 4. The padding floats are not checked.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(stored[size_t(4 * e + c)], twelve[3 * e + c]) << e << "," << c;
    }
    // Two floats are less than one element: a console line, nothing
    // written, and nothing for the buffer to upload.
    NativeShader_ApplyConstantBuffers(pair);
    ConsoleCapture console;
    const float two[2] = {100, 200};
    // The setter still answers true, since the uniform was found; only the console line tells that
    // nothing was written.
    EXPECT_TRUE(Shader_SetUniformFArray(0, 2, two));
    EXPECT_EQ(console.Output(), "Trying to set too little data for shader uniform v...\n");
    EXPECT_EQ(Floats(pair, 0, 1)[0], 1.0f);
    // The upload above cleared the flag left by the first write, so a flag set now could only come
    // from the short one.
    EXPECT_FALSE(pair->buffers[0].dirty);
}

// The first argument is the uniform's index and six values follow it. Only 1 to 4 may be stored: 5
// and 6 would otherwise run into "b", which lies directly behind "a".
TEST_F(Shaders, ScalarWritesNeverPassFourValues)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 32}};
    vertex.variables = {{"a", 0, 0, 16, 3, 4, 1, 0}, {"b", 0, 16, 16, 3, 4, 1, 0}};
    auto s = MakeShader(vertex, {});
    NativeShader* pair = Apply(*s);
    ASSERT_NE(pair, nullptr);
    std::vector<RValue> values;
    for (double d : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) values.push_back(RealValue(d));
    std::vector<RValue*> argv;
    // The addresses are collected only after the vector is complete, because growing it can move
    // the values.
    for (RValue& v : values) argv.push_back(&v);
    F_ShaderSetUniformF_Direct(int32_t(argv.size()), argv.data());
    EXPECT_EQ(Floats(pair, 0, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Floats(pair, 1, 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Shaders, ApplyUploadsTheMatricesInStoreOrderAndTheAlphaReference)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 320}};
    // Five matrices of 64 bytes each make the 320 bytes, read back below as 80 floats.
    vertex.variables = {{"qn_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    Tables pixel;
    pixel.buffers = {{"P", 0, 16}};
    pixel.variables = {{"qn_AlphaRefValue", 0, 0, 4, 3, 1, 1, 0}};
    auto s = MakeShader(vertex, pixel);
    // Has to come before the apply step, which reads the state and stores it as a fraction: 51 /
    // 255 = 0.2.
    g_RenderStateManager.SetRenderState(10, 51);
    NativeShader* pair = Apply(*s);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(g_ShaderBaseTextureStage, -1); // no base-texture sampler
    const std::vector<float> stored = Floats(pair, 0, 80);
    for (int32_t i = 0; i < 5; ++i) {
        float m[16];
        GR_Matrix_Get(i, m);
        for (int r = 0; r < 4; ++r) {
            // The shader is of kind 1, so these matrices are stored transposed as well.
            for (int c = 0; c < 4; ++c) EXPECT_EQ(stored[size_t(16 * i + 4 * r + c)], m[4 * c + r]) << i;
        }
    }
    EXPECT_EQ(Floats(pair, 1, 1)[0], 51.0f / 255.0f);
    // Applying fills the CPU-side copy and leaves the buffer marked;
    // NativeShader_ApplyConstantBuffers does the upload.
    EXPECT_TRUE(pair->buffers[0].dirty);
}

// Each case breaks one thing in a blob that is otherwise good. The same bytes are then tried
// twice: straight through the reader, which must return null, and as a whole shader, which must
// come out with an error text and no native pair.
TEST_F(Shaders, BlobsWhoseTablesDoNotFitAreRefusedAsIncompatible)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 16}};
    vertex.variables = {{"v", 0, 0, 16, 3, 4, 1, 0}};
    const std::vector<uint8_t> good = shaderblob::Blob_Build(vertex, kProgram);
    // Overwrites four bytes of a fresh copy, so the cases do not affect one another. The offsets
    // below 40 lie in the header, and the value at 28 tells where the buffer table starts.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    auto WithBuffers = [](int count) {
        Tables tables;
        // Each buffer gets its own slot and a small size, so that only their number can be the
        // reason for a refusal.
        for (int i = 0; i < count; ++i) tables.buffers.push_back({"B", i, 16});
        return shaderblob::Blob_Build(tables, kProgram);
    };
    const std::vector<uint8_t> fourteen = WithBuffers(14);
    // The count just inside the limit has to be accepted, or the refusal of fifteen below would
    // prove nothing about where the limit lies.
    ShaderBlob* mostBuffers = NativeShader_ReadBlob(fourteen.data(), fourteen.size());
    ASSERT_NE(mostBuffers, nullptr) << "a stage binds fourteen buffers";
    // The caller owns a blob that the reader returns.
    NativeShader_FreeBlob(mostBuffers);
    const struct {
        const char* name;
        std::vector<uint8_t> blob;
    } kCases[] = {
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"variable count past the end", patched(8, 1000)},
        // Counts no memory could hold: the tables are placed before any
        // record is allocated for them.
        {"buffer count past any memory", patched(4, 0x7FFFFFFFu)},
        {"variable count past any memory", patched(8, 0x7FFFFFFFu)},
        {"resource count past any memory", patched(12, 0x7FFFFFFFu)},
        {"signature count past any memory", patched(20, 0x7FFFFFFFu)},
        {"buffer table past the end", patched(28, uint32_t(good.size()))},
        {"program past the end", patched(24, uint32_t(good.size()))},
        {"negative buffer size", patched(ReadU32At(good, 28) + 16, 0xFFFFFFF0u)},
        // Each buffer gets a shadow copy and a device buffer of its size.
        {"buffer larger than a constant buffer holds", patched(ReadU32At(good, 28) + 16, 65537u)},
        {"more buffers than a stage binds", WithBuffers(15)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ConsoleCapture console;
        EXPECT_EQ(NativeShader_ReadBlob(c.blob.data(), c.blob.size()), nullptr);
        // Refused quietly: a count that does not fit sizes no allocation,
        // whose failure would be reported.
        EXPECT_EQ(console.Output(), "");
        // The pixel blob is a good one with empty tables, so the error can only be about the
        // vertex stage, which is stage 0.
        auto s = MakeShaderFromBlobs(c.blob, shaderblob::Blob_Build({}, kProgram));
        ASSERT_NE(s->record.errorText, nullptr);
        EXPECT_STREQ(s->record.errorText, "Vertex shader not compatible with this device");
        EXPECT_EQ(s->record.errorStage, 0);
        EXPECT_EQ(s->record.nativeIndex, -1);
        // The error text is allocated for the record, and no shader table owns this record, so the
        // test frees it.
        MemoryManager_Free(s->record.errorText, false);
    }
}

TEST_F(Shaders, UniformValuesSurviveADeviceResetAndAreUploadedAgain)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 16}};
    // "b" overlaps the second half of "a": it starts at byte 8 and shares its last two floats. The
    // values are therefore set and compared through "a" alone.
    vertex.variables = {{"a", 0, 0, 16, 3, 4, 1, 0}, {"b", 0, 8, 8, 3, 2, 1, 0}};
    auto s = MakeShader(vertex, {});
    NativeShader* pair = Apply(*s);
    ASSERT_NE(pair, nullptr);
    const double values[4] = {1, 2, 3, 4};
    ASSERT_TRUE(Shader_SetUniformF(0, 4, values));
    NativeShader_ApplyConstantBuffers(pair);
    EXPECT_FALSE(pair->buffers[0].dirty);
    NativeShader_ReleaseAll();
    // The release empties the pair but leaves the object where it is, so the pointer taken before
    // the reset can be used throughout.
    EXPECT_EQ(pair->program, 0u);
    EXPECT_EQ(pair->uniformCount, 0);
    NativeShader_RecreateAll();
    EXPECT_NE(pair->program, 0u);
    ASSERT_EQ(pair->uniformCount, 2);
    EXPECT_EQ(Shader_GetUniformLocation(&s->record, "b"), 1);
    // The new device buffer has none of the old contents, so the kept values must be marked for
    // upload although no setter has run since.
    EXPECT_TRUE(pair->buffers[0].dirty);
    EXPECT_EQ(Floats(pair, 0, 4), (std::vector<float>{1, 2, 3, 4}));
    // Counted as a difference because the device has already seen uploads; one marked buffer must
    // make exactly one more.
    const int32_t before = device->m_constantUploads;
    NativeShader_ApplyConstantBuffers(pair);
    EXPECT_EQ(device->m_constantUploads, before + 1);
}

class ShaderBuiltins : public Shaders {
protected:
    void SetUp() override
    {
        Shaders::SetUp();
        // The function table is global, so it is emptied first and then holds the shader functions
        // that the tests call by name.
        Function_Clear();
        Shader_InitFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        Buffer_FreeAll();
        // The tests raise script errors on purpose, and this flag must not carry over into later
        // tests.
        g_ErrorQuitting = false;
        Shaders::TearDown();
    }
};

// The uniform has room for eight floats and the buffer for only four, so it is the buffer's size
// that refuses the fifth. The offset counts bytes and the count counts floats: offset 4 with 4
// floats would end at 4 + 16 = 20, past the 16 bytes. A count of zero is refused too.
TEST_F(ShaderBuiltins, AFloatBufferWriteMustStayInsideTheBuffer)
{
    Tables vertex;
    vertex.buffers = {{"B", 0, 32}};
    vertex.variables = {{"v", 0, 0, 32, 3, 4, 1, 2}};
    auto s = MakeShader(vertex, {});
    NativeShader* pair = Apply(*s);
    ASSERT_NE(pair, nullptr);
    const int32_t buffer = Buffer_Create(16, 0, 1);
    const float four[4] = {1, 2, 3, 4};
    std::memcpy(Buffer_Get(buffer)->m_pAlignedData, four, 16);
    const struct {
        double offset, count;
        const char* error;
    } kRows[] = {
        {0, 4, ""},
        {0, 5, "Illegal Buffer Count 5. Trying to read outside of the buffer."},
        {4, 4, "Illegal Buffer Count 4. Trying to read outside of the buffer."},
        {-4, 1, "Illegal Buffer Offset -4"},
        {0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."},
    };
    // The uniform is fixed at index 0; the index passed in is the buffer's.
    auto error = [](double index, double offset, double count) {
        return Builtin_CallError("shader_set_uniform_f_buffer", {RealValue(0), RealValue(index), RealValue(offset), RealValue(count)});
    };
    for (const auto& row : kRows) {
        const std::string raised = error(buffer, row.offset, row.count);
        // An empty text in the row means that the call must raise no error at all.
        if (*row.error == 0)
            EXPECT_EQ(raised, "");
        else
            EXPECT_NE(raised.find(row.error), std::string::npos) << raised;
    }
    EXPECT_EQ(Floats(pair, 0, 4), (std::vector<float>{1, 2, 3, 4}));
    // No buffer was made under this index, and the message has to name the index that was asked
    // for.
    EXPECT_NE(error(buffer + 7, 0, 1).find("Illegal Buffer Index " + std::to_string(buffer + 7)), std::string::npos);
}

// Takes its argument by value, so that the result of a call can be passed directly although
// Value_GetReal wants an address.
double Real(RValue v) { return Value_GetReal(&v); }

// The table of a data file with two shaders: 0 usable, 1 without blobs.
class ShaderTable : public ShaderBuiltins {
protected:
    void SetUp() override
    {
        ShaderBuiltins::SetUp();
        Tables vertex;
        vertex.buffers = {{"B", 0, 16}};
        vertex.variables = {{"a", 0, 0, 16, 3, 4, 1, 0}};
        datafile::DataFile file;
        datafile::Shaders_AddChunk(file, {{false, "sh_one", 1, shaderblob::Blob_Build(vertex, kProgram), shaderblob::Blob_Build({}, kProgram), {}},
                                          {false, "sh_none", 1, {}, {}, {}}});
        bytes = file.Build();
        const size_t chunk = FindChunk("SHDR");
        // FindChunk answers 0 when the tag is missing, and reading on from there would take the
        // file's own header for the chunk.
        ASSERT_NE(chunk, 0u);
        // Catches the messages of loading only; they are kept in loadDebug because the capture
        // ends with SetUp.
        ConsoleCapture console;
        // The 8 bytes skipped are the chunk's tag and its length, and the length is read from the
        // second four.
        ASSERT_TRUE(Shader_Load(bytes.data() + chunk + 8, ReadU32At(bytes, chunk + 4), bytes.data(), int64_t(bytes.size())));
        loadDebug = console.Debug();
    }
    void TearDown() override
    {
        // The shaders go first, while the device that holds their programs is still there.
        Shader_FreeAll();
        ShaderBuiltins::TearDown();
    }
    size_t FindChunk(const char* tag) const
    {
        // Starts behind the 8 bytes of the outer header and steps over each chunk by its 8-byte
        // header plus its length. The condition makes sure that a whole chunk header can be read.
        for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + ReadU32At(bytes, at + 4)) {
            if (std::memcmp(bytes.data() + at, tag, 4) == 0) return at;
        }
        return 0;
    }
    // A member and not a local, so that the file's bytes stay in place for as long as the loaded
    // records may point into them.
    std::vector<uint8_t> bytes;
    std::string loadDebug;
};

TEST_F(ShaderTable, ARecordWithoutBlobsIsKeptAsAnInvalidShader)
{
    EXPECT_EQ(loadDebug, "Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n");
    // The unusable record keeps its place, so a shader's index is still its position in the file.
    EXPECT_EQ(Shader_FindByName("sh_none"), 1);
    EXPECT_EQ(Real(Builtin_Call("shader_is_compiled", {RealValue(0)})), 1);
    EXPECT_EQ(Real(Builtin_Call("shader_is_compiled", {RealValue(1)})), 0);
    EXPECT_STREQ(Shader_Get(1)->errorText, "Invalid shader");
}

// The steps build on each other: nothing requested, a request not yet applied, the request
// withdrawn, a shader applied, and a bad handle that must leave the applied one alone.
TEST_F(ShaderTable, RequestsApplyOnlyWhatChanges)
{
    // Nothing requested: -1 changes nothing and applies nothing.
    EXPECT_EQ(Builtin_CallError("shader_set", {RealValue(-1)}), "");
    EXPECT_FALSE(g_ShaderDirty);
    EXPECT_EQ(g_pAppliedShader, nullptr);
    EXPECT_EQ(Real(Builtin_Call("shader_current", {})), -1);
    // A request becomes current before it is applied.
    Shader_SetPending(Shader_Get(0));
    RValue current = Builtin_Call("shader_current", {});
    // With a shader current the answer is a typed reference, while without one it is the plain
    // number -1.
    EXPECT_EQ(current.kind, VALUE_REF);
    EXPECT_EQ(Value_RefType(&current), REFTYPE_SHADER);
    EXPECT_EQ(Value_RefIndex(&current), 0);
    EXPECT_TRUE(g_ShaderDirty);
    // Asking again for the applied shader clears the request's flag.
    Shader_SetPending(nullptr);
    EXPECT_FALSE(g_ShaderDirty);
    EXPECT_EQ(Builtin_CallError("shader_set", {RealValue(0)}), "");
    EXPECT_EQ(g_pAppliedShader, Shader_Get(0));
    // The table holds shaders 0 and 1, so 2 is the first handle past its end.
    EXPECT_NE(Builtin_CallError("shader_set", {RealValue(2)}).find("Illegal shader handle"), std::string::npos);
    EXPECT_EQ(g_pAppliedShader, Shader_Get(0));
}

} // namespace
