// A running room of managed instances for the state writer, reader and
// comparison tests, and the helpers that save and load its state.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "common/ObjectFixture.h"
#include "multiplayer/Rollback_Serialize.h"
#include "multiplayer/rollback_deserialize.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "object/Instance_RollbackFrame.h"

struct SavedState {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids; // the id list block: count, then the ids
};

class RollbackWorld : public testing::Test {
protected:
    void SetUp() override
    {
        datafile::ObjectRecord hero;
        hero.name = "obj_hero";
        hero.managed = true;
        datafile::ObjectRecord coin = hero;
        coin.name = "obj_coin";
        datafile::ObjectRecord scenery;
        scenery.name = "obj_scenery";
        ASSERT_TRUE(ObjectTable_Load({hero, coin, scenery}));
        g_RunRoom = &room;
        Run_SetRollbackFrame(0);
    }

    void TearDown() override
    {
        room.RemoveAllLayers();
        std::vector<CInstance*> all;
        for (CInstance* i = room.m_Active.m_first; i != nullptr; i = i->m_roomNext) all.push_back(i);
        for (CInstance* instance : all) {
            room.m_Active.Remove(instance);
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        Object_Free();
        g_RunRoom = nullptr;
    }

    // An instance of the object in the running room, as a game step makes it.
    CInstance* Make(int32_t objectIndex, float x = 0)
    {
        auto* instance = new CInstance(x, 0, nextId++, objectIndex, true);
        instance->SetObjectIndex(objectIndex, true);
        instance->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
        InstanceIdMap_Insert(instance);
        room.m_Active.Append(instance);
        return instance;
    }

    void Remove(CInstance* instance)
    {
        room.m_Active.Remove(instance);
        InstanceIdMap_Remove(instance);
        delete instance;
    }

    static SavedState Save()
    {
        IBuffer buffer(128, BUFFER_GROW, 1);
        int32_t* idList = nullptr;
        int32_t idListLength = 0;
        int32_t count = 0;
        RollbackState_WriteInstances(&buffer, &idList, &idListLength, &count);
        SavedState state;
        state.bytes.assign(buffer.m_pAlignedData, buffer.m_pAlignedData + buffer.m_Position);
        state.ids.assign(idList, idList + idListLength / 4);
        MemoryManager_Free(idList);
        return state;
    }

    static bool Load(const SavedState& state)
    {
        std::vector<uint8_t> copy = state.bytes;
        IBuffer buffer(copy.data(), int32_t(copy.size()), BUFFER_FIXED, 1, false);
        return RollbackState_ReadInstances(&buffer, state.ids.data(), int32_t(state.ids.size() * 4));
    }

    static ZBObjectBase* NewStruct() { return ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT); }

    static RValue Object(ZBObjectBase* object)
    {
        RValue value;
        Value_InitObject(&value, object);
        return value;
    }

    static void SetObject(ZBObjectBase* owner, const char* name, ZBObjectBase* object)
    {
        const RValue value = Object(object);
        owner->SetMemberValue(name, &value, VALUE_FLAGS_ALL);
    }

    CRoom room;
    int32_t nextId = 200000;
};

// Reads a value stream the way the format lays it out, for the tests that
// look at single fields.
class StateCursor {
public:
    StateCursor(const std::vector<uint8_t>& bytes, size_t at) : m_bytes(bytes), m_at(at) {}
    template <typename T> T Take()
    {
        T value{};
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string Text()
    {
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at));
        m_at += text.size() + 1;
        return text;
    }
    void Skip(size_t n) { m_at += n; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at;
};

// The s32 count, then an instance record up to its member count.
inline constexpr size_t kFirstMemberCountAt = 4 + 190;
