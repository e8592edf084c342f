// Layer loading from the room data: the layer list of a room record becomes
// the room asset's layers and elements. Texts and packed tile cells keep
// pointing into the game data; nothing is started here.
#include <cstdio>
#include <cstring>

#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "platform/Console.h"
#include "particle/Particle_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "runner/Runner_Form.h"
#include "shader/Effect_Instance.h"

namespace {

// These are the values of the word at offset 8 of a layer record. 5 has no name here: such a layer
// falls to the default cases, so it is created and inserted but gets no elements.
enum : int32_t {
    LAYER_TYPE_BACKGROUND = 1,
    LAYER_TYPE_INSTANCES = 2,
    LAYER_TYPE_ASSETS = 3,
    LAYER_TYPE_TILEMAP = 4,
    LAYER_TYPE_EFFECT = 6,
};
// Kind word of one effect entry. Only the colour and text values are tested for, so any other
// number is read as a plain real.
enum : int32_t { PARAM_REAL = 0, PARAM_COLOUR = 1, PARAM_TEXT = 2 };
// Fixed words of a layer record, the last being the effect entry count at offset 44. The entries
// follow directly and the type's payload comes after them, so with 2 entries the payload starts at
// 48 + 24 = 72.
constexpr uint32_t kLayerHeadBytes = 48;
// One effect entry is three words: kind at 0, offset of the name at 4, offset of the value text at
// 8.
constexpr uint32_t kEffectEntryBytes = 12;

// Bounds every read against the loaded file: a record that would reach past
// it fails the load of the room it belongs to, and a text that does not end
// inside the file reads as none.
class LayerData {
public:
    LayerData(const uint8_t* file, int64_t size, int32_t room) : m_file(file), m_size(size), m_room(room) {}
    // Offset 0 means "nothing there" and never holds. The sum is made in 64 bits so that a large
    // offset plus a large length cannot wrap round: in a file of 100 bytes, offset 96 holds 4
    // bytes but not 5.
    bool Holds(uint32_t offset, uint64_t bytes) const { return offset != 0 && int64_t(offset) + int64_t(bytes) <= m_size; }
    // Does no check of its own; call Holds for the same offset and the full length first.
    const uint8_t* At(uint32_t offset) const { return m_file + offset; }
    // Valid only for a pointer into the file this object was built with.
    uint32_t OffsetOf(const uint8_t* p) const { return uint32_t(p - m_file); }
    // Counts from p to the end of the file, not to the end of any record, and turns negative if p
    // lies past the end.
    int64_t BytesFrom(const uint8_t* p) const { return m_size - int64_t(p - m_file); }
    const char* Text(uint32_t offset) const
    {
        // Holds comes first because it guarantees at least one byte for memchr to search. The
        // returned pointer is the file's own memory, so the caller must neither free nor change
        // it.
        if (!Holds(offset, 1) || std::memchr(m_file + offset, 0, size_t(m_size - offset)) == nullptr) return nullptr;
        return reinterpret_cast<const char*>(m_file + offset);
    }
    // The result is constantly false, so a reader can report and leave in one statement, and the
    // false travels up through ReadLayer to Layer_LoadRoomLayers.
    bool Fail(const char* what) const
    {
        Error_FailLoad("Error on load\nRoom %d: %s lies outside the data file\n", m_room, what);
        return false;
    }
    // The ids up to kMaxEngineSystemId are the engine's own: a room's
    // particle element may not take one.
    bool FailSystemId(const char* element, int32_t id) const
    {
        Error_FailLoad("Error on load\nRoom %d: the particle system element %s takes the engine's system id %d\n", m_room,
                       element != nullptr ? element : "(unnamed)", id);
        return false;
    }

private:
    const uint8_t* m_file;
    int64_t m_size;
    int32_t m_room;
};

// Copies the bytes instead of casting the pointer, since records may stand at offsets not aligned
// for T. There is no bounds check: the caller must have made sure that at + sizeof(T) bytes are
// held.
template <typename T> T Read(const uint8_t* p, uint32_t at)
{
    T value;
    std::memcpy(&value, p + at, sizeof value);
    return value;
}

// The low 24 bits are the colour and the top byte is the opacity: 0x80FF0000 gives blend 0xFF0000
// and alpha 128 / 255, about 0.5.
void SplitColour(uint32_t word, uint32_t* blend, float* alpha)
{
    *blend = word & 0xFFFFFFu;
    *alpha = float(word >> 24) / 255.0f;
}

// Decides which effect entries are dropped. A missing text counts as one to drop, which also keeps
// null away from AppendValue. The match is case-sensitive and finds the suffix anywhere in the
// text. Both passes of ReadEffectInfo must use this same test or their counts would differ.
bool IsImageValue(const char* text) { return text == nullptr || std::strstr(text, ".png") != nullptr || std::strstr(text, ".jpg") != nullptr; }

// Turns the text into a number through a temporary string value, so it follows the runtime's own
// conversion of string arguments. The value is freed before returning; the float does not depend
// on it.
float RealOfText(const char* text)
{
    RValue value;
    Value_SetStringCopy(&value, text);
    const float real = Arg_GetFloat(&value, 0);
    Value_Free(&value);
    return real;
}

// Adds four floats to the entry for one colour. A text that does not start with '#' still adds
// four, all zero, so the number of floats per colour stays fixed.
void AppendColour(LayerEffectParameter* entry, const char* text)
{
    float rgba[4] = {0, 0, 0, 0};
    if (text[0] == '#') {
        char hex[16];
        // Swaps '#' for the 0x prefix so that the value conversion can read it as hexadecimal.
        // Eight digits make 10 characters and fit; snprintf cuts anything beyond 15.
        std::snprintf(hex, sizeof hex, "0x%s", text + 1);
        RValue value;
        Value_SetStringCopy(&value, hex);
        const uint32_t word = Arg_GetUInt32(&value, 0);
        Value_Free(&value);
        // The lowest byte goes first. If "#FF336699" reads as 0xFF336699, the four floats are
        // 0x99, 0x66, 0x33 and 0xFF over 255: 0.6, 0.4, 0.2 and 1.0.
        for (int32_t i = 0; i < 4; ++i) rgba[i] = float((word >> (8 * i)) & 0xFFu) / 255.0f;
    }
    // valueCount counts floats, not colours, so the old count is the index where the new four
    // begin. Two colours in one run give a count of 8.
    const int32_t at = entry->valueCount;
    entry->valueCount += 4;
    entry->values = MemoryManager_Realloc(entry->values, sizeof(float) * size_t(entry->valueCount), __FILE__, __LINE__, true);
    std::memcpy(static_cast<float*>(entry->values) + at, rgba, sizeof rgba);
}

// Grows the entry's array by one parameter. The array's item type depends on the entry's kind:
// char* for texts, float for reals and colours. The caller must therefore open a new entry
// whenever the kind changes, because this method doesn't check it.
void AppendValue(LayerEffectParameter* entry, int32_t type, const char* text)
{
    if (type == PARAM_COLOUR) return AppendColour(entry, text);
    if (type == PARAM_TEXT) {
        entry->values = MemoryManager_Realloc(entry->values, sizeof(char*) * size_t(entry->valueCount + 1), __FILE__, __LINE__, true);
        // The entry gets its own copy of the text, unlike element names and texts, which point
        // into the file.
        static_cast<char**>(entry->values)[entry->valueCount++] = MemoryManager_StrDup(text);
        return;
    }
    const float real = RealOfText(text);
    entry->values = MemoryManager_Realloc(entry->values, sizeof(float) * size_t(entry->valueCount + 1), __FILE__, __LINE__, true);
    static_cast<float*>(entry->values)[entry->valueCount++] = real;
}

// One entry per run of kept parameters of one name and one kind of value
// (texts or numbers): counting distinct names and filling by runs would
// disagree (and overrun) when a name comes back after another one, and an
// entry's values are all of its kind, so a damaged file whose run changes
// kind starts another entry rather than mixing texts into numbers.
LayerEffectInfo* ReadEffectInfo(const LayerData& data, const uint8_t* record, uint32_t entryCount)
{
    auto* info = static_cast<LayerEffectInfo*>(MEM_ALLOC(sizeof(LayerEffectInfo)));
    const char* effectType = data.Text(Read<uint32_t>(record, 40));
    info->effectType = MemoryManager_StrDup(effectType != nullptr ? effectType : "");
    const uint8_t* entries = record + kLayerHeadBytes;
    int32_t runs = 0;
    uint32_t lastName = 0;
    bool lastText = false;
    bool any = false;
    // First pass: only counts the runs, so that the array can be allocated once. Kept entries a,
    // a, b, a, all numbers, make 3 runs, and the second a-run gets its own entry.
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* e = entries + kEffectEntryBytes * i;
        // A skipped entry leaves lastName and lastText alone, so an image between two entries of
        // the same name does not split their run.
        if (IsImageValue(data.Text(Read<uint32_t>(e, 8)))) continue;
        const uint32_t name = Read<uint32_t>(e, 4);
        // Colours and reals both count as numbers here and may share a run: one real followed by
        // one colour under the same name gives a single entry of 5 floats.
        const bool text = Read<int32_t>(e, 0) == PARAM_TEXT;
        if (!any || name != lastName || text != lastText) ++runs;
        any = true;
        lastName = name;
        lastText = text;
    }
    info->parameterCount = runs;
    // Keeps room for at least one entry, so the size asked for is never zero even when every
    // parameter was skipped.
    info->parameters = static_cast<LayerEffectParameter*>(MEM_ALLOC(sizeof(LayerEffectParameter) * size_t(runs > 0 ? runs : 1)));
    LayerEffectParameter* current = nullptr;
    // Second pass: must skip and split exactly as the first did, since current moves through an
    // array sized by that count.
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* e = entries + kEffectEntryBytes * i;
        const char* text = data.Text(Read<uint32_t>(e, 8));
        if (IsImageValue(text)) continue;
        const int32_t type = Read<int32_t>(e, 0);
        const uint32_t name = Read<uint32_t>(e, 4);
        const int32_t kind = type == PARAM_TEXT ? LAYER_EFFECT_PARAM_STRINGS : LAYER_EFFECT_PARAM_FLOAT;
        // lastName still holds the final name of the first pass at this point, so it says nothing
        // about the first kept entry; the null test on current opens that one.
        if (current == nullptr || name != lastName || kind != current->kind) {
            current = current == nullptr ? info->parameters : current + 1;
            const char* nameText = data.Text(name);
            current->name = MemoryManager_StrDup(nameText != nullptr ? nameText : "");
            current->kind = kind;
        }
        lastName = name;
        AppendValue(current, type, text);
    }
    info->changed = 1;
    // Default for every layer type. ReadLayer sets it back to 0 when the layer itself is of the
    // effect type.
    info->singleLayerOnly = 1;
    return info;
}

void AddElement(CRoom* room, CLayer* layer, CLayerElement* element) { Layer_AddElement(room, layer, element, false); }

// Reads the 40-byte background payload, whose size ReadLayer has checked through PayloadHeadBytes.
// The settings object is value-initialised, so fields the record does not carry, such as xscale
// and yscale, have a defined start.
void ReadBackground(CRoom* room, CLayer* layer, const uint8_t* p)
{
    auto* element = static_cast<CLayerBackgroundElement*>(Layer_NewElement(ELEMENT_BACKGROUND));
    auto* settings = new CLayerBackgroundSettings{};
    settings->visible = Read<int32_t>(p, 0) != 0;
    settings->reserved = Read<int32_t>(p, 4) != 0;
    settings->sprite_index = Read<int32_t>(p, 8);
    settings->htiled = Read<int32_t>(p, 12) != 0;
    settings->vtiled = Read<int32_t>(p, 16) != 0;
    settings->stretch = Read<int32_t>(p, 20) != 0;
    SplitColour(Read<uint32_t>(p, 24), &settings->blendColour, &settings->blendAlpha);
    settings->image_index = Read<float>(p, 28);
    settings->image_speed = Read<float>(p, 32);
    settings->speed_type = Read<int32_t>(p, 36);
    element->m_settings = settings;
    // The record has no name of its own, so the element shares the layer's pointer.
    element->m_name = layer->m_name;
    AddElement(room, layer, element);
}

// The payload is a count followed by that many instance ids. Elements receive just the id here; no
// instance is looked up or created.
bool ReadInstances(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* p)
{
    const int32_t count = Read<int32_t>(p, 0);
    // An empty or negative count is a layer without instances, not a failed load.
    if (count <= 0) return true;
    // ReadLayer checked only the count word, so the ids have to be checked here, before the first
    // element is made. A count of 10 needs 44 bytes from p.
    if (data.BytesFrom(p) < 4 + 4 * int64_t(count)) return data.Fail("a layer's instance list");
    for (int32_t i = 0; i < count; ++i) {
        auto* element = static_cast<CLayerInstanceElement*>(Layer_NewElement(ELEMENT_INSTANCE));
        element->m_instId = Read<int32_t>(p, 4 + 4 * uint32_t(i));
        AddElement(room, layer, element);
    }
    return true;
}

// Reads a 48-byte tile record. The words at 28 and 32 are passed over: scales start at 36.
// Positions are whole numbers in the data and become floats in the element.
void ReadTile(CRoom* room, CLayer* layer, const uint8_t* r)
{
    auto* element = static_cast<CLayerTileElement*>(Layer_NewElement(ELEMENT_TILE));
    element->m_x = float(Read<int32_t>(r, 0));
    element->m_y = float(Read<int32_t>(r, 4));
    element->m_spriteIndex = Read<int32_t>(r, 8);
    element->m_xo = Read<int32_t>(r, 12);
    element->m_yo = Read<int32_t>(r, 16);
    element->m_width = Read<int32_t>(r, 20);
    element->m_height = Read<int32_t>(r, 24);
    element->m_xscale = Read<float>(r, 36);
    element->m_yscale = Read<float>(r, 40);
    SplitColour(Read<uint32_t>(r, 44), &element->m_blend, &element->m_alpha);
    element->m_tileVisible = true;
    element->m_angle = 0;
    // Tile records carry no name offset, so there is none to show.
    element->m_name = nullptr;
    AddElement(room, layer, element);
}

// Sprite and sequence records share one 44-byte layout: name, asset index,
// x, y, scales, colour, speed, speed type, frame or head position, angle.
struct PlacedAsset {
    // Points into the file, or is null when the offset is 0 or the text does not end inside the
    // file.
    const char* name;
    int32_t index;
    float x, y, xscale, yscale;
    uint32_t blend;
    float alpha;
    float speed;
    int32_t speedType;
    float position;
    float angle;
};

// The last word read starts at offset 40, which is why ReadAssets asks for 44 bytes for both kinds
// of record. The caller must have checked them.
PlacedAsset ReadPlaced(const LayerData& data, const uint8_t* r)
{
    PlacedAsset a;
    a.name = data.Text(Read<uint32_t>(r, 0));
    a.index = Read<int32_t>(r, 4);
    a.x = float(Read<int32_t>(r, 8));
    a.y = float(Read<int32_t>(r, 12));
    a.xscale = Read<float>(r, 16);
    a.yscale = Read<float>(r, 20);
    SplitColour(Read<uint32_t>(r, 24), &a.blend, &a.alpha);
    a.speed = Read<float>(r, 28);
    a.speedType = Read<int32_t>(r, 32);
    a.position = Read<float>(r, 36);
    a.angle = Read<float>(r, 40);
    return a;
}

// What sprite and sequence elements share of a placed asset.
template <typename Element> void SetPlacement(Element* element, const PlacedAsset& a)
{
    element->m_name = a.name;
    element->m_x = a.x;
    element->m_y = a.y;
    element->m_xscale = a.xscale;
    element->m_yscale = a.yscale;
    element->m_blend = a.blend;
    element->m_alpha = a.alpha;
    element->m_imageSpeed = a.speed;
    element->m_speedType = a.speedType;
    element->m_angle = a.angle;
}

void ReadSprite(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* r)
{
    const PlacedAsset a = ReadPlaced(data, r);
    CLayerSpriteElement* element = Layer_NewSpriteElement();
    SetPlacement(element, a);
    element->m_spriteIndex = a.index;
    element->m_imageIndex = a.position;
    // A sprite's starting position serves both as its frame and as its sequence head, as the
    // record holds just one value for them.
    element->m_sequenceHead = a.position;
    AddElement(room, layer, element);
}

void ReadSequence(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* r)
{
    const PlacedAsset a = ReadPlaced(data, r);
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    SetPlacement(element, a);
    element->m_seqId = a.index;
    element->m_headPosition = a.position;
    AddElement(room, layer, element);
}

// Reads a 36-byte particle record. Returns false when the record's system id falls in the engine's
// range, which fails the whole room load.
bool ReadParticles(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* r)
{
    const int32_t systemId = Read<int32_t>(r, 4);
    // Tested before an element is taken, so a refused record adds nothing to the layer. Negative
    // ids pass, as do those above kMaxEngineSystemId.
    if (systemId >= 0 && systemId <= kMaxEngineSystemId) return data.FailSystemId(data.Text(Read<uint32_t>(r, 0)), systemId);
    CLayerParticleElement* element = Layer_NewParticleElement();
    element->m_name = data.Text(Read<uint32_t>(r, 0));
    element->m_systemId = systemId;
    element->m_ps = Read<int32_t>(r, 8);
    element->m_x = float(Read<int32_t>(r, 12));
    element->m_y = float(Read<int32_t>(r, 16));
    element->m_xscale = Read<float>(r, 20);
    element->m_yscale = Read<float>(r, 24);
    SplitColour(Read<uint32_t>(r, 28), &element->m_blend, &element->m_alpha);
    element->m_angle = Read<float>(r, 32);
    AddElement(room, layer, element);
    return true;
}

// Reads an 80-byte text record. Both the name and the text stay pointers into the file and may be
// null.
void ReadText(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* r)
{
    CLayerTextElement* element = Layer_NewTextElement();
    element->m_name = data.Text(Read<uint32_t>(r, 0));
    element->m_x = float(Read<int32_t>(r, 4));
    element->m_y = float(Read<int32_t>(r, 8));
    element->m_fontIndex = Read<int32_t>(r, 12);
    element->m_xscale = Read<float>(r, 16);
    element->m_yscale = Read<float>(r, 20);
    element->m_angle = Read<float>(r, 24);
    SplitColour(Read<uint32_t>(r, 28), &element->m_blend, &element->m_alpha);
    element->m_xorigin = Read<float>(r, 32);
    element->m_yorigin = Read<float>(r, 36);
    element->m_text = data.Text(Read<uint32_t>(r, 40));
    element->m_alignment = Read<uint32_t>(r, 44);
    element->m_charSpacing = Read<float>(r, 48);
    element->m_lineSpacing = Read<float>(r, 52);
    element->m_paragraphSpacing = Read<float>(r, 56);
    element->m_frameWidth = Read<float>(r, 60);
    element->m_frameHeight = Read<float>(r, 64);
    element->m_wrap = Read<int32_t>(r, 68) != 0;
    element->m_wrapMode = Read<int32_t>(r, 72);
    element->m_origin = Read<int32_t>(r, 76);
    AddElement(room, layer, element);
}

// An asset list: u32 count, then the offsets of its records.
template <typename ReadRecord>
bool ReadAssetList(const LayerData& data, uint32_t listOffset, uint32_t recordBytes, ReadRecord readRecord)
{
    // Offset 0 means the layer has no list of this kind, which is a success. A zero offset inside
    // a list is different: Holds refuses it and the load fails.
    if (listOffset == 0) return true;
    if (!data.Holds(listOffset, 4)) return data.Fail("a layer's asset list");
    const uint32_t count = Read<uint32_t>(data.At(listOffset), 0);
    // Done in two steps, since the count can be trusted to exist only after its own 4 bytes are
    // held. The product is 64-bit, so a huge count fails the check instead of wrapping to a small
    // one.
    if (!data.Holds(listOffset, 4 + 4 * uint64_t(count))) return data.Fail("a layer's asset list");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(data.At(listOffset), 4 + 4 * i);
        if (!data.Holds(at, recordBytes)) return data.Fail("a layer's asset record");
        // Records are handed over one at a time, so the elements of earlier records are already in
        // the layer when a later one fails.
        readRecord(data.At(at));
    }
    return true;
}

bool ReadAssets(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* p)
{
    // Record callbacks return nothing, so a refused particle record is remembered here.
    // ReadAssetList still reports success in that case, hence the separate test after its call.
    bool particlesRead = true;
    // The payload is five list offsets: tiles, sprites, sequences, particles, texts. The && chain
    // reads them in that order and stops at the first failure, so no text is read after a refused
    // particle system.
    return ReadAssetList(data, Read<uint32_t>(p, 0), 48, [&](const uint8_t* r) { ReadTile(room, layer, r); }) &&
           ReadAssetList(data, Read<uint32_t>(p, 4), 44, [&](const uint8_t* r) { ReadSprite(room, layer, data, r); }) &&
           ReadAssetList(data, Read<uint32_t>(p, 8), 44, [&](const uint8_t* r) { ReadSequence(room, layer, data, r); }) &&
           ReadAssetList(data, Read<uint32_t>(p, 12), 36,
                         [&](const uint8_t* r) { particlesRead = particlesRead && ReadParticles(room, layer, data, r); }) &&
           particlesRead &&
           ReadAssetList(data, Read<uint32_t>(p, 16), 80, [&](const uint8_t* r) { ReadText(room, layer, data, r); });
}

void ReadTilemap(CRoom* room, CLayer* layer, const LayerData& data, const uint8_t* p)
{
    // A negative tileset means no tilemap was set: the layer stays empty and the load goes on.
    if (Read<int32_t>(p, 0) < 0) return;
    auto* element = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    element->m_tilesetIndex = Read<int32_t>(p, 0);
    element->m_width = Read<int32_t>(p, 4);
    element->m_height = Read<int32_t>(p, 8);
    element->m_packedCells = p + 12;
    // No packed length is read from the record, so this is all that remains of the file after the
    // 12-byte head. It is an upper limit for unpacking, not the size of the cells.
    element->m_packedBytes = uint32_t(data.BytesFrom(p + 12));
    element->m_name = layer->m_name;
    AddElement(room, layer, element);
}

// Every payload must fit the data before it is read; the sizes are the
// fixed words each type starts with.
uint32_t PayloadHeadBytes(int32_t type)
{
    switch (type) {
    case LAYER_TYPE_BACKGROUND: return 40;
    case LAYER_TYPE_INSTANCES: return 4;
    case LAYER_TYPE_ASSETS: return 20;
    case LAYER_TYPE_TILEMAP: return 12;
    default: return 0;
    }
}

bool ReadLayer(CRoom* room, const LayerData& data, uint32_t at)
{
    // The head must be held before the entry count at offset 44 can be read; the check after it
    // then covers the entries and the payload's fixed words.
    if (!data.Holds(at, kLayerHeadBytes)) return data.Fail("a layer record");
    const uint8_t* record = data.At(at);
    const uint32_t entryCount = Read<uint32_t>(record, 44);
    // Computed in 64 bits because 12 times a 32-bit count can exceed 32 bits. A tilemap layer with
    // 3 entries has its payload at 48 + 36 = 84 and needs 84 + 12 = 96 bytes.
    const uint64_t payloadAt = uint64_t(kLayerHeadBytes) + uint64_t(kEffectEntryBytes) * entryCount;
    const int32_t type = Read<int32_t>(record, 8);
    if (!data.Holds(at, payloadAt + PayloadHeadBytes(type))) return data.Fail("a layer record");
    CLayer* layer = Layer_NewLayer();
    layer->m_name = data.Text(Read<uint32_t>(record, 0));
    layer->m_id = Read<int32_t>(record, 4);
    layer->m_depth = Read<int32_t>(record, 12);
    layer->m_xOffset = Read<float>(record, 16);
    layer->m_yOffset = Read<float>(record, 20);
    layer->m_hSpeed = Read<float>(record, 24);
    layer->m_vSpeed = Read<float>(record, 28);
    layer->m_visible = Read<int32_t>(record, 32) != 0;
    // One word in the data sets both flags.
    layer->m_effectFlags[0] = layer->m_effectFlags[1] = Read<int32_t>(record, 36) != 0;
    // Without an effect type offset the entries are ignored, although payloadAt still steps over
    // them.
    if (Read<uint32_t>(record, 40) != 0) layer->m_effectInfo = ReadEffectInfo(data, record, entryCount);
    // The layer goes into the room first: its elements link into its list.
    Layer_Insert(room, layer);
    // Only raised, so after the load it is at least the highest id of the layers read.
    if (layer->m_id > Layer_GetMaxLoadedId()) Layer_SetMaxLoadedId(layer->m_id);
    const uint8_t* payload = record + payloadAt;
    switch (type) {
    case LAYER_TYPE_BACKGROUND: ReadBackground(room, layer, payload); break;
    // Instance and asset payloads can still fail beyond their fixed words. The layer is in the
    // room by then and stays there.
    case LAYER_TYPE_INSTANCES: return ReadInstances(room, layer, data, payload);
    case LAYER_TYPE_ASSETS: return ReadAssets(room, layer, data, payload);
    case LAYER_TYPE_TILEMAP: ReadTilemap(room, layer, data, payload); break;
    case LAYER_TYPE_EFFECT:
        // The info exists only if the record named an effect type, so an effect layer may have
        // none.
        if (layer->m_effectInfo != nullptr) layer->m_effectInfo->singleLayerOnly = 0;
        break;
    default: break;
    }
    return true;
}

} // namespace

// Entry point of the load. layerList must point inside dataFile, because its offset is worked out
// from the two pointers. Returns false at the first bad record, with the layers read so far left
// in the room.
bool Layer_LoadRoomLayers(CRoom* room, const uint8_t* layerList, const uint8_t* dataFile, int64_t fileSize, int32_t index)
{
    // Runs even when there is nothing to load, before any layer or element is requested.
    Layer_InitPools();
    if (room == nullptr || layerList == nullptr) return true;
    const LayerData data(dataFile, fileSize, index);
    const uint32_t listAt = data.OffsetOf(layerList);
    const uint32_t count = Read<uint32_t>(layerList, 0);
    if (!data.Holds(listAt, 4 + 4 * uint64_t(count))) return data.Fail("the layer list");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(layerList, 4 + 4 * i);
        // A zero offset is an empty slot and is skipped; any other offset must lead to a full
        // record.
        if (at != 0 && !ReadLayer(room, data, at)) return false;
    }
    return true;
}

namespace {

// A pool record of the same kind holding the source's values, unlinked,
// unstarted and keeping the source's id.
template <typename T> T* CopyRecord(const CLayerElement* source)
{
    auto* copy = static_cast<T*>(Layer_NewElement(source->m_type));
    *copy = *static_cast<const T*>(source);
    // The assignment also brought over the source's links and state. Left in place, they would tie
    // the copy to the asset's list. Other pointers, such as names, remain shared, and the callers
    // replace those that need a copy of their own.
    copy->m_layer = nullptr;
    copy->m_next = copy->m_prev = nullptr;
    copy->m_started = false;
    copy->m_clipRect = nullptr;
    return copy;
}

CLayerElement* CopyBackground(const CLayerElement* source)
{
    const auto* from = static_cast<const CLayerBackgroundElement*>(source);
    // Checked before a record is taken from the pool. Room_CopyLayers skips the null.
    if (from->m_settings == nullptr) return nullptr;
    auto* copy = CopyRecord<CLayerBackgroundElement>(source);
    // Gives the copy separate settings, so changes made while the room runs do not reach the
    // asset.
    copy->m_settings = new CLayerBackgroundSettings(*from->m_settings);
    return copy;
}

// Copies chosen fields onto a fresh sprite element instead of the whole record, so whatever is not
// listed here keeps its new-element value. A field added to the element must be added here too if
// it should survive the copy.
CLayerElement* CopySprite(const CLayerElement* source)
{
    const auto* from = static_cast<const CLayerSpriteElement*>(source);
    CLayerSpriteElement* copy = Layer_NewSpriteElement();
    copy->m_id = from->m_id;
    copy->m_name = from->m_name;
    copy->m_spriteIndex = from->m_spriteIndex;
    copy->m_imageIndex = from->m_imageIndex;
    // The head restarts from the frame, not from the source's own head.
    copy->m_sequenceHead = from->m_imageIndex;
    copy->m_imageSpeed = from->m_imageSpeed;
    copy->m_speedType = from->m_speedType;
    copy->m_xscale = from->m_xscale;
    copy->m_yscale = from->m_yscale;
    copy->m_angle = from->m_angle;
    copy->m_blend = from->m_blend;
    copy->m_alpha = from->m_alpha;
    copy->m_x = from->m_x;
    copy->m_y = from->m_y;
    return copy;
}

// The running copy always gets plain cells of its own, unpacked afresh from
// the data at every entry; its collision overrides start over.
CLayerElement* CopyTilemap(const CLayerElement* source)
{
    const auto* from = static_cast<const CLayerTilemapElement*>(source);
    auto* copy = CopyRecord<CLayerTilemapElement>(source);
    copy->m_collisionSprite = -1;
    // All bits but the top one are set; the source's mask is not carried over.
    copy->m_dataMask = 0x7FFFFFFF;
    // Two maps must not own one string. When the source owns none, the copied m_name pointer is
    // kept as it is.
    if (from->m_ownedName != nullptr) copy->m_name = copy->m_ownedName = MemoryManager_StrDup(from->m_ownedName);
    const int32_t count = from->m_width * from->m_height;
    // Replaces the cell pointer that CopyRecord took from the source, so the two maps never write
    // to the same cells.
    copy->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(count > 0 ? count : 1)));
    copy->m_packedCells = nullptr;
    copy->m_packedBytes = 0;
    // Plain cells win over packed ones when the source has them.
    if (from->m_cells != nullptr) std::memcpy(copy->m_cells, from->m_cells, sizeof(uint32_t) * size_t(count > 0 ? count : 0));
    else if (from->m_packedCells != nullptr) Tilemap_UnpackCells(from->m_packedCells, from->m_packedBytes, copy->m_cells, count);
    return copy;
}

CLayerElement* CopyTextElement(const CLayerElement* source)
{
    const auto* from = static_cast<const CLayerTextElement*>(source);
    auto* copy = CopyRecord<CLayerTextElement>(source);
    // Text inside the game data is shared; any other text is duplicated so the copy does not
    // depend on the source's string.
    if (from->m_text != nullptr && !GameData_IsStaticPointer(from->m_text)) copy->m_text = MemoryManager_StrDup(from->m_text);
    return copy;
}

// Picks the copy by m_type, which must match the real record because the casts are unchecked. Null
// means nothing to add.
CLayerElement* CopyElement(const CLayerElement* source)
{
    switch (source->m_type) {
    case ELEMENT_BACKGROUND: return CopyBackground(source);
    case ELEMENT_INSTANCE: {
        auto* copy = CopyRecord<CLayerInstanceElement>(source);
        // The id in m_instId is kept, but the copy starts unbound from any instance.
        copy->m_instance = nullptr;
        return copy;
    }
    case ELEMENT_SPRITE: return CopySprite(source);
    case ELEMENT_TILEMAP: return CopyTilemap(source);
    case ELEMENT_PARTICLE: return CopyRecord<CLayerParticleElement>(source);
    case ELEMENT_TILE: return CopyRecord<CLayerTileElement>(source);
    case ELEMENT_SEQUENCE: return CopyRecord<CLayerSequenceElement>(source);
    case ELEMENT_TEXT: return CopyTextElement(source);
    default: return nullptr; // old-style tile lists come from no room data
    }
}

// Copies the layer without its elements; Room_CopyLayers adds those once the new layer is in the
// destination.
CLayer* CopyLayer(const CLayer* source)
{
    CLayer* layer = Layer_NewLayer();
    layer->m_id = source->m_id;
    layer->m_depth = source->m_depth;
    layer->m_kind = source->m_kind;
    layer->m_xOffset = source->m_xOffset;
    layer->m_yOffset = source->m_yOffset;
    layer->m_hSpeed = source->m_hSpeed;
    layer->m_vSpeed = source->m_vSpeed;
    layer->m_visible = source->m_visible;
    layer->m_effectFlags[0] = source->m_effectFlags[0];
    layer->m_effectFlags[1] = source->m_effectFlags[1];
    layer->m_shaderId = source->m_shaderId;
    Layer_SetFX(layer, source->m_effect);
    if (source->m_effectInfo != nullptr) {
        layer->m_effectInfo = static_cast<LayerEffectInfo*>(MEM_ALLOC(sizeof(LayerEffectInfo)));
        // The effect info is copied into a block of its own rather than shared with the asset.
        LayerEffectInfo_Copy(layer->m_effectInfo, source->m_effectInfo);
    }
    // Same rule as for element texts: names in the game data, or no name, can be shared, others
    // are duplicated.
    const bool shared = source->m_name == nullptr || GameData_IsStaticPointer(source->m_name);
    layer->m_name = shared ? source->m_name : MemoryManager_StrDup(source->m_name);
    return layer;
}

} // namespace

void Room_CopyLayers(CRoom* destination, const CRoom* source)
{
    if (destination == nullptr || source == nullptr) return;
    // Clears the destination before the source is walked, so the two must be different rooms.
    destination->RemoveAllLayers();
    // The list is rebuilt below from the copied layers, so ids of the old ones must go.
    destination->m_fxLayerIds.clear();
    for (const CLayer* from = source->m_firstLayer; from != nullptr; from = from->m_next) {
        CLayer* layer = CopyLayer(from);
        // Appending keeps the source's order; linking each element reverses
        // the load's reversal, so elements stand in the room data's order.
        Layer_Append(destination, layer);
        if (EffectInstance_IsValue(layer->m_effect)) destination->AddFXLayer(layer->m_id);
        for (const CLayerElement* e = from->m_firstElement; e != nullptr; e = e->m_next) {
            CLayerElement* copy = CopyElement(e);
            // Data order A, B, C stands as C, B, A in the asset; walking that and linking each in
            // turn gives A, B, C again. Linking, unlike Layer_AddElement, leaves the copied ids in
            // place.
            if (copy != nullptr) Layer_LinkElement(destination, layer, copy, false);
        }
    }
}

namespace {

// A flag takes a full 32-bit word in the stream, which the minimum record sizes rely on.
bool ReadFlag(IBuffer* buffer) { return buffer->ReadInt32() != 0; }

// The layer's effect comes back as a 32-bit integer value.
void InitInt32(RValue* value, int32_t number)
{
    // Releases what the value held before its kind and number are overwritten.
    Value_Free(value);
    Value_InitUnset(value);
    value->kind = VALUE_INT32;
    value->i32 = number;
}

// Reads 13 words. Unlike the room data's layout, this one has x and y scales, and the colour and
// alpha are separate words.
CLayerElement* ReadBackground(IBuffer* buffer)
{
    auto* element = static_cast<CLayerBackgroundElement*>(Layer_NewElement(ELEMENT_BACKGROUND));
    auto* b = new CLayerBackgroundSettings;
    b->visible = ReadFlag(buffer);
    b->reserved = ReadFlag(buffer);
    b->sprite_index = buffer->ReadInt32();
    b->htiled = ReadFlag(buffer);
    b->vtiled = ReadFlag(buffer);
    b->xscale = Buffer_ReadF32(buffer);
    b->yscale = Buffer_ReadF32(buffer);
    b->stretch = ReadFlag(buffer);
    b->blendColour = uint32_t(buffer->ReadInt32());
    b->blendAlpha = Buffer_ReadF32(buffer);
    b->image_index = Buffer_ReadF32(buffer);
    b->image_speed = Buffer_ReadF32(buffer);
    b->speed_type = buffer->ReadInt32();
    element->m_settings = b;
    return element;
}

// Null when the cells the record gives do not fit the bytes left.
CLayerElement* ReadTilemap(IBuffer* buffer)
{
    // The fields are read in stream order and judged afterwards, before an element is created, so
    // a refusal leaves no element behind.
    const int32_t tileset = buffer->ReadInt32();
    char* name = buffer->ReadString();
    const float x = Buffer_ReadF32(buffer), y = Buffer_ReadF32(buffer);
    const int32_t width = buffer->ReadInt32(), height = buffer->ReadInt32();
    const float frame = Buffer_ReadF32(buffer);
    // UINT64_MAX marks a negative size. No real product reaches it, as two 31-bit sizes multiply
    // to less than 2^62.
    const uint64_t count = width >= 0 && height >= 0 ? uint64_t(width) * uint64_t(height) : UINT64_MAX;
    // The extra 1 is the data mask word after the cells: a 4 by 3 map needs (12 + 1) * 4 = 52
    // bytes.
    if (name == nullptr || count == UINT64_MAX || (count + 1) * 4 > Buffer_BytesLeft(buffer)) {
        MEM_FREE(name);
        return nullptr;
    }
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_tilesetIndex = tileset;
    // The string read from the stream now belongs to the element, which is why both pointers are
    // set.
    map->m_name = map->m_ownedName = name;
    map->m_x = x;
    map->m_y = y;
    map->m_width = width;
    map->m_height = height;
    map->m_frame = frame;
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(count > 0 ? count : 1)));
    for (uint64_t i = 0; i < count; ++i) map->m_cells[i] = Buffer_ReadU32(buffer);
    map->m_dataMask = Buffer_ReadU32(buffer);
    return map;
}

// Reads 10 words. The frame is not among them, so m_imageIndex stays as the new element has it.
CLayerElement* ReadSprite(IBuffer* buffer)
{
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = buffer->ReadInt32();
    sprite->m_imageSpeed = Buffer_ReadF32(buffer);
    sprite->m_speedType = buffer->ReadInt32();
    sprite->m_xscale = Buffer_ReadF32(buffer);
    sprite->m_yscale = Buffer_ReadF32(buffer);
    sprite->m_angle = Buffer_ReadF32(buffer);
    sprite->m_blend = Buffer_ReadU32(buffer);
    sprite->m_alpha = Buffer_ReadF32(buffer);
    sprite->m_x = Buffer_ReadF32(buffer);
    sprite->m_y = Buffer_ReadF32(buffer);
    return sprite;
}

// Reads 13 words in an order of its own, with x and y as floats and the offsets into the image
// last; the room data's tile layout does not apply.
CLayerElement* ReadTile(IBuffer* buffer)
{
    auto* tile = static_cast<CLayerTileElement*>(Layer_NewElement(ELEMENT_TILE));
    tile->m_tileVisible = ReadFlag(buffer);
    tile->m_spriteIndex = buffer->ReadInt32();
    tile->m_x = Buffer_ReadF32(buffer);
    tile->m_y = Buffer_ReadF32(buffer);
    tile->m_width = buffer->ReadInt32();
    tile->m_height = buffer->ReadInt32();
    tile->m_xscale = Buffer_ReadF32(buffer);
    tile->m_yscale = Buffer_ReadF32(buffer);
    tile->m_angle = Buffer_ReadF32(buffer);
    tile->m_blend = Buffer_ReadU32(buffer);
    tile->m_alpha = Buffer_ReadF32(buffer);
    tile->m_xo = buffer->ReadInt32();
    tile->m_yo = buffer->ReadInt32();
    return tile;
}

struct SavedElementKind {
    // For a tilemap: 1 byte for an empty name, six words for tileset, x, y, width, height and
    // frame, and 4 bytes for the mask, 29 in all.
    uint32_t minBytes; // the fewest bytes one record takes
    CLayerElement* (*read)(IBuffer*);
};

// In the order the records stand in the stream.
constexpr SavedElementKind kSavedElementKinds[] = {
    {13 * 4, ReadBackground},
    {1 + 6 * 4 + 4, ReadTilemap},
    {10 * 4, ReadSprite},
    {13 * 4, ReadTile},
};

// Each element takes the next element id and is linked in order.
bool ReadSavedElements(CRoom* room, CLayer* layer, IBuffer* buffer, const SavedElementKind& kind)
{
    const int32_t count = buffer->ReadInt32();
    // Refuses an impossible count before any element is made: 3 sprites need at least 120 bytes
    // left. Records of variable length, such as tilemaps, are checked again by their reader.
    if (count < 0 || uint64_t(count) * kind.minBytes > Buffer_BytesLeft(buffer)) return false;
    for (int32_t i = 0; i < count; ++i) {
        CLayerElement* element = kind.read(buffer);
        if (element == nullptr) return false;
        Layer_AddElement(room, layer, element, false);
    }
    return true;
}

} // namespace

// Rebuilds one layer from a saved stream. The reads must keep exactly this order, since the stream
// carries no field names. On false the layer remains in the room with the elements read so far.
bool Room_LoadSavedLayer(CRoom* room, IBuffer* buffer)
{
    CLayer* layer = Layer_NewLayer();
    layer->m_id = buffer->ReadInt32();
    layer->m_name = buffer->ReadString();
    layer->m_depth = buffer->ReadInt32();
    layer->m_xOffset = Buffer_ReadF32(buffer);
    layer->m_yOffset = Buffer_ReadF32(buffer);
    layer->m_hSpeed = Buffer_ReadF32(buffer);
    layer->m_vSpeed = Buffer_ReadF32(buffer);
    layer->m_visible = ReadFlag(buffer);
    layer->m_dynamic = ReadFlag(buffer);
    RValue script;
    // The stream holds the begin script first, then the end script, each as one integer turned
    // into a real value for its setter.
    for (void (*store)(CLayer*, const RValue&) : {Layer_SetScriptBegin, Layer_SetScriptEnd}) {
        Value_InitRealFromInt(&script, buffer->ReadInt32());
        store(layer, script);
    }
    // The instance is needed only when at least one of the scripts is set.
    if (Layer_HasScriptBegin(layer) || Layer_HasScriptEnd(layer)) Layer_EnsureScriptInstance();
    // -1 stands for no effect (undefined, or an object the stream cannot
    // hold): it comes back as no effect, not as the number -1.
    const int32_t effect = buffer->ReadInt32();
    if (effect != -1) InitInt32(&layer->m_effect, effect);
    layer->m_shaderId = buffer->ReadInt32();
    // Inserted before its elements are read, because each is added to the layer within this room.
    Layer_Insert(room, layer);
    // Every kind has its count in the stream, even when it is 0, so all four are read in the
    // table's order; leaving one out would shift the rest.
    for (const SavedElementKind& kind : kSavedElementKinds)
        if (!ReadSavedElements(room, layer, buffer, kind)) return false;
    return true;
}
