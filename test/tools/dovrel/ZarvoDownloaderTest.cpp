// The package-pool back-end against a repository made by the test: the master
// list and version lists, searches by tag and name, merging by descriptor
// hash, and the whole road from a search to a package the engine opens.
#include "Downloader/Zarvo/ZarvoDownloader.h"
#include "Downloader/Download.h"
#include "Downloader/IDownloader.h"
#include "DownloaderFixture.h"
#include "PoolTestUtil.h"

#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/FileSystem/ZarvoTags.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <list>
#include <string>
#include <vector>

namespace {
// The descriptor hashes the tests look for are computed from these entries, so a changed text
// moves the package's path along with it. The order matters too: the interrupted download below is
// cut just after the first file.
const std::vector<SPoolEntry> GameFiles = {{"modinfo.lua", "return {name='Game', version='1'}"},
                                           {"units/tank.lua", "return {tank = {}}"}};
const std::vector<SPoolEntry> BaseFiles = {{"base.lua", "base"}};

// Each test builds its own repository on the fixture's local server: Line serves a package and
// yields its list line, Versions publishes such lines and Master names the repositories. The
// downloader finds the master list through the environment variable, set here once the base class
// has the server running. Searches then go from the master list to the version lists, and
// Requested and LocalList show what was fetched and what was kept on disk.
class DownloaderZarvo : public CDownloaderFixture {
protected:
	DownloaderZarvo() { setenv("DVL_ZARVO_REPO_MASTER", server.Url("/repos.gz").c_str(), 1); }
	~DownloaderZarvo() override { unsetenv("DVL_ZARVO_REPO_MASTER"); }

	/// Serves the master list naming the repositories.
	void Master(const std::vector<std::string>& repoNames)
	{
		std::string text;
		for (const std::string& r : repoNames)
			text += r + "," + server.Url("/" + r) + ",,\n";
		server.AddFile("repos.gz", Gzip(text));
	}
	/// Serves a version list of raw lines.
	void Versions(const std::string& repo, const std::string& lines)
	{
		server.AddFile(repo + "/versions.gz", Gzip(lines));
	}
	/// Serves the package and returns its version-list line.
	std::string Line(const std::string& repo, const std::string& tag, const std::vector<SPoolEntry>& files,
	                 const std::string& name, const std::string& deps = "")
	{
		// ServePackage both publishes the files and returns the descriptor hash for the second
		// field, so building a line is enough to make its package downloadable.
		return tag + "," + ServePackage(server, repo, files) + "," + deps + "," + name + "\n";
	}
	// Fetched anew at each use, because some tests shut the downloader down and start it again,
	// and a kept pointer would outlive its object.
	static CZarvoDownloader* Zarvo() { return IDownloader::GetZarvoInstance(); }
	/// The names of the records a search for the text gives; empty and false when it fails.
	std::vector<std::string> Search(const std::string& text, bool expected = true)
	{
		DownloadSearchItem item(DownloadEnum::CAT_GAME, text);
		std::list<IDownload*> result;
		CStdCapture quiet;
		EXPECT_EQ(Zarvo()->search(result, {&item}), expected) << quiet.Err();
		std::vector<std::string> names;
		for (const IDownload* dl : result)
			names.push_back(dl->name);
		// The names are copied first, since this frees the records they belong to.
		IDownloader::freeResult(result);
		return names;
	}
	size_t Requested(const std::string& path) const
	{
		const std::vector<std::string> paths = server.RequestPaths();
		return static_cast<size_t>(std::count(paths.begin(), paths.end(), path));
	}
	/// Where the list of the repository or the master list at the server's path is kept.
	std::string LocalList(const std::string& path) const
	{
		std::string local = server.Url(path).substr(7);
		std::replace(local.begin(), local.end(), ':', '-');
		return Data("zarvo/" + local);
	}
	std::string MasterFile() const { return LocalList("/repos.gz"); }
};
} // namespace

TEST_F(DownloaderZarvo, MasterListIsRefreshedOncePerDay)
{
	Master({"r1"});
	Versions("r1", "");
	{
		std::list<IDownload*> result;
		CStdCapture quiet;
		// A search without items still fetches the master list and succeeds, but has no reason to
		// open a version list.
		EXPECT_TRUE(Zarvo()->search(result, {}));
		EXPECT_TRUE(result.empty());
	}
	EXPECT_EQ(server.RequestPaths(), std::vector<std::string>{"/repos.gz"}) << "no version list without an item";
	EXPECT_TRUE(CFileSystem::fileExists(MasterFile()));
	EXPECT_TRUE(Search("nothing").empty());
	EXPECT_EQ(Requested("/repos.gz"), 1u) << "a list under a day old makes no request";

	const std::string master = MasterFile();
	// Two days back is safely past the one-day limit. The age is taken from the file's
	// modification time, so the test changes that and doesn't have to wait.
	const time_t old = time(nullptr) - 2 * 86400;
	const utimbuf times{old, old};
	ASSERT_EQ(utime(master.c_str(), &times), 0);
	Json::Value gone;
	gone["status"] = 404;
	// The refresh now fails, and with it the whole search: the outdated copy is not used in its
	// place. The request count below shows that the refresh was really tried.
	Route("/repos.gz", gone);
	Search("nothing", false);
	EXPECT_EQ(Requested("/repos.gz"), 2u);
}

TEST_F(DownloaderZarvo, PatternsSelectPackagesAndRepositories)
{
	Master({"r1", "r2"});
	Versions("r1", Line("r1", "r1:game", GameFiles, "Game 1") + Line("r1", "r1:base", BaseFiles, "Base 1"));
	Versions("r2", Line("r2", "r2:other", {{"o", "o"}}, "Other 2"));
	// All three spellings select everything. The names are sorted before comparing, so the test
	// doesn't depend on the order of results.
	for (const char* all : {"zarvo://", "*", ""}) {
		SCOPED_TRACE(all);
		std::vector<std::string> names = Search(all);
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{"Base 1", "Game 1", "Other 2"}));
	}
	EXPECT_EQ(Search("zarvo://r1:game"), std::vector<std::string>{"Game 1"}) << "by tag";
	EXPECT_EQ(Search("Base 1"), std::vector<std::string>{"Base 1"}) << "by name";
	EXPECT_TRUE(Search("r1:GAME").empty()) << "compared byte for byte";

	// The counts are taken here because the searches above have already read both lists; only the
	// difference matters.
	const size_t r1 = Requested("/r1/versions.gz");
	const size_t r2 = Requested("/r2/versions.gz");
	// The part before the colon names the repository, so only that one's list needs reading, even
	// when the package turns out not to exist.
	EXPECT_EQ(Search("r2:x"), std::vector<std::string>{}) << "r2 has no such package";
	EXPECT_EQ(Requested("/r1/versions.gz"), r1) << "only r2's list is read";
	EXPECT_EQ(Requested("/r2/versions.gz"), r2 + 1);
	// Two packages from r1 and one from r2. The last search read only r2's list, and r1's entries
	// stayed.
	EXPECT_EQ(Zarvo()->getQdps().size(), 3u) << "lists read again replace what they gave";
}

TEST_F(DownloaderZarvo, BrokenMasterListsFail)
{
	// "{}" stands for the list's local path, which contains the server's port and is known only at
	// run time. In the last row "../up" would climb out of the folder and an empty host would give
	// an absolute path; both entries are skipped, which leaves zero repositories, the same failure
	// as an empty list.
	const struct {
		const char* why;
		std::string content;
		const char* message;
	} cases[] = {
	    {"two fields", Gzip("r1,http://h/r1\n"), "Parse Error {}, Line 0: r1,http://h/r1\n"},
	    {"an empty list", Gzip(""), "Broken {}: 0"},
	    {"only repositories that would leave the folder", Gzip("r1,http://../up,x\nr2,http:///abs,x\n"),
	     "Broken {}: 0"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CStdCapture capture;
		// Starting over makes each row load the master list itself instead of using what the
		// previous row left in memory.
		IDownloader::Shutdown();
		IDownloader::Initialize();
		server.AddFile("repos.gz", c.content);
		DownloadSearchItem item(DownloadEnum::CAT_GAME, "x");
		std::list<IDownload*> result;
		EXPECT_FALSE(Zarvo()->search(result, {&item}));
		std::string message = c.message;
		message.replace(message.find("{}"), 2, MasterFile());
		EXPECT_NE(capture.Err().find(message), std::string::npos) << capture.Err();
		// If the broken file stayed, its fresh date would keep it from being fetched again for a
		// day.
		EXPECT_FALSE(CFileSystem::fileExists(MasterFile())) << "a list that fails is removed";
	}
	CStdCapture capture;
	IDownloader::Shutdown();
	IDownloader::Initialize();
	// With an empty master address there is no path to store the list under, so even a search
	// without items fails.
	setenv("DVL_ZARVO_REPO_MASTER", "", 1);
	std::list<IDownload*> result;
	EXPECT_FALSE(Zarvo()->search(result, {}));
	EXPECT_FALSE(Zarvo()->setOption("other", "x"));
	EXPECT_TRUE(Zarvo()->setOption("masterurl", server.Url("/repos.gz")));
	EXPECT_NE(capture.Err().find("Invalid path: \n"), std::string::npos) << capture.Err();
	EXPECT_NE(capture.Err().find("Invalid option: other=x"), std::string::npos);
}

TEST_F(DownloaderZarvo, VersionListLines)
{
	Master({"r1"});
	// The first line has an upper-case hash, which is stored in lower case, and a trailing "|",
	// which adds an empty dependency. The second has a path where the hash belongs and is skipped
	// without failing the list. The third has a comma in its name, so the name ends at "Cut" and
	// the rest is dropped.
	Versions("r1", "t1," + std::string(32, 'A') + ",dep|,Name\r\nt2,../../etc/passwd,,Evil\nt3," +
	                   std::string(32, 'b') + ",,Cut, here\n");
	Search("*");
	const std::list<CQdp>& qdps = Zarvo()->getQdps();
	ASSERT_EQ(qdps.size(), 2u) << "a hash that is no MD5 text never becomes a path";
	const CQdp& first = qdps.front();
	EXPECT_EQ(first.getName(), "Name\r") << "carriage returns stay";
	EXPECT_EQ(first.getMD5(), std::string(32, 'a'));
	EXPECT_EQ(first.getDepends(), (std::vector<std::string>{"dep", ""}));
	EXPECT_EQ(qdps.back().getName(), "Cut");
	// An empty dependency field means no dependencies, not one with an empty name.
	EXPECT_TRUE(qdps.back().getDepends().empty());

	// A line with too few fields is treated more strictly than a bad hash: it fails the whole
	// search despite the good line before it, and the stored list is removed so that it will be
	// fetched again.
	Versions("r1", Line("r1", "ok:1", BaseFiles, "Ok") + "three,fields,only\n");
	DownloadSearchItem item(DownloadEnum::CAT_GAME, "*");
	std::list<IDownload*> result;
	CStdCapture capture;
	EXPECT_FALSE(Zarvo()->search(result, {&item}));
	EXPECT_NE(capture.Err().find("Invalid line: three,fields,only\n"), std::string::npos) << capture.Err();
	EXPECT_FALSE(CFileSystem::fileExists(LocalList("/r1/versions.gz")));
}

TEST_F(DownloaderZarvo, TagsSortCaseFoldedShorterFirst)
{
	// The flags are the results for (a, b) and (b, a); both false means equal, as for "ABC" and
	// "abc". "B" comes after "a" only because case is folded, since its raw byte is smaller. Byte
	// 0x80 sorts before "a", as a signed char of -128 does.
	const struct {
		const char* a;
		const char* b;
		bool less;
		bool greater;
	} cases[] = {
	    {"abc", "abd", true, false}, {"ABC", "abc", false, false}, {"ab", "abc", true, false},
	    {"\x80x", "a", true, false}, {"B", "a", false, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.a) + " " + c.b);
		// Only the tags differ, so no other field can influence the order.
		const CQdp a(c.a, std::string(32, '0'), "", {}, "");
		const CQdp b(c.b, std::string(32, '0'), "", {}, "");
		EXPECT_EQ(CZarvoDownloader::list_compare(a, b), c.less);
		EXPECT_EQ(CZarvoDownloader::list_compare(b, a), c.greater);
	}
}

TEST_F(DownloaderZarvo, SamePackageTwiceIsDownloadedOnce)
{
	Master({"r1"});
	Versions("r1", Line("r1", "r1:game", GameFiles, "Game 1"));
	// The tag and the name lead to the same package, giving two separate results that are both
	// added. They must be merged before the transfer, so the descriptor is requested once and a
	// single POST is sent.
	std::vector<DownloadSearchItem> items{{DownloadEnum::CAT_GAME, "r1:game"}, {DownloadEnum::CAT_GAME, "Game 1"}};
	CStdCapture quiet;
	ASSERT_EQ(DownloadSearch(items), 2);
	EXPECT_TRUE(DownloadAdd(0));
	EXPECT_TRUE(DownloadAdd(1));
	EXPECT_EQ(DownloadStart(), 0);
	EXPECT_EQ(Requested("/r1/packages/" + DescriptorMd5(GameFiles) + ".qdp"), 1u);
	std::vector<Json::Value> posts;
	for (const Json::Value& r : server.Requests()) {
		if (r["method"].asString() == "POST")
			posts.push_back(r);
	}
	EXPECT_EQ(posts.size(), 1u);

	std::list<IDownload*> http;
	IDownload httpOnly("f", "", DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP);
	http.push_back(&httpOnly);
	// Records of another download type are passed over: the call succeeds and leaves their state
	// alone.
	EXPECT_TRUE(Zarvo()->download(http, 10)) << "nothing of the pool's";
	EXPECT_EQ(httpOnly.state, IDownload::STATE_INITIAL);
}

TEST_F(DownloaderZarvo, SearchToAnOpenableGame)
{
	Master({"r1"});
	// The game names its dependency by package name, not by tag.
	Versions("r1", Line("r1", "r1:game", GameFiles, "Game 1", "Base 1") + Line("r1", "r1:base", BaseFiles, "Base 1"));
	const std::string descriptor = Data("packages/" + DescriptorMd5(GameFiles) + ".qdp");
	Json::Value cut;
	// The reply for the first file alone, plus three bytes, ends the stream just inside the second
	// file's data.
	cut["cut"] = static_cast<int>(StreamerReply({GameFiles[0]}).size() + 3);
	Route("/r1/streamer.cgi", cut);
	{
		CStdCapture quiet;
		ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_GAME, "zarvo://r1:game"), 1);
		EXPECT_TRUE(DownloadAdd(0));
		EXPECT_EQ(DownloadStart(), 2) << "a reply cut mid-stream";
	}
	// An unfinished package keeps its descriptor under the temporary name, so the final name
	// appears only once its files are there.
	EXPECT_TRUE(CFileSystem::fileExists(descriptor + ".incomplete"));
	EXPECT_FALSE(CFileSystem::fileExists(descriptor));

	// An empty route removes the cut. The same search and download then have to succeed on top of
	// what the failed attempt left behind.
	Route("/r1/streamer.cgi", Json::objectValue);
	{
		CStdCapture quiet;
		ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_GAME, "zarvo://r1:game"), 1);
		EXPECT_TRUE(DownloadAdd(0));
		EXPECT_EQ(DownloadStart(), 0);
	}
	ASSERT_TRUE(CFileSystem::fileExists(descriptor));
	// The search returned only the game; its dependency was added along the way without a request
	// for it.
	EXPECT_TRUE(CFileSystem::fileExists(Data("packages/" + DescriptorMd5(BaseFiles) + ".qdp"))) << "its dependency";

	// From here the engine's own reader is used, which shows that descriptor and pool files are in
	// the form it expects.
	CPoolArchive archive(descriptor);
	ASSERT_TRUE(archive.IsOpen());
	ASSERT_EQ(archive.NumFiles(), 2u);
	std::vector<uint8_t> content;
	ASSERT_TRUE(archive.GetFile(archive.FindFile("units/tank.lua"), content));
	EXPECT_EQ(std::string(content.begin(), content.end()), GameFiles[1].content);
	// The engine can also turn the tag back into the package name, using the lists the downloader
	// stored in the data folder.
	EXPECT_EQ(GetZarvoPackageFromTag("r1:game", {DataDir() + "/"}, ""), "Game 1");
}
