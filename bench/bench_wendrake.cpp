// The game's data file: generating it whole (the module's table, drawn art,
// synthesised sounds, rasterised fonts, rooms from text, shaders linked on
// an offscreen context; target under 10 s on one core), and the first level
// and the cave run by wendrake's turn in this process, unpaced, at the game's
// window size (target: 600 frames at 60 frames a second or more on llvmpipe),
// and the fight recording played through.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "wendrake/Generator.h"
#include "wendrake/Playback.h"
#include "wendrake/Turn.h"

namespace {

wendrakegen::GenerateOptions GameOptions()
{
    wendrakegen::GenerateOptions options;
    options.roomsDir = WENDRAKE_ROOMS_DIR;
    return options;
}

void BM_WendrakeGenerate(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(wendrakegen::Generate(GameOptions()));
}
BENCHMARK(BM_WendrakeGenerate)->Unit(benchmark::kMillisecond);

constexpr int kFirstLevel = 0, kCave = 1;
constexpr int kFrames = 600;

// A turn's state does not all reset for a second turn in one process (the
// play-through tests fork a child for each): a second turn benchmark in the
// same run is skipped with a note instead of crashing the program.
bool FirstTurnHere(benchmark::State& state)
{
    static bool s_turned = false;
    if (s_turned) {
        state.SkipWithError("one turn per process: run this benchmark alone (--benchmark_filter=its name)");
        return false;
    }
    s_turned = true;
    return true;
}

// The game's data file written for a turn; empty (and the benchmark
// skipped) when it cannot be, or when a turn already ran here.
std::string WriteGameFile(benchmark::State& state, const std::string& name)
{
    if (!FirstTurnHere(state)) return "";
    const std::string path = std::filesystem::temp_directory_path() / ("wendrake-bench-" + std::to_string(getpid()) + "-" + name);
    std::string error;
    if (wendrakegen::WriteAtomically(path, wendrakegen::Generate(GameOptions()), &error)) return path;
    state.SkipWithError(error.c_str());
    return "";
}

// kFrames unpaced frames of one room, reached from the opening by the
// turn's room change (applied at the end of the first frame).
void PlayRoom(benchmark::State& state, int32_t chosen)
{
    const std::string path = WriteGameFile(state, "room.win");
    if (path.empty()) return;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point start;
        int32_t room = -1;
        wendrakegen::Turn_Run("-game \"" + path + "\" -noaudio", true, [&](int32_t frame) {
            if (frame == 0) wendrakegen::Turn_GotoRoom(chosen);
            if (frame == 1) start = std::chrono::steady_clock::now();
            room = wendrakegen::Turn_Room();
            return frame < 1 + kFrames;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (room != chosen) {
            state.SkipWithError("the run did not reach and stay in its room");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["fps"] = kFrames / seconds;
    }
    std::filesystem::remove(path);
}

void BM_WendrakeFirstLevel(benchmark::State& state) { PlayRoom(state, kFirstLevel); }
BENCHMARK(BM_WendrakeFirstLevel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The cave with its lighting system and cave renderer at the game's window
// size (target: 60 frames a second on llvmpipe).
void BM_WendrakeCaveFrame(benchmark::State& state) { PlayRoom(state, kCave); }
BENCHMARK(BM_WendrakeCaveFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The fight recording replayed unpaced from the opening to its ending, on
// the frame clock as in the play-through test (target: with the offer's
// recording, under 10 minutes on a two-core machine). A play that outlives
// its input by more than 120 frames did not end the game.
constexpr int32_t kEndMargin = 120;

// Frames and time spent in each room of a play, so a slow room shows
// beside the whole ("fps_room<N>" counters, one per room visited).
class RoomPace {
public:
    void AtFrame(int32_t frame, int32_t room)
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_room >= 0) {
            Spent& spent = m_spent[m_room];
            spent.frames += frame - m_frame;
            spent.seconds += std::chrono::duration<double>(now - m_since).count();
        }
        m_room = room;
        m_frame = frame;
        m_since = now;
    }
    void Report(benchmark::State& state) const
    {
        for (const auto& [room, spent] : m_spent)
            if (spent.seconds > 0) state.counters["fps_room" + std::to_string(room)] = spent.frames / spent.seconds;
    }

private:
    struct Spent {
        int32_t frames = 0;
        double seconds = 0;
    };
    std::map<int32_t, Spent> m_spent;
    int32_t m_room = -1, m_frame = 0;
    std::chrono::steady_clock::time_point m_since;
};

void BM_WendrakePlayThrough(benchmark::State& state)
{
    const std::string path = WriteGameFile(state, "play.win"), input = path + ".rec";
    if (path.empty()) return;
    const wendrakegen::PlayScript script = wendrakegen::Playback_ReadSegments(wendrakegen::Playback_ReadList(WENDRAKE_PLAY_DIR "/fight.list"));
    std::string error;
    if (!wendrakegen::WriteAtomically(input, wendrakegen::Playback_Record(script.frames), &error)) state.SkipWithError(error.c_str());
    const int32_t cap = int32_t(script.frames.size()) + kEndMargin;
    for (auto _ : state) {
        if (!error.empty()) break;
        int32_t frames = 0;
        RoomPace pace;
        const auto start = std::chrono::steady_clock::now();
        wendrakegen::Turn_Run("-game \"" + path + "\" -noaudio -playback \"" + input + "\"", true, [&](int32_t frame) {
            frames = frame;
            pace.AtFrame(frame, wendrakegen::Turn_Room());
            return frame < cap;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (frames >= cap) {
            state.SkipWithError("the recording did not end the game");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["frames"] = frames;
        state.counters["fps"] = frames / seconds;
        pace.Report(state);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(input);
}
BENCHMARK(BM_WendrakePlayThrough)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
