// The motion-planning grid built-ins: indexes, cells and coordinates are
// read as 32-bit integers; a grid index naming no grid does nothing.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "function/Function_Game_Handlers.h"
#include "motion/Motion_Grid.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "path/Path_Main.h"

namespace {

// Null when the index names no grid, which callers must test. The grid is looked up anew in each
// call and the pointer is not kept.
CGrid* GridArg(const RValue* args) { return MPGrid_Get(Arg_GetInt32(args, 0)); }

// Shared by the clear and add handlers for one cell, which differ only in the value written. The
// cell arguments are read only once the grid is found.
void SetCellArgs(const RValue* args, int32_t value)
{
    if (CGrid* grid = GridArg(args)) grid->SetCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), value);
}

// As SetCellArgs, for a block of cells given by arguments 1 to 4, passed on in the order the
// script gave them.
void SetRectangleArgs(const RValue* args, int32_t value)
{
    if (CGrid* grid = GridArg(args)) grid->SetRectangle(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), value);
}

} // namespace

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = MPGrid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                        Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
    // The index returned here is what the other grid built-ins expect as argument 0.
    Value_AssignReal(&result, index);
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { MPGrid_Destroy(Arg_GetInt32(args, 0)); }

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CGrid* grid = GridArg(args)) grid->ClearAll();
}

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetCellArgs(args, MPGRID_FREE); }
void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetCellArgs(args, MPGRID_BLOCKED); }
void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetRectangleArgs(args, MPGRID_FREE); }
void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetRectangleArgs(args, MPGRID_BLOCKED); }

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CGrid* grid = GridArg(args);
    // A missing grid reads as blocked, so a script looking for free cells finds none in it.
    Value_AssignReal(&result, grid != nullptr ? grid->GetCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) : MPGRID_BLOCKED);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    CGrid* grid = GridArg(args);
    // The target and the precise flag are converted before the grid is checked, so this happens
    // even when the grid is missing.
    const int32_t target = Arg_GetInt32(args, 1);
    const bool precise = Arg_GetBool(args, 2);
    if (grid == nullptr) return;
    WithIterator iterator;
    // Self and other are handed over so that the target can be given relative to the calling
    // instances.
    WithIterator_InitInstances(&iterator, target, self, other, false);
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator))
        if (Instance_IsLive(instance)) grid->AddInstance(instance, precise);
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CGrid* grid = GridArg(args);
    CPath* path = Path_Get(Arg_GetInt32(args, 1));
    // The && stops at a missing grid: the search does not run, its coordinates are not read and
    // the answer is 0. Otherwise arguments 2 to 5 are passed on as integers and argument 6 as a
    // flag.
    const bool found = grid != nullptr && grid->FindPath(path, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                                                         Arg_GetInt32(args, 5), Arg_GetBool(args, 6));
    Value_AssignReal(&result, found ? 1 : 0);
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CGrid* grid = GridArg(args)) grid->Draw();
}

// Registered with one argument: the ds_grid is read only when it was given.
void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 2) {
        RaiseScriptError("Invalid source or destination grid");
        return;
    }
    // Passes both indexes on unresolved; neither grid is looked up here.
    MPGrid_ToDsGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
