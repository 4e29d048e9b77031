// A rules script that plants, cuts and reads grass every frame for 900 frames,
// with explosions asked to dig now and then: its reads and every frame's
// checksum with the whole grass map folded in are the same on one, two and
// eight worker threads, with no grass drawer at all (the grass map is the
// simulation's own).
#include "LuaSynced/LuaHandleSynced.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Map/GrassMap.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GameHelper.h"

#include <xxhash.h>

#include <algorithm>

namespace {
constexpr int GrassFrames = 900;

constexpr const char* GrassScript = R"(
log = {}
local T = Tarnel
function OnGameFrame(f)
	local x = (f * 37) % 1000
	local z = (f * 53) % 1000
	T.AddGrass(x, z, 1 + f % 7)
	T.RemoveGrass(1000 - x, z)
	if f % 5 == 0 then T.AddGrass(-50, 1e9) end
	if f % 45 == 0 then
		T.SpawnExplosion(x, T.GetGroundHeight(x, 1000 - z), 1000 - z, 0, 0, 0, {damages = {[0] = 2000}, craterAreaOfEffect = 128,
			damageAreaOfEffect = 128, damageGround = true})
	end
	if f % 30 == 0 then
		local sum = 0
		for gz = 0, 1000, 40 do
			for gx = 0, 1000, 40 do sum = sum + T.GetGrass(gx, gz) * (gx + 7 * gz) end
		end
		log[#log + 1] = f .. ':' .. sum
	end
end
)";

struct SGrassRun {
	std::vector<uint64_t> checksums;
	std::string log;
	std::ptrdiff_t bareCells = 0;
	bool operator==(const SGrassRun&) const = default;
};
} // namespace

class LuaSyncedApiDeterminismGrassTest : public CLuaApiGameTest {
protected:
	SGrassRun RunGrassGame(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		handle.reset();
		gs->frameNum = 0;
		gsRNG.SetSeed(31, true);
		SimWorld::Rebuild(
		    SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs, ESimService::UnitScripts,
		                 ESimService::Units, ESimService::Features, ESimService::Projectiles, ESimService::MapDamage}));
		// a meadow of type 2 over the whole map, laid anew for each run
		const int cellsX = mapDims.mapx / 4;
		const int cellsZ = mapDims.mapy / 4;
		const std::vector<uint8_t> meadow(std::size_t(cellsX) * std::size_t(cellsZ), 2);
		grassMap.Init(meadow.data(), cellsX, cellsZ);
		NewHandle(GrassScript);
		eventHandler.GameStart();

		SGrassRun run;
		for (int frame = 1; frame <= GrassFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			helper->Update();
			projectileHandler.Update();
			if (mapDamage != nullptr)
				mapDamage->Update();
			unitHandler->UpdatePostAnimation();
			eventHandler.GameFrame(frame);
			const std::vector<uint8_t>& cells = grassMap.GetCellTypes();
			const uint64_t grass = XXH3_64bits(cells.data(), cells.size());
			run.checksums.push_back(grass ^ (uint64_t(CSyncChecker::g_checksum) << 32));
		}
		run.log = Run("return table.concat(log, '\\n')");
		run.bareCells = std::count(grassMap.GetCellTypes().begin(), grassMap.GetCellTypes().end(), uint8_t(0));
		grassMap.Kill();
		return run;
	}
};

TEST_F(LuaSyncedApiDeterminismGrassTest, GrassReadsAndChecksumsMatchOnOneTwoAndEightThreads)
{
	const SGrassRun one = RunGrassGame(1);
	ASSERT_EQ(std::count(one.log.begin(), one.log.end(), '\n'), GrassFrames / 30 - 1) << one.log.substr(0, 300);
	// the map changed over the game: the first and last frames' grass differ
	EXPECT_NE(one.checksums.front() & 0xFFFFFFFFu, one.checksums.back() & 0xFFFFFFFFu);
	EXPECT_GT(one.bareCells, 0) << "the script cut grass";
	for (const int workers : {2, 8}) {
		const SGrassRun other = RunGrassGame(workers);
		EXPECT_EQ(one.log, other.log) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}
