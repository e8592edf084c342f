// A running room for object and instance tests: the object table from an
// OBJT chunk, a sprite table, the running room and instances made in it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "collision/Collision_Main.h"
#include "common/ObjectFixture.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/Hash.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "sprite/Sprite_Main.h"

class ObjectWorld : public testing::Test {
protected:
    void SetUp() override
    {
        g_RunRoom = &room;
        g_NewRoom = kNewRoomNone;
        Collision_Init();
    }

    void TearDown() override
    {
        // Layer elements point at the instances, so they go first, the UI
        // layers a test's room released too: no test sees another's.
        room.RemoveAllLayers(false);
        Layer_FreePendingLayers();
        // An instance that took over another's id (CopyFrom) is still
        // listed under the id it was made with.
        for (const auto& [id, instance] : madeIds) {
            if (g_InstanceIdMap != nullptr && g_InstanceIdMap->Find(id) == instance) g_InstanceIdMap->Delete(id, HASH_OWNERSHIP_NONE);
        }
        for (CInstance* instance : made) {
            if (instance->m_roomNext != nullptr || instance->m_roomPrev != nullptr || room.m_Active.m_first == instance ||
                room.m_Deactive.m_first == instance) {
                ((instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0 ? room.m_Deactive : room.m_Active).Remove(instance);
            }
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        InstanceArray_Clear(g_PendingActivations);
        InstanceArray_Clear(g_DeferredObjectChanges);
        Object_Free();
        g_RunRoom = nullptr;
        g_SpriteTable = {nullptr, 0};
        g_PassCounter = 0;
    }

    // Sprites with these frame counts, indices in order.
    void SetSprites(std::vector<int32_t> frameCounts)
    {
        sprites = std::vector<CSprite>(frameCounts.size());
        spritePointers.clear();
        for (size_t i = 0; i < frameCounts.size(); ++i) {
            sprites[i].m_numb = frameCounts[i];
            spritePointers.push_back(&sprites[i]);
        }
        g_SpriteTable = {spritePointers.data(), static_cast<int32_t>(spritePointers.size())};
    }

    // An instance in the running room's active list, its id in the id table.
    CInstance* Make(int32_t objectIndex, float x = 0, float y = 0)
    {
        CInstance* instance = new CInstance(x, y, nextId++, objectIndex, true);
        InstanceIdMap_Insert(instance);
        room.m_Active.Append(instance);
        made.push_back(instance);
        madeIds.emplace_back(instance->i_id, instance);
        return instance;
    }

    static datafile::ObjectRecord Named(const char* name, int32_t parent = -1)
    {
        datafile::ObjectRecord record;
        record.name = name;
        record.parent = parent;
        return record;
    }

    CRoom room;
    std::vector<CInstance*> made;
    std::vector<std::pair<int32_t, CInstance*>> madeIds;
    std::vector<CSprite> sprites;
    std::vector<CSprite*> spritePointers;
    int32_t nextId = 100000;
};

// The instances of an object list, oldest first.
inline std::vector<CInstance*> ListOf(const SLinkedList<CInstance>& list)
{
    std::vector<CInstance*> out;
    for (auto* node = list.First(); node != nullptr; node = node->next) out.push_back(node->value);
    return out;
}
