/*
 * Keeps one team's stocks, counters, unit limit and statistics, and moves them between teams.
 * Spending and income change the stock at once and pile up in the current counters;
 * ResetResourceState shifts those to the previous-period ones, which SlowUpdate books into the
 * open statistics row. SlowUpdate then adds delayed shares, passes surplus to allies, clips to
 * storage and closes the row when due, in that order. Teams reach each other through the team
 * handler's list, so one team's update writes straight into its allies. Players and AIs are
 * reached through installed hooks.
 */
#include "Sim/Teams/Team.h"

#include "Records/Setup/PlayerBase.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/SkirmishAIHooks.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// A new field that must survive saving has to be registered here as well.
CR_BIND_DERIVED(CTeam, TeamBase)
CR_REG_METADATA(CTeam,
                (CR_MEMBER(teamNum), CR_MEMBER(numUnits), CR_MEMBER(maxUnits), CR_MEMBER(isDead), CR_MEMBER(gaia),
                 CR_MEMBER(res), CR_MEMBER(resStorage), CR_MEMBER(resPull), CR_MEMBER(resPrevPull),
                 CR_MEMBER(resIncome), CR_MEMBER(resPrevIncome), CR_MEMBER(resExpense), CR_MEMBER(resPrevExpense),
                 CR_MEMBER(resShare), CR_MEMBER(resDelayedShare), CR_MEMBER(resExcessThisFrame), CR_MEMBER(resSent),
                 CR_MEMBER(resPrevSent), CR_MEMBER(resReceived), CR_MEMBER(resPrevReceived), CR_MEMBER(resPrevExcess),
                 CR_MEMBER(nextHistoryEntry), CR_MEMBER(statHistory), CR_MEMBER(modParams), CR_IGNORED(highlight)))

namespace {
/// The fraction of an ally's storage that counts as full.
constexpr float AllyFullFraction = 0.99f;

/// Truncates toward zero like a C conversion, but NaN gives `nanValue` and values beyond
/// the int range saturate instead of being undefined.
int SafeTrunc(double v, int nanValue)
{
	if (std::isnan(v))
		return nanValue;
	// Both limits are exact as doubles, so whatever passes these two tests fits an int and the
	// cast is defined.
	if (v <= double(INT_MIN))
		return INT_MIN;
	if (v >= double(INT_MAX))
		return INT_MAX;
	return static_cast<int>(v);
}

int ClampCoord(float v, int lo, int hi)
{
	// NaN becomes lo. With lo above hi the result is hi, a case std::clamp leaves undefined.
	return std::min(std::max(SafeTrunc(v, lo), lo), hi);
}

/// Whether adding an amount leaves a stock and its income finite: an amount that is
/// finite by itself may still carry them past the largest float (and NaN follows).
bool StaysFinite(float stock, float income, float amount)
{
	return math::isfinite(stock + amount) && math::isfinite(income + amount);
}

/// Stock above storage is cut back to it and the difference counted as excess.
void ClipAdded(float& stock, float storage, float& excess)
{
	// Stock 1010 with storage 1000 ends at 1000 and adds 10 to the excess.
	if (stock <= storage)
		return;
	excess += stock - storage;
	stock = storage;
}
} // namespace

CTeam::CTeam()
{
	// GetCurrentStats takes the last row, so the history must never be empty; the open row exists
	// from construction on.
	statHistory.reserve(1024);
	statHistory.emplace_back();
}

bool CTeam::UseMetal(float amount)
{
	if (res.metal < amount)
		return false;
	res.metal -= amount;
	resExpense.metal += amount;
	return true;
}

bool CTeam::UseEnergy(float amount)
{
	if (res.energy < amount)
		return false;
	res.energy -= amount;
	resExpense.energy += amount;
	return true;
}

void CTeam::AddMetal(float amount, bool useIncomeMultiplier)
{
	if (useIncomeMultiplier)
		amount *= incomeMultiplier;
	// Checked after the multiplier, since the product is what gets added. A refused amount is
	// dropped whole: neither stock nor income changes.
	if (!StaysFinite(res.metal, resIncome.metal, amount))
		return;
	res.metal += amount;
	resIncome.metal += amount;
	// Income keeps the full amount even when part of it is clipped from the stock.
	ClipAdded(res.metal, resStorage.metal, resExcessThisFrame.metal);
}

void CTeam::AddEnergy(float amount, bool useIncomeMultiplier)
{
	if (useIncomeMultiplier)
		amount *= incomeMultiplier;
	if (!StaysFinite(res.energy, resIncome.energy, amount))
		return;
	res.energy += amount;
	resIncome.energy += amount;
	ClipAdded(res.energy, resStorage.energy, resExcessThisFrame.energy);
}

bool CTeam::HaveResources(const SResourcePack& amount) const
{
	return res.metal >= amount.metal && res.energy >= amount.energy;
}

bool CTeam::UseResources(const SResourcePack& amount)
{
	// Both stocks are tested before either is charged, so a shortage of one never costs the other.
	if (!HaveResources(amount))
		return false;
	res -= amount;
	resExpense += amount;
	return true;
}

void CTeam::AddResources(SResourcePack amount, bool useIncomeMultiplier)
{
	// The two are added independently: if one amount is refused as not finite, the other still
	// counts.
	AddMetal(amount.metal, useIncomeMultiplier);
	AddEnergy(amount.energy, useIncomeMultiplier);
}

void CTeam::ResetResourceState()
{
	// The copies must come before the clearing below. The excess counters and the delayed share
	// are not part of this turnover.
	resPrevPull = resPull;
	resPrevIncome = resIncome;
	resPrevExpense = resExpense;
	resPrevSent = resSent;
	resPrevReceived = resReceived;
	resPull = {};
	resIncome = {};
	resExpense = {};
	resSent = {};
	resReceived = {};
}

void CTeam::SlowUpdate()
{
	// Allies: every other living team of the same ally team, in index order.
	SResourcePack demand;
	for (const CTeam& t : teamHandler.teams) {
		if (&t == this || t.isDead || t.teamAllyteam != teamAllyteam)
			continue;
		// An ally with storage 1000 and stock 400 wants 990 - 400 = 590. One above 99% counts as
		// zero, so its surplus does not hide another ally's need.
		demand.energy += std::max(0.0f, AllyFullFraction * t.resStorage.energy - t.res.energy);
		demand.metal += std::max(0.0f, AllyFullFraction * t.resStorage.metal - t.res.metal);
	}

	// This reference must not be used after SampleStatistics, whose push_back can move the rows.
	TeamStatistics& stats = GetCurrentStats();
	stats.metalProduced += resPrevIncome.metal;
	stats.energyProduced += resPrevIncome.energy;
	stats.metalUsed += resPrevExpense.metal;
	stats.energyUsed += resPrevExpense.energy;

	// Added before sharing, so allies can get a part of it before the rest is clipped.
	res += resDelayedShare;
	resDelayedShare = {};

	if (modInfo.nativeExcessSharing)
		ShareWithAllies(demand);

	ClipToStorage();
	SampleStatistics();
}

void CTeam::ShareWithAllies(const SResourcePack& demand)
{
	// The part of each ally's need that the surplus covers, at most all of it. Stock 1000, storage
	// 1000 and share 0.95 leave 50; against a demand of 200 that is 0.25, so an ally lacking 120
	// gets 30 and one lacking 80 gets 20.
	const auto fraction = [](float stock, float storage, float share, float wanted) {
		// Also keeps the division below from a zero demand.
		if (wanted <= 0.0f)
			return 0.0f;
		return std::min(1.0f, std::max(0.0f, stock - storage * share) / wanted);
	};
	const float energyFraction = fraction(res.energy, resStorage.energy, resShare.energy, demand.energy);
	const float metalFraction = fraction(res.metal, resStorage.metal, resShare.metal, demand.metal);

	for (CTeam& t : teamHandler.teams) {
		// Must pick the same teams as the demand sum in SlowUpdate, or the fractions no longer
		// match what is handed out.
		if (&t == this || t.isDead || t.teamAllyteam != teamAllyteam)
			continue;

		float e = (AllyFullFraction * t.resStorage.energy - t.res.energy) * energyFraction;
		// An ally already above 99% gives a negative gap and gets nothing; the upper bound keeps
		// rounding from taking the stock below zero.
		e = std::min(std::max(e, 0.0f), res.energy);
		float m = (AllyFullFraction * t.resStorage.metal - t.res.metal) * metalFraction;
		m = std::min(std::max(m, 0.0f), res.metal);

		res.energy -= e;
		t.res.energy += e;
		resSent.energy += e;
		t.resReceived.energy += e;
		res.metal -= m;
		t.res.metal += m;
		resSent.metal += m;
		t.resReceived.metal += m;

		// Shared amounts go into both teams' open rows at once, not through the previous-period
		// counters as income does.
		GetCurrentStats().energySent += e;
		GetCurrentStats().metalSent += m;
		t.GetCurrentStats().energyReceived += e;
		t.GetCurrentStats().metalReceived += m;
	}
}

void CTeam::ClipToStorage()
{
	TeamStatistics& stats = GetCurrentStats();
	// Holds only what this call clips; excess clipped while adding income is gathered in
	// resExcessThisFrame instead.
	resPrevExcess = {};
	if (res.metal > resStorage.metal) {
		resPrevExcess.metal = res.metal - resStorage.metal;
		stats.metalExcess += resPrevExcess.metal;
		res.metal = resStorage.metal;
	}
	if (res.energy > resStorage.energy) {
		resPrevExcess.energy = res.energy - resStorage.energy;
		stats.energyExcess += resPrevExcess.energy;
		res.energy = resStorage.energy;
	}
}

void CTeam::SampleStatistics()
{
	// The entry starts at 0, so the first call from frame 0 on already closes a row.
	if (gs->frameNum < nextHistoryEntry)
		return;
	// Rows are running totals: the closed row and the new open one start out equal.
	GetCurrentStats().frame = gs->frameNum;
	statHistory.push_back(GetCurrentStats());
	nextHistoryEntry = gs->frameNum + StatsFrameInterval;
	// The open row carries the frame it is due: closed at 900, the next shows 1350. Closing
	// overwrites this with the actual frame.
	GetCurrentStats().frame = nextHistoryEntry;
}

void CTeam::AddUnit(CUnit*, AddType type)
{
	++numUnits;
	TeamStatistics& stats = GetCurrentStats();
	switch (type) {
	case AddBuilt:
		++stats.unitsProduced;
		break;
	case AddCaptured:
		++stats.unitsCaptured;
		break;
	case AddGiven:
		++stats.unitsReceived;
		break;
	}
}

void CTeam::RemoveUnit(CUnit*, RemoveType type)
{
	// The count is unsigned, so each removal must match an earlier AddUnit or it wraps to a huge
	// number.
	--numUnits;
	TeamStatistics& stats = GetCurrentStats();
	switch (type) {
	case RemoveDied:
		++stats.unitsDied;
		break;
	case RemoveCaptured:
		++stats.unitsOutCaptured;
		break;
	case RemoveGiven:
		++stats.unitsSent;
		break;
	}
}

void CTeam::GiveEverythingTo(unsigned toTeam)
{
	// Capped before the conversion, so a huge unsigned number cannot turn into a negative team.
	if (!teamHandler.ValidTeam(static_cast<int>(std::min<unsigned>(toTeam, INT_MAX)))) {
		LOG_L(L_WARNING, "[Team::%s] team %i does not exist, can't give units", "GiveEverythingTo",
		      static_cast<int>(toTeam));
		return;
	}
	// Giving to itself would move every unit to the end of its own list for ever.
	if (static_cast<int>(toTeam) == teamNum) {
		LOG_L(L_WARNING, "[Team::%s] team %i can't give units to itself", "GiveEverythingTo", teamNum);
		return;
	}
	CTeam* target = teamHandler.Team(static_cast<int>(toTeam));

	// Each stock is asked about separately, and a refused one stays here. The target may end above
	// its storage until its own SlowUpdate clips it.
	if (eventHandler.AllowResourceTransfer(teamNum, static_cast<int>(toTeam), "m", res.metal)) {
		target->res.metal += res.metal;
		res.metal = 0.0f;
	}
	if (eventHandler.AllowResourceTransfer(teamNum, static_cast<int>(toTeam), "e", res.energy)) {
		target->res.energy += res.energy;
		res.energy = 0.0f;
	}

	// Limits never wrap: a sum beyond the unsigned range saturates.
	target->maxUnits = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(target->maxUnits) + maxUnits, UINT32_MAX));
	maxUnits = 0;

	// Held by reference on purpose: the loop relies on seeing the list shrink as units leave.
	const std::vector<CUnit*>& units = unitHandler->GetUnitsByTeamAndDef(teamNum, 0);
	for (size_t i = 0; i < units.size();) {
		// A unit that changes hands leaves the list, so the next one moves into slot i.
		if (!units[i]->ChangeTeam(static_cast<int>(toTeam), CUnit::ChangeGiven))
			++i;
	}

	// Units that stayed keep their share of the limit.
	maxUnits = numUnits;
	// Takes back what the staying units keep: with limits of 500 each and 3 units staying, the
	// target goes from 1000 to 997 and this team has 3. The min stops the unsigned value from
	// wrapping.
	target->maxUnits -= std::min(target->maxUnits, numUnits);
}

namespace {
STeamPlayerHooks playerHooks;
} // namespace

void InstallTeamPlayerHooks(const STeamPlayerHooks& hooks)
{
	// Replaces the whole table, so a hook left unset in the new one falls back to its do-nothing
	// default.
	playerHooks = hooks;
}

void TellTeamPlayers(int teamNum, int logLevel, const char* text, const float3* markPos)
{
	playerHooks.tellTeam(teamNum, logLevel, text, markPos);
}

void CTeam::AddPlayer(int playerNum)
{
	// Joining a dead team revives it. The limits are updated while isDead is still set; the flag
	// is cleared last.
	if (isDead)
		teamHandler.UpdateTeamUnitLimitsPreSpawn(teamNum);
	if (leader == -1)
		leader = playerNum;

	playerHooks.joinTeam(playerNum, teamNum);
	isDead = false;
}

void CTeam::Died(bool normalDeath)
{
	if (isDead)
		return;

	// Otherwise only these two steps are skipped: players, the event and the unit limits are
	// handled for every death.
	if (normalDeath) {
		eventHandler.TeamDeathSeen(teamNum);
		KillAIs();
	}

	playerHooks.teamDied(teamNum);

	eventHandler.TeamDied(teamNum);
	// Still alive here, so the handler counts this team among the ally team's living ones.
	teamHandler.UpdateTeamUnitLimitsOnDeath(teamNum);
	isDead = true;
}

void CTeam::KillAIs()
{
	// Reason 2: the team died.
	InstalledHooks<SSkirmishAIHooks>().stopLocalAIs(teamNum, 2);
}

void CTeam::UpdateControllerName()
{
	std::memset(controllerName, 0, sizeof(controllerName));
	if (leader == -1) {
		std::snprintf(controllerName, sizeof(controllerName), "%s", "Uncontrolled");
		return;
	}

	const PlayerBase* player = playerHooks.player(leader);
	const char* name = "N/A";
	// A leader who now plays another team is shown by that team's leader: if player 3 leads here
	// but sits in team 5 led by player 7, player 7's name appears.
	if (player != nullptr && player->team == teamNum) {
		name = player->name.c_str();
	} else if (player != nullptr && teamHandler.ValidTeam(player->team)) {
		const PlayerBase* otherLeader = playerHooks.player(teamHandler.Team(player->team)->leader);
		if (otherLeader != nullptr)
			name = otherLeader->name.c_str();
	}
	std::snprintf(controllerName, sizeof(controllerName), "%s", name);

	const std::string aiNames = InstalledHooks<SSkirmishAIHooks>().controllerNames(teamNum);
	// The name was cut to fit, so at least the terminator's byte remains; AI names that do not fit
	// are cut off.
	const size_t used = std::strlen(controllerName);
	std::snprintf(controllerName + used, sizeof(controllerName) - used, "%s", aiNames.c_str());
	controllerName[sizeof(controllerName) - 1] = '\0';
}

void CTeam::SetDefaultStartPos()
{
	if (!teamHandler.ValidAllyTeam(teamAllyteam))
		return;
	const AllyTeam& at = *teamHandler.GetAllyTeam(teamAllyteam);
	const float w = static_cast<float>(mapDims.mapx * SQUARE_SIZE);
	const float h = static_cast<float>(mapDims.mapy * SQUARE_SIZE);
	// Negative and different per team, so teams of one box do not share a spot.
	const float offset = static_cast<float>((teamNum - teamHandler.TeamCount()) * 32);
	// The middle of the box edges, which are fractions of the map. In a world 8192 wide, edges 0
	// and 0.25 give 1024; team 1 of 4 is offset by -96 and lands at 928.
	startPos.x = (w * at.startRectLeft + w * at.startRectRight) * 0.5f + offset;
	startPos.z = (h * at.startRectTop + h * at.startRectBottom) * 0.5f + offset;
}

void CTeam::ClampStartPosInStartBox(float3* pos) const
{
	if (!teamHandler.ValidAllyTeam(teamAllyteam))
		return;
	const AllyTeam& at = *teamHandler.GetAllyTeam(teamAllyteam);
	// Box edges and positions come from scripts and clients: converted without undefined results.
	const int zmin = SafeTrunc(mapDims.mapy * at.startRectTop * SQUARE_SIZE, 0);
	// Edges are cut to whole units first, so the clamped position is whole too; a NaN edge counts
	// as 0.
	const int zmax = SafeTrunc(mapDims.mapy * at.startRectBottom * SQUARE_SIZE, 0);
	const int xmin = SafeTrunc(mapDims.mapx * at.startRectLeft * SQUARE_SIZE, 0);
	const int xmax = SafeTrunc(mapDims.mapx * at.startRectRight * SQUARE_SIZE, 0);
	pos->z = static_cast<float>(ClampCoord(pos->z, zmin, zmax));
	pos->x = static_cast<float>(ClampCoord(pos->x, xmin, xmax));
}
