// Effect definitions: what a layer effect is (a shader filter or a script
// effect), its shader or constructor and its typed parameters with their
// defaults, read from JSON texts of the data file's FEDS chunk or of a
// script's "<name>_info" global.
//
// Invariants: a definition owns every text and buffer it points at; a
// parameter's defaults buffer, when present, holds exactly
// EffectParameter_ValueCount elements of its type (a sampler's are owned
// texts, the others packed 32-bit floats, int32s or bytes).
#pragma once

#include <cstdint>

enum EffectKind : int32_t {
    EFFECT_KIND_UNKNOWN = 0,
    EFFECT_KIND_SHADER = 1,
    EFFECT_KIND_SCRIPT = 2,
};

// Parameter types; the same numbers are the kinds of stored layer values.
enum EffectParameterType : int32_t {
    EFFECT_PARAM_UNKNOWN = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

struct EffectParameter {
    char* name;
    float timeModulation;
    int32_t type;
    int32_t elements;
    int32_t arraySize;
    void* defaults;
    bool repeat;
    bool filter;
};

struct EffectDefinition {
    char* name;
    char* target;
    int32_t kind;
    int32_t parameterCount;
    EffectParameter* parameters;
};

// elements x max(arraySize, 1).
int32_t EffectParameter_ValueCount(const EffectParameter& parameter);
// Fills a zeroed definition from a JSON text; false (the definition left
// empty) when the text is no JSON. Malformed parameters are reported on the
// console and skipped.
bool EffectDefinition_Parse(EffectDefinition* definition, const char* text);
// Frees what the definition owns and leaves it zeroed.
void EffectDefinition_Free(EffectDefinition* definition);

// The FEDS chunk: a skipped word, a record count and one file offset per
// record; a record is two file offsets, the registration name and the
// definition text. False, with the load error, when a count, offset or
// text does not fit the chunk and the file.
bool Effect_LoadDefinitions(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize);
