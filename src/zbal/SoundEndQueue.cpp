/*
 * Records sound starts under their voice's source and accepts an end, as a bare source id, only
 * while that source has a start left to match it. Drain joins the oldest end to its source's
 * oldest start and moves that record to the ready list, which PopEnded empties one at a time. The
 * lock covers the started and ended tables, which several threads change.
 */
#include "zbal/SoundEndQueue.h"

#include <algorithm>
#include <mutex>

#include "zbal/ZBAL_Main.h"

SoundEndQueue* g_SoundEndQueue = nullptr;

namespace {

// The source a voice plays on; 0 while there is no voice table.
uint32_t SourceOfVoice(int32_t voiceIndex)
{
    const uint32_t* sources = ZBAL_VoiceSources();
    if (sources == nullptr || voiceIndex < 0 || voiceIndex >= ZBAL_VoiceSourceCount()) return 0;
    return sources[voiceIndex];
}

} // namespace

// The caller holds m_lock. With two starts and one queued end, 1 < 2 lets another end in; after
// that 2 < 2 refuses a third.
bool SoundEndQueue::HasUnreportedStart(uint32_t sourceId) const
{
    auto started = m_started.find(sourceId);
    if (started == m_started.end()) return false;
    auto ended = m_endedCount.find(sourceId);
    return (ended != m_endedCount.end() ? ended->second : 0) < started->second.size();
}

void SoundEndQueue::NoteEnded(uint32_t sourceId)
{
    m_ended.push_back(sourceId);
    ++m_endedCount[sourceId];
}

void SoundEndQueue::NoteStarted(int32_t voiceIndex, int32_t instanceId, int32_t assetId)
{
    const uint32_t source = SourceOfVoice(voiceIndex);
    if (source == 0) return;
    std::lock_guard guard(m_lock);
    m_started[source].push_back({instanceId, assetId, false});
}

void SoundEndQueue::NoteStopped(int32_t voiceIndex)
{
    const uint32_t source = SourceOfVoice(voiceIndex);
    if (source == 0) return;
    std::lock_guard guard(m_lock);
    // If the mixer's end got in first, the sound keeps wasStopped false and no second end is
    // queued.
    if (!HasUnreportedStart(source)) return;
    m_started[source].back().wasStopped = true;
    NoteEnded(source);
}

void SoundEndQueue::NoteVoicesEnded(std::vector<int32_t>& sourceIds)
{
    std::lock_guard guard(m_lock);
    for (int32_t id : sourceIds)
        if (HasUnreportedStart(uint32_t(id))) NoteEnded(uint32_t(id));
    sourceIds.clear();
}

void SoundEndQueue::Drain()
{
    std::lock_guard guard(m_lock);
    while (!m_ended.empty()) {
        // The lookup cannot miss: an end is queued only against a start still held here.
        auto started = m_started.find(m_ended.front());
        if (--m_endedCount[m_ended.front()] == 0) m_endedCount.erase(m_ended.front());
        m_ended.pop_front();
        m_ready.push_back(started->second.front());
        started->second.pop_front();
        if (started->second.empty()) m_started.erase(started);
    }
}

int32_t SoundEndQueue::PopEnded(SoundEndRecord* out)
{
    if (m_ready.empty()) return ZBAL_NOTHING_PENDING;
    *out = m_ready.front();
    m_ready.pop_front();
    return ZBAL_OK;
}

void SoundEndQueue::FlushAll()
{
    std::lock_guard guard(m_lock);
    // m_started still holds the sounds whose end is queued but not drained, so this walk covers
    // them too.
    for (auto& [source, sounds] : m_started) {
        for (SoundEndRecord& sound : sounds) {
            sound.wasStopped = true;
            m_ready.push_back(sound);
        }
    }
    m_started.clear();
    m_ended.clear();
    m_endedCount.clear();
}
