/*
 * Unpacks the run-length coded cells of tile maps, resizes their grids, and builds and frees the
 * tile blocks of the old tile map elements. Tilemap_EnsureUnpacked turns an element's packed bytes
 * into a cell array through Tilemap_UnpackCells and then drops the packed pointer, so the work is
 * done once. Tilemap_Resize goes through it first, because unpacking depends on the element's old
 * size.
 */
#include <algorithm>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"

// As set here, the mask removes the top bit of a cell: 0x80000005 becomes 0x00000005 in
// Tilemap_EffectiveWord.
uint32_t g_TileMask = 0x7FFFFFFF;

namespace {

// The top bit of a control byte tells a repeated word from a run of separate words; the other
// seven bits hold the length.
constexpr uint8_t kRepeatRun = 0x80;
constexpr uint8_t kRunLength = 0x7F;

uint32_t ReadWord(const uint8_t* at)
{
    // Copied bytewise because a word follows a one-byte control and may stand at any address.
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

} // namespace

void Tilemap_UnpackCells(const uint8_t* in, uint32_t available, uint32_t* out, int32_t n)
{
    // The runs come from the data file: a run of 0x00 bytes or a short block
    // must not take the reader past the room data.
    const uint8_t* const end = in + available;
    int32_t remaining = n;
    int32_t written = 0;
    while (remaining > 0 && in < end) {
        const uint8_t control = *in++;
        // Control 0x83 gives 3 + 1 = 4 copies of one word and takes 5 bytes in all; control 0x03
        // copies 3 separate words and takes 13. Control 0x00 writes nothing, and the loop still
        // ends because a byte was used up.
        int32_t k = control & kRunLength;
        if ((control & kRepeatRun) != 0) {
            ++k;
            if (end - in < 4) break;
            const uint32_t word = ReadWord(in);
            in += 4;
            for (int32_t i = 0; i < k && written < n; ++i) out[written++] = word;
        } else {
            // A block that ends early gives up the whole words it still has: with k = 5 and 11
            // bytes left, 2 words are copied.
            const int32_t whole = int32_t(std::min<ptrdiff_t>(k, (end - in) / 4));
            for (int32_t i = 0; i < whole && written < n; ++i) out[written++] = ReadWord(in + 4 * i);
            in += 4 * whole;
            if (whole < k) {
                remaining -= whole;
                break;
            }
        }
        remaining -= k;
    }
    // Cells that no run reached are set to 0, so the caller's array has no uninitialised part.
    std::fill(out + written, out + n, 0u);
    // The difference can go both ways. A short block leaves remaining positive; a last run that
    // overshoots leaves it negative, as with n = 10 and one run of 12, reported as got 12 expected
    // 10 although only 10 cells were written.
    if (remaining != 0) g_OutputConsole.Output("size mismatch got %d expected %d - sz=%d\n", n - remaining, n, remaining);
}

void Tilemap_EnsureUnpacked(CLayerTilemapElement* element)
{
    if (element->m_cells != nullptr || element->m_packedCells == nullptr) return;
    const int32_t count = element->m_width * element->m_height;
    // At least one word is allocated even for an empty map, so that m_cells can mark the element
    // as unpacked.
    auto* cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(std::max(count, 1))));
    Tilemap_UnpackCells(element->m_packedCells, element->m_packedBytes, cells, count);
    element->m_cells = cells;
    element->m_packedCells = nullptr;
    element->m_packedBytes = 0;
}

void Tilemap_Resize(CLayerTilemapElement* element, int32_t width, int32_t height)
{
    if (width == element->m_width && height == element->m_height) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // This must come before the size changes, since the number of packed cells is the old width
    // times the old height.
    Tilemap_EnsureUnpacked(element);
    auto* cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(width) * size_t(height)));
    std::fill(cells, cells + size_t(width) * size_t(height), 0u);
    if (element->m_cells != nullptr) {
        const int32_t rows = std::min(height, element->m_height);
        const int32_t columns = std::min(width, element->m_width);
        // Rows are copied one by one because the row length changes. Going from 4x3 to 6x2 copies
        // 2 rows of 4 cells and leaves the last 2 columns at 0.
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(cells + size_t(r) * size_t(width), element->m_cells + size_t(r) * size_t(element->m_width), sizeof(uint32_t) * size_t(columns));
    }
    MEM_FREE(element->m_cells);
    element->m_cells = cells;
    element->m_width = width;
    element->m_height = height;
}

uint32_t Tilemap_EffectiveWord(const CLayerTilemapElement* element, uint32_t cell) { return cell & element->m_dataMask & g_TileMask; }

void Layer_BuildTileBlocks(CRoom*, CLayer*, CLayerOldTilemapElement* element)
{
    // The table: a count, a pointer to each record, then the records.
    if (element->m_tileTable == nullptr) return;
    int32_t count;
    std::memcpy(&count, element->m_tileTable, sizeof count);
    element->m_tileCount = count;
    // The count is an int32_t but takes up a pointer-sized slot, so on a 64-bit platform the
    // record pointers start at byte 8.
    auto* const* records = reinterpret_cast<CLayerTileEntry* const*>(static_cast<uint8_t*>(element->m_tileTable) + sizeof(void*));
    for (int32_t i = 0; i < count; ++i) {
        // A new block is linked to the end of the chain whenever the index reaches a multiple of
        // kTilesPerBlock, so the last block is the one with room.
        if (i % kTilesPerBlock == 0) {
            CLayerTileBlock* block = Layer_NewTileBlock();
            block->prev = element->m_lastBlock;
            (element->m_lastBlock != nullptr ? element->m_lastBlock->next : element->m_firstBlock) = block;
            element->m_lastBlock = block;
            ++element->m_blockCount;
        }
        CLayerTileBlock* block = element->m_lastBlock;
        block->tiles[block->count++] = *records[i];
    }
}

void Layer_FreeTileBlocks(CLayerOldTilemapElement* element)
{
    for (CLayerTileBlock* block = element->m_firstBlock; block != nullptr;) {
        // The next pointer is read before the block that holds it is freed.
        CLayerTileBlock* next = block->next;
        Layer_FreeTileBlock(block);
        block = next;
    }
    element->m_firstBlock = element->m_lastBlock = nullptr;
    element->m_blockCount = 0;
}
