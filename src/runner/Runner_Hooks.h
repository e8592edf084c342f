// The few hooks through which a lower floor acts above itself, installed by
// the program before anything else runs: the ground's fault reports become
// script errors, a fatal script error ends the game (audio off, the quit
// posted), the collector keeps the camera manager's scratch instance, the
// frame drawing flushes the run's deferred instance work after each pass,
// rooms and sequences reach the run's room list and instance destruction,
// and the world and its tools reach the rollback variables, the queued
// script calls and the game's restart.
#pragma once

void Runner_InstallHooks();
