#!/usr/bin/env bash
# How many tests ctest runs at once: two more than the cores. Many tests
# spend part of their time waiting (a game's real-time frames, a socket's
# or a child's time-out), and a core they leave idle goes to another test:
# on two cores the suite ends a sixth sooner than with one test a core.
echo $(($(nproc) + 2))
