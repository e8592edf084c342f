// Motion-planning grids end to end: a global script makes grids, blocks
// cells, searches paths and copies grids to and from ds_grids, and throws
// what it read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_motion_grid {

// Wraps each argument in Int, in the order given. It suits calls whose arguments are all known
// here; one that needs a grid or path held in a global must use Call with Global instead.
Expr Ints(const std::string& name, const std::vector<int>& args)
{
    std::vector<Expr> values;
    for (int a : args) values.push_back(Int(a));
    return Call(name, values);
}

// These three are code that reads the global when the script runs, not ids fixed here, so the
// setup has to store g, p or d before a value uses them.
const Expr kGrid = Global("g");
const Expr kPath = Global("p");
// kDestroyGrid below is built from kDs during static initialization, which follows the order of
// definition in a source file, so kDs has to stay above it.
const Expr kDs = Global("d");

// Answers 0 for a free cell and -1 for a blocked one, but also -1 for a cell outside the grid or a
// grid that is gone. A lone -1 therefore does not prove that a cell is blocked.
Expr Cell(int column, int row) { return Call("mp_grid_get_cell", {kGrid, Int(column), Int(row)}); }
// Start and goal are pixel positions, not cells: with cells of 10 px, (25, 5) lies in column 2,
// row 0. The call gives 1 when a path was found and 0 otherwise.
Expr PathFrom(int xs, int ys, int xg, int yg, bool diagonal)
{
    return Call("mp_grid_path", {kGrid, kPath, Int(xs), Int(ys), Int(xg), Int(yg), Bool(diagonal)});
}
// Like every value in these lists, it is evaluated in its turn by the script, so it shows the path
// as the calls listed before it left it.
Expr Number() { return Call("path_get_number", {kPath}); }
Expr PointX(int i) { return Call("path_get_point_x", {kPath, Int(i)}); }
Expr PointY(int i) { return Call("path_get_point_y", {kPath, Int(i)}); }

// g: a grid of columns x rows cells of 10 px at the origin; p: a new path.
std::string GridSetup(int columns, int rows)
{
    // The grid is the first one the game makes and so gets id 0, which is why many calls in the
    // setups below pass a literal 0 for it. Making another grid ahead of this one would turn those
    // calls on the wrong grid.
    return Store("g", Ints("mp_grid_create", {0, 0, columns, rows, 10, 10})) + Store("p", Call("path_add", {}));
}

// The thrown results, written last after the setup's globals.
std::string ResultsOf(const ThrowingGame& game)
{
    // The globals printed ahead of the results are cut off and the opening brace is put back, so
    // that the text matches what Results builds. A message without the marker, such as a script
    // error, is returned whole and shows up in the failed comparison.
    const std::string message = MessageOf(ReportOf(RunThrowingGame(game)));
    const size_t at = message.find("results : ");
    return at == std::string::npos ? message : "{ " + message.substr(at);
}

// Setup and values form one global script, with the setup running first. The four empty members
// leave the game without further scripts; the ds_grid tests fill the first of them.
std::string RunGrid(const std::string& setup, const std::vector<Expr>& values) { return ResultsOf({setup + ThrowValues(values), {}, {}, {}, {}}); }

std::string Results(const std::string& members) { return "{ results : [ " + members + " ] }\n"; }

// A call in values that changes the grid adds its own entry to results, "undefined" for the
// clearing and blocking functions, and its effect is seen by the values after it.
struct GridCase {
    const char* what;
    std::string setup;
    std::vector<Expr> values;
    std::string results;
};

// Without diagonals, two ways around the centre are equally long. The expected one goes down the
// left column and then along the bottom row: 5 points, (5,5), (5,15), (5,25), (15,25) and (25,25),
// each with speed 100. The final 0 and -1 are the free goal cell and the still blocked centre.
TEST(MotionGridProgram, PathGoesAroundTheBlockedCentreThroughCellCentres)
{
    const std::string setup = GridSetup(3, 3) + Do(Ints("mp_grid_add_cell", {0, 1, 1}));
    const std::vector<Expr> values = {
        PathFrom(5, 5, 25, 25, false),
        Number(),
        PointX(0), PointY(0), PointX(1), PointY(1), PointX(2), PointY(2), PointX(3), PointY(3), PointX(4), PointY(4),
        Call("path_get_point_speed", {kPath, Int(0)}), Call("path_get_point_speed", {kPath, Int(4)}),
        Call("path_get_kind", {kPath}), Call("path_get_closed", {kPath}),
        // The wave's distances are gone again.
        Cell(2, 2), Cell(1, 1),
    };
    EXPECT_EQ(RunGrid(setup, values), Results("1,5,5,5,5,15,5,25,15,25,25,25,100,100,0,0,0,-1"));
}

TEST(MotionGridProgram, SearchesKeepTheirEdgeRules)
{
    // In the first case (2,3) and (7,8) share cell (0,0), and the path keeps x 2 and 7 instead of
    // the centre's 5. In the failed search the path still holds its one earlier point, with x 1. A
    // start at -11 is more than a whole cell left of the grid, so it is outside whether -11 / 10
    // is rounded down or toward zero.
    const GridCase cases[] = {
        {"a cell to itself: start and goal only", GridSetup(3, 3), {PathFrom(2, 3, 7, 8, true), Number(), PointX(0), PointX(1)}, "1,2,2,7"},
        {"diagonals never pass between cells touching at a corner",
         GridSetup(2, 2) + Do(Ints("mp_grid_add_cell", {0, 1, 0})) + Do(Ints("mp_grid_add_cell", {0, 0, 1})),
         {PathFrom(5, 5, 15, 15, true), PathFrom(5, 5, 15, 15, false)},
         "0,0"},
        {"a diagonal over two free cells is one step",
         GridSetup(2, 2),
         {PathFrom(5, 5, 15, 15, true), Number()},
         "1,2"},
        {"a failed search leaves the path and the cells as they were",
         GridSetup(3, 1) + Do(Ints("mp_grid_add_cell", {0, 1, 0})) + Do(Call("path_add_point", {kPath, Int(1), Int(2), Int(50)})),
         {PathFrom(5, 5, 25, 5, true), Number(), PointX(0), Cell(0, 0), Cell(1, 0), Cell(2, 0)},
         "0,1,1,0,-1,0"},
        {"start or goal blocked, or outside the grid", GridSetup(2, 1) + Do(Ints("mp_grid_add_cell", {0, 1, 0})),
         {PathFrom(5, 5, 15, 5, false), PathFrom(15, 5, 5, 5, false), PathFrom(5, 5, 25, 5, false), PathFrom(-11, 5, 5, 5, false)},
         "0,0,0,0"},
        {"no path resource", GridSetup(2, 1), {Call("mp_grid_path", {kGrid, Int(99), Int(5), Int(5), Int(15), Int(5), Bool(false)})}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunGrid(c.setup, c.values), Results(c.results)) << c.what;
}

TEST(MotionGridProgram, CellsRectanglesAndTheTable)
{
    // The backward rectangle spans x -40 to 25 and y -3 to 15, which clips to columns 0 to 2 and
    // rows 0 to 1; clearing (0,0) then leaves the other cells blocked. With slot 0 freed and slot
    // 1 held by h, the next two grids get 0 and 2. 65536 x 65536 is 2^32, which wraps to 0 in 32
    // bits, and 32768 x 16385 cells of four bytes come to 128 KiB more than 2 GiB.
    const GridCase cases[] = {
        {"a column equal to the column count is outside", GridSetup(3, 2), {Cell(2, 1), Cell(3, 0), Cell(0, 2), Cell(-1, 0)}, "0,-1,-1,-1"},
        {"a rectangle of one point blocks exactly its cell", GridSetup(3, 3) + Do(Ints("mp_grid_add_rectangle", {0, 0, 0, 0, 0})),
         {Cell(0, 0), Cell(1, 0), Cell(0, 1)}, "-1,0,0"},
        {"a rectangle given backwards and reaching outside is clipped",
         GridSetup(3, 3) + Do(Ints("mp_grid_add_rectangle", {0, 25, 15, -40, -3})) + Do(Ints("mp_grid_clear_cell", {0, 0, 0})),
         {Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(0, 1), Cell(1, 1)}, "0,-1,-1,-1,-1"},
        {"clear rectangle and clear all", GridSetup(2, 2) + Do(Ints("mp_grid_add_rectangle", {0, 0, 0, 19, 19})),
         {Cell(1, 1), Call("mp_grid_clear_rectangle", {kGrid, Int(10), Int(10), Int(10), Int(10)}), Cell(1, 1), Cell(0, 0),
          Call("mp_grid_clear_all", {kGrid}), Cell(0, 0)},
         "-1,undefined,0,-1,undefined,0"},
        {"a destroyed slot is reused", GridSetup(1, 1) + Store("h", Ints("mp_grid_create", {0, 0, 1, 1, 1, 1})) + Do(Ints("mp_grid_destroy", {0})),
         {Ints("mp_grid_create", {0, 0, 1, 1, 1, 1}), Ints("mp_grid_create", {0, 0, 1, 1, 1, 1})}, "0,2"},
        {"a destroyed grid answers -1 and does nothing", GridSetup(2, 2) + Do(Call("mp_grid_destroy", {kGrid})),
         {Cell(0, 0), Call("mp_grid_add_cell", {kGrid, Int(0), Int(0)}), PathFrom(5, 5, 15, 5, false)}, "-1,undefined,0"},
        // Sizes of 0 or less, or cells past 2 GiB, make a grid without cells
        // rather than a division by zero or an allocation of gigabytes.
        {"grids without cells", Store("g", Ints("mp_grid_create", {0, 0, 4, 4, 0, 10})) + Store("p", Call("path_add", {})),
         {Cell(0, 0), PathFrom(0, 0, 0, 0, false), Call("mp_grid_add_rectangle", {kGrid, Int(0), Int(0), Int(9), Int(9)}),
          Call("mp_grid_get_cell", {Ints("mp_grid_create", {0, 0, -1, 3, 10, 10}), Int(0), Int(0)}),
          Call("mp_grid_get_cell", {Ints("mp_grid_create", {0, 0, 65536, 65536, 1, 1}), Int(0), Int(0)}),
          Call("mp_grid_get_cell", {Ints("mp_grid_create", {0, 0, 32768, 16385, 1, 1}), Int(0), Int(0)})},
         "-1,0,undefined,-1,-1,-1"},
        {"the resource counts", GridSetup(1, 1) + Do(Ints("mp_grid_create", {0, 0, 1, 1, 1, 1})) + Do(Ints("mp_grid_destroy", {0})),
         {Call("variable_struct_get", {Call("debug_event", {Str("ResourceCounts"), Bool(true)}), Str("mpGridCount")}),
          Call("variable_struct_get", {Call("debug_event", {Str("ResourceCounts"), Bool(true)}), Str("mpGridMaxIndex")}),
          Call("variable_struct_get", {Call("debug_event", {Str("ResourceCounts"), Bool(true)}), Str("mpGridArrayAllocatedSize")})},
         "1,1,2"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunGrid(c.setup, c.values), Results(c.results)) << c.what;
}

// A script that records x * 10 + y in global "order" and blocks the cell
// when the value is above 5.
const GlobalScript kBlockAbove5 = {"qnl_Script_block",
                                   Do(Call("array_push", {Global("order"), {"push.i -13\npush.v $unknown$ {id=1 noindex}\npush.i 10\nmul.i.v\n"
                                                                             "push.i -13\npush.v $unknown$ {id=2 noindex}\nadd.v.v\n"}})) +
                                       "push.i -13\npush.v $unknown$ {id=0 noindex}\npush.i 5\nset.i.v {cmp=gt}\nconv.b.v\nret.v\n"};
// A script that destroys ds_grid d.
const GlobalScript kDestroyGrid = {"qnl_Script_destroy", Do(Call("ds_grid_destroy", {kDs})) + "push.i 1\nconv.i.v\nret.v\n"};

// The motion grid is 2 x 2 whatever is passed, so any other width or height gives grids whose
// sizes differ. The array "order" must exist before kBlockAbove5 runs, because that script pushes
// onto it.
std::string DsSetup(int width, int height)
{
    return GridSetup(2, 2) + Store("d", Ints("ds_grid_create", {width, height})) + Store("order", Array({}));
}

TEST(MotionGridProgram, CopiesToAndFromDsGrids)
{
    const std::string twoByTwo = DsSetup(2, 2);
    // NaN compares unequal to 0, so it counts as a non-zero value and blocks cell (1,0). The
    // popz.v drops the result the call leaves on the stack.
    const std::string nan = Call("ds_grid_set", {kDs, Int(1), Int(0), Real(std::nan(""))}).code + "popz.v\n";
    // In the last case the script is called for (0,0), (1,0), (0,1) and (1,1) and records x * 10 +
    // y: 0, 10, 1, 11. Only the 9 at (1,0) and the 7 at (0,1) are above 5, so just those two cells
    // read -1.
    const GridCase cases[] = {
        {"cells become 0 and -1", twoByTwo + Do(Ints("mp_grid_add_cell", {0, 1, 0})) + Do(Call("ds_grid_set", {kDs, Int(0), Int(0), Str("old")})),
         {Call("mp_grid_to_ds_grid", {kGrid, kDs}), Call("ds_grid_get", {kDs, Int(0), Int(0)}), Call("ds_grid_get", {kDs, Int(1), Int(0)})},
         "undefined,0,-1"},
        {"non-zero and NaN block", twoByTwo + Do(Call("ds_grid_set", {kDs, Int(0), Int(1), Real(0.5)})) + nan,
         {Call("ds_grid_to_mp_grid", {kDs, kGrid}), Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)}, "undefined,0,-1,-1,0"},
        {"a function gets value, x and y, rows outer",
         twoByTwo + Do(Call("ds_grid_set", {kDs, Int(1), Int(0), Int(9)})) + Do(Call("ds_grid_set", {kDs, Int(0), Int(1), Int(7)})),
         {Call("ds_grid_to_mp_grid", {kDs, kGrid, Method(Undefined(), Int(100000))}), Global("order"), Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)},
         "undefined,[ 0,10,1,11 ],0,-1,-1,0"},
    };
    for (const auto& c : cases) {
        // The function id 100000 used above stands for the first script in this list, so
        // kBlockAbove5 has to stay in that place.
        EXPECT_EQ(ResultsOf({c.setup + ThrowValues(c.values), {kBlockAbove5}, {}, {}, {}}), Results(c.results)) << c.what;
    }
}

TEST(MotionGridProgram, DsGridCopiesStopAtTheirErrors)
{
    // The motion grid is 2 x 2 with id 0, so ids 7 and 5 name nothing. In the last case the
    // function's first call already destroys the ds_grid, with three of its four cells still to
    // visit.
    const struct {
        const char* what;
        std::string setup;
        Expr call;
        std::string message;
    } cases[] = {
        {"sizes differ", DsSetup(3, 2), Call("mp_grid_to_ds_grid", {kGrid, kDs}), "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
        {"no ds_grid", DsSetup(2, 2), Call("mp_grid_to_ds_grid", {kGrid, Int(7)}), "Invalid source or destination grid"},
        // Registered with one argument: the second is read only when given.
        {"the ds_grid left out", DsSetup(2, 2), Call("mp_grid_to_ds_grid", {kGrid}), "Invalid source or destination grid"},
        {"no grid", DsSetup(2, 2), Call("ds_grid_to_mp_grid", {kDs, Int(5)}), "ds_grid_to_mp_grid :: Invalid source or destination grid"},
        {"sizes differ back", DsSetup(2, 3), Call("ds_grid_to_mp_grid", {kDs, kGrid}), "ds_grid_to_mp_grid :: Error, grid sizes do not match"},
        // The function destroys the ds_grid under the walk: it stops there.
        {"the function frees the ds_grid", DsSetup(2, 2), Call("ds_grid_to_mp_grid", {kDs, kGrid, Method(Undefined(), Int(100001))}),
         "ds_grid_to_mp_grid :: Invalid source or destination grid"},
    };
    for (const auto& c : cases) {
        // Ids count up from 100000 in list order, which makes 100001 kDestroyGrid. Swapping the
        // two scripts would make the last case run the blocking script and never destroy anything.
        ThrowingGame game{c.setup + ThrowValues({c.call}), {kBlockAbove5, kDestroyGrid}, {}, {}, {}};
        const std::string message = MessageOf(ReportOf(RunThrowingGame(game)));
        // Only the start of the message is compared, so whatever the report adds after the error
        // text does not matter.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
    }
}

// The grid drawn into a surface the game saves: 3 x 2 cells of 10 px with
// cell (1, 0) blocked, each a filled rectangle, red blocked and green free.
TEST(MotionGridProgram, DrawingFillsBlockedCellsRedAndFreeCellsGreen)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    const Expr surface = Global("s");
    const std::string create = Store("g", Ints("mp_grid_create", {0, 0, 3, 2, 10, 10})) + Do(Ints("mp_grid_add_cell", {0, 1, 0})) + "exit.i\n";
    // The clear gives the surface alpha 0, so a pixel the grid leaves undrawn matches neither
    // expected colour. Saving has to come before game_end, which is what ends the run.
    const std::string draw = Store("s", Ints("surface_create", {30, 20})) + Do(Call("surface_set_target", {surface})) +
                             Do(Ints("draw_clear_alpha", {0, 0})) + Do(Call("mp_grid_draw", {kGrid})) + Do(Call("surface_reset_target", {})) +
                             Do(Call("surface_save", {surface, Str("grid.png")})) + Do(Call("game_end", {})) + "exit.i\n";
    AddOneObjectRoom(file, {create, draw, "exit.i\n"}, 64, 64);
    file.WriteTo(folder.File("game.win"));
    // The game inherits this variable and saves under it, which is why the picture is looked for
    // in save/TestGame. It must be set before the program starts.
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/grid.png"), &image)) << run.output;
    // The loop below visits exactly 30 x 20 pixels, so a picture of another size stops the test
    // here.
    ASSERT_EQ(image.width, 30);
    ASSERT_EQ(image.height, 20);
    // Alpha is in the highest byte and red in the lowest; the green is 128 of 255, not full green.
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF008000u;
    for (int y = 0; y < 20; ++y) {
        // Cell (1, 0) covers x 10 to 19 and y 0 to 9. Checking every pixel also covers the cell
        // edges: x 19 must still be red and x 20 already green, with no gap or overlap between
        // rectangles.
        for (int x = 0; x < 30; ++x) EXPECT_EQ(image.At(x, y), x / 10 == 1 && y < 10 ? kRed : kGreen) << x << ", " << y;
    }
}

} // namespace programs_motion_grid
