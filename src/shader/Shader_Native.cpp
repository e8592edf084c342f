/*
 * Turns compiled shader blobs into pairs of device programs and keeps the data needed to feed
 * them. A blob is parsed under bounds checks, a vertex and a pixel blob are deep-copied into a
 * pair, and the device programs, constant buffers, samplers, uniforms and vertex signature are
 * built from those copies. Uniform writes go to shadow memory and mark a buffer dirty; applying
 * the pair uploads the dirty buffers and binds them all. Input layouts are built on the first
 * request for a vertex format and cached in the pair. Device objects can be released and rebuilt
 * while the pairs, their indices and their shadow values stay, so the release must come before the
 * rebuild.
 */
#include "shader/Shader_Native.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "graphics/Graphics_VertexFormat.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// The header is 13 words of 4 bytes.
constexpr size_t kHeaderBytes = 52;
// Each record is a name offset followed by further words, so a buffer is 4 + 4 * 4 = 20 bytes and
// a variable 4 + 7 * 4 = 32. The word counts passed to ReadTable must agree with these sizes.
constexpr size_t kBufferRecord = 20, kVariableRecord = 32, kResourceRecord = 12, kSignatureRecord = 20;
// What one stage can bind: 14 constant buffers of at most 4096 registers
// of 16 bytes. Each buffer gets a shadow copy and a device buffer of its
// size, so a blob that declares more is refused before either is made.
constexpr int32_t kMaxConstantBuffers = 14;
// 65536 bytes; a buffer of exactly this size is still accepted.
constexpr int32_t kMaxConstantBufferBytes = 4096 * 16;

// The position in this table is the semantic code, so the order must not change: BuiltinElement
// and the vertex formats are matched by these numbers.
const char* const kSemanticNames[] = {"INVALID",     "POSITION", "COLOR", "NORMAL",    "TEXCOORD",  "BLENDWEIGHT", "BLENDINDICES",
                                      "PSIZE",       "TANGENT",  "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG",         "DEPTH"};

// The position in this list is the index handed to callers. Pairs are only appended, and releasing
// device objects leaves them in place, so an index stays valid.
NativeShader** s_list = nullptr;
int32_t s_listCount = 0;

// Reads a blob inside its `available` bytes; every read is checked so that
// a damaged record can only be refused.
class BlobReader {
public:
    BlobReader(const uint8_t* blob, size_t available) : m_blob(blob), m_size(available) {}

    bool Word(size_t offset, int32_t* out) const
    {
        // The first test keeps the subtraction from wrapping. In a blob of 54 bytes, offset 52
        // leaves 2 bytes and is refused.
        if (offset > m_size || m_size - offset < 4) return false;
        // Copied rather than read through a cast pointer, because an offset from the blob need not
        // be aligned.
        std::memcpy(out, m_blob + offset, 4);
        return true;
    }

    bool Fits(uint32_t offset, int32_t count, size_t record) const
    {
        // The product is taken in 64 bits so that a huge count can't wrap into a small one. Three
        // records of 20 bytes at offset 52 need a blob of at least 112 bytes.
        return count >= 0 && offset <= m_size && uint64_t(count) * record <= m_size - offset;
    }

    // A copy of the name at an offset (none for 0); false when it runs off
    // the blob.
    bool Name(uint32_t offset, char** out) const
    {
        *out = nullptr;
        if (offset == 0) return true;
        if (offset >= m_size) return false;
        // The terminator must be found inside the blob before the string is duplicated, since the
        // duplication reads until it meets one.
        const void* end = std::memchr(m_blob + offset, 0, m_size - offset);
        if (end == nullptr) return false;
        *out = MemoryManager_StrDup(reinterpret_cast<const char*>(m_blob + offset));
        return true;
    }

    // Unchecked: the caller must have passed the range through Fits first.
    const uint8_t* At(size_t offset) const { return m_blob + offset; }

private:
    const uint8_t* m_blob;
    size_t m_size;
};

// Semantic codes are the vertex usage codes: 1 POSITION .. 12 FOG; every
// other name, "DEPTH" included, is TEXCOORD.
int32_t SemanticCode(const char* name)
{
    // Starts at 1 so that the name "INVALID" is not matched as code 0. Case is ignored, so "Color"
    // gives 2, and a null name falls through to 4.
    for (int32_t code = 1; name != nullptr && code <= 12; ++code) {
        if (strcasecmp(name, kSemanticNames[code]) == 0) return code;
    }
    return 4;
}

// Cleared, so that a refused blob frees only the names it copied.
template <typename Record> Record* AllocRecords(int32_t count)
{
    // A count of 0 gives null. Users loop up to the same count, so the null is not dereferenced.
    return count > 0 ? static_cast<Record*>(MEM_ALLOC(sizeof(Record) * size_t(count))) : nullptr;
}

// Reads `count` records of `stride` bytes, which TableFits has placed inside
// the blob: the name word, then `words` further words into the record after
// its name pointer.
template <typename Record>
bool ReadTable(const BlobReader& reader, uint32_t offset, int32_t count, size_t stride, int32_t words, Record* out)
{
    for (int32_t i = 0; i < count; ++i) {
        // Widened before the multiplication, so the position is computed in size_t and not in 32
        // bits.
        const size_t at = offset + size_t(i) * stride;
        int32_t nameOffset = 0;
        reader.Word(at, &nameOffset);
        // A failure leaves the names copied so far in the records; the caller frees them with the
        // whole blob.
        if (!reader.Name(uint32_t(nameOffset), &out[i].name)) return false;
        // Relies on each record type being a name pointer followed directly by 32-bit fields in
        // the blob's word order. Reordering those fields, or putting one before the name, would
        // send the words to the wrong members.
        int32_t* fields = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&out[i]) + sizeof(char*));
        for (int32_t w = 0; w < words; ++w) reader.Word(at + 4 + size_t(w) * 4, &fields[w]);
    }
    return true;
}

bool TableFits(const BlobReader& reader, int32_t offset, int32_t count, size_t stride)
{
    // An empty table is accepted whatever its offset says, since nothing will be read from it. A
    // negative offset becomes a value of at least 2^31 and fails in any blob smaller than that.
    return count == 0 || reader.Fits(uint32_t(offset), count, stride);
}

template <typename Record> void FreeNames(Record* records, int32_t count)
{
    // The records can be null while the count is not: a blob refused by the table check already
    // has its counts set but no arrays.
    for (int32_t i = 0; records != nullptr && i < count; ++i) MEM_FREE(records[i].name);
    MEM_FREE(records);
}

// Layouts were checked against the inputs of the current program, so they must go when that
// program goes.
void ReleaseLayouts(NativeShader* pair)
{
    for (int32_t i = 0; i < pair->layoutCount; ++i) {
        MEM_FREE(pair->layouts[i]->layout);
        MEM_FREE(pair->layouts[i]);
    }
    MEM_FREE(pair->layouts);
    pair->layouts = nullptr;
    pair->layoutCount = 0;
    // Must be reset with the array, as the look-up indexes the array with it before scanning.
    pair->lastLayout = -1;
}

// Uniforms point into the shadow buffers but don't own them, so the written values survive this
// call.
void ReleaseReflection(NativeShader* pair)
{
    FreeNames(pair->samplers, pair->samplerCount);
    FreeNames(pair->uniforms, pair->uniformCount);
    MEM_FREE(pair->signature);
    pair->samplers = nullptr;
    pair->uniforms = nullptr;
    pair->signature = nullptr;
    // With the counts at zero, NativeShader_SetConstant refuses every index until the tables are
    // rebuilt.
    pair->samplerCount = pair->uniformCount = pair->signatureCount = 0;
}

// Also cleans up after a partly failed CreatePrograms, when only some of the three handles were
// made.
void ReleaseDevicePrograms(NativeShader* pair)
{
    if (g_pGraphicsDevice != nullptr) {
        g_pGraphicsDevice->DestroyProgram(pair->program);
        g_pGraphicsDevice->DestroyShader(pair->vertexShader);
        g_pGraphicsDevice->DestroyShader(pair->pixelShader);
    }
    // Cleared even without a device, because NativeShader_RecreateAll takes a zero program as the
    // sign that the pair needs rebuilding.
    pair->program = pair->vertexShader = pair->pixelShader = 0;
}

// The shadow copies, sizes and buffer count stay, which is what lets CreateDeviceBuffers restore
// the contents later.
void ReleaseDeviceBuffers(NativeShader* pair)
{
    for (int32_t i = 0; i < pair->bufferCount; ++i) {
        if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->DestroyConstantBuffer(pair->buffers[i].buffer);
        pair->buffers[i].buffer = 0;
    }
}

// The uniform blocks of the pair by name, at the bindings of their stage
// and slot, and its samplers at their register slots as texture units.
uint32_t LinkPair(NativeShader* pair)
{
    const ShaderBlob* blobs[2] = {pair->vertexBlob, pair->pixelBlob};
    // The pair's buffer count is the sum of both stages, so the loops below fill the array
    // exactly.
    DeviceProgramBinding* blocks = AllocRecords<DeviceProgramBinding>(pair->bufferCount);
    int32_t n = 0;
    for (int32_t stage = 0; stage < 2; ++stage) {
        for (int32_t i = 0; i < blobs[stage]->bufferCount; ++i, ++n) {
            // The bindings borrow the blob's name pointers, so the array holds no copies to free.
            // Slot 0 of the vertex stage binds at 0 and slot 0 of the pixel stage at
            // DEVICE_PIXEL_BINDING_BASE; NativeShader_ApplyConstantBuffers must use the same sum.
            blocks[n] = {blobs[stage]->buffers[i].name != nullptr ? blobs[stage]->buffers[i].name : "",
                         blobs[stage]->buffers[i].slot + (stage == 1 ? DEVICE_PIXEL_BINDING_BASE : 0)};
        }
    }
    DeviceProgramBinding* samplers = AllocRecords<DeviceProgramBinding>(pair->samplerCount);
    // Sampler slots get no stage offset: a vertex and a pixel sampler with the same slot share one
    // texture unit.
    for (int32_t i = 0; i < pair->samplerCount; ++i) samplers[i] = {pair->samplers[i].name != nullptr ? pair->samplers[i].name : "", pair->samplers[i].slot};
    const uint32_t program = g_pGraphicsDevice->LinkProgram(pair->vertexShader, pair->pixelShader, blocks, n, samplers, pair->samplerCount);
    MEM_FREE(blocks);
    MEM_FREE(samplers);
    return program;
}

// The device programs: -1 the vertex program refused, -2 the pixel one
// (which includes the two not linking).
int32_t CreatePrograms(NativeShader* pair)
{
    // On any failure the handles made so far stay in the pair, and the caller has to release them.
    if (g_pGraphicsDevice == nullptr) return -1;
    pair->vertexShader = g_pGraphicsDevice->CreateShader(0, pair->vertexBlob->bytecode, pair->vertexBlob->bytecodeSize);
    if (pair->vertexShader == 0) return -1;
    pair->pixelShader = g_pGraphicsDevice->CreateShader(1, pair->pixelBlob->bytecode, pair->pixelBlob->bytecodeSize);
    if (pair->pixelShader == 0) return -2;
    pair->program = LinkPair(pair);
    return pair->program != 0 ? 0 : -2;
}

void CreateDeviceBuffers(NativeShader* pair)
{
    // Runs only after CreatePrograms succeeded, which also proves that there is a device.
    for (int32_t i = 0; i < pair->bufferCount; ++i) {
        ShaderConstantBuffer& b = pair->buffers[i];
        b.buffer = g_pGraphicsDevice->CreateConstantBuffer(b.size);
        if (b.buffer == 0) GR_D3D_CheckHResult(kDeviceNothingMade, "IGraphicsDevice::CreateConstantBuffer", __FILE__, __LINE__);
        // A new device buffer doesn't hold the shadow's values yet, so the next apply must upload
        // them.
        b.dirty = true;
    }
}

void BuildSamplers(NativeShader* pair)
{
    const ShaderBlob* blobs[2] = {pair->vertexBlob, pair->pixelBlob};
    // One index range covers both stages, vertex resources first. With 1 vertex and 2 pixel
    // resources, the pixel ones are samplers 1 and 2.
    pair->samplerCount = blobs[0]->resourceCount + blobs[1]->resourceCount;
    pair->samplers = AllocRecords<ShaderSampler>(pair->samplerCount);
    int32_t n = 0;
    for (int32_t stage = 0; stage < 2; ++stage) {
        for (int32_t i = 0; i < blobs[stage]->resourceCount; ++i) {
            const ShaderBlobResource& r = blobs[stage]->resources[i];
            // The name is duplicated because ReleaseReflection frees it separately from the blob's
            // own copy.
            pair->samplers[n++] = {r.name != nullptr ? MemoryManager_StrDup(r.name) : nullptr, r.slot, stage};
        }
    }
}

// A variable whose buffer is not the pair's, or whose bytes do not lie
// inside that buffer, takes no slot.
void BuildUniforms(NativeShader* pair)
{
    const ShaderBlob* blobs[2] = {pair->vertexBlob, pair->pixelBlob};
    // Sized for every variable; the count set at the end covers only those that were kept.
    pair->uniforms = AllocRecords<ShaderUniform>(blobs[0]->variableCount + blobs[1]->variableCount);
    int32_t n = 0;
    for (int32_t stage = 0; stage < 2; ++stage) {
        // Blob buffer numbers are per stage, while the pair lists the vertex buffers first. With 2
        // vertex buffers, pixel buffer 0 is the pair's buffer 2.
        const int32_t base = stage == 1 ? blobs[0]->bufferCount : 0;
        for (int32_t i = 0; i < blobs[stage]->variableCount; ++i) {
            const ShaderBlobVariable& v = blobs[stage]->variables[i];
            const int32_t buffer = v.buffer + base;
            if (v.buffer < 0 || buffer >= pair->bufferCount) continue;
            const ShaderConstantBuffer& b = pair->buffers[buffer];
            // This check is what lets later writes trust the uniform's size alone. The sum is
            // 64-bit so that a large offset can't overflow: offset 60 with size 16 is refused in a
            // buffer of 64 bytes.
            if (v.offset < 0 || v.size < 0 || int64_t(v.offset) + v.size > b.size) continue;
            // Kept uniforms are packed, so when the second of three variables is skipped the third
            // gets index 1. A rebuild walks the same blob copies in the same order and gives the
            // same indices.
            pair->uniforms[n++] = {v.name != nullptr ? MemoryManager_StrDup(v.name) : nullptr,
                                   b.shadow + v.offset,
                                   buffer,
                                   v.offset,
                                   v.size,
                                   v.type,
                                   v.columns,
                                   v.rows,
                                   v.elements};
        }
    }
    pair->uniformCount = n;
}

void BuildSignature(NativeShader* pair)
{
    // Only the vertex blob matters here, since vertex attributes feed that stage. The position of
    // an entry is its attribute location in BuildInputLayout.
    const ShaderBlob* vertex = pair->vertexBlob;
    pair->signatureCount = vertex->signatureCount;
    pair->signature = AllocRecords<ShaderSignatureElement>(pair->signatureCount);
    for (int32_t i = 0; i < vertex->signatureCount; ++i) {
        pair->signature[i] = {SemanticCode(vertex->signature[i].name), vertex->signature[i].semanticIndex};
    }
}

// Used for a pair that failed to build and is not in the list yet. The buffer array must outlive
// ReleaseDeviceBuffers, which reads the handles from it.
void FreePair(NativeShader* pair)
{
    ReleaseDevicePrograms(pair);
    ReleaseDeviceBuffers(pair);
    ReleaseReflection(pair);
    ReleaseLayouts(pair);
    for (int32_t i = 0; i < pair->bufferCount; ++i) MEM_FREE(pair->buffers[i].shadow);
    MEM_FREE(pair->buffers);
    NativeShader_FreeBlob(pair->vertexBlob);
    NativeShader_FreeBlob(pair->pixelBlob);
    MEM_FREE(pair);
}

// A deep copy, so the caller may free its own blob while the pair keeps what a rebuild needs.
// Every pointer taken over by the struct assignment is replaced below; one left shared would be
// freed twice.
ShaderBlob* CopyBlob(const ShaderBlob* from)
{
    ShaderBlob* blob = static_cast<ShaderBlob*>(MEM_ALLOC(sizeof(ShaderBlob)));
    *blob = *from;
    blob->buffers = AllocRecords<ShaderBlobBuffer>(from->bufferCount);
    blob->variables = AllocRecords<ShaderBlobVariable>(from->variableCount);
    blob->resources = AllocRecords<ShaderBlobResource>(from->resourceCount);
    blob->signature = AllocRecords<ShaderBlobSignature>(from->signatureCount);
    auto dup = [](const char* name) { return name != nullptr ? MemoryManager_StrDup(name) : nullptr; };
    // Copies the whole record first, then overwrites the borrowed name with a duplicate.
    for (int32_t i = 0; i < from->bufferCount; ++i) (blob->buffers[i] = from->buffers[i]).name = dup(from->buffers[i].name);
    for (int32_t i = 0; i < from->variableCount; ++i) (blob->variables[i] = from->variables[i]).name = dup(from->variables[i].name);
    for (int32_t i = 0; i < from->resourceCount; ++i) (blob->resources[i] = from->resources[i]).name = dup(from->resources[i].name);
    for (int32_t i = 0; i < from->signatureCount; ++i) (blob->signature[i] = from->signature[i]).name = dup(from->signature[i].name);
    blob->bytecode = nullptr;
    if (from->bytecodeSize > 0) {
        blob->bytecode = static_cast<uint8_t*>(MEM_ALLOC(size_t(from->bytecodeSize)));
        std::memcpy(blob->bytecode, from->bytecode, size_t(from->bytecodeSize));
    }
    return blob;
}

// The attribute a built-in format gives a semantic, or type 0.
DeviceVertexAttribute BuiltinElement(int32_t format, int32_t semantic)
{
    struct Row {
        int32_t format, semantic;
        DeviceVertexAttribute attribute;
    };
    // Each row is format, semantic code, then type and byte offset. The format number equals the
    // vertex size: format 24 has a texture coordinate at 0, a colour at 8 and a position at 12,
    // ending at 24.
    static constexpr Row kRows[] = {
        {16, 1, {VERTEX_TYPE_FLOAT3, 0}},  {16, 2, {VERTEX_TYPE_COLOUR, 12}}, {24, 4, {VERTEX_TYPE_FLOAT2, 0}},
        {24, 2, {VERTEX_TYPE_COLOUR, 8}},  {24, 1, {VERTEX_TYPE_FLOAT3, 12}}, {36, 1, {VERTEX_TYPE_FLOAT3, 0}},
        {36, 3, {VERTEX_TYPE_FLOAT3, 12}}, {36, 2, {VERTEX_TYPE_COLOUR, 24}}, {36, 4, {VERTEX_TYPE_FLOAT2, 28}},
    };
    for (const Row& row : kRows) {
        if (row.format == format && row.semantic == semantic) return row.attribute;
    }
    return {0, 0};
}

// The layout of one format: the element of each signature entry at its
// location, null when no element matches. The device refuses a layout that
// leaves an input its program reads unfed, as Direct3D's CreateInputLayout
// does.
ShaderInputLayout* BuildInputLayout(NativeShader* pair, int32_t format)
{
    ShaderInputLayout layout{};
    uint32_t fed = 0;
    const VertexFormat* custom = (uint32_t(format) & VERTEX_FORMAT_ID_BIT) != 0 ? VertexFormat_Get(format) : nullptr;
    // Signature entries beyond the device's attribute limit are left out, which keeps the index
    // inside the layout's array.
    const int32_t count = std::min(pair->signatureCount, DEVICE_MAX_ATTRIBUTES);
    for (int32_t i = 0; i < count; ++i) {
        const ShaderSignatureElement& s = pair->signature[i];
        DeviceVertexAttribute a{0, 0};
        if (custom != nullptr) {
            if (const VertexInputElement* e = custom->FindInput(s.semantic, s.semanticIndex)) a = {e->type, e->offset};
        } else {
            // The engine's formats have one element per semantic, which
            // feeds that semantic at every index.
            a = BuiltinElement(format, s.semantic);
        }
        // An unmatched entry is not yet an error; the mask test below decides whether the program
        // really reads it.
        if (a.type == 0) continue;
        layout.attributes[i] = a;
        fed |= 1u << i;
    }
    if (fed == 0) return nullptr;
    // For a signature of POSITION, COLOR and NORMAL with format 16, locations 0 and 1 are fed, so
    // the mask is 3. A program reading all three has mask 7, and 7 & ~3 = 4 refuses the layout;
    // one that doesn't use the normal has mask 3 and passes.
    if ((g_pGraphicsDevice->ProgramInputMask(pair->program) & ~fed) != 0) {
        g_DebugConsole.Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        return nullptr;
    }
    ShaderInputLayout* out = static_cast<ShaderInputLayout*>(MEM_ALLOC(sizeof(ShaderInputLayout)));
    *out = layout;
    return out;
}

// Arrays of short vectors: one 16-byte register per element; false when
// the data does not fit and nothing is written.
bool SetShortVectorArray(const ShaderUniform& u, const uint8_t* data, int32_t bytes)
{
    const int32_t elementBytes = 4 * u.columns;
    const int32_t k = bytes / elementBytes;
    if (k < 1) {
        g_OutputConsole.Output("Trying to set too little data for shader uniform %s...\n", u.name != nullptr ? u.name : "");
        return false;
    }
    // The last element needs only its own bytes, not a full register. Three elements of 2 columns
    // take 16 * 3 + 8 - 16 = 40 bytes, so a uniform of 40 bytes accepts them.
    if (16 * int64_t(k) + elementBytes - 16 > u.size) {
        g_OutputConsole.Output("Trying to set too much data for shader uniform %s...\n", u.name != nullptr ? u.name : "");
        return false;
    }
    // The source is tightly packed and the target is not: with 2 columns, element 1 is read at
    // byte 8 and written at byte 16.
    for (int32_t i = 0; i < k; ++i) std::memcpy(u.data + 16 * i, data + size_t(i) * size_t(elementBytes), size_t(elementBytes));
    // What is left after the whole elements starts the next register; it
    // is kept inside the uniform.
    const int32_t rest = std::min(bytes - elementBytes * k, u.size - 16 * k);
    if (rest > 0) std::memcpy(u.data + 16 * k, data + size_t(elementBytes) * size_t(k), size_t(rest));
    return true;
}

// Square matrices of a kind-1 shader are stored transposed, one register
// per output row; writing stops at the uniform's size.
void SetTransposedMatrices(const ShaderUniform& u, const uint8_t* data, int32_t bytes)
{
    const int32_t w = u.columns;
    // Only whole matrices count; trailing bytes that don't fill one are ignored.
    const int32_t matrices = bytes / (4 * w * w);
    const int32_t outBytes = 16 * w;
    for (int32_t m = 0; m < matrices && (m + 1) * outBytes <= u.size; ++m) {
        float in[16];
        std::memcpy(in, data + size_t(m) * size_t(4 * w * w), size_t(4 * w * w));
        float out[16] = {};
        for (int32_t j = 0; j < w; ++j) {
            // The input is w values per row without padding, the output 4 per register. For w = 3,
            // j = 1 and c = 2, out[6] takes in[7]. Output columns past w stay zero.
            for (int32_t c = 0; c < w; ++c) out[4 * j + c] = in[c * w + j];
        }
        std::memcpy(u.data + m * outBytes, out, size_t(outBytes));
    }
}

} // namespace

// Returns null for a refused blob. An accepted one holds copies only, so the source data need not
// outlive it, and it is released with NativeShader_FreeBlob.
ShaderBlob* NativeShader_ReadBlob(const uint8_t* data, size_t available)
{
    const BlobReader reader(data, available);
    int32_t header[13];
    // Makes all 13 reads below certain to succeed, which is why their results are not tested.
    if (available < kHeaderBytes) return nullptr;
    for (int32_t i = 0; i < 13; ++i) reader.Word(size_t(i) * 4, &header[i]);
    ShaderBlob* blob = static_cast<ShaderBlob*>(MEM_ALLOC(sizeof(ShaderBlob)));
    // The early exits hand the blob to NativeShader_FreeBlob, which needs null pointers for the
    // arrays that were not allocated yet.
    std::memset(blob, 0, sizeof(ShaderBlob));
    blob->format = uint32_t(header[0]);
    // Negative counts are treated as empty tables, not as a reason to refuse the blob.
    blob->bufferCount = std::max(0, header[1]);
    blob->variableCount = std::max(0, header[2]);
    blob->resourceCount = std::max(0, header[3]);
    blob->signatureCount = std::max(0, header[5]);
    blob->bytecodeSize = std::max(0, header[6]);
    // A count is believed only once its table lies inside the blob: a damaged
    // one must not size the records allocated for it.
    const bool tablesFit = blob->bufferCount <= kMaxConstantBuffers && TableFits(reader, header[7], blob->bufferCount, kBufferRecord) &&
                           TableFits(reader, header[8], blob->variableCount, kVariableRecord) &&
                           TableFits(reader, header[9], blob->resourceCount, kResourceRecord) &&
                           TableFits(reader, header[11], blob->signatureCount, kSignatureRecord);
    if (!tablesFit) {
        NativeShader_FreeBlob(blob);
        return nullptr;
    }
    blob->buffers = AllocRecords<ShaderBlobBuffer>(blob->bufferCount);
    blob->variables = AllocRecords<ShaderBlobVariable>(blob->variableCount);
    blob->resources = AllocRecords<ShaderBlobResource>(blob->resourceCount);
    blob->signature = AllocRecords<ShaderBlobSignature>(blob->signatureCount);
    bool ok = ReadTable(reader, uint32_t(header[7]), blob->bufferCount, kBufferRecord, 4, blob->buffers) &&
              ReadTable(reader, uint32_t(header[8]), blob->variableCount, kVariableRecord, 7, blob->variables) &&
              ReadTable(reader, uint32_t(header[9]), blob->resourceCount, kResourceRecord, 2, blob->resources) &&
              ReadTable(reader, uint32_t(header[11]), blob->signatureCount, kSignatureRecord, 4, blob->signature);
    if (ok && blob->bytecodeSize > 0) {
        // The size is checked before the allocation, so a damaged size can't cause a huge one.
        ok = reader.Fits(uint32_t(header[12]), blob->bytecodeSize, 1);
        if (ok) {
            blob->bytecode = static_cast<uint8_t*>(MEM_ALLOC(size_t(blob->bytecodeSize)));
            std::memcpy(blob->bytecode, reader.At(uint32_t(header[12])), size_t(blob->bytecodeSize));
        }
    }
    // Sizes are known only after the table has been read. Zero is allowed and gives a buffer
    // without shadow memory.
    for (int32_t i = 0; ok && i < blob->bufferCount; ++i) ok = blob->buffers[i].size >= 0 && blob->buffers[i].size <= kMaxConstantBufferBytes;
    if (!ok) {
        NativeShader_FreeBlob(blob);
        return nullptr;
    }
    return blob;
}

void NativeShader_FreeBlob(ShaderBlob* blob)
{
    if (blob == nullptr) return;
    FreeNames(blob->buffers, blob->bufferCount);
    FreeNames(blob->variables, blob->variableCount);
    FreeNames(blob->resources, blob->resourceCount);
    FreeNames(blob->signature, blob->signatureCount);
    MEM_FREE(blob->bytecode);
    MEM_FREE(blob);
}

// Returns the new pair's index, or the negative code of CreatePrograms, in which case nothing is
// added to the list. Both blobs are only read and stay with the caller.
int32_t NativeShader_Create(const ShaderBlob* vertex, const ShaderBlob* pixel)
{
    NativeShader* pair = static_cast<NativeShader*>(MEM_ALLOC(sizeof(NativeShader)));
    std::memset(pair, 0, sizeof(NativeShader));
    pair->lastLayout = -1;
    pair->vertexBlob = CopyBlob(vertex);
    pair->pixelBlob = CopyBlob(pixel);
    pair->bufferCount = vertex->bufferCount + pixel->bufferCount;
    pair->buffers = AllocRecords<ShaderConstantBuffer>(pair->bufferCount);
    int32_t n = 0;
    for (int32_t stage = 0; stage < 2; ++stage) {
        const ShaderBlob* blob = stage == 0 ? vertex : pixel;
        // Vertex buffers come first and n runs on across the stages; BuildUniforms depends on this
        // order for its base.
        for (int32_t i = 0; i < blob->bufferCount; ++i, ++n) {
            const int32_t size = blob->buffers[i].size;
            uint8_t* shadow = size > 0 ? static_cast<uint8_t*>(MEM_ALLOC(size_t(size))) : nullptr;
            if (shadow != nullptr) std::memset(shadow, 0, size_t(size));
            // The shadow starts zeroed and dirty, so a uniform that is not written reads as zero
            // on the device.
            pair->buffers[n] = {blob->buffers[i].slot, size, stage, shadow, 0, true};
        }
    }
    // The samplers come first here: linking binds them to their units.
    BuildSamplers(pair);
    const int32_t result = CreatePrograms(pair);
    if (result < 0) {
        FreePair(pair);
        return result;
    }
    CreateDeviceBuffers(pair);
    BuildUniforms(pair);
    BuildSignature(pair);
    // Growing may move the array of pointers but not the pairs, so a pointer from NativeShader_Get
    // stays good.
    s_list = static_cast<NativeShader**>(MEM_REALLOC(s_list, sizeof(NativeShader*) * size_t(s_listCount + 1)));
    s_list[s_listCount] = pair;
    return s_listCount++;
}

NativeShader* NativeShader_Get(int32_t index) { return index >= 0 && index < s_listCount ? s_list[index] : nullptr; }

void NativeShader_SetConstant(NativeShader* pair, int32_t kind, int32_t index, const void* data, int32_t bytes)
{
    if (pair == nullptr || index < 0 || index >= pair->uniformCount || bytes <= 0) return;
    const ShaderUniform& u = pair->uniforms[index];
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Vectors shorter than 4 columns need padding to a register per array element. Elements of 4
    // columns already fill their registers and take the plain copy below.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1 && u.columns > 0) {
        // Only a write marks its buffer for upload.
        if (!SetShortVectorArray(u, in, bytes)) return;
    } else if (kind == 1 && u.type == 5 && u.columns == u.rows && u.columns >= 2 && u.columns <= 4) {
        SetTransposedMatrices(u, in, bytes);
    } else {
        // Surplus data is cut off at the uniform's size: 64 bytes sent to a 16-byte uniform write
        // 16. Shorter data leaves the remaining bytes as they were.
        std::memcpy(u.data, in, size_t(std::min(bytes, u.size)));
    }
    pair->buffers[u.buffer].dirty = true;
}

void NativeShader_ApplyConstantBuffers(NativeShader* pair)
{
    if (pair == nullptr || g_pGraphicsDevice == nullptr) return;
    for (int32_t i = 0; i < pair->bufferCount; ++i) {
        ShaderConstantBuffer& b = pair->buffers[i];
        // Several writes between two applies therefore cost one upload per buffer.
        if (b.dirty) {
            g_pGraphicsDevice->UpdateConstantBuffer(b.buffer, b.shadow, b.size);
            b.dirty = false;
        }
        // Bound even when unchanged, because other pairs use the same binding points and may have
        // replaced this buffer since the last apply.
        g_pGraphicsDevice->BindConstantBuffer(b.slot + (b.stage == 1 ? DEVICE_PIXEL_BINDING_BASE : 0), b.buffer);
    }
}

// The result belongs to the pair and lasts until its layouts are released. Null means that no
// usable layout exists for this format.
const ShaderInputLayout* NativeShader_GetLayoutForFormat(NativeShader* pair, int32_t format)
{
    if (pair == nullptr || g_pGraphicsDevice == nullptr) return nullptr;
    // Short cut for repeated requests with the same format; a kept null counts as a hit here too.
    if (pair->lastLayout != -1 && pair->layouts[pair->lastLayout]->format == format) return pair->layouts[pair->lastLayout]->layout;
    for (int32_t i = 0; i < pair->layoutCount; ++i) {
        if (pair->layouts[i]->format == format) {
            pair->lastLayout = i;
            return pair->layouts[i]->layout;
        }
    }
    // Null layouts are kept too, so a mismatch is reported once per format.
    InputLayoutEntry* entry = static_cast<InputLayoutEntry*>(MEM_ALLOC(sizeof(InputLayoutEntry)));
    *entry = {format, BuildInputLayout(pair, format)};
    // Only the pointer array moves when it grows, so layouts returned earlier remain valid.
    pair->layouts = static_cast<InputLayoutEntry**>(MEM_REALLOC(pair->layouts, sizeof(InputLayoutEntry*) * size_t(pair->layoutCount + 1)));
    pair->layouts[pair->layoutCount++] = entry;
    return entry->layout;
}

// Pairs, blob copies and shadow buffers survive, so indices held by callers still work after
// NativeShader_RecreateAll.
void NativeShader_ReleaseAll()
{
    for (int32_t i = 0; i < s_listCount; ++i) {
        ReleaseDevicePrograms(s_list[i]);
        ReleaseDeviceBuffers(s_list[i]);
        ReleaseReflection(s_list[i]);
        ReleaseLayouts(s_list[i]);
    }
}

void NativeShader_RecreateAll()
{
    for (int32_t i = 0; i < s_listCount; ++i) {
        NativeShader* pair = s_list[i];
        // A pair that still has its program is left alone; building over it would lose its
        // existing handles and tables.
        if (pair->program != 0) continue;
        BuildSamplers(pair);
        if (CreatePrograms(pair) < 0) {
            // The pair stays in the list with a zero program, so a later call tries again. The
            // samplers built above must be freed here, or that next try would overwrite their
            // pointer.
            ReleaseDevicePrograms(pair);
            ReleaseReflection(pair);
            continue;
        }
        // Marks every buffer dirty, so the next apply restores the uniform values kept in the
        // shadows. Layouts are not rebuilt here; they return on demand, one format at a time.
        CreateDeviceBuffers(pair);
        BuildUniforms(pair);
        BuildSignature(pair);
    }
}
