/*
 * Carries what happens in the simulation to the skirmish AIs hosted by this process. An event
 * client on the bus hands unit events to the handler, which picks the recipients by team,
 * alliance, sight and cheat setting and calls their wrappers. The wrappers sit in a table by id,
 * while two lists, one of active ids and one per team, say which are in use; creation fills both
 * and destruction clears both, so they must change together. An AI is reached only once
 * CreateSkirmishAI has listed it, and the event methods return early while none is listed.
 */
#include "ExternalAI/EngineOutHandler.h"

#include "ExternalAI/AICommands.h"
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/SkirmishAIData.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <algorithm>

// A saved game holds the handler whole, yet none of its AIs: they are made again when the
// loaded game starts, and each reads its own block then.
CR_BIND(CEngineOutHandler)
// The virtual table pointer before the first member is nobody's member.
CR_REG_METADATA(CEngineOutHandler,
                (cregClass->AddMember("virtualTable",
                                      creg::IType::CreateIgnoredType(creg::detail::MemberOffset<CEngineOutHandler>(
                                          &CEngineOutHandler::hostSkirmishAIs)),
                                      0, 1, creg::CM_None),
                 CR_IGNORED(hostSkirmishAIs), CR_IGNORED(teamSkirmishAIs), CR_IGNORED(activeSkirmishAIs),
                 CR_IGNORED(unitEvents), CR_POSTLOAD(PostLoad)))

namespace {
// SendState narrows these to a single byte, so a new state has to stay within 0 to 255.
constexpr int StateInitializing = 20;
constexpr int StateReloading = 30;
constexpr int StateAlive = 40;
constexpr int StateDead = 60;

uint32_t AITimer()
{
	// The name is registered and hashed on the first call only; later calls return the stored
	// hash, which keeps opening a ScopedTimer for every event cheap.
	static const uint32_t hash = [] {
		CTimeProfiler::RegisterTimer("AI");
		return TimerNameHash("AI");
	}();
	return hash;
}

void SendState(size_t id, int state)
{
	// Without a client connection or the local player's record nothing is sent, so creating and
	// destroying AIs does not depend on a network being there.
	if (clientNet == nullptr || gu == nullptr)
		return;
	clientNet->Send(CBaseNetProtocol::Get().SendAIStateChanged(static_cast<uint8_t>(gu->myPlayerNum),
	                                                           static_cast<uint8_t>(id), static_cast<uint8_t>(state)));
}

// Asks whether ally team a counts b as an ally, not the reverse. Alliances may be one-sided, so
// the argument order at each call decides whose view applies.
bool Allied(int a, int b)
{
	return teamHandler.IsAlly(a, b);
}

/// The ally team sees the unit: global line of sight, or the unit in its sight or radar.
bool Seen(const CUnit& unit, int allyTeam)
{
	// Global sight is asked first and settles the matter alone. Otherwise allyTeam indexes
	// losStatus, so it must be a valid ally team.
	return (losHandler != nullptr && losHandler->HasGlobalLOS(allyTeam)) ||
	       (unit.losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}

// Unit vector between two points: from (0,0,0) to (3,0,4) the squared length is 25 and the result
// (0.6,0,0.8). Points closer than about 1e-6 give their tiny difference as it is, so callers
// cannot rely on length 1.
float3 Direction(const float3& from, const float3& to)
{
	float3 dir = to - from;
	if (dir.SqLength() > 1e-12f)
		dir = dir.SafeNormalize();
	return dir;
}

CEngineOutHandler& ProcessHandler()
{
	// Made on first use and kept until the process ends, so the address stored in installed stays
	// valid throughout.
	static CEngineOutHandler handler;
	return handler;
}

/// The unit events of the bus, in the bus's order, for the handler; reads every ally team,
/// the handler filters by each AI's side. A test's double hears only the events the
/// simulation raises for the AIs alone (its orders, weapons and moves).
class CAIUnitEvents : public CEventClient {
public:
	// The flag is set in the initialiser list, so it already holds when the registration in the
	// body can lead to WantsEvent. The handler is kept by reference and has to outlive this
	// client.
	CAIUnitEvents(CEngineOutHandler& handler, bool unitEvents)
	    : CEventClient("[AIUnitEvents]", 0, false), eoh(handler), withUnitEvents(unitEvents)
	{
		SetReadAllyTeam(AllAccessTeam);
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	~CAIUnitEvents() override { eventHandler.RemoveClient(this); }

	// Decides by event name which overrides below are heard. An added override needs its name in
	// one of the two lists: toAIsAlone for events wanted in every case, wanted for those that
	// depend on withUnitEvents.
	bool WantsEvent(const std::string& name) override
	{
		static const std::vector<std::string> wanted = {
		    "UnitCreated",    "UnitFinished", "UnitDestroyed",    "UnitDamaged",   "UnitTaken",      "UnitGiven",
		    "UnitEnteredLos", "UnitLeftLos",  "UnitEnteredRadar", "UnitLeftRadar", "UnitSeismicPing"};
		static const std::vector<std::string> toAIsAlone = {"SkirmishAICommandFinished", "SkirmishAIUnitIdle",
		                                                    "SkirmishAIWeaponFired", "SkirmishAIUnitMoveFailed"};
		if (std::find(toAIsAlone.begin(), toAIsAlone.end(), name) != toAIsAlone.end())
			return true;
		return withUnitEvents && std::find(wanted.begin(), wanted.end(), name) != wanted.end();
	}

	// Only the handler in place passes them on, and only while it has anything to reach: a
	// handler that was in place before keeps its client but hears nothing twice.
	void SkirmishAICommandFinished(const CUnit* unit, const Command& command) override
	{
		if (InPlace())
			eoh.CommandFinished(*unit, command);
	}
	void SkirmishAIUnitIdle(const CUnit* unit) override
	{
		if (InPlace())
			eoh.UnitIdle(unit);
	}
	void SkirmishAIWeaponFired(const CUnit* unit, const WeaponDef* weaponDef) override
	{
		if (InPlace())
			eoh.WeaponFired(unit, weaponDef);
	}
	void SkirmishAIUnitMoveFailed(const CUnit* unit) override
	{
		if (InPlace())
			eoh.UnitMoveFailed(unit);
	}

	// These forward without asking InPlace; the handler's methods return by themselves while no AI
	// is listed.
	void UnitCreated(const CUnit* unit, const CUnit* builder) override { eoh.UnitCreated(*unit, builder); }
	void UnitFinished(const CUnit* unit) override { eoh.UnitFinished(*unit); }
	void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID) override
	{
		eoh.UnitDestroyed(*unit, attacker, weaponDefID);
	}
	void UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                 bool paralyzer) override
	{
		eoh.UnitDamaged(*unit, attacker, damage, weaponDefID, projectileID, paralyzer);
	}
	void UnitTaken(const CUnit* unit, int oldTeam, int newTeam) override { eoh.UnitCaptured(*unit, oldTeam, newTeam); }
	void UnitGiven(const CUnit* unit, int oldTeam, int newTeam) override { eoh.UnitGiven(*unit, oldTeam, newTeam); }
	void UnitEnteredLos(const CUnit* unit, int allyTeam) override { eoh.UnitEnteredLos(*unit, allyTeam); }
	void UnitLeftLos(const CUnit* unit, int allyTeam) override { eoh.UnitLeftLos(*unit, allyTeam); }
	void UnitEnteredRadar(const CUnit* unit, int allyTeam) override { eoh.UnitEnteredRadar(*unit, allyTeam); }
	void UnitLeftRadar(const CUnit* unit, int allyTeam) override { eoh.UnitLeftRadar(*unit, allyTeam); }
	void UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength) override
	{
		eoh.SeismicPing(allyTeam, *unit, pos, strength);
	}

private:
	// Both parts matter: delivering turns false when the last hosted AI goes, and the address
	// comparison silences the client of a handler that another has replaced.
	bool InPlace() const { return CEngineOutHandler::IsDelivering() && CEngineOutHandler::GetInstance() == &eoh; }

	CEngineOutHandler& eoh;
	bool withUnitEvents;
};
} // namespace

CEngineOutHandler::CEngineOutHandler()
{
	// Spares the list from growing for the first 16 AIs; it is no upper limit.
	activeSkirmishAIs.reserve(16);
}

CEngineOutHandler::~CEngineOutHandler() = default;

CEngineOutHandler* CEngineOutHandler::GetInstance()
{
	// Falls back to the process's own handler before Create and after Destroy, so callers never
	// get null.
	return (installed != nullptr) ? installed : &ProcessHandler();
}

// Installs the given handler, or the process's own one for null. A given handler gets its bus
// client at once and counts as delivering even with no AI listed; the process's own gets its
// client later, in CreateSkirmishAI.
void CEngineOutHandler::Create(CEngineOutHandler* handler)
{
	if (handler != nullptr) {
		installed = handler;
		// The false limits this client to the four events meant for the AIs alone.
		handler->unitEvents = std::make_unique<CAIUnitEvents>(*handler, false);
		delivering = true;
		return;
	}
	installed = &ProcessHandler();
}

void CEngineOutHandler::Destroy()
{
	CEngineOutHandler& own = ProcessHandler();
	// Only the process's own handler is torn down here. One passed to Create is merely uninstalled
	// and remains its owner's to destroy.
	if (installed == &own) {
		// The AIs go first, while the bus client still exists; the reset then removes that client
		// from the bus.
		own.DestroyAll();
		own.unitEvents.reset();
	}
	installed = nullptr;
	delivering = false;
}

void CEngineOutHandler::DestroyAll()
{
	if (activeSkirmishAIs.empty())
		return;
	// All AIs get the advance notice before the first of them is killed, so none is gone yet when
	// another receives it.
	PreDestroy();
	// Works from the back of the list, so the AI created last goes first. The loop ends because
	// DestroySkirmishAI takes the id off the list, which makes that removal part of its contract.
	while (!activeSkirmishAIs.empty())
		DestroySkirmishAI(activeSkirmishAIs.back());
	// The libraries are let go only after the last AI made from them has been killed.
	AILibraryManager::GetInstance(false)->Kill();
}

void CEngineOutHandler::PreDestroy()
{
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : activeSkirmishAIs)
		hostSkirmishAIs[id].PreDestroy();
}

void CEngineOutHandler::PostLoad()
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : activeSkirmishAIs)
		hostSkirmishAIs[id].SendUnitEvents();
}

int CEngineOutHandler::AllyTeamOf(const CSkirmishAIWrapper& ai) const
{
	return teamHandler.AllyTeamOf(ai.GetTeamId());
}

// Brings an AI to life: checks its record and team, lists it, initialises its wrapper and reports
// its state along the way. With savedGame set, unit events are left to PostLoadSkirmishAI.
void CEngineOutHandler::CreateSkirmishAI(size_t skirmishAIId, bool savedGame)
{
	const ScopedTimer timer(AITimer());
	LOG_L(L_INFO, "[EOH::%s(id=%u)]", "CreateSkirmishAI", static_cast<unsigned>(skirmishAIId));
	const SkirmishAIData* data = skirmishAIHandler.GetSkirmishAI(skirmishAIId);
	if (skirmishAIId >= MaxSkirmishAIs || data == nullptr)
		return;
	// A reloading AI keeps that state until it is reported alive.
	if (data->status != StateReloading)
		SendState(skirmishAIId, StateInitializing);
	// Lua AIs have no wrapper here: they are reported alive at once and are never listed, so the
	// events of this handler pass them by.
	if (data->isLuaAI) {
		SendState(skirmishAIId, StateAlive);
		return;
	}
	const int team = data->team;
	// The team indexes teamSkirmishAIs, so it must fit the table as well as exist in the game. On
	// a bad team the AI stays unlisted and no further state is sent.
	if (team < 0 || static_cast<size_t>(team) >= MaxTeams || !teamHandler.ValidTeam(team))
		return;

	// the bus is reached from here, on the thread that runs the game, once an AI plays
	if (unitEvents == nullptr)
		unitEvents = std::make_unique<CAIUnitEvents>(*this, true);
	CSkirmishAIWrapper& ai = hostSkirmishAIs[skirmishAIId];
	const auto id = static_cast<uint8_t>(skirmishAIId);
	// an id still listed (a creation without a destruction between) is listed once
	if (std::find(activeSkirmishAIs.begin(), activeSkirmishAIs.end(), id) == activeSkirmishAIs.end()) {
		// Listing comes before PreInit and Init, so events raised while the AI starts up already
		// find it among the recipients.
		teamSkirmishAIs[static_cast<size_t>(team)].push_back(id);
		activeSkirmishAIs.push_back(id);
		delivering = true;
	}
	ai.PreInit(static_cast<int>(skirmishAIId));
	ai.Init(savedGame);

	// A kill flag other than -1 means the AI is already due for removal, possibly since its own
	// Init. It then gets no update or unit events and is not reported alive; its entries stay
	// until DestroySkirmishAI clears them.
	if (skirmishAIHandler.GetLocalKillFlag(skirmishAIId) != -1)
		return;
	// An AI added in mid-game, say at frame 900, hears of that frame at once instead of waiting
	// for the next Update. At -1 there is no frame to report.
	if (gs->frameNum != -1)
		ai.Update(gs->frameNum);
	// For a saved game the units are announced after loading, and only to an AI that cannot load
	// its own data; sending them here as well would announce them twice.
	if (!savedGame)
		ai.SendUnitEvents();
	SendState(skirmishAIId, StateAlive);
}

// Takes the AI off both lists and kills its wrapper, provided it is listed. The dead state is sent
// even when it is not, which is how a Lua AI, never listed, still gets its end reported.
void CEngineOutHandler::DestroySkirmishAI(size_t skirmishAIId)
{
	const ScopedTimer timer(AITimer());
	LOG_L(L_INFO, "[EOH::%s(id=%u)]", "DestroySkirmishAI", static_cast<unsigned>(skirmishAIId));
	if (skirmishAIId < MaxSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[skirmishAIId];
		const auto id = static_cast<uint8_t>(skirmishAIId);
		// Read before Kill, as the team is needed to find the list that holds the id.
		const int team = ai.GetTeamId();
		auto active = std::find(activeSkirmishAIs.begin(), activeSkirmishAIs.end(), id);
		if (team >= 0 && static_cast<size_t>(team) < MaxTeams && active != activeSkirmishAIs.end()) {
			auto& teamAIs = teamSkirmishAIs[static_cast<size_t>(team)];
			auto inTeam = std::find(teamAIs.begin(), teamAIs.end(), id);
			if (inTeam != teamAIs.end()) {
				// Both entries go before Kill runs, so an event raised during the shutdown no
				// longer reaches this AI.
				teamAIs.erase(inTeam);
				activeSkirmishAIs.erase(active);
				// a test's double stays listening
				delivering = !activeSkirmishAIs.empty() || (installed != nullptr && installed != this);
				ai.Kill();
			}
		}
	}
	SendState(skirmishAIId, StateDead);
}

// Stands in for loading: an active AI without load support learns of the units through events,
// while one with support is left to the data it gets in Load.
void CEngineOutHandler::PostLoadSkirmishAI(size_t skirmishAIId)
{
	if (skirmishAIId >= MaxSkirmishAIs)
		return;
	CSkirmishAIWrapper& ai = hostSkirmishAIs[skirmishAIId];
	if (ai.IsActive() && !ai.IsLoadSupported())
		ai.SendUnitEvents();
}

// Only sets the block on an active wrapper; the AI stays listed, and the handler goes on calling
// it.
void CEngineOutHandler::BlockSkirmishAIEvents(size_t skirmishAIId)
{
	if (skirmishAIId < MaxSkirmishAIs && hostSkirmishAIs[skirmishAIId].IsActive())
		hostSkirmishAIs[skirmishAIId].SetBlockEvents(true);
}

void CEngineOutHandler::Update()
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	const int frame = gs->frameNum;
	for (const uint8_t id : activeSkirmishAIs)
		hostSkirmishAIs[id].Update(frame);
}

void CEngineOutHandler::SendChatMessage(const std::string& message, int fromPlayer)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : activeSkirmishAIs)
		hostSkirmishAIs[id].SendChatMessage(message.c_str(), fromPlayer);
}

// Passes a Lua message to the AIs of one team, or to all hosted AIs for team -1, and collects one
// answer each. True means there was at least one recipient; on false outData is left as it was.
bool CEngineOutHandler::SendLuaMessages(int aiTeam, const char* inData, std::vector<const char*>& outData)
{
	const ScopedTimer timer(AITimer());
	if (activeSkirmishAIs.empty())
		return false;
	const std::vector<uint8_t>* recipients = &activeSkirmishAIs;
	if (aiTeam != -1) {
		if (aiTeam < 0 || static_cast<size_t>(aiTeam) >= MaxTeams || teamSkirmishAIs[aiTeam].empty())
			return false;
		recipients = &teamSkirmishAIs[static_cast<size_t>(aiTeam)];
	}
	// Sized before the loop because each call gets the address of its own slot, which a later
	// resize could move. Slots follow list order: with AIs 3 and 7 on the team, outData[0] belongs
	// to 3 and outData[1] to 7. Added slots start as an empty string, not null.
	outData.resize(recipients->size(), "");
	for (size_t j = 0; j < recipients->size(); ++j)
		hostSkirmishAIs[(*recipients)[j]].SendLuaMessage(inData, &outData[j]);
	return true;
}

void CEngineOutHandler::Save(std::ostream* s, uint8_t skirmishAIId)
{
	if (activeSkirmishAIs.empty() || skirmishAIId >= MaxSkirmishAIs)
		return;
	const ScopedTimer timer(AITimer());
	CSkirmishAIWrapper& ai = hostSkirmishAIs[skirmishAIId];
	LOG_L(L_INFO, "[EOH::%s(id=%u)] active=%d", "Save", static_cast<unsigned>(skirmishAIId), ai.IsActive() ? 1 : 0);
	// The table has a wrapper for every id, used or not, so only the active flag tells whether
	// there is an AI to save.
	if (ai.IsActive())
		ai.Save(s);
}

void CEngineOutHandler::Load(std::istream* s, uint8_t skirmishAIId)
{
	// An AI has to be created again before its block can be read; until then there is no active
	// wrapper and the stream is left untouched.
	if (activeSkirmishAIs.empty() || skirmishAIId >= MaxSkirmishAIs)
		return;
	const ScopedTimer timer(AITimer());
	CSkirmishAIWrapper& ai = hostSkirmishAIs[skirmishAIId];
	LOG_L(L_INFO, "[EOH::%s(id=%u)] active=%d", "Load", static_cast<unsigned>(skirmishAIId), ai.IsActive() ? 1 : 0);
	if (ai.IsActive())
		ai.Load(s);
}

namespace {
/// The AIs of the team this process hosts; none for an id outside the table.
template <typename F>
void ForTeamAIs(const std::array<std::vector<uint8_t>, CEngineOutHandler::MaxTeams>& teams,
                std::array<CSkirmishAIWrapper, CEngineOutHandler::MaxSkirmishAIs>& wrappers, int team, F&& f)
{
	if (team < 0 || static_cast<size_t>(team) >= teams.size())
		return;
	// The loop walks the live list, so f must not add or remove AIs of this team.
	for (const uint8_t id : teams[static_cast<size_t>(team)])
		f(wrappers[id]);
}
} // namespace

void CEngineOutHandler::CommandFinished(const CUnit& unit, const Command& command)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	// Worked out once, since the topic depends on the command and the unit limit and not on the AI
	// receiving it.
	const int topic = extractAICommandTopic(&command, unitHandler->MaxUnits());
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit.team,
	           [&](CSkirmishAIWrapper& ai) { ai.CommandFinished(unit.id, command.GetAiCommandID(), topic); });
}

void CEngineOutHandler::UnitIdle(const CUnit* unit)
{
	if (activeSkirmishAIs.empty() || unit == nullptr)
		return;
	const ScopedTimer timer(AITimer());
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit->team, [&](CSkirmishAIWrapper& ai) { ai.UnitIdle(unit->id); });
}

void CEngineOutHandler::WeaponFired(const CUnit* unit, const WeaponDef* def)
{
	if (activeSkirmishAIs.empty() || unit == nullptr || def == nullptr)
		return;
	const ScopedTimer timer(AITimer());
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit->team,
	           [&](CSkirmishAIWrapper& ai) { ai.WeaponFired(unit->id, def->id); });
}

void CEngineOutHandler::UnitMoveFailed(const CUnit* unit)
{
	if (activeSkirmishAIs.empty() || unit == nullptr)
		return;
	const ScopedTimer timer(AITimer());
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit->team,
	           [&](CSkirmishAIWrapper& ai) { ai.UnitMoveFailed(unit->id); });
}

// Tells hostile AIs first, then those of the unit's own team. An AI on another team that counts
// the unit as an ally hears nothing.
void CEngineOutHandler::UnitCreated(const CUnit& unit, const CUnit* builder)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : activeSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[id];
		const int allyTeam = AllyTeamOf(ai);
		// Hostility is judged from the AI's side. Cheat events replace the need for sight, but not
		// the need to be hostile.
		if (!Allied(allyTeam, unit.allyteam) && (ai.IsCheatEventsEnabled() || Seen(unit, allyTeam)))
			ai.EnemyCreated(unit.id);
	}
	// -1 tells the AI that no builder is known, as with a unit placed directly.
	const int builderId = (builder != nullptr) ? builder->id : -1;
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit.team,
	           [&](CSkirmishAIWrapper& ai) { ai.UnitCreated(unit.id, builderId); });
}

void CEngineOutHandler::UnitFinished(const CUnit& unit)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : activeSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[id];
		const int allyTeam = AllyTeamOf(ai);
		if (!Allied(allyTeam, unit.allyteam) && (ai.IsCheatEventsEnabled() || Seen(unit, allyTeam)))
			ai.EnemyFinished(unit.id);
	}
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit.team, [&](CSkirmishAIWrapper& ai) { ai.UnitFinished(unit.id); });
}

// Here the unit's own team hears first, then each hostile AI that sees the unit or has cheat
// events.
void CEngineOutHandler::UnitDestroyed(const CUnit& unit, const CUnit* attacker, int weaponDefId)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	// Judged by the sight of the unit's ally team, which the AIs of its team share, so once is
	// enough for all of them.
	const bool attackerSeen = (attacker != nullptr) && Seen(*attacker, unit.allyteam);
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit.team, [&](CSkirmishAIWrapper& ai) {
		// A hidden attacker becomes -1, so the AI learns of the loss but not who caused it, unless
		// cheat events are on.
		const int shown = (attacker != nullptr && (attackerSeen || ai.IsCheatEventsEnabled())) ? attacker->id : -1;
		ai.UnitDestroyed(unit.id, shown, weaponDefId);
	});
	for (const uint8_t id : activeSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[id];
		const int allyTeam = AllyTeamOf(ai);
		if (Allied(allyTeam, unit.allyteam) || !(ai.IsCheatEventsEnabled() || Seen(unit, allyTeam)))
			continue;
		// Hostile AIs learn the attacker only if they count it as an ally. When a unit of ally
		// team 1 kills one of team 0, an AI of ally team 2, allied with neither, gets -1 even if
		// it sees both.
		const int shown = (attacker != nullptr && Allied(allyTeam, attacker->allyteam)) ? attacker->id : -1;
		ai.EnemyDestroyed(unit.id, shown);
	}
}

void CEngineOutHandler::UnitDamaged(const CUnit& unit, const CUnit* attacker, float damage, int weaponDefId,
                                    int projectileId, bool paralyzer)
{
	(void)projectileId;
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	// Skips the vector and sight work when no AI here plays the damaged unit's team.
	if (unit.team >= 0 && static_cast<size_t>(unit.team) < MaxTeams && !teamSkirmishAIs[unit.team].empty()) {
		// Points from the damaged unit towards the attacker, shifted by the position error its
		// ally team has for that attacker. It is passed on even when the attacker's id is
		// withheld; without an attacker it is the zero vector.
		const float3 dir = (attacker != nullptr)
		                       ? Direction(unit.pos, attacker->midPos + attacker->GetErrorVector(unit.allyteam))
		                       : float3();
		const bool attackerSeen = (attacker != nullptr) && Seen(*attacker, unit.allyteam);
		ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, unit.team, [&](CSkirmishAIWrapper& ai) {
			const int shown = (attacker != nullptr && (attackerSeen || ai.IsCheatEventsEnabled())) ? attacker->id : -1;
			ai.UnitDamaged(unit.id, shown, damage, dir, weaponDefId, paralyzer);
		});
	}
	// From here on the attacker's side is served. Damage to a unit the attacker's ally team counts
	// as an ally is not reported as enemy damage.
	if (attacker == nullptr || Allied(attacker->allyteam, unit.allyteam))
		return;
	if (attacker->team < 0 || static_cast<size_t>(attacker->team) >= MaxTeams ||
	    teamSkirmishAIs[attacker->team].empty())
		return;
	// Again from the damaged unit to the attacker, but now the error lies on the damaged unit,
	// whose place the attacker's side may know only roughly.
	const float3 dir = Direction(unit.midPos + unit.GetErrorVector(attacker->allyteam), attacker->pos);
	const bool unitSeen = Seen(unit, attacker->allyteam);
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, attacker->team, [&](CSkirmishAIWrapper& ai) {
		if (unitSeen || ai.IsCheatEventsEnabled())
			ai.EnemyDamaged(unit.id, attacker->id, damage, dir, weaponDefId, paralyzer);
	});
}

// The losing side's view of a change of team. An AI of the old team hears if it sees the unit, has
// cheat events or counts either side as an ally; others hear only if they count the old side as an
// ally and the unit's present side not.
void CEngineOutHandler::UnitCaptured(const CUnit& unit, int oldTeam, int newTeam)
{
	// oldTeam is looked up in the team handler below, so it has to be a valid team first.
	if (activeSkirmishAIs.empty() || !teamHandler.ValidTeam(oldTeam))
		return;
	const ScopedTimer timer(AITimer());
	const int oldAllyTeam = teamHandler.AllyTeamOf(oldTeam);
	for (const uint8_t id : activeSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[id];
		const int allyTeam = AllyTeamOf(ai);
		const bool alliedOld = Allied(allyTeam, oldAllyTeam);
		const bool alliedUnit = Allied(allyTeam, unit.allyteam);
		const bool reaches = (ai.GetTeamId() == oldTeam)
		                         ? (Seen(unit, allyTeam) || alliedOld || alliedUnit || ai.IsCheatEventsEnabled())
		                         : (alliedOld && !alliedUnit);
		if (reaches)
			ai.UnitCaptured(unit.id, oldTeam, newTeam);
	}
}

// Mirrors UnitCaptured for the gaining side: the new team takes the old team's place, and other
// AIs hear only if the unit's side is their ally and the old side is not. A transfer between two
// sides they are allied with stays unreported to them.
void CEngineOutHandler::UnitGiven(const CUnit& unit, int oldTeam, int newTeam)
{
	if (activeSkirmishAIs.empty() || !teamHandler.ValidTeam(oldTeam))
		return;
	const ScopedTimer timer(AITimer());
	const int oldAllyTeam = teamHandler.AllyTeamOf(oldTeam);
	for (const uint8_t id : activeSkirmishAIs) {
		CSkirmishAIWrapper& ai = hostSkirmishAIs[id];
		const int allyTeam = AllyTeamOf(ai);
		const bool alliedOld = Allied(allyTeam, oldAllyTeam);
		const bool alliedUnit = Allied(allyTeam, unit.allyteam);
		const bool reaches = (ai.GetTeamId() == newTeam)
		                         ? (Seen(unit, allyTeam) || alliedOld || alliedUnit || ai.IsCheatEventsEnabled())
		                         : (alliedUnit && !alliedOld);
		if (reaches)
			ai.UnitGiven(unit.id, oldTeam, newTeam);
	}
}

namespace {
/// Each hosted AI allied with the ally team that gained or lost sight, for an enemy of it;
/// timed as AI work only when some AI is hosted.
template <typename F>
void ForSightAIs(const std::vector<uint8_t>& active, std::array<CSkirmishAIWrapper, 255>& wrappers, const CUnit& unit,
                 int allyTeam, F&& f)
{
	// The side that gained or lost sight must not count the unit as an ally; its own and allied
	// units cause no enemy events.
	if (active.empty() || Allied(allyTeam, unit.allyteam))
		return;
	const ScopedTimer timer(AITimer());
	for (const uint8_t id : active) {
		CSkirmishAIWrapper& ai = wrappers[id];
		// Asked from the AI's side: an AI on ally team 0 that counts ally team 2 as an ally also
		// hears what team 2 sights. Cheat events play no part here.
		if (Allied(teamHandler.AllyTeamOf(ai.GetTeamId()), allyTeam))
			f(ai);
	}
}
} // namespace

void CEngineOutHandler::UnitEnteredLos(const CUnit& unit, int allyTeam)
{
	ForSightAIs(activeSkirmishAIs, hostSkirmishAIs, unit, allyTeam,
	            [&](CSkirmishAIWrapper& ai) { ai.EnemyEnterLOS(unit.id); });
}

void CEngineOutHandler::UnitLeftLos(const CUnit& unit, int allyTeam)
{
	ForSightAIs(activeSkirmishAIs, hostSkirmishAIs, unit, allyTeam,
	            [&](CSkirmishAIWrapper& ai) { ai.EnemyLeaveLOS(unit.id); });
}

void CEngineOutHandler::UnitEnteredRadar(const CUnit& unit, int allyTeam)
{
	ForSightAIs(activeSkirmishAIs, hostSkirmishAIs, unit, allyTeam,
	            [&](CSkirmishAIWrapper& ai) { ai.EnemyEnterRadar(unit.id); });
}

void CEngineOutHandler::UnitLeftRadar(const CUnit& unit, int allyTeam)
{
	ForSightAIs(activeSkirmishAIs, hostSkirmishAIs, unit, allyTeam,
	            [&](CSkirmishAIWrapper& ai) { ai.EnemyLeaveRadar(unit.id); });
}

void CEngineOutHandler::SeismicPing(int allyTeam, const CUnit& unit, const float3& pos, float strength)
{
	// The position given to the AI is that of the ping, which the caller supplies, and not one
	// read from the unit.
	ForSightAIs(activeSkirmishAIs, hostSkirmishAIs, unit, allyTeam,
	            [&](CSkirmishAIWrapper& ai) { ai.SeismicPing(allyTeam, unit.id, pos, strength); });
}

void CEngineOutHandler::PlayerCommandGiven(const std::vector<int>& selectedUnitIds, const Command& c, int playerId,
                                           int playerTeam)
{
	if (activeSkirmishAIs.empty())
		return;
	const ScopedTimer timer(AITimer());
	// Goes by the player's team, not by the owners of the selected units. A team outside the table
	// has no recipients, which ForTeamAIs takes care of.
	ForTeamAIs(teamSkirmishAIs, hostSkirmishAIs, playerTeam,
	           [&](CSkirmishAIWrapper& ai) { ai.PlayerCommandGiven(selectedUnitIds, c, playerId); });
}
