// Particle-system assets: the PSEM and PSYS chunks through the chunk loop,
// systems made from assets, asset bursts, and the struct form of
// particle_add with its info structs.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectKinds.h"
#include "common/ConsoleCapture.h"
#include "code/TestModule.h"
#include "common/BuiltinCall.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Particles.h"
#include "particle/ParticleWorld.h"
#include "particle/Particle_Assets.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"
#include "runner/Quarnel.h"

namespace particle_assets_test {

// Runs each test on a fresh run state and lets it build a data file in memory and load it as a
// game. Load and LoadGameWith leave the loaded data in globals, so a test that loads more than
// once has to release it between loads, as TearDown does at the end.
class ParticleAssets : public ParticleWorld {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        ParticleWorld::SetUp();
        // The load registers the built-ins itself.
        Function_Clear();
    }
    void TearDown() override
    {
        // The assets go first, then the game data, and only then the base class's particle tables
        // and room, so the layers come down in the reverse of the order they were built up.
        ParticleAsset_FreeAll();
        Runner_ReleaseGameData();
        ParticleWorld::TearDown();
        TestRun_Reset(false);
    }
    // The data file loaded through the chunk loop; the load's error text
    // (empty for none) in *error.
    bool Load(const datafile::DataFile& file, std::string* error = nullptr)
    {
        const std::vector<uint8_t> bytes = file.Build();
        g_GameFileLength = int64_t(bytes.size());
        // The bytes are copied into memory from the engine's allocator because the buffer is
        // handed over to the global and is not freed here; the vector dies with this call.
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(g_pGameFileBuffer, bytes.data(), bytes.size());
        // Stays false when an error leaves the lambda before the assignment, so a raised error and
        // a plain false result both count as a failed load. LoadGameData runs only if the pre-pass
        // succeeded.
        bool ok = false;
        const std::string raised =
            ScriptError_Capture([&] { ok = Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && LoadGameData(g_pGameFileBuffer, g_GameFileLength); });
        if (error != nullptr) *error = raised;
        return ok;
    }
    // A game of the two chunks, loaded.
    bool LoadGameWith(const std::vector<std::optional<datafile::EmitterRecord>>& emitters,
                      const std::vector<std::optional<datafile::ParticleSystemRecord>>& systems)
    {
        datafile::DataFile file;
        datafile::WriteGeneralChunk(file, {});
        datafile::WriteOptionChunk(file, {});
        datafile::ParticleEmitters_AddChunk(file, emitters);
        datafile::ParticleSystems_AddChunk(file, systems);
        return Load(file);
    }
};

// An emitter record with a known region: centre 10 and width 4 span x from 8 to 12, and height 2
// spans y from -1 to 1 around the default centre. Mode 0 is a stream, which emits on updates, and
// mode 1 a burst.
datafile::EmitterRecord Template(const char* name, int32_t mode, float number)
{
    datafile::EmitterRecord e;
    e.name = name;
    e.mode = mode;
    e.number = number;
    e.centreX = 10;
    e.width = 4;
    e.height = 2;
    return e;
}

TEST_F(ParticleAssets, TheChunksGiveTemplatesTypesAndSystemsInTheirSlots)
{
    datafile::EmitterRecord stream = Template("a", 0, 2);
    // The top byte of a colour word is its alpha: 0x80 is 128, so alpha1 is 128 / 255, about
    // 0.502. The third word has 0 there and gives alpha3 = 0 although its lowest byte is set.
    stream.colours[0] = 0x80FF0000u;
    stream.colours[2] = 0x00000080u;
    stream.lifeMax = 30.9f;
    stream.speed[1] = 3;
    datafile::ParticleSystemRecord system;
    system.name = "ps_fire";
    system.xorigin = 4;
    system.drawOrder = 1;
    system.emitters = {2, 0, 7};
    // Emitter slot 1 and system slot 0 are empty, so the checks show that a gap keeps its place:
    // three emitter slots give two types, and ps_fire is found at index 1, not 0.
    ASSERT_TRUE(LoadGameWith({stream, std::nullopt, Template("b", 1, 5)}, {std::nullopt, system}));
    EXPECT_EQ(ParticleType_Count(), 2) << "an empty slot makes no type";
    EXPECT_EQ(ParticleEmitterAsset_Get(1), nullptr);
    const CParticleEmitter* a = ParticleEmitterAsset_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->xmin, 8.0f);
    EXPECT_EQ(a->xmax, 12.0f);
    EXPECT_EQ(a->ymin, -1.0f);
    const CParticleType* t = ParticleType_Get(a->parttype);
    EXPECT_EQ(t->color_mode, 2);
    EXPECT_EQ(t->color1, 0x80FF0000u);
    EXPECT_NEAR(t->alpha1, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(t->alpha3, 0.0f);
    EXPECT_EQ(t->life_max, 30);
    EXPECT_EQ(t->speed_max, 3.0f);
    EXPECT_FALSE(ParticleSystemAsset_Exists(0));
    ASSERT_TRUE(ParticleSystemAsset_Exists(1));
    EXPECT_EQ(ParticleSystemAsset_Find("ps_fire"), 1);

    // The last listed template is the system's emitter 0; index 7 names none.
    const int32_t id = ParticleSystemAsset_Get(1)->Instantiate(-1, true, nullptr, -1);
    const CParticleSystem* s = ParticleSystem_Find(id);
    ASSERT_EQ(s->emitters.size(), 2u);
    EXPECT_STREQ(s->emitters[0]->name, "a");
    EXPECT_STREQ(s->emitters[1]->name, "b");
    EXPECT_EQ(s->xorigin, 4.0f);
    EXPECT_FALSE(s->oldToNew);
    EXPECT_EQ(s->assetIndex, 1);
    EXPECT_EQ(s->emitters[0]->count, 0) << "a stream waits for the update";
    EXPECT_EQ(s->emitters[1]->count, 5) << "a burst without delay has emitted at once";
}

// Whole numbers stored as floats truncate without undefined conversions:
// NaN and values beyond the range give the processor's INT32_MIN.
TEST_F(ParticleAssets, FloatWordsBeyondTheRangeOfWholeNumbersLoad)
{
    datafile::EmitterRecord odd = Template("odd", 0, 1);
    odd.frame = 1e20f;
    odd.lifeMin = std::nanf("");
    // Truncation goes toward zero: -7.9 becomes -7, where rounding down would give -8.
    odd.lifeMax = -7.9f;
    ASSERT_TRUE(LoadGameWith({odd}, {}));
    const CParticleType* t = ParticleType_Get(ParticleEmitterAsset_Get(0)->parttype);
    EXPECT_EQ(t->frame, INT32_MIN);
    EXPECT_EQ(t->life_min, INT32_MIN);
    EXPECT_EQ(t->life_max, -7);
}

TEST_F(ParticleAssets, DamagedChunksFailTheLoadNamingTheChunk)
{
    struct Case {
        const char* what;
        std::function<void(datafile::DataFile&)> write;
        std::string error;
    };
    // The sizes in the messages follow from the words written, four bytes each: three words make
    // 12 bytes and two make 8. The count is reported unsigned, so -1 appears as 4294967295 and
    // fails the same size check as a count that is too large.
    const Case cases[] = {
        {"a count beyond the chunk", [](datafile::DataFile& f) { f.Add("PSEM").U32(0).I32(9).U32(0); },
         "PSEM: 9 records do not fit the chunk of 12 bytes"},
        {"a negative count", [](datafile::DataFile& f) { f.Add("PSYS").U32(0).I32(-1); },
         "PSYS: 4294967295 records do not fit the chunk of 8 bytes"},
        {"a record past the file", [](datafile::DataFile& f) { f.Add("PSEM").U32(0).I32(1).U32(0x7FFFFFF0u); },
         "PSEM 0: the emitter record lies outside the data file"},
        {"an emitter list past the file",
         [](datafile::DataFile& f) {
             // The label makes the record's own offset valid, so the check of the record passes
             // and the load gets as far as the sixth word, a list count of 1000 with no entries
             // behind it.
             const datafile::Label record = f.NewLabel();
             f.Add("PSYS").U32(0).I32(1).Offset(record).Mark(record).U32(0).U32(0).U32(0).U32(0).U32(0).I32(1000);
         },
         "PSYS 0: the emitter list lies outside the data file"},
        {"a name past the file",
         [](datafile::DataFile& f) {
             // Here the record and its empty emitter list are in order; only the first word, the
             // position of the name, points outside.
             const datafile::Label record = f.NewLabel();
             f.Add("PSYS").U32(0).I32(1).Offset(record).Mark(record).U32(0x7FFFFFF0u).U32(0).U32(0).U32(0).U32(0).I32(0);
         },
         "PSYS 0: the system's name lies outside the data file"},
    };
    for (const Case& c : cases) {
        datafile::DataFile file;
        datafile::WriteGeneralChunk(file, {});
        datafile::WriteOptionChunk(file, {});
        c.write(file);
        std::string error;
        EXPECT_FALSE(Load(file, &error)) << c.what;
        // The message is searched for with its heading and its closing newline, so it must match
        // as a whole line and not just as the start of a longer one.
        EXPECT_NE(error.find("Error on load\n" + c.error + "\n"), std::string::npos) << c.what << ": " << error;
        // TearDown runs once, after the last case, so each round releases what its failed load
        // left behind and resets the run for the next file.
        ParticleAsset_FreeAll();
        Runner_ReleaseGameData();
        TestRun_Reset(true);
    }
}

TEST_F(ParticleAssets, AnAssetBurstEmitsEachTemplateOnceIntoTheSystem)
{
    datafile::ParticleSystemRecord record;
    record.emitters = {0, 1};
    datafile::EmitterRecord off = Template("off", 0, 3);
    off.enabled = false;
    // The system lists templates 0 and 1 only; "c" is loaded but unlisted, so its 4 particles must
    // not turn up in the burst.
    ASSERT_TRUE(LoadGameWith({Template("a", 0, 2), off, Template("c", 0, 4)}, {record}));
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_BurstAsset(system, 100, 50, 0);
    const CParticleSystem* s = ParticleSystem_Find(system);
    ASSERT_EQ(s->emitters.size(), 2u) << "one container per template";
    EXPECT_EQ(s->emitters[0]->count, 0) << "the disabled template was listed last, so it fills emitter 0";
    // Template "a" is a stream, yet its 2 particles exist without any update: a burst emits the
    // template's number at once, whatever its mode.
    ASSERT_EQ(s->emitters[1]->count, 2);
    const CParticleStore& p = s->emitters[1]->particles;
    // The burst position is added to the template's region: 100 + 8 to 100 + 12 across, and 50 - 1
    // as the upper edge.
    EXPECT_GE(p.x[0], 108.0f);
    EXPECT_LE(p.x[0], 112.0f);
    EXPECT_GE(p.y[0], 49.0f);
    ConsoleCapture console;
    // The game has one system asset, index 0, so 5 names none and the complaint is expected on the
    // debug console.
    ParticleSystem_BurstAsset(system, 0, 0, 5);
    EXPECT_EQ(console.Debug(), "part_particles_burst :: particle system asset does not exist!\n");
}

RValue Real(double d) { return RealValue(d); }

struct Member {
    const char* name;
    RValue value;
};

// Builds a plain script struct and uses up the values passed in: each one is freed once it has
// been set. That lets calls nest inline, but a caller must not use or free a value afterwards. The
// result belongs to the caller, and freeing it covers everything nested in it.
RValue StructOf(std::vector<Member> members)
{
    RValue v;
    Value_InitUnset(&v);
    Value_NewStruct(&v);
    Struct_MakePlain(&v);
    for (Member& m : members) {
        v.obj->SetMemberValue(m.name, &m.value, VALUE_FLAGS_ALL);
        Value_Free(&m.value);
    }
    return v;
}

// Makes a script array with the items at indices 0, 1, 2 and so on. As with StructOf, the items
// are used up and the caller frees the result.
RValue ArrayOf(std::vector<RValue> items)
{
    RValue v;
    Value_InitUnset(&v);
    Array_MakeEmptyValue(&v, nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        Array_SetElement(&v, &items[i], nullptr, int32_t(i));
        Value_Free(&items[i]);
    }
    return v;
}

// The member's text, or "" when it is no string.
std::string TextOf(RValue* object, const char* name)
{
    const RValue* m = object->obj->FindMember(name);
    return m != nullptr && Value_Kind(m) == VALUE_STRING ? Value_GetStringText(m) : "";
}

using ParticleStructs = ParticleAssets;

TEST_F(ParticleStructs, AnEmptyStructMakesAnEmptyAssetAndItsInfo)
{
    RValue empty = StructOf({});
    const int32_t index = ParticleAsset_AddFromStruct(&empty);
    ASSERT_TRUE(ParticleSystemAsset_Exists(index));
    const CParticleSystemAsset* a = ParticleSystemAsset_Get(index);
    // The asset keeps the opposite of the script's flag: newToOld 0 here is read back below as
    // oldtonew 1, which is also the default for a struct without the key.
    EXPECT_EQ(a->newToOld, 0);
    EXPECT_TRUE(a->emitters.empty());
    RValue info;
    Value_InitUnset(&info);
    // The last argument says what the index means: false for an asset, true for a running system,
    // as the next test uses it.
    ParticleAsset_GetInfo(info, index, false);
    ASSERT_EQ(Value_Kind(&info), VALUE_OBJECT);
    EXPECT_EQ(TextOf(&info, "name"), "");
    EXPECT_EQ(Array_GetLength(info.obj->FindMember("emitters")), 0);
    EXPECT_EQ(info.obj->FindMember("oldtonew")->real, 1.0);
    Value_Free(&info);
    Value_Free(&empty);
}

TEST_F(ParticleStructs, EmittersKeepTheirOrderAndTheSystemRunsTheLastFirst)
{
    // 4294967295 does not fit a signed 32-bit integer, so the colour must be converted as unsigned
    // to arrive as 0xFFFFFFFF. life_min is left out on purpose and must keep a new type's default
    // of 100, even though that is above the life_max given.
    RValue type = StructOf({{"shape", Real(13)}, {"life_max", Real(40)}, {"color1", Real(4294967295.0)}});
    RValue value = StructOf({{"oldtonew", Real(0)},
                             {"emitters", ArrayOf({StructOf({{"name", TextValue("A")}, {"number", Real(0)}, {"parttype", type}}),
                                                   StructOf({{"name", TextValue("B")}, {"mode", Real(1)}, {"number", Real(3)}})})}});
    const int32_t index = ParticleAsset_AddFromStruct(&value);
    const CParticleSystemAsset* a = ParticleSystemAsset_Get(index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->newToOld, 1) << "a false oldtonew draws newest first";
    ASSERT_EQ(a->emitters.size(), 2u);
    // The asset itself keeps the order of the struct, A then B. Only the info struct and the
    // running system turn it round, so below B comes first and items[1] is A, the emitter of
    // number 0.
    EXPECT_STREQ(ParticleEmitterAsset_Get(a->emitters[0])->name, "A");
    const CParticleType* t = ParticleType_Get(ParticleEmitterAsset_Get(a->emitters[0])->parttype);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->shape, 13);
    EXPECT_EQ(t->life_max, 40);
    EXPECT_EQ(t->life_min, 100);
    EXPECT_EQ(t->color1, 0xFFFFFFFFu);
    EXPECT_EQ(t->color_mode, 2);
    EXPECT_EQ(ParticleEmitterAsset_Get(a->emitters[1])->parttype, 0) << "no parttype: type 0";

    RValue info;
    Value_InitUnset(&info);
    ParticleAsset_GetInfo(info, index, false);
    RValue* emitters = info.obj->FindMember("emitters");
    ASSERT_EQ(Array_GetLength(emitters), 2);
    EXPECT_EQ(TextOf(&emitters->arr->items[0], "name"), "B");
    EXPECT_EQ(Value_Kind(emitters->arr->items[1].obj->FindMember("parttype")), VALUE_OBJECT) << "an asset lists a type of number 0";
    Value_Free(&info);

    const int32_t system = a->Instantiate(-1, true, nullptr, -1);
    EXPECT_STREQ(ParticleSystem_Find(system)->emitters[0]->name, "B");
    // The info was freed above, so it has to be initialised again before it can receive another
    // result.
    Value_InitUnset(&info);
    ParticleAsset_GetInfo(info, system, true);
    emitters = info.obj->FindMember("emitters");
    ASSERT_EQ(Array_GetLength(emitters), 2);
    EXPECT_EQ(Value_Kind(emitters->arr->items[1].obj->FindMember("parttype")), VALUE_UNDEFINED)
        << "a running emitter of number 0 shows no type";
    Value_Free(&info);
    Value_Free(&value);
}

TEST_F(ParticleStructs, BadKeysAreReportedAfterEverythingMadeIsReleased)
{
    // The expected texts are written for emitters[0]. The loop puts the bad struct second, behind
    // a good one, and changes the index to match, so that each failure happens when something has
    // already been made.
    struct Case {
        const char* key;
        RValue value;
        std::string error;
    };
    std::vector<Case> cases;
    // The whole part of 0.5 is 0, a valid mode, so the check has to look at the number before
    // truncation; the message shows it truncated.
    cases.push_back({"mode", Real(0.5), "particle_add emitters[0].mode invalid value (0) needs to be a valid particle emitter mode constant"});
    cases.push_back({"delay_unit", Real(2), "particle_add emitters[0].delay_unit invalid value (2) needs to be a valid time source unit constant"});
    cases.push_back({"xmin", TextValue("left"), "particle_add emitters[0].xmin invalid type (string) needs to be a number"});
    cases.push_back({"relative", TextValue("yes"), "particle_add emitters[0].relative invalid type (string) needs to be a bool"});
    cases.push_back({"parttype", TextValue("t"), "particle_add emitters[0].parttype invalid type (string) needs to be a particle type ref or a struct"});
    // 14 is one above the shape 13 that the test before accepts. A fault inside a nested struct
    // lengthens the path in the message to parttype.shape.
    cases.push_back({"parttype", StructOf({{"shape", Real(14)}}),
                     "particle_add emitters[0].parttype.shape invalid value (14) needs to be a valid particle shape constant"});
    cases.push_back({"parttype", StructOf({{"additive", TextValue("no")}}),
                     "particle_add emitters[0].parttype.additive invalid type (string) needs to be a bool"});
    RValue good = StructOf({});
    const int32_t first = ParticleAsset_AddFromStruct(&good);
    int32_t last = first;
    for (Case& c : cases) {
        // Type slots from this count upwards were added by the failing call, and none of them may
        // still hold a type afterwards.
        const int32_t typesBefore = ParticleType_Count();
        // StructOf uses up c.value, so a case can run only once and its value goes when this
        // struct is freed.
        RValue value = StructOf({{"emitters", ArrayOf({StructOf({{"name", TextValue("ok")}}), StructOf({{c.key, c.value}})})}});
        // The message names the second emitter.
        std::string expected = c.error;
        expected.replace(expected.find("[0]"), 3, "[1]");
        // Cleared in each round so that the flag cannot carry over from one case's error into the
        // next call.
        g_ErrorQuitting = false;
        EXPECT_EQ(ErrorMessage(ScriptError_Capture([&] { ParticleAsset_AddFromStruct(&value); })), expected) << c.key;
        // The good assets have no emitters, so slot 0 could only be filled by the "ok" emitter of
        // the failed call.
        EXPECT_EQ(ParticleEmitterAsset_Get(0), nullptr) << "the first emitter went with the call";
        for (int32_t t = typesBefore; t < ParticleType_Count(); ++t) EXPECT_FALSE(ParticleType_Exists(t)) << c.key;
        Value_Free(&value);
        last = ParticleAsset_AddFromStruct(&good);
        EXPECT_EQ(ParticleSystemAsset_Get(last - 1), nullptr) << "the failed call's entry stays empty";
    }
    // Each round takes two indices, one for the failed call and one for the good asset after it:
    // with 7 cases, last is first + 14.
    EXPECT_EQ(last, first + 2 * int32_t(cases.size()));
    Value_Free(&good);
}

TEST_F(ParticleStructs, ADeletedAssetsRunningSystemsStopEmittingItsTypes)
{
    RValue value = StructOf({{"emitters", ArrayOf({StructOf({{"mode", Real(0)}, {"number", Real(1)}, {"parttype", StructOf({})}})})}});
    const int32_t index = ParticleAsset_AddFromStruct(&value);
    Value_Free(&value);
    const int32_t system = ParticleSystemAsset_Get(index)->Instantiate(-1, true, nullptr, -1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 1);
    ParticleAsset_Delete(index);
    EXPECT_FALSE(ParticleSystemAsset_Exists(index));
    // The deletion frees the type's index, and a new type may be given the same one. An emitter
    // still holding the old index would then emit this unrelated type, and the count below would
    // be 2 instead of 1.
    const int32_t reused = ParticleType_Create();
    ParticleSystem_Update(system);
    EXPECT_TRUE(ParticleSystem_Exists(system)) << "the running system stays";
    EXPECT_EQ(ParticleSystem_CountParticles(system), 1) << "the old particle lives on, and no particle of type " << reused << " is made";
}

} // namespace particle_assets_test
