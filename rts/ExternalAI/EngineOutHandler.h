// The engine's one path from game events to the skirmish AIs this process
// hosts: one wrapper per AI id, the active AIs overall and by team, their
// creation and destruction, their frame, saving and loading, and for every
// event the filter of which AIs may know of it. Every event comes from the
// synchronised simulation, so each host filters and delivers for its own AIs
// alike. One handler per process (`GetInstance`); a test may install a double.
// Main thread, or the game-load thread while the game loads. Unsynced.
#pragma once

#include "ExternalAI/SkirmishAIWrapper.h"
#include "System/creg/Creg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CUnit;
class Command;
class CEventClient;
struct WeaponDef;
struct float3;

class CEngineOutHandler {
	CR_DECLARE_STRUCT(CEngineOutHandler)

	static constexpr size_t MaxSkirmishAIs = 255;
	static constexpr size_t MaxTeams = 255;

	CEngineOutHandler();
	virtual ~CEngineOutHandler();
	CEngineOutHandler(const CEngineOutHandler&) = delete;
	CEngineOutHandler& operator=(const CEngineOutHandler&) = delete;

	/// The handler of this process, or the double a test installed; never null.
	static CEngineOutHandler* GetInstance();
	/// The game starts (on any thread); the handler listens to the unit events once it hosts
	/// an AI. `handler` (a test's double, kept alive by the caller until Destroy) takes its
	/// place instead, and hears the simulation's events for the AIs from now on.
	static void Create(CEngineOutHandler* handler = nullptr);
	/// The game ends: every AI's orders are blocked, then the AIs are destroyed last to first.
	static void Destroy();

	/// Starts the roster's AI of that id on this host (savedGame: it goes on from a saved game).
	virtual void CreateSkirmishAI(size_t skirmishAIId, bool savedGame);
	/// Releases the AI of that id; the dead state is announced in any case.
	virtual void DestroySkirmishAI(size_t skirmishAIId);
	/// After a saved game was read: an AI that cannot read its own state learns the units.
	virtual void PostLoadSkirmishAI(size_t skirmishAIId);
	/// After the handler was read from a saved game.
	void PostLoad();

	/// Once a simulation frame: the AIs' own frame.
	virtual void Update();
	/// A chat line the game received, with its sender's player number.
	virtual void SendChatMessage(const std::string& message, int fromPlayer);
	/// Sends the text to the AIs of the team (-1: every hosted AI); `outData` gets one entry per
	/// recipient. False, output unchanged, when none would receive it.
	bool SendLuaMessages(int aiTeam, const char* inData, std::vector<const char*>& outData);
	/// The AI's own saved state into the stream, or out of it.
	void Save(std::ostream* s, uint8_t skirmishAIId);
	void Load(std::istream* s, uint8_t skirmishAIId);

	virtual void CommandFinished(const CUnit& unit, const Command& command);
	virtual void UnitIdle(const CUnit* unit);
	virtual void WeaponFired(const CUnit* unit, const WeaponDef* def);
	/// The unit's move failed; for the AIs of its team.
	virtual void UnitMoveFailed(const CUnit* unit);
	virtual void UnitCreated(const CUnit& unit, const CUnit* builder);
	virtual void UnitFinished(const CUnit& unit);
	virtual void UnitDestroyed(const CUnit& unit, const CUnit* attacker, int weaponDefId);
	virtual void UnitDamaged(const CUnit& unit, const CUnit* attacker, float damage, int weaponDefId, int projectileId,
	                         bool paralyzer);
	/// Before the unit leaves its old team.
	virtual void UnitCaptured(const CUnit& unit, int oldTeam, int newTeam);
	/// After the unit joined its new team.
	virtual void UnitGiven(const CUnit& unit, int oldTeam, int newTeam);
	virtual void UnitEnteredLos(const CUnit& unit, int allyTeam);
	virtual void UnitLeftLos(const CUnit& unit, int allyTeam);
	virtual void UnitEnteredRadar(const CUnit& unit, int allyTeam);
	virtual void UnitLeftRadar(const CUnit& unit, int allyTeam);
	virtual void SeismicPing(int allyTeam, const CUnit& unit, const float3& pos, float strength);
	/// The player's order reached the units; for the AIs of the player's team.
	virtual void PlayerCommandGiven(const std::vector<int>& selectedUnitIds, const Command& c, int playerId,
	                                int playerTeam);

	bool HasActiveAIs() const { return !activeSkirmishAIs.empty(); }
	/// Whether an event may reach anything: an AI is hosted, or a test's double listens. The
	/// events the simulation raises for the AIs alone ask first.
	static bool IsDelivering() { return delivering; }
	/// The ids of the hosted AIs, in creation order.
	const std::vector<uint8_t>& GetActiveSkirmishAIs() const { return activeSkirmishAIs; }
	/// The wrapper of the id; an inactive one for an id no hosted AI has.
	CSkirmishAIWrapper& GetSkirmishAI(size_t skirmishAIId) { return hostSkirmishAIs[skirmishAIId]; }
	/// The id's AI receives only its release event from now on.
	void BlockSkirmishAIEvents(size_t skirmishAIId);

private:
	void PreDestroy();
	void DestroyAll();
	/// The ally team of the AI's team.
	int AllyTeamOf(const CSkirmishAIWrapper& ai) const;

	std::array<CSkirmishAIWrapper, MaxSkirmishAIs> hostSkirmishAIs;
	std::array<std::vector<uint8_t>, MaxTeams> teamSkirmishAIs;
	std::vector<uint8_t> activeSkirmishAIs;
	/// Carries the unit events of the event bus here from the first AI to the game's end (a
	/// test's double: the events for the AIs alone, from Create for as long as it lives; it
	/// passes them on only while it is in place).
	std::unique_ptr<CEventClient> unitEvents;

	static inline constinit CEngineOutHandler* installed = nullptr;
	static inline constinit bool delivering = false;
};
