// The debugger's reading of a reply's values and of the break state
// (command 11), shared by the tests that drive `quarnel` with the link on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "debug/DebuggerClient.h"

namespace debugger_client {

constexpr uint32_t kAbsent = 0xFFFFFFFF;
// Command 11's part flags: every part of the break state.
constexpr uint32_t kEveryPart = 0x7F;
// The code of a break state where no code runs.
constexpr uint64_t kNoCode = ~uint64_t(0);

// One value of a reply: its kind, and what follows by kind.
struct Value {
    uint32_t kind = 0;
    double number = 0; // reals, integers, and the low word of references
    std::string text;
    uint64_t handle = 0;
    int32_t objectKind = -1;
};

inline Value ReadValue(ReplyReader& reply)
{
    Value v;
    v.kind = reply.Word();
    switch (v.kind) {
    case 0:
    case 13: v.number = reply.F64(); break;
    case 1: v.text = reply.Text(); break;
    case 2:
    case 3: v.handle = reply.Long(); break;
    case 10:
    case 15: v.number = double(uint32_t(reply.Long())); break;
    case 6:
        v.handle = reply.Long();
        v.objectKind = reply.S32();
        break;
    case 7: v.number = reply.S32(); break;
    default: break;
    }
    return v;
}

// A list of {s32 id (-1: a name follows), value}: keyed by name, or "#id".
inline std::map<std::string, Value> ReadVariables(ReplyReader& reply)
{
    std::map<std::string, Value> variables;
    const uint32_t count = reply.Word();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = reply.S32();
        const std::string key = id == -1 ? reply.Text() : "#" + std::to_string(id);
        variables[key] = ReadValue(reply);
    }
    return variables;
}

// Self or other: an instance id, or a value after 0xFFFFFFFF.
inline uint32_t ReadSelfOrOther(ReplyReader& reply)
{
    const uint32_t id = reply.Word();
    if (id == kAbsent) ReadValue(reply);
    return id;
}

inline std::vector<Value> ReadLocals(ReplyReader& reply)
{
    std::vector<Value> locals(reply.Word());
    for (Value& local : locals) {
        reply.S32();
        local = ReadValue(reply);
    }
    return locals;
}

struct InstanceRecord {
    uint32_t id = 0, objectIndex = 0;
    float x = 0, y = 0;
    uint32_t pathIndex = 0;
    float pathScale = 0;
    std::vector<uint32_t> body; // fields 57 to 74
    uint32_t timelineIndex = 0;
    float timelineSpeed = 0, timelinePosition = 0;
    std::map<std::string, Value> variables;
};

inline InstanceRecord ReadInstance(ReplyReader& reply)
{
    InstanceRecord r;
    r.id = reply.Word();
    r.objectIndex = reply.Word();
    r.x = reply.F32();
    r.y = reply.F32();
    for (int field = 5; field <= 34; ++field) reply.Word();
    r.pathIndex = reply.Word();
    for (int field = 36; field <= 38; ++field) reply.Word();
    r.pathScale = reply.F32();
    for (int field = 40; field <= 56; ++field) reply.Word();
    for (int field = 57; field <= 74; ++field) r.body.push_back(reply.Word());
    r.timelineIndex = reply.Word();
    reply.Word();
    r.timelineSpeed = reply.F32();
    r.timelinePosition = reply.F32();
    reply.Word();
    ReadValue(reply); // layer
    ReadValue(reply); // sequence_instance
    reply.Word(), reply.Word();
    r.variables = ReadVariables(reply);
    return r;
}

struct Frame {
    uint64_t code = 0;
    uint32_t self = 0;
    std::vector<Value> arguments;
};

struct CallStack {
    std::vector<Value> arguments;
    std::vector<Frame> frames;
};

inline CallStack ReadCallStack(ReplyReader& reply)
{
    CallStack stack;
    const uint32_t argc = reply.Word();
    if (argc == kAbsent) return stack; // not asked for
    stack.arguments.resize(argc);
    for (Value& argument : stack.arguments) argument = ReadValue(reply);
    stack.frames.resize(reply.Word());
    for (Frame& frame : stack.frames) {
        frame.code = reply.Long();
        reply.Word();
        frame.self = ReadSelfOrOther(reply);
        ReadSelfOrOther(reply);
        frame.arguments.resize(reply.Word());
        for (Value& argument : frame.arguments) argument = ReadValue(reply);
        ReadLocals(reply);
    }
    return stack;
}

// The break state of command 11 with every part asked for.
struct BreakState {
    uint64_t code = 0;
    uint32_t self = 0;
    std::vector<Value> locals;
    bool hasSelf = false;
    InstanceRecord instance;
    CallStack stack;
    std::map<std::string, Value> globals;
    std::vector<uint32_t> counts;
    std::vector<std::pair<uint32_t, uint32_t>> instances;
    uint32_t renderWords = 0;
    std::vector<std::pair<int32_t, int32_t>> surfaces;
    std::string error;
};

inline BreakState ReadBreakState(ReplyReader& reply)
{
    BreakState s;
    s.code = reply.Long();
    if (s.code != kNoCode) {
        reply.Word();
        s.self = ReadSelfOrOther(reply);
        ReadSelfOrOther(reply);
        s.locals = ReadLocals(reply);
        s.hasSelf = reply.Word() == 1;
        if (s.hasSelf) s.instance = ReadInstance(reply);
        s.stack = ReadCallStack(reply);
    }
    s.globals = ReadVariables(reply);
    reply.Text(); // output
    for (int i = 0; i < 6; ++i) s.counts.push_back(reply.Word());
    s.instances.resize(reply.Word());
    for (auto& [id, object] : s.instances) id = reply.Word(), object = reply.Word();
    s.renderWords = reply.Word();
    for (uint32_t i = 0; i < s.renderWords; ++i) reply.Word();
    const uint32_t pages = reply.Word(), surfaces = reply.Word();
    for (uint32_t i = 0; i < pages; ++i) reply.S32();
    s.surfaces.resize(surfaces);
    for (auto& [id, page] : s.surfaces) id = reply.S32(), page = reply.S32();
    s.error = reply.Text();
    return s;
}

} // namespace debugger_client
