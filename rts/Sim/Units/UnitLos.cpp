// How each ally team sees a unit, whom the unit belongs to and what it aims at:
// visibility bits and radar error, team changes, neutrality, attack targets and
// the forgetting of objects that died.
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/QuadField.h"
#include "System/InstalledHooks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace {
/// Units collected from dependence lists are bounded, as the unit ids are.
constexpr std::size_t MaxDependentUnits = 32000;

float BaseRadarErrorSize()
{
	return (losHandler != nullptr) ? losHandler->baseRadarErrorSize : CLosHandler::defBaseRadarErrorSize;
}

float RadarErrorSize(int allyTeam)
{
	if (losHandler == nullptr || static_cast<std::size_t>(allyTeam) >= losHandler->radarErrorSizes.size())
		return BaseRadarErrorSize();
	return losHandler->radarErrorSizes[allyTeam];
}

/// One position's cell in one sensor type's rasters: ILosType::IsSeen with the cell
/// found once for every ally team.
struct SSensorCell {
	const CLosMap* maps = nullptr;
	int2 cell;
	/// The ally teams the type holds rasters for; 0 where IsSeen would see nothing.
	std::size_t teams = 0;

	SSensorCell() = default;
	SSensorCell(const ILosType& t, const float3& pos) : maps(t.losMaps.data())
	{
		if (t.size.x <= 0 || t.size.y <= 0)
			return;
		cell = t.PosToCell(pos);
		teams = t.losMaps.size();
	}
	bool Seen(int allyTeam) const
	{
		return static_cast<std::size_t>(allyTeam) < teams && maps[allyTeam].At(cell.x, cell.y) != 0;
	}
};

/// CLosHandler::InLos and InRadar of one unit for every ally team, with what does not
/// depend on the ally team (cells, flags, rules, jamming) taken once, and the cell ahead
/// and the radar parts only once an ally team needs them. Holds the unit and the handler
/// as they were when made: make it again after a call-in.
class CUnitSight {
public:
	CUnitSight(const CLosHandler& h, const CUnit& u)
	    : handler(&h), globalLOS(h.globalLOS.data()),
	      validTeams(std::min<std::size_t>(MAX_TEAMS, h.radarErrorSizes.size())), pos(u.pos),
	      ahead(u.pos + float3(u.speed.x, 0.0f, u.speed.z)), allyTeam(u.allyteam)
	{
		sightType = u.useAirLos ? &h.airLos : &h.los;
		sightAt = SSensorCell(*sightType, pos);
		// The cell depends on x and z only: a unit standing still looks ahead into its own cell.
		aheadReady = (ahead.x == pos.x && ahead.z == pos.z);
		if (aheadReady)
			sightAhead = sightAt;

		const bool underWater = (u.physicalState & CSolidObject::PHYS_UNDER_WATER) != 0;
		cloaked = u.isCloaked;
		alwaysVisible = u.alwaysVisible;
		visibleOverridesCloak = modInfo.alwaysVisibleOverridesCloaked;
		airSight = u.useAirLos;
		needsSonarUnderWater = modInfo.requireSonarUnderWater && underWater;
		sonarFinds = (u.physicalState & CSolidObject::PHYS_IN_WATER) != 0 && (!u.sonarStealth || u.beingBuilt);
		radarMisses = underWater || (u.stealth && !u.beingBuilt);
		// Most units: neither cloak, nor always-visible, nor sonar rules decide any ally team's sight.
		plain = !cloaked && !alwaysVisible && (airSight || !needsSonarUnderWater);
	}

	bool InLos(int a)
	{
		if (static_cast<std::size_t>(a) >= validTeams)
			return false;
		if (plain)
			return globalLOS[a] || SeenFrom(a);
		const bool hiddenByCloak = cloaked && a != allyTeam;
		if (visibleOverridesCloak && alwaysVisible)
			return true;
		if (hiddenByCloak)
			return false;
		if (alwaysVisible || globalLOS[a])
			return true;
		if (!airSight && needsSonarUnderWater && !InRadar(a))
			return false;
		return SeenFrom(a);
	}

	bool InRadar(int a)
	{
		if (static_cast<std::size_t>(a) >= validTeams)
			return false;
		if (!radarReady)
			PrepareRadar();
		const bool own = (a == allyTeam);
		if (sonarFinds && sonar.Seen(a) && (own || !sonarJammed))
			return true;
		if (radarMisses || !radar.Seen(a))
			return false;
		return own || !radarJammed;
	}

private:
	/// The sight rasters at the unit's cell or the cell ahead.
	bool SeenFrom(int a)
	{
		if (sightAt.Seen(a))
			return true;
		if (!aheadReady) {
			sightAhead = SSensorCell(*sightType, ahead);
			aheadReady = true;
		}
		return sightAhead.Seen(a);
	}

	void PrepareRadar()
	{
		const int jamAllyTeam = modInfo.separateJammers ? allyTeam : 0;
		radar = SSensorCell(handler->radar, pos);
		radarJammed = handler->jammer.IsSeen(pos, jamAllyTeam);
		if (sonarFinds) {
			sonar = SSensorCell(handler->sonar, pos);
			sonarJammed = handler->sonarJammer.IsSeen(pos, jamAllyTeam);
		}
		radarReady = true;
	}

	const CLosHandler* handler;
	const bool* globalLOS;
	const ILosType* sightType;
	std::size_t validTeams;
	float3 pos;
	float3 ahead;
	int allyTeam;
	SSensorCell sightAt;
	SSensorCell sightAhead;
	SSensorCell radar;
	SSensorCell sonar;
	bool aheadReady = false;
	bool radarReady = false;
	bool radarJammed = false;
	bool sonarJammed = false;
	bool cloaked;
	bool alwaysVisible;
	bool visibleOverridesCloak;
	bool airSight;
	bool needsSonarUnderWater;
	bool sonarFinds;
	bool radarMisses;
	bool plain;
};

/// The entry that coverage gives: masked bits kept, the others from what the ally team sees.
uint8_t StatusFrom(uint8_t status, bool inLos, bool inRadar)
{
	const uint8_t unmasked = static_cast<uint8_t>(~(status >> 4) & 15);
	if (inLos)
		return status | unmasked;
	if (inRadar)
		return (status | (unmasked & CUnit::LOS_INRADAR)) & ~(unmasked & CUnit::LOS_INLOS);
	return status & ~(unmasked & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR | CUnit::LOS_CONTRADAR));
}

/// CUnit::CalcLosStatus through the unit's sight (none without a handler).
uint8_t StatusFrom(uint8_t status, std::optional<CUnitSight>& sight, int a)
{
	if (!sight)
		return StatusFrom(status, false, false);
	if (sight->InLos(a))
		return StatusFrom(status, true, false);
	return StatusFrom(status, false, sight->InRadar(a));
}

std::optional<CUnitSight> SightOf(const CUnit& u)
{
	if (losHandler == nullptr)
		return std::nullopt;
	return CUnitSight(*losHandler, u);
}

static_assert(std::endian::native == std::endian::little, "entries are read eight to a word, the first lowest");
/// Ally teams whose entries are tested at once, one byte each.
constexpr int LaneTeams = 8;

constexpr uint64_t Lanes(uint8_t b)
{
	return 0x0101010101010101ull * b;
}

/// StatusFrom in each byte lane, as the bytes whose entries it changes: inLos holds 0xFF in
/// the lanes of the ally teams that see the unit, inRadar in those that have it on radar
/// only. Most entries change in no frame, so most words end the test at once.
uint64_t ChangedLanes(uint64_t entries, uint64_t inLos, uint64_t inRadar)
{
	const uint64_t unmasked = ~(entries >> 4) & Lanes(15);
	const uint64_t seen = entries | unmasked;
	const uint64_t radar = (entries | (unmasked & Lanes(CUnit::LOS_INRADAR))) & ~(unmasked & Lanes(CUnit::LOS_INLOS));
	const uint64_t none = entries & ~(unmasked & Lanes(CUnit::LOS_INLOS | CUnit::LOS_INRADAR | CUnit::LOS_CONTRADAR));
	const uint64_t status = (seen & inLos) | (radar & inRadar) | (none & ~(inLos | inRadar));
	return status ^ entries;
}

/// The first ally team from `from` on whose entry StatusFrom would change, or numAllyTeams.
int FirstChange(const CUnit& u, std::optional<CUnitSight>& sight, int from, int numAllyTeams)
{
	for (int b = from; b < numAllyTeams; b += LaneTeams) {
		const int count = std::min(LaneTeams, numAllyTeams - b);
		// Lanes past the last ally team hold all mask bits, which nothing changes.
		uint64_t entries = ~0ull;
		if (count == LaneTeams) {
			std::memcpy(&entries, u.losStatus.data() + b, sizeof(entries));
		} else {
			for (int i = 0; i < count; ++i)
				entries = (entries & ~(0xFFull << (8 * i))) | (uint64_t(u.losStatus[b + i]) << (8 * i));
		}
		uint64_t inLos = 0;
		uint64_t inRadar = 0;
		for (int i = 0; sight && i < count; ++i) {
			// Entries with all mask bits set keep what they hold: no need to ask.
			if (u.losStatus[b + i] >= CUnit::LOS_ALL_MASK_BITS)
				continue;
			if (sight->InLos(b + i))
				inLos |= 0xFFull << (8 * i);
			else if (sight->InRadar(b + i))
				inRadar |= 0xFFull << (8 * i);
		}
		const uint64_t changed = ChangedLanes(entries, inLos, inRadar);
		if (changed != 0)
			return b + std::countr_zero(changed) / 8;
	}
	return numAllyTeams;
}
} // namespace

void CUnit::SetLosStatus(int allyTeam, unsigned short newStatus)
{
	const uint8_t oldStatus = losStatus[allyTeam];
	const uint8_t status = static_cast<uint8_t>(newStatus);
	const uint8_t changed = oldStatus ^ status;
	// The call-ins below see the new bits already.
	StoreLosStatus(allyTeam, oldStatus | status);
	if (oldStatus == status)
		return;

	if ((changed & LOS_INLOS) != 0) {
		if ((status & LOS_INLOS) != 0) {
			eventHandler.UnitEnteredLos(this, allyTeam);
		} else {
			StoreLosStatus(allyTeam, losStatus[allyTeam] & ~LOS_INLOS);
			eventHandler.UnitLeftLos(this, allyTeam);
		}
	}
	if ((changed & LOS_INRADAR) != 0) {
		if ((status & LOS_INRADAR) != 0) {
			eventHandler.UnitEnteredRadar(this, allyTeam);
		} else {
			StoreLosStatus(allyTeam, losStatus[allyTeam] & ~LOS_INRADAR);
			eventHandler.UnitLeftRadar(this, allyTeam);
		}
	}
	// A call-in that set the entry meanwhile keeps what it set.
	StoreLosStatus(allyTeam, losStatus[allyTeam] & status);
}

void CUnit::UpdateLosStatuses(int numAllyTeams)
{
	for (int a = 0;; ++a) {
		// Made again after each change: the call-ins may have moved or hidden the unit,
		// or changed the handler.
		std::optional<CUnitSight> sight = SightOf(*this);
		a = FirstChange(*this, sight, a, numAllyTeams);
		if (a >= numAllyTeams)
			return;
		SetLosStatus(a, StatusFrom(losStatus[a], sight, a));
	}
}

bool CUnit::LosStatusesChange(int numAllyTeams) const
{
	std::optional<CUnitSight> sight = SightOf(*this);
	return FirstChange(*this, sight, 0, numAllyTeams) < numAllyTeams;
}

unsigned short CUnit::CalcLosStatus(int allyTeam) const
{
	const uint8_t status = losStatus[allyTeam];
	if (losHandler != nullptr && losHandler->InLos(this, allyTeam))
		return StatusFrom(status, true, false);
	return StatusFrom(status, false, losHandler != nullptr && losHandler->InRadar(this, allyTeam));
}

float3 CUnit::GetErrorVector(int allyTeam) const
{
	if (allyTeam < 0 || allyTeam >= teamHandler.AllyTeamCount())
		return GetPosErrorVector() * (2.0f * BaseRadarErrorSize());
	if ((posErrorMask[allyTeam / 32] & (1u << (allyTeam & 31))) == 0)
		return float3();

	// The tests in the order that reads the fewest lines of the unit in the common cases:
	// a unit in sight (every allied one) needs its entry alone.
	const uint8_t status = losStatus[allyTeam];
	if ((status & LOS_INLOS) != 0)
		return float3();
	if ((status & LOS_PREVLOS) != 0 && leavesGhost)
		return float3();
	if (teamHandler.IsAlly(allyTeam, allyteam))
		return float3();
	if ((status & LOS_INRADAR) != 0)
		return GetPosErrorVector() * RadarErrorSize(allyTeam);
	return GetPosErrorVector() * (2.0f * BaseRadarErrorSize());
}

bool CUnit::ChangeUnitTeam(int newTeam, ChangeType type)
{
	if (isDead || !teamHandler.ValidTeam(newTeam))
		return false;
	if (unitDef != nullptr && unitHandler->GetUnitsByTeamAndDef(newTeam, unitDef->id).size() >=
	                              static_cast<std::size_t>(unitDef->maxThisUnit))
		return false;
	const bool captured = (type == ChangeCaptured);
	if (!eventHandler.AllowUnitTransfer(this, newTeam, captured))
		return false;

	const int oldTeam = team;
	const int oldAllyTeam = allyteam;
	eventHandler.UnitTaken(this, oldTeam, newTeam);

	// A unit that was never placed in the world is not placed by changing hands.
	const bool placed = !quads.empty();
	quadField.RemoveUnit(this);
	teamHandler.Team(oldTeam)->RemoveUnit(this, captured ? CTeam::RemoveCaptured : CTeam::RemoveGiven);
	teamHandler.Team(newTeam)->AddUnit(this, captured ? CTeam::AddCaptured : CTeam::AddGiven);
	if (!beingBuilt) {
		teamHandler.Team(oldTeam)->resStorage -= storage;
		teamHandler.Team(newTeam)->resStorage += storage;
	}

	// A custom palette colour stays with the unit.
	if (paletteIndex == oldTeam)
		paletteIndex = static_cast<uint16_t>(newTeam);
	team = newTeam;
	SetAllyTeam(teamHandler.AllyTeamOf(newTeam));
	neutral = false;
	gs->NoteSearchedWrite();
	unitHandler->ChangeUnitTeam(this, oldTeam, newTeam);

	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		if (teamHandler.IsAlly(a, allyteam)) {
			SetLosStatus(a, 0xFF);
		} else {
			// Former allies learn what they see now from scratch, their masks included.
			StoreLosStatus(a, 0);
			SetLosStatus(a, CalcLosStatus(a));
		}
	}

	if (placed)
		quadField.MovedUnit(this);
	eventHandler.UnitGiven(this, oldTeam, newTeam);

	if (!teamHandler.IsAlly(oldAllyTeam, allyteam))
		ChangeTeamReset();
	return true;
}

std::vector<int> CUnit::DependentUnitIDs() const
{
	std::vector<int> ids;
	for (int d = 0; d < NumDependenceTypes; ++d) {
		for (CObject* o : GetListeners(static_cast<DependenceType>(d))) {
			const CUnit* u = dynamic_cast<const CUnit*>(o);
			if (u == nullptr || std::find(ids.begin(), ids.end(), u->id) != ids.end())
				continue;
			ids.push_back(u->id);
			if (ids.size() >= MaxDependentUnits)
				return ids;
		}
	}
	return ids;
}

void CUnit::ChangeTeamReset()
{
	// Ids, not pointers: a unit told to stop may change the lists it was found in.
	for (const int id : DependentUnitIDs()) {
		CUnit* u = unitHandler->GetUnit(id);
		if (u != nullptr && teamHandler.IsAlly(allyteam, u->allyteam))
			u->StopAttackingAllyTeam(allyteam);
	}
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		if (teamHandler.IsAlly(a, allyteam))
			StopAttackingAllyTeam(a);
	}

	commandAI->GiveCommand(Command(CMD_STOP), true);
	if (CFactoryCAI* factoryCAI = dynamic_cast<CFactoryCAI*>(commandAI); factoryCAI != nullptr) {
		// Each removal changes the queue: walk a copy of its ids.
		std::vector<int> queued;
		for (const Command& c : factoryCAI->commandQue)
			queued.push_back(c.GetID());
		for (const int cmdID : queued)
			commandAI->GiveCommand(Command(cmdID, OPT_RIGHT), true);
	}
	commandAI->GiveCommand(Command(CMD_ONOFF, 0, 0.0f), true);
	commandAI->GiveCommand(Command(CMD_REPEAT, 0, 0.0f), true);
	if (unitDef->canCloak)
		commandAI->GiveCommand(Command(CMD_CLOAK, 0, 0.0f), true);
	if (unitDef->canMove || unitDef->builder)
		commandAI->GiveCommand(Command(CMD_MOVE_STATE, 0, static_cast<float>(MOVESTATE_MANEUVER)), true);
	if (commandAI->CanChangeFireState())
		commandAI->GiveCommand(Command(CMD_FIRE_STATE, 0, static_cast<float>(FIRESTATE_FIREATWILL)), true);
	if (unitDef->highTrajectoryType > 1)
		commandAI->GiveCommand(Command(CMD_TRAJECTORY, 0, 0.0f), true);
}

void CUnit::SetNeutral(bool value)
{
	neutral = value;
	gs->NoteSearchedWrite();
	if (!neutral)
		return;
	for (const int id : DependentUnitIDs()) {
		CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr || u->curTarget.type != UnitTarget || u->curTarget.unit != this)
			continue;
		u->DropCurrentAttackTarget();
		u->commandAI->StopAttackingTargetIf([this](const CUnit* t) { return t == this; });
	}
}

void CUnit::SetLeavesGhost(bool value, bool leaveDeadGhost)
{
	// The unit drawer keeps the ghosts and hears of every change of the flag.
	if (leavesGhost == value)
		return;
	leavesGhost = value;
	eventHandler.UnitLeavesGhostChanged(this, leaveDeadGhost);
}

bool CUnit::AttackUnit(CUnit* target, bool isUserTarget, bool wantManualFire, bool fpsMode)
{
	if (target == this)
		return false;
	if (target == nullptr) {
		DropCurrentAttackTarget();
		return false;
	}
	SWeaponTarget newTarget(target, isUserTarget);
	newTarget.isManualFire = wantManualFire || fpsMode;
	if (!(newTarget == curTarget)) {
		DropCurrentAttackTarget();
		curTarget = newTarget;
		WakeWeaponUpdate();
		AddDeathDependence(target, DependenceType::AttackTarget);
	}
	bool accepted = false;
	for (CWeapon* w : weapons)
		accepted |= w->Attack(curTarget);
	return accepted;
}

bool CUnit::AttackGround(const float3& groundPos, bool isUserTarget, bool wantManualFire, bool fpsMode)
{
	SWeaponTarget newTarget(groundPos, isUserTarget);
	newTarget.isManualFire = wantManualFire || fpsMode;
	if (!(newTarget == curTarget)) {
		DropCurrentAttackTarget();
		curTarget = newTarget;
		WakeWeaponUpdate();
	}
	bool accepted = false;
	for (CWeapon* w : weapons)
		accepted |= w->Attack(curTarget);
	return accepted;
}

void CUnit::DropCurrentAttackTarget()
{
	if (curTarget.type == UnitTarget && curTarget.unit != nullptr)
		DeleteDeathDependence(curTarget.unit, DependenceType::AttackTarget);
	for (CWeapon* w : weapons) {
		if (w->currentTarget == curTarget)
			w->DropCurrentTarget();
	}
	curTarget = SWeaponTarget();
}

void CUnit::StopUnitAttackingAllyTeam(int allyTeam)
{
	if (lastAttacker != nullptr && lastAttacker->allyteam == allyTeam) {
		DeleteDeathDependence(lastAttacker, DependenceType::Attacker);
		lastAttacker = nullptr;
	}
	if (curTarget.type == UnitTarget && curTarget.unit != nullptr && curTarget.unit->allyteam == allyTeam)
		DropCurrentAttackTarget();
	commandAI->StopAttackingAllyTeam(allyTeam);
	for (CWeapon* w : weapons)
		w->StopAttackingAllyTeam(allyTeam);
}

void CUnit::UnitDependentDied(CObject* obj)
{
	TransporteeKilled(obj);
	if (curTarget.type == UnitTarget && curTarget.unit == obj)
		DropCurrentAttackTarget();
	if (soloBuilder == obj)
		soloBuilder = nullptr;
	if (transporter == obj)
		SetTransporter(nullptr);
	if (lastAttacker == obj)
		lastAttacker = nullptr;
	for (CMissileProjectile*& missile : incomingMissiles) {
		if (missile != nullptr && static_cast<CObject*>(missile) == obj)
			missile = nullptr;
	}
}
