// Whole hosted games through the pre-game, the in-process server and the
// frame loop, without a window: the fixture game's rules put two tanks on the
// map, send them across it and end the game at frame 90. The game over ends
// the program's loop, and the frames' checksum lines are the same for 1, 2 and
// 8 worker threads and in a second run.
#include "GameHostFixture.h"

#include "Game/Game.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "System/ExitCode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
constexpr const char* Rules = R"(
function GameFrame(n)
	if n == 90 then
		Tarnel.GameOver({0})
	elseif n == 1 then
		local a = Tarnel.CreateUnit("tank", 100, 0, 100, 0, 0)
		local b = Tarnel.CreateUnit("tank", 400, 0, 300, 0, 0)
		Tarnel.GiveOrderToUnit(a, 10, {400, 0, 400}, {})
		Tarnel.GiveOrderToUnit(b, 10, {60, 0, 80}, {})
	end
end
)";

struct SMatch {
	/// "frame=N checksum=X" of every line, in order.
	std::vector<std::string> lines;
	bool quit = false;
	int exitCode = -1;
	bool gameOver = false;
};

SMatch Play(int threads)
{
	ThreadPool::SetThreadCount(threads);
	CLogCapture capture;
	SMatch match;
	{
		CGameHostFixture host({{"games/deftest.qdd/LuaRules/main.lua", Rules}});
		host.Host(CGameHostFixture::Script({{"FixedRNGSeed", "7"}}));
		match.quit = host.RunUntil([] { return gu->globalQuit.load(); }, std::chrono::seconds(120));
		match.gameOver = (game != nullptr) && game->IsGameOver();
		match.exitCode = tarnel::exitCode.load();
	}
	const std::string prefix = "[Game::SimFrame] ";
	for (const std::string& text : capture.Texts()) {
		if (text.rfind(prefix, 0) == 0)
			match.lines.push_back(text.substr(prefix.size()));
	}
	return match;
}

TEST(GameMatchTest, TheRulesEndTheGameAndEveryThreadCountGivesTheSameChecksums)
{
	const bool wasHeadless = TarnelVersion::IsHeadless();
	TarnelVersion::SetHeadless(true);
	std::map<int, std::vector<std::string>> byThreads;
	for (const int threads : {1, 2, 8, 2}) {
		const SMatch match = Play(threads);
		ASSERT_TRUE(match.quit) << threads;
		EXPECT_TRUE(match.gameOver);
		EXPECT_EQ(match.exitCode, 0);
		ASSERT_GE(match.lines.size(), 5u) << threads;
		for (size_t i = 0; i < 4; ++i)
			EXPECT_EQ(match.lines[i].rfind("frame=" + std::to_string(30 * i) + " ", 0), 0u) << match.lines[i];
		// The frames that ran after the game over until the loop ended depend on timing.
		const std::vector<std::string> fixed(match.lines.begin(), match.lines.begin() + 4);
		if (byThreads.empty())
			byThreads[threads] = fixed;
		for (const auto& [n, lines] : byThreads)
			EXPECT_EQ(fixed, lines) << threads << " threads against " << n;
		byThreads[threads] = fixed;
		EXPECT_GE(std::stoi(match.lines.back().substr(6)), 90) << "the last frame run";
	}
	ThreadPool::SetThreadCount(1);
	TarnelVersion::SetHeadless(wasHeadless);
}
} // namespace
