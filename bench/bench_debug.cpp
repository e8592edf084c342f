// A bytecode loop with the debugger link off, and with a debugger connected
// over loopback that asks nothing: each run is followed by the link's poll,
// as each frame is. The two are run side by side.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Main.h"
#include "networking/Network_Server.h"
#include "option/Option_Main.h"
#include "platform/Main_Thread.h"
#include "qnlasm/QnlAsm.h"

namespace {

CCode* MakeLoop(int32_t rounds)
{
    g_VMHandlers = VM_MakeHandlerSet();
    const std::string text = "push.d 0.000000\nconv.d.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i " + std::to_string(rounds) +
                             "\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\npush.l.v $sum$ {imm=-7}\npush.d 1.500000\nconv.d.v\n"
                             "add.v.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i 1\nsub.i.i\nb loop\ndone: popz.i\npush.l.v $sum$ {imm=-7}\nret.v\n";
    qnlasm::Names names;
    const qnlasm::Program program = qnlasm::Assemble(text, names);
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(program.code.size()));
    std::memcpy(words, program.code.data(), program.code.size());
    auto* buffer = new VMBuffer(words, int32_t(program.code.size()), true);
    return Code_CreateInterpreted(0, 0, "bench_debug_loop", buffer, 0, 1, 0);
}

void SendWords(int socket, const std::vector<uint32_t>& words, const std::string& tail = "")
{
    std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    bytes += tail;
    send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Opens the link and logs a client in; answers its socket (-1 on failure).
int ConnectIdleDebugger()
{
    setenv("QUARNEL_DEBUGGER_TOKEN", "bench", 1);
    g_Options.debuggerPort = 0;
    Debug_InitRemoteInterface();
    if (g_DebugLink.server == nullptr) return -1;
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(g_DebugLink.server->m_main->LocalPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    SendWords(client, {0x514E534C, 0x4F47494E, 16, 0});
    SendWords(client, {0xBE11C0DE, 44, 16 + 4 + 6, 0, 6}, std::string("bench", 6));
    for (int i = 0; i < 1000 && !Debug_IsConnected(); ++i) {
        Debug_Poll();
        usleep(1000);
    }
    return Debug_IsConnected() ? client : -1;
}

void BM_InterpreterDebugLink(benchmark::State& state)
{
    Main_SetMainThread();
    const bool linked = state.range(0) != 0;
    const int client = linked ? ConnectIdleDebugger() : -1;
    if (linked && client < 0) {
        state.SkipWithError("the debugger could not connect");
        return;
    }
    CCode* code = MakeLoop(10000);
    for (auto _ : state) {
        RValue result;
        Value_InitReal(&result, 0);
        VM_RunCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
        Debug_Poll();
    }
    state.SetItemsProcessed(state.iterations() * 10000 * 13);
    state.SetLabel(linked ? "debugger connected, idle" : "link off");
    delete code;
    if (client >= 0) close(client);
    Debug_ShutdownRemoteInterface();
    g_Options.debuggerPort = -1;
}
BENCHMARK(BM_InterpreterDebugLink)->Arg(0)->Arg(1);

} // namespace
