// The load screen over a hosted game of the fixture: which thread loads, the
// pacing of its frames, the progress texts it keeps for the loading screen's
// Lua handle, and a quit while the game loads.
#include "GameHostFixture.h"
#include "LuaGameView.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaUnsynced/LuaIntro.h"
#include "Net/Protocol/NetProtocol.h"
#include "System/Threading/LoadLock.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
/// A loading screen handle without a script that keeps the texts it hears; the
/// load screen frees (deletes) it, so the texts live with the test.
class CIntroDouble : public CLuaIntro {
public:
	explicit CIntroDouble(std::vector<std::pair<std::string, bool>>& progress) : progress(progress) {}
	void LoadProgress(const std::string& message, bool replaceLast) override
	{
		progress.emplace_back(message, replaceLast);
	}
	std::vector<std::pair<std::string, bool>>& progress;
};

class LoadScreenTest : public testing::Test {
protected:
	~LoadScreenTest() override { CLoadScreen::SetPacing({}); }

	/// Hosts the fixture with the setting and runs until the load screen has taken over.
	void HostUntilLoadScreen(const char* loadingMT)
	{
		configHandler->SetString("LoadingMT", loadingMT, true);
		host.Host(CGameHostFixture::Script());
		ASSERT_TRUE(host.RunUntil([] { return CLoadScreen::GetInstance() != nullptr || game != nullptr; }));
	}

	/// The load screen's handle is the view's.
	CInstalledLuaGameView view;
	CGameHostFixture host;
};
} // namespace

TEST_F(LoadScreenTest, LoadingMTChoosesTheLoadingThread)
{
	const struct {
		const char* setting;
		bool threaded;
	} cases[] = {{"0", false}, {"1", true}, {"2", true}, {"-1", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.setting);
		CLogCapture capture;
		configHandler->SetString("LoadingMT", c.setting, true);
		host.Host(CGameHostFixture::Script());
		ASSERT_TRUE(host.RunUntilGameActive());
		const std::string log = capture.AllText();
		EXPECT_EQ(log.find("[LoadScreen::Init] single-threaded") != std::string::npos, !c.threaded);
		EXPECT_NE(log.find(c.threaded ? "[Game::Load][1] globalQuit=0 threaded=1"
		                              : "[Game::Load][1] globalQuit=0 threaded=0"),
		          std::string::npos);
		DeleteGameObjects();
	}
}

TEST_F(LoadScreenTest, ThreadedFramesAreAtLeast20MillisecondsApart)
{
	HostUntilLoadScreen("1");
	CLoadScreen* screen = CLoadScreen::GetInstance();
	ASSERT_NE(screen, nullptr);
	ASSERT_TRUE(screen->IsMultiThreaded());

	tarnel_time now = tarnel_time::FromMilliSecs(1000);
	std::vector<int> sleeps;
	CLoadScreen::SetPacing({[&now] { return now; }, [&sleeps](int ms) { sleeps.push_back(ms); }});
	const struct {
		int64_t atMs;
		std::vector<int> sleeps;
	} frames[] = {{1000, {}}, {1005, {15}}, {1030, {15}}, {1020, {15}}, {1045, {15}}};
	for (const auto& f : frames) {
		SCOPED_TRACE(f.atMs);
		now = tarnel_time::FromMilliSecs(f.atMs);
		screen->Draw();
		EXPECT_EQ(sleeps, f.sleeps);
	}
}

TEST_F(LoadScreenTest, ProgressTextsWaitForTheIntroHandleInOrder)
{
	CLogCapture capture;
	HostUntilLoadScreen("1");
	// Only the load thread runs meanwhile: nothing hands the texts on.
	ASSERT_NE(game, nullptr);
	for (int i = 0; i < 60000 && !game->IsLoadDone(); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(game->IsLoadDone());

	std::vector<std::pair<std::string, bool>> progress;
	new CIntroDouble(progress);
	ASSERT_NE(luaIntro, nullptr);
	ASSERT_NE(CLoadScreen::GetInstance(), nullptr);
	CLoadScreen::GetInstance()->Update();
	EXPECT_EQ(luaIntro, nullptr) << "the finished load frees the handle";
	EXPECT_EQ(CLoadScreen::GetInstance(), nullptr);
	EXPECT_EQ(activeController, game);

	// The log keeps every text, in the load's own section; the handle also learns which ones
	// replace the line before (the path finders' running counts).
	std::vector<std::string> logged;
	for (const SCapturedRecord& r : capture.Records()) {
		const std::string head = "[LoadScreen::SetLoadMessage] text=\"";
		const size_t at = r.text.find(head);
		if (at != std::string::npos && r.section == "Load")
			logged.push_back(r.text.substr(at + head.size(), r.text.size() - at - head.size() - 1));
	}
	std::vector<std::string> shown;
	for (const auto& [text, replaces] : progress)
		shown.push_back(text);
	ASSERT_FALSE(progress.empty());
	EXPECT_EQ(progress.front().first, "Parsing Map Information");
	EXPECT_FALSE(progress.front().second);
	EXPECT_EQ(shown, logged);
}

TEST_F(LoadScreenTest, QuitDuringTheLoadLeavesNoControllerAndSendsNothing)
{
	HostUntilLoadScreen("1");
	gu->globalQuit.store(true);
	ASSERT_TRUE(host.RunUntil([] { return CLoadScreen::GetInstance() == nullptr; }, std::chrono::seconds(60)));
	EXPECT_EQ(activeController, nullptr);

	bool named = false;
	for (int i = 0; i < 300 && !named; ++i) {
		clientNet->Update();
		while (auto packet = clientNet->GetData(-1))
			named = named || (packet->length > 0 && packet->data[0] == 6);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_FALSE(named) << "the server was told the player's name";
}

TEST_F(LoadScreenTest, AContextThatCannotMoveFallsBackToLoadingOnTheMainThread)
{
	static int releases = 0;
	releases = 0;
	// A driver that will not give the context up: the load thread could never take it.
	CLoadLockMtx::InstallContextHooks({.makeCurrent = [](bool release) {
		releases += release ? 1 : 0;
		return !release;
	}});
	CLogCapture capture;
	configHandler->SetString("LoadingMT", "1", true);
	host.Host(CGameHostFixture::Script());
	const bool active = host.RunUntilGameActive();
	CLoadLockMtx::ResetContextHooks();
	ASSERT_TRUE(active);

	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[LoadScreen::Init] offscreen GL context creation failed (error: \"the GL context could not "
	                   "be handed to the load thread\")"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("[LoadScreen::Init] single-threaded"), std::string::npos);
	EXPECT_NE(log.find("[Game::Load][1] globalQuit=0 threaded=0"), std::string::npos);
	EXPECT_EQ(releases, 1);
	EXPECT_FALSE(CLoadLockMtx::MovesContext());
	EXPECT_EQ(CLoadLock::loadLockImpl.GetActive(), (tarnel::WrappedSync<CLoadLockMtx>::NoopIndex));
}
