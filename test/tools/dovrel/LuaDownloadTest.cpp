// Lua's archive downloads through the real downloader, end to end: a map
// queued by name is found by the search service, fetched from the fixture
// server, and known to the archive scanner when Lua hears that it finished.
#include "DovrelTestUtil.h"
#include "Hooks.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaArchive.h"
#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaSynced/LuaVFSDownload.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
/// Records the download call-ins; a finished download also asks Lua whether its archive is known.
class CDownloadListener : public CEventClient {
public:
	CDownloadListener(lua_State* state, std::string archive)
	    : CEventClient("[DownloadListener]", 1, false), L(state), archive(std::move(archive))
	{
		eventHandler.AddClient(this);
	}
	~CDownloadListener() override { eventHandler.RemoveClient(this); }

	bool WantsEvent(const std::string& eventName) override { return eventName.starts_with("Download"); }
	void DownloadStarted(int id) override { events.push_back("started " + std::to_string(id)); }
	void DownloadFinished(int id) override
	{
		events.push_back("finished " + std::to_string(id) +
		                 " known=" + EvalLua(L, "return VFS.HasArchive('" + archive + "')"));
	}
	void DownloadFailed(int id, int errorID) override
	{
		events.push_back("failed " + std::to_string(id) + " " + std::to_string(errorID));
	}
	size_t Ended() const
	{
		size_t n = 0;
		for (const std::string& e : events)
			n += e.starts_with("started") ? 0 : 1;
		return n;
	}

	std::vector<std::string> events;

private:
	lua_State* L;
	std::string archive;
};

/// The settings a rescan reads (the data directories' extra roots).
struct SScopedSettings {
	SScopedSettings() { ConfigHandler::InstantiateWithLocations({dir.Path("settings.cfg")}, false); }
	~SScopedSettings() { ConfigHandler::Deallocate(); }
	CTempDir dir;
};

class LuaDownload : public CVFSTestBase {
protected:
	LuaDownload()
	{
		eventHandler.ResetState();
		DownloaderHooks::SetTimeouts({5, 5});
		setenv("DVL_HTTP_SEARCH_URL", server.Url("/json.php").c_str(), 1);
		setenv("DVL_ZARVO_REPO_MASTER", ServeEmptyPool(server).c_str(), 1);
		LuaVFSDownload::Init();
		// the download client keeps the write path of the test that created it
		DownloadSetConfig(CONFIG_WRITE_PATH, dataDirs.Dir(0).c_str());
		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		LuaArchive::PushEntries(L);
		LuaVFSDownload::PushEntries(L);
		lua_setglobal(L, "VFS");
	}
	~LuaDownload() override
	{
		LuaVFSDownload::Free(false);
		unsetenv("DVL_HTTP_SEARCH_URL");
		unsetenv("DVL_ZARVO_REPO_MASTER");
		DownloaderHooks::SetTimeouts({});
		eventHandler.ResetState();
	}

	bool PumpUntilEnded(const CDownloadListener& listener, size_t count)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (listener.Ended() < count) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			eventHandler.Update();
			std::this_thread::yield();
		}
		return true;
	}

	SScopedSettings settings;
	CScopedDataDirs dataDirs{1};
	// One server for the program: the process keeps one package client, which reads the
	// master list's address once, so a repeated run must find it at the same port.
	static CFixtureServer& SharedServer()
	{
		static CFixtureServer shared;
		return shared;
	}
	CFixtureServer& server = SharedServer();
	CEngineLuaState L;
};
} // namespace

TEST_F(LuaDownload, AMapQueuedFromLuaIsKnownWhenItFinishes)
{
	TARNEL_REQUIRE_ORACLES("zip", "python3");
	ASSERT_TRUE(server.Running());
	CTempDir stage;
	stage.Write("modinfo.lua", "return { name = 'Downloaded Map', modtype = 1 }\n");
	ASSERT_EQ(RunCommand(stage.Path(), "zip -q -X m.qdz modinfo.lua").exitCode, 0);
	const std::string zip = ReadFileText(stage.Path("m.qdz"));
	const std::string md5 = server.AddFile("m.qdz", zip);
	Json::Value entry = SearchEntry("map", "m", "m.qdz", {server.Url("/m.qdz")});
	entry["md5"] = md5;
	Json::Value routes;
	Json::Value reply = Json::arrayValue;
	reply.append(entry);
	routes["/json.php?category=map&tarnelname=m"]["body"] = ToJson(reply);
	routes["/json.php?category=map&tarnelname=lost"]["body"] = "[]";
	server.SetRoutes(routes);

	CDownloadListener listener(L, "Downloaded Map");
	EXPECT_EQ(EvalLua(L, "return VFS.HasArchive('Downloaded Map')"), "false");
	EvalLua(L, "VFS.DownloadArchive('m', 'map')");
	ASSERT_TRUE(PumpUntilEnded(listener, 1));
	EvalLua(L, "VFS.DownloadArchive('lost', 'map')");
	ASSERT_TRUE(PumpUntilEnded(listener, 2));
	ASSERT_EQ(listener.events.size(), 3u);
	EXPECT_EQ(listener.events[0].substr(0, 8), "started ");
	EXPECT_EQ(listener.events[1].substr(0, 9), "finished ");
	EXPECT_NE(listener.events[1].find("known=true"), std::string::npos) << listener.events[1];
	EXPECT_EQ(listener.events[2].substr(0, 7), "failed ") << "a name the search lacks starts nothing";
	EXPECT_EQ(listener.events[2].substr(listener.events[2].size() - 2), " 2");
	EXPECT_EQ(ReadFileText(dataDirs.Dir(0) + "maps/m.qdz"), zip);
}

TEST_F(LuaDownload, ScanAllDirsFindsWhatAppeared)
{
	TARNEL_REQUIRE_ORACLES("zip");
	CTempDir stage;
	stage.Write("modinfo.lua", "return { name = 'Copied Game', modtype = 1 }\n");
	ASSERT_EQ(RunCommand(stage.Path(), "zip -q -X g.qdz modinfo.lua").exitCode, 0);
	EXPECT_EQ(EvalLua(L, "return VFS.HasArchive('Copied Game')"), "false");
	dataDirs.Write(0, "games/g.qdz", ReadFileText(stage.Path("g.qdz")));
	EXPECT_EQ(EvalLua(L, "VFS.ScanAllDirs() return VFS.HasArchive('Copied Game')"), "true");
}
