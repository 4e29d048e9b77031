// The unsynced control functions of `Tarnel`: what Lua may change on this
// machine alone. Each file that defines some registers them with their topic and
// what a synced caller gets of them: the unsynced environments receive every
// function the program has, the synced halves every name of the synced contract
// declared here (a stand-in where the program has no function). Plain Lua C
// functions on the thread of the calling state (the main thread); registered into
// their filler slots while the program starts.
#pragma once

#include "LuaHosting/LuaApiRegistry.h"
#include "System/HashSet.h"
#include "System/InstalledHooks.h"
#include "System/SyncedHash.h"
#include "lib/lua/include/lua.h"

#include <memory>
#include <set>
#include <span>
#include <string>

class CFeature;
class CProjectile;
class CUnit;
class Command;
namespace netcode {
class RawPacket;
}

/// What the unsynced API reaches of the local player above it: the teams the player
/// controls, the selection and its orders, and the client connection. The interface
/// installs them while a game exists; the defaults stand for no player, an empty
/// selection and the client connection (when there is one). Main thread only.
struct SLuaLocalPlayerHooks {
	/// Whether the local player's controlled teams hold the team.
	bool (*controlsTeam)(int team) = [](int) { return false; };
	/// The order the player's mouse would give the selection.
	void (*giveCommand)(const Command& c) = [](const Command&) {};
	/// Hands a message to the server.
	void (*send)(std::shared_ptr<const netcode::RawPacket> packet) = &SendToServer;
	/// Unit ids of the local selection; null without one.
	const emilib::HashSet<int, tarnel::synced_hash<int>>* (*selection)() =
	    []() -> const emilib::HashSet<int, tarnel::synced_hash<int>>* { return nullptr; };
	void (*select)(CUnit* unit) = [](CUnit*) {};
	void (*deselect)(CUnit* unit) = [](CUnit*) {};
	void (*clearSelection)() = [] {};
	/// Player slots of the game, and the name of an active player ("" otherwise).
	int (*playerCount)() = [] { return 0; };
	std::string (*activePlayerName)(int player) = [](int) { return std::string(); };

	/// Through the client connection, when there is one.
	static void SendToServer(std::shared_ptr<const netcode::RawPacket> packet);
};

/// One name of the unsynced API; func is null while the function does not exist yet.
using SUnsyncedApiEntry = SLuaApiEntry;

class LuaUnsyncedCtrl {
public:
	/// Registers every existing control function into the table on top of the stack.
	static bool PushEntries(lua_State* L);
	/// The same for a synced environment: every function its policy does not keep out.
	static bool PushEntriesForSynced(lua_State* L);
	/// Every control name this program defines, by section, gathered from the files that
	/// register them.
	static std::span<const SUnsyncedApiEntry> Entries();
	/// The names this library defines, registered while the program starts.
	static std::span<const SLuaApiEntry> CentralEntries();
	/// The names this library answers only where no library above defines them.
	static std::span<const SLuaApiEntry> FallbackEntries();
	/// The names synced states see in every program, with their policies, in push order.
	static std::span<const SLuaSyncedName> SyncedContract();

	// The object a setter's id argument names when the caller may change it, else null: control
	// team -2 changes every object, a team of 0 or more only its own, -1 none. An id that is
	// no number raises "[ParseRawUnit] ID parameter in <caller>() not a number\n" (and the same
	// for features; projectiles say "projectile ID").
	static CUnit* ParseRawUnit(lua_State* L, const char* caller, int index);
	static CFeature* ParseRawFeature(lua_State* L, const char* caller, int index);
	static CProjectile* ParseRawProjectile(lua_State* L, const char* caller, int index);

	// Settings. A key the engine declared read-only or deprecated is never written; a write
	// reaches the settings file only while LuaWritableConfigFile is on.
	static int SetConfigInt(lua_State* L);
	static int SetConfigFloat(lua_State* L);
	static int SetConfigString(lua_State* L);

	// Orders: false (nothing sent) unless the simulation runs, helpers may order and the
	// caller's control team is the local player's. They leave as network messages only.
	static int GiveOrder(lua_State* L);
	static int GiveOrderToUnit(lua_State* L);
	static int GiveOrderToUnitMap(lua_State* L);
	static int GiveOrderToUnitArray(lua_State* L);
	static int GiveOrderArrayToUnit(lua_State* L);
	static int GiveOrderArrayToUnitMap(lua_State* L);
	static int GiveOrderArrayToUnitArray(lua_State* L);

	// The local selection: only units the caller may select take part; nothing is sent.
	static int SelectUnit(lua_State* L);
	static int DeselectUnit(lua_State* L);
	static int SelectUnitMap(lua_State* L);
	static int SelectUnitArray(lua_State* L);
	static int DeselectUnitMap(lua_State* L);
	static int DeselectUnitArray(lua_State* L);
	static int SetUnitNoSelect(lua_State* L);
	static int SetUnitNoGroup(lua_State* L);
	/// The selection volume of a controlled unit or feature, from nine values after the id.
	static int SetUnitSelectionVolumeData(lua_State* L);
	static int SetFeatureSelectionVolumeData(lua_State* L);

	// The minimap, icon and fading switches on controlled units and features; the value
	// argument is checked only for them, any other object is passed over silently. (The
	// drawers' own switches are the windowed program's: LuaUnsyncedDrawControl.cpp.)
	static int SetUnitNoMinimap(lua_State* L);
	static int SetUnitIconDraw(lua_State* L);
	static int UnitIconSetDraw(lua_State* L);
	static int SetFeatureFade(lua_State* L);
	/// Starts the background load of a definition's model; nothing for a bad id.
	static int PreloadUnitDefModel(lua_State* L);
	static int PreloadFeatureDefModel(lua_State* L);

	// Palette indices of any object, by palette id (team colour when none is given), and the
	// custom palette's colours.
	static int SetUnitPaletteIndex(lua_State* L);
	static int SetFeaturePaletteIndex(lua_State* L);
	static int SetCustomPaletteColor(lua_State* L);

	// Sounds: samples on a channel picked by name or number, the music stream, preloading.
	// Success answers are false to a synced caller.
	static int PlaySoundFile(lua_State* L);
	static int PlaySoundStream(lua_State* L);
	static int StopSoundStream(lua_State* L);
	static int PauseSoundStream(lua_State* L);
	static int SetSoundStreamVolume(lua_State* L);
	static int LoadSoundDef(lua_State* L);
	static int PreloadSoundItem(lua_State* L);

	/// A run-time log section's minimum level; a name past the section limits is refused.
	static int SetLogSectionFilterLevel(lua_State* L);

	/// Any team's drawn colour, each component clamped to [0, 1]; nothing for a bad team.
	static int SetTeamColor(lua_State* L);

	// Messages. The SendMessage family logs on this machine alone, expanding "<PLAYERn>" to
	// the player's name; chat and Lua messages leave as network messages.
	static int SendMessage(lua_State* L);
	static int SendMessageToSpectators(lua_State* L);
	static int SendMessageToPlayer(lua_State* L);
	static int SendMessageToTeam(lua_State* L);
	static int SendMessageToAllyTeam(lua_State* L);
	static int SendPublicChat(lua_State* L);
	static int SendAllyChat(lua_State* L);
	static int SendSpectatorChat(lua_State* L);
	static int SendPrivateChat(lua_State* L);
	static int SendLuaUIMsg(lua_State* L);
	static int SendLuaGaiaMsg(lua_State* L);
	static int SendLuaRulesMsg(lua_State* L);
};

/// Registers name = func into the table on top of the stack, the name as a plain string.
void LuaPushRawNamedCFunc(lua_State* L, const char* name, lua_CFunction func);
