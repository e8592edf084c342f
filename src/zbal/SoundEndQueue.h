// Pairs every end of a sound with its start, whichever thread saw the end
// (the render thread when a voice ran out or finished its fade, the main
// thread when a script stopped it), and hands the ends to the main thread
// in the order the voices ended.
//
// Invariant: a source id stands in the ended voices at most as often as
// that source has started sounds, so a sound stopped by a script and then
// by the mixer ends once.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "zbal/ZBAL_Platform.h"

struct SoundEndRecord {
    int32_t instanceId;
    int32_t assetId;
    bool wasStopped;
};

class SoundEndQueue {
public:
    void NoteStarted(int32_t voiceIndex, int32_t instanceId, int32_t assetId);
    void NoteStopped(int32_t voiceIndex);
    // Render thread: the ids the mix pass took from the context; emptied.
    void NoteVoicesEnded(std::vector<int32_t>& sourceIds);
    void Drain();
    // 8 when nothing is ready. Main thread only.
    int32_t PopEnded(SoundEndRecord* out);
    void FlushAll();

private:
    // Whether another end of the source may still be reported.
    bool HasUnreportedStart(uint32_t sourceId) const;
    void NoteEnded(uint32_t sourceId);

    std::map<uint32_t, std::deque<SoundEndRecord>> m_started;
    std::deque<uint32_t> m_ended;
    // How often each source stands in the ended voices: the invariant's
    // count without a walk of the queue.
    std::map<uint32_t, size_t> m_endedCount;
    std::deque<SoundEndRecord> m_ready;
    ZBALMutex m_lock;
};

extern SoundEndQueue* g_SoundEndQueue;
