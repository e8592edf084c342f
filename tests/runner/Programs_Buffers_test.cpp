// Buffers, the save area and background work end to end through the built
// `quarnel`: bytecode events make buffers, save them in a group, post
// events, build and unpack ZIP archives, and print what they see; the
// asynchronous events arrive in later frames. The save area is a temporary
// XDG_DATA_HOME, the game started from a folder outside both areas.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/BytecodeGame.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"

namespace programs_buffers {

namespace fs = std::filesystem;

constexpr int kU8 = 1, kU64 = 12, kText = 13;

// The objects and one room holding one instance of `placedObject`; then the file is written.
void WriteObjectsAndRoom(datafile::DataFile& file, const std::vector<std::optional<datafile::ObjectRecord>>& objects, int32_t placedObject,
                         const std::string& path)
{
    datafile::Objects_AddChunk(file, objects, 17);
    datafile::RoomRecord room;
    datafile::RoomInstance placed;
    placed.objectIndex = placedObject;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// The data file: one instance whose Create event runs `create`, whose
// asynchronous event 72 prints "ev <tag> <status>", and whose Step event
// runs `step` and ends the game in the fourth frame.
void WriteBufferGame(const std::string& path, const std::string& create, const std::string& step)
{
    const std::string async = Print("ev", {Call("ds_map_find_value", {AsyncLoad(), Str("tag")}), Call("ds_map_find_value", {AsyncLoad(), Str("status")})}) +
                              "exit.i\n";
    const std::string stepCode = std::string("push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\npush.g.v $frames$ {imm=-5}\npush.i 4\n") +
                                 "set.i.v {cmp=eq}\nbf done\n" + step + Do(Call("game_end", {})) + "done: exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {create + Store("frames", Int(0)) + "exit.i\n", async, stepCode},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_72", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {7, 72, 1}, {3, 0, 2}};
    WriteObjectsAndRoom(file, {object}, 0, path);
}

// The data file: one instance whose Create event runs `create`; its
// asynchronous event 72 prints "ev <id> <status> <frames stepped so far>"
// and ends the game, which otherwise ends after 600 frames.
void WriteUntilEventGame(const std::string& path, const std::string& create)
{
    const std::string async = Print("ev", {Call("ds_map_find_value", {AsyncLoad(), Str("id")}), Call("ds_map_find_value", {AsyncLoad(), Str("status")}),
                                           Global("frames")}) +
                              Do(Call("game_end", {})) + "exit.i\n";
    const std::string step = "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\npush.g.v $frames$ {imm=-5}\npush.i 600\n"
                             "set.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {Store("frames", Int(0)) + create + "exit.i\n", async, step},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_72", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {7, 72, 1}, {3, 0, 2}};
    WriteObjectsAndRoom(file, {object}, 0, path);
}

struct UnzipEvent {
    int id = -1;
    int status = 1;
    int frames = 0;
};

// The event's line of a run of WriteUntilEventGame; nullopt when none came.
std::optional<UnzipEvent> EventOf(const std::string& output)
{
    // The line may follow a console text that ends without a line end.
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("ev (\\d+) (-?\\d+) (\\d+)\n"))) return std::nullopt;
    return UnzipEvent{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

// An archive holding a safe entry and one that climbs out of its folder.
void WriteEvilZip(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const char kSafe[] = "safe";
    static const char kEvil[] = "evil";
    zip_file_add(archive, "inner/ok.txt", zip_source_buffer(archive, kSafe, 4, 0), 0);
    zip_file_add(archive, "../escape.txt", zip_source_buffer(archive, kEvil, 4, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
}

std::vector<std::string> ZipNames(const std::string& path)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.push_back(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

struct DeclaredEntry {
    std::string name;
    std::string data;
    uint64_t declaredSize;
};

void PutLittle(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// A stored archive whose entries claim the sizes given, larger than what
// they hold: the 64-bit size fields of the format's extension carry the
// claim, as a damaged or hostile archive would. Written field by field,
// since no archive library writes a size it was not given.
void WriteDeclaringZip(const std::string& path, const std::vector<DeclaredEntry>& entries)
{
    std::string local;
    std::string central;
    for (const DeclaredEntry& entry : entries) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
        std::string sizes;
        PutLittle(sizes, entry.declaredSize, 8);
        PutLittle(sizes, entry.data.size(), 8);
        const uint64_t offset = local.size();
        // Version 4.5, stored, no flags, time 0, date 1980-01-01; both sizes in the extension.
        PutLittle(local, 0x04034b50, 4);
        PutLittle(local, 45, 2);
        PutLittle(local, 0, 2);
        PutLittle(local, 0, 2);
        PutLittle(local, 0, 2);
        PutLittle(local, 0x21, 2);
        PutLittle(local, crc, 4);
        PutLittle(local, 0xFFFFFFFF, 4);
        PutLittle(local, 0xFFFFFFFF, 4);
        PutLittle(local, entry.name.size(), 2);
        PutLittle(local, 20, 2);
        local += entry.name;
        PutLittle(local, 0x0001, 2);
        PutLittle(local, 16, 2);
        local += sizes + entry.data;
        PutLittle(central, 0x02014b50, 4);
        PutLittle(central, 45, 2);
        PutLittle(central, 45, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0x21, 2);
        PutLittle(central, crc, 4);
        PutLittle(central, 0xFFFFFFFF, 4);
        PutLittle(central, 0xFFFFFFFF, 4);
        PutLittle(central, entry.name.size(), 2);
        PutLittle(central, 20, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0, 2);
        PutLittle(central, 0, 4);
        PutLittle(central, offset, 4);
        central += entry.name;
        PutLittle(central, 0x0001, 2);
        PutLittle(central, 16, 2);
        central += sizes;
    }
    std::string end;
    PutLittle(end, 0x06054b50, 4);
    PutLittle(end, 0, 4);
    PutLittle(end, entries.size(), 2);
    PutLittle(end, entries.size(), 2);
    PutLittle(end, central.size(), 4);
    PutLittle(end, local.size(), 4);
    PutLittle(end, 0, 2);
    std::ofstream(path, std::ios::binary) << local << central << end;
}

// An archive of one deflated entry of `size` zero bytes: small to load,
// long to unpack.
void WriteLargeZip(const std::string& path, size_t size)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    const std::string zeros(size, '\0');
    zip_file_add(archive, "large.bin", zip_source_buffer(archive, zeros.data(), zeros.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
}

class ProgramsBuffers : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("game"));
        fs::create_directories(folder.File("cwd"));
        fs::create_directories(folder.File("data"));
    }
    ProgramRun Run(bool frames)
    {
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + folder.File("data"), "timeout", "20", QUARNEL_EXECUTABLE, "-game",
                                              folder.File("game/game.win"), "-noaudio", "-jsonErrors"};
        if (!frames) arguments.push_back("-headless");
        return RunProgram("env", folder.File("cwd"), arguments, folder.File("errors.txt"));
    }
    std::string SaveArea() const { return folder.File("data/TestGame/"); }
    TempFolder folder;
};

TEST_F(ProgramsBuffers, BuffersGroupsEventsAndArchivesWorkTogether)
{
    const Expr b = Global("b"), c = Global("c"), z = Global("z"), first = Global("first"), second = Global("second");
    const std::string create =
        // A grow buffer of size 0 is 4 bytes after a u8, 16 after a seek to 5 and an 8-byte write.
        Store("b", Call("buffer_create", {Int(0), Int(1), Int(1)})) + Do(Call("buffer_write", {b, Int(kU8), Int(7)})) +
        Print("size", {Call("buffer_get_size", {b})}) + Do(Call("buffer_seek", {b, Int(0), Int(5)})) +
        Do(Call("buffer_write", {b, Int(kU64), Int(1)})) + Print("size", {Call("buffer_get_size", {b})}) +
        // Digests of "abc" and of an empty range.
        Store("c", Call("buffer_create", {Int(3), Int(0), Int(1)})) + Do(Call("buffer_write", {c, Int(kText), Str("abc")})) +
        Print("crc", {Call("buffer_crc32", {c, Int(0), Int(3)})}) + Print("md5", {Call("buffer_md5", {c, Int(0), Int(0)})}) +
        // Compression round trip of b's 13 used bytes; "abc" is no zlib stream.
        Print("unpacked", {Call("buffer_get_size", {Call("buffer_decompress", {Call("buffer_compress", {b, Int(0), Int(-1)})})})}) +
        Print("bad", {Call("buffer_exists", {Call("buffer_decompress", {c})})}) +
        // Two saves in group "slot1": -1 each, one id for the group.
        Do(Call("buffer_async_group_begin", {Str("slot1")})) + Print("queued", {Call("buffer_save_async", {b, Str("a.bin"), Int(0), Int(-1)})}) +
        Print("queued", {Call("buffer_save_async", {c, Str("b.bin"), Int(0), Int(-1)})}) +
        Print("group", {Call("is_real", {Call("buffer_async_group_end", {})})}) +
        // Two posted events with maps of their own.
        Store("first", Call("ds_map_create", {})) + Do(Call("ds_map_add", {first, Str("tag"), Str("first")})) +
        Store("second", Call("ds_map_create", {})) + Do(Call("ds_map_add", {second, Str("tag"), Str("second")})) +
        Do(Call("event_perform_async", {Int(72), first})) + Do(Call("event_perform_async", {Int(72), second})) +
        // An archive of the two saved files, and one whose source is missing.
        Store("z", Call("zip_create", {})) + Do(Call("zip_add_file", {z, Str("x/a.bin"), Str("slot1/a.bin")})) +
        Do(Call("zip_add_file", {z, Str("b.bin"), Str("slot1/b.bin")})) + Print("zip", {Call("is_real", {Call("zip_save", {z, Str("out.zip")})})}) +
        // The bundle's archive unpacks into the save area, skipping the climbing entry.
        Store("entries", Call("zip_unzip", {Str("evil.zip"), Str("unz")})) + Print("unzip", {Global("entries")});
    const std::string step = Print("maps", {Call("ds_exists", {first, Int(1)}), Call("ds_exists", {second, Int(1)})}) +
                             Store("bad", Call("zip_create", {})) + Do(Call("zip_add_file", {Global("bad"), Str("n"), Str("nope.bin")}));
    WriteBufferGame(folder.File("game/game.win"), create, step);
    WriteEvilZip(folder.File("game/evil.zip"));
    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"size 4", "size 16", "crc 3403398717", "md5 d41d8cd98f00b204e9800998ecf8427e", "unpacked 13",
                                          "bad 0", "queued -1", "queued -1", "group 1", "zip 1",
                                          "UNZIP: Suspicious zip entry file will be ignored: " + SaveArea() + "unz/../escape.txt", "unzip 2",
                                          "ev undefined 1", "ev first undefined", "ev second undefined", "ev undefined 0", "maps 0 0"}))
        << run.output;
    EXPECT_EQ(fs::file_size(SaveArea() + "slot1/a.bin"), 13u);
    EXPECT_EQ(fs::file_size(SaveArea() + "slot1/b.bin"), 3u);
    EXPECT_EQ(folder.Read("data/TestGame/unz/inner/ok.txt"), "safe");
    EXPECT_EQ(ZipNames(SaveArea() + "out.zip"), (std::vector<std::string>{"x/a.bin", "b.bin"}));
    EXPECT_FALSE(fs::exists(folder.File("data/TestGame/escape.txt")));
    EXPECT_FALSE(fs::exists(folder.File("data/escape.txt")));
}

TEST_F(ProgramsBuffers, AnArchiveWithAMissingSourceReportsFailureAndWritesNothing)
{
    const Expr z = Global("z");
    const std::string create = Store("z", Call("zip_create", {Int(12)})) + Do(Call("zip_add_file", {z, Str("n"), Str("nope.bin")})) +
                               Print("zip", {Call("is_real", {Call("zip_save", {z, Str("bad.zip")})})}) +
                               Print("empty", {Call("zip_save", {Call("zip_create", {}), Str("none.zip")})});
    WriteBufferGame(folder.File("game/game.win"), create, "");
    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"zip_create() - compression level must be between 0 and 9 but specified value was 12 - reverting to default",
                                          "zip 1", "empty -1", "ev undefined -1"}))
        << run.output;
    EXPECT_FALSE(fs::exists(SaveArea() + "bad.zip"));
    EXPECT_FALSE(fs::exists(SaveArea() + "none.zip"));
}

// The archive unpacks in an asynchronous pass and event 72 reports it; a
// game that ends before that pass (no frame under -headless) leaves its job
// pending, which shutdown lets go (the sanitized suite sees any leak).
TEST_F(ProgramsBuffers, AnArchiveUnpacksInTheBackgroundAndAJobLeftAtTheEndIsLetGo)
{
    const std::string create = Print("job", {Call("is_real", {Call("zip_unzip_async", {Str("evil.zip"), Str("unz")})})});
    WriteBufferGame(folder.File("game/game.win"), create, "");
    WriteEvilZip(folder.File("game/evil.zip"));
    const ProgramRun pending = Run(false);
    EXPECT_EQ(pending.exitCode, 0) << pending.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(pending.output, {"job 1"})) << pending.output;
    EXPECT_FALSE(fs::exists(SaveArea() + "unz/inner/ok.txt"));

    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"job 1", "UNZIP: Suspicious zip entry file will be ignored: " + SaveArea() + "unz/../escape.txt",
                                          "ev undefined 0"}))
        << run.output;
    EXPECT_EQ(folder.Read("data/TestGame/unz/inner/ok.txt"), "safe");
}

// An entry that claims a terabyte is refused with a line of its own, and
// the archive's other entries are still unpacked, by either form; one that
// claims less than the cap but holds four bytes is read by what it holds.
TEST_F(ProgramsBuffers, AnEntryClaimingMoreThanTheCapIsRefusedAndTheGameGoesOn)
{
    WriteDeclaringZip(folder.File("game/huge.zip"),
                      {{"huge.bin", "abcd", uint64_t(1) << 40}, {"small.txt", "small", 5}, {"claims.bin", "wxyz", uint64_t(900) << 20}});
    const std::string create = Store("entries", Call("zip_unzip", {Str("huge.zip"), Str("now")})) + Print("entries", {Global("entries")}) +
                               Print("job", {Call("zip_unzip_async", {Str("huge.zip"), Str("later")})});
    WriteUntilEventGame(folder.File("game/game.win"), create);
    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"UNZIP: Oversized zip entry file will be ignored: " + SaveArea() + "now/huge.bin",
                                          "UNZIP: Oversized zip entry file will be ignored: " + SaveArea() + "later/huge.bin"}))
        << run.output;
    // After the short entry's "read underflow detected", which ends no line.
    EXPECT_NE(run.output.find("entries 3\n"), std::string::npos) << run.output;
    const std::optional<UnzipEvent> event = EventOf(run.output);
    ASSERT_TRUE(event.has_value()) << run.output;
    EXPECT_NE(run.output.find("job " + std::to_string(event->id) + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(event->status, -1) << run.output;
    for (const std::string area : {"now", "later"}) {
        EXPECT_EQ(folder.Read("data/TestGame/" + area + "/small.txt"), "small") << area;
        EXPECT_FALSE(fs::exists(SaveArea() + area + "/huge.bin")) << area;
        EXPECT_LE(fs::file_size(SaveArea() + area + "/claims.bin"), 4u) << area;
    }
}

// The archive unpacks on the job workers while frames go on: the event
// comes frames after the call, with the whole entry written.
TEST_F(ProgramsBuffers, ALargeArchiveUnpacksWhileFramesGoOn)
{
    constexpr size_t kLarge = size_t(64) << 20;
    WriteLargeZip(folder.File("game/large.zip"), kLarge);
    WriteUntilEventGame(folder.File("game/game.win"), Print("job", {Call("zip_unzip_async", {Str("large.zip"), Str("unz")})}));
    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::optional<UnzipEvent> event = EventOf(run.output);
    ASSERT_TRUE(event.has_value()) << run.output;
    EXPECT_NE(run.output.find("job " + std::to_string(event->id) + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(event->status, 0) << run.output;
    // The load is served in the first frame's pass; unpacking in a pass
    // would report there, and a worker done at once in the second.
    EXPECT_GT(event->frames, 2) << run.output;
    EXPECT_EQ(fs::file_size(SaveArea() + "unz/large.bin"), kLarge);
}

TEST_F(ProgramsBuffers, NamesLeadingOutOfTheAreasAreRefusedAndWriteNothing)
{
    fs::create_directories(SaveArea());
    fs::create_directory_symlink(folder.File("cwd"), SaveArea() + "planted");
    const Expr b = Global("b");
    // The cwd's own files move into the save area; this one lies in neither.
    const std::string outside = folder.File("elsewhere/abs.txt");
    const std::string create = Store("b", Call("buffer_create", {Int(4), Int(0), Int(1)})) + Do(Call("buffer_save", {b, Str("../../up.txt")})) +
                               Do(Call("buffer_save", {b, Str(outside)})) + Do(Call("buffer_save", {b, Str("planted/link.txt")})) +
                               Do(Call("buffer_save", {b, Str("inside.txt")})) + "exit.i\n";
    WriteBufferGame(folder.File("game/game.win"), create, "");
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Error! not allowing file operation with filename '" + folder.File("up.txt") + "'.",
                                          "Error! not allowing file operation with filename '" + outside + "'.",
                                          "Error! not allowing file operation with filename '" + SaveArea() + "planted/link.txt'."}))
        << run.output;
    EXPECT_TRUE(fs::exists(SaveArea() + "inside.txt"));
    EXPECT_FALSE(fs::exists(folder.File("up.txt")));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(folder.File("cwd/link.txt")));
}

// Every writer of the save area against a link planted where it writes:
// one dangling towards a file outside, one leading to a file outside that
// exists. Each is refused as an escape and nothing outside is made or
// changed; the same writer writes a plain name of the save area.
TEST_F(ProgramsBuffers, EveryWriterRefusesALinkPlantedWhereItWrites)
{
    struct Writer {
        const char* name;
        std::string (*code)(const std::string& file, int row);
        const char* folder; // where the file lands in the save area
        bool inStep; // needs a drawn frame: runs in the fourth frame
    };
    // The slot's calls run only when it opened: a refused open gives -1.
    static const auto whenOpened = [](int row, const std::string& code) {
        const std::string skip = "skip" + std::to_string(row);
        return "push.g.v $f$ {imm=-5}\npush.i 0\nset.i.v {cmp=ge}\nbf " + skip + "\n" + code + skip + ": ";
    };
    static const Writer kWriters[] = {
        {"surface", [](const std::string& file, int) { return Do(Call("surface_save", {Global("s"), Str(file)})); }, "", false},
        {"screen", [](const std::string& file, int) { return Do(Call("screen_save", {Str(file)})); }, "", true},
        {"recording",
         [](const std::string& file, int) { return Do(Call("debug_input_record", {Int(4)})) + Do(Call("debug_input_save", {Str(file)})); }, "", false},
        {"text",
         [](const std::string& file, int row) {
             return Store("f", Call("file_text_open_write", {Str(file)})) +
                    whenOpened(row, Do(Call("file_text_write_string", {Global("f"), Str("x")})) + Do(Call("file_text_close", {Global("f")})));
         },
         "", false},
        {"binary",
         [](const std::string& file, int row) {
             return Store("f", Call("file_bin_open", {Str(file), Int(1)})) +
                    whenOpened(row, Do(Call("file_bin_write_byte", {Global("f"), Int(7)})) + Do(Call("file_bin_close", {Global("f")})));
         },
         "", false},
        {"buffer", [](const std::string& file, int) { return Do(Call("buffer_save", {Global("b"), Str(file)})); }, "", false},
        {"async", [](const std::string& file, int) { return Do(Call("buffer_save_async", {Global("b"), Str(file), Int(0), Int(-1)})); }, "default/", false},
        {"ini",
         [](const std::string& file, int) {
             return Do(Call("ini_open", {Str(file)})) + Do(Call("ini_write_real", {Str("s"), Str("k"), Int(1)})) + Do(Call("ini_close", {}));
         },
         "", false},
        {"copy", [](const std::string& file, int) { return Do(Call("file_copy", {Str("source.txt"), Str(file)})); }, "", false},
        {"rename", [](const std::string& file, int) { return Do(Call("file_rename", {Str("from-" + file), Str(file)})); }, "", false},
    };
    fs::create_directories(SaveArea() + "default");
    fs::create_directories(folder.File("outside"));
    folder.Write("data/TestGame/source.txt", "source");
    std::string create = Store("s", Call("surface_create", {Int(4), Int(4)})) + Store("b", Call("buffer_create", {Int(4), Int(0), Int(1)}));
    std::string step;
    int row = 0;
    for (const Writer& writer : kWriters) {
        for (const std::string kind : {"plain", "dangling", "existing"}) {
            const std::string file = std::string(writer.name) + "-" + kind;
            const std::string outside = folder.File("outside/" + file);
            if (kind == "existing") folder.Write("outside/" + file, "keep");
            if (kind != "plain") fs::create_symlink(outside, SaveArea() + writer.folder + file);
            folder.Write("data/TestGame/from-" + file, "moved");
            (writer.inStep ? step : create) += writer.code(file, row++);
        }
    }
    WriteBufferGame(folder.File("game/game.win"), create, step);
    const ProgramRun run = Run(true);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    for (const Writer& writer : kWriters) {
        const std::string file = std::string(writer.name) + "-";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(SaveArea() + writer.folder + file + "plain"))) << writer.name;
        EXPECT_FALSE(fs::exists(folder.File("outside/" + file + "dangling"))) << writer.name;
        EXPECT_EQ(folder.Read("outside/" + file + "existing"), "keep") << writer.name;
        for (const char* kind : {"dangling", "existing"}) {
            const std::string link = SaveArea() + writer.folder + file + kind;
            EXPECT_NE(run.output.find("Error! not allowing file operation with filename '" + link + "'."), std::string::npos) << link << "\n" << run.output;
            EXPECT_TRUE(fs::is_symlink(link)) << link;
        }
    }
}

TEST_F(ProgramsBuffers, DeletingABufferInUseIsAnUncaughtError)
{
    const Expr b = Global("b");
    const std::string create = Store("b", Call("buffer_create", {Int(4), Int(1), Int(1)})) +
                               Do(Call("buffer_load_async", {b, Str("missing.bin"), Int(0), Int(-1)})) + Do(Call("buffer_delete", {b}));
    WriteBufferGame(folder.File("game/game.win"), create, "");
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"Cannot delete buffer, it's in use by 1 others\""), std::string::npos) << errors;
}

// A missing file loads as -1, no buffer made; a group of loads that
// mixes a bundle file with save-area files is refused whole.
TEST_F(ProgramsBuffers, AGroupMixingBundleAndSavedLoadsIsAnUncaughtError)
{
    folder.Write("game/bundled.bin", "bundle");
    const Expr b = Global("b"), c = Global("c");
    const std::string create =
        Print("load", {Call("buffer_load", {Str("none.bin")})}) + Store("b", Call("buffer_create", {Int(4), Int(1), Int(1)})) +
        Print("first", {b}) + Store("c", Call("buffer_create", {Int(4), Int(1), Int(1)})) +
        Do(Call("buffer_async_group_begin", {Str("slot2")})) + Do(Call("buffer_load_async", {b, Str("bundled.bin"), Int(0), Int(-1)})) +
        Do(Call("buffer_load_async", {c, Str("saved.bin"), Int(0), Int(-1)})) + Do(Call("buffer_async_group_end", {}));
    WriteBufferGame(folder.File("game/game.win"), create, "");
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("load -1\nfirst ref buffer 0\n"), std::string::npos) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"Do not mix buffer loads from bundle and savedata in one group.\""), std::string::npos)
        << errors;
}

} // namespace programs_buffers

namespace programs_buffers {

enum class Perform { GrandparentStep, OwnThrowingEvent, ObjectsThrowingEventInATry };

// before, then try { body } catch { print "caught" }.
std::string CaughtAround(const std::string& before, const std::string& body)
{
    return TryCatch(before, body, "popz.v\n" + Print("caught", {}), "caught_end");
}

// Three generations whose step events print their letter and inherit. The
// child then runs the grandparent's step through event_perform_object; or
// its own user event 0, which throws, through event_perform: the throw is
// handed to the uncaught handling and the game ends there; or that event
// through event_perform_object inside a try, whose catch takes the throw.
void WriteEventGame(const std::string& path, Perform how)
{
    const std::string kThrow = Call("@@throw@@", {Str("boom")}).code + "popz.v\nexit.i\n";
    const std::string inherit = Do(Call("event_inherited", {}));
    const std::string before = Print("step", {Str("c")}) + inherit;
    const std::string stepThenPerform = how == Perform::GrandparentStep    ? before + Do(Call("event_perform_object", {Int(0), Int(3), Int(0)}))
                                        : how == Perform::OwnThrowingEvent ? before + Do(Call("event_perform", {Int(7), Int(10)}))
                                                                           : CaughtAround(before, Do(Call("event_perform_object", {Int(2), Int(7), Int(10)})));
    const std::vector<std::string> texts = {
        Print("step", {Str("a")}) + "exit.i\n",
        Print("step", {Str("b")}) + inherit + "exit.i\n",
        stepThenPerform + Print("alarm", {Call("alarm_get", {Int(12)})}) +
            Do(Call("alarm_set", {Int(0), Real(2.9)})) + Print("alarm", {Call("alarm_get", {Int(0)})}) + Do(Call("game_end", {})) +
            "exit.i\n",
        kThrow,
    };
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, texts,
                       {{"qnl_Object_a_Step_0", 0, 0, 0, 0}, {"qnl_Object_b_Step_0", 1, 0, 0, 0}, {"qnl_Object_c_Step_0", 2, 0, 0, 0},
                        {"qnl_Object_c_Other_10", 3, 0, 0, 0}},
                       1);
    datafile::ObjectRecord a, b, c;
    a.name = "a";
    a.events = {{3, 0, 0}};
    b.name = "b";
    b.parent = 0;
    b.events = {{3, 0, 1}};
    c.name = "c";
    c.parent = 1;
    c.events = {{3, 0, 2}, {7, 10, 3}};
    WriteObjectsAndRoom(file, {a, b, c}, 2, path);
}

TEST_F(ProgramsBuffers, InheritedEventsClimbAndAPerformedEventsThrowReachesOnlyAnObjectPerformsTry)
{
    struct Case {
        Perform how;
        int exitCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {Perform::GrandparentStep, 0, {"step c", "step b", "step a", "step a", "alarm -1", "alarm 2"}},
        {Perform::OwnThrowingEvent, 1, {"step c", "step b", "step a"}},
        {Perform::ObjectsThrowingEventInATry, 0, {"step c", "step b", "step a", "caught", "alarm -1", "alarm 2"}},
    };
    for (const Case& c : cases) {
        WriteEventGame(folder.File("game/game.win"), c.how);
        const ProgramRun run = Run(true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << run.output;
        if (c.how == Perform::OwnThrowingEvent) {
            EXPECT_EQ(run.output.find("alarm"), std::string::npos) << run.output;
            EXPECT_NE(folder.Read("errors.txt").find("Unable to find a handler for exception boom"), std::string::npos) << folder.Read("errors.txt");
        }
    }
}

} // namespace programs_buffers

namespace programs_buffers {

// A buffer built-in and where it reads its buffer: `emptySlot` is what it
// says of an index inside the table that names no buffer ("%d" the index;
// empty: it raises nothing), `pastTable` of 99 when no reference error
// comes first.
struct BufferReader {
    const char* name;
    int argc;
    int bufferArg = 0;
    const char* emptySlot = "Illegal Buffer Index %d";
    const char* pastTable = nullptr;
};

std::string Formatted(const char* format, int index)
{
    char text[160];
    std::snprintf(text, sizeof text, format, index);
    return text;
}

// Every built-in that reads a buffer argument, given an index past the
// 32-slot table, an index inside it that was never used, and a deleted
// buffer: past the table the argument reader's reference error (the plain
// indices of buffer_copy_stride and the silent queries aside), inside it
// each built-in's own message. The cases run in one game, each in a try.
TEST_F(ProgramsBuffers, ABufferIndexPastTheTableIsAReferenceErrorAndAnEmptySlotTheBuiltinsOwn)
{
    const BufferReader kReaders[] = {
        {"buffer_delete", 1, 0, ""},
        {"buffer_write", 3},
        {"buffer_read", 2},
        {"buffer_poke", 4},
        {"buffer_peek", 3},
        {"buffer_seek", 3},
        {"buffer_save", 2},
        {"buffer_save_ext", 4},
        {"buffer_load_ext", 3},
        {"buffer_load_partial", 5},
        {"buffer_save_async", 4},
        {"buffer_load_async", 4},
        {"buffer_copy", 5, 0, "Illegal Source Buffer Index %d"},
        {"buffer_copy", 5, 3, "Illegal Destination Buffer Index %d"},
        {"buffer_copy_stride", 8, 0, "Illegal Source Buffer Index %d", "Illegal Source Buffer Index 99"},
        {"buffer_exists", 1, 0, "", ""},
        {"buffer_get_type", 1, 0, ""},
        {"buffer_get_alignment", 1, 0, ""},
        {"buffer_fill", 5},
        {"buffer_get_size", 1},
        {"buffer_tell", 1},
        {"buffer_resize", 2},
        {"buffer_md5", 3},
        {"buffer_sha1", 3},
        {"buffer_crc32", 3},
        {"buffer_base64_encode", 3},
        {"buffer_base64_decode_ext", 3},
        {"buffer_get_address", 1},
        {"buffer_get_surface", 3},
        {"buffer_get_surface_depth", 3},
        {"buffer_set_surface", 3},
        {"buffer_set_surface_depth", 3},
        {"buffer_get_used_size", 1},
        {"buffer_set_used_size", 2},
        {"buffer_copy_from_vertex_buffer", 5, 3, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_compress", 3, 0, "Error in buffer_compress(): Illegal Buffer Index"},
        {"buffer_decompress", 1, 0, "Error in buffer_decompress(): Illegal Buffer Index"},
    };
    const Expr vb = Global("vb"), gone = Global("gone");
    // Buffer 0 lives, buffer 1 is deleted; the vertex buffer holds one vertex.
    std::string code = Store("kept", Call("buffer_create", {Int(4), Int(1), Int(1)})) + Store("gone", Call("buffer_create", {Int(4), Int(1), Int(1)})) +
                       Do(Call("buffer_delete", {gone})) + Do(Call("vertex_format_begin", {})) + Do(Call("vertex_format_add_position", {})) +
                       Store("format", Call("vertex_format_end", {})) + Store("vb", Call("vertex_create_buffer", {})) +
                       Do(Call("vertex_begin", {vb, Global("format")})) + Do(Call("vertex_position", {vb, Int(0), Int(0)})) + Do(Call("vertex_end", {vb}));
    std::vector<std::string> expected;
    int tag = 0;
    for (const BufferReader& reader : kReaders) {
        const std::string name = reader.name;
        const struct {
            const char* situation;
            Expr buffer;
            std::string said;
        } situations[] = {
            {"past", Int(99),
             reader.pastTable != nullptr ? reader.pastTable
                                         : name + " argument " + std::to_string(reader.bufferArg + 1) + " invalid reference to (buffer) - requested 99 max is 32"},
            {"empty", Int(7), Formatted(reader.emptySlot, 7)},
            {"deleted", gone, Formatted(reader.emptySlot, 1)},
        };
        for (const auto& situation : situations) {
            std::vector<Expr> args(size_t(reader.argc), Int(0));
            if (name == "buffer_copy_from_vertex_buffer") args = {vb, Int(0), Int(1), Int(0), Int(0)};
            args[size_t(reader.bufferArg)] = situation.buffer;
            const std::string label = name + " " + std::to_string(reader.bufferArg) + " " + situation.situation;
            code = PrintCaughtMessage(code, Do(Call(name, args)), label, "end" + std::to_string(tag++));
            expected.push_back(label + " " + (situation.said.empty() ? "none" : situation.said));
        }
    }
    WriteGame(folder.File("game/game.win"), {{"qnl_GlobalScript_buffers", code + "exit.i\n"}});
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace programs_buffers

namespace programs_buffers {

// A range of the used bytes "ABCDEFGHIJ" and what it holds.
struct UsedRangeCase {
    double offset;
    double size;
    const char* bytes;
    const char* base64;
};

// Saving, base64 and compression read a range of the used bytes: the
// offset clamped into them, a negative size meaning all that follows the
// offset, a size clipped to what is left. The buffer is exactly as large
// as its used bytes, so a range reaching past them reads past the block.
TEST_F(ProgramsBuffers, RangesOfTheUsedBytesStopAtTheirEnd)
{
    const UsedRangeCase kCases[] = {
        {0, -1, "ABCDEFGHIJ", "QUJDREVGR0hJSg=="},
        {4, -1, "EFGHIJ", "RUZHSElK"},
        {3, -7, "DEFGHIJ", "REVGR0hJSg=="},
        {25, -1, "J", "Sg=="},
        {4, 3, "EFG", "RUZH"},
        {-5, 3, "ABC", "QUJD"},
        {8, 100, "IJ", "SUo="},
        {0, 0, "", ""},
        {2147483647.0, 2147483647.0, "J", "Sg=="},
        {-2147483648.0, -1, "ABCDEFGHIJ", "QUJDREVGR0hJSg=="},
    };
    const Expr b = Global("b");
    std::string code = Store("b", Call("buffer_create", {Int(10), Int(0), Int(1)})) + Do(Call("buffer_write", {b, Int(kText), Str("ABCDEFGHIJ")}));
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const UsedRangeCase& c = kCases[i];
        const std::string n = std::to_string(i);
        code += Do(Call("buffer_save_ext", {b, Str("range" + n + ".bin"), Real(c.offset), Real(c.size)}));
        code += Print("b" + n, {Call("buffer_base64_encode", {b, Real(c.offset), Real(c.size)})});
        expected.push_back("b" + n + " " + c.base64);
        if (*c.bytes == '\0') continue;
        const Expr packed = Call("buffer_compress", {b, Real(c.offset), Real(c.size)});
        code += Print("z" + n, {Call("buffer_base64_encode", {Call("buffer_decompress", {packed}), Int(0), Int(-1)})});
        expected.push_back("z" + n + " " + c.base64);
    }
    WriteGame(folder.File("game/game.win"), {{"qnl_GlobalScript_ranges", code + "exit.i\n"}});
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::ifstream saved(SaveArea() + "range" + std::to_string(i) + ".bin", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), kCases[i].bytes) << "case " << i;
    }
}

} // namespace programs_buffers

namespace programs_buffers {

// One range operation on a fresh buffer and what the script then sees.
struct HostileRange {
    const char* label;
    int kind;       // of the fresh buffer "t": 0 fixed, 1 grow, 2 wrap
    int size;       // its size
    bool filled;    // holding "abcdefgh" (a size of 8) or nothing
    Expr operation; // on t; its value is printed unless `shown` is
    bool printUsed; // print the base64 of t's used bytes instead
    const char* shown;
};

// Offsets and sizes at the ends of the 32-bit range, negative and past the
// end, for the digests, copies, fills, partial loads and decodes of every
// kind of buffer: each is clamped or wrapped as its kind says, and nothing
// is touched outside the buffers. "src.bin" in the save area holds
// "abcdefgh"; "w" is a full wrap buffer and "f" a full fixed one.
TEST_F(ProgramsBuffers, RangesAtTheEndsOfTheIntegersAreClampedOrWrappedPerKind)
{
    const Expr t = Global("t"), f = Global("f"), w = Global("w");
    const Expr kMin = Real(-2147483648.0), kMax = Real(2147483647.0);
    const auto crc = [&](const Expr& b, const Expr& offset, const Expr& size) { return Call("buffer_crc32", {b, offset, size}); };
    const auto copyInto = [&](const Expr& from, const Expr& offset, const Expr& size, const Expr& destOffset) {
        return Call("buffer_copy", {from, offset, size, t, destOffset});
    };
    const auto fill = [&](const Expr& offset, const Expr& size) { return Call("buffer_fill", {t, offset, Int(kU8), Int(120), size}); };
    const auto load = [&](const Expr& from, const Expr& size, const Expr& to) { return Call("buffer_load_partial", {t, Str("src.bin"), from, size, to}); };
    const HostileRange kCases[] = {
        {"crc fixed 0 3", 0, 8, true, crc(t, Int(0), Int(3)), false, "3403398717"},
        {"crc fixed min 3", 0, 8, true, crc(t, kMin, Int(3)), false, "3403398717"},
        {"crc fixed max 3", 0, 8, true, crc(t, kMax, Int(3)), false, "1855256856"},
        {"crc wrap min 3", 2, 8, true, crc(t, kMin, Int(3)), false, "3403398717"},
        {"crc wrap max 3", 2, 8, true, crc(t, kMax, Int(3)), false, "2569070311"},
        {"crc wrap round the end", 2, 8, true, crc(t, Int(7), Int(9)), false, "897596884"},
        {"md5 fixed max 0", 0, 8, true, Call("buffer_md5", {t, kMax, Int(0)}), false, "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1 grow negative", 1, 8, true, Call("buffer_sha1", {t, Int(-5), Int(-7)}), false, "425af12a0743502b322e93a015bcf868e324d56a"},
        {"copy from a wrap round its end", 0, 8, false, copyInto(w, Int(6), Int(4), Int(0)), true, "Z2hhYg=="},
        {"copy into grow past the largest size", 1, 1, false, copyInto(f, Int(0), Int(8), Real(2147483640.0)), true, ""},
        {"copy min min", 0, 8, false, copyInto(f, kMin, kMax, kMin), true, "YWJjZGVmZ2g="},
        {"copy into wrap at a negative offset", 2, 8, false, copyInto(f, Int(2), Int(-1), Real(-2147483647.0)), true, "AGNkZWZnaA=="},
        {"copy from past the used bytes", 0, 8, false, copyInto(f, kMax, Int(1), Int(0)), true, ""},
        {"fill wrap max", 2, 8, true, fill(kMax, Int(3)), true, "eHhjZGVmZ3g="},
        {"fill wrap min", 2, 8, true, fill(kMin, Int(2)), true, "eHhjZGVmZ2g="},
        {"fill fixed negative offset", 0, 8, true, fill(Int(-1), Int(3)), true, "YWJjZGVmZ2g="},
        {"fill fixed max size", 0, 8, true, fill(Int(6), kMax), true, "YWJjZGVmeHg="},
        {"fill fixed max offset", 0, 8, true, fill(kMax, Int(3)), true, "YWJjZGVmZ2g="},
        {"load fixed min max max", 0, 8, false, load(kMin, kMax, kMax), true, ""},
        {"load fixed clipped", 0, 8, false, load(Int(5), Int(-1), Int(6)), true, "AAAAAAAAZmc="},
        {"load grow past the largest size", 1, 1, false, load(Int(0), kMax, kMax), true, ""},
        {"load grow grows", 1, 1, false, load(Int(6), Int(2), Int(3)), true, "AAAAZ2g="},
        {"load wrap negative", 2, 8, false, load(Int(0), Int(-1), Real(-2147483647.0)), true, "YWJjZGVmZ2g="},
        {"load wrap max", 2, 8, false, load(Int(0), Int(-1), Real(2147483645.0)), true, "ZGVmZ2hhYmM="},
        // The same file, named as a web address and as a path.
        {"load a web address", 0, 8, false, Call("buffer_load_partial", {t, Str("https://src.bin"), Int(0), Int(-1), Int(0)}), true, ""},
        {"load a plain web address", 0, 8, false, Call("buffer_load_partial", {t, Str("http://src.bin"), Int(0), Int(-1), Int(0)}), true, ""},
        {"load the path", 0, 8, false, Call("buffer_load_partial", {t, Str("https:/src.bin"), Int(0), Int(-1), Int(0)}), true, "YWJjZGVmZ2g="},
        {"decode fixed max", 0, 8, false, Call("buffer_base64_decode_ext", {t, Str("YWJj"), kMax}), true, ""},
        {"decode wrap max", 2, 8, false, Call("buffer_base64_decode_ext", {t, Str("YWJj"), kMax}), true, "YmMAAAAAAGE="},
        {"decode grow past the largest size", 1, 1, false, Call("buffer_base64_decode_ext", {t, Str("YWJj"), kMax}), true, ""},
    };
    const auto full = [&](int kind) { return Call("buffer_create", {Int(8), Int(kind), Int(1)}); };
    std::string code = Store("f", full(0)) + Do(Call("buffer_write", {f, Int(kText), Str("abcdefgh")})) + Store("w", full(2)) +
                       Do(Call("buffer_write", {w, Int(kText), Str("abcdefgh")})) + Do(Call("buffer_save", {f, Str("src.bin")}));
    std::vector<std::string> expected;
    for (const HostileRange& c : kCases) {
        code += Store("t", Call("buffer_create", {Int(c.size), Int(c.kind), Int(1)}));
        if (c.filled) code += Do(Call("buffer_write", {t, Int(kText), Str("abcdefgh")}));
        if (c.printUsed) {
            code += Do(c.operation) + Print(c.label, {Call("buffer_base64_encode", {t, Int(0), Int(-1)})});
        } else {
            code += Print(c.label, {c.operation});
        }
        code += Do(Call("buffer_delete", {t}));
        expected.push_back(std::string(c.label) + " " + c.shown);
    }
    for (const char* scheme : {"https:", "http:"}) {
        fs::create_directories(SaveArea() + scheme);
        std::ofstream(SaveArea() + scheme + "/src.bin", std::ios::binary) << "abcdefgh";
    }
    WriteGame(folder.File("game/game.win"), {{"qnl_GlobalScript_hostile", code + "exit.i\n"}});
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace programs_buffers

namespace programs_buffers {

// Unpacking grows its output block in steps until the stream ends: 100000
// bytes packed into a few hundred come back whole. A stream cut in half,
// and bytes that are no stream, unpack to no buffer.
TEST_F(ProgramsBuffers, UnpackingGrowsToTheWholeStreamAndACutStreamGivesNoBuffer)
{
    const Expr b = Global("b"), z = Global("z"), u = Global("u"), cut = Global("cut");
    const std::string code =
        Store("b", Call("buffer_create", {Int(100000), Int(1), Int(1)})) + Do(Call("buffer_fill", {b, Int(0), Int(kU8), Int(7), Int(100000)})) +
        Do(Call("buffer_poke", {b, Int(99999), Int(kU8), Int(9)})) + Store("z", Call("buffer_compress", {b, Int(0), Int(-1)})) +
        Store("u", Call("buffer_decompress", {z})) +
        Print("whole", {Call("buffer_get_size", {u}), Call("buffer_crc32", {u, Int(0), Int(-1)}), Call("buffer_crc32", {b, Int(0), Int(-1)})}) +
        Store("cut", Call("buffer_create", {Int(1), Int(1), Int(1)})) +
        Do(Call("buffer_copy", {z, Int(0), {Call("buffer_get_size", {z}).code + "push.i 2\ndiv.i.v\n"}, cut, Int(0)})) +
        Print("cut", {Call("buffer_exists", {Call("buffer_decompress", {cut})})}) +
        Print("noise", {Call("buffer_exists", {Call("buffer_decompress", {b})})});
    WriteGame(folder.File("game/game.win"), {{"qnl_GlobalScript_unpack", code + "exit.i\n"}});
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    std::smatch whole;
    ASSERT_TRUE(std::regex_search(run.output, whole, std::regex("whole (\\d+) (\\d+) (\\d+)\n"))) << run.output;
    EXPECT_EQ(whole[1], "100000");
    EXPECT_EQ(whole[2], whole[3]);
    EXPECT_TRUE(LinesInOrder(run.output, {"cut 0", "noise 0"})) << run.output;
}

} // namespace programs_buffers
