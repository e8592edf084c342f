#include "FuzzSeeds.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "datafile/Audio.h"
#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Objects.h"
#include "datafile/Particles.h"
#include "datafile/RoomLayers.h"
#include "datafile/Rooms.h"
#include "datafile/Sequences.h"
#include "datafile/Sprites.h"
#include "datafile/TimeLines.h"
#include "qnlasm/LayoutShapes.h"
#include "qnlasm/QnlAsm.h"
#include "code/vm/VM_Format.h"
#include "zbal/WavWriter.h"

namespace {

void AddMinimalGame(datafile::DataFile& file, uint32_t rooms)
{
    datafile::GeneralChunk general;
    for (uint32_t i = 0; i < rooms; ++i) general.roomOrder.push_back(i);
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, {});
}

// Assembled texts as bound code: block i is entry i, named names[i].
void AddCode(datafile::DataFile& file, const std::vector<std::string>& texts, const std::vector<std::string>& names)
{
    qnlasm::Names binding;
    binding.bindAtLoad = true;
    binding.stringPool = [&file](const std::string& text) { return file.StringIndex(text); };
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<datafile::CodeReference>> references;
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < texts.size(); ++i) {
        const qnlasm::Program program = qnlasm::Assemble(texts[i], binding);
        blocks.push_back(program.code);
        std::vector<datafile::CodeReference>& refs = references.emplace_back();
        for (const qnlasm::Reference& r : program.references) refs.push_back({uint32_t(r.offset), r.name, r.isFunction});
        entries.push_back({names[i], int(i), 1, 0, 0});
    }
    datafile::WriteBoundCode(file, blocks, entries, references, 1);
}

// The SCPT chunk: each script's name and code index (-1: no code).
void AddScripts(datafile::DataFile& file, const std::vector<std::pair<std::string, int32_t>>& scripts)
{
    datafile::Chunk& chunk = file.Add("SCPT");
    chunk.U32(uint32_t(scripts.size()));
    std::vector<datafile::Label> records;
    for (size_t i = 0; i < scripts.size(); ++i) chunk.Offset(records.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < scripts.size(); ++i) chunk.Mark(records[i]).String(scripts[i].first).U32(uint32_t(scripts[i].second));
}

// Objects with events, a time line, a room with instances, scripts and a
// global script: every reader of the load path has something to read.
std::vector<uint8_t> FullGame()
{
    datafile::DataFile file;
    AddMinimalGame(file, 1);
    AddCode(file,
            {"push.i 6\npush.i 7\nmul.i.i\nconv.i.v\npop.v.v $answer$ {imm=-5 noindex}\nexit.i\n",
             "push.s \"hello\"\npopz.v\nexit.i\n", "push.i 1\nconv.i.v\nret.v\n"},
            {"qnl_GlobalScript_go", "qnl_Object_obj_a_Create_0", "qnl_Script_scr_one"});
    file.Add("GLOB").U32(1).U32(0);
    AddScripts(file, {{"scr_one", 2}});
    datafile::ObjectRecord a;
    a.name = "obj_a";
    a.events = {{0, 0, 1}, {3, 0, -1}};
    datafile::ObjectRecord b;
    b.name = "obj_b";
    b.parent = 0;
    datafile::Objects_AddChunk(file, {a, b}, 9);
    datafile::TimeLines_AddChunk(file, {datafile::TimeLineRecord{"tl_a", {{0, 1}, {5, -1}}}});
    // A sequence with a key of a parameter track that embeds a curve, a
    // sub-track, a link, message events and a moment; and the curve chunk.
    const datafile::CurveRecord curve{"curve_a", {{"c", 1, 4, {{0, 0}, {0.5f, 1}, {1, 0}}}}};
    datafile::Curves_AddChunk(file, {curve});
    datafile::SequenceAsset sequence;
    datafile::SequenceTrackAsset graphic;
    graphic.tags = {{datafile::kTagLink, 5}, {datafile::kTagInvisible}};
    graphic.keyframes = {{0, 30, false, false, {{0, {datafile::Word(0)}, std::nullopt}}}};
    datafile::SequenceTrackAsset real;
    real.model = "QNRealTrack";
    real.interpolation = 1;
    real.ownCurves = {{"QNAnimCurve", curve}};
    real.keyframes = {{0, 60, true, false, {{0, {datafile::Real(1), datafile::Word(1), datafile::Word(-1)}, curve}}}};
    graphic.subTracks = {real};
    sequence.tracks = {graphic};
    sequence.messages = {{10, 0, false, false, {{0, {datafile::Word(1), datafile::Text("hello")}, std::nullopt}}}};
    sequence.moments = {{20, 0, false, false, {{0, {datafile::Word(1), datafile::Text("scr_one")}, std::nullopt}}}};
    sequence.eventFunctions = {{3, "scr_one"}};
    datafile::Sequences_AddChunk(file, {sequence});
    datafile::RoomRecord room;
    room.instances = {{}, {.x = 10, .objectIndex = 1, .id = 100002}};
    room.creationOrder = std::vector<int32_t>{100001, 100002};
    // A layer of each kind the room reader follows lists for.
    datafile::LayerRecord instances;
    instances.instances = {100001, 100002};
    datafile::LayerRecord assets;
    assets.id = 2;
    assets.type = 3;
    assets.sprites = {datafile::LayerSprite{}};
    assets.tiles = {datafile::LayerTile{}};
    assets.sequences = {datafile::LayerSprite{}};
    assets.particleSystems = {datafile::LayerParticleSystem{}};
    room.layerList = true;
    room.layers = {instances, assets};
    room.sequences = std::vector<int32_t>{0};
    datafile::Rooms_AddChunk(file, {room});
    datafile::ParticleEmitters_AddChunk(file, {datafile::EmitterRecord{}, std::nullopt});
    datafile::ParticleSystems_AddChunk(file, {datafile::ParticleSystemRecord{.emitters = {0, 1}}});
    return file.Build();
}

// Every record that names code, each form of it: the global scripts and the
// game-end list, an object's events, time-line moments, a room's creation
// code and its instances' creation and pre-creation codes, with "no code"
// (-1) beside each.
std::vector<uint8_t> CodeRecordsGame()
{
    datafile::DataFile file;
    AddMinimalGame(file, 1);
    const std::string store = "push.i 1\nconv.i.v\npop.v.v $seen$ {imm=-5 noindex}\nexit.i\n";
    AddCode(file, {store, "push.s \"event\"\npopz.v\nexit.i\n", "push.i 2\nconv.i.v\nret.v\n", store, store, store, "exit.i\n"},
            {"qnl_GlobalScript_setup", "qnl_Object_obj_code_Step_0", "qnl_Script_scr_two", "qnl_Room_rm_code_Create", "qnl_RoomCC_rm_code_0",
             "qnl_RoomPC_rm_code_0", "qnl_GameEnd_end"});
    file.Add("GLOB").U32(2).U32(0).U32(0xFFFFFFFFu);
    file.Add("QNEN").U32(2).U32(6).U32(0xFFFFFFFFu);
    AddScripts(file, {{"scr_two", 2}, {"scr_none", -1}});
    datafile::ObjectRecord object;
    object.name = "obj_code";
    object.events = {{0, 0, 1}, {3, 0, 1}, {3, 1, -1}, {8, 0, 1}, {7, 10, 1}};
    datafile::Objects_AddChunk(file, {object}, 9);
    datafile::TimeLines_AddChunk(file, {datafile::TimeLineRecord{"tl_code", {{0, 1}, {1, -1}, {30, 2}}}});
    datafile::RoomRecord room;
    room.name = "rm_code";
    room.creationCode = 3;
    room.instances = {{.creationCode = 4, .preCreationCode = 5}, {.x = 8, .id = 100002}};
    room.creationOrder = std::vector<int32_t>{100001, 100002};
    datafile::Rooms_AddChunk(file, {room});
    return file.Build();
}

// Global scripts that hand a method of a script to each kind of built-in
// that calls a function (a JSON filter, the array family, a struct walk),
// then call a method of a script without code: the runtime error ends the
// start as the games' own tests see it.
std::vector<uint8_t> CallbackGame()
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    const std::string undefined = "call.i @@NewQNLArray@@ {imm=0}\ncall.i array_first {imm=1}\n";
    const auto method = [&](const std::string& script) {
        return "push.s \"" + script + "\"\nconv.s.v\ncall.i asset_get_index {imm=1}\n" + undefined + "call.i method {imm=2}\npop.v.v $f$ {imm=-5 noindex}\n";
    };
    const std::string f = "push.g.v $f$ {imm=-5}\n";
    const std::string array = "push.i 2\nconv.i.v\npush.i 1\nconv.i.v\ncall.i @@NewQNLArray@@ {imm=2}\n";
    const std::string uses = f + "push.b false\nconv.b.v\n" + array + "call.i json_stringify {imm=3}\npopz.v\n" + f + array +
                             "call.i array_map {imm=2}\npopz.v\n" + f + array + "call.i array_foreach {imm=2}\npopz.v\n" + f +
                             R"(push.s "{"a":1}")" "\nconv.s.v\ncall.i json_parse {imm=1}\ncall.i struct_foreach {imm=2}\npopz.v\n" +
                             "call.i @@NewQNLArray@@ {imm=0}\n" + f + "call.i method_call {imm=2}\npopz.v\n";
    const std::string filter = "push.i -13\npush.v $unknown$ {id=0 noindex}\nret.v\n";
    AddCode(file, {method("scr_filt") + uses + "exit.i\n", method("scr_none") + uses + "exit.i\n", filter},
            {"qnl_GlobalScript_callbacks", "qnl_GlobalScript_codeless", "qnl_Script_scr_filt"});
    file.Add("GLOB").U32(2).U32(0).U32(1);
    AddScripts(file, {{"scr_filt", 2}, {"scr_none", -1}});
    return file.Build();
}

// A game whose one global script runs `code`.
std::vector<uint8_t> GlobalScriptGame(const std::string& code)
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    AddCode(file, {code}, {"qnl_GlobalScript_walk"});
    file.Add("GLOB").U32(1).U32(0);
    return file.Build();
}

// push.i 1, doubled to 32768 ints and then grown by 32768 more `more` times.
std::string DeepIntStack(int more)
{
    std::string code = "push.i 1\n";
    for (int k = 0; k < 15; ++k) code += "dup.i {imm=" + std::to_string((1 << k) - 1) + "}\n";
    for (int j = 0; j < more; ++j) code += "dup.i {imm=0x7FFF}\n";
    return code;
}

// Two shapes of code that once made the stack-layout walk take minutes: an
// error raised over 229,376 ints (the unwinder's walk built the layout by
// inserting each entry at its front), and swaps of 2,062 values (each
// checked its entries for a value copied twice against all the others).
std::vector<uint8_t> DeepStackErrorGame() { return GlobalScriptGame(DeepIntStack(6) + "push.g.v $missing$ {imm=-5}\npopz.v\nexit.i\n"); }

std::vector<uint8_t> ManySwapsGame()
{
    std::string code = "push.i 1\nconv.i.v\n";
    for (int k = 0; k < 11; ++k) code += "dup.v {imm=" + std::to_string((1 << k) - 1) + "}\n";
    code += "dup.v {imm=13}\n";
    for (int i = 0; i < 900; ++i) code += "dup.v {imm=0xFFFF}\n";
    return GlobalScriptGame(code + "exit.i\n");
}

// The audio chunks with each kind of slot: a WAV sound of the data file, a
// streamed sound, a sound of a second group, empty slots and an entry
// without an image.
// The bytes of a small archive: a deflated entry in a folder and a stored
// one, made where the seeds go and removed again.
std::vector<uint8_t> SmallArchive(const std::string& folder)
{
    const std::string path = folder + "/.archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return {};
    static const char kText[] = "unpacked unpacked unpacked";
    zip_file_add(archive, "a/b.txt", zip_source_buffer(archive, kText, sizeof kText - 1, 0), 0);
    const zip_int64_t stored = zip_file_add(archive, "c.bin", zip_source_buffer(archive, kText, 4, 0), 0);
    if (stored >= 0) zip_set_file_compression(archive, zip_uint64_t(stored), ZIP_CM_STORE, 0);
    if (zip_close(archive) != 0) zip_discard(archive);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// A global script that writes an archive into a buffer byte by byte, saves
// it and unpacks it in both forms: the archive's fields become constants
// of the code for the fuzzer to change.
std::vector<uint8_t> UnzipGame(const std::vector<uint8_t>& archive)
{
    std::string code = "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i buffer_create {imm=3}\npop.v.v $b$ {imm=-5 noindex}\n";
    for (const uint8_t byte : archive)
        code += "push.i " + std::to_string(byte) + "\nconv.i.v\npush.i 1\nconv.i.v\npush.g.v $b$ {imm=-5}\ncall.i buffer_write {imm=3}\npopz.v\n";
    code += "push.s \"fuzz.zip\"\nconv.s.v\npush.g.v $b$ {imm=-5}\ncall.i buffer_save {imm=2}\npopz.v\n";
    for (const char* call : {"zip_unzip", "zip_unzip_async"})
        code += std::string("push.s \"unz\"\nconv.s.v\npush.s \"fuzz.zip\"\nconv.s.v\ncall.i ") + call + " {imm=2}\npopz.v\n";
    return GlobalScriptGame(code + "exit.i\n");
}

std::vector<uint8_t> AudioGame()
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}, std::nullopt, datafile::AudioGroupRecord{"audiogroup_music", "audiogroup2.dat"}});
    datafile::SoundRecord wav{.name = "snd_wav", .duration = 0.01f};
    datafile::SoundRecord streamed{.name = "snd_stream", .kind = 100, .fileName = "music.ogg"};
    datafile::SoundRecord grouped{.name = "snd_grouped", .kind = 102, .group = 2};
    datafile::Sounds_AddChunk(file, {wav, std::nullopt, streamed, grouped});
    const WavFormat mono{1, 48000, 16, false};
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(mono, 960);
    std::vector<uint8_t> image(header.begin(), header.end());
    image.resize(image.size() + 960, 0x10);
    datafile::AudioData_AddChunk(file, {image, std::nullopt});
    return file.Build();
}

// A skeleton sprite of one registered page: whole, and with a text that
// breaks once the page's record is made (its failed load once kept that
// record) or a skeleton text that stops early.
constexpr char kSkeletonAtlas[] = "page.png\nsize: 8, 4\nbody\n  xy: 0, 0\n  size: 8, 4\n";
constexpr char kSkeletonJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {"s": {"body": {"width": 8, "height": 4}}}}]})";

std::vector<uint8_t> SkeletonGame(const std::string& atlas, const std::string& json)
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    datafile::SpriteRecord sprite;
    sprite.name = "spr_skel";
    sprite.version = 3;
    sprite.kind = 2;
    sprite.skeleton = datafile::SkeletonPayload{.json = json, .atlas = atlas, .pages = {{8, 4, 0}}};
    datafile::Sprites_AddChunk(file, {sprite}, {});
    return file.Build();
}

std::vector<uint8_t> MinimalGame()
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    return file.Build();
}

// A one-room game whose window word (width or height) holds the value.
std::vector<uint8_t> WindowWordGame(bool width, uint32_t value)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    (width ? general.windowWidth : general.windowHeight) = value;
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, {});
    datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
    return file.Build();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The words carry no references of their own: a call.i whose operand is
// one of these markers (as the seeds write them) calls the built-in of that
// name, bound at load like any reference.
constexpr const char* kMarkedBuiltins[] = {"@@try_hook@@", "@@throw@@", "@@try_unhook@@"};
constexpr uint32_t kBuiltinMarker = 0x7E5EED00u;

std::vector<datafile::CodeReference> MarkedCalls(const std::vector<uint8_t>& words)
{
    std::vector<datafile::CodeReference> references;
    for (size_t at = 0; at + 4 <= words.size();) {
        uint32_t word = 0;
        std::memcpy(&word, &words[at], 4);
        const size_t length = size_t(VM_InstructionLength(word));
        if (VM_OpcodeByte(word) == VM_OP_CALL && length == 8 && at + 8 <= words.size()) {
            uint32_t operand = 0;
            std::memcpy(&operand, &words[at + 4], 4);
            for (uint32_t k = 0; k < std::size(kMarkedBuiltins); ++k)
                if (operand == kBuiltinMarker + k) references.push_back({uint32_t(at), kMarkedBuiltins[k], true});
        }
        at += length;
    }
    return references;
}

} // namespace

std::vector<uint8_t> FuzzSeeds_GameWithGlobalScript(const std::vector<uint8_t>& words)
{
    datafile::DataFile file;
    AddMinimalGame(file, 0);
    // Bound code brings the variable and function chunks: with names loaded
    // an interpreter error unwinds as the script exception, which the load
    // path reports, instead of ending the process.
    datafile::WriteBoundCode(file, {words}, {{"qnl_GlobalScript_fuzz", 0, 4, 2, 0}}, {MarkedCalls(words)}, 1);
    file.Add("GLOB").U32(1).U32(0);
    file.StringIndex("fuzz string");
    return file.Build();
}

namespace {

// The window words at the edges a damaged file reaches: zero, -1 and the
// largest int32.
bool WriteWindowWordSeeds(const std::string& folder)
{
    for (const bool width : {true, false}) {
        for (const uint32_t value : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            const std::string name = folder + "/window_" + (width ? "width_" : "height_") + std::to_string(int32_t(value)) + ".win";
            if (!WriteFile(name, WindowWordGame(width, value))) return false;
        }
    }
    return true;
}

} // namespace

bool FuzzSeeds_Write(const std::string& folder)
{
    return WriteWindowWordSeeds(folder) && WriteFile(folder + "/minimal.win", MinimalGame()) && WriteFile(folder + "/full.win", FullGame()) &&
           WriteFile(folder + "/audio.win", AudioGame()) && WriteFile(folder + "/code_records.win", CodeRecordsGame()) &&
           WriteFile(folder + "/callbacks.win", CallbackGame()) && WriteFile(folder + "/deep_stack_error.win", DeepStackErrorGame()) &&
           WriteFile(folder + "/many_swaps.win", ManySwapsGame()) &&
           WriteFile(folder + "/skeleton.win", SkeletonGame(kSkeletonAtlas, kSkeletonJson)) &&
           WriteFile(folder + "/skeleton_broken_atlas.win", SkeletonGame(std::string(kSkeletonAtlas) + "wrong: 1\n", kSkeletonJson)) &&
           WriteFile(folder + "/skeleton_broken_json.win", SkeletonGame(kSkeletonAtlas, R"({"bones": [)")) &&
           WriteFile(folder + "/unzip.win", UnzipGame(SmallArchive(folder)));
}

bool FuzzSeeds_WriteBytecode(const std::string& folder)
{
    qnlasm::Names names;
    for (uint32_t k = 0; k < std::size(kMarkedBuiltins); ++k) names.functions[kMarkedBuiltins[k]] = int32_t(kBuiltinMarker + k);
    constexpr qnlasm::LayoutShape kShapes[] = {qnlasm::LayoutShape::Diamonds, qnlasm::LayoutShape::SwappedDiamonds,
                                               qnlasm::LayoutShape::DeepDiamonds, qnlasm::LayoutShape::BackEdges,
                                               qnlasm::LayoutShape::NestedTries};
    for (qnlasm::LayoutShape shape : kShapes) {
        // Every string is the fuzz game's one string, index 0 of its table
        // as of the assembler's own list.
        std::string thrown = qnlasm::LayoutShapeText(shape, 40, "push.s \"fuzz string\"\nconv.s.v\n", "");
        thrown.replace(thrown.find("\"thrown\""), 8, "\"fuzz string\"");
        const qnlasm::Program program = qnlasm::Assemble(thrown, names);
        if (!WriteFile(folder + "/" + qnlasm::LayoutShapeName(shape) + ".code", program.code)) return false;
    }
    return true;
}
