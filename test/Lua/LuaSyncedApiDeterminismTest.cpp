// A rules script that creates 400 units when the game starts, then orders,
// transfers and destroys (recycling ids) some of them every frame and logs the
// unit lists every 30 frames: the log and every frame's sync checksum are the
// same on one, two and eight worker threads. A short match with rules
// parameters, shared resources and its end gives the same on each too.
#include "LuaSynced/LuaHandleSynced.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedGameState.h"

#include <algorithm>

namespace {
// A multiple of the script's 30-frame logging step, so a full run leaves 600 / 30 = 20 log
// entries, a count the first test checks.
constexpr int NumFrames = 600;

// Each pick is an index computed from the frame number into the list GetAllUnits returned, so a
// list in another order would give the order, transfer or destruction to another unit and spread
// into later frames. For f = 35 and n = 400 the three indexes are 246, 56 and 196, all into the
// one list taken at the start of the frame. The counts walk d from 1 to 9 rather than use pairs(),
// whose order Lua leaves open.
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

// What one run leaves to compare: the checksums show a difference in the simulation, the log one
// in what the script was told.
struct SRun {
	std::vector<uint32_t> checksums;
	std::string log;
	bool operator==(const SRun&) const = default;
};
} // namespace

class LuaSyncedApiDeterminismTest : public CLuaApiGameTest {
protected:
	SRun RunGame(int threads, const char* script = Script)
	{
		SRun run;
		run.checksums = PlayGame(threads, script, NumFrames);
		// Read only after the last frame, so the text covers the whole run. The doubled backslash
		// leaves the newline escape for Lua to read inside its own quotes.
		run.log = Run("return table.concat(log, '\\n')");
		return run;
	}
};

TEST_F(LuaSyncedApiDeterminismTest, ListsAndChecksumsMatchOnOneTwoAndEightThreads)
{
	const SRun one = RunGame(1);
	// 20 entries have 19 newlines between them. A script that failed early could give the same
	// short text on every thread count, so this must hold before the comparisons mean anything.
	ASSERT_EQ(std::count(one.log.begin(), one.log.end(), '\n'), NumFrames / 30 - 1) << one.log.substr(0, 300);
	EXPECT_GT(one.log.size(), 4000u) << "the lists are not empty";
	for (const int workers : {2, 8}) {
		const SRun other = RunGame(workers);
		EXPECT_EQ(one.log, other.log) << workers << " workers";
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
	}
}

namespace {
// The rules of a short match: teams 0 and 2 trade resources and publish scores every 30
// frames, team 1 loses a unit every few frames, and the game ends once team 1 has none.
constexpr const char* MatchScript = R"(
log = {}
local T = Tarnel
function OnGameStart()
	for i = 0, 59 do T.CreateUnit('tank', 60 + (i % 10) * 60, 10, 60 + math.floor(i / 10) * 60, 0, i % 3) end
	T.SetTeamResource(0, 'ms', 5000)
	T.SetTeamResource(0, 'm', 3000)
end
function OnGameFrame(f)
	local losers = T.GetTeamUnits(1)
	if f % 3 == 0 and #losers > 0 then T.DestroyUnit(losers[1]) end
	if f % 30 == 0 then
		T.ShareTeamResource(0, 2, 'metal', 25)
		T.UseTeamResource(2, {metal = 10, energy = 1})
		T.SetGameRulesParam('frame', f, {public = true})
		T.SetGameRulesParam('leader', 'team' .. (f / 30 % 2), {public = true})
		for _, team in ipairs({0, 2}) do
			T.SetTeamRulesParam(team, 'units', #T.GetTeamUnits(team), {allied = true})
			T.SetTeamRulesParam(team, 'metal', (T.GetTeamResources(team, 'm')), {public = true})
		end
		log[#log + 1] = f .. '|' .. table.concat(T.GetAllUnits(), ',') .. '|' .. (T.GetTeamResources(2, 'm'))
	end
	if #losers == 0 and not T.IsGameOver() then
		log[#log + 1] = 'over ' .. f .. ' ' .. T.GameOver({0})
	end
end
)";

// Team parameters carry their team in front, as in 2units=, and the lines are sorted because
// pairs() gives no fixed order: equal parameters must give equal text.
constexpr const char* ReaderScript = R"(
function Read()
	local out = {}
	for k, v in pairs(Tarnel.GetGameRulesParams()) do out[#out + 1] = k .. '=' .. tostring(v) end
	for _, team in ipairs({0, 2}) do
		for k, v in pairs(Tarnel.GetTeamRulesParams(team)) do out[#out + 1] = team .. k .. '=' .. tostring(v) end
	end
	table.sort(out)
	return table.concat(out, ',')
end
)";

// Kept at namespace scope because the gameEnd hook captures nothing. It gains an entry for each
// call of the hook.
std::vector<std::vector<unsigned char>> gameEnds;
} // namespace

TEST_F(LuaSyncedApiDeterminismTest, AMatchEndsOnceWithTheSameParametersOnEveryThreadCount)
{
	LuaSyncedGameState::Get().gameEnd = [](const std::vector<unsigned char>& winners) {
		gameEnds.push_back(winners);
		LuaSyncedGameState::Get().gameOver = true;
	};
	std::vector<std::pair<SRun, std::string>> runs;
	for (const int workers : {1, 2, 8}) {
		// These three outlive a run. With gameOver still set or old parameters left, the next run
		// would not start from the same point as the first.
		gameEnds.clear();
		LuaSyncedGameState::Get().gameOver = false;
		CSplitLuaHandle::gameParams.clear();
		// Team 1 starts with 20 of the 60 units and loses one every third frame, so the match is
		// decided around frame 60 and most of the run plays on after its end.
		SRun run = RunGame(workers, MatchScript);
		CScriptHandle reader(ReaderScript, "reader", false, 2001,
		                     [](lua_State* L) {
			                     lua_newtable(L);
			                     LuaSyncedRead::PushEntries(L);
			                     lua_setglobal(L, "Tarnel");
		                     });
		// The reader belongs to team 2 and has no full read, so team 0's allied-only value reaches
		// it just because the game is over.
		reader.Context().fullRead = false;
		reader.Context().readAllyTeam = 1;
		reader.Context().readTeam = 2;
		runs.emplace_back(run, EvalLua(reader.State(), "return Read()"));
		ASSERT_EQ(gameEnds, std::vector<std::vector<unsigned char>>({{0}})) << workers << " workers";
	}
	const auto& [first, params] = runs.front();
	EXPECT_NE(first.log.find("over "), std::string::npos) << first.log;
	EXPECT_NE(params.find("2units="), std::string::npos) << params;
	EXPECT_NE(params.find("0units="), std::string::npos) << "the end of the game opens allied-only values: " << params;
	for (size_t i = 1; i < runs.size(); ++i) {
		EXPECT_EQ(runs[i].first.log, first.log);
		EXPECT_EQ(runs[i].first.checksums, first.checksums);
		EXPECT_EQ(runs[i].second, params);
	}
	// Drops the hook and the gameOver flag, so that neither reaches a later test in the same
	// process.
	LuaSyncedGameState::Get() = {};
	CSplitLuaHandle::gameParams.clear();
}
