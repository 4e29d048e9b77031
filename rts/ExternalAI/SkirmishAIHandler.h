// The skirmish AIs of the game as teams see them: which team each plays, who
// hosts it, its names and its local kill request. This form is a plain list
// that the game setup (or a test) fills; the AI interface adds loading and
// events. One instance, `skirmishAIHandler`. Main thread only.
#pragma once

#include "Game/Setup/SkirmishAIData.h"

#include <vector>

class CSkirmishAIHandler {
public:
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
	SkirmishAIData* GetSkirmishAI(size_t id) { return (id < ais.size()) ? &ais[id] : nullptr; }
	/// Asks the local host to stop the AI for the reason.
	void SetLocalKillFlag(size_t id, int reason)
	{
		if (id < ais.size())
			ais[id].localKillReason = reason;
	}

	std::vector<SkirmishAIData> ais;
};

inline CSkirmishAIHandler skirmishAIHandler;
