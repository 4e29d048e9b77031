// The command-line front end, run as its own process against the fixture
// server: what it writes below the write path, the progress line it shows and
// its exit status.
#include "DovrelTestUtil.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Runs the real program in a child process and checks its exit status, its output and the file it
// leaves. SetUp gives the fixture server one downloadable map, a search answer that lists it and
// an empty answer for "lost". Run then points the program at that server through environment
// variables.
class DownloaderFrontEnd : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(server.Running());
		const std::string content = "front end map";
		server.AddFile("files/f.qd7", content);
		Json::Value entry = SearchEntry("map", "f", "f.qd7", {server.Url("/files/f.qd7")});
		// The digest matches the served content, so the download passes verification.
		entry["md5"] = Md5Hex(content);
		Json::Value found = Json::arrayValue;
		found.append(entry);
		Json::Value routes;
		routes["/json.php?category=map&tarnelname=f"]["body"] = ToJson(found);
		// An empty array is a valid answer that finds nothing, which the program reports with exit
		// status 2.
		routes["/json.php?category=map&tarnelname=lost"]["body"] = "[]";
		server.SetRoutes(routes);
	}

	SProcessResult Run(std::vector<std::string> args) const
	{
		args.insert(args.begin(), TARNEL_DOVREL_PROGRAM);
		SProcessOptions options;
		// HOME lies in the temporary directory, which keeps a run without a write path option out
		// of the user's own home.
		options.env = {"DVL_HTTP_SEARCH_URL=" + server.Url("/json.php"), "DVL_ZARVO_REPO_MASTER=" + master,
		               "HOME=" + temp.Path()};
		// Both streams end up in one text, so a case need not say which one its message uses.
		options.stderrTo = SProcessOptions::EStderr::Merge;
		return RunProgram(args, options);
	}

	CTempDir temp;
	CFixtureServer server;
	// This member must stay below server: members are initialized in declaration order, and the
	// initializer uses the server.
	std::string master = ServeEmptyPool(server);
};
} // namespace

TEST_F(DownloaderFrontEnd, DownloadsWhatItFindsAndSaysHowItEnded)
{
	const std::string data = temp.Path("data");
	// Exit status 0 is success, 1 a bad command line and 2 a failed download. One missing name is
	// enough for 2, even when another name in the same run is found, as in the third case.
	const struct {
		std::vector<std::string> args;
		int exitCode;
		const char* output;
	} cases[] = {
	    {{"--filesystem-writepath", data, "--category", "map", "f"}, 0, "[Progress] 100% [="},
	    {{"--filesystem-writepath", data, "--category", "map", "lost"}, 2, "Download of lost: failed (2)"},
	    {{"--filesystem-writepath=" + data, "--category", "map", "--disable-logging", "f", "lost"}, 2, ""},
	    {{}, 1, "usage: dovrel"},
	    {{"--help"}, 0, "usage: dovrel"},
	    {{"--no-such-option", "f"}, 1, "usage: dovrel"},
	};
	for (const auto& c : cases) {
		const SProcessResult result = Run(c.args);
		SCOPED_TRACE(result.output);
		EXPECT_TRUE(result.exited);
		EXPECT_EQ(result.exitCode, c.exitCode);
		// An empty text would be found in any output, so silence needs a comparison of its own.
		if (*c.output == '\0')
			EXPECT_EQ(result.output, "") << "logging off writes nothing";
		else
			EXPECT_NE(result.output.find(c.output), std::string::npos);
	}
	EXPECT_EQ(ReadFileText(data + "/maps/f.qd7"), "front end map");
}
