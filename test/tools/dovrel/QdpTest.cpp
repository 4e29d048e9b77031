// A pool package brought onto the disk: its descriptor fetched or reused, the
// missing pool files through the streamer or one HTTP download each, the
// streamer's reply split into checked pool files, and completion.
#include "Downloader/Zarvo/Qdp.h"
#include "Downloader/Download.h"
#include "DownloaderFixture.h"
#include "PoolTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// The order matters: tests expect bit sets computed from these positions, and cut replies after
// the first or second record.
const std::vector<SPoolEntry> Game = {{"modinfo.lua", "return {name='G'}"}, {"units/a.lua", "a"}, {"b", "bbbb"}};

// Serves packages, runs downloads and reads the server's request log. The destructor clears the
// streamer setting, so a test that chose HTTP does not change the next one.
class DownloaderQdp : public CDownloaderFixture {
protected:
	~DownloaderQdp() override { unsetenv("DVL_ZARVO_USE_STREAMER"); }

	// The files are put on the server before the package object is made, because the descriptor's
	// MD5 is what the object is looked up by. Nothing is written to the local disk here.
	CQdp Package(const std::vector<SPoolEntry>& entries, const std::string& repo = "r1")
	{
		const std::string md5 = ServePackage(server, repo, entries);
		return CQdp("tag:1", md5, "Game 1", {}, server.Url("/" + repo));
	}
	/// The package downloaded for one record; its state after the call.
	int Download(CQdp& qdp, bool expected = true)
	{
		IDownload record("Game 1", "zarvo://tag:1", DownloadEnum::CAT_GAME, IDownload::DOWNLOAD_ZARVO);
		CStdCapture quiet;
		EXPECT_EQ(CQdp::Download({{&qdp, &record}}), expected) << quiet.Err();
		return record.state;
	}
	// Filters the whole log since the server started recording, so a test that downloads several
	// times sees the earlier requests as well.
	std::vector<std::string> Paths(const std::string& prefix) const
	{
		std::vector<std::string> found;
		for (const std::string& p : server.RequestPaths()) {
			if (p.starts_with(prefix))
				found.push_back(p);
		}
		return found;
	}
	std::string Descriptor(const std::vector<SPoolEntry>& entries, const std::string& suffix = ".qdp") const
	{
		return Data("packages/" + DescriptorMd5(entries) + suffix);
	}
	/// The inflated bit sets of the streamer requests so far.
	std::vector<std::string> StreamedBits() const
	{
		std::vector<std::string> bits;
		for (const Json::Value& r : server.Requests()) {
			if (r["method"].asString() == "POST")
				bits.push_back(r["bits"].asString());
		}
		return bits;
	}
};

/// A package whose descriptor is parsed and every entry wanted, for feeding the receive callback.
class DownloaderStreamSplit : public DownloaderQdp {
protected:
	// Also called again by the tests for each of their cases: it writes the descriptor anew and
	// replaces the package object, so no half-read record carries over from the case before.
	void SetUp() override
	{
		DownloaderQdp::SetUp();
		WriteDescriptor(DataDir(), Game);
		qdp = std::make_unique<CQdp>("t", DescriptorMd5(Game), "G", std::vector<std::string>{}, "http://unused");
		CStdCapture quiet;
		// A null result means that the descriptor on disk was parsed and no download is needed.
		// Without the parsed entries the callback could not tell which file a record belongs to.
		ASSERT_EQ(qdp->parseOrGetDownload(), nullptr);
		ASSERT_TRUE(qdp->filterDownloaded({}));
	}
	/// Feeds the reply in blocks ending at the cut positions; false when the callback stopped.
	bool Feed(const std::string& reply, const std::vector<size_t>& cuts)
	{
		size_t pos = 0;
		std::vector<size_t> ends = cuts;
		ends.push_back(reply.size());
		for (const size_t end : ends) {
			const size_t n = end - pos;
			if (write_streamed_data(reply.data() + pos, 1, n, qdp.get()) != n)
				return false;
			pos = end;
		}
		return true;
	}
	std::unique_ptr<CQdp> qdp;
};
} // namespace

TEST_F(DownloaderQdp, EmptyBatchMakesThePoolDirectories)
{
	CStdCapture quiet;
	EXPECT_TRUE(CQdp::Download({}));
	EXPECT_TRUE(std::filesystem::is_directory(Data("pool/00")));
	EXPECT_TRUE(std::filesystem::is_directory(Data("pool/ff")));
	// One directory for each pair of hex digits, 00 to ff, is made even when the batch is empty.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Data("pool")), {}), 256);
	EXPECT_TRUE(server.RequestPaths().empty());
}

TEST_F(DownloaderQdp, NamesOfDescriptorsAndPoolFiles)
{
	CQdp qdp("tag", "0123456789abcdef0123456789abcdef", "n", {}, "http://h/r");
	EXPECT_EQ(qdp.getPoolFileUrl("0123456789abcdef0123456789abcdef"),
	          "http://h/r/pool/01/23456789abcdef0123456789abcdef.gz");
	// With no descriptor on disk the call returns the download for it. The target has the
	// temporary name while the mirror has the final one, so an unfinished package is never found
	// under its final name.
	const std::unique_ptr<IDownload> dl = qdp.parseOrGetDownload();
	ASSERT_NE(dl, nullptr);
	EXPECT_EQ(dl->name, Data("packages/0123456789abcdef0123456789abcdef.qdp.incomplete"));
	EXPECT_EQ(dl->getMirror(0), "http://h/r/packages/0123456789abcdef0123456789abcdef.qdp");
	EXPECT_EQ(dl->downloadType, IDownload::DOWNLOAD_HTTP);
}

TEST_F(DownloaderQdp, WhatIsOnDiskIsNotFetchedAgain)
{
	const struct {
		const char* why;
		const char* suffix;
	} cases[] = {{"final name", ".qdp"}, {"only the temporary name: renamed", ".qdp.incomplete"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The first case leaves a descriptor under the final name, which would hide whether the
		// second case renames the temporary one.
		std::filesystem::remove_all(Data("packages"));
		WriteDescriptor(DataDir(), Game, c.suffix);
		for (const SPoolEntry& e : Game)
			WritePoolFile(DataDir(), e.content);
		CQdp qdp("tag:1", DescriptorMd5(Game), "Game 1", {}, server.Url("/r1"));
		EXPECT_EQ(Download(qdp), IDownload::STATE_FINISHED);
		// The log must be empty altogether: neither the descriptor nor a pool file is asked for.
		EXPECT_TRUE(server.RequestPaths().empty());
		EXPECT_TRUE(CFileSystem::fileExists(Descriptor(Game)));
		EXPECT_FALSE(CFileSystem::fileExists(Descriptor(Game, ".qdp.incomplete")));
	}
}

TEST_F(DownloaderQdp, StreamedPackageArrivesWhole)
{
	CQdp qdp = Package(Game);
	WriteDescriptor(DataDir(), Game);
	// The first write creates the directory and the right name, and this one spoils the content,
	// so the download has to detect the damage and fetch the descriptor again.
	WriteFileText(Descriptor(Game), "corrupt");
	WritePoolFile(DataDir(), "a");
	EXPECT_EQ(Download(qdp), IDownload::STATE_FINISHED);
	EXPECT_EQ(Paths("/r1/packages/"), std::vector<std::string>{"/r1/packages/" + DescriptorMd5(Game) + ".qdp"})
	    << "the corrupt descriptor was removed and fetched again";
	// The lowest bit stands for the first entry. The second entry's file, "a", is already in the
	// pool, so bits 0 and 2 remain: 1 + 4 = 5.
	EXPECT_EQ(StreamedBits(), std::vector<std::string>{"05"}) << "entries 1 and 3 of 3";
	for (const SPoolEntry& e : Game)
		EXPECT_EQ(Gunzip(ReadFileText(PoolPath(DataDir(), e.content))), e.content);
	EXPECT_TRUE(CFileSystem::fileExists(Descriptor(Game)));
	CStdCapture quiet;
	EXPECT_TRUE(CFileSystem::GetInstance()->validateQDP(Descriptor(Game)));
}

TEST_F(DownloaderQdp, BitSetHasOneBitPerEntry)
{
	std::vector<SPoolEntry> eight;
	for (int i = 0; i < 8; ++i)
		eight.push_back({"f" + std::to_string(i), "content " + std::to_string(i)});
	CQdp qdp = Package(eight);
	EXPECT_EQ(Download(qdp), IDownload::STATE_FINISHED);
	// Eight wanted entries fill the first byte, and a zero byte still follows. The set therefore
	// has n / 8 + 1 bytes: one for the three entries of Game, two for eight.
	EXPECT_EQ(StreamedBits(), std::vector<std::string>{"ff00"});
}

TEST_F(DownloaderQdp, OnlyFalseChoosesHttp)
{
	const struct {
		const char* value;
		bool http;
	} cases[] = {{"False", false}, {"0", false}, {"", false}, {nullptr, false}, {"false", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
		// Everything local is deleted so that each case has the whole package to fetch.
		std::filesystem::remove_all(DataDir());
		if (c.value != nullptr)
			setenv("DVL_ZARVO_USE_STREAMER", c.value, 1);
		else
			unsetenv("DVL_ZARVO_USE_STREAMER");
		// The server's log runs on through all cases, so only the requests after this index belong
		// to the current one.
		const size_t before = server.RequestPaths().size();
		CQdp qdp = Package(Game);
		EXPECT_EQ(Download(qdp), IDownload::STATE_FINISHED);
		const std::vector<Json::Value> requests = server.Requests();
		size_t posts = 0;
		size_t poolGets = 0;
		for (size_t i = before; i < requests.size(); ++i) {
			posts += requests[i]["method"].asString() == "POST" ? 1 : 0;
			poolGets += requests[i]["path"].asString().starts_with("/r1/pool/") ? 1 : 0;
		}
		EXPECT_EQ(posts, c.http ? 0u : 1u);
		EXPECT_EQ(poolGets, c.http ? Game.size() : 0u);
		CStdCapture quiet;
		EXPECT_TRUE(CFileSystem::GetInstance()->validateQDP(Descriptor(Game)));
	}
}

TEST_F(DownloaderQdp, SharedPoolFileIsFetchedOnceOverHttp)
{
	setenv("DVL_ZARVO_USE_STREAMER", "false", 1);
	const std::vector<SPoolEntry> other = {{"shared/copy.lua", "a"}, {"own", "only here"}};
	CQdp first = Package(Game);
	CQdp second = Package(other);
	IDownload one("Game 1", "", DownloadEnum::CAT_GAME, IDownload::DOWNLOAD_ZARVO);
	IDownload two("Other", "", DownloadEnum::CAT_GAME, IDownload::DOWNLOAD_ZARVO);
	{
		CStdCapture quiet;
		// Both packages go into one call, where neither finds the shared file on disk beforehand.
		// The download itself has to notice that the two entries name the same pool file.
		EXPECT_TRUE(CQdp::Download({{&first, &one}, {&second, &two}}));
	}
	EXPECT_EQ(one.state, IDownload::STATE_FINISHED);
	EXPECT_EQ(two.state, IDownload::STATE_FINISHED);
	const std::string shared = Md5Hex("a");
	EXPECT_EQ(Paths("/r1/pool/" + shared.substr(0, 2) + "/").size(), 1u);
	// Five entries in all, but "a" occurs in both packages, which leaves four different files.
	EXPECT_EQ(Paths("/r1/pool/").size(), 4u);
}

TEST_F(DownloaderQdp, CutReplyKeepsThePackageIncompleteUntilTheNextCall)
{
	CQdp qdp = Package(Game);
	Json::Value cut;
	// The reply ends ten bytes into the second record: four bytes of length and six of the file.
	// The first file is complete by then, and the second has only begun.
	cut["cut"] = static_cast<int>(StreamerReply({Game[0]}).size() + 10);
	Route("/r1/streamer.cgi", cut);
	EXPECT_NE(Download(qdp, false), IDownload::STATE_FINISHED);
	EXPECT_TRUE(CFileSystem::fileExists(Descriptor(Game, ".qdp.incomplete")));
	EXPECT_FALSE(CFileSystem::fileExists(Descriptor(Game)));
	EXPECT_TRUE(CFileSystem::fileExists(PoolPath(DataDir(), Game[0].content))) << "accepted files stay";
	// The file that was being received when the reply ended must not leave its temporary file
	// behind.
	for (const std::string& f : ListFiles(Data("pool")))
		EXPECT_FALSE(f.ends_with(".tmp")) << f;

	// An empty route takes away the cut, so the streamer answers in full again.
	Route("/r1/streamer.cgi", Json::objectValue);
	EXPECT_EQ(Download(qdp), IDownload::STATE_FINISHED);
	// The first entry arrived in the cut reply, so bits 1 and 2 are left: 2 + 4 = 6. The last set
	// is the one to look at because the log still holds the first request.
	EXPECT_EQ(StreamedBits().back(), "06") << "only the missing entries are asked for again";
	EXPECT_TRUE(CFileSystem::fileExists(Descriptor(Game)));
}

TEST_F(DownloaderQdp, FailingTransfersFailTheBatch)
{
	const std::string poolFile = "/r1/pool/" + Md5Hex("bbbb").substr(0, 2) + "/" + Md5Hex("bbbb").substr(2) + ".gz";
	const struct {
		const char* why;
		const char* streamer;
		std::string route;
		int status;
	} cases[] = {
	    {"streamer answers 500", nullptr, "/r1/streamer.cgi", 500},
	    {"a pool file is missing over HTTP", "false", poolFile, 404},
	    {"the descriptor is missing", nullptr, "/r1/packages/" + DescriptorMd5(Game) + ".qdp", 404},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::filesystem::remove_all(DataDir());
		if (c.streamer != nullptr)
			setenv("DVL_ZARVO_USE_STREAMER", c.streamer, 1);
		else
			unsetenv("DVL_ZARVO_USE_STREAMER");
		CQdp qdp = Package(Game);
		Json::Value failing;
		failing["status"] = c.status;
		// Drops the failing route of the previous case, which would otherwise make this one fail
		// for the wrong reason.
		routes = Json::objectValue;
		Route(c.route, failing);
		EXPECT_NE(Download(qdp, false), IDownload::STATE_FINISHED);
		// The final name is given only to a complete package, so after a failure the descriptor
		// must not be found under it.
		EXPECT_FALSE(CFileSystem::fileExists(Descriptor(Game)));
	}
}

TEST_F(DownloaderStreamSplit, RecordsSplitAnywhere)
{
	const std::string reply = StreamerReply(Game);
	const size_t second = StreamerReply({Game[0]}).size();
	// The offset where the third record begins. One byte past it is a block that ends inside the
	// third length prefix.
	const size_t third = second + StreamerReply({Game[1]}).size();
	const struct {
		const char* why;
		std::vector<size_t> cuts;
	} cases[] = {
	    {"one block", {}},
	    {"length prefix over two calls", {2}},
	    {"length prefix over three calls", {1, 3}},
	    {"a file's end, a whole file and one prefix byte", {10, third + 1}},
	    {"every byte alone", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Files from the case before would satisfy the check below even if this case wrote
		// nothing.
		std::filesystem::remove_all(Data("pool"));
		SetUp();
		std::vector<size_t> cuts = c.cuts;
		// These cuts depend on the length of the reply, so they are filled in here. Single bytes
		// also split every length prefix at each of its positions.
		if (std::string(c.why) == "every byte alone") {
			for (size_t i = 1; i < reply.size(); ++i)
				cuts.push_back(i);
		}
		CStdCapture quiet;
		EXPECT_TRUE(Feed(reply, cuts));
		for (const SPoolEntry& e : Game)
			EXPECT_EQ(Gunzip(ReadFileText(PoolPath(DataDir(), e.content))), e.content);
	}
}

TEST_F(DownloaderStreamSplit, BadRecordsStopTheTransfer)
{
	const std::string firstRecord = StreamerReply({Game[0]});
	const struct {
		const char* why;
		std::string reply;
		const char* message;
	} cases[] = {
	    {"an extra record", StreamerReply(Game) + StreamerReply({{"x", "x"}}), ""},
	    {"a zero length", std::string(4, '\0'), "File is broken?!: "},
	    {"a file that is not its MD5", firstRecord + StreamerReply({{"units/a.lua", "not a"}}), "File is broken?!: "},
	    {"a length of 2^31", firstRecord + std::string("\x80\x00\x00\x00", 4) + "data", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::filesystem::remove_all(Data("pool"));
		SetUp();
		CStdCapture capture;
		// Each reply goes in as one block, so the callback has to find the bad record after the
		// good ones in the same call. The length 0x80000000 is 2147483648, one more than a signed
		// 32-bit integer can hold.
		EXPECT_FALSE(Feed(c.reply, {}));
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << capture.Err();
		// Here the complete package came before the surplus record, so "a" is rightly in the pool
		// and the checks below do not apply.
		if (std::string(c.why) == "an extra record")
			continue;
		EXPECT_FALSE(CFileSystem::fileExists(PoolPath(DataDir(), "a")));
		// The zero length is the very first record, so in that case there is no earlier file that
		// could stay.
		if (std::string(c.why) != "a zero length") {
			EXPECT_TRUE(CFileSystem::fileExists(PoolPath(DataDir(), Game[0].content))) << "earlier files stay";
		}
	}
	CStdCapture capture;
	// Without a package there is nowhere to put the data. The result, the largest size_t, can
	// never equal the block size of 1, so the transfer ends.
	EXPECT_EQ(write_streamed_data("x", 1, 1, nullptr), static_cast<size_t>(-1));
	EXPECT_NE(capture.Err().find("nullptr in write_stream_data"), std::string::npos);
}

TEST_F(DownloaderQdp, ProgressAddsUpThePackagesOfOneRecord)
{
	const std::vector<SPoolEntry> other = {{"own", "only here"}, {"more", std::string(3000, 'm')}};
	CQdp first = Package(Game);
	CQdp second = Package(other);
	IDownload record("Both", "", DownloadEnum::CAT_GAME, IDownload::DOWNLOAD_ZARVO);
	// Static because the listener is a lambda without captures, which can still reach it. It keeps
	// its content when the test is repeated in one process, hence the clear.
	static std::vector<std::pair<int, int>> heard;
	heard.clear();
	SetDownloadListener([](int done, int total) { heard.emplace_back(done, total); });
	{
		CStdCapture quiet;
		// Both packages report into the same record, so neither may overwrite the other's share:
		// size and progress have to end at the sum of the two replies.
		EXPECT_TRUE(CQdp::Download({{&first, &record}, {&second, &record}}));
	}
	const auto both = static_cast<int64_t>(StreamerReply(Game).size() + StreamerReply(other).size());
	EXPECT_EQ(record.size, both);
	EXPECT_EQ(record.getProgress(), static_cast<uint64_t>(both));
	ASSERT_FALSE(heard.empty());
	EXPECT_EQ(heard.back(), std::make_pair(static_cast<int>(StreamerReply(other).size()),
	                                       static_cast<int>(StreamerReply(other).size())))
	    << "the listener hears the calling package's own counts";

	SetAbortDownloads(true);
	CStdCapture quiet;
	// With the abort flag set, both callbacks return values that end a transfer: the progress
	// callback something other than zero, the write callback a count that differs from the block.
	EXPECT_EQ(progress_func(&first, 100, 10, 0, 0), -1);
	EXPECT_EQ(write_streamed_data("x", 1, 1, &first), static_cast<size_t>(-1));
}
