// A decode target: a 16 KiB slice of a buffer queue, or one block that holds
// a whole decoded sound. Markers note where a contiguous run of decoded
// frames begins, so a played frame maps back to its place in the stream
// across loop jumps.
#pragma once

#include <cstdint>
#include <vector>

struct StreamMarker {
    uint64_t bufferFrame;
    int64_t streamFrame;
};

struct StreamBuffer {
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t used = 0;
    std::vector<StreamMarker> markers;
    int32_t alBufferId = 0;
    int32_t sampleRate = 0;
    int32_t format = -1;

    void Init(uint8_t* block, uint64_t bytes, int32_t bufferId);
    uint64_t Remaining() const { return capacity - used; }
    uint8_t* WritePointer() const { return data + used; }
    void Commit(uint64_t bytes) { used += bytes; }
    void AddMarker(uint64_t bufferFrame, int64_t streamFrame) { markers.push_back({bufferFrame, streamFrame}); }
    // Keeps the markers' storage: a streaming queue allocates nothing.
    void Clear()
    {
        used = 0;
        markers.clear();
    }
    // The format code of a layout; a layout without one sets -1 and logs.
    void SetFormat(int32_t rate, int32_t channels, int32_t bytesPerSample);
};
