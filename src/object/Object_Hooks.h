// The program's side that the game's world and its tools (objects,
// built-in variables, the debug overlay and the debugger link) call: the
// rollback built-in variables, queued script calls and the game's restart.
// The program owns them and installs them at start-up; until then there are
// no rollback variables, a queued call is dropped and a restart is never
// asked for.
#pragma once

struct RValue;

struct ObjectRunHooks {
    // Adds the rollback built-in variables at the end of the table so far.
    void (*addRollbackVariables)();
    // Queues a call of the method value in the next asynchronous pass with
    // the JSON text's value as its one argument (the number 0 without text);
    // the text is released with free(). Main thread only.
    void (*queueScriptCall)(const RValue& method, char* jsonText);
    // The game restarts once the frame ends.
    void (*restartGame)();
};
void Object_SetRunHooks(const ObjectRunHooks& hooks);
const ObjectRunHooks& Object_GetRunHooks();
