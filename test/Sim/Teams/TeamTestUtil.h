// Fixture of the team tests: a fresh team handler, unit registry, player and AI
// lists, event bus and mod rules for every test, and a 64 x 32 square map
// (512 x 256 world units). Main test thread only.
#pragma once

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/Setup/GameSetup.h"
#include "Lua/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// The custom value of the key, or "<missing>".
inline std::string CustomValue(const TeamBase::CustomValueMap& values, const std::string& key)
{
	const std::string* value = values.try_get(key);
	return (value != nullptr) ? *value : "<missing>";
}

class CTeamWorldTest : public testing::Test {
protected:
	CTeamWorldTest()
	{
		teamHandler.ResetState();
		unitHandler->Kill();
		playerHandler.players.clear();
		skirmishAIHandler.ResetState();
		eventHandler.ResetState();
		modInfo.ResetState();
		gs->frameNum = 0;
		gs->useLuaGaia = false;
		savedDims = mapDims;
		mapDims.mapx = 64;
		mapDims.mapy = 32;
		mapDims.Derive();
		savedMaxX = float3::maxxpos;
		savedMaxZ = float3::maxzpos;
		float3::maxxpos = 511.0f;
		float3::maxzpos = 255.0f;
		gameSetup = &setup;
	}
	~CTeamWorldTest() override
	{
		gameSetup = &gLocalGameSetup;
		teamHandler.ResetState();
		unitHandler->Kill();
		playerHandler.players.clear();
		skirmishAIHandler.ResetState();
		eventHandler.ResetState();
		gs->frameNum = -1;
		gs->useLuaGaia = true;
		mapDims = savedDims;
		float3::maxxpos = savedMaxX;
		float3::maxzpos = savedMaxZ;
	}

	/// Teams whose ally teams are `allyTeamOf` (one entry per team), `numAllyTeams` ally teams
	/// each allied only with itself, loaded into the team handler.
	void LoadTeams(const std::vector<int>& allyTeamOf, int numAllyTeams, int maxUnitsPerTeam = 32000,
	               bool useGaia = false)
	{
		setup.maxUnitsPerTeam = maxUnitsPerTeam;
		setup.teamStartingData.assign(allyTeamOf.size(), TeamBase());
		for (size_t j = 0; j < allyTeamOf.size(); ++j)
			setup.teamStartingData[j].teamAllyteam = allyTeamOf[j];
		setup.allyStartingData.assign(numAllyTeams, AllyTeam());
		for (int a = 0; a < numAllyTeams; ++a) {
			setup.allyStartingData[a].allies.assign(numAllyTeams, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		gs->useLuaGaia = useGaia;
		teamHandler.ResetState();
		teamHandler.LoadFromSetup(&setup);
	}
	CTeam& Team(int n) { return *teamHandler.Team(n); }

	CGameSetup setup;

private:
	MapDimensions savedDims;
	float savedMaxX = -1.0f;
	float savedMaxZ = -1.0f;
};
