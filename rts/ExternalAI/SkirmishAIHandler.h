// The skirmish AIs of the game as teams see them: the start script's AI records
// and each one's local kill request. This form holds the records that the game
// setup (or a test) gives it; the AI interface adds loading and events. One
// instance, `skirmishAIHandler`. Main thread only.
#pragma once

#include "Game/Setup/GameSetup.h"
#include "Game/Setup/SkirmishAIData.h"

#include <string>
#include <vector>

class CSkirmishAIHandler {
public:
	/// The AIs of the start script, none asked to stop.
	void LoadFromSetup(const CGameSetup& setup)
	{
		ais = setup.skirmishAIStartingData;
		localKillReasons.assign(ais.size(), -1);
		knownToAll.assign(ais.size(), true);
	}
	void ResetState()
	{
		ais.clear();
		localKillReasons.clear();
		knownToAll.clear();
	}
	/// Adds an AI record under the next id; returns the id.
	size_t AddSkirmishAI(const std::string& name, const std::string& shortName, int team, int hostPlayer)
	{
		SkirmishAIData& ai = ais.emplace_back();
		ai.name = name;
		ai.shortName = shortName;
		ai.team = team;
		ai.hostPlayer = hostPlayer;
		localKillReasons.push_back(-1);
		knownToAll.push_back(false);
		return ais.size() - 1;
	}

	/// The ids of the AIs playing the team, all of them or only those hosted by hostPlayer.
	std::vector<size_t> GetSkirmishAIsInTeam(int team, int hostPlayer = -1) const
	{
		std::vector<size_t> ids;
		for (size_t id = 0; id < ais.size(); ++id) {
			if (ais[id].team == team && (hostPlayer < 0 || ais[id].hostPlayer == hostPlayer))
				ids.push_back(id);
		}
		return ids;
	}
	/// The ids of the AIs the player hosts, in id order.
	std::vector<size_t> GetSkirmishAIsByPlayer(int hostPlayer) const
	{
		std::vector<size_t> ids;
		for (size_t id = 0; id < ais.size(); ++id) {
			if (ais[id].hostPlayer == hostPlayer)
				ids.push_back(id);
		}
		return ids;
	}
	SkirmishAIData* GetSkirmishAI(size_t id) { return (id < ais.size()) ? &ais[id] : nullptr; }
	/// Asks the local host to stop the AI for the reason.
	void SetLocalKillFlag(size_t id, int reason)
	{
		if (id < localKillReasons.size())
			localKillReasons[id] = reason;
	}
	/// The reason the local host was asked to stop the AI; -1 while it runs.
	int GetLocalKillFlag(size_t id) const { return (id < localKillReasons.size()) ? localKillReasons[id] : -1; }

	/// The record came from the setup (or a saved game), so every client holds it alike;
	/// AIs added during the game may differ between clients until their messages arrive.
	bool IsKnownToAll(size_t id) const { return id < knownToAll.size() && knownToAll[id]; }

	std::vector<SkirmishAIData> ais;

private:
	std::vector<int> localKillReasons;
	std::vector<bool> knownToAll;
};

inline CSkirmishAIHandler skirmishAIHandler;
