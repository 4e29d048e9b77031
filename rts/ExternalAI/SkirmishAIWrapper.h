// One native skirmish AI running on this client: the library it was resolved
// to, its callback table, and the C event records it is sent. The engine-out
// handler owns one per AI id, prepares it when the AI is created, calls one
// operation per event for the AIs that may know of it, and ends it with Kill.
// Once the AI has a kill reason only its release event reaches the library.
// Main thread, or the game-load thread while the game loads. Unsynced.
#pragma once

#include "ExternalAI/SkirmishAIKey.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class CSkirmishAILibrary;
class Command;
struct SSkirmishAICallback;

class CSkirmishAIWrapper {
public:
	/// Binds the wrapper to the roster's record of the id: its library resolved by the record's
	/// short name and version in the catalogue, its team, a fresh callback table.
	void PreInit(int aiId);
	/// Loads the library and sends the init event; a failure sets kill reason 5.
	void Init(bool savedGame);
	/// Sends the release event (reason from the roster), unloads the library, frees the table.
	void Kill();
	/// Every order of the AI is refused from now on.
	void PreDestroy();

	bool IsActive() const { return skirmishAIId != -1; }
	int GetSkirmishAIID() const { return skirmishAIId; }
	int GetTeamId() const { return teamId; }
	const SkirmishAIKey& GetKey() const { return key; }
	bool IsInitialized() const { return initialized; }
	bool IsCheatEventsEnabled() const;
	/// Only the release event passes from now on.
	void SetBlockEvents(bool enable) { blockEvents = enable; }
	bool IsBlockEvents() const { return blockEvents; }
	const char* GetTimerName() const { return timerName.data() + sizeof(uint32_t); }

	/// The library's code for the event; 0 when blocked (the release event is never blocked).
	int HandleEvent(int topic, const void* data) const;

	void Update(int frame) const;
	void SendChatMessage(const char* msg, int fromPlayerId) const;
	void SendLuaMessage(const char* inData, const char** outData) const;
	void UnitCreated(int unitId, int builderUnitId) const;
	void UnitFinished(int unitId) const;
	void UnitIdle(int unitId) const;
	void UnitMoveFailed(int unitId) const;
	void UnitDamaged(int unitId, int attackerUnitId, float damage, const float3& dir, int weaponDefId,
	                 bool paralyzer) const;
	void UnitDestroyed(int unitId, int attackerUnitId, int weaponDefId) const;
	void UnitGiven(int unitId, int oldTeam, int newTeam) const;
	void UnitCaptured(int unitId, int oldTeam, int newTeam) const;
	void EnemyCreated(int unitId) const;
	void EnemyFinished(int unitId) const;
	void EnemyEnterLOS(int enemyUnitId) const;
	void EnemyLeaveLOS(int enemyUnitId) const;
	void EnemyEnterRadar(int enemyUnitId) const;
	void EnemyLeaveRadar(int enemyUnitId) const;
	void EnemyDamaged(int enemyUnitId, int attackerUnitId, float damage, const float3& dir, int weaponDefId,
	                  bool paralyzer) const;
	void EnemyDestroyed(int enemyUnitId, int attackerUnitId) const;
	void WeaponFired(int unitId, int weaponDefId) const;
	void PlayerCommandGiven(const std::vector<int>& selectedUnits, const Command& c, int playerId) const;
	void CommandFinished(int unitId, int commandId, int commandTopicId) const;
	void SeismicPing(int allyTeam, int unitId, const float3& pos, float strength) const;

	/// Tells the AI of the units that exist: its team's, and the enemies its side sees.
	void SendUnitEvents() const;
	/// Whether the library's info says it can load its own saved state.
	bool IsLoadSupported() const;
	/// The AI writes its state to a temporary file, which is appended to the stream.
	void Save(std::ostream* s) const;
	/// The stream's bytes go to a temporary file the AI reads; the stream's position is kept.
	void Load(std::istream* s) const;

	/// "<prefix>-team<team>_id<id>.tmp" in the writable data directory.
	static std::string TempFileName(const char* prefix, int teamId, int aiId);

private:
	bool InitLibrary();
	void SendInitEvent(bool savedGame);
	void SendReleaseEvent(int reason);
	uint32_t TimerHash() const;

	SkirmishAIKey key;
	const CSkirmishAILibrary* library = nullptr;
	const SSkirmishAICallback* callback = nullptr;
	/// The profiler timer's name hash, then its name.
	std::array<char, 64> timerName = {};
	int skirmishAIId = -1;
	int teamId = -1;
	bool initialized = false;
	bool released = false;
	bool libraryInit = false;
	bool blockEvents = false;
};
