// Networking games for the runner's tests: bytecode games that open
// servers and sockets on the loopback interface, at ports the kernel chose
// and the test hands over on the command line, and print every networking
// event (asynchronous subtype 68).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace programs_network {

namespace fs = std::filesystem;

inline constexpr int kTcp = 0, kUdp = 1;
inline constexpr int kGrowBuffer = 1, kU32 = 5, kText = 13;

// ---- games ----------------------------------------------------------------------

inline int s_label = 0;
inline std::string Label() { return "l" + std::to_string(++s_label); }

// The body runs when the value equals n.
inline std::string IfEquals(const Expr& value, int n, const std::string& body)
{
    const std::string skip = Label();
    return value.code + "push.i " + std::to_string(n) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
}

inline Expr Field(const std::string& key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }
// The port the test gave as the last command-line argument.
// A port the test gave on the command line: `fromEnd` 1 is the last argument.
inline Expr PortArgument(int fromEnd = 1)
{
    return Call("real", {Call("parameter_string", {{Call("parameter_count", {}).code + "push.i " + std::to_string(fromEnd) + "\nsub.i.v\n"}})});
}
// Each event's keys in the order the engine adds them, then the key count;
// a key the map lacks prints "undefined".
inline std::string PrintEvent()
{
    const auto fields = [](const std::vector<std::string>& keys) {
        std::vector<Expr> values;
        for (const std::string& key : keys) values.push_back(Field(key));
        values.push_back(Call("ds_map_size", {AsyncLoad()}));
        return Print("ev", values);
    };
    const std::vector<std::string> connection = {"type", "id", "socket", "port", "other_port", "ip"};
    return IfEquals(Field("type"), 1, fields(connection)) + IfEquals(Field("type"), 2, fields(connection)) +
           IfEquals(Field("type"), 3, fields({"type", "id", "size", "server", "buffer", "ip", "port"})) +
           IfEquals(Field("type"), 4, fields({"type", "socket", "id", "succeeded", "ip", "port"}));
}
inline std::string End() { return Do(Call("game_end", {})); }
// A step that ends the game once the test wrote "done" into its save area.
inline std::string UntilDone() { return "push.s \"done\"\nconv.s.v\ncall.i file_exists {imm=1}\nconv.v.b\nbf going\n" + End() + "going: "; }

// A grow buffer of `size` bytes, each `fill`.
inline Expr FilledBuffer(const std::string& global, int size, int fill, std::string* code)
{
    *code += Store(global, Call("buffer_create", {Int(size), Int(kGrowBuffer), Int(1)})) +
             Do(Call("buffer_fill", {Global(global), Int(0), Int(1), Int(fill), Int(size)}));
    return Global(global);
}

// The events of the test object: Create, networking (other 68) and Step.
// The step counts frames in "frames" and ends the game at endFrame, a bound
// the games never reach when they work.
struct NetGame {
    std::string create;
    std::string network;
    std::string step;
    int endFrame = 600;
    // More "other" events: number and code.
    std::vector<std::pair<int, std::string>> others;
};

inline void WriteNetGame(const std::string& path, const NetGame& game)
{
    const std::string step = "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n" + game.step +
                             IfEquals(Global("frames"), game.endFrame, Print("frame limit", {}) + End()) + "exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    std::vector<std::string> code = {Store("frames", Int(0)) + game.create + "exit.i\n", game.network + "exit.i\n", step};
    std::vector<datafile::CodeEntry> entries = {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_68", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}};
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {7, 68, 1}, {3, 0, 2}};
    for (const auto& [number, body] : game.others) {
        const int index = int(code.size());
        code.push_back(body + "exit.i\n");
        entries.push_back({"qnl_Object_obj_Other_" + std::to_string(number), index, 0, 0, 0});
        object.events.push_back({7, number, index});
    }
    WriteAssembledCode(file, code, entries, 1);
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// The loopback address at a port (0: the kernel chooses).
inline sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A TCP listener on 127.0.0.1 at a port the kernel chose.
inline int ListenOnLoopback(int* port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return listener;
}

// A port no one listens on now, chosen by the kernel.
inline int FreePort(int type)
{
    const int handle = socket(AF_INET, type == kTcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    bind(handle, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

// Whether lines beginning with these texts occur in this order: the parts of
// an event the test cannot know (a client's own port) end its lines.
inline testing::AssertionResult StartsInOrder(const std::string& text, const std::vector<std::string>& expected)
{
    const std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at].rfind(want, 0) != 0) ++at;
        if (at == lines.size()) return testing::AssertionFailure() << "missing or out of order: \"" << want << "\" in\n" << text;
        ++at;
    }
    return testing::AssertionSuccess();
}

class ProgramsNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("cwd"));
        fs::create_directories(folder.File("data"));
    }
    // `environment` holds more NAME=value settings for the game.
    ProgramRun Run(const std::string& name, const NetGame& game, const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& environment = {})
    {
        WriteNetGame(folder.File(name + ".win"), game);
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + folder.File("data")};
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        const std::vector<std::string> program = {"timeout", "60", QUARNEL_EXECUTABLE, "-game", folder.File(name + ".win"), "-noaudio", "-jsonErrors"};
        arguments.insert(arguments.end(), program.begin(), program.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram("env", folder.File("cwd"), arguments, folder.File(name + "-errors.txt"));
    }
    std::future<ProgramRun> Start(const std::string& name, const NetGame& game, const std::vector<std::string>& extra,
                                  const std::vector<std::string>& environment = {})
    {
        WriteNetGame(folder.File(name + ".win"), game);
        return std::async(std::launch::async, [this, name, game, extra, environment] { return Run(name, game, extra, environment); });
    }
    // Waits until the game wrote the file into its save area.
    bool WaitForFile(const std::string& name)
    {
        for (int i = 0; i < 600; ++i) {
            if (fs::exists(folder.File("data/TestGame/" + name))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string Errors(const std::string& name) { return folder.Read(name + "-errors.txt"); }
    TempFolder folder;
};

// The server game tells the test it listens by writing "ready".
inline std::string Ready()
{
    return Store("f", Call("file_text_open_write", {Str("ready")})) + Do(Call("file_text_write_string", {Global("f"), Str("1")})) +
           Do(Call("file_text_close", {Global("f")}));
}

}  // namespace programs_network
