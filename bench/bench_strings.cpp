// Text and tags: the string built-ins that scan a whole text (replacing
// every match, splitting at a delimiter) and the tag test, whose membership
// checks compare interned pointers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "code/Code_Value.h"
#include "function/Function_Math_String.h"
#include "tags/TagManager.h"

namespace {

RValue Text(const std::string& text)
{
    RValue v;
    Value_InitStringCopy(&v, text.c_str());
    return v;
}

// Each word is exactly six bytes, since i % 10 keeps the number to one digit: Words(12) ends in
// "word9,word0,word1,". RunStringBuiltin's byte count depends on that length.
std::string Words(int32_t n)
{
    std::string text;
    for (int32_t i = 0; i < n; ++i) text += "word" + std::to_string(i % 10) + ",";
    return text;
}

// Frees the values in args after the loop, so callers pass fresh ones. The benchmark's argument
// must be the word count: 64 words count as 64 * 6 = 384 bytes an iteration.
void RunStringBuiltin(benchmark::State& state, void (*builtin)(RValue&, CInstance*, CInstance*, int32_t, RValue*), std::vector<RValue> args)
{
    RValue result;
    result.kind = VALUE_UNDEFINED;
    for (auto _ : state) {
        builtin(result, nullptr, nullptr, int32_t(args.size()), args.data());
        benchmark::DoNotOptimize(result);
    }
    Value_Free(&result);
    for (RValue& v : args) Value_Free(&v);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 6);
}

void BM_StringReplaceAll(benchmark::State& state)
{
    // One word in ten matches: 6 of 64, 409 of 4096.
    RunStringBuiltin(state, F_StringReplaceAll, {Text(Words(int32_t(state.range(0)))), Text("word7"), Text("W")});
}
BENCHMARK(BM_StringReplaceAll)->Arg(64)->Arg(4096);

void BM_StringSplit(benchmark::State& state)
{
    RunStringBuiltin(state, F_StringSplit, {Text(Words(int32_t(state.range(0)))), Text(",")});
}
BENCHMARK(BM_StringSplit)->Arg(64)->Arg(4096);

void BM_TagsHasAll(benchmark::State& state)
{
    Tags_Init();
    std::vector<std::string> names;
    for (int32_t i = 0; i < state.range(0); ++i) names.push_back("tag" + std::to_string(i));
    // Pointers are taken only once names is complete, because a growing vector moves its strings
    // and can invalidate earlier c_str() results.
    std::vector<const char*> texts;
    for (const std::string& name : names) texts.push_back(name.c_str());
    std::vector<const char*> scratch = texts;
    TagManager_AddTags(1, 0, scratch.data(), int32_t(scratch.size()));
    for (auto _ : state) {
        // The call gets a writable array, so each pass starts from the original pointers; this
        // copy is timed too.
        scratch = texts;
        benchmark::DoNotOptimize(TagManager_HasTags(1, 0, scratch.data(), int32_t(scratch.size()), true));
    }
}
BENCHMARK(BM_TagsHasAll)->Arg(4)->Arg(32);

} // namespace
