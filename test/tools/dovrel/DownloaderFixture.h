// A downloader set up as the engine sets it up, writing below a temporary data
// directory and searching the fixture server, with a clock under which every
// retry is due at once and short transfer time-outs. Torn down as at program
// exit. One test thread.
#pragma once

#include "DovrelTestUtil.h"
#include "Hooks.h"
#include "dovrel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class CDownloaderFixture : public testing::Test {
protected:
	CDownloaderFixture()
	{
		DownloaderHooks::SetClock(JumpingClock);
		DownloaderHooks::SetTimeouts({5, 1});
		setenv("DVL_HTTP_SEARCH_URL", server.Url("/json.php").c_str(), 1);
		setenv("DVL_ZARVO_REPO_MASTER", ServeEmptyPool(server).c_str(), 1);
		CStdCapture quiet;
		DownloadInit();
		DownloadSetConfig(CONFIG_WRITE_PATH, DataDir().c_str());
	}
	~CDownloaderFixture() override
	{
		CStdCapture quiet;
		DownloadShutdown();
		SetAbortDownloads(false);
		SetDownloadListener(nullptr);
		DownloaderHooks::SetClock(nullptr);
		DownloaderHooks::SetFreeSpaceQuery(nullptr);
		DownloaderHooks::SetTimeouts({});
		unsetenv("DVL_HTTP_SEARCH_URL");
		unsetenv("DVL_ZARVO_REPO_MASTER");
		const bool fetch = true;
		DownloadSetConfig(CONFIG_FETCH_DEPENDS, &fetch);
	}
	void SetUp() override { ASSERT_TRUE(server.Running()) << "python3 fixture_server.py did not start"; }

	std::string DataDir() const { return temp.Path("data"); }
	std::string Data(const std::string& path) const { return DataDir() + "/" + path; }
	/// The requests so far that did not ask for the package pool's lists.
	std::vector<std::string> ContentRequestPaths() const
	{
		std::vector<std::string> paths;
		for (const std::string& p : server.RequestPaths()) {
			if (p != "/repos.gz" && !p.starts_with("/none/"))
				paths.push_back(p);
		}
		return paths;
	}
	/// Adds or replaces one route of the server.
	void Route(const std::string& key, const Json::Value& route)
	{
		routes[key] = route;
		server.SetRoutes(routes);
	}
	/// The search service answers the query (after "?") with these entries.
	void Reply(const std::string& query, const Json::Value& entries)
	{
		Json::Value route;
		route["body"] = ToJson(entries);
		Route("/json.php?" + query, route);
	}

	CTempDir temp;
	CFixtureServer server;
	Json::Value routes = Json::objectValue;
};
