/*
 * Turns JSON descriptions of filters and effects into EffectDefinition records and registers them
 * with g_EffectsManager. Effect_LoadDefinitions walks the chunk's offset table, ReadRecord
 * resolves each record to a name and a JSON text elsewhere in the file, and EffectDefinition_Parse
 * builds the definition from that text. Strings and default values are copied out of the JSON
 * tree, which is released when parsing ends. EffectDefinition_Free undoes the parse and relies on
 * each parameter's type and counts still being those its defaults were built with.
 */
#include "shader/Effect_Definition.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "code/Code_Error.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Effect_Manager.h"

namespace {

// Bytes one element of a type takes in a defaults buffer.
size_t ElementBytes(int32_t type)
{
    switch (type) {
    case EFFECT_PARAM_FLOAT:
    case EFFECT_PARAM_INT: return 4;
    case EFFECT_PARAM_BOOL: return 1;
    case EFFECT_PARAM_SAMPLER: return sizeof(char*);
    // Size 0 makes NewDefaults return null, so a parameter of unknown type carries no defaults and
    // never reaches StoreElement.
    default: return 0;
    }
}

// The match is exact and case-sensitive; a null name, as from a missing or non-string "type",
// gives EFFECT_PARAM_UNKNOWN.
int32_t TypeOfName(const char* name)
{
    static const struct {
        const char* name;
        int32_t type;
    } kTypes[] = {{"float", EFFECT_PARAM_FLOAT}, {"int", EFFECT_PARAM_INT}, {"bool", EFFECT_PARAM_BOOL}, {"sampler", EFFECT_PARAM_SAMPLER}};
    if (name == nullptr) return EFFECT_PARAM_UNKNOWN;
    for (const auto& row : kTypes) {
        if (std::strcmp(row.name, name) == 0) return row.type;
    }
    return EFFECT_PARAM_UNKNOWN;
}

// The result is borrowed from the object and must not be released by the caller. A JSON null comes
// back as a null pointer, the same as an absent key.
json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

// The text belongs to the JSON tree, so whoever keeps it has to copy it before the root is
// released.
const char* StringMember(json_object* object, const char* key)
{
    json_object* value = Member(object, key);
    return value != nullptr && json_object_is_type(value, json_type_string) ? json_object_get_string(value) : nullptr;
}

// There is no type check here: json-c converts what it finds, so the string "4" reads as 4, and an
// absent key gives 0.
int32_t IntMember(json_object* object, const char* key)
{
    json_object* value = Member(object, key);
    return value != nullptr ? json_object_get_int(value) : 0;
}

// One element converted into slot i of a defaults buffer.
void StoreElement(void* buffer, int32_t type, int32_t i, json_object* value)
{
    switch (type) {
    case EFFECT_PARAM_FLOAT: static_cast<float*>(buffer)[i] = float(json_object_get_double(value)); break;
    case EFFECT_PARAM_INT: static_cast<int32_t*>(buffer)[i] = json_object_get_int(value); break;
    case EFFECT_PARAM_BOOL: static_cast<uint8_t*>(buffer)[i] = json_object_get_boolean(value) ? 1 : 0; break;
    case EFFECT_PARAM_SAMPLER: {
        // A value that is not a string yields its JSON text, so 5 is stored as "5"; a null element
        // becomes an owned empty string.
        const char* text = json_object_get_string(value);
        static_cast<char**>(buffer)[i] = MemoryManager_StrDup(text != nullptr ? text : "");
        break;
    }
    default: break;
    }
}

// Zeroing matters because the data may give fewer values than the parameter has: the rest read as
// 0 or false, or as null pointers for samplers. A count of 0 gives null.
void* NewDefaults(int32_t type, int32_t count)
{
    const size_t bytes = ElementBytes(type) * size_t(count);
    if (bytes == 0) return nullptr;
    void* buffer = MEM_ALLOC(bytes);
    std::memset(buffer, 0, bytes);
    return buffer;
}

json_object* ArrayMember(json_object* object, const char* key)
{
    json_object* value = Member(object, key);
    return value != nullptr && json_object_is_type(value, json_type_array) ? value : nullptr;
}

// An array under "defaults" (else "default") fills the first elements of a
// zeroed buffer; a single value is taken only for a one-element parameter.
void ReadDefaults(EffectParameter* parameter, json_object* object)
{
    const int32_t count = EffectParameter_ValueCount(*parameter);
    json_object* array = ArrayMember(object, "defaults");
    if (array == nullptr) array = ArrayMember(object, "default");
    if (array != nullptr) {
        parameter->defaults = NewDefaults(parameter->type, count);
        if (parameter->defaults == nullptr) return;
        // Surplus values are dropped and missing ones stay zero: elements 4 with arraysize 2 makes
        // 8 slots, and an array of 3 values fills slots 0 to 2.
        const int32_t given = std::min(count, int32_t(json_object_array_length(array)));
        for (int32_t i = 0; i < given; ++i) StoreElement(parameter->defaults, parameter->type, i, json_object_array_get_idx(array, size_t(i)));
        return;
    }
    // An arraysize of 1 is refused too, although its value count is also 1; such a parameter takes
    // its default only from an array.
    if (parameter->elements != 1 || parameter->arraySize != 0) return;
    // Single values look under "default" first, the reverse of the order for arrays.
    json_object* single = Member(object, "default");
    if (single == nullptr) single = Member(object, "defaults");
    if (single == nullptr) return;
    parameter->defaults = NewDefaults(parameter->type, 1);
    if (parameter->defaults != nullptr) StoreElement(parameter->defaults, parameter->type, 0, single);
}

void ReadOptions(EffectParameter* parameter, json_object* object)
{
    const char* options = StringMember(object, "options");
    if (options == nullptr || parameter->type != EFFECT_PARAM_SAMPLER) return;
    const std::string text = options;
    for (size_t start = 0; start <= text.size();) {
        // With no further bar, find gives npos and min cuts it to the text's end. "repeat|filter"
        // yields "repeat" (0 to 6), then "filter" (7 to 13), and start 14 ends the loop. Tokens
        // are not trimmed, so "repeat | filter" sets neither flag.
        const size_t bar = std::min(text.find('|', start), text.size());
        const std::string token = text.substr(start, bar - start);
        if (token == "repeat") parameter->repeat = true;
        if (token == "filter") parameter->filter = true;
        start = bar + 1;
    }
}

void ReadParameter(EffectParameter* parameter, json_object* object)
{
    const char* name = StringMember(object, "name");
    parameter->name = MemoryManager_StrDup(name != nullptr ? name : "");
    json_object* modulation = Member(object, "convertValueToTimeModulated");
    parameter->timeModulation = modulation != nullptr ? float(json_object_get_double(modulation)) : 0.0f;
    // Type, elements and arraysize must be set before ReadDefaults, which sizes and converts by
    // them; ReadOptions tests the type as well.
    parameter->type = TypeOfName(StringMember(object, "type"));
    parameter->elements = IntMember(object, "elements");
    parameter->arraySize = IntMember(object, "arraysize");
    ReadDefaults(parameter, object);
    ReadOptions(parameter, object);
}

void ReadParameters(EffectDefinition* definition, json_object* list)
{
    if (list == nullptr || !json_object_is_type(list, json_type_array)) return;
    const size_t length = json_object_array_length(list);
    if (length == 0) return;
    // Room is made for the whole list, but parameterCount counts only the entries read.
    definition->parameters = static_cast<EffectParameter*>(MEM_ALLOC(sizeof(EffectParameter) * length));
    std::memset(definition->parameters, 0, sizeof(EffectParameter) * length);
    for (size_t i = 0; i < length; ++i) {
        json_object* element = json_object_array_get_idx(list, i);
        if (element == nullptr || !json_object_is_type(element, json_type_object)) {
            g_DebugConsole.Output("Malformed parameter in filter/effect %s\n", definition->name);
            continue;
        }
        // Malformed entries leave no gap: if the second of three is bad, the others land in slots
        // 0 and 1 and parameterCount is 2.
        ReadParameter(&definition->parameters[definition->parameterCount++], element);
    }
}

void FreeDefaults(EffectParameter* parameter)
{
    if (parameter->defaults == nullptr) return;
    // Sampler slots own their texts, so these go before the buffer that points to them.
    if (parameter->type == EFFECT_PARAM_SAMPLER) {
        char** texts = static_cast<char**>(parameter->defaults);
        for (int32_t i = 0; i < EffectParameter_ValueCount(*parameter); ++i) MEM_FREE(texts[i]);
    }
    MEM_FREE(parameter->defaults);
}

// ---- the chunk --------------------------------------------------------------------

// Bounds of the chunk and the file a reader checks every offset against.
struct FedsReader {
    const uint8_t* chunk;
    uint32_t length;
    const uint8_t* file;
    int64_t fileSize;

    // The result is always false, so a caller can report and give up in one return statement.
    bool Fail(const char* what) const
    {
        Error_FailLoad("Error on load\nFEDS: %s lies outside the data file\n", what);
        return false;
    }
    bool Word(int64_t offset, uint32_t* out) const
    {
        // The 64-bit offset keeps a 32-bit record offset plus 4 from wrapping. In a file of 100
        // bytes, 96 is the last offset accepted.
        if (offset < 0 || offset + 4 > fileSize) return false;
        std::memcpy(out, file + offset, 4);
        return true;
    }
    // A NUL-terminated text at a file offset, or null.
    const char* Text(uint32_t offset) const
    {
        if (offset >= uint64_t(fileSize)) return nullptr;
        // The search stops at the end of the file, so a text with no terminator gives null instead
        // of being read past the data.
        const void* end = std::memchr(file + offset, 0, size_t(fileSize - int64_t(offset)));
        return end != nullptr ? reinterpret_cast<const char*>(file + offset) : nullptr;
    }
};

// A record is two 32-bit offsets from the start of the file, name then JSON text. One that leads
// outside the file fails the load, whereas bad JSON is only reported and the definition is still
// registered, under the record's name.
bool ReadRecord(const FedsReader& reader, uint32_t at)
{
    uint32_t nameOffset = 0, textOffset = 0;
    if (!reader.Word(at, &nameOffset) || !reader.Word(int64_t(at) + 4, &textOffset)) return reader.Fail("a definition record");
    const char* name = reader.Text(nameOffset);
    const char* text = reader.Text(textOffset);
    if (name == nullptr) return reader.Fail("a definition's name");
    if (text == nullptr) return reader.Fail("a definition's text");
    auto* definition = static_cast<EffectDefinition*>(MEM_ALLOC(sizeof(EffectDefinition)));
    std::memset(definition, 0, sizeof(EffectDefinition));
    // No script runs at load to catch the runtime error: the bad text is
    // reported and its definition stays empty.
    if (!EffectDefinition_Parse(definition, text)) g_DebugConsole.Output("JSON parse error in filter/effect definition \"%s\"\n", name);
    g_EffectsManager.AddDefinition(name, definition);
    return true;
}

} // namespace

// An arraySize of 0 marks a plain parameter and counts as 1: 4 elements give 4 values, and with
// arraySize 3 they give 12.
int32_t EffectParameter_ValueCount(const EffectParameter& parameter) { return parameter.elements * std::max(parameter.arraySize, 1); }

// The definition must come in zeroed, since only the fields the text provides are written. False
// means no JSON value came out of the text; a root that is not an object returns true and changes
// nothing.
bool EffectDefinition_Parse(EffectDefinition* definition, const char* text)
{
    json_object* root = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (root == nullptr) return false;
    if (json_object_is_type(root, json_type_object)) {
        const char* name = StringMember(root, "name");
        definition->name = MemoryManager_StrDup(name != nullptr ? name : "");
        const char* type = StringMember(root, "type");
        if (type != nullptr && std::strcmp(type, "filter") == 0) {
            definition->kind = EFFECT_KIND_SHADER;
            // A filter named "blur" gets the target "blur_shader"; an effect takes its target from
            // "scriptname". With another type, kind and target stay as they were.
            definition->target = MemoryManager_StrDup((std::string(definition->name) + "_shader").c_str());
        } else if (type != nullptr && std::strcmp(type, "effect") == 0) {
            definition->kind = EFFECT_KIND_SCRIPT;
            const char* script = StringMember(root, "scriptname");
            definition->target = MemoryManager_StrDup(script != nullptr ? script : "");
        }
        // The name has to be set by now, because ReadParameters prints it for malformed entries.
        ReadParameters(definition, Member(root, "parameters"));
    }
    json_object_put(root);
    return true;
}

// The struct itself is left to the caller, zeroed so that no freed pointer or old count remains in
// it.
void EffectDefinition_Free(EffectDefinition* definition)
{
    for (int32_t i = 0; i < definition->parameterCount; ++i) {
        MEM_FREE(definition->parameters[i].name);
        FreeDefaults(&definition->parameters[i]);
    }
    MEM_FREE(definition->parameters);
    MEM_FREE(definition->name);
    MEM_FREE(definition->target);
    std::memset(definition, 0, sizeof(EffectDefinition));
}

// The count is at byte 4 and the offset table starts at byte 8. On failure the loop stops at once,
// and definitions registered before it stay registered.
bool Effect_LoadDefinitions(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize)
{
    if (length < 8) {
        Error_FailLoad("Error on load\nFEDS: the chunk of %u bytes holds no record count\n", length);
        return false;
    }
    uint32_t count = 0;
    std::memcpy(&count, chunk + 4, 4);
    // Dividing the length avoids the overflow that 4 * count could cause, and the check above
    // keeps length - 8 from wrapping. A chunk of 20 bytes holds at most 3 offsets.
    if (count > (length - 8) / 4) {
        Error_FailLoad("Error on load\nFEDS: %u definitions do not fit the chunk of %u bytes\n", count, length);
        return false;
    }
    const FedsReader reader{chunk, length, file, fileSize};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        std::memcpy(&at, chunk + 8 + 4 * i, 4);
        // An offset of 0 is an empty slot and is skipped without an error.
        if (at != 0 && !ReadRecord(reader, at)) return false;
    }
    return true;
}
