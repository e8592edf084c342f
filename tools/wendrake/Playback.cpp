/*
 * Turns input script text into per-frame lists of held keys, and those lists into the bytes of a
 * recording. Playback_ReadList gives the paths that Playback_ReadSegments reads in order, and
 * Playback_AppendSegment adds each text to one shared PlayScript, so frame numbers run on through
 * the recording and shot names must differ across segments. A line's first word picks the helper
 * that reads the rest. Playback_Record needs only the finished frames and finds presses and
 * releases by comparing neighbours.
 */
#include "wendrake/Playback.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/IO_Main.h"
#include "io/IO_Record.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

struct KeyName {
    const char* name;
    int32_t code; // a virtual-key code
};
constexpr KeyName kKeys[] = {{"left", 37}, {"up", 38},    {"right", 39}, {"down", 40}, {"space", 32},
                             {"enter", 13}, {"escape", 27}, {"x", 88},     {"z", 90},    {"c", 67},
                             {"p", 80}};

// Where a line stands, for the errors: "input script NAME line N".
std::string Where(const std::string& name, int32_t line) { return "input script " + name + " line " + std::to_string(line); }

int32_t KeyCode(const std::string& key, const std::string& where)
{
    for (const KeyName& known : kKeys)
        if (key == known.name) return known.code;
    throw GenerateError(where + ": unknown key \"" + key + "\"");
}

bool Holds(const std::vector<int32_t>& keys, int32_t key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw GenerateError("input script " + path + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void AddShot(PlayScript* script, std::istringstream& words, const std::string& line, const std::string& where)
{
    PlayShot shot;
    shot.frame = int32_t(script->frames.size());
    std::string extra;
    const bool named = bool(words >> shot.name);
    // Without a box the read of x0 fails and leaves the stream failed, so the later test for an
    // extra word finds nothing and the box stays all zero.
    const bool boxed = bool(words >> shot.exact.x0);
    if (!named || (boxed && !(words >> shot.exact.y0 >> shot.exact.x1 >> shot.exact.y1)) || (words >> extra))
        throw GenerateError(where + " is not \"shot NAME [X0 Y0 X1 Y1]\": " + line);
    for (const PlayShot& earlier : script->shots)
        if (earlier.name == shot.name) throw GenerateError(where + ": shot \"" + shot.name + "\" is taken twice");
    script->shots.push_back(shot);
}

void SetRoom(PlaySegment* segment, std::istringstream& words, const std::string& line, const std::string& where)
{
    std::string extra;
    // The room is -1 until it is read, so the first test catches a second room line. A negative
    // number is refused because it would look like no room.
    if (segment->room >= 0 || !(words >> segment->room) || segment->room < 0 || (words >> extra))
        throw GenerateError(where + " is not the segment's one \"room N\": " + line);
}

void AddFrames(PlayScript* script, std::istringstream& words, const std::string& line, const std::string& where)
{
    int32_t count = 0;
    std::string keys, extra;
    // The caller has already taken the first word to choose this helper, so the stream goes back
    // to the start to read it again as the count.
    words.clear();
    words.seekg(0);
    if (!(words >> count >> keys) || count <= 0 || (words >> extra)) throw GenerateError(where + " is not \"<frames> <keys>\": " + line);
    std::vector<int32_t> held;
    if (keys != "wait") {
        std::istringstream names(keys);
        // "right+space" gives {39, 32}; an empty name between two pluses is refused as an unknown
        // key.
        for (std::string key; std::getline(names, key, '+');) held.push_back(KeyCode(key, where));
    }
    script->frames.insert(script->frames.end(), size_t(count), held);
}

} // namespace

void Playback_AppendSegment(PlayScript* script, const std::string& name, const std::string& text)
{
    PlaySegment segment{name, -1, int32_t(script->frames.size())};
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the script file.
    for (int32_t number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line.starts_with("//")) continue;
        const std::string where = Where(name, number);
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "shot") AddShot(script, words, line, where);
        else if (first == "room") SetRoom(&segment, words, line, where);
        else AddFrames(script, words, line, where);
    }
    // Added last, since a room line may stand anywhere in the text and changes the local copy.
    script->segments.push_back(segment);
}

PlayScript Playback_ReadSegments(const std::vector<std::string>& paths)
{
    PlayScript script;
    for (const std::string& path : paths) Playback_AppendSegment(&script, std::filesystem::path(path).filename().string(), ReadFile(path));
    return script;
}

std::vector<std::string> Playback_ReadList(const std::string& listPath)
{
    const std::filesystem::path folder = std::filesystem::path(listPath).parent_path();
    std::vector<std::string> paths;
    std::istringstream lines(ReadFile(listPath));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !line.starts_with("//")) paths.push_back((folder / line).string());
    return paths;
}

std::vector<uint8_t> Playback_Record(const std::vector<std::vector<int32_t>>& frames)
{
    using S = InputState;
    // Offsets into a record whose fields lie end to end in this order, without padding; a key's
    // flag is at its array's offset plus its key code.
    constexpr size_t kKeyDownAt = sizeof(S::lastChar) + sizeof(S::keyboardString) + sizeof(S::lastKey) + sizeof(S::currentKey);
    constexpr size_t kKeyReleasedAt = kKeyDownAt + sizeof(S::keyDown);
    constexpr size_t kKeyPressedAt = kKeyReleasedAt + sizeof(S::keyReleased);
    std::vector<uint8_t> bytes;
    // Starts empty, so keys held in the first frame count as pressed. Frames {39}, {39, 32}, {32}
    // press 39, then press 32, then release 39. Two script lines in a row holding the same key
    // make one press, so a second press needs a frame without it between them.
    std::vector<int32_t> before;
    for (const std::vector<int32_t>& held : frames) {
        std::vector<uint8_t> record(kRecordFrameSize, 0);
        for (int32_t key : held) {
            record[kKeyDownAt + size_t(key)] = 1;
            if (!Holds(before, key)) record[kKeyPressedAt + size_t(key)] = 1;
        }
        for (int32_t key : before)
            if (!Holds(held, key)) record[kKeyReleasedAt + size_t(key)] = 1;
        bytes.insert(bytes.end(), record.begin(), record.end());
        before = held;
    }
    return bytes;
}

} // namespace wendrakegen
