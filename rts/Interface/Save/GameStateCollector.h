// The roots of the binary saved game's packages: the game's collector, which
// writes every global simulation object in place in a fixed order, and the
// helpers that save and restore one split Lua handle's synced state. Main
// thread or game-load thread, while the simulation stands still. Synced state.
#pragma once

#include "Interface/Save/DrawnStateSave.h"
#include "System/InstalledHooks.h"
#include "System/creg/Creg.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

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

struct CGameStateCollector {
	CR_DECLARE_STRUCT(CGameStateCollector)
	CGameStateCollector();
	~CGameStateCollector();
	CGameStateCollector(const CGameStateCollector&) = delete;
	CGameStateCollector& operator=(const CGameStateCollector&) = delete;
	void Serialize(creg::ISerializer* s);

	/// Reading: the sync checker's running values at the save. The load's own work
	/// (restored objects, the Lua states) still touches the checker, so they are put
	/// back only when the whole load is done.
	std::uint32_t syncChecksum = 0;
	std::uint32_t prevSyncChecksum = 0;
	/// Whether the saving game's server ran in lock step (set by the writer before writing).
	std::uint8_t serverLockStep = 0;
};

/// The root of the unit drawer's package: reading or writing it runs the drawn state's
/// serializer that the package's functions below hand over.
struct CUnitDrawerStateCollector {
	CR_DECLARE_STRUCT(CUnitDrawerStateCollector)
	void Serialize(creg::ISerializer* s);
};

namespace GameStateCollector {
/// The unit drawer's package; empty in a program that draws no units.
std::string SaveUnitDrawerState(const SDrawnStateSave& drawn);
/// Restores the unit drawer's state from such a package. A program that draws no units
/// skips it with a warning naming the file: the drawer's state is its player's view,
/// never the game's.
void LoadUnitDrawerState(const SDrawnStateSave& drawn, const std::string& package, const std::string& file);
/// The ground decals' package; empty where no decal handler runs.
std::string SaveGroundDecalState(const SDrawnStateSave& drawn);
/// Gives such a package to the decal handler; a program without one skips it with a
/// warning naming the file, as the unit drawer's.
void LoadGroundDecalState(const SDrawnStateSave& drawn, const std::string& package, const std::string& file);

/// After the game package: every movement component of the entity snapshot names a unit
/// whose entity holds it. The movement systems find a component's unit by its id, so one
/// on another entity would move that unit twice a frame; only a damaged save has one, and
/// it is refused with a content_error.
void CheckMovementOwners();

/// One package of the handle's synced Lua state; a null handle or one without a
/// state writes a package marked not valid.
void SaveLuaState(CSplitLuaHandle* handle, creg::COutputStreamSerializer& s, std::ostream& out);
/// Reads one such package (always, so that the stream moves past it) and gives
/// its state to the handle when both have one.
void LoadLuaState(CSplitLuaHandle* handle, creg::CInputStreamSerializer& s, std::istream& in);
} // namespace GameStateCollector
