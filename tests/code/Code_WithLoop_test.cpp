/*
 * Runs with-loops over object indexes, single instances, structs and targets that match nothing,
 * and checks who is visited, in what order, and that self and other are put back. WithLoop_Begin
 * takes the addresses of both pointers, fills a record and returns a count. When the count is
 * positive, self is already the first target, and WithLoop_Next moves it on until it returns
 * false. WithLoop_End, or a WithLoopGuard leaving its scope, then restores both pointers. Further
 * tests cover a block left by an exception and the errors reported for arrays and for reads that
 * find no instance.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "code/Code_Prototypes.h"
#include "code/Code_WithLoop.h"
#include "common/ScriptErrorCapture.h"
#include "VariableWorld.h"

namespace {

class WithLoops : public VariableWorld {
protected:
    // The selves a with-block over the target runs with, and the others.
    std::vector<CInstance*> Run(const RValue& target, CInstance* self, CInstance* other, std::vector<CInstance*>* others = nullptr)
    {
        std::vector<CInstance*> selves;
        // The loop changes these two copies, so the parameters still hold the starting values for
        // the comparison at the end.
        CInstance* s = self;
        CInstance* o = other;
        WithLoopRecord record;
        const int32_t count = WithLoop_Begin(&record, &s, &o, &target);
        {
            // The inner scope makes the guard restore both pointers before they are checked. It is
            // created even when the count is 0 or -1, so an empty loop is ended the same way.
            WithLoopGuard guard(&record, &s, &o);
            if (count > 0) {
                // The body comes before WithLoop_Next because WithLoop_Begin has already set the
                // first self; calling it earlier would skip that target. The limit of 100 turns an
                // endless loop into a failed comparison.
                do {
                    selves.push_back(s);
                    if (others != nullptr) others->push_back(o);
                } while (WithLoop_Next(&record, &s) && selves.size() < 100);
            }
        }
        EXPECT_EQ(s, self) << "self restored";
        EXPECT_EQ(o, other) << "other restored";
        return selves;
    }
    static RValue Target(int32_t t) { return Real(double(t)); }
};

using Instances = std::vector<CInstance*>;

TEST_F(WithLoops, AnObjectIndexVisitsTheLastCollectedFirstWithItsChildren)
{
    CInstance* b1 = Created(0);
    CInstance* c1 = Created(1);
    CInstance* b2 = Created(0);
    CInstance* caller = Created(2);
    Instances others;
    // Object 1 is a child of object 0, so c1 is included. The instances were created as b1, c1, b2
    // and are visited in reverse.
    EXPECT_EQ(Run(Target(0), caller, nullptr, &others), (Instances{b2, c1, b1}));
    EXPECT_EQ(others, (Instances{caller, caller, caller}));
    EXPECT_EQ(Run(Target(1), caller, nullptr), (Instances{c1}));
    EXPECT_EQ(Run(Target(TARGET_ALL), caller, nullptr), (Instances{caller, b2, c1, b1}));
}

TEST_F(WithLoops, ChangedAndWaitingInstancesJoinOnce)
{
    CInstance* b1 = Created(0);
    CInstance* waiting = Created(2);
    waiting->ChangeObject(1); // joins obj_child's lists at the flush
    b1->ChangeObject(0);      // already collected from the lists: moves to the end
    // The lists give b1, and the waiting changes then add waiting and move b1 behind it. Visiting
    // from the end therefore yields b1 first, and neither appears twice.
    EXPECT_EQ(Run(Target(0), nullptr, nullptr), (Instances{b1, waiting}));
    EXPECT_EQ(Run(Target(2), nullptr, nullptr), (Instances{waiting})) << "still in its old object's lists";
    Instance_FlushObjectChanges();
}

TEST_F(WithLoops, SingleTargets)
{
    CInstance* self = Created(0);
    CInstance* other = Created(1);
    Instances others;
    // With other as the target the two swap roles: the block runs as other and sees the former
    // self as its other.
    EXPECT_EQ(Run(Target(TARGET_OTHER), self, other, &others), (Instances{other}));
    EXPECT_EQ(others, (Instances{self}));
    // Run appends to this vector, so the entries of the previous call have to go first.
    others.clear();
    EXPECT_EQ(Run(Target(TARGET_SELF), self, other, &others), (Instances{self}));
    EXPECT_EQ(others, (Instances{self}));
    EXPECT_EQ(Run(Target(-6), self, other), (Instances{self}));
    EXPECT_EQ(Run(Target(other->i_id), self, nullptr), (Instances{other}));

    RValue point;
    Value_NewStruct(&point);
    // A struct can be a target too. It is passed through as an instance pointer, and only the
    // address is compared.
    EXPECT_EQ(Run(point, self, nullptr), (Instances{reinterpret_cast<CInstance*>(point.obj)}));
}

TEST_F(WithLoops, TargetsThatNameNothingRunNothing)
{
    CInstance* self = Created(0);
    CInstance* destroyed = Created(1);
    // The instance keeps its id, but the flag alone is enough for the loop to pass over it.
    destroyed->m_Instflags |= INSTANCE_DESTROYED;
    CInstance* uncreated = Make(1);
    RValue undefined;
    undefined.payload = 0;
    undefined.flags = 0;
    undefined.kind = VALUE_UNDEFINED;
    // The count separates two outcomes: 0 where the search found no usable instance, and -1 for
    // targets such as noone, global or undefined. Neither may run the block.
    const struct {
        RValue target;
        int32_t count;
    } rows[] = {{Target(destroyed->i_id), 0}, {Target(uncreated->i_id), 0}, {Target(199999), 0}, {Target(TARGET_NOONE), -1},
                {Target(TARGET_GLOBAL), -1},  {Target(-7), -1},           {Target(-9), -1},     {Target(-8), 0},
                {Target(-12), 0},             {Target(2), 0},             {Target(70), 0},      {undefined, -1}};
    for (const auto& row : rows) {
        CInstance* s = self;
        CInstance* o = nullptr;
        WithLoopRecord record;
        EXPECT_EQ(WithLoop_Begin(&record, &s, &o, &row.target), row.count) << Value_ToReal(&row.target);
        // Asking for the next target is allowed even when there was no first one, and must give
        // false.
        EXPECT_FALSE(WithLoop_Next(&record, &s));
        WithLoop_End(&record, &s, &o);
        EXPECT_EQ(s, self);
    }
}

TEST_F(WithLoops, ArraysAreNoWithReference)
{
    RValue array;
    array.arr = Array_CreateEmpty();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    CInstance* s = nullptr;
    CInstance* o = nullptr;
    WithLoopRecord record;
    EXPECT_EQ(ScriptError_Capture([&] {
                  WithLoop_Begin(&record, &s, &o, &array);
                  // Reached only if WithLoop_Begin returns instead of leaving through the error.
                  WithLoop_End(&record, &s, &o);
              }),
              "invalid with reference");
}

TEST_F(WithLoops, TheGuardRestoresSelfAndOtherWhenTheBlockThrows)
{
    CInstance* b1 = Created(0);
    // A second target, so the exception leaves the loop while an instance is still unvisited.
    Created(0);
    CInstance* caller = Created(2);
    CInstance* self = caller;
    CInstance* other = b1;
    const RValue target = Target(0);
    try {
        WithLoopRecord record;
        if (WithLoop_Begin(&record, &self, &other, &target) > 0) {
            // Declared after the record, so during unwinding it is destroyed first and can still
            // use the record to restore both pointers.
            WithLoopGuard guard(&record, &self, &other);
            // Shows that self really was changed; without this the check after the catch could
            // pass trivially.
            EXPECT_NE(self, caller);
            throw std::runtime_error("leaves the block");
        }
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(self, caller);
    EXPECT_EQ(other, b1);
}

TEST_F(WithLoops, CompiledReadsReportTheirFailure)
{
    const int32_t slot = Variable_FindOrAddSlot("with_member");
    RValue out;
    Value_InitUnset(&out);
    // Object 2 has no instance here, and the error names both the index and the object.
    EXPECT_EQ(ScriptError_Capture([&] { Variable_GetReport(2, slot, ARRAY_INDEX_NONE, &out); }),
              "Unable to find any instance for object index '2' name 'obj_other'");
    CInstance* base = Created(0);
    RValue one = Real(1.0);
    Variable_SetOnObject(base, slot, ARRAY_INDEX_NONE, &one);
    EXPECT_TRUE(Variable_GetReport(base->i_id, slot, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 1.0);
}

} // namespace
