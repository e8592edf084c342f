// The game's built-in calls: the plain form, which lays its arguments flat
// without copying them, must hand the built-in what Call hands it; and a
// value read as a number, which reads reals and 32-bit integers in place,
// must read as the runtime's conversion does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "code/Code_Conversions.h"
#include "code/Code_Function.h"
#include "game/Wendrake_Code.h"

namespace wendrake_calls {

using wendrake::Call;
using wendrake::CallPlain;
using wendrake::Value;

// What the built-in saw of one argument: its bits, and the count of the
// string it shares, which a copy raises.
struct Seen {
    uint64_t payload;
    uint32_t flags, kind;
    int32_t shared;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> s_seen;

// Records its arguments and answers with their number.
void F_ArgsSeen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    s_seen.clear();
    for (int32_t i = 0; i < argc; ++i) {
        const bool text = Value_Kind(&args[i]) == VALUE_STRING;
        s_seen.push_back({args[i].payload, args[i].flags, args[i].kind, text ? args[i].str->refCount : 0});
    }
    Value_Free(&result);
    Value_InitReal(&result, argc);
}

NameSlotRecord ArgsSeen()
{
    if (Function_Find("test_args_seen") < 0) Function_Add("test_args_seen", F_ArgsSeen, -1, false);
    return {"test_args_seen", Function_Find("test_args_seen")};
}

template <class... Args> void ExpectAsCall(const Args&... args)
{
    const NameSlotRecord builtin = ArgsSeen();
    CInstance* none = nullptr;
    const Value general = Call(none, none, builtin, {Value(args)...});
    const std::vector<Seen> byCall = s_seen;
    const Value plain = CallPlain(none, none, builtin, args...);
    EXPECT_EQ(s_seen, byCall);
    EXPECT_EQ(plain.Real(), general.Real());
}

TEST(GameCalls, APlainCallHandsTheBuiltInWhatCallHandsIt)
{
    Value buffer;
    Value_AssignRef(&buffer.v, REFTYPE_VERTEX_BUFFER, 3);
    Value text;
    Value_InitStringCopy(&text.v, "smoke");
    const Value undefined, truth(true), big = wendrake::Int64(1LL << 40);
    ExpectAsCall(buffer, 1.5, -0.0, 0); // a cloud's vertex: a reference, reals and an int literal
    ExpectAsCall(buffer, 0xFFFFFF, 1);
    ExpectAsCall(undefined, truth, big); // kinds that own nothing pass as they lie
    ExpectAsCall(buffer, text, 2.0);     // a string among them: Call's way, its count raised
    ExpectAsCall(text);
    EXPECT_EQ(text.v.str->refCount, 1);
}

TEST(GameCalls, AValueReadsAsANumberAsTheRuntimeConvertsIt)
{
    const auto make = [](uint32_t kind, uint64_t payload) {
        RValue v;
        v.payload = payload;
        v.flags = 0;
        v.kind = kind;
        return Value(v);
    };
    Value text;
    Value_InitStringCopy(&text.v, "2.5");
    const Value cases[] = {
        Value(-1.25),
        make(VALUE_INT32, uint32_t(-7)),            // a signed byte read: the low word, signed
        make(VALUE_INT32, 0xFFFFFFFF00000005ull),   // high bits that are not the value's
        wendrake::Int64(-(1LL << 40)),
        Value(true),
        make(VALUE_REF, (uint64_t(REFTYPE_VERTEX_BUFFER) << 32) | 9u),
        text,
    };
    for (const Value& value : cases) EXPECT_EQ(value.Real(), Value_ToReal(&value.v)) << Value_Kind(&value.v);
}

} // namespace wendrake_calls
