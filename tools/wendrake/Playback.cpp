#include "wendrake/Playback.h"

#include <algorithm>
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

int32_t KeyCode(const std::string& name, int32_t line)
{
    for (const KeyName& key : kKeys)
        if (name == key.name) return key.code;
    throw GenerateError("input script line " + std::to_string(line) + ": unknown key \"" + name + "\"");
}

bool Holds(const std::vector<int32_t>& keys, int32_t key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

} // namespace

std::vector<std::vector<int32_t>> Playback_ReadScript(const std::string& text)
{
    std::vector<std::vector<int32_t>> frames;
    std::istringstream lines(text);
    std::string line;
    for (int32_t number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line.starts_with("//")) continue;
        std::istringstream words(line);
        int32_t count = 0;
        std::string keys, extra;
        if (!(words >> count >> keys) || count <= 0 || (words >> extra))
            throw GenerateError("input script line " + std::to_string(number) + " is not \"<frames> <keys>\": " + line);
        std::vector<int32_t> held;
        if (keys != "wait") {
            std::istringstream names(keys);
            for (std::string name; std::getline(names, name, '+');) held.push_back(KeyCode(name, number));
        }
        frames.insert(frames.end(), size_t(count), held);
    }
    return frames;
}

std::vector<uint8_t> Playback_Record(const std::vector<std::vector<int32_t>>& frames)
{
    using S = InputState;
    constexpr size_t kKeyDownAt = sizeof(S::lastChar) + sizeof(S::keyboardString) + sizeof(S::lastKey) + sizeof(S::currentKey);
    constexpr size_t kKeyReleasedAt = kKeyDownAt + sizeof(S::keyDown);
    constexpr size_t kKeyPressedAt = kKeyReleasedAt + sizeof(S::keyReleased);
    std::vector<uint8_t> bytes;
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
