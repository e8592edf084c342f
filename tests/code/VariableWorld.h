// A running room with three objects (obj_child derives from obj_base) and
// the tables variable access reads: built-in variables, names, the global
// object.
#pragma once

#include "code/Code_Array.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "object/ObjectWorld.h"
#include "TestModule.h"

class VariableWorld : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        Variable_BuiltIn_Init();
        Variable_InitNames(0, 0);
        ASSERT_TRUE(ObjectTable_Load({Named("obj_base"), Named("obj_child", 0), Named("obj_other")}));
        savedGlobal = g_GlobalObject;
        g_GlobalObject = ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    }
    void TearDown() override
    {
        g_GlobalObject = savedGlobal;
        g_IndexError = {false, false, 0, 0, 0, -1};
        ObjectWorld::TearDown();
        TestRun_Reset(false);
    }
    // A created, active instance.
    CInstance* Created(int32_t objectIndex)
    {
        CInstance* instance = Make(objectIndex);
        instance->m_Instflags |= INSTANCE_CREATED;
        return instance;
    }
    static RValue Real(double d)
    {
        RValue v;
        Value_InitReal(&v, d);
        return v;
    }
    ZBObjectBase* savedGlobal = nullptr;
};
