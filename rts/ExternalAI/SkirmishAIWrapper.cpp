/*
 * Turns engine events into C records and passes them through HandleEvent to the AI's library, on
 * the AI's own profiler timer. PreInit binds key, team, timer and callback table; Init then
 * fetches the library and sends the init event; Kill sends the release event, gives the library
 * back and clears the binding, after which PreInit may bind the wrapper anew. The records live on
 * the stack and point at local data, so they hold only for the length of the call. Save and Load
 * exchange the AI's state with a stream by way of a temporary file.
 */
#include "ExternalAI/SkirmishAIWrapper.h"

#include "ExternalAI/AICheats.h"
#include "ExternalAI/AICommands.h"
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/Interface/AISEvents.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "ExternalAI/SkirmishAILibrary.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

namespace {
// The 64 bytes of timerName take 4 bytes of hash and up to 58 characters, which leaves at least
// two zero bytes to end the name.
constexpr size_t TimerNameMax = 58;

/// Copies the rest of `in` to `out` in small blocks and puts `in` back where it was.
void StreamCopy(std::istream& in, std::ostream& out)
{
	const std::streampos start = in.tellg();
	char block[128];
	// The last, short read fails but still delivers bytes, hence the look at gcount: 300 bytes go
	// out as 128, 128 and 44, and the break follows the 44. With exactly 256 bytes the third read
	// gives 0 and the loop ends by its condition.
	while (in.read(block, sizeof(block)) || in.gcount() > 0) {
		out.write(block, in.gcount());
		if (!in)
			break;
	}
	// Reading to the end leaves failbit set, and seekg does nothing on a failed stream, so the
	// state is cleared before going back.
	in.clear();
	in.seekg(start);
}
} // namespace

uint32_t CSkirmishAIWrapper::TimerHash() const
{
	uint32_t hash = 0;
	// Copied rather than read through a cast, as a char array need not be aligned for a uint32_t.
	std::memcpy(&hash, timerName.data(), sizeof(hash));
	return hash;
}

bool CSkirmishAIWrapper::IsCheatEventsEnabled() const
{
	const CAICheats* cheats = skirmishAiCallback_GetCheats(skirmishAIId);
	return cheats != nullptr && cheats->CheatEventsEnabled();
}

void CSkirmishAIWrapper::PreInit(int aiId)
{
	// Without a record the key stays unspecified and the team -1; InitLibrary then fetches nothing
	// and marks the AI as failed to load.
	const SkirmishAIData* data = skirmishAIHandler.GetSkirmishAI(static_cast<size_t>(aiId));
	// names only: a record never names a path, only an installed AI of the catalogue
	key = (data != nullptr)
	          ? AILibraryManager::GetInstance()->ResolveSkirmishAIKey(SkirmishAIKey(data->shortName, data->version))
	          : SkirmishAIKey();
	skirmishAIId = aiId;
	teamId = (data != nullptr) ? data->team : -1;
	// Kill leaves initialized, released and blockEvents as they were, so a wrapper used again must
	// have them reset here; otherwise the next AI would get no release event.
	initialized = false;
	released = false;
	libraryInit = false;
	blockEvents = false;

	// Kill does not unregister the timer, so a wrapper used again still holds its last name, which
	// must go before the array is overwritten. The byte after the hash is zero only while no name
	// has been stored.
	if (timerName[sizeof(uint32_t)] != '\0')
		CTimeProfiler::UnRegisterTimer(GetTimerName());
	// The name is copied below without its terminator; these zeros end it, and they clear the tail
	// of a longer earlier name.
	timerName.fill('\0');
	char name[TimerNameMax + 1];
	std::snprintf(name, sizeof(name), "AI::{id=%d team=%d name=%s version=%s}", skirmishAIId, teamId,
	              key.GetShortName().c_str(), key.GetVersion().c_str());
	// The hash is taken from the name as cut to 58 characters, the same text RegisterTimer gets,
	// so ScopedTimer and the registered timer agree.
	const uint32_t hash = TimerNameHash(name);
	std::memcpy(timerName.data(), &hash, sizeof(hash));
	std::memcpy(timerName.data() + sizeof(hash), name, std::strlen(name));
	CTimeProfiler::RegisterTimer(GetTimerName());

	LOG_L(L_INFO, "[AIWrapper::%s][AI=%d team=%d] creating callbacks", "PreInit", skirmishAIId, teamId);
	// Until InitLibrary sets it, HandleEvent answers 0 without calling anything.
	library = nullptr;
	callback = skirmishAiCallback_GetInstance(this);
}

void CSkirmishAIWrapper::Init(bool savedGame)
{
	if (InitLibrary())
		SendInitEvent(savedGame);
}

bool CSkirmishAIWrapper::InitLibrary()
{
	{
		const ScopedTimer timer(TimerHash());
		library = key.IsUnspecified() ? nullptr : AILibraryManager::GetInstance()->FetchSkirmishAILibrary(key);
	}
	// The stand-in of a library the interface could not give would leave the team idle
	// without a word: the AI did not load.
	if (library == nullptr || !library->IsProvided()) {
		skirmishAIHandler.SetLocalKillFlag(static_cast<size_t>(skirmishAIId), SkirmishAIKillReasonLoadFailed);
	} else {
		const ScopedTimer timer(TimerHash());
		// Kill reads this result: a library whose Init failed gets no Release for this AI, but its
		// key is still handed back.
		libraryInit = library->Init(skirmishAIId, callback);
		if (!libraryInit)
			skirmishAIHandler.SetLocalKillFlag(static_cast<size_t>(skirmishAIId), SkirmishAIKillReasonLoadFailed);
	}
	// The roster's flag decides, not a local result, so a kill reason set before or during the
	// library's Init stops the start as well.
	if (skirmishAIHandler.GetLocalKillFlag(static_cast<size_t>(skirmishAIId)) != -1) {
		blockEvents = true;
		return false;
	}
	return true;
}

void CSkirmishAIWrapper::SendInitEvent(bool savedGame)
{
	const SInitEvent evt = {skirmishAIId, callback, savedGame};
	const int error = HandleEvent(EVENT_INIT, &evt);
	// On an error initialized stays false, so Kill sends no release event to an AI that never
	// accepted its init event. The library's own Release still runs, because libraryInit is
	// already true.
	if (error != 0) {
		LOG_L(L_ERROR, "[AIWrapper::%s][AI=%d team=%d] error %d handling EVENT_INIT", "SendInitEvent", skirmishAIId,
		      teamId, error);
		skirmishAIHandler.SetLocalKillFlag(static_cast<size_t>(skirmishAIId), SkirmishAIKillReasonLoadFailed);
		return;
	}
	initialized = true;
}

void CSkirmishAIWrapper::SendReleaseEvent(int reason)
{
	// The release event goes out at most once per PreInit, and only after a successful init event.
	if (!initialized || released)
		return;
	const SReleaseEvent evt = {reason};
	HandleEvent(EVENT_RELEASE, &evt);
	released = true;
}

void CSkirmishAIWrapper::Kill()
{
	// This comes first, while the id, the library and the callback table are still in place for
	// the AI's cleanup.
	SendReleaseEvent(skirmishAIHandler.GetLocalKillFlag(static_cast<size_t>(skirmishAIId)));
	{
		const ScopedTimer timer(TimerHash());
		if (libraryInit && library != nullptr)
			library->Release(skirmishAIId);
		// the key goes back only when it was fetched: an unresolved AI holds nothing
		if (library != nullptr)
			AILibraryManager::GetInstance()->ReleaseSkirmishAILibrary(key);
	}
	// The library was given this table at Init, so the table is freed only after the library has
	// let go of the AI.
	skirmishAiCallback_Release(this);
	library = nullptr;
	callback = nullptr;
	libraryInit = false;
	// From here IsActive is false. The id is needed by every step above, so it is cleared late.
	skirmishAIId = -1;
	teamId = -1;
}

void CSkirmishAIWrapper::PreDestroy()
{
	skirmishAiCallback_BlockOrders(this);
}

int CSkirmishAIWrapper::HandleEvent(int topic, const void* data) const
{
	const ScopedTimer timer(TimerHash());
	// Release passes a block so that an AI that is being stopped can still clean up. The 0
	// returned for a blocked event or an absent library reads as "no error" to SendInitEvent.
	if (blockEvents && topic != EVENT_RELEASE)
		return 0;
	if (library == nullptr)
		return 0;
	return library->HandleEvent(skirmishAIId, topic, data);
}

void CSkirmishAIWrapper::Update(int frame) const
{
	const SUpdateEvent evt = {frame};
	HandleEvent(EVENT_UPDATE, &evt);
}

void CSkirmishAIWrapper::SendChatMessage(const char* msg, int fromPlayerId) const
{
	const SChatMessageEvent evt = {fromPlayerId, msg};
	HandleEvent(EVENT_CHAT_MESSAGE, &evt);
}

void CSkirmishAIWrapper::SendLuaMessage(const char* inData, const char** outData) const
{
	(void)outData;
	const SLuaMessageEvent evt = {inData};
	HandleEvent(EVENT_LUA_MESSAGE, &evt);
}

void CSkirmishAIWrapper::UnitCreated(int unitId, int builderUnitId) const
{
	const SUnitCreatedEvent evt = {unitId, builderUnitId};
	HandleEvent(EVENT_UNIT_CREATED, &evt);
}

void CSkirmishAIWrapper::UnitFinished(int unitId) const
{
	const SUnitFinishedEvent evt = {unitId};
	HandleEvent(EVENT_UNIT_FINISHED, &evt);
}

void CSkirmishAIWrapper::UnitIdle(int unitId) const
{
	const SUnitIdleEvent evt = {unitId};
	HandleEvent(EVENT_UNIT_IDLE, &evt);
}

void CSkirmishAIWrapper::UnitMoveFailed(int unitId) const
{
	const SUnitMoveFailedEvent evt = {unitId};
	HandleEvent(EVENT_UNIT_MOVE_FAILED, &evt);
}

void CSkirmishAIWrapper::UnitDamaged(int unitId, int attackerUnitId, float damage, const float3& dir, int weaponDefId,
                                     bool paralyzer) const
{
	// The record takes a pointer to three floats, not a float3, so the vector is laid out in a
	// local array that outlives the call.
	float direction[3] = {dir.x, dir.y, dir.z};
	const SUnitDamagedEvent evt = {unitId, attackerUnitId, damage, direction, weaponDefId, paralyzer};
	HandleEvent(EVENT_UNIT_DAMAGED, &evt);
}

void CSkirmishAIWrapper::UnitDestroyed(int unitId, int attackerUnitId, int weaponDefId) const
{
	const SUnitDestroyedEvent evt = {unitId, attackerUnitId, weaponDefId};
	HandleEvent(EVENT_UNIT_DESTROYED, &evt);
}

void CSkirmishAIWrapper::UnitGiven(int unitId, int oldTeam, int newTeam) const
{
	const SUnitGivenEvent evt = {unitId, oldTeam, newTeam};
	HandleEvent(EVENT_UNIT_GIVEN, &evt);
}

void CSkirmishAIWrapper::UnitCaptured(int unitId, int oldTeam, int newTeam) const
{
	const SUnitCapturedEvent evt = {unitId, oldTeam, newTeam};
	HandleEvent(EVENT_UNIT_CAPTURED, &evt);
}

void CSkirmishAIWrapper::EnemyCreated(int unitId) const
{
	const SEnemyCreatedEvent evt = {unitId};
	HandleEvent(EVENT_ENEMY_CREATED, &evt);
}

void CSkirmishAIWrapper::EnemyFinished(int unitId) const
{
	const SEnemyFinishedEvent evt = {unitId};
	HandleEvent(EVENT_ENEMY_FINISHED, &evt);
}

void CSkirmishAIWrapper::EnemyEnterLOS(int enemyUnitId) const
{
	const SEnemyEnterLOSEvent evt = {enemyUnitId};
	HandleEvent(EVENT_ENEMY_ENTER_LOS, &evt);
}

void CSkirmishAIWrapper::EnemyLeaveLOS(int enemyUnitId) const
{
	const SEnemyLeaveLOSEvent evt = {enemyUnitId};
	HandleEvent(EVENT_ENEMY_LEAVE_LOS, &evt);
}

void CSkirmishAIWrapper::EnemyEnterRadar(int enemyUnitId) const
{
	const SEnemyEnterRadarEvent evt = {enemyUnitId};
	HandleEvent(EVENT_ENEMY_ENTER_RADAR, &evt);
}

void CSkirmishAIWrapper::EnemyLeaveRadar(int enemyUnitId) const
{
	const SEnemyLeaveRadarEvent evt = {enemyUnitId};
	HandleEvent(EVENT_ENEMY_LEAVE_RADAR, &evt);
}

void CSkirmishAIWrapper::EnemyDamaged(int enemyUnitId, int attackerUnitId, float damage, const float3& dir,
                                      int weaponDefId, bool paralyzer) const
{
	float direction[3] = {dir.x, dir.y, dir.z};
	const SEnemyDamagedEvent evt = {enemyUnitId, attackerUnitId, damage, direction, weaponDefId, paralyzer};
	HandleEvent(EVENT_ENEMY_DAMAGED, &evt);
}

void CSkirmishAIWrapper::EnemyDestroyed(int enemyUnitId, int attackerUnitId) const
{
	const SEnemyDestroyedEvent evt = {enemyUnitId, attackerUnitId};
	HandleEvent(EVENT_ENEMY_DESTROYED, &evt);
}

void CSkirmishAIWrapper::WeaponFired(int unitId, int weaponDefId) const
{
	const SWeaponFiredEvent evt = {unitId, weaponDefId};
	HandleEvent(EVENT_WEAPON_FIRED, &evt);
}

void CSkirmishAIWrapper::PlayerCommandGiven(const std::vector<int>& selectedUnits, const Command& c, int playerId) const
{
	// The AI gets a copy, so whatever it does to the ids leaves the caller's selection unchanged.
	// An empty selection is sent as a null pointer with count 0.
	std::vector<int> ids(selectedUnits);
	const SPlayerCommandEvent evt = {ids.empty() ? nullptr : ids.data(), static_cast<int>(ids.size()),
	                                 extractAICommandTopic(&c, unitHandler->MaxUnits()), playerId};
	HandleEvent(EVENT_PLAYER_COMMAND, &evt);
}

void CSkirmishAIWrapper::CommandFinished(int unitId, int commandId, int commandTopicId) const
{
	const SCommandFinishedEvent evt = {unitId, commandId, commandTopicId};
	HandleEvent(EVENT_COMMAND_FINISHED, &evt);
}

void CSkirmishAIWrapper::SeismicPing(int allyTeam, int unitId, const float3& pos, float strength) const
{
	(void)allyTeam, (void)unitId;
	// The AI learns only where the ping was and how strong; neither the unit nor the ally team is
	// passed on.
	float position[3] = {pos.x, pos.y, pos.z};
	const SSeismicPingEvent evt = {position, strength};
	HandleEvent(EVENT_SEISMIC_PING, &evt);
}

void CSkirmishAIWrapper::SendUnitEvents() const
{
	const auto& units = unitHandler->GetActiveUnits();
	unsigned numOwn = 0;
	for (const CUnit* u : units)
		numOwn += (u->team == teamId) ? 1 : 0;
	LOG_L(L_INFO, "[AIWrapper::%s][AI=%d team=%d] numUnits=%u", "SendUnitEvents", skirmishAIId, teamId, numOwn);

	const int allyTeam = teamHandler.AllyTeamOf(teamId);
	for (const CUnit* u : units) {
		if (u->team == teamId) {
			// No builder is known at this point, so -1 is sent. A unit still under construction
			// gets no finished event here.
			UnitCreated(u->id, -1);
			if (!u->beingBuilt)
				UnitFinished(u->id);
			continue;
		}
		// Units of the AI's own side that belong to other teams are left out: neither own-unit nor
		// enemy events are sent for them.
		if (u->allyteam == allyTeam || teamHandler.IsAlly(allyTeam, u->allyteam))
			continue;
		const int status = u->losStatus[allyTeam];
		// Sight counts as radar contact too. An enemy in sight gives a radar event and then a
		// sight event, one on radar alone gives just the first, and an enemy with neither bit is
		// not mentioned.
		if ((status & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0)
			EnemyEnterRadar(u->id);
		if ((status & CUnit::LOS_INLOS) != 0)
			EnemyEnterLOS(u->id);
	}
}

bool CSkirmishAIWrapper::IsLoadSupported() const
{
	AILibraryManager* manager = AILibraryManager::GetInstance();
	const CSkirmishAILibrary* fetched = key.IsUnspecified() ? nullptr : manager->FetchSkirmishAILibrary(key);
	const auto& infos = manager->GetSkirmishAIInfos();
	const auto it = infos.find(key);
	// The comparison is exact: "Yes", "true" or "1" count as no, as does a missing property, which
	// also logs a warning.
	const bool supported = (it != infos.end()) && it->second.GetInfo("loadSupported") == "yes";
	// Balances the fetch above; an unspecified key fetched nothing and has nothing to give back.
	if (fetched != nullptr)
		manager->ReleaseSkirmishAILibrary(key);
	return supported;
}

std::string CSkirmishAIWrapper::TempFileName(const char* prefix, int teamId, int aiId)
{
	char name[1024];
	// Team and id keep the AIs of one game from sharing a file, and the prefix keeps saving and
	// loading apart: prefix "save", team 2 and id 0 give "save-team2_id0.tmp".
	std::snprintf(name, sizeof(name), "%s-team%i_id%i.tmp", prefix, teamId, aiId);
	return dataDirsAccess.LocateFile(name, DataDirsAccess::LOCATE_WRITE | DataDirsAccess::LOCATE_CREATE_DIRS);
}

void CSkirmishAIWrapper::Save(std::ostream* s) const
{
	const std::string path = TempFileName("save", teamId, skirmishAIId);
	// a file left by an earlier run would be taken for this AI's state
	if (FileSystem::FileExists(path))
		FileSystem::DeleteFile(path);
	const SSaveEvent evt = {path.c_str()};
	HandleEvent(EVENT_SAVE, &evt);
	// An AI that wrote no file adds nothing to the stream.
	if (!FileSystem::FileExists(path))
		return;
	{
		// The inner block closes the file before it is deleted, since Windows refuses to delete a
		// file opened this way.
		std::ifstream in(path, std::ios::binary);
		StreamCopy(in, *s);
	}
	FileSystem::DeleteFile(path);
}

void CSkirmishAIWrapper::Load(std::istream* s) const
{
	const std::string path = TempFileName("load", teamId, skirmishAIId);
	{
		// Leaving the block flushes and closes the file, so the AI finds all the bytes when it
		// opens the path.
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		StreamCopy(*s, out);
	}
	const SLoadEvent evt = {path.c_str()};
	HandleEvent(EVENT_LOAD, &evt);
	FileSystem::DeleteFile(path);
}
