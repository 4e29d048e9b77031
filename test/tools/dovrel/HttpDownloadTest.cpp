// The HTTP back-end's parallel run: requests, verification, side files,
// conditional downloads, retries and failures, against the fixture server.
#include "Downloader/Http/DownloadData.h"
#include "Downloader/Http/HttpDownloader.h"
#include "DownloaderFixture.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/HashMD5.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <list>
#include <memory>
#include <thread>
#include <vector>

namespace {
// Runs the HTTP back-end against a local server and checks the record states, the files on disk,
// the requests and the error texts. A test adds content or a route to the server, queues records
// with Record and starts them all with Run. The fixture owns the queued records through raw
// pointers and deletes them at the end, so a test that empties the list early must delete them
// first. Abort flag, listener and time settings are set through free functions rather than on a
// record, so they outlast a single Run.
class HttpDownload : public CDownloaderFixture {
protected:
	~HttpDownload() override
	{
		for (IDownload* dl : records)
			delete dl;
	}

	/// A record of a file the server has at "/<name>", checked against expectedContent's MD5.
	IDownload& Record(const std::string& name, const std::string& expectedContent)
	{
		auto* dl = new IDownload(Data(name), name, DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP);
		dl->addMirror(server.Url("/" + name));
		// expectedHash holds the digest the download must match, while fileHash starts out empty.
		dl->expectedHash = std::make_unique<HashMD5>();
		dl->expectedHash->Set(Md5Hex(expectedContent));
		dl->fileHash = std::make_unique<HashMD5>();
		dl->writeMd5File = true;
		records.push_back(dl);
		return *dl;
	}
	bool Run(int parallel = 10) { return IDownloader::GetHttpInstance()->download(records, parallel); }
	// Checksum files are left out of the list, so a test that must rule them out has to check for
	// them itself.
	std::vector<std::string> Leftovers() const
	{
		std::vector<std::string> files = ListFiles(DataDir());
		std::erase_if(files, [](const std::string& f) { return f.ends_with(".md5.gz"); });
		return files;
	}

	std::list<IDownload*> records;
};

// Returns at most the first 4096 unpacked bytes, which is plenty for a one-line checksum file. A
// file that cannot be opened or unpacked gives a marker text instead, so the comparison fails with
// a readable value.
std::string GunzipFile(const std::string& path)
{
	gzFile gz = gzopen(path.c_str(), "rb");
	if (gz == nullptr)
		return "<none>";
	char buf[4096];
	const int n = gzread(gz, buf, sizeof(buf));
	gzclose(gz);
	return n < 0 ? "<broken>" : std::string(buf, static_cast<size_t>(n));
}

/// A port of 127.0.0.1 that nothing listens on.
int ClosedPort()
{
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in the address is still 0, so the system picks a free one, and getsockname then
	// reads back which it was. As listen is never called, a connection to that port is refused.
	bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	socklen_t length = sizeof(address);
	getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	close(fd);
	return ntohs(address.sin_port);
}

// The listener is a plain function without a context argument, so the calls are gathered in a
// global. A test must clear it before it starts counting.
std::vector<std::pair<int, int>> progressCalls;
void RecordProgress(int done, int total)
{
	progressCalls.emplace_back(done, total);
}

std::atomic<int> abortAfterCalls{0};
void AbortOnProgress(int, int)
{
	// The counter reaches zero in exactly one call: started at 40, the 40th call sets the abort
	// flag, and later calls go below zero and do nothing. Being atomic, it also counts correctly
	// when calls come from several threads.
	if (--abortAfterCalls == 0)
		SetAbortDownloads(true);
}
} // namespace

TEST_F(HttpDownload, NothingToDoIsDoneAtOnce)
{
	EXPECT_TRUE(Run()) << "an empty list";
	IDownload& finished = Record("a", "a");
	// A finished record and one of another download type are both passed over, so the run succeeds
	// without a request.
	finished.state = IDownload::STATE_FINISHED;
	auto* pool = new IDownload("p", "p", DownloadEnum::CAT_GAME, IDownload::DOWNLOAD_ZARVO);
	records.push_back(pool);
	EXPECT_TRUE(Run());
	EXPECT_TRUE(server.RequestPaths().empty());
}

TEST_F(HttpDownload, ARecordWithoutMirrorsStopsTheRunBeforeAnyRequest)
{
	server.AddFile("a", "a");
	Record("a", "a");
	// The first record could be downloaded, so the empty request list shows that mirrors are
	// checked for all records before any transfer starts.
	records.push_back(new IDownload(Data("b"), "b", DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP));
	CStdCapture capture;
	EXPECT_FALSE(Run());
	EXPECT_NE(capture.Out().find("No mirrors found"), std::string::npos);
	EXPECT_TRUE(server.RequestPaths().empty());
}

TEST_F(HttpDownload, WorkersPerRun)
{
	// hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
	// With 8 cores the expected count is 8, with 64 it is 16.
	const uint32_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
	EXPECT_EQ(ioWorkerCount(0), 1u);
	EXPECT_EQ(ioWorkerCount(9), 1u);
	EXPECT_EQ(ioWorkerCount(10), cores);
	EXPECT_EQ(ioWorkerCount(1000), cores);
}

TEST_F(HttpDownload, VerifiedFilesGetTheirChecksumFile)
{
	const std::vector<std::string> names{"a.qd7", "b.qd7", "c.qd7"};
	const auto content = [](const std::string& name) {
		// c spans several of the blocks the worker hashes and writes, the last one short
		std::string text = "content of " + name;
		// The text grows by running numbers to at least 3145733 bytes, so its blocks differ and a
		// swapped or repeated block would show.
		if (name == "c.qd7")
			for (int i = 0; text.size() < (3u << 20) + 5; ++i)
				text += std::to_string(i);
		return text;
	};
	for (const std::string& name : names) {
		server.AddFile(name, content(name));
		Record(name, content(name));
	}
	// This record has no expected hash and an empty body, so it must end as an empty file without
	// a checksum file.
	auto* plain = new IDownload(Data("plain"), "plain", DownloadEnum::CAT_MAP, IDownload::DOWNLOAD_HTTP);
	plain->addMirror(server.Url("/plain"));
	server.AddFile("plain", "");
	records.push_back(plain);
	ASSERT_TRUE(Run());
	for (const std::string& name : names) {
		// EXPECT_EQ would print both texts on a mismatch, which for c.qd7 means megabytes.
		EXPECT_TRUE(ReadFileText(Data(name)) == content(name)) << name;
		// A checksum file holds the hex digest, two spaces, the file name without its directory
		// and a newline.
		EXPECT_EQ(GunzipFile(Data(name + ".md5.gz")), Md5Hex(content(name)) + "  " + name + "\n");
	}
	EXPECT_EQ(ListFiles(DataDir()), (std::vector<std::string>{"a.qd7", "a.qd7.md5.gz", "b.qd7", "b.qd7.md5.gz", "c.qd7",
	                                                          "c.qd7.md5.gz", "plain"}))
	    << "an empty body is a file too; no checksum file without an expected hash";
	for (const IDownload* dl : records)
		EXPECT_EQ(dl->state, IDownload::STATE_FINISHED);
}

TEST_F(HttpDownload, RetriesCountInTheirHeaderAndEndAtTheLimit)
{
	server.AddFile("r", "r");
	Json::Value route;
	// The server uses the statuses in turn, so two refusals come before the success, and each of
	// them counts as one retry.
	route["statuses"].append(429);
	route["statuses"].append(503);
	route["statuses"].append(200);
	route["headers"]["Retry-After"] = "1";
	Route("/r", route);
	Record("r", "r");
	{
		CStdCapture capture;
		ASSERT_TRUE(Run());
		EXPECT_NE(capture.Out().find("num retried errors: 2"), std::string::npos) << capture.Out();
	}
	std::vector<std::string> retryNumbers;
	// The header carries the number of attempts made before this one, so the first request says 0.
	for (const Json::Value& request : server.Requests())
		retryNumbers.push_back(request["headers"]["x-dvl-retry-num"].asString());
	EXPECT_EQ(retryNumbers, (std::vector<std::string>{"0", "1", "2"}));

	Json::Value always;
	always["status"] = 503;
	Route("/s", always);
	server.AddFile("s", "s");
	// The earlier record is marked finished so that the second run fetches only "s".
	records.front()->state = IDownload::STATE_FINISHED;
	Record("s", "s");
	CStdCapture capture;
	EXPECT_FALSE(Run());
	EXPECT_NE(capture.Err().find("Limit of retried (10) reached for " + Data("s") + ", aborting"), std::string::npos);
	// The server's list still holds the 3 requests of the first run. The 11 new ones are the first
	// attempt and its 10 retries.
	EXPECT_EQ(server.RequestPaths().size(), 3u + 11u) << "at most eleven attempts";
}

TEST_F(HttpDownload, FailuresLeaveNothingPartial)
{
	const int closed = ClosedPort();
	const struct {
		const char* why;
		Json::Value route;
		std::string mirror;
		std::string expected;
		const char* message;
		// A size of -1 stands for unknown, so in most cases no size limit applies.
		int64_t listedSize = -1;
	} cases[] = {
	    {"not found", Json::Value(), "/missing", "x", "HTTP response code said error 404"},
	    {"a cut body",
	     [] {
		     Json::Value r;
		     r["body"] = std::string(5000, 'x');
		     // A body that breaks off is retried like a refused connection, until the retry limit
		     // ends it.
		     r["cut"] = 100;
		     return r;
	     }(),
	     "/cut", std::string(5000, 'x'), "Limit of retried (10)"},
	    {"a wrong hash",
	     [] {
		     Json::Value r;
		     r["body"] = "other";
		     return r;
	     }(),
	     "/wrong", "x", "hash validation failed."},
	    {"a slow server",
	     [] {
		     Json::Value r;
		     r["body"] = "slow";
		     r["stall"] = 8;
		     r["statuses"].append(200);
		     // A retry after the timeout is answered with 404, so a later attempt cannot turn the
		     // case into a success.
		     r["statuses"].append(404);
		     return r;
	     }(),
	     "/slow", "slow", "Timeout was reached"},
	    {"connection refused", Json::Value(), "http://127.0.0.1:" + std::to_string(closed) + "/x", "x",
	     "Limit of retried (10)"},
	    {"an abort",
	     [] {
		     Json::Value r;
		     r["body"] = std::string(5000, 'x');
		     return r;
	     }(),
	     "/aborted", std::string(5000, 'x'), ", aborting"},
	    {"more than the listing's size",
	     [] {
		     Json::Value r;
		     // The expected hash belongs to all 5000 bytes, so only the listed size of 100 can
		     // make this download fail.
		     r["body"] = std::string(5000, 'x');
		     return r;
	     }(),
	     "/long", std::string(5000, 'x'), "the mirror sent more than the 100 bytes the listing gives", 100},
	    {"a redirect to itself",
	     [] {
		     Json::Value r;
		     r["status"] = 302;
		     // The target is its own address, so only a limit on redirects can end the chain.
		     r["headers"]["Location"] = "/loop";
		     return r;
	     }(),
	     "/loop", "x", "redirect"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// A null route sets nothing up: the server then has no such file, or is not the host being
		// asked.
		if (!c.route.isNull())
			Route(c.mirror, c.route);
		// Each case needs a fresh record, since the failed one keeps its state and hash. Clearing
		// the list alone would leak the records.
		for (IDownload* dl : records)
			delete dl;
		records.clear();
		IDownload& dl = Record("maps/target.qd7", c.expected);
		// A mirror that starts with a slash is a path on the fixture server, and any other is used
		// as a full address.
		dl.mirrors = {c.mirror.starts_with("/") ? server.Url(c.mirror) : c.mirror};
		dl.size = c.listedSize;
		const bool abort = c.mirror == "/aborted";
		// The flag is already set when the run starts, so the run must notice it by itself. It is
		// cleared afterwards, or the next case would be aborted too.
		SetAbortDownloads(abort);
		CStdCapture capture;
		EXPECT_FALSE(Run());
		SetAbortDownloads(false);
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << capture.Err();
		EXPECT_NE(dl.state, IDownload::STATE_FINISHED);
		EXPECT_EQ(Leftovers(), std::vector<std::string>{});
	}
}

TEST_F(HttpDownload, ADrippingServerEndsAtTheSettingsTimes)
{
	// Five bytes a second: below a low-speed limit of 100, above one of 1.
	const std::string body(400, 'd');
	Json::Value route;
	route["body"] = body;
	// One byte every 0.2 seconds makes the 400 bytes take 80 seconds, far longer than either
	// transfer time allows.
	route["drip"] = 0.2;
	Route("/drip", route);
	// At 5 bytes a second the first case falls below its limit of 100, so single attempts are cut
	// and retried until 3 seconds are over. The second stays above its limit of 1, so one attempt
	// goes on until the 2 seconds end it.
	const struct {
		const char* why;
		long lowSpeedLimit;
		long transferSeconds;
		const char* message;
	} cases[] = {
	    {"too slow, retried until the whole-transfer time is up", 100, 3, "took longer than 3s"},
	    {"fast enough, ended by the whole-transfer time", 1, 2, "took longer than 2s"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const long lowSpeedTime = 1;
		ASSERT_TRUE(DownloadSetConfig(CONFIG_LOW_SPEED_LIMIT, &c.lowSpeedLimit));
		ASSERT_TRUE(DownloadSetConfig(CONFIG_LOW_SPEED_TIME, &lowSpeedTime));
		ASSERT_TRUE(DownloadSetConfig(CONFIG_TRANSFER_TIMEOUT, &c.transferSeconds));
		for (IDownload* dl : records)
			delete dl;
		records.clear();
		IDownload& dl = Record("drip", body);
		CStdCapture capture;
		const auto start = std::chrono::steady_clock::now();
		EXPECT_FALSE(Run());
		const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// The window is half a second below to five seconds above the setting: 2.5 to 8 seconds
		// for the first case. The lower bound shows that the run did not simply fail at once.
		EXPECT_GE(seconds, static_cast<double>(c.transferSeconds) - 0.5);
		EXPECT_LT(seconds, static_cast<double>(c.transferSeconds) + 5.0) << "the drip kept the download open";
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << capture.Err();
		EXPECT_NE(capture.Err().find(", aborting"), std::string::npos) << capture.Err();
		EXPECT_EQ(dl.state, IDownload::STATE_FAILED);
		EXPECT_EQ(Leftovers(), std::vector<std::string>{});
	}
}

TEST(DownloaderSettings, TransferTimesAreSetAndReadThroughTheInterface)
{
	// The times are shared by the whole process, so they are saved here and put back at the end
	// for the tests that follow.
	const DownloaderHooks::STimeouts before = DownloaderHooks::Timeouts();
	const void* value = nullptr;
	const struct {
		CONFIG key;
		long fallback;
	} keys[] = {{CONFIG_LOW_SPEED_LIMIT, 10}, {CONFIG_LOW_SPEED_TIME, 30}, {CONFIG_TRANSFER_TIMEOUT, 3600}};
	// A default-constructed set brings back the built-in values, whatever an earlier test or
	// fixture chose.
	DownloaderHooks::SetTimeouts({});
	for (const auto& k : keys) {
		ASSERT_TRUE(DownloadGetConfig(k.key, &value));
		// The number is stored in the pointer itself and is not an address, so it must be cast and
		// never dereferenced.
		EXPECT_EQ(reinterpret_cast<intptr_t>(value), k.fallback) << "the default";
		const long set = 7;
		const long negative = -1;
		EXPECT_TRUE(DownloadSetConfig(k.key, &set));
		EXPECT_FALSE(DownloadSetConfig(k.key, &negative));
		EXPECT_FALSE(DownloadSetConfig(k.key, nullptr));
		ASSERT_TRUE(DownloadGetConfig(k.key, &value));
		EXPECT_EQ(reinterpret_cast<intptr_t>(value), 7) << "a refused value changes nothing";
	}
	EXPECT_EQ(DownloaderHooks::Timeouts().connectSeconds, 30) << "the connect time is no setting";
	DownloaderHooks::SetTimeouts(before);
}

TEST_F(HttpDownload, AHashMismatchOfOneFileFailsTheRun)
{
	server.AddFile("good", "good");
	server.AddFile("bad", "bad");
	Record("good", "good");
	// The server sends "bad" but the hash is that of "expected". The good file cannot save the
	// result, because one failed record makes the whole run return false.
	IDownload& bad = Record("bad", "expected");
	CStdCapture capture;
	EXPECT_FALSE(Run());
	EXPECT_NE(capture.Err().find("File " + Data("bad") + " hash validation failed."), std::string::npos);
	EXPECT_EQ(bad.state, IDownload::STATE_FAILED);
	EXPECT_FALSE(CFileSystem::fileExists(Data("bad")));
	EXPECT_FALSE(CFileSystem::fileExists(Data("bad.tmp")));
	EXPECT_FALSE(CFileSystem::fileExists(Data("bad.md5.gz")));
}

TEST_F(HttpDownload, ETagMakesTheNextDownloadConditional)
{
	server.AddFile("list", "version list");
	Json::Value route;
	route["etag"] = "\"tag\"";
	Route("/list", route);
	IDownload& dl = Record("list", "version list");
	dl.useETag = true;
	ASSERT_TRUE(Run());
	// The side file stores the MD5 of the downloaded file, a colon and the tag with its quotes.
	// The digest ties the tag to the content it was given for.
	EXPECT_EQ(ReadFileText(Data("list.etag")), Md5Hex("version list") + ":\"tag\"");
	EXPECT_FALSE(server.Requests()[0]["headers"].isMember("if-none-match"));

	const auto before = std::filesystem::last_write_time(Data("list"));
	// A finished record would be skipped without a request, so the state is reset before each
	// further run.
	dl.state = IDownload::STATE_INITIAL;
	ASSERT_TRUE(Run());
	EXPECT_EQ(server.Requests()[1]["headers"]["if-none-match"].asString(), "\"tag\"");
	EXPECT_EQ(dl.state, IDownload::STATE_FINISHED);
	EXPECT_EQ(ReadFileText(Data("list")), "version list");
	EXPECT_EQ(std::filesystem::last_write_time(Data("list")), before) << "a 304 leaves the file alone";

	// The file no longer matches the digest stored beside the tag. Sending the tag could bring a
	// 304 and leave the changed content in place, so the request must be unconditional.
	WriteFileText(Data("list"), "changed here");
	dl.state = IDownload::STATE_INITIAL;
	dl.expectedHash->Set(Md5Hex("version list"));
	ASSERT_TRUE(Run());
	EXPECT_FALSE(server.Requests()[2]["headers"].isMember("if-none-match")) << "the tag named another file";
	EXPECT_EQ(ReadFileText(Data("list")), "version list");

	// The strong tag's file is removed first; otherwise the last check could not tell an old side
	// file from a newly written one.
	std::filesystem::remove(Data("list.etag"));
	route["etag"] = "W/\"weak\"";
	Route("/list", route);
	dl.state = IDownload::STATE_INITIAL;
	ASSERT_TRUE(Run());
	EXPECT_FALSE(CFileSystem::fileExists(Data("list.etag"))) << "a weak tag is not stored";
}

TEST_F(HttpDownload, TheListenerGetsTheRunsTotals)
{
	for (const std::string name : {"x", "y"}) {
		IDownload& dl = Record(name, std::string(3000, name[0]));
		server.AddFile(name, std::string(3000, name[0]));
		// Both sizes are known before the start, so the total must be 6000 from the first call on
		// and not grow with the transfers.
		dl.size = 3000;
	}
	progressCalls.clear();
	SetDownloadListener(RecordProgress);
	ASSERT_TRUE(Run());
	ASSERT_FALSE(progressCalls.empty());
	EXPECT_EQ(progressCalls.back(), std::make_pair(6000, 6000));
	for (const auto& [done, total] : progressCalls) {
		EXPECT_EQ(total, 6000);
		EXPECT_LE(done, total);
	}
}

TEST_F(HttpDownload, ListenerCountsBeyondTwoGiBAreScaledTogether)
{
	progressCalls.clear();
	SetDownloadListener(RecordProgress);
	// Both counts exceed INT_MAX while the listener takes ints, so they must shrink by the same
	// factor to keep the ratio of one half. Divided by four, for example, they would be 805306368
	// of 1610612736, which meets the checks below. The second pair fits and must arrive unchanged.
	ReportProgress(3ull << 30, 6ull << 30);
	ReportProgress(100, 200);
	SetDownloadListener(nullptr);
	ASSERT_EQ(progressCalls.size(), 2u);
	EXPECT_LE(progressCalls[0].second, INT_MAX);
	EXPECT_GT(progressCalls[0].second, INT_MAX / 2);
	EXPECT_EQ(progressCalls[0].first * 2, progressCalls[0].second);
	EXPECT_EQ(progressCalls[1], std::make_pair(100, 200));
}

TEST_F(HttpDownload, AbortOfAManyFileRunLeavesNoPartialFile)
{
	for (int i = 0; i < 100; ++i) {
		const std::string name = "many/f" + std::to_string(i);
		// Neighbouring files get different letters, repeating after 26, so content written to the
		// wrong file would fail its hash.
		server.AddFile(name, std::string(20000, static_cast<char>('a' + i % 26)));
		Record(name, std::string(20000, static_cast<char>('a' + i % 26)));
	}
	// The abort comes from inside the progress callback, while transfers are under way.
	abortAfterCalls = 40;
	SetDownloadListener(AbortOnProgress);
	CStdCapture capture;
	EXPECT_FALSE(IDownloader::GetHttpInstance()->download(records, 100));
	for (const std::string& file : ListFiles(DataDir()))
		EXPECT_FALSE(file.ends_with(".tmp")) << file;
	// Some files may be complete before the abort, so either outcome is allowed, but a file must
	// exist exactly when its record is finished.
	for (const IDownload* dl : records) {
		EXPECT_EQ(CFileSystem::fileExists(dl->name), dl->state == IDownload::STATE_FINISHED) << dl->name;
	}
}

TEST_F(HttpDownload, HttpsWithTheTestsCertificateAuthorityOnly)
{
	TARNEL_REQUIRE_ORACLES("openssl");
	const std::string dir = temp.Path("tls");
	const std::string make =
	    "mkdir -p " + dir + " && cd " + dir +
	    " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout ca.key -out ca.pem"
	    " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherCA -keyout other.key -out other.pem"
	    " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
	    " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
	    " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext"
	    " -out server.pem";
	ASSERT_EQ(RunCommand(temp.Path(), make).exitCode, 0);
	CFixtureServer tls(dir + "/server.pem", dir + "/server.key");
	ASSERT_TRUE(tls.Running());
	tls.AddFile("secure", "secure");

	const struct {
		const char* ca;
		bool works;
	} cases[] = {{"ca.pem", true}, {"other.pem", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.ca);
		// The variable is set before the restart below, so that the downloader starts with this
		// case's authority. The write path is then set again for the new instance.
		setenv("DVL_SSL_CERT_FILE", (dir + "/" + c.ca).c_str(), 1);
		{
			CStdCapture quiet;
			DownloadShutdown();
			DownloadInit();
			DownloadSetConfig(CONFIG_WRITE_PATH, DataDir().c_str());
		}
		for (IDownload* dl : records)
			delete dl;
		records.clear();
		IDownload& dl = Record("secure", "secure");
		// Record enters the plain server's address, which is replaced here by the TLS server's.
		dl.mirrors = {tls.Url("/secure")};
		CStdCapture capture;
		EXPECT_EQ(Run(), c.works) << capture.Err();
		EXPECT_EQ(CFileSystem::fileExists(Data("secure")), c.works);
		// The file from the working case must go, or the refused case would find it and seem to
		// have downloaded it.
		std::filesystem::remove(Data("secure"));
	}
	unsetenv("DVL_SSL_CERT_FILE");
}
