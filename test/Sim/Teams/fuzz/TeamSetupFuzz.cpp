// Runs arbitrary bytes as a start script through the game setup's reader and, when the setup is accepted, builds the
// teams from it, places and clamps start positions, runs a slow update and redistributes unit limits. Nothing may
// crash, leak, hang or read outside a list.
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <cstdlib>

namespace {
void ExerciseTeams(const CGameSetup& setup)
{
	teamHandler.ResetState();
	try {
		teamHandler.LoadFromSetup(&setup);
	} catch (const content_error&) {
		return;
	}
	teamHandler.SetDefaultStartPositions(&setup);

	uint64_t limits = 0;
	for (CTeam& team : teamHandler.teams) {
		float3 pos = team.startPos;
		team.ClampStartPosInStartBox(&pos);
		if (!team.gaia)
			limits += team.maxUnits;
	}
	// The shared budget is never exceeded by the teams the script names.
	if (limits > uint64_t(CTeamHandler::MaxUnitBudget))
		std::abort();

	teamHandler.GameFrame(0);
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		for (int b = 0; b < teamHandler.AllyTeamCount(); ++b)
			(void)teamHandler.IsAlly(a, b);
	}
	if (teamHandler.TeamCount() > 0) {
		teamHandler.Team(0)->Died(false);
		teamHandler.Team(0)->AddPlayer(0);
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits(20'000'000);
	static const CTestBaseContent content;
	mapDims.mapx = 64;
	mapDims.mapy = 64;
	mapDims.Derive();
	float3::maxxpos = 511.0f;
	float3::maxzpos = 511.0f;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CGameSetup setup;
	try {
		if (!setup.Init(std::string(reinterpret_cast<const char*>(data), size)))
			return 0;
	} catch (const content_error&) {
		return 0;
	}
	gs->useLuaGaia = setup.useLuaGaia;
	gameSetup = &setup;
	ExerciseTeams(setup);
	gameSetup = &gLocalGameSetup;
	teamHandler.ResetState();
	return 0;
}
