// The read functions of what units are ordered to do and what builders and
// factories are doing: command queues, a factory's build queue and its run
// counts and yard-clearing settings, command descriptions, worker tasks, build
// power, reach, parameters and nano pieces, build facing, buildee radius and
// the path a ground unit follows.
// Installed with the rest of the read table; plain Lua C functions on the
// thread that runs the game's Lua code; they change nothing but three
// program-wide deprecation flags.
#pragma once

struct lua_State;

namespace LuaSyncedReadUnitCommands {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadUnitCommands
