// A rules script that tunes 500 units every frame for 300 frames (sensor
// radii, sight masks and states, health, scripted positions and headings
// through MoveCtrl) and logs their sight bytes, positions and health every 30
// frames: the log and every frame's sync checksum are the same on one, two and
// eight worker threads.
#include "Lua/LuaSyncedApiTestUtil.h"

#include <algorithm>

namespace {
// The run must span whole 30-frame steps: the test divides this by 30 to know how many log entries
// to expect. Any 300 frames in a row hold ten multiples of 30, whether the count starts at 0 or 1.
constexpr int TuningFrames = 300;

// Every value written comes from the frame f and the unit's index i, so two runs can differ only
// through the engine. The creation loop counts from 0 and enables MoveCtrl on even i, while ipairs
// counts from 1, so the odd i moved later are those same units. Logging takes every seventh unit,
// 72 in all, and GetUnitHealth stands mid-list there, which cuts it to its first value.
constexpr const char* TuningScript = R"(
log = {}
local T, M = Tarnel, Tarnel.MoveCtrl
local units = {}
function OnGameStart()
	for i = 0, 499 do
		local id = T.CreateUnit('tank', 40 + (i % 25) * 36, 10, 40 + math.floor(i / 25) * 36, 0, i % 3)
		units[#units + 1] = id
		if i % 2 == 0 then M.Enable(id) end
	end
end
function OnGameFrame(f)
	for i, id in ipairs(units) do
		T.SetUnitSensorRadius(id, 'los', (f * 7 + i * 13) % 600)
		T.SetUnitSensorRadius(id, 'radar', (f * 11 + i) % 900)
		T.SetUnitLosMask(id, (f + i) % 2, (f * i) % 16)
		T.SetUnitLosState(id, (f + i + 1) % 2, {los = (f + i) % 3 == 0, radar = (f + i) % 5 == 0})
		T.SetUnitHealth(id, {health = 50 + (f * i) % 250, paralyze = (f + i) % 7 == 0 and -1 or 0})
		if i % 2 == 1 then
			M.SetPosition(id, 40 + (i * 17 + f * 3) % 880, 10 + f % 20, 40 + (i * 29 + f * 5) % 880)
			M.SetHeading(id, f * 300 + i)
		end
	end
	if f % 30 == 0 then
		local parts = {}
		for i = 1, #units, 7 do
			local id = units[i]
			parts[#parts + 1] = table.concat({id, T.GetUnitHealth(id), T.GetUnitSensorRadius(id, 'radar')}, ':')
		end
		log[#log + 1] = f .. '|' .. table.concat(parts, ',')
	end
end
)";

// Sight holds two bytes and positions four floats for a unit, appended in the handler's order, so
// a changed unit order shows up as a difference too.
struct STuningRun {
	std::vector<uint32_t> checksums;
	std::vector<uint8_t> sight;
	std::vector<float> positions;
	std::string log;
	bool operator==(const STuningRun&) const = default;
};
} // namespace

class LuaSyncedApiDeterminismUnitTuningTest : public CLuaApiGameTest {
protected:
	// PlayGame has to come first: the units and the Lua log are read from the world it leaves
	// behind.
	STuningRun RunGame(int threads)
	{
		STuningRun run;
		run.checksums = PlayGame(threads, TuningScript, TuningFrames);
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			// The script writes sight for indexes 0 and 1, so two entries are enough.
			run.sight.insert(run.sight.end(), u->losStatus.begin(), u->losStatus.begin() + 2);
			run.positions.insert(run.positions.end(), {u->pos.x, u->pos.y, u->pos.z, static_cast<float>(u->heading)});
		}
		run.log = Run("return table.concat(log, '\\n')");
		return run;
	}
};

TEST_F(LuaSyncedApiDeterminismUnitTuningTest, SightPositionsAndChecksumsMatchOnOneTwoAndEightThreads)
{
	const STuningRun one = RunGame(1);
	// Ten entries joined by newlines hold nine of them. Without this check, a script that failed
	// at load would give equal, empty logs on any thread count.
	ASSERT_EQ(std::count(one.log.begin(), one.log.end(), '\n'), TuningFrames / 30 - 1) << one.log.substr(0, 300);
	ASSERT_EQ(one.positions.size(), 500u * 4u);
	// The fields are compared one by one, exactly and without tolerance, so a failure tells which
	// part of the state drifted.
	for (const int workers : {2, 8}) {
		const STuningRun other = RunGame(workers);
		EXPECT_EQ(one.log, other.log) << workers << " workers";
		EXPECT_EQ(one.sight, other.sight) << workers << " workers";
		EXPECT_EQ(one.positions, other.positions) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}
