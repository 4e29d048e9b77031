// One team at run time: owner of units, of a metal and an energy stock within
// its storage, of per-period income, expense and sharing counters, of a unit
// limit and of a statistics history. Teams live by value in the team handler's
// list and are addressed by their number. Synced; main thread only, inside the
// simulation frame, in team-number order.
#pragma once

#include "Records/Setup/TeamBase.h"
#include "LuaHosting/LuaRulesParams.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Teams/TeamStatistics.h"
#include "System/float3.h"

#include <cstdint>
#include <vector>

class CUnit;
class PlayerBase;

/// What teams ask of the player table, which sits above the simulation: the player
/// library installs it once at start-up (InstallTeamPlayerHooks); until then a team
/// has no players, and these do nothing.
struct STeamPlayerHooks {
	/// Null for a number outside the table.
	const PlayerBase* (*player)(int playerNum) = [](int) -> const PlayerBase* { return nullptr; };
	/// The player joins the team and takes over the teams it now controls; nothing for a
	/// number outside the table.
	void (*joinTeam)(int playerNum, int teamNum) = [](int, int) {};
	/// Every player of the team starts spectating.
	void (*teamDied)(int teamNum) = [](int) {};
	/// A message about one of the team's units for its players, at the log level; only a
	/// client whose local player plays the team shows it and marks the position (when given).
	void (*tellTeam)(int teamNum, int logLevel, const char* text, const float3* markPos) = [](int, int, const char*,
	                                                                                          const float3*) {};
};
void InstallTeamPlayerHooks(const STeamPlayerHooks& hooks);
/// Tells the team's players through the installed hooks; changes nothing synced, so every
/// client may call it alike whoever its local player is.
void TellTeamPlayers(int teamNum, int logLevel, const char* text, const float3* markPos = nullptr);

class CTeam : public TeamBase {
	CR_DECLARE_DERIVED(CTeam)

	enum AddType { AddBuilt = 0, AddCaptured = 1, AddGiven = 2 };
	enum RemoveType { RemoveDied = 0, RemoveCaptured = 1, RemoveGiven = 2 };

	/// Frames between two closed statistics rows.
	static constexpr int StatsFrameInterval = 450;

	CTeam();

	void UpdateControllerName() override;

	/// False, changing nothing, when the stock is below the amount.
	bool UseMetal(float amount);
	bool UseEnergy(float amount);
	/// Adds to stock and income (times the income multiplier when asked); what goes above
	/// storage is clipped and counted as this frame's excess.
	void AddMetal(float amount, bool useIncomeMultiplier = true);
	void AddEnergy(float amount, bool useIncomeMultiplier = true);
	bool HaveResources(const SResourcePack& amount) const;
	/// All or nothing.
	bool UseResources(const SResourcePack& amount);
	void AddResources(SResourcePack amount, bool useIncomeMultiplier = true);
	/// Closes the accounting period: current counters move to their previous twins.
	void ResetResourceState();
	/// Shares with allies, clips to storage and samples statistics; every 30 frames.
	void SlowUpdate();

	void AddUnit(CUnit* unit, AddType type);
	void RemoveUnit(CUnit* unit, RemoveType type);
	/// Hands stock, unit limit and units to the target team.
	void GiveEverythingTo(unsigned toTeam);
	void AddPlayer(int playerNum);
	/// Marks the team dead once; a normal death also tells the server and stops local AIs.
	void Died(bool normalDeath = true);
	void KillAIs();

	/// Near the centre of the ally team's start box, offset per team.
	void SetDefaultStartPos();
	/// Whole world units inside the ally team's start box; y unchanged.
	void ClampStartPosInStartBox(float3* pos) const;

	TeamStatistics& GetCurrentStats() { return statHistory.back(); }
	const TeamStatistics& GetCurrentStats() const { return statHistory.back(); }

	int teamNum = -1;
	/// Compared with the limit as unsigned.
	uint32_t numUnits = 0;
	uint32_t maxUnits = 0;
	bool isDead = false;
	bool gaia = false;

	SResourcePack res;
	SResourcePack resStorage{1000000.0f, 1000000.0f};
	SResourcePack resPull;
	SResourcePack resPrevPull;
	SResourcePack resIncome;
	SResourcePack resPrevIncome;
	SResourcePack resExpense;
	SResourcePack resPrevExpense;
	/// Fractions of storage above which the stock is shared with allies.
	SResourcePack resShare{0.99f, 0.95f};
	SResourcePack resExcessThisFrame;
	SResourcePack resDelayedShare;
	SResourcePack resSent;
	SResourcePack resPrevSent;
	SResourcePack resReceived;
	SResourcePack resPrevReceived;
	SResourcePack resPrevExcess;

	/// The frame at which the open statistics row is closed.
	int nextHistoryEntry = 0;
	/// Closed rows, then the open one (always last).
	std::vector<TeamStatistics> statHistory;
	LuaRulesParams::Params modParams;
	/// Display only; not saved.
	float highlight = 0.0f;

private:
	void ShareWithAllies(const SResourcePack& demand);
	void ClipToStorage();
	void SampleStatistics();
};
