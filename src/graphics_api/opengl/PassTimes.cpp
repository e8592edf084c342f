/*
 * Times the stretches of a frame by making the driver finish at each boundary, and prints one line
 * per pass for a chosen range of frames. Begin closes the running pass and opens the next, and
 * CountDraw adds to the running one. BeforeSwap and AfterSwap must bracket the present, since
 * AfterSwap prints the frame and advances the counter. All of this works on s_probe, where a null
 * out means off.
 */
#include "graphics_api/opengl/PassTimes.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pass {
    std::string what;
    int32_t width, height, draws;
    double wallMs, waitMs;
};

struct Probe {
    std::FILE* out = nullptr;
    // Frames count from 1, and both ends of the range are included.
    int32_t first = 0, last = -1, frame = 1;
    Pass current{"frame start", 0, 0, 0, 0, 0};
    Clock::time_point since;
    std::vector<Pass> passes;
};

Probe s_probe;

double Milliseconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// Ends the current pass once the driver has done its work.
void EndPass()
{
    const Clock::time_point asked = Clock::now();
    // Blocks until the queued work is done. For a pass begun at 0 ms, with this call made at 4 and
    // back at 7, wall is 7 and waited is 3.
    glFinish();
    const Clock::time_point done = Clock::now();
    s_probe.current.wallMs = Milliseconds(s_probe.since, done);
    s_probe.current.waitMs = Milliseconds(asked, done);
    if (s_probe.frame >= s_probe.first && s_probe.frame <= s_probe.last) s_probe.passes.push_back(s_probe.current);
    s_probe.since = done;
}

void StartPass(const char* what, int32_t width, int32_t height) { s_probe.current = Pass{what, width, height, 0, 0, 0}; }

void PrintFrame()
{
    if (s_probe.passes.empty()) return;
    std::fprintf(s_probe.out, "frame %d\n", s_probe.frame);
    for (const Pass& p : s_probe.passes) {
        const std::string size = p.width > 0 ? " " + std::to_string(p.width) + "x" + std::to_string(p.height) : "";
        std::fprintf(s_probe.out, "  %-28s draws %4d  wall %8.3f ms  waited %8.3f ms\n", (p.what + size).c_str(), p.draws, p.wallMs, p.waitMs);
    }
    std::fflush(s_probe.out);
    s_probe.passes.clear();
}

} // namespace

void PassTimes_Start(std::FILE* out, int32_t first, int32_t last)
{
    s_probe = Probe{};
    s_probe.out = out;
    s_probe.first = first;
    s_probe.last = last;
    s_probe.since = Clock::now();
}

void PassTimes_StartFromEnvironment()
{
    const char* range = std::getenv("QUARNEL_PASS_TIMES");
    int first = 0, last = 0;
    // Text such as 3:5 times frames 1 to 5 and prints 3, 4 and 5. Unset or incomplete text leaves
    // timing as it was.
    if (range != nullptr && std::sscanf(range, "%d:%d", &first, &last) == 2) PassTimes_Start(stderr, first, last);
}

void PassTimes_Stop() { s_probe = Probe{}; }

bool PassTimes_On() { return s_probe.out != nullptr; }

void PassTimes_Begin(const char* what, int32_t width, int32_t height)
{
    if (!PassTimes_On()) return;
    EndPass();
    StartPass(what, width, height);
}

void PassTimes_CountDraw()
{
    if (PassTimes_On()) ++s_probe.current.draws;
}

void PassTimes_BeforeSwap() { PassTimes_Begin("swap", 0, 0); }

void PassTimes_AfterSwap()
{
    if (!PassTimes_On()) return;
    EndPass();
    // EndPass has already restarted the clock, so time spent printing counts towards the next
    // pass.
    PrintFrame();
    // Past the range nothing more is printed: the device stops waiting for
    // the driver, so the rest of the run goes at its own speed.
    if (++s_probe.frame > s_probe.last) return PassTimes_Stop();
    StartPass("after the present", 0, 0);
}
