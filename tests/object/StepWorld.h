// A running room whose objects' events all run one compiled function that
// logs "<object>#<instance> <type>,<number>" and then runs the test's hook
// for that event, if any. The per-event lists are built from the objects.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../code/TestModule.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "ObjectWorld.h"

class StepWorld : public ObjectWorld {
public:
    static void Append(const std::string& line) { s_log.push_back(line); }

protected:
    using Hook = std::function<void(CInstance*)>;

    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        s_log.clear();
        s_hooks.clear();
        module.AddFunction("qnl_Object_logged_event", Compiled_FromEvent(Event_Log));
        module.Load();
    }
    void TearDown() override
    {
        ObjectLists_Free();
        ObjectWorld::TearDown();
        TestRun_Reset(false);
    }

    // Loads the objects and builds the per-event lists.
    void Play(const ObjectSlots& objects)
    {
        ASSERT_TRUE(ObjectTable_Load(objects));
        ObjectLists_Build();
    }

    // An object whose events (type, number) all run the logging function.
    static datafile::ObjectRecord WithEvents(const char* name, const std::vector<std::pair<int32_t, int32_t>>& events, int32_t parent = -1)
    {
        datafile::ObjectRecord record = Named(name, parent);
        for (const auto& [type, number] : events) record.events.push_back({type, number, 0});
        return record;
    }

    static void On(int32_t type, int32_t number, Hook hook) { s_hooks[{type, number}] = std::move(hook); }
    static std::vector<std::string> Take() { return std::exchange(s_log, {}); }

    static std::string Name(const CInstance* instance)
    {
        return std::string(Object_GetName(instance->i_objectindex)) + "#" + std::to_string(instance->i_id - 100000);
    }

    static inline std::vector<std::string> s_log;
    static inline std::map<std::pair<int32_t, int32_t>, Hook> s_hooks;
    TestModule module;

private:
    static void Event_Log(CInstance* self, CInstance*)
    {
        StackFrameGuard frame("qnl_Object_logged_event", 1);
        s_log.push_back(Name(self) + " " + std::to_string(g_EventType) + "," + std::to_string(g_EventNumber));
        auto hook = s_hooks.find({g_EventType, g_EventNumber});
        if (hook != s_hooks.end()) hook->second(self);
    }
};

using Log = std::vector<std::string>;

// Adds a line to the log from outside an event (a built-in, say).
inline void StepWorld_Log(const std::string& line) { StepWorld::Append(line); }
