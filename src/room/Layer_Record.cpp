/*
 * Gives a layer record its starting values and deep-copies or frees the effect record a layer may
 * own. A parameter's kind decides whether its values are plain bytes or a block of pointers to
 * texts. Copying and freeing both rely on the kind and count being the ones the block was
 * allocated with.
 */
#include "room/Layer_Record.h"

#include <cstring>

#include "platform/MemoryManager.h"

namespace {

void InitRealMinusOne(RValue* v) { Value_InitReal(v, -1.0); }

// Bytes of the value block of a parameter kind; 0 for kinds without one.
size_t ValueBlockBytes(int32_t kind, int32_t count)
{
    // Stops a negative count from turning into a huge size_t.
    if (count <= 0) return 0;
    switch (kind) {
    case LAYER_EFFECT_PARAM_FLOAT:
    case LAYER_EFFECT_PARAM_INT: return size_t(count) * 4;
    case LAYER_EFFECT_PARAM_BYTES: return size_t(count);
    case LAYER_EFFECT_PARAM_STRINGS: return size_t(count) * sizeof(char*);
    default: return 0;
    }
}

char* CopyText(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

void CopyParameter(LayerEffectParameter* to, const LayerEffectParameter* from)
{
    to->name = CopyText(from->name);
    to->kind = from->kind;
    to->valueCount = from->valueCount;
    const size_t bytes = ValueBlockBytes(from->kind, from->valueCount);
    if (bytes == 0 || from->values == nullptr) return;
    to->values = MEM_ALLOC(bytes);
    if (from->kind != LAYER_EFFECT_PARAM_STRINGS) {
        std::memcpy(to->values, from->values, bytes);
        return;
    }
    auto* const* texts = static_cast<char* const*>(from->values);
    auto** copies = static_cast<char**>(to->values);
    // A byte copy would leave both records pointing at the same texts, and each would free them;
    // null entries stay null.
    for (int32_t i = 0; i < from->valueCount; ++i) copies[i] = CopyText(texts[i]);
}

void FreeParameter(LayerEffectParameter* parameter)
{
    if (parameter->kind == LAYER_EFFECT_PARAM_STRINGS && parameter->values != nullptr) {
        auto** texts = static_cast<char**>(parameter->values);
        // The texts go before the block that holds their pointers.
        for (int32_t i = 0; i < parameter->valueCount; ++i) MEM_FREE(texts[i]);
    }
    MEM_FREE(parameter->values);
    MEM_FREE(parameter->name);
}

} // namespace

CLayer* Layer_InitRecord(CLayer* layer)
{
    // Every field is written and none is read, so raw pool memory will do as input; whatever a
    // used record owns must be released beforehand or it is lost.
    layer->m_id = -1;
    layer->m_depth = 0;
    layer->m_xOffset = layer->m_yOffset = 0;
    layer->m_hSpeed = layer->m_vSpeed = 0;
    layer->m_visible = true;
    layer->m_destroying = false;
    for (int32_t& word : layer->m_savedViewport) word = 0;
    for (float& word : layer->m_savedCameraView) word = 0;
    layer->m_dynamic = false;
    layer->m_depthResortFlag = false;
    layer->m_kind = LAYER_KIND_ROOM;
    layer->m_name = nullptr;
    // A real of -1 reads as no script, because the layer code accepts numbers from 0 up.
    InitRealMinusOne(&layer->m_beginScript);
    InitRealMinusOne(&layer->m_endScript);
    layer->m_effectFlags[0] = layer->m_effectFlags[1] = true;
    layer->m_effect.payload = 0;
    layer->m_effect.flags = 0;
    layer->m_effect.kind = VALUE_UNDEFINED;
    layer->m_effectInfo = nullptr;
    layer->m_shaderId = -1;
    layer->m_effectSystemId = -1;
    layer->m_firstElement = layer->m_lastElement = nullptr;
    layer->m_elementCount = 0;
    layer->m_wordAfterElementCount = 1;
    layer->m_next = layer->m_prev = nullptr;
    layer->m_scriptProxy = nullptr;
    return layer;
}

LayerEffectInfo* LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source)
{
    destination->effectType = CopyText(source->effectType);
    destination->parameterCount = source->parameterCount;
    // Stays null when there are no parameters, which LayerEffectInfo_Free checks for.
    destination->parameters = nullptr;
    if (source->parameterCount > 0) {
        destination->parameters =
            static_cast<LayerEffectParameter*>(MEM_ALLOC(sizeof(LayerEffectParameter) * size_t(source->parameterCount)));
        for (int32_t i = 0; i < source->parameterCount; ++i) CopyParameter(&destination->parameters[i], &source->parameters[i]);
    }
    destination->changed = source->changed;
    destination->singleLayerOnly = source->singleLayerOnly;
    return destination;
}

void LayerEffectInfo_Free(LayerEffectInfo* info)
{
    // A record that was freed before has count 0, so the loop does nothing for it.
    for (int32_t i = 0; i < info->parameterCount && info->parameters != nullptr; ++i) FreeParameter(&info->parameters[i]);
    MEM_FREE(info->parameters);
    MEM_FREE(info->effectType);
    *info = LayerEffectInfo{};
}
