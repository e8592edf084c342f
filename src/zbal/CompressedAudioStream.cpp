#include "zbal/CompressedAudioStream.h"

#include <algorithm>

// Loop points are kept in frames and clamped so that loop start < loop end
// whenever the sound has two frames or more.
double CompressedAudioStream::SetLoopStart(double seconds)
{
    const double frames = double(m_formatInfo.sampleRate) * seconds;
    int64_t start = int64_t(frames);
    if (start >= m_totalFrames) start = std::max<int64_t>(m_totalFrames - 1, 0);
    if (start < 0) start = 0;
    if (start >= m_loopEnd) start = std::max<int64_t>(m_loopEnd - 1, 0);
    m_loopStart = start;
    RefreshEndState();
    return frames;
}

void CompressedAudioStream::SetLoopEnd(double seconds)
{
    int64_t end = int64_t(double(m_formatInfo.sampleRate) * seconds);
    if (end == 0 || end > m_totalFrames) end = m_totalFrames;
    if (end < 0) end = 1;
    if (end <= m_loopStart) end = std::min(m_totalFrames, m_loopStart + 1);
    m_loopEnd = end;
    RefreshEndState();
}

void CompressedAudioStream::SetLooping(bool looping)
{
    m_looping = looping;
    RefreshEndState();
}

void CompressedAudioStream::RefreshEndState()
{
    if (m_state == kEnded && (m_position < m_totalFrames || (m_looping && InLoopRegion()))) m_state = kReady;
}
