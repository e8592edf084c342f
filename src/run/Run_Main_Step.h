// The game step: the passes that advance the world by one step, in their
// fixed order, each followed by the flush of deferred instance work.
//
// Invariant: the step returns at once after the flush of the pass during
// which a room change became pending; no later pass runs.
//
// Least form: the passes of subsystems not built yet (sprite animation,
// networking, layer effects and sequences, the physics world, collisions,
// particles) are not called; each owner adds its pass at its place in
// Run_Step.
#pragma once

// One game step of the running room; nothing without one.
void Run_Step();
