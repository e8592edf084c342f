// A running room for the particle tests, a fixed seed, and the particle
// built-ins registered; every particle table is emptied around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Common.h"
#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "particle/Particle_Functions.h"
#include "particle/Particle_Main.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

// Script values for the built-ins and the struct form.
inline RValue Ref(int32_t type, int32_t index)
{
    RValue v;
    v.flags = 0;
    Value_InitUnset(&v);
    Value_AssignRef(&v, type, index);
    return v;
}

// A new string value; the caller frees it.
inline RValue TextValue(const char* text)
{
    RValue v;
    v.flags = 0;
    Value_InitStringCopy(&v, text);
    return v;
}

inline RValue Undefined()
{
    RValue v;
    v.flags = 0;
    Value_InitUndefined(&v);
    return v;
}

// The message of a runtime error's report ("ERROR in action ...:\n", the
// message, a blank line); "" for none.
inline std::string ErrorMessage(const std::string& report)
{
    const size_t start = report.find(":\n");
    if (start == std::string::npos) return report;
    std::string message = report.substr(start + 2);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

class ParticleWorld : public testing::Test {
protected:
    void SetUp() override
    {
        g_RunRoom = &room;
        Particle_Reset();
        Random_SetSeed(12345);
        Function_Clear();
        Particle_InitFunctions();
    }
    void TearDown() override
    {
        Particle_Reset();
        room.RemoveAllLayers();
        g_RunRoom = nullptr;
        Function_Clear();
        for (RValue& text : m_texts) Value_Free(&text);
    }
    // A string value freed when the test ends (the built-ins only read it).
    RValue Text(const char* text) { return m_texts.emplace_back(TextValue(text)); }
    // A system with one live emitter, its index in `emitter`.
    int32_t SystemWithEmitter(int32_t* emitter)
    {
        const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
        *emitter = ParticleEmitter_Create(system);
        return system;
    }
    CParticleEmitter* Emitter(int32_t system, int32_t index) { return ParticleEmitter_Get(system, index); }
    // The fields of particle i of the system's emitter.
    struct Particle {
        int32_t type, age;
        float x, y, speed, direction, alpha;
        uint32_t color;
    };
    Particle ParticleAt(int32_t system, int32_t emitter, int32_t i)
    {
        const CParticleStore& s = Emitter(system, emitter)->particles;
        const size_t at = size_t(i);
        return {s.type[at], s.age[at], s.x[at], s.y[at], s.speed[at], s.direction[at], s.alpha[at], s.color[at]};
    }

    CRoom room;

private:
    std::vector<RValue> m_texts;
};
