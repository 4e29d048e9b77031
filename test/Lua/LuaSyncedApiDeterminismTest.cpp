// A rules script that creates 400 units when the game starts, then orders,
// transfers and destroys (recycling ids) some of them every frame and logs the
// unit lists every 30 frames: the log and every frame's sync checksum are the
// same on one, two and eight worker threads.
#include "Lua/LuaSyncedApiTestUtil.h"

#include <algorithm>

namespace {
constexpr int NumFrames = 600;

constexpr const char* Script = R"(
log = {}
local T = Tarnel
local function list(t) return table.concat(t, ',') end
function OnGameStart()
	for i = 0, 399 do
		local x = 40 + (i % 20) * 45
		local z = 40 + math.floor(i / 20) * 45
		T.CreateUnit(i % 3 == 0 and 'post' or 'tank', x, 10, z, i % 4, i % 3)
	end
end
function OnGameFrame(f)
	local all = T.GetAllUnits()
	local n = #all
	if n == 0 then return end
	local a = all[(f * 7) % n + 1]
	T.GiveOrderToUnit(a, 10, {300 + (f % 200), 10, 300}, {'shift'})
	if f % 5 == 0 then T.TransferUnit(all[(f * 13) % n + 1], (f / 5) % 3, f % 2 == 0) end
	if f % 7 == 0 then
		local id = all[(f * 17) % n + 1]
		T.DestroyUnit(id, false, false, nil, true)
		T.CreateUnit('tank', 200 + f % 400, 10, 500, 0, f % 3, false, true, id)
	end
	if f % 30 == 0 then
		local sorted = T.GetTeamUnitsSorted(f / 30 % 3)
		local counts = {}
		for d = 1, 9 do if sorted[d] then counts[#counts + 1] = d .. ':' .. list(sorted[d]) end end
		log[#log + 1] = f .. '|' .. list(T.GetAllUnits()) .. '|' .. list(T.GetUnitsInRectangle(100, 100, 600, 600)) ..
			'|' .. table.concat(counts, ';') .. '|' .. sorted.n
	end
end
)";

struct SRun {
	std::vector<uint32_t> checksums;
	std::string log;
	bool operator==(const SRun&) const = default;
};
} // namespace

class LuaSyncedApiDeterminismTest : public CLuaApiGameTest {
protected:
	SRun RunGame(int threads)
	{
		SRun run;
		run.checksums = PlayGame(threads, Script, NumFrames);
		run.log = Run("return table.concat(log, '\\n')");
		return run;
	}
};

TEST_F(LuaSyncedApiDeterminismTest, ListsAndChecksumsMatchOnOneTwoAndEightThreads)
{
	const SRun one = RunGame(1);
	ASSERT_EQ(std::count(one.log.begin(), one.log.end(), '\n'), NumFrames / 30 - 1) << one.log.substr(0, 300);
	EXPECT_GT(one.log.size(), 4000u) << "the lists are not empty";
	for (const int workers : {2, 8}) {
		const SRun other = RunGame(workers);
		EXPECT_EQ(one.log, other.log) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}
