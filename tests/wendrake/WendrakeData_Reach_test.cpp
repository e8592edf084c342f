// The game's files checked against the module's table: every object the
// table gives events to stands in a room the play-through reaches, or is
// made by the code of one that does (or of a script), or is the parent of
// one of those; every room is reached from the opening by a transition of
// an object placed in a reached room, a room trigger's own target among
// them. The room targets and the objects made are read from the game's
// sources: "room_goto_transition" calls and the instance_create calls of
// each object's file. A gap names the object or the room; broken copies of
// the rooms show that a missing placement or trigger is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "game/Wendrake_Module.h"
#include "runner/GameFixture.h"
#include "wendrake/Rooms.h"

namespace wendrake_data_reach {

using wendrakegen::ObjectTable;
using Rooms = std::vector<std::optional<datafile::RoomRecord>>;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// NAME = VALUE of the constants in one namespace block of the asset header.
std::map<std::string, int32_t> AssetConstants(const std::string& header, const std::string& space)
{
    const size_t begin = header.find("namespace " + space + " {"), end = header.find("} // namespace " + space);
    std::map<std::string, int32_t> constants;
    const std::string block = header.substr(begin, end - begin);
    const std::regex constant(R"(inline constexpr int32_t (\w+) = (\d+);)");
    for (std::sregex_iterator it(block.begin(), block.end(), constant), last; it != last; ++it) constants[(*it)[1]] = std::stoi((*it)[2]);
    return constants;
}

// The game's sources by file stem, and what they make and where they go.
struct Sources {
    std::map<std::string, std::string> files;
    std::map<std::string, int32_t> objects, rooms; // the asset header's obj:: and rm:: constants

    explicit Sources(const std::string& folder)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".cpp") files[entry.path().stem().string()] = ReadAll(entry.path());
        const std::string header = ReadAll(std::filesystem::path(folder) / "Wendrake_Assets.h");
        objects = AssetConstants(header, "obj");
        rooms = AssetConstants(header, "rm");
    }

    // The objects an instance_create call of the file names by constant,
    // anywhere in the call's statement.
    std::set<int32_t> Made(const std::string& text) const
    {
        std::set<int32_t> made;
        const std::regex call(R"(fn::instance_create_(?:layer|depth),([^;]*))"), name(R"(obj::(\w+))");
        for (std::sregex_iterator it(text.begin(), text.end(), call), last; it != last; ++it) {
            const std::string arguments = (*it)[1];
            for (std::sregex_iterator n(arguments.begin(), arguments.end(), name); n != last; ++n) made.insert(objects.at((*n)[1]));
        }
        return made;
    }

    // The rooms the file's room_goto_transition calls go to: an rm::
    // constant or a room constant of the file itself (a restart of the
    // current room leads nowhere new).
    std::set<int32_t> Targets(const std::string& text) const
    {
        std::set<int32_t> targets;
        const std::regex call(R"(CallScript\(RoomGotoTransition, self, other, \{(rm::)?(\w+),)");
        for (std::sregex_iterator it(text.begin(), text.end(), call), last; it != last; ++it) {
            const std::string target = (*it)[2];
            if ((*it)[1].matched) targets.insert(rooms.at(target));
            std::smatch local;
            const std::regex constant("constexpr int32_t " + target + R"( = (\d+);)");
            if (std::regex_search(text, local, constant)) targets.insert(std::stoi(local[1]));
        }
        return targets;
    }

    // A room trigger's target, set by its pre-creation code.
    std::optional<int32_t> TriggerTarget(const std::string& code) const
    {
        const std::string& text = files.at("room_precreate");
        std::smatch found;
        const std::regex aimed("AimVortex\\(self, other, \"" + code + R"(", (\d+),)");
        const std::regex set("\"" + code + R"(", 1\);\s*Set\(self, var::target_room, RoomRef\((\d+)\)\))");
        if (std::regex_search(text, found, aimed) || std::regex_search(text, found, set)) return std::stoi(found[1]);
        return std::nullopt;
    }
};

std::string CodeName(int32_t code) { return code < 0 ? "" : Wendrake_GetModule().functions[code].name; }

class GameFiles {
public:
    // The rooms reached from the first one, and what they hold and make.
    explicit GameFiles(const std::string& roomsFolder, int32_t firstRoom = wendrakegen::kOpeningRoom)
        : m_objects(wendrakegen::Objects_Build()), m_sources(WENDRAKE_GAME_DIR)
    {
        uint32_t lastId = 0;
        m_rooms = wendrakegen::Rooms_Read(roomsFolder, m_objects, &lastId);
        ReachRooms(firstRoom);
        ReachObjects();
    }

    std::vector<std::string> UnreachedRooms() const
    {
        std::vector<std::string> gaps;
        for (int32_t room = 0; room < int32_t(m_rooms.size()); ++room)
            if (!m_reachedRooms.contains(room)) gaps.push_back(std::to_string(room) + " " + m_rooms[size_t(room)]->name);
        return gaps;
    }

    std::vector<std::string> UnreachedObjectsWithEvents() const
    {
        std::vector<std::string> gaps;
        for (int32_t index = 0; index < int32_t(m_objects.records.size()); ++index) {
            const auto& record = m_objects.records[size_t(index)];
            if (record && !record->events.empty() && !m_reachedObjects.contains(index)) gaps.push_back(record->name.value_or(""));
        }
        return gaps;
    }

private:
    std::string NameOf(int32_t object) const { return m_objects.records[size_t(object)]->name.value_or(""); }

    // Where the room's instances lead: their objects' transitions, and a
    // trigger's target.
    std::set<int32_t> Exits(const datafile::RoomRecord& room) const
    {
        std::set<int32_t> exits;
        for (const datafile::RoomInstance& placed : room.instances) {
            const auto file = m_sources.files.find(NameOf(placed.objectIndex));
            if (file != m_sources.files.end()) exits.merge(m_sources.Targets(file->second));
            if (const std::optional<int32_t> target = m_sources.TriggerTarget(CodeName(placed.preCreationCode))) exits.insert(*target);
        }
        return exits;
    }

    void ReachRooms(int32_t firstRoom)
    {
        std::vector<int32_t> pending = {firstRoom};
        while (!pending.empty()) {
            const int32_t room = pending.back();
            pending.pop_back();
            if (!m_reachedRooms.insert(room).second) continue;
            for (const int32_t exit : Exits(*m_rooms[size_t(room)])) pending.push_back(exit);
        }
    }

    // Placed in a reached room, made by a reached object's file or by a
    // file that is no object's (scripts, shared helpers), and the parents
    // of all of those, whose events run for their children.
    void ReachObjects()
    {
        std::vector<int32_t> pending;
        for (const int32_t room : m_reachedRooms)
            for (const datafile::RoomInstance& placed : m_rooms[size_t(room)]->instances) pending.push_back(placed.objectIndex);
        for (const auto& [stem, text] : m_sources.files)
            if (m_objects.Find(stem) < 0)
                for (const int32_t made : m_sources.Made(text)) pending.push_back(made);
        while (!pending.empty()) {
            const int32_t object = pending.back();
            pending.pop_back();
            if (!m_reachedObjects.insert(object).second) continue;
            const auto file = m_sources.files.find(NameOf(object));
            if (file != m_sources.files.end())
                for (const int32_t made : m_sources.Made(file->second)) pending.push_back(made);
            if (m_objects.records[size_t(object)]->parent >= 0) pending.push_back(m_objects.records[size_t(object)]->parent);
        }
    }

    ObjectTable m_objects;
    Sources m_sources;
    Rooms m_rooms;
    std::set<int32_t> m_reachedRooms, m_reachedObjects;
};

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += "\n  " + name;
    return text;
}

TEST(GameFiles, EveryRoomIsReachedFromTheOpening)
{
    const GameFiles files(WENDRAKE_ROOMS_DIR);
    EXPECT_TRUE(files.UnreachedRooms().empty()) << "rooms no transition leads to:" << Listed(files.UnreachedRooms());
}

TEST(GameFiles, EveryObjectWithEventsIsPlacedOrMade)
{
    const GameFiles files(WENDRAKE_ROOMS_DIR);
    EXPECT_TRUE(files.UnreachedObjectsWithEvents().empty()) << "objects with events that no reached room holds and no code makes:"
                                                             << Listed(files.UnreachedObjectsWithEvents());
}

// A copy of the rooms with one line taken out of one room: the gaps it
// leaves are found, and nothing else (from the boss arena on, whatever the
// rooms before it hold).
constexpr int32_t kArena = 8;
struct Breakage {
    const char* roomFile;
    const char* line; // taken out
    std::vector<std::string> unreachedRooms, unreachedObjects;
};
const Breakage kBreakages[] = {
    // Without the heroine's talk, nothing reaches the first ending, and no
    // talk in the arena makes a dialogue manager.
    {"08_rm_boss.room",
     "obj_dialog_boss 1330 368",
     {"9 rm_ending_marry"},
     {"obj_dialog_boss", "obj_interactable", "obj_dialogue_manager", "obj_comic_controller_marry"}},
    // Without its comic, the second ending holds only its camera.
    {"10_rm_ending_together.room", "obj_comic_controller_together 0 0", {}, {"obj_comic_controller_together"}},
};

// The names of after that before lacks.
std::vector<std::string> Added(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<std::string> added;
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    return added;
}

TEST(GameFiles, AMissingPlacementIsFound)
{
    for (const Breakage& broken : kBreakages) {
        SCOPED_TRACE(broken.line);
        TempFolder folder;
        for (const auto& entry : std::filesystem::directory_iterator(WENDRAKE_ROOMS_DIR)) {
            std::string text = ReadAll(entry.path());
            if (entry.path().filename() == broken.roomFile) {
                const size_t at = text.find(std::string(broken.line) + "\n");
                ASSERT_NE(at, std::string::npos) << broken.roomFile << " has no line " << broken.line;
                text.erase(at, std::strlen(broken.line) + 1);
            }
            std::ofstream(folder.File(entry.path().filename().string())) << text;
        }
        const GameFiles whole(WENDRAKE_ROOMS_DIR, kArena), files(folder.Path(), kArena);
        const std::vector<std::string> newRooms = Added(whole.UnreachedRooms(), files.UnreachedRooms());
        std::vector<std::string> newObjects = Added(whole.UnreachedObjectsWithEvents(), files.UnreachedObjectsWithEvents());
        std::sort(newObjects.begin(), newObjects.end());
        std::vector<std::string> expected = broken.unreachedObjects;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(newRooms, broken.unreachedRooms);
        EXPECT_EQ(newObjects, expected);
    }
}

} // namespace wendrake_data_reach
