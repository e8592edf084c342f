// Rooms from text, one file per room named "<index>_<name>.room":
//
//   size W H                 the room's size in pixels
//   view W H                 view 0 on, W x H, ported to the same size
//   colour RRGGBB            a background colour layer behind everything
//   tiles NAME DEPTH         a tile layer; grid lines follow until "end":
//                            '.' empty, '#' stone, '=' grass-topped stone,
//                            '^' spikes, one character per 16-pixel tile
//   instances NAME DEPTH     an instance layer; lines until "end":
//                            OBJECT X Y [scale=SX,SY] [precreate=FUNCTION]
//
// Lines starting "//" are comments; blank lines are skipped. Every name must exist: an unknown
// object or a function the module lacks stops the generation.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "wendrake/Rooms.h"

namespace wendrakegen {

namespace {

constexpr int32_t kCellPixels = 16;
constexpr uint32_t kFirstInstanceId = 100001;

// Gives the cell value stored in the tile map. UINT32_MAX marks an unknown character because 0 is
// already the empty tile.
uint32_t TileOf(char c)
{
    switch (c) {
    case '.': return 0;
    case '#': return 1;
    case '=': return 2;
    case '^': return 3;
    default: return UINT32_MAX;
    }
}

// Reads one room file from start to end, so a reader serves for a single Read. The object table
// and the id counter belong to the caller and must outlive it; the counter is shared by the
// readers of all rooms.
class RoomReader {
public:
    RoomReader(const std::filesystem::path& path, const ObjectTable& objects, uint32_t* nextId)
        : m_file(path.filename().string()), m_in(path), m_objects(objects), m_nextId(nextId)
    {
        if (!m_in) throw GenerateError("room file " + path.string() + " cannot be read");
        const std::string stem = path.stem().string();
        // Only the first underscore splits the index from the name: "3_long_hall" becomes
        // "long_hall".
        m_room.name = stem.substr(stem.find('_') + 1);
    }

    datafile::RoomRecord Read()
    {
        m_room.layerList = true;
        std::string line;
        while (NextLine(&line)) Directive(line);
        // Checked after the last line because the size may follow other lines, though not a tiles
        // block, which needs it at once.
        if (m_room.width <= 0 || m_room.height <= 0) Fail("has no size");
        return m_room;
    }

private:
    // Names m_line as the place of the error, so code that checks stored lines must first set
    // m_line back to the line in question. Before the first line is read the number is left out.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw GenerateError("room " + m_file + (m_line > 0 ? ":" + std::to_string(m_line) : "") + ": " + what);
    }

    bool NextLine(std::string* line)
    {
        while (std::getline(m_in, *line)) {
            ++m_line;
            // Files with Windows line ends would otherwise miss the "end" of a block and have tile
            // rows one character too wide.
            if (!line->empty() && line->back() == '\r') line->pop_back();
            if (!line->empty() && !line->starts_with("//")) return true;
        }
        return false;
    }

    void Directive(const std::string& line)
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size") words >> m_room.width >> m_room.height;
        else if (word == "view") View(words);
        else if (word == "colour") Colour(words);
        else if (word == "tiles") Tiles(words);
        else if (word == "instances") Instances(words);
        else Fail("unknown line \"" + line + "\"");
        // The size, view, tiles and instances lines read their numbers without checking; a failed
        // read stays recorded in the shared stream and is caught here.
        if (words.fail()) Fail("a number is missing in \"" + line + "\"");
    }

    void View(std::istringstream& words)
    {
        datafile::RoomView& view = m_room.views[0];
        words >> view.width >> view.height;
        view.visible = true;
        view.portWidth = view.width, view.portHeight = view.height;
        m_room.flags = 1;
    }

    void Colour(std::istringstream& words)
    {
        std::string hex;
        words >> hex;
        // The text has red in the high byte and the layer wants it in the low one, so the outer
        // bytes change places below: FF8000 is stored as 0xFF0080FF, with full alpha.
        const uint32_t rgb = uint32_t(std::stoul(hex, nullptr, 16));
        datafile::LayerRecord back = datafile::LayerOf("Background", NextLayerId(), 1, 10000);
        // Layer colours are 0xAABBGGRR.
        back.background.colour = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        m_room.layers.push_back(back);
    }

    // The lines up to "end", each with its line number.
    std::vector<std::pair<int32_t, std::string>> Block()
    {
        std::vector<std::pair<int32_t, std::string>> lines;
        std::string line;
        // NextLine drops blank lines and comments inside a block too, so a blank line does not
        // count as an empty tile row; such a row needs at least one '.'.
        while (NextLine(&line)) {
            if (line == "end") return lines;
            lines.emplace_back(m_line, line);
        }
        Fail("a block has no \"end\"");
    }

    void Tiles(std::istringstream& words)
    {
        std::string name;
        int32_t depth = 0;
        words >> name >> depth;
        datafile::LayerRecord layer = datafile::LayerOf(name.c_str(), NextLayerId(), 4, depth);
        layer.tileset = 0;
        // Rounded up so that a partly covered tile still gets a cell: 330 pixels give 345 / 16 =
        // 21 columns. A width still at 0 gives 0 columns, which is how a missing size is noticed
        // below.
        layer.tilemapWidth = (m_room.width + kCellPixels - 1) / kCellPixels;
        layer.tilemapHeight = (m_room.height + kCellPixels - 1) / kCellPixels;
        if (layer.tilemapWidth <= 0) Fail("tiles come before the size");
        // Starts all empty, so short rows and rows left out at the bottom need no filling in.
        std::vector<uint32_t> cells(size_t(layer.tilemapWidth * layer.tilemapHeight), 0);
        const std::vector<std::pair<int32_t, std::string>> rows = Block();
        // Block has read past the rows. Their own numbers are put into m_line while they are
        // checked, and this one is restored so that later lines are counted from the right place.
        const int32_t endLine = m_line;
        if (int32_t(rows.size()) > layer.tilemapHeight) Fail("layer " + name + " has more rows than the room");
        for (size_t row = 0; row < rows.size(); ++row) {
            const std::string& cellsText = rows[row].second;
            m_line = rows[row].first;
            if (int32_t(cellsText.size()) > layer.tilemapWidth) Fail("layer " + name + " has a row wider than the room");
            for (size_t column = 0; column < cellsText.size(); ++column) {
                const uint32_t tile = TileOf(cellsText[column]);
                if (tile == UINT32_MAX) Fail(std::string("layer ") + name + " has the unknown tile '" + cellsText[column] + "'");
                // Cells run row by row: in a map 20 tiles wide, row 2, column 3 is cell 43.
                cells[row * size_t(layer.tilemapWidth) + column] = tile;
            }
        }
        m_line = endLine;
        layer.packedCells = Rooms_PackCells(cells);
        m_room.layers.push_back(layer);
    }

    void Instances(std::istringstream& words)
    {
        std::string name;
        int32_t depth = 0;
        words >> name >> depth;
        datafile::LayerRecord layer = datafile::LayerOf(name.c_str(), NextLayerId(), 2, depth);
        const std::vector<std::pair<int32_t, std::string>> lines = Block();
        const int32_t endLine = m_line;
        for (const auto& [number, line] : lines) {
            m_line = number;
            datafile::RoomInstance placed = Instance(line);
            // The layer keeps just the id while the room keeps the whole record, so both lists
            // must be filled from the same placed instance.
            layer.instances.push_back(placed.id);
            m_room.instances.push_back(placed);
        }
        m_line = endLine;
        m_room.layers.push_back(layer);
    }

    datafile::RoomInstance Instance(const std::string& line)
    {
        std::istringstream words(line);
        std::string object, option;
        datafile::RoomInstance placed;
        words >> object >> placed.x >> placed.y;
        if (words.fail()) Fail("instance line \"" + line + "\" is not OBJECT X Y");
        placed.objectIndex = m_objects.Find(object);
        if (placed.objectIndex < 0) Fail("unknown object " + object);
        // Taken after the object is found and counted up for the next instance, in this room or a
        // later one.
        placed.id = int32_t((*m_nextId)++);
        while (words >> option) {
            // Both factors are needed: "scale=-1,1" is read, while "scale=2" fills one value and
            // falls through to the unknown option error.
            if (option.starts_with("scale=") && std::sscanf(option.c_str(), "scale=%f,%f", &placed.xscale, &placed.yscale) == 2) continue;
            if (option.starts_with("precreate=")) {
                placed.preCreationCode = Code_Require(option.substr(10), "room " + m_room.name + ": instance " + object);
                continue;
            }
            Fail("unknown option " + option);
        }
        return placed;
    }

    // Layer ids start at 1 and begin again in each room, unlike instance ids, because the counter
    // belongs to the reader.
    int32_t NextLayerId() { return ++m_layerId; }

    std::string m_file;
    std::ifstream m_in;
    const ObjectTable& m_objects;
    uint32_t* m_nextId;
    datafile::RoomRecord m_room;
    int32_t m_line = 0;
    int32_t m_layerId = 0;
};

} // namespace

// Writes each run as a count byte followed by its cells, four bytes apiece, low byte first. 300
// cells make runs of 127, 127 and 46, or 1203 bytes; no cells give no bytes.
std::vector<uint8_t> Rooms_PackCells(const std::vector<uint32_t>& cells)
{
    std::vector<uint8_t> packed;
    for (size_t at = 0; at < cells.size(); at += 127) {
        const size_t n = std::min<size_t>(127, cells.size() - at);
        packed.push_back(uint8_t(n));
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b) packed.push_back(uint8_t(cells[at + i] >> (8 * b)));
    }
    return packed;
}

std::vector<std::optional<datafile::RoomRecord>> Rooms_Read(const std::string& folder, const ObjectTable& objects, uint32_t* lastId)
{
    if (!std::filesystem::is_directory(folder)) throw GenerateError("rooms folder " + folder + " is missing");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".room") files.push_back(entry.path());
    // A directory is listed in no fixed order, and instance ids follow the order of reading, so
    // sorting keeps them the same from run to run. The order is that of the text, not the index:
    // "10_" comes before "1_" and "2_".
    std::sort(files.begin(), files.end());
    std::vector<std::optional<datafile::RoomRecord>> rooms(kRoomCount);
    // Holds the next free id, so the last one placed is one less; with no instances at all that is
    // 100000.
    uint32_t nextId = kFirstInstanceId;
    for (const std::filesystem::path& file : files) {
        const std::string stem = file.stem().string();
        // Conversion stops at the underscore, so "12_menu" gives 12.
        const int32_t index = std::atoi(stem.c_str());
        if (stem.find('_') == std::string::npos || index < 0 || index >= kRoomCount)
            throw GenerateError("room file " + file.filename().string() + " is not named <index 0 to 12>_<name>.room");
        // Different names can give the same index, such as "3_a" and "03_b"; the second must not
        // replace the first.
        if (rooms[size_t(index)]) throw GenerateError("room " + std::to_string(index) + " has two files");
        rooms[size_t(index)] = RoomReader(file, objects, &nextId).Read();
    }
    for (int32_t index = 0; index < kRoomCount; ++index)
        if (!rooms[size_t(index)]) throw GenerateError("room " + std::to_string(index) + " has no file in " + folder);
    *lastId = nextId - 1;
    return rooms;
}

} // namespace wendrakegen
