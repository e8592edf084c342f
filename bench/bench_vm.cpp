// The interpreter's dispatch: the run loop's cost per instruction through the
// prepared handler table, and the cost of a run (stack block, frame, context);
// then the real opcode handlers over a small arithmetic loop on a local.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "qnlasm/QnlAsm.h"
#include "platform/Main_Thread.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// A handler that does no work of its own, so only the loop is measured.
uint8_t* Nothing(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }

CCode* MakeCode(int32_t instructions)
{
    for (VMHandler& handler : g_VMHandlers.general) handler = Nothing;
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(size_t(instructions) * 8));
    for (int32_t i = 0; i < instructions; ++i) {
        // Alternate a lone word with one that carries an operand.
        const uint32_t word = (i & 1) != 0 ? 0x12A00000u : 0xC0020000u;
        std::memcpy(words + i * 8, &word, 4);
        std::memset(words + i * 8 + 4, 0, 4);
        if ((i & 1) != 0) std::memcpy(words + i * 8 + 4, &word, 4);
    }
    auto* buffer = new VMBuffer(words, instructions * 8, true);
    return Code_CreateInterpreted(0, 0, "bench_code", buffer, 0, 0, 0);
}

void BM_RunLoopPerInstruction(benchmark::State& state)
{
    CCode* code = MakeCode(int32_t(state.range(0)));
    for (auto _ : state) VM_RunCode(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3 / 2);
    delete code;
}
BENCHMARK(BM_RunLoopPerInstruction)->Arg(1)->Arg(4096);

// sum = 0; for (n = rounds; n > 0; n--) sum = sum + 1.5; return sum
// Thirteen instructions a round: a local read and write, a value add, an
// integer compare and subtract, two branches.
void BM_InterpretArithmeticLoop(benchmark::State& state)
{
    g_VMHandlers = VM_MakeHandlerSet();
    const std::string text = "push.d 0.000000\nconv.d.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i " + std::to_string(state.range(0)) +
                             "\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\npush.l.v $sum$ {imm=-7}\npush.d 1.500000\nconv.d.v\n"
                             "add.v.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i 1\nsub.i.i\nb loop\ndone: popz.i\npush.l.v $sum$ {imm=-7}\nret.v\n";
    qnlasm::Names names;
    const qnlasm::Program program = qnlasm::Assemble(text, names);
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(program.code.size()));
    std::memcpy(words, program.code.data(), program.code.size());
    auto* buffer = new VMBuffer(words, int32_t(program.code.size()), true);
    CCode* code = Code_CreateInterpreted(0, 0, "bench_loop", buffer, 0, 1, 0);
    for (auto _ : state) {
        RValue result;
        Value_InitReal(&result, 0);
        VM_RunCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 13);
    delete code;
}
BENCHMARK(BM_InterpretArithmeticLoop)->Arg(1000);

} // namespace
