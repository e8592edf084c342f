// The particle built-ins as scripts call them: their registration, their
// argument checks and what they hand to the particle operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "common/BuiltinCall.h"
#include "common/ConsoleCapture.h"
#include "particle/ParticleWorld.h"

namespace particle_functions_test {

// Adds two short helpers to the particle world, so that the tests can pass system references and
// read results in one expression.
class ParticleBuiltins : public ParticleWorld {
protected:
    RValue System(int32_t id) { return Ref(REFTYPE_PARTICLE_SYSTEM_INSTANCE, id); }
    // Reads the number field without any conversion, so it suits results that are plain numbers
    // and not references, whose index is in the payload.
    double Real(const RValue& v) { return v.real; }
};

TEST_F(ParticleBuiltins, TheColourSpellingsShareTheColorHandlers)
{
    const char* pairs[][2] = {{"part_type_color_mix", "part_type_colour_mix"}, {"part_type_color_rgb", "part_type_colour_rgb"},
                              {"part_type_color_hsv", "part_type_colour_hsv"}, {"part_type_color1", "part_type_colour1"},
                              {"part_type_color2", "part_type_colour2"},       {"part_type_color3", "part_type_colour3"},
                              {"part_system_color", "part_system_colour"},     {"part_particles_create_color", "part_particles_create_colour"}};
    // Checks that both spellings reach one handler with one argument count, so a change to either
    // reaches both.
    for (const auto& pair : pairs) {
        const char* name;
        BuiltinHandler a, b;
        int32_t argcA, argcB;
        ASSERT_TRUE(Function_GetInfo(Function_Find(pair[0]), &name, &a, &argcA)) << pair[0];
        ASSERT_TRUE(Function_GetInfo(Function_Find(pair[1]), &name, &b, &argcB)) << pair[1];
        EXPECT_EQ(a, b) << pair[1];
        EXPECT_EQ(argcA, argcB) << pair[1];
        // The place in the function table is checked too. The six part_type names are followed by
        // their six colour spellings, so each pair is 6 apart, while the other two pairs are
        // neighbours. Registering another function in between would break this.
        EXPECT_EQ(Function_Find(pair[1]), Function_Find(pair[0]) + (std::string(pair[0]).starts_with("part_type") ? 6 : 1));
    }
}

TEST_F(ParticleBuiltins, ExistsReadsAnythingWithoutAnError)
{
    const RValue made = Builtin_Call("part_system_create", {});
    EXPECT_EQ(Value_RefType(&made), REFTYPE_PARTICLE_SYSTEM_INSTANCE);
    // The type and system tables start empty in the fixture, so the first system has index 0.
    EXPECT_EQ(int32_t(made.payload), 0);
    EXPECT_EQ(Real(Builtin_Call("part_system_exists", {made})), 1);
    Builtin_Call("part_system_destroy", {made});
    // By now the system is destroyed, so its own reference is stale. The others are a negative
    // index, a text, an undefined value and a reference of another kind that carries the same
    // index 0.
    const std::vector<RValue> gone = {made, RealValue(-1), Text("a system"), Undefined(), Ref(REFTYPE_PARTICLE_TYPE, 0)};
    for (const RValue& v : gone) {
        RValue result;
        // An empty string means that no error was raised. The answer itself comes back through the
        // last parameter.
        EXPECT_EQ(Builtin_CallError("part_system_exists", {v}, &result), "");
        EXPECT_EQ(Real(result), 0);
    }
}

TEST_F(ParticleBuiltins, ReferenceErrorsNameTheReferenceType)
{
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string error;
    };
    // Creating and destroying one system first leaves a free entry in the table, which the live
    // system then takes, so the valid reference below is to a reused index.
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_Destroy(system);
    const int32_t live = ParticleSystem_CreateOnLayer(-1, true, -1);
    const int32_t emitter = ParticleEmitter_Create(live);
    const int32_t type = ParticleType_Create();
    // The "max is 1" in the messages is the number of entries, not the highest index: with one
    // emitter and one type the valid index is 0. The message for a missing system gives no
    // maximum. The type reference carries index 0, which is also the live system's, so it is
    // refused for its kind and not for its number. The last case expects no error, since a step of
    // 40 is accepted.
    const Case cases[] = {
        {"part_system_clear", {System(5)}, "part_system_clear argument 1 invalid reference to (particle_system_instance) - requested 5"},
        {"part_system_clear", {Ref(REFTYPE_PARTICLE_TYPE, 0)},
         "part_system_clear argument 1 incorrect type (particle_type) expecting a particle_system_instance"},
        {"part_emitter_clear", {System(live), RealValue(3)},
         "part_emitter_clear argument 2 invalid reference to (particle_emitter) - requested 3 max is 1"},
        {"part_type_life", {RealValue(4), RealValue(1), RealValue(2)},
         "part_type_life argument 1 invalid reference to (particle_type) - requested 4 max is 1"},
        {"part_emitter_delay", {System(live), RealValue(emitter), RealValue(1), RealValue(2), RealValue(2)},
         "part_emitter_delay invalid argument 5 expecting a time source unit"},
        {"part_system_create_layer", {Text("nowhere")}, "part_system_create_layer invalid argument 1 layer name (nowhere) does not exist"},
        {"part_system_create_layer", {RealValue(99)}, "part_system_create_layer invalid argument 1 layer ID (99) does not exist"},
        {"part_type_step", {RealValue(type), RealValue(1), RealValue(40)}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorMessage(Builtin_CallError(c.name, c.args)), c.error) << c.name;
}

TEST_F(ParticleBuiltins, StreamsTruncateTheirNumberAndReportWhatIsMissing)
{
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    const int32_t emitter = ParticleEmitter_Create(system);
    const int32_t type = ParticleType_Create();
    // The number is cut to a whole one when it is stored, so 2.9 gives two particles at the next
    // update.
    Builtin_Call("part_emitter_stream", {System(system), RealValue(emitter), RealValue(type), RealValue(2.9)});
    ParticleSystem_Update(system);
    EXPECT_EQ(Real(Builtin_Call("part_particles_count", {System(system)})), 2);
    Builtin_Call("part_emitter_stream", {System(system), RealValue(emitter), RealValue(type), RealValue(-2.5)});
    // Cutting goes towards zero: -2.5 becomes -2 and not -3.
    EXPECT_EQ(ParticleEmitter_Get(system, emitter)->number, -2.0f);

    // The emitter is destroyed but keeps its entry: the reading passes, the
    // setter finds no live emitter. An index past the list never reaches it.
    ParticleEmitter_Destroy(system, emitter);
    EXPECT_EQ(Builtin_CallError("part_emitter_enable", {System(system), RealValue(emitter), RealValue(0)}), "");
    // The call above raised no error, yet it changed nothing: the emitter keeps its enabled flag.
    EXPECT_TRUE(ParticleEmitter_Get(system, emitter)->enabled);
    // The capture starts here, so the output of the calls above isn't part of the comparison.
    ConsoleCapture console;
    // These calls go straight to the operations and skip the argument checks of the built-ins,
    // which would raise an error first. The operations report to the console and return. Their
    // order must match the expected lines: a missing emitter, a missing system twice, then a
    // missing type in a system that does exist.
    ParticleEmitter_SetStream(system, 4, type, 1);
    ParticleEmitter_SetStream(system + 1, 0, type, 1);
    ParticleSystem_CreateParticles(system + 1, 0, 0, type, 1);
    ParticleSystem_CreateParticles(system, 0, 0, type + 1, 1);
    EXPECT_EQ(console.Debug(), "part_emitter_stream :: specified emitter does not exist\n"
                               "part_emitter_stream :: particle system does not exist!\n"
                               "part_particles_create :: particle system does not exist!\n"
                               "part_particles_create :: particle type does not exist!\n");
}

TEST_F(ParticleBuiltins, CreateLayerKeepsASystemOnlyWhenAskedTo)
{
    CLayer* layer = Layer_Create(&room, 30, "Sparks", LAYER_KIND_ROOM);
    // The layer is found by name whatever the case, and the 1 asks for a persistent system. The
    // next call names the layer by reference and leaves the second argument out, which makes a
    // system that ends with the room.
    const RValue kept = Builtin_Call("part_system_create_layer", {Text("SPARKS"), RealValue(1)});
    const RValue lost = Builtin_Call("part_system_create_layer", {Ref(REFTYPE_LAYER, layer->m_id)});
    // This has to be read before the room ends, because a persistent system is taken off its layer
    // then.
    EXPECT_EQ(Real(Builtin_Call("part_system_get_layer", {kept})), layer->m_id);
    ParticleSystem_RoomEnd();
    EXPECT_TRUE(ParticleSystem_Exists(int32_t(kept.payload)));
    EXPECT_FALSE(ParticleSystem_Exists(int32_t(lost.payload)));
}

} // namespace particle_functions_test
