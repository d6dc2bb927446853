// Keeps the process's memory, and so the rcon password in it, out of every core dump.
#pragma once

// Marks the process not dumpable, as agents that hold keys do: a crash writes no core
// file, and no other process of the same user may attach to it or read its memory
// and its /proc files. Call it first thing in main.
void MakeNonDumpable();
