// Particle types, the system table, emitters, and the places of systems on
// the layers of the running room across a room change.
#include <gtest/gtest.h>

#include "particle/ParticleWorld.h"
#include "run/Run_Main.h"

namespace particle_systems_test {

using ParticleTypes = ParticleWorld;

TEST_F(ParticleTypes, ANewTypeHasTheDefaultsAndAClearKeepsAdditiveAndTheLastThreeColours)
{
    const int32_t index = ParticleType_Create();
    // The pointer is kept across the setters and the clear below, so the later checks read the
    // same type object.
    const CParticleType* t = ParticleType_Get(index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_EQ(t->shape, 0);
    EXPECT_EQ(t->size_xmin, 1.0f);
    EXPECT_EQ(t->life_min, 100);
    EXPECT_EQ(t->life_max, 100);
    EXPECT_EQ(t->grav_dir, 270.0f);
    EXPECT_EQ(t->color3, 0xFFFFFFu);
    EXPECT_EQ(t->alpha3, 1.0f);
    EXPECT_TRUE(t->animate);
    EXPECT_FALSE(t->additive);

    // Six different values, so that after the clear it is plain which colours were reset and which
    // were kept.
    const uint32_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ParticleType_SetColours(index, 3, rgb, 6);
    ParticleType_SetBlend(index, true);
    ParticleType_SetLife(index, 5, 7);
    // The clear restores the colour mode, the first colour and the life, but the additive flag and
    // colours 4 to 6 keep what was set above.
    ParticleType_Clear(index);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->color_mode, 0);
    EXPECT_EQ(t->color1, 0xFFFFFFu);
    EXPECT_EQ(t->color4, 4u);
    EXPECT_EQ(t->color6, 6u);
    EXPECT_EQ(t->life_min, 100);

    ParticleType_SetAlpha2(index, 0, 1);
    // Two alphas describe a straight fade, so the middle one is set halfway: between 0 and 1 that
    // is 0.5.
    EXPECT_EQ(t->alpha2, 0.5f);
    // The sprite must be set before the shape, or the check for -1 would pass on the default
    // value.
    ParticleType_SetSprite(index, 3, true, false, false);
    ParticleType_SetShape(index, 4);
    EXPECT_EQ(t->sprite, -1) << "a shape turns the sprite off";
}

TEST_F(ParticleTypes, ADestroyedIndexIsReusedAndTheTableKeepsItsSize)
{
    ParticleType_Create();
    const int32_t second = ParticleType_Create();
    ParticleType_Create();
    // Frees the middle of three entries, so a reused index (1) can be told from an appended one
    // (3).
    ParticleType_Destroy(second);
    EXPECT_FALSE(ParticleType_Exists(second));
    ParticleType_SetLife(second, 1, 1); // ignored
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Count(), 3);
    int32_t highest, size;
    // The result is the number of live types. The highest index in use and the table's size come
    // back through the parameters, here 2 and 3.
    EXPECT_EQ(ParticleType_Stats(&highest, &size), 3);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(size, 3);
}

using ParticleSystems = ParticleWorld;

TEST_F(ParticleSystems, EngineIdsAreReusedAndRoomIdsAreFoundInAnyOrder)
{
    // An id of -1 asks for the next free index of the plain table. The second creation after the
    // destroy gets 0 again.
    EXPECT_EQ(ParticleSystem_Create(-1, true, nullptr, -1), 0);
    ParticleSystem_Destroy(0);
    EXPECT_EQ(ParticleSystem_Create(-1, true, nullptr, -1), 0);
    // Runs once with the larger room id created first and once with the smaller, so the lookup
    // can't depend on the order of creation.
    for (const int32_t order : {0, 1}) {
        const int32_t first = order == 0 ? 0x800010 : 0x800005;
        const int32_t second = order == 0 ? 0x800005 : 0x800010;
        ParticleSystem_Create(-1, false, nullptr, first);
        ParticleSystem_Create(-1, false, nullptr, second);
        EXPECT_EQ(ParticleSystem_Find(0x800010)->id, 0x800010);
        EXPECT_EQ(ParticleSystem_Find(0x800005)->id, 0x800005);
        // Place 0 is the engine's system with id 0, so place 1 is the smallest room id in either
        // run.
        EXPECT_EQ(ParticleSystem_SystemAt(1)->id, 0x800005) << "room ids follow the plain table in ascending order";
        ParticleSystem_Destroy(first);
        EXPECT_EQ(ParticleSystem_Find(first), nullptr);
        // Taking one room system out must leave the other one findable, whether the removed one
        // was first or second in id order.
        EXPECT_EQ(ParticleSystem_Find(second)->id, second);
        ParticleSystem_Destroy(second);
    }
    int32_t highest, size;
    // Both room systems are gone by now, so the figures are those of the plain table with its
    // single system.
    EXPECT_EQ(ParticleSystem_Stats(&highest, &size), 1);
    EXPECT_EQ(highest, 0);
    EXPECT_EQ(size, 1);
}

TEST_F(ParticleSystems, ACreatedSystemSitsOnTheDynamicLayerAtDepthZeroAndAClearBringsItBack)
{
    CLayer* deep = Layer_Create(&room, 100, "Deep", LAYER_KIND_ROOM);
    const int32_t system = ParticleSystem_CreateOnLayer(deep->m_id, true, -1);
    EXPECT_EQ(ParticleSystem_GetLayer(system), deep->m_id);
    // A system created on a layer takes over the layer's depth.
    EXPECT_EQ(ParticleSystem_Find(system)->depth, 100.0f);
    // Colour, alpha, position and emitters are moved off their defaults, so that the reset has
    // something to undo.
    ParticleSystem_SetColour(system, 0xFF, 0.5f);
    ParticleSystem_SetPosition(system, 3, 4);
    ParticleEmitter_Create(system);
    ParticleSystem_Reset(system, true);
    const CParticleSystem* s = ParticleSystem_Find(system);
    EXPECT_EQ(s->color, 0xFFFFFFu);
    EXPECT_EQ(s->alpha, 1.0f);
    EXPECT_EQ(s->x, 0.0f);
    EXPECT_TRUE(s->emitters.empty());
    // The reset also moves the system from the room's layer at depth 100 to a dynamic layer at
    // depth 0.
    const CLayer* now = Layer_Find(&room, ParticleSystem_GetLayer(system));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_depth, 0);
    EXPECT_TRUE(now->m_dynamic);
}

TEST_F(ParticleSystems, ADepthActsAtTheNextActiveListUpdate)
{
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    const int32_t before = ParticleSystem_GetLayer(system);
    // Setting the depth doesn't move the system yet: it stays on its old layer until the active
    // lists are updated. Code that reads the layer in between still gets the old one.
    ParticleSystem_SetDepth(system, 250);
    EXPECT_EQ(ParticleSystem_GetLayer(system), before);
    UpdateActiveLists();
    const CLayer* layer = Layer_Find(&room, ParticleSystem_GetLayer(system));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, 250);
    // The layer is looked up by its saved id and not through a pointer, since the update may have
    // removed it.
    EXPECT_EQ(Layer_Find(&room, before), nullptr) << "the emptied dynamic layer went";
}

TEST_F(ParticleSystems, PersistentSystemsComeBackOnTheirLayerNameOthersGo)
{
    CLayer* fx = Layer_Create(&room, 40, "Effects", LAYER_KIND_ROOM);
    const int32_t named = ParticleSystem_CreateOnLayer(fx->m_id, true, -1);
    const int32_t dynamic = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_SetDepth(dynamic, 70);
    // Applies the depth of 70 now, so the system is on a dynamic layer at that depth when the room
    // ends.
    UpdateActiveLists();
    // The false makes this system non-persistent, so it goes at the room's end, although it shares
    // its layer with a persistent one.
    const int32_t transient = ParticleSystem_CreateOnLayer(fx->m_id, false, -1);
    ParticleSystem_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(transient));
    // Between the rooms a persistent system lives on without a layer.
    EXPECT_EQ(ParticleSystem_GetLayer(named), -1);

    CRoom next;
    CLayer* nextFx = Layer_Create(&next, 5, "EFFECTS", LAYER_KIND_ROOM);
    // The room start places the systems in the running room, so this pointer has to be switched
    // before that call.
    g_RunRoom = &next;
    ParticleSystem_RoomStart();
    EXPECT_EQ(ParticleSystem_GetLayer(named), nextFx->m_id) << "the name is matched whatever its case";
    // A system that came from a dynamic layer has no layer name to match, so it gets a dynamic
    // layer at its depth.
    const CLayer* dynamicLayer = Layer_Find(&next, ParticleSystem_GetLayer(dynamic));
    ASSERT_NE(dynamicLayer, nullptr);
    EXPECT_TRUE(dynamicLayer->m_dynamic);
    EXPECT_EQ(dynamicLayer->m_depth, 70);

    // A room without the layer gets one of that name at the system's depth,
    // the depth of the layer it was made on.
    ParticleSystem_RoomEnd();
    CRoom bare;
    g_RunRoom = &bare;
    ParticleSystem_RoomStart();
    const CLayer* made = Layer_Find(&bare, ParticleSystem_GetLayer(named));
    ASSERT_NE(made, nullptr);
    // The new layer is spelled as in the room just left, "EFFECTS" and not the first room's
    // "Effects", so the name is taken anew at a room's end. The depth is still the 40 of the first
    // layer and not the 5 of the second.
    EXPECT_STREQ(made->m_name, "EFFECTS");
    EXPECT_EQ(made->m_depth, 40);
    // The particle systems go first, while the layers they sit on still exist. Both rooms are
    // local, so the running room must point back to the fixture's room before they go out of
    // scope.
    Particle_Reset();
    next.RemoveAllLayers();
    bare.RemoveAllLayers();
    g_RunRoom = &room;
}

TEST_F(ParticleSystems, ARoomPlacedElementStaysOnItsLayerUnlinked)
{
    CLayer* layer = Layer_Create(&room, 0, "Placed", LAYER_KIND_ROOM);
    CLayerParticleElement* element = Layer_NewParticleElement();
    Layer_AddElement(&room, layer, element, false);
    // The system is tied to an element that is already on the layer, as for a system placed in the
    // room, and has a fixed id and no persistence.
    ParticleSystem_Create(layer->m_id, false, element, 0x800001);
    EXPECT_EQ(element->m_systemId, 0x800001);
    ParticleSystem_RoomEnd();
    EXPECT_FALSE(ParticleSystem_Exists(0x800001));
    // The element belongs to the layer and outlives its system. Its id must go back to -1, or it
    // would refer to a system that is gone.
    EXPECT_EQ(Layer_FindElement(&room, element->m_id, nullptr), element);
    EXPECT_EQ(element->m_systemId, -1);
}

using ParticleEmitters = ParticleWorld;

TEST_F(ParticleEmitters, ADestroyedEmitterDrainsBeforeItsIndexIsReused)
{
    int32_t emitter;
    const int32_t system = SystemWithEmitter(&emitter);
    const int32_t type = ParticleType_Create();
    // With a life of exactly two steps the particles are still there after the first update and
    // gone after the second.
    ParticleType_SetLife(type, 2, 2);
    ParticleEmitter_Burst(system, emitter, type, 3);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
    ParticleEmitter_Destroy(system, emitter);
    EXPECT_FALSE(ParticleEmitter_Exists(system, emitter));
    // The live count leaves out a destroyed emitter at once, even while its particles remain.
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(ParticleEmitter_Create(system), 1) << "the draining emitter keeps its index";
    // This emitter never held a particle, so nothing delays its index. At the end both 0 and 1 are
    // free, and the lower one is handed out.
    ParticleEmitter_Destroy(system, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 3) << "its particles live out their lives";
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
    EXPECT_EQ(ParticleEmitter_Create(system), 0) << "an emptied emitter is free again";
}

TEST_F(ParticleEmitters, AClearKeepsTheParticlesAndRestoresTheDefaults)
{
    int32_t emitter;
    const int32_t system = SystemWithEmitter(&emitter);
    const int32_t type = ParticleType_Create();
    // Region, stream and interval are moved off their defaults and two particles are made, so the
    // reset below has to tell settings from particles.
    ParticleEmitter_SetRegion(system, emitter, 1, 2, 3, 4, 1, 2);
    ParticleEmitter_SetStream(system, emitter, type, 5);
    ParticleEmitter_SetInterval(system, emitter, 4, 4, kTimeUnitSeconds);
    ParticleEmitter_Burst(system, emitter, type, 2);
    ParticleEmitter_Reset(system, emitter);
    const CParticleEmitter* e = Emitter(system, emitter);
    EXPECT_EQ(e->count, 2);
    EXPECT_EQ(e->mode, kEmitterModeNone);
    EXPECT_EQ(e->number, 0.0f);
    EXPECT_EQ(e->interval, 0.0);
    EXPECT_EQ(e->interval_unit, kTimeUnitFrames);
    EXPECT_EQ(e->xmax, 0.0f);
    EXPECT_EQ(e->parttype, 0);
}

TEST_F(ParticleEmitters, DelaysRollWithinTheirRange)
{
    int32_t emitter;
    const int32_t system = SystemWithEmitter(&emitter);
    const CParticleEmitter* e = Emitter(system, emitter);
    struct Case {
        double min, max;
        int32_t unit;
        double low, high; // the result lies in [low, high], or is low when equal
    };
    // Reversed bounds are accepted: 5 and 2 roll like 2 and 5. In frames the range is cut to whole
    // steps, so 2 to 6 gives 2 plus 0 to 3, and a range of 0.5 leaves nothing to roll.
    const Case cases[] = {
        {5, 2, kTimeUnitSeconds, 2, 5}, // in [2, 5)
        {3, 3, kTimeUnitSeconds, 3, 3},
        {2, 6, kTimeUnitFrames, 2, 5},  // a whole number of frames below 4
        {0, 0.5, kTimeUnitFrames, 0, 0}, // less than a frame: the smaller bound
    };
    for (const Case& c : cases) {
        // The delay is rolled anew at each call, so several rounds are needed to test the range
        // and not a single value.
        for (int i = 0; i < 20; ++i) {
            ParticleEmitter_SetDelay(system, emitter, c.min, c.max, c.unit);
            EXPECT_GE(e->delay, c.low) << c.min << ".." << c.max;
            if (c.low == c.high) {
                EXPECT_EQ(e->delay, c.low);
            } else {
                // In seconds the upper bound is exclusive. For frames the table gives the largest
                // possible result, so 1 is added: with 2 to 6 the check is below 6, which lets 5
                // through.
                EXPECT_LT(e->delay, c.high + (c.unit == kTimeUnitFrames ? 1 : 0));
            }
            if (c.unit == kTimeUnitFrames) {
                // Cutting to an integer and back changes nothing when the delay is a whole number
                // of frames.
                EXPECT_EQ(e->delay, double(int32_t(e->delay)));
            }
        }
    }
}

} // namespace particle_systems_test
