// The four kinds of wait: a time wait per unit, a gather wait until every unit
// has arrived, a death wait until awaited units are dead, and a squad wait that
// releases units in squads of a given size, taking in units from factories.
#include "Interface/WaitCommands.h"

#include "Records/GlobalConstants.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"

#include <algorithm>
#include <climits>
#include <cstdio>

using Wait = CWaitCommandsAI::Wait;
using TimeWait = CWaitCommandsAI::TimeWait;
using DeathWait = CWaitCommandsAI::DeathWait;
using SquadWait = CWaitCommandsAI::SquadWait;
using GatherWait = CWaitCommandsAI::GatherWait;
using IdSet = CWaitCommandsAI::IdSet;

// The kinds are nested classes: their lifetime functions name the destructor unqualified.
#define WAIT_BIND(Kind)                                                                                                \
	void CWaitCommandsAI::Kind::_ConstructInstance(void* memory)                                                       \
	{                                                                                                                  \
		::new (memory) Kind();                                                                                         \
	}                                                                                                                  \
	void CWaitCommandsAI::Kind::_DestructInstance(void* instance)                                                      \
	{                                                                                                                  \
		static_cast<Kind*>(instance)->~Kind();                                                                         \
	}                                                                                                                  \
	CR_BIND_REGISTRY(CWaitCommandsAI::Kind, &CWaitCommandsAI::Wait::creg_class, creg::CF_None,                         \
	                 &CWaitCommandsAI::Kind::_ConstructInstance, &CWaitCommandsAI::Kind::_DestructInstance)

// creg saves and restores the members listed for each kind, so a new field needs its own CR_MEMBER
// entry to survive a saved game.
WAIT_BIND(TimeWait)
CR_REG_METADATA(CWaitCommandsAI::TimeWait,
                (CR_MEMBER(unit), CR_MEMBER(enabled), CR_MEMBER(duration), CR_MEMBER(endFrame), CR_MEMBER(factory)))
WAIT_BIND(DeathWait)
CR_REG_METADATA(CWaitCommandsAI::DeathWait, (CR_MEMBER(waitUnits), CR_MEMBER(deathUnits), CR_MEMBER(unitPos)))
WAIT_BIND(SquadWait)
CR_REG_METADATA(CWaitCommandsAI::SquadWait,
                (CR_MEMBER(squadCount), CR_MEMBER(buildUnits), CR_MEMBER(waitUnits), CR_MEMBER(stateText)))
WAIT_BIND(GatherWait)
CR_REG_METADATA(CWaitCommandsAI::GatherWait, (CR_MEMBER(waitUnits)))
#undef WAIT_BIND

namespace {
/// The longest time wait, in frames: a frame number plus it still fits.
constexpr int64_t MaxWaitFrames = INT_MAX / 2;

// The range test comes before the array access, so a team of -1 or MAX_TEAMS sees nothing. Either
// sight or radar contact is enough.
bool SeenByAllyTeam(const CUnit* u, int a)
{
	return a >= 0 && a < MAX_TEAMS && (u->losStatus[a] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}

bool IsFactory(const CUnit* u)
{
	return dynamic_cast<const CFactory*>(u) != nullptr;
}

/// The wait accepted its order: valid, with a new key its WAIT commands carry.
void Activate(Wait* w)
{
	w->valid = true;
	w->key = Wait::GetNewKey(waitCommandsAI.Owner().playerNum);
	w->commandKey = w->key;
}
} // namespace

// time waits

TimeWait* TimeWait::New(const Command& c, CUnit* unit)
{
	// The checks run before anything is allocated or ordered, so a refused command returns null
	// and leaves nothing to undo.
	CWaitCommandsAI::ISelection* selection = waitCommandsAI.GetSelection();
	if (c.GetNumParams() != 1 || selection == nullptr)
		return nullptr;
	// The parameter is in seconds, at 30 frames each. The product is taken in 64 bits because
	// 100000000 seconds would be 3000000000 frames, more than a 32-bit int holds, and is then
	// clamped to 0 through MaxWaitFrames.
	const int32_t seconds = CommandParam::ToInt(c.GetParam(0));
	if (seconds == CommandParam::InvalidInt)
		return nullptr;
	TimeWait* w = new TimeWait();
	Activate(w);
	w->unit = unit;
	// a negative time is no wait at all
	w->duration = int(std::clamp<int64_t>(int64_t(seconds) * 30, 0, MaxWaitFrames));
	w->factory = IsFactory(unit);
	// GiveCommand works on the selection, so it is first narrowed to this unit; otherwise other
	// selected units would get a WAIT with a key that belongs to this one. The narrowed selection
	// stays afterwards.
	selection->ClearSelected();
	selection->AddUnit(unit);
	selection->GiveCommand(w->MakeWaitCommand(c.GetOpts()), true);
	w->DependOn(unit);
	return w;
}

// Gives no order itself: the countdown starts once a WAIT with this key has reached the front of
// the unit's orders by other means. The frame count is taken as given, without the clamp of the
// other overload.
TimeWait* TimeWait::New(int frames, CUnit* unit)
{
	TimeWait* w = new TimeWait();
	Activate(w);
	w->unit = unit;
	w->duration = frames;
	w->DependOn(unit);
	return w;
}

void TimeWait::DependentDied(CObject* o)
{
	// Clearing the pointer makes the next Update end the wait instead of reading a dead unit.
	if (o == unit)
		unit = nullptr;
	tracked.erase(o);
}

void TimeWait::RemoveUnit(CUnit* u)
{
	if (u == unit)
		Finish();
}

void TimeWait::Update()
{
	if (unit == nullptr) {
		Finish();
		return;
	}
	// The clock starts only when the unit reaches its WAIT, so the time spent on orders ahead of
	// it does not count.
	switch (GetWaitState(unit)) {
	case WaitQueued:
		return;
	case NotWaiting:
		// a factory's WAIT may sit in the orders for its new units
		if (!factory)
			Finish();
		return;
	case AtWait:
		break;
	}
	// The first update at the WAIT only fixes the end frame: at frame 1000 with a duration of 90,
	// the release comes at frame 1090. The sum is capped at INT_MAX since a duration given in
	// frames has no upper limit.
	if (!enabled) {
		enabled = true;
		endFrame = int(std::min<int64_t>(int64_t(gs->frameNum) + duration, INT_MAX));
		return;
	}
	if (gs->frameNum < endFrame)
		return;
	SendWaitCommand(IdSet{unit->id});
	// A factory's wait lives on with its clock stopped, so the next WAIT it reaches gets a full
	// countdown. For other units one release ends the wait.
	if (factory)
		enabled = false;
	else
		Finish();
}

const std::string& TimeWait::GetStateText() const
{
	// All time waits share this string, so the returned reference shows this wait's value only
	// until the next call.
	static std::string text;
	// A running wait rounds up to whole seconds: 60 frames left give 59 / 30 + 1 = 2, and 61 left
	// give 60 / 30 + 1 = 3. Before the start the full duration is shown.
	const int seconds = enabled ? std::max(0, endFrame - gs->frameNum - 1) / 30 + 1 : duration / 30;
	text = std::to_string(seconds);
	return text;
}

// gather waits

GatherWait* GatherWait::New(const Command& c)
{
	CWaitCommandsAI::ISelection* selection = waitCommandsAI.GetSelection();
	if (c.GetNumParams() != 0 || selection == nullptr)
		return nullptr;
	IdSet movers;
	for (const int id : selection->SelectedUnits()) {
		const CUnit* u = unitHandler->GetUnit(id);
		if (u != nullptr && u->unitDef->canMove && !IsFactory(u))
			movers.insert(id);
	}
	// A single mover has nobody to gather with, so the command is refused.
	if (movers.size() < 2)
		return nullptr;
	GatherWait* w = new GatherWait();
	Activate(w);
	w->waitUnits = movers;
	// SHIFT_KEY queues the WAIT behind the orders the units already have, whatever options came
	// with the command. Reaching the WAIT is what counts as having arrived.
	selection->GiveCommand(w->MakeWaitCommand(SHIFT_KEY), true);
	for (const int id : movers)
		w->DependOn(id);
	return w;
}

void GatherWait::DependentDied(CObject* o)
{
	waitUnits.erase(DeadUnitID(o));
}

void GatherWait::RemoveUnit(CUnit* u)
{
	if (waitUnits.erase(u->id) != 0)
		ForgetUnit(u);
}

void GatherWait::Update()
{
	if (waitUnits.size() < 2) {
		Finish();
		return;
	}
	// Units that no longer hold the WAIT are dropped rather than waited for. Of three units, two
	// at their WAIT and one without it, the two are released; if one still had the WAIT queued,
	// nobody would be.
	std::vector<int> gone;
	for (const auto& [id, state] : GetWaitStates(waitUnits)) {
		if (state == WaitQueued) {
			// somebody is still on the way
			for (const int g : gone)
				waitUnits.erase(g);
			return;
		}
		if (state == NotWaiting) {
			ForgetUnit(id);
			gone.push_back(id);
		}
	}
	for (const int g : gone)
		waitUnits.erase(g);
	SendWaitCommand(waitUnits);
	Finish();
}

// death waits

DeathWait* DeathWait::New(const Command& c)
{
	CWaitCommandsAI::ISelection* selection = waitCommandsAI.GetSelection();
	if (selection == nullptr)
		return nullptr;
	const SelectedUnitSet& selected = selection->SelectedUnits();
	IdSet deaths;
	// One parameter names a single unit; six are two opposite corners of an area. Selected units
	// are kept out of the awaited set, since a unit waiting for its own death would never be
	// released.
	if (c.GetNumParams() == 1) {
		const CUnit* target = CCommandAI::UnitFromParam(c.GetParam(0));
		if (target == nullptr || selected.count(target->id) != 0)
			return nullptr;
		deaths.insert(target->id);
	} else if (c.GetNumParams() == 6) {
		IdSet area;
		SelectAreaUnits(c.GetPos(0), c.GetPos(3), selection->Owner().allyTeam, area);
		for (const int id : area) {
			if (selected.count(id) == 0)
				deaths.insert(id);
		}
		if (deaths.empty())
			return nullptr;
	} else {
		return nullptr;
	}
	DeathWait* w = new DeathWait();
	Activate(w);
	for (const int id : selected)
		w->waitUnits.insert(id);
	w->deathUnits = deaths;
	selection->GiveCommand(w->MakeWaitCommand(c.GetOpts()), true);
	// Both groups are tracked: dead waiters must drop out, and the deaths of awaited units are
	// what empties deathUnits and allows the release.
	for (const IdSet* ids : {&w->waitUnits, &w->deathUnits}) {
		for (const int id : *ids)
			w->DependOn(id);
	}
	return w;
}

void DeathWait::SelectAreaUnits(const float3& a, const float3& b, int allyTeam, IdSet& outUnits)
{
	outUnits.clear();
	// The corners may come in either order: x from 500 to 200 and z from 100 to 400 give mins
	// (200, 0, 100) and maxs (500, 0, 400). Height is zeroed in both.
	const float3 mins(std::min(a.x, b.x), 0.0f, std::min(a.z, b.z));
	const float3 maxs(std::max(a.x, b.x), 0.0f, std::max(a.z, b.z));
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, mins, maxs);
	for (const CUnit* u : *qfq.units) {
		if (SeenByAllyTeam(u, allyTeam))
			outUnits.insert(u->id);
	}
}

void DeathWait::DependentDied(CObject* o)
{
	if (waitUnits.empty())
		return;
	// AddUnit can put an awaited unit among the waiters too, so the id is erased from both sets.
	// Once no waiter is left, deathUnits no longer matters because Update ends the wait.
	const int id = DeadUnitID(o);
	waitUnits.erase(id);
	if (waitUnits.empty())
		return;
	deathUnits.erase(id);
}

void DeathWait::AddUnit(CUnit* u)
{
	if (waitUnits.insert(u->id).second)
		DependOn(u);
}

void DeathWait::RemoveUnit(CUnit* u)
{
	// A unit that is also awaited stays tracked, or its death would go unnoticed and deathUnits
	// would never become empty.
	if (waitUnits.erase(u->id) != 0 && deathUnits.count(u->id) == 0)
		ForgetUnit(u);
}

void DeathWait::Update()
{
	if (waitUnits.empty()) {
		Finish();
		return;
	}
	unitPos.clear();
	if (!deathUnits.empty())
		return;
	IdSet release;
	std::vector<int> gone;
	// Waiters still on their way are kept, so the wait can outlast the last death: they are
	// released in a later update, when they reach their WAIT. Those that lost the WAIT are dropped
	// without a release.
	for (const auto& [id, state] : GetWaitStates(waitUnits)) {
		if (state == WaitQueued)
			continue;
		if (state == AtWait)
			release.insert(id);
		ForgetUnit(id);
		gone.push_back(id);
	}
	for (const int g : gone)
		waitUnits.erase(g);
	SendWaitCommand(release);
	if (waitUnits.empty())
		Finish();
}

void DeathWait::Draw() const
{
	if (unitPos.empty())
		return;
	CWaitCommandsAI::IOverlay* overlay = waitCommandsAI.GetOverlay();
	if (overlay == nullptr)
		return;
	float3 sum;
	for (const float3& p : unitPos)
		sum += p;
	const float3 mid = sum * (1.0f / float(unitPos.size()));
	const bool icons = overlay->IconsEnabled();
	if (icons)
		overlay->AddIcon(CMD_DEATHWAIT, mid);
	for (const float3& p : unitPos)
		overlay->AddDeathWaitLine(p, mid);
	const int allyTeam = waitCommandsAI.Owner().allyTeam;
	for (const int id : deathUnits) {
		const CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr || !SeenByAllyTeam(u, allyTeam))
			continue;
		if (icons)
			overlay->AddIcon(CMD_SELFD, u->midPos);
		overlay->AddDeathWaitLine(mid, u->midPos);
	}
}

// squad waits

SquadWait* SquadWait::New(const Command& c)
{
	CWaitCommandsAI::ISelection* selection = waitCommandsAI.GetSelection();
	if (c.GetNumParams() != 1 || selection == nullptr)
		return nullptr;
	const int count = CommandParam::ToInt(c.GetParam(0));
	if (count < 2)
		return nullptr;
	IdSet factories;
	IdSet others;
	for (const int id : selection->SelectedUnits()) {
		const CUnit* u = unitHandler->GetUnit(id);
		if (u != nullptr)
			(IsFactory(u) ? factories : others).insert(id);
	}
	// Without a factory no units will be built to fill the squad, so the selection must already
	// hold enough of them.
	if (factories.empty() && others.size() < size_t(count))
		return nullptr;
	SquadWait* w = new SquadWait();
	Activate(w);
	w->squadCount = count;
	w->buildUnits = factories;
	w->waitUnits = others;
	// Factories and other units get the same command and thus the same key, but are kept apart:
	// only waitUnits counts towards a squad.
	const Command wait = w->MakeWaitCommand(c.GetOpts());
	SendCommand(wait, w->buildUnits);
	SendCommand(wait, w->waitUnits);
	for (const IdSet* ids : {&w->buildUnits, &w->waitUnits}) {
		for (const int id : *ids)
			w->DependOn(id);
	}
	w->UpdateText();
	return w;
}

void SquadWait::DependentDied(CObject* o)
{
	const int id = DeadUnitID(o);
	buildUnits.erase(id);
	waitUnits.erase(id);
}

void SquadWait::AddUnit(CUnit* u)
{
	if (waitUnits.insert(u->id).second)
		DependOn(u);
}

void SquadWait::RemoveUnit(CUnit* u)
{
	// The counts are added rather than joined with ||, which would skip the second erase once the
	// first had removed something.
	const bool held = (buildUnits.erase(u->id) + waitUnits.erase(u->id)) != 0;
	if (held)
		ForgetUnit(u);
}

void SquadWait::Update()
{
	// The size is only an upper bound on who is ready, as it includes units still on their way,
	// but below squadCount no squad is possible and the states need no look.
	if (waitUnits.size() < size_t(squadCount)) {
		if (buildUnits.empty()) {
			// no squad can form any more; the units keep their WAIT
			Finish();
			return;
		}
		UpdateText();
		return;
	}
	// At most one squad leaves per update. With a squadCount of 3 and five units at their WAIT,
	// the loop stops at the third, those three are released, and the text becomes 2/3.
	IdSet release;
	std::vector<int> gone;
	for (const auto& [id, state] : GetWaitStates(waitUnits)) {
		if (state == AtWait) {
			release.insert(id);
			if (release.size() >= size_t(squadCount))
				break;
		} else if (state == NotWaiting) {
			ForgetUnit(id);
			gone.push_back(id);
		}
	}
	for (const int g : gone)
		waitUnits.erase(g);
	// A partial squad is discarded here with its units still in waitUnits, to be counted again at
	// the next update.
	if (release.size() >= size_t(squadCount)) {
		SendWaitCommand(release);
		for (const int id : release) {
			waitUnits.erase(id);
			ForgetUnit(id);
		}
	}
	UpdateText();
}

void SquadWait::UpdateText()
{
	char buf[32];
	// Two ints of up to 11 characters, the slash and the terminator need 24 bytes, so the buffer
	// is large enough.
	std::snprintf(buf, sizeof(buf), "%i/%i", int(waitUnits.size()), squadCount);
	stateText = buf;
}
