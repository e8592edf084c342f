#include "sequence/Sequence_Tracks.h"

#include <cfloat>

#include "room/Room_Layers.h"
#include "sequence/Sequence_Main.h"

CSequenceManager g_SequenceManager;

// ---- keys ------------------------------------------------------------------------

float CSequenceTrack::KeyLength(int32_t i) const
{
    const CSequenceKey& key = m_keys[i];
    if (!key.stretch) return key.length;
    return i + 1 < m_keyCount ? m_keys[i + 1].start - key.start : FLT_MAX;
}

float CSequenceTrack::GetSequenceLength() const { return m_owner != nullptr ? m_owner->m_length : 0; }

const CSequenceKey* CSequenceTrack::ActiveKey(float head) const
{
    if (m_keyCount <= 0 || m_keys == nullptr) return nullptr;
    auto inside = [&](int32_t i) { return head >= m_keys[i].start && head < m_keys[i].start + KeyLength(i); };
    int32_t middle = m_keyCount >> 1;
    int32_t low = 0;
    int32_t high = m_keyCount;
    while (low != middle) {
        if (inside(middle)) return &m_keys[middle];
        if (head < m_keys[middle].start) high = middle;
        else low = middle;
        middle = (high + low) / 2;
    }
    if (inside(middle)) return &m_keys[middle];
    // The last frame of a sequence lies at the end of its last key.
    const bool last = middle == m_keyCount - 1;
    const float end = m_keys[middle].start + KeyLength(middle);
    if (last && head == end && end == GetSequenceLength()) return &m_keys[middle];
    return nullptr;
}

// ---- the evaluation stack -------------------------------------------------------

namespace {

constexpr int32_t kEvalStackCapacity = 64;
SequenceEvalEntry s_evalStack[kEvalStackCapacity];
int32_t s_evalDepth = 0;
// Entries past the capacity are counted, not kept, so pushes and pops
// stay balanced however deep sequences nest.
int32_t s_evalOverflow = 0;

int32_t FindCreated(const CSequenceInstance::Created* created, int32_t count, uint64_t keyPath)
{
    for (int32_t i = 0; i < count; ++i)
        if (created[i].keyPath == keyPath) return created[i].id;
    return -1;
}

} // namespace

void SequenceEvalStack_Push(const SequenceEvalEntry& entry)
{
    if (s_evalDepth == kEvalStackCapacity) {
        ++s_evalOverflow;
        return;
    }
    s_evalStack[s_evalDepth++] = entry;
}

void SequenceEvalStack_Pop()
{
    if (s_evalOverflow > 0) {
        --s_evalOverflow;
        return;
    }
    if (s_evalDepth > 0) --s_evalDepth;
}

uint64_t SequenceEvalStack_KeyPath()
{
    // FNV-1a over the entries' items and channels.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint64_t value) {
        for (int32_t i = 0; i < 8; ++i) {
            hash ^= (value >> (i * 8)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    };
    for (int32_t i = 0; i < s_evalDepth; ++i) {
        mix(uint64_t(reinterpret_cast<uintptr_t>(s_evalStack[i].item)));
        mix(uint64_t(uint32_t(s_evalStack[i].channel)));
    }
    return hash;
}

// ---- instances and the manager -----------------------------------------------------

int32_t CSequenceInstance::FindInstance(uint64_t keyPath) const { return FindCreated(m_createdInstances, m_createdInstanceCount, keyPath); }

int32_t CSequenceInstance::FindParticleSystem(uint64_t keyPath) const
{
    return FindCreated(m_createdParticles, m_createdParticleCount, keyPath);
}

CSequenceInstance* CSequenceManager::UpdateInstanceForDraw(const CLayerSequenceElement* element)
{
    return GetInstance(element->m_instanceId);
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id)
{
    for (int64_t i = 0; i < m_instances.Length(); ++i)
        if (m_instances[i] != nullptr && m_instances[i]->m_id == id) return m_instances[i];
    return nullptr;
}

CSequence* CSequenceManager::GetSequence(int32_t index)
{
    return index >= 0 && index < m_sequences.Length() ? m_sequences[index] : nullptr;
}

void CSequenceManager::SetSequence(int32_t index, CSequence* sequence)
{
    if (index < 0) return;
    if (index >= m_sequences.Length()) m_sequences.SetLength(index + 1);
    m_sequences[index] = sequence;
}

void CSequenceManager::AddInstance(CSequenceInstance* instance)
{
    for (int64_t i = 0; i < m_instances.Length(); ++i)
        if (m_instances[i] == nullptr) {
            m_instances[i] = instance;
            return;
        }
    m_instances.SetLength(m_instances.Length() + 1);
    m_instances[m_instances.Length() - 1] = instance;
}

void CSequenceManager::Clear()
{
    m_sequences.Clear();
    m_instances.Clear();
}
