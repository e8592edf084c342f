// The object layer as the input passes see it, for tests: named instances
// in creation order, each with the events its object has, and a log of the
// events fired.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/IO_EventPasses.h"

struct FakeInstance {
    std::string name;
    std::set<std::pair<int32_t, int32_t>> events;
    bool inside = false;
    int64_t stamp = 0;
    int32_t mouseOver = kMouseOverOutside;
};

// The object layer as the passes see it: instances in creation order, each
// with the events its object has; a walk skips instances stamped after it.
class FakeDispatch : public IInputEventDispatch {
public:
    std::vector<FakeInstance*> instances;
    std::vector<std::string> fired;

    int64_t BeginPass() override { return m_counter++; }
    void ForEachInstance(int32_t type, int32_t number, int64_t pass, void (*visit)(CInstance*, void*), void* user) override
    {
        for (FakeInstance* instance : instances) {
            if (instance->events.count({type, number}) && instance->stamp <= pass)
                visit(reinterpret_cast<CInstance*>(instance), user);
        }
    }
    void PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t number) override
    {
        EXPECT_EQ(self, other);
        fired.push_back(Of(self)->name + " " + std::to_string(type) + "," + std::to_string(number));
    }
    bool ContainsMousePoint(CInstance* instance, const InputMousePoint&) override { return Of(instance)->inside; }
    int64_t GetPassStamp(CInstance* instance) override { return Of(instance)->stamp; }
    void SetPassStamp(CInstance* instance, int64_t pass) override { Of(instance)->stamp = pass; }
    int32_t GetMouseOver(CInstance* instance) override { return Of(instance)->mouseOver; }
    void SetMouseOver(CInstance* instance, int32_t state) override { Of(instance)->mouseOver = state; }
    int32_t CountObjects(int32_t type, int32_t number) override
    {
        int32_t count = 0;
        for (FakeInstance* instance : instances) count += int32_t(instance->events.count({type, number}));
        return count;
    }
    // Ids are places in the instance list.
    int32_t InstanceId(CInstance* instance) override
    {
        for (size_t i = 0; i < instances.size(); ++i) {
            if (instances[i] == Of(instance)) return int32_t(i);
        }
        return -1;
    }
    CInstance* FindEligible(int32_t id, int64_t pass, int32_t type, int32_t number) override
    {
        if (id < 0 || size_t(id) >= instances.size()) return nullptr;
        FakeInstance* instance = instances[size_t(id)];
        bool eligible = instance->events.count({type, number}) && instance->stamp <= pass;
        return eligible ? reinterpret_cast<CInstance*>(instance) : nullptr;
    }

    std::vector<std::string> Take() { return std::exchange(fired, {}); }

private:
    static FakeInstance* Of(CInstance* instance) { return reinterpret_cast<FakeInstance*>(instance); }
    int64_t m_counter = 1;
};

