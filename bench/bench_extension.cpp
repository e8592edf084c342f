// A script loop calling a native extension function, beside the same loop
// calling a two-argument built-in: the extension call's own cost is the
// argument conversion and the jump through its call shape.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "datafile/Extensions.h"
#include "datafile/Variables.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_Native.h"
#include "function/Function_Math.h"
#include "io/Paths.h"
#include "platform/Main_Thread.h"
#include "qnlasm/QnlAsm.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

constexpr int32_t kCalls = 10000;

// The test extension's qe_add as extension function 1, loaded from the
// folder the module was built in, as a game's bundle.
void LoadExtension()
{
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const std::string bundle = std::filesystem::path(QNEXT_MODULE).parent_path().string();
    Runner_SetGameFilePath((bundle + "/game.win").c_str());
    datafile::ExtensionFunctionRecord add;
    add.name = add.externalName = "qe_add";
    add.id = 1;
    add.argKinds = {2, 2};
    datafile::ExtensionFileRecord file;
    file.fileName = "libqnext.so";
    file.kind = 1;
    file.functions = {add};
    datafile::ExtensionPackageRecord package;
    package.name = package.internalName = "bench";
    package.files = {file};
    datafile::DataFile data;
    datafile::Extensions_AddChunk(data, {package});
    static const std::vector<uint8_t> bytes = data.Build();
    const datafile::ChunkSpan span = datafile::FindChunk(bytes, "EXTN");
    Extension_LoadChunk(bytes.data() + span.offset, uint32_t(span.length), bytes.data(), int64_t(bytes.size()));
    Extension_InitNative();
}

// for (n = kCalls; n > 0; n--) sum = f(sum, 1.5)
CCode* CallLoop(int32_t function)
{
    g_VMHandlers = VM_MakeHandlerSet();
    const std::string text = "push.d 0.000000\nconv.d.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i " + std::to_string(kCalls) +
                             "\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\npush.d 1.500000\nconv.d.v\npush.l.v $sum$ {imm=-7}\n"
                             "call.i f {imm=2}\npop.v.v $sum$ {imm=-7 noindex}\npush.i 1\nsub.i.i\nb loop\ndone: popz.i\npush.l.v $sum$ {imm=-7}\nret.v\n";
    qnlasm::Names names;
    names.functions["f"] = function;
    const qnlasm::Program program = qnlasm::Assemble(text, names);
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(program.code.size()));
    std::memcpy(words, program.code.data(), program.code.size());
    auto* buffer = new VMBuffer(words, int32_t(program.code.size()), true);
    return Code_CreateInterpreted(0, 0, "bench_calls", buffer, 0, 1, 0);
}

void RunCallLoop(benchmark::State& state, int32_t function)
{
    CCode* code = CallLoop(function);
    for (auto _ : state) {
        RValue result;
        Value_InitReal(&result, 0);
        VM_RunCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    delete code;
}

void BM_ExtensionCall(benchmark::State& state)
{
    LoadExtension();
    RunCallLoop(state, kExtensionIdBase + 1);
}
BENCHMARK(BM_ExtensionCall);

// The same loop through a two-argument built-in of the math family.
void BM_ExtensionCallBesideBuiltin(benchmark::State& state)
{
    if (Function_Find("lengthdir_x") < 0) Math_InitFunctions();
    RunCallLoop(state, Function_Find("lengthdir_x"));
}
BENCHMARK(BM_ExtensionCallBesideBuiltin);

} // namespace
