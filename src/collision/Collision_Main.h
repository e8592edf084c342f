// Collision: the part the instances call when their boxes change.
//
// Least form until the collision trees exist: the list of instances whose
// boxes changed and the collision-candidate list (CInstance::MarkBBoxDirty,
// CInstance::RemoveFromCollision and CInstance::UpdateCollisionTree live in
// Collision_Main.cpp; without a tree, entering one only sets the instance's
// in-tree flag), the room-wide switch that tracks every object's instances,
// the collision compatibility mode, and the table of object pairs that have
// collision events.
//
// Invariant: a list is circular through its head; a link is on a list
// exactly when its list pointer names it.
#pragma once

#include <cstdint>

#include "object/Instance.h"

struct CInstanceLinkList {
    CInstanceLink head;
    int32_t count;

    void Init()
    {
        head.Reset();
        count = 0;
    }
    void PushFront(CInstanceLink* link);
    void Remove(CInstanceLink* link);
};

extern CInstanceLinkList g_BBoxDirtyList;
extern CInstanceLinkList g_CollisionCandidates;
// Once a query named all instances, every object's instances are tracked.
extern bool g_CollisionTrackAll;

// The game options' collision compatibility mode: boxes rounded to whole
// pixels with right and bottom inclusive, overlap tests one pixel wider.
extern bool g_CollisionCompatMode;

void Collision_Init();

// Builds the collision-pair table from the objects' collision events (after
// inheritance and spreading), setting OBJECTDEF_COLLISION_PAIR on both
// objects of every pair. Called at the end of ObjectLists_Build.
void CreateColPairs();
void ColPairs_Clear();
// Object a has a collision event with object b.
bool ColPairs_Contains(int32_t a, int32_t b);

// Destroys the instance named by id: with runEvents its destroy and clean-up
// events run first (self and other as given); it is then marked destroyed
// for the room to remove. Nothing for an instance already destroyed.
void Instance_Destroy(CInstance* self, CInstance* other, int32_t id, bool runEvents);
