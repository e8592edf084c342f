// The layer_particle_ built-ins on the particle-system elements of the
// running room, and the element's placement in its system's transform.
#include <gtest/gtest.h>

#include "common/BuiltinCall.h"
#include "particle/ParticleWorld.h"
#include "room/Room_Layers_Functions.h"

namespace particle_layer_elements_test {

// Gives the tests a room layer to hang elements on, and registers the layer built-ins that they
// call by name.
class ParticleElements : public ParticleWorld {
protected:
    // The base set-up comes first, because the layer is created in the room that it prepares.
    void SetUp() override
    {
        ParticleWorld::SetUp();
        Layer_InitFunctions();
        layer = Layer_Create(&room, 0, "Fx", LAYER_KIND_ROOM);
    }
    CLayer* layer = nullptr;
};

TEST_F(ParticleElements, SettersAndGettersReadAndWriteTheElement)
{
    const int32_t system = ParticleSystem_CreateOnLayer(layer->m_id, true, -1);
    // The layer_particle_ built-ins take the id of the element that carries the system, not the id
    // of the system.
    const RValue element = RealValue(ParticleSystem_Find(system)->elementId);
    Builtin_Call("layer_particle_blend", {element, RealValue(-1)});
    // The blend is kept as an unsigned 32-bit value, so -1 is read back as 2^32 - 1.
    EXPECT_EQ(Builtin_Call("layer_particle_get_blend", {element}).real, 4294967295.0);
    Builtin_Call("layer_particle_alpha", {element, RealValue(2.5)});
    EXPECT_EQ(Builtin_Call("layer_particle_get_alpha", {element}).real, 2.5) << "not clamped";
    const RValue instance = Builtin_Call("layer_particle_get_instance", {element});
    EXPECT_EQ(Value_RefType(&instance), REFTYPE_PARTICLE_SYSTEM_INSTANCE);
    EXPECT_EQ(int32_t(instance.payload), system);

    const RValue missing = RealValue(9999);
    struct Case {
        const char* name;
        double value;
    };
    // A getter for an element that doesn't exist raises no error and gives a fixed value: 1 for
    // the scale, 0 for the rest here.
    const Case defaults[] = {{"layer_particle_get_xscale", 1}, {"layer_particle_get_alpha", 0}, {"layer_particle_get_blend", 0},
                             {"layer_particle_get_y", 0}};
    for (const Case& c : defaults) EXPECT_EQ(Builtin_Call(c.name, {missing}).real, c.value) << c.name;
    const RValue noAsset = Builtin_Call("layer_particle_get_system", {missing});
    EXPECT_EQ(Value_RefType(&noAsset), 0x100000B);
    EXPECT_EQ(int32_t(noAsset.payload), -1);
    EXPECT_EQ(ErrorMessage(Builtin_CallError("layer_particle_x", {element})), "layer_particle_x() - wrong number of arguments");
    // With the element missing, the second argument is never converted, so a text in place of the
    // number raises no error. The argument count is checked before that, as the line above shows.
    EXPECT_EQ(ErrorMessage(Builtin_CallError("layer_particle_x", {missing, Text("not read")})), "");
}

TEST_F(ParticleElements, TheElementPlacesAndTurnsItsSystem)
{
    const int32_t system = ParticleSystem_CreateOnLayer(layer->m_id, true, -1);
    const RValue element = RealValue(ParticleSystem_Find(system)->elementId);
    Builtin_Call("layer_particle_x", {element, RealValue(100)});
    Builtin_Call("layer_particle_xscale", {element, RealValue(2)});
    Builtin_Call("layer_particle_angle", {element, RealValue(90)});
    ParticleSystem_SetPosition(system, 10, 0);
    // The matrix is read after an update, once the position and the element's settings are in
    // place.
    ParticleSystem_Update(system);
    const float* m = ParticleSystem_Find(system)->matrix;
    // A particle at p lands at R(S(p - position)) + element position + position.
    const float px = 11, py = 0;
    // The point is multiplied as a row vector, so the translation sits in entries 12 and 13. The
    // particle at 11 is 1 from the position 10, scaling makes that 2, and the turn sends it to (0,
    // -2) because y grows downwards. Adding 100 and 10 gives (110, -2).
    const float x = px * m[0] + py * m[4] + m[12];
    const float y = px * m[1] + py * m[5] + m[13];
    EXPECT_NEAR(x, 110.0f, 1e-4f);
    EXPECT_NEAR(y, -2.0f, 1e-4f) << "turned a quarter counter-clockwise on screen";
}

TEST_F(ParticleElements, GetIdStopsAtTheFirstElementOfTheName)
{
    // Each element is linked at the head: the sprite ends first.
    CLayerParticleElement* smoke = Layer_NewParticleElement();
    smoke->m_name = "smoke";
    Layer_AddElement(&room, layer, smoke, false);
    CLayerParticleElement* particles = Layer_NewParticleElement();
    particles->m_name = "fire";
    Layer_AddElement(&room, layer, particles, false);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->m_name = "fire";
    Layer_AddElement(&room, layer, sprite, false);
    // The test rests on this order: sprite, then the particle element of the same name, then the
    // smoke.
    ASSERT_EQ(layer->m_firstElement, sprite);
    // The search ends at the sprite, which has the name but is of the wrong kind. It doesn't go on
    // to the particle element behind it, so the result is -1.
    EXPECT_EQ(Builtin_Call("layer_particle_get_id", {Text("Fx"), Text("FIRE")}).real, -1);
    // Being last in the list is no obstacle, since no earlier element has this name.
    EXPECT_EQ(Builtin_Call("layer_particle_get_id", {Text("Fx"), Text("smoke")}).real, smoke->m_id);
    const RValue instance = Builtin_Call("layer_particle_get_instance", {RealValue(smoke->m_id)});
    EXPECT_EQ(int32_t(instance.payload), -1) << "an element whose system was never made";
}

} // namespace particle_layer_elements_test
