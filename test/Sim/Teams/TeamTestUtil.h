// Fixture of the team tests: the synced globals of a new world and the teams a
// test loads (the unit handler when it asks), fresh player and AI lists, event
// bus and mod rules for every test, and the dimensions of a 64 x 32 square map
// (512 x 256 world units). Main test thread only.
#pragma once

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/ModInfo.h"
#include "World/SimWorld.h"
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
		playerHandler.players.clear();
		skirmishAIHandler.ResetState();
		eventHandler.ResetState();
		modInfo.ResetState();
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals});
		world.setup = &setup;
		SimWorld::Build(world);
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
		SimWorld::Kill();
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
		setup.useLuaGaia = useGaia;
		setup.teamStartingData.assign(allyTeamOf.size(), TeamBase());
		for (size_t j = 0; j < allyTeamOf.size(); ++j)
			setup.teamStartingData[j].teamAllyteam = allyTeamOf[j];
		setup.allyStartingData.assign(numAllyTeams, AllyTeam());
		for (int a = 0; a < numAllyTeams; ++a) {
			setup.allyStartingData[a].allies.assign(numAllyTeams, false);
			setup.allyStartingData[a].allies[a] = true;
		}
		SimWorld::Rebuild(SimServices({ESimService::Teams}));
	}
	/// The unit handler (and the command menus it needs) on the teams loaded so far.
	static void StartUnits()
	{
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	}
	CTeam& Team(int n) { return *teamHandler.Team(n); }

	CGameSetup setup;

private:
	MapDimensions savedDims;
	float savedMaxX = -1.0f;
	float savedMaxZ = -1.0f;
};
