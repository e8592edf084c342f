// The rollback core's two costs per frame: the session's checksum of a
// saved state, against zlib's adler32 over the same block, and a whole
// state written and read back.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "BenchObjects.h"
#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/ObjectBase.h"
#include "multiplayer/Rollback_Serialize.h"
#include "multiplayer/lib/sync.h"
#include "multiplayer/rollback_deserialize.h"
#include "platform/MemoryManager.h"

namespace {

constexpr size_t kChecksumBlock = 1 << 20;

// The multiplier runs through all 256 byte values and then repeats; the shifted term adds one more
// every 512 bytes so that the block is not one short pattern over and over. Byte 511 is 125, while
// byte 512 is 0 + 1 = 1.
std::vector<uint8_t> ChecksumBlock()
{
    std::vector<uint8_t> block(kChecksumBlock);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 131 + (i >> 9));
    return block;
}

void BM_SyncChecksum(benchmark::State& state)
{
    const std::vector<uint8_t> block = ChecksumBlock();
    for (auto _ : state) benchmark::DoNotOptimize(Sync_Checksum(block.data(), block.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_SyncChecksum);

void BM_ZlibAdler32(benchmark::State& state)
{
    const std::vector<uint8_t> block = ChecksumBlock();
    // The 1 is the value an adler32 starts from, so each pass sums the block afresh instead of
    // carrying on from the last.
    for (auto _ : state) benchmark::DoNotOptimize(adler32(1, block.data(), uInt(block.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_ZlibAdler32);

// 500 managed instances of ten variables each: seven reals, a string, an
// array of eight reals and one struct that all of them share.
struct RollbackBenchRoom {
    RollbackBenchRoom()
    {
        datafile::ObjectRecord managed;
        managed.name = "obj_bench_managed";
        managed.managed = true;
        objects = Bench_LoadObjects({managed});
        g_RunRoom = &room;
        // Made once, outside the loop, so that all 500 instances refer to one and the same struct.
        ZBObjectBase* shared = ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        shared->SetMemberReal("bench_shared_hp", 10, VALUE_FLAGS_ALL);
        RValue sharedValue;
        Value_InitObject(&sharedValue, shared);
        const double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int32_t i = 0; i < 500; ++i) {
            auto* instance = new CInstance(float(i), float(i % 7), 300000 + i, 0, true);
            // Index 0 is the single managed record loaded above, so the objects must be loaded
            // before this loop.
            instance->SetObjectIndex(0, true);
            InstanceIdMap_Insert(instance);
            room.m_Active.Append(instance);
            // The values differ between instances and variables: instance 3 holds 1.5 in
            // bench_real0 and 7.5 in bench_real6.
            for (int32_t v = 0; v < 7; ++v)
                instance->SetMemberReal(("bench_real" + std::to_string(v)).c_str(), i * 0.5 + v, VALUE_FLAGS_ALL);
            instance->SetMemberString("bench_name", "instance", VALUE_FLAGS_ALL);
            // Unlike the struct, the array is built anew for each instance.
            RValue array;
            Value_InitUndefined(&array);
            Array_CreateFromReals(&array, eight, 8);
            instance->SetMemberValue("bench_list", &array, VALUE_FLAGS_ALL);
            Value_Free(&array);
            instance->SetMemberValue("bench_shared", &sharedValue, VALUE_FLAGS_ALL);
            made.push_back(instance);
        }
    }
    ~RollbackBenchRoom()
    {
        // The ids leave the map first, while the instances still exist; Bench_ReleaseRoom is
        // handed them afterwards.
        for (CInstance* instance : made) InstanceIdMap_Remove(instance);
        Bench_ReleaseRoom(room, made);
    }

    std::vector<uint8_t> objects;
    CRoom room;
    std::vector<CInstance*> made;
};

void BM_RollbackSaveLoad(benchmark::State& state)
{
    RollbackBenchRoom world;
    for (auto _ : state) {
        // A new buffer each pass starts at 128 bytes, so its growth is part of the time measured.
        IBuffer buffer(128, BUFFER_GROW, 1);
        int32_t* idList = nullptr;
        int32_t idListLength = 0;
        int32_t count = 0;
        // The writer sets idList, which this loop must free, and gives its length in bytes, four
        // to an id.
        RollbackState_WriteInstances(&buffer, &idList, &idListLength, &count);
        // The length is what was written, not what the buffer has grown to.
        IBuffer in(buffer.m_pAlignedData, int32_t(buffer.m_Position), BUFFER_FIXED, 1, false);
        benchmark::DoNotOptimize(RollbackState_ReadInstances(&in, idList, idListLength));
        MemoryManager_Free(idList);
    }
}
BENCHMARK(BM_RollbackSaveLoad)->Unit(benchmark::kMicrosecond);

} // namespace
