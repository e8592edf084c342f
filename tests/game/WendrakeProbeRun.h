// Runs of wendrake_probe on a data file of the probe's game, a plan and an
// optional -playback file, for the game's tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner/GameFixture.h"
#include "wendrakeprobe/ProbeGame.h"

namespace wendrake_probe_run {

using wendrakeprobe::Cell;
using wendrakeprobe::PlaybackFrame;
using wendrakeprobe::ProbeRoom;

struct ProbeOutcome {
    int exitCode;
    std::string output;
    // "probe <frame> <what> ..." lines by "<frame> <what>": the rest of the line.
    std::map<std::string, std::string> probed;

    std::string At(int frame, const std::string& what) const
    {
        const auto found = probed.find(std::to_string(frame) + " " + what);
        return found == probed.end() ? "<none>" : found->second;
    }
};

// The number printed after "<name>=" in a probe line; NaN when absent.
inline double ProbeNumber(const std::string& line, const std::string& name)
{
    const size_t at = (" " + line).find(" " + name + "=");
    return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + name.size() + 1, nullptr);
}

inline datafile::RoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y, int32_t preCreationCode = -1)
{
    datafile::RoomInstance placed = PlacedInstance(object, id, x, y);
    placed.preCreationCode = preCreationCode;
    return placed;
}

// A floor along row 20 (its top at y 320) across the room.
inline std::vector<Cell> FloorRow(int32_t columns = 40)
{
    std::vector<Cell> floor;
    for (int32_t column = 0; column < columns; ++column) floor.push_back({column, 20});
    return floor;
}

class ProbeGameRun {
public:
    ProbeOutcome Play(const std::vector<ProbeRoom>& rooms, const std::string& plan, const std::vector<PlaybackFrame>& input = {})
    {
        datafile::DataFile file;
        wendrakeprobe::WriteProbeGame(file, rooms, objects);
        file.WriteTo(folder.File("game.win"));
        folder.Write("plan.txt", plan);
        // The save area (screen_save's pictures) inside the run's folder.
        std::vector<std::string> arguments = {"WENDRAKE_PROBE_PLAN=" + folder.File("plan.txt"), "XDG_DATA_HOME=" + folder.File("save"), "timeout", "60",
                                              WENDRAKE_PROBE_EXECUTABLE,
                                              "-game", folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.begin() + 2, environment.begin(), environment.end());
        if (!input.empty()) {
            const std::vector<uint8_t> bytes = wendrakeprobe::PlaybackFile(input);
            folder.Write("input.rec", std::string(bytes.begin(), bytes.end()));
            arguments.insert(arguments.end(), {"-playback", folder.File("input.rec")});
        }
        const ProgramRun run = RunProgram("env", folder.Path(), arguments);
        ProbeOutcome outcome = {run.exitCode, run.output, {}};
        for (const std::string& line : Lines(run.output)) {
            if (!line.starts_with("probe ")) continue;
            std::istringstream words(line.substr(6));
            std::string frame, what, rest;
            words >> frame >> what;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            outcome.probed[frame + " " + what] = rest;
        }
        return outcome;
    }
    // A file the game saved (screen_save) under its save area.
    std::string Saved(const std::string& name) const { return folder.File("save/TestGame/" + name); }
    TempFolder folder;
    wendrakeprobe::ProbeObjects objects;
    // "NAME=value" settings the run adds to the probe's environment.
    std::vector<std::string> environment;
};

} // namespace wendrake_probe_run
