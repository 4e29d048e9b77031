// The roots of the binary saved game's packages: the game's collector, which
// writes every global simulation object in place in a fixed order, and the
// helpers that save and restore one split Lua handle's synced state. Main
// thread or game-load thread, while the simulation stands still. Synced state.
#pragma once

#include "System/InstalledHooks.h"
#include "System/creg/Creg.h"

#include <cstdint>
#include <iosfwd>

class CSplitLuaHandle;
namespace creg {
class COutputStreamSerializer;
class CInputStreamSerializer;
} // namespace creg

/// The game object's record, installed by the game (GameHooks.cpp); by default
/// there is no game, and a save or load of the game package fails with content_error.
struct SGameRecordHooks {
	void (*serializeGame)(creg::ISerializer* s) = nullptr;
};

/// The unit drawer's saved state, installed by a program that draws; a program
/// without one saves none and refuses a saved game that holds one.
struct SUnitDrawerSaveHooks {
	void (*serialize)(creg::ISerializer* s) = nullptr;
};

struct CGameStateCollector {
	CR_DECLARE_STRUCT(CGameStateCollector)
	void Serialize(creg::ISerializer* s);

	/// Reading: the sync checker's running values at the save. The load's own work
	/// (restored objects, the Lua states) still touches the checker, so they are put
	/// back only when the whole load is done.
	std::uint32_t syncChecksum = 0;
	std::uint32_t prevSyncChecksum = 0;
};

namespace GameStateCollector {
/// One package of the handle's synced Lua state; a null handle or one without a
/// state writes a package marked not valid.
void SaveLuaState(CSplitLuaHandle* handle, creg::COutputStreamSerializer& s, std::ostream& out);
/// Reads one such package (always, so that the stream moves past it) and gives
/// its state to the handle when both have one.
void LoadLuaState(CSplitLuaHandle* handle, creg::CInputStreamSerializer& s, std::istream& in);
} // namespace GameStateCollector
