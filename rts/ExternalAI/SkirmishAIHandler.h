// The skirmish AIs of the game as teams see them: one record per AI id (0 to
// 254) with whether it is active, each one's local kill request, and the AIs
// this client asked for and the server has not announced yet, by team. The
// start script fills it first; the server's AI messages add and remove AIs
// while the game runs, in the same order on every client. One instance,
// `skirmishAIHandler`. Main thread only.
#pragma once

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIKey.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/SkirmishAIData.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// The kill reason of an AI whose library did not load, would not start or refused its init event.
constexpr int SkirmishAIKillReasonLoadFailed = 5;

namespace netcode {
class RawPacket;
}

class CSkirmishAIHandler {
	CR_DECLARE_STRUCT(CSkirmishAIHandler)

public:
	/// AI ids run from 0 to 254; 255 stands for no AI in messages.
	static constexpr size_t MaxSkirmishAIs = 255;

	/// The AIs of the start script, ids their places in the list, none asked to stop. False, and
	/// the roster left empty, for more than 255 AIs or an AI of a team outside 0 to 254.
	bool LoadFromSetup(const CGameSetup& setup)
	{
		ResetState();
		const auto& list = setup.skirmishAIStartingData;
		if (list.size() > MaxSkirmishAIs)
			return false;
		for (const SkirmishAIData& ai : list) {
			if (!IsValidTeamNumber(ai.team))
				return false;
		}
		for (size_t id = 0; id < list.size(); ++id)
			AddSkirmishAI(list[id], id);
		knownToAll.assign(ais.size(), true);
		return true;
	}
	void ResetState()
	{
		ais.clear();
		localKillReasons.clear();
		active.clear();
		knownToAll.clear();
		localAIsInCreation.clear();
		localLibraryKeys.clear();
		luaAIShortNames.clear();
		gameInitialized = false;
		currentAIId = NoSkirmishAIId;
		ordersInFlight.clear();
	}
	/// Adds an active AI record under the next id; returns the id.
	size_t AddSkirmishAI(const std::string& name, const std::string& shortName, int team, int hostPlayer)
	{
		SkirmishAIData ai;
		ai.name = name;
		ai.shortName = shortName;
		ai.team = team;
		ai.hostPlayer = hostPlayer;
		const size_t id = ais.size();
		AddSkirmishAI(ai, id);
		return id;
	}
	/// Registers the AI under a free id; false, and nothing changed, for an id of 255 or above,
	/// an id an active AI has, or a team outside 0 to 254. The team's pending local request,
	/// if any, is answered.
	bool AddSkirmishAI(const SkirmishAIData& data, size_t id)
	{
		if (id >= MaxSkirmishAIs || IsActiveSkirmishAI(id) || !IsValidTeamNumber(data.team))
			return false;
		if (id >= ais.size()) {
			ais.resize(id + 1);
			localKillReasons.resize(id + 1, -1);
			active.resize(id + 1, false);
			knownToAll.resize(id + 1, false);
		}
		localAIsInCreation.erase(data.team);
		localLibraryKeys.erase(id);
		ais[id] = data;
		localKillReasons[id] = -1;
		active[id] = true;
		CompleteSkirmishAI(id);
		return true;
	}
	/// The id becomes free; false when no active AI had it.
	bool RemoveSkirmishAI(size_t id)
	{
		if (!IsActiveSkirmishAI(id))
			return false;
		ais[id] = SkirmishAIData();
		localLibraryKeys.erase(id);
		localKillReasons[id] = -1;
		active[id] = false;
		knownToAll[id] = false;
		return true;
	}
	bool IsActiveSkirmishAI(size_t id) const { return id < active.size() && active[id]; }
	/// The number of active AIs.
	size_t NumSkirmishAIs() const
	{
		size_t n = 0;
		for (const bool a : active)
			n += a ? 1 : 0;
		return n;
	}

	/// This client asks for an AI on the data's team; the data waits until the server
	/// announces the AI. One request per team.
	void CreateLocalSkirmishAI(const SkirmishAIData& data) { localAIsInCreation[data.team] = data; }
	/// The load screen starts: the game's Lua AIs are known from now on, and every AI of the
	/// roster learns whether it is one; this host's native AIs get their library's option
	/// defaults. Once per game.
	void LoadPreGame();
	/// The game's last load step starts an AI this process hosts (savedGame: it goes on
	/// from a saved game); nothing for an id no active AI has. A native AI that does not load
	/// throws content_error naming it, which ends the load: its team would stand idle.
	void CreateLocalSkirmishAI(size_t id, bool savedGame);
	/// After a saved game and its AI data were read; nothing for an AI asked to stop.
	void PostLoadSkirmishAI(size_t id)
	{
		if (IsActiveSkirmishAI(id) && GetLocalKillFlag(id) == -1 && !ais[id].isLuaAI)
			CEngineOutHandler::GetInstance()->PostLoadSkirmishAI(id);
	}
	/// The data of this client's request for the team; null when none waits.
	const SkirmishAIData* GetLocalSkirmishAIInCreation(int team) const
	{
		const auto it = localAIsInCreation.find(team);
		return (it != localAIsInCreation.end()) ? &it->second : nullptr;
	}

	/// The ids of the active AIs playing the team, all of them or only those hosted by hostPlayer.
	std::vector<size_t> GetSkirmishAIsInTeam(int team, int hostPlayer = -1) const
	{
		std::vector<size_t> ids;
		for (size_t id = 0; id < ais.size(); ++id) {
			if (active[id] && ais[id].team == team && (hostPlayer < 0 || ais[id].hostPlayer == hostPlayer))
				ids.push_back(id);
		}
		return ids;
	}
	/// The ids of the active AIs the player hosts, in id order.
	std::vector<size_t> GetSkirmishAIsByPlayer(int hostPlayer) const
	{
		std::vector<size_t> ids;
		for (size_t id = 0; id < ais.size(); ++id) {
			if (active[id] && ais[id].hostPlayer == hostPlayer)
				ids.push_back(id);
		}
		return ids;
	}
	/// Null unless an active AI has the id.
	SkirmishAIData* GetSkirmishAI(size_t id) { return IsActiveSkirmishAI(id) ? &ais[id] : nullptr; }
	/// The installed library the local AI of that id runs: its record's names resolved against
	/// the AI catalogue on first use and kept; the empty key when none is installed.
	SkirmishAIKey GetLocalSkirmishAILibraryKey(size_t id);
	/// Asks the local host to stop every AI of the team that this client's player hosts.
	void StopLocalAIs(int team, int reason)
	{
		if (gu == nullptr)
			return;
		for (const size_t id : GetSkirmishAIsInTeam(team, gu->myPlayerNum))
			SetLocalKillFlag(id, reason);
	}
	/// Asks the local host to stop the AI for the reason: its events stop but for the release,
	/// and every client hears it is dying. The first reason stays: a later request for the
	/// same id would otherwise reach an AI that took the id since.
	void SetLocalKillFlag(size_t id, int reason);
	/// The reason the local host was asked to stop the AI; -1 while it runs.
	int GetLocalKillFlag(size_t id) const { return (id < localKillReasons.size()) ? localKillReasons[id] : -1; }

	/// The record came from the setup (or a saved game), so every client holds it alike;
	/// AIs added during the game may differ between clients until their messages arrive.
	bool IsKnownToAll(size_t id) const { return id < knownToAll.size() && knownToAll[id]; }

	/// Whether the record names a Lua AI of the running game (known from LoadPreGame on).
	bool IsLuaAI(const SkirmishAIData& data) const { return luaAIShortNames.count(data.shortName) != 0; }
	/// The AI's host is this client's player.
	bool IsLocalSkirmishAI(size_t id) const;

	/// The roster in a saved game: every AI of the game by id, also those hosted elsewhere.
	/// Reading replaces the roster the start script made (AIs may have joined or left
	/// since); what this process knows of its own requests and of the game's Lua AIs stays.
	/// Throws content_error for a roster no game could have.
	void SerializeSkirmishAIHandler(creg::ISerializer* s);

	/// Sends an order, share or cheat of one of this client's AIs and keeps a copy until the
	/// server's relay of it comes back: an AI counts what it sent as given, so a save taken
	/// meanwhile holds the copy and the loaded game sends it again.
	void SendOrder(const std::shared_ptr<const netcode::RawPacket>& packet);
	/// A relayed AI message arrived: the copy of it and every earlier one (which the
	/// server relays in order, so it dropped them) are done with. Others' messages match none.
	void OrderArrived(const netcode::RawPacket& packet);
	/// The copies of what this client's AIs sent and the game has not executed, oldest first.
	const std::vector<std::string>& OrdersInFlight() const { return ordersInFlight; }

	/// By id; the records of inactive ids are empty.
	std::vector<SkirmishAIData> ais;
	/// The AI whose library call is in progress (sent with its commands and shares);
	/// NoSkirmishAIId between calls.
	static constexpr unsigned char NoSkirmishAIId = 255;
	unsigned char currentAIId = NoSkirmishAIId;

private:
	static bool IsValidTeamNumber(int team) { return team >= 0 && team < static_cast<int>(MaxSkirmishAIs); }
	/// The Lua flag, and for a native local AI its option defaults, once the game is known.
	void CompleteSkirmishAI(size_t id);
	void CompleteWithDefaultOptionValues(size_t id);

	std::vector<int> localKillReasons;
	std::vector<bool> knownToAll;
	std::vector<bool> active;
	/// Ordered by team: every client walks it the same way.
	std::map<int, SkirmishAIData> localAIsInCreation;
	/// By AI id, once resolved.
	std::map<size_t, SkirmishAIKey> localLibraryKeys;
	std::set<std::string> luaAIShortNames;
	bool gameInitialized = false;
	/// Saved: the messages' bytes, oldest first.
	std::vector<std::string> ordersInFlight;
};

inline CSkirmishAIHandler skirmishAIHandler;
