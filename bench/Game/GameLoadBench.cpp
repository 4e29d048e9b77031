// From the start script's text to the running game, headless, in this process
// (hosting task, in-process server, game data, mounting, the load screen's load
// of the fixture game on a blank map, the hand-over), with the archive cache
// and the path cache warm: on the main thread (LoadingMT 0) and on the load
// thread (LoadingMT 1). The baseline builds the same world through the world's
// root alone, so the ratio is what the pre-game and the load add to it. The
// archive checksums the host computes are timed apart.
#include "Game/GameHostFixture.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaParser.h"
#include "Map/MapInfo.h"
#include "World/SimWorld.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
CGameHostFixture& Fixture()
{
	static CGameHostFixture* fixture = [] {
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		auto* made = new CGameHostFixture();
		// Warms the caches: archive checksums, the generated map, the path estimator's files.
		made->Host(CGameHostFixture::Script());
		made->RunUntilGameActive();
		DeleteGameObjects();
		return made;
	}();
	return *fixture;
}

void BM_StartScriptToRunningGame(benchmark::State& state)
{
	CGameHostFixture& host = Fixture();
	configHandler->SetString("LoadingMT", std::to_string(state.range(0)), true);
	for (auto _ : state) {
		host.Host(CGameHostFixture::Script());
		if (!host.RunUntilGameActive())
			state.SkipWithError("the game did not start");
		state.PauseTiming();
		DeleteGameObjects();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_StartScriptToRunningGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveChecksums(benchmark::State& state)
{
	Fixture();
	for (auto _ : state) {
		benchmark::DoNotOptimize(archiveScanner->GetArchiveCompleteChecksumBytes("Definition Test 1.0"));
		benchmark::DoNotOptimize(archiveScanner->GetArchiveCompleteChecksumBytes("Blank Fixture 1"));
	}
}
BENCHMARK(BM_ArchiveChecksums)->Unit(benchmark::kMillisecond);

/// The baseline: the same world built by the world's root from already mounted archives.
void BM_WorldOnly(benchmark::State& state)
{
	CGameHostFixture& host = Fixture();
	host.Host(CGameHostFixture::Script());
	host.RunUntilGameActive();
	const std::string mapFile = gameSetup->MapFileName();
	DeleteGameObjects();
	// The game's teardown unmounts its map and game; the world reads them again.
	CVFSHandler* vfs = CVFSHandler::GetGlobalInstance();
	vfs->AddArchiveWithDeps(gameSetup->mapName, false);
	vfs->AddArchiveWithDeps(gameSetup->modName, false);
	// the game's share of the world, which the move definitions read
	mapInfo = new CMapInfo(mapFile, gameSetup->mapName);
	for (auto _ : state) {
		LuaParser defs("gamedata/defs.lua", "Mb", "Mb");
		defs.Execute();
		SSimWorldSpec spec;
		spec.setup = gameSetup;
		spec.defs = &defs;
		spec.mapFile = mapFile;
		SimWorld::Build(spec);
		state.PauseTiming();
		SimWorld::Kill();
		state.ResumeTiming();
	}
	delete mapInfo;
	mapInfo = nullptr;
	vfs->DeleteArchives(CVFSHandler::Mod);
	vfs->DeleteArchives(CVFSHandler::Map);
}
BENCHMARK(BM_WorldOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
