// The downloader's C interface as the engine calls it: search, queue, start
// with free-space check and dependencies, configuration, life cycle and hashes.
#include "DownloaderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Adds builders for search replies and a settable amount of free space to the shared fixture. A
// typical test registers replies, searches, queues results by id and checks what DownloadStart
// returns and which requests reached the server.
class DownloaderInterface : public CDownloaderFixture {
protected:
	/// A map the service lists under name, served at "/files/<file>".
	Json::Value Served(const std::string& name, const std::string& file, const std::string& content)
	{
		server.AddFile("files/" + file, content);
		Json::Value entry = SearchEntry("map", name, file, {server.Url("/files/" + file)});
		// The hash belongs to the content really served, so a finished transfer can be verified
		// against the reply.
		entry["md5"] = Md5Hex(content);
		return entry;
	}
	static Json::Value List(std::initializer_list<Json::Value> entries)
	{
		Json::Value list = Json::arrayValue;
		for (const Json::Value& e : entries)
			list.append(e);
		return list;
	}
	static void SetFreeMiB(uint64_t mib)
	{
		// The query lambda captures nothing and reads this static value, so it must be set before
		// the download starts. The shift turns MiB into bytes: 1024 becomes 1 GiB.
		freeMiB = mib;
		DownloaderHooks::SetFreeSpaceQuery([](const std::string&, std::error_code&) { return freeMiB << 20; });
	}
	size_t Requests(const std::string& prefix) const
	{
		// Counts over the whole life of the server, so a test with several starts sees their sum.
		size_t n = 0;
		for (const std::string& p : server.RequestPaths())
			n += p.starts_with(prefix) ? 1 : 0;
		return n;
	}
	static inline uint64_t freeMiB = 0;
};

std::string Hash(const std::string& data, int type = 0)
{
	// CalcHash hands over a C string that the caller must free, hence the copy. A null result
	// becomes "<null>", which lets tests compare it as text.
	char* text = CalcHash(data.data(), static_cast<int>(data.size()), type);
	if (text == nullptr)
		return "<null>";
	std::string copy = text;
	std::free(text);
	return copy;
}
} // namespace

TEST_F(DownloaderInterface, ResultsHaveIdsByPosition)
{
	// Ids follow the order of the reply: m1.qd7 is 0 and m2.qd7 is 1, so 2 is the first invalid
	// id.
	Reply("category=map&tarnelname=m", List({Served("m", "m1.qd7", "1"), Served("m2", "m2.qd7", "2")}));
	EXPECT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "m"), 2);
	downloadInfo info{};
	EXPECT_TRUE(DownloadGetInfo(1, info));
	EXPECT_STREQ(info.filename, Data("maps/m2.qd7").c_str());
	EXPECT_EQ(info.category, DownloadEnum::CAT_MAP);
	EXPECT_TRUE(DownloadAdd(0));
	EXPECT_TRUE(DownloadAdd(1));
	CStdCapture capture;
	EXPECT_FALSE(DownloadAdd(2));
	EXPECT_FALSE(DownloadGetInfo(2, info));
	EXPECT_NE(capture.Err().find("DownloadAdd Invalid id 2"), std::string::npos);
	EXPECT_NE(capture.Err().find("GetIDownloadByID: Couln't find dl 2"), std::string::npos);
}

TEST_F(DownloaderInterface, SearchRouting)
{
	// CAT_ENGINE is replaced in the item itself by the platform's category, which is also what the
	// query carries. The item counts as found although the reply lists no file and the search
	// returns 0.
	Reply("category=engine_linux64&tarnelname=1.0", Json::arrayValue);
	std::vector<DownloadSearchItem> items{DownloadSearchItem(DownloadEnum::CAT_ENGINE, "1.0")};
	EXPECT_EQ(DownloadSearch(items), 0);
	EXPECT_EQ(items[0].category, DownloadEnum::CAT_ENGINE_LINUX64);
	EXPECT_TRUE(items[0].found);

	Reply("category=map&tarnelname=m", List({Served("m", "m.qd7", "m")}));
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "m"), 1);
	// Taken after the one real map search, so that the searches below can be shown to add no
	// request.
	const size_t before = ContentRequestPaths().size();
	EXPECT_EQ(DownloadSearch(DownloadEnum::CAT_VELQUIST, "m"), 0);
	downloadInfo info{};
	CStdCapture capture;
	EXPECT_FALSE(DownloadGetInfo(0, info)) << "the earlier results are gone";
	// An unsupported category returns -1, unlike the 0 of a search that merely finds nothing.
	std::vector<DownloadSearchItem> odd{DownloadSearchItem(DownloadEnum::CAT_HTTP, "m")};
	EXPECT_EQ(DownloadSearch(odd), -1);
	std::vector<DownloadSearchItem> invalid{DownloadSearchItem(static_cast<DownloadEnum::Category>(15), "m")};
	EXPECT_EQ(DownloadSearch(invalid), -1);
	EXPECT_NE(capture.Err().find("search: type invalid"), std::string::npos);
	EXPECT_EQ(ContentRequestPaths().size(), before) << "no back-end was asked";
	EXPECT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, nullptr), 0);
}

TEST_F(DownloaderInterface, FreeSpaceReserveAndQueuedSizes)
{
	Json::Value big = Served("big", "big.qd7", "b");
	// Only the listed size is large; the body is a single byte, so the space check must work from
	// the reply, before any transfer.
	big["size"] = 1610612736; // 1.5 GiB: two of them need 3072 + 1024 MiB
	Json::Value big2 = Served("big2", "big2.qd7", "b");
	big2["size"] = 1610612736;
	Reply("category=map&tarnelname=big", List({big, big2}));
	const struct {
		const char* why;
		std::vector<unsigned> queued;
		uint64_t freeMiB;
		int result;
	} cases[] = {
	    {"nothing queued, the reserve is there", {}, 1024, 1}, {"nothing queued, below the reserve", {}, 1023, 5},
	    {"3 GiB queued, one MiB short", {0, 1}, 4095, 5},      {"3 GiB queued, exactly enough", {0, 1}, 4096, 0},
	    {"one id queued twice counts once", {0, 0}, 2560, 0},
	};
	// Space is enough when the queued sizes plus a reserve of 1024 MiB fit. Two files need 1536 +
	// 1536 + 1024 = 4096 MiB, so 4095 fails with 5. One file queued twice needs 1536 + 1024 =
	// 2560. With an empty queue and the reserve present the result is 1.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Each round searches again, so the ids queued below refer to fresh results and not to
		// those of the round before.
		ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "big"), 2);
		for (const unsigned id : c.queued)
			DownloadAdd(id);
		SetFreeMiB(c.freeMiB);
		CStdCapture capture;
		EXPECT_EQ(DownloadStart(), c.result);
		if (c.result == 5) {
			EXPECT_NE(capture.Err().find("Insufficient free disk space (" + std::to_string(c.freeMiB) + " MiB) on " +
			                             DataDir()),
			          std::string::npos);
		}
	}
	// The count covers all rounds. Only the last two get past the space check, and each fetches
	// the file once; fetching the doubled id twice would make three.
	EXPECT_EQ(Requests("/files/big.qd7"), 2u) << "queued twice, fetched once";
}

TEST_F(DownloaderInterface, ASecondStartTransfersNothing)
{
	Reply("category=map&tarnelname=m", List({Served("m", "m.qd7", "map data")}));
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "m"), 1);
	DownloadAdd(0);
	EXPECT_EQ(DownloadStart(), 0);
	EXPECT_EQ(ReadFileText(Data("maps/m.qd7")), "map data");
	// The first start used up the queue, so this one succeeds with nothing to transfer and the
	// request count stays at one.
	EXPECT_EQ(DownloadStart(), 0);
	EXPECT_EQ(Requests("/files/"), 1u);
}

TEST_F(DownloaderInterface, DependenciesBreadthFirst)
{
	// A needs B, B needs C and A, and C needs B again. The graph therefore holds two cycles, which
	// the search must leave by skipping names it already has.
	Json::Value a = Served("A", "a.qd7", "a");
	a["depends"].append("B");
	Json::Value b = Served("B", "b.qd7", "b");
	b["depends"].append("C");
	b["depends"].append("A");
	Json::Value c = Served("C", "c.qd7", "c");
	c["depends"].append("B");
	// The search for A carries its category, while dependencies are looked up by name alone. The
	// prefix counted below therefore matches only dependency searches.
	Reply("category=map&tarnelname=A", List({a}));
	Reply("tarnelname=B", List({b}));
	Reply("tarnelname=C", List({c}));
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "A"), 1);
	DownloadAdd(0);
	EXPECT_EQ(DownloadStart(), 0);
	// Three searches and three files: A, B and C are each looked up once and fetched once.
	EXPECT_EQ(ContentRequestPaths().size(), 6u);
	EXPECT_EQ(Requests("/json.php?tarnelname="), 2u) << "B, then C; the cycle ends";
	EXPECT_EQ(ReadFileText(Data("maps/c.qd7")), "c");
	downloadInfo info{};
	// A has id 0 and the two dependencies follow it, so id 2 exists although the search itself
	// returned one result.
	EXPECT_TRUE(DownloadGetInfo(2, info)) << "dependencies join the results";

	Json::Value d = Served("D", "d.qd7", "d");
	d["depends"].append("Nowhere");
	Reply("category=map&tarnelname=D", List({d}));
	Reply("tarnelname=Nowhere", Json::arrayValue);
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "D"), 1);
	DownloadAdd(0);
	CStdCapture capture;
	// An unresolved dependency fails the whole start with 6, even though D itself is available.
	EXPECT_EQ(DownloadStart(), 6);
	EXPECT_NE(capture.Err().find("Failed to find dependency Nowhere"), std::string::npos);

	const bool off = false;
	DownloadSetConfig(CONFIG_FETCH_DEPENDS, &off);
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "D"), 1);
	DownloadAdd(0);
	EXPECT_EQ(DownloadStart(), 0) << "dependencies are not looked for";
}

// A repository that lists a chain without end (each name depending on the next) is given up
// after a bounded number of searches, and nothing of the run is fetched.
TEST_F(DownloaderInterface, AnEndlessDependencyChainIsGivenUp)
{
	// Forty links are far more than the limit of 16 levels, so the run must stop at the limit and
	// not at the missing L40. Only L0 is searched with a category.
	for (int i = 0; i < 40; ++i) {
		Json::Value link = Served("L" + std::to_string(i), "l" + std::to_string(i) + ".qd7", "l");
		link["depends"].append("L" + std::to_string(i + 1));
		Reply(std::string(i == 0 ? "category=map&" : "") + "tarnelname=L" + std::to_string(i), List({link}));
	}
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "L0"), 1);
	DownloadAdd(0);
	CStdCapture capture;
	EXPECT_EQ(DownloadStart(), 6);
	EXPECT_NE(capture.Err().find("The dependencies go deeper than 16 levels"), std::string::npos) << capture.Err();
	EXPECT_LE(Requests("/json.php?tarnelname="), 16u);
	EXPECT_EQ(Requests("/files/"), 0u);
}

TEST_F(DownloaderInterface, EnginesAreHandedToExtraction)
{
	// The content is no archive, so the transfer succeeds and the extraction after it must fail.
	// The downloaded file stays in the engine folder, and no version folder is left.
	server.AddFile("files/e.7z", "engine");
	Json::Value e = SearchEntry("engine_linux64", "engine 1.0", "e.7z", {server.Url("/files/e.7z")});
	e["version"] = "1.0";
	Reply("category=engine_linux64&tarnelname=1.0", List({e}));
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_ENGINE, "1.0"), 1);
	DownloadAdd(0);
	CStdCapture capture;
	EXPECT_EQ(DownloadStart(), 2) << "an engine that cannot be unpacked is no finished download";
	EXPECT_EQ(ReadFileText(Data("engine/e.7z")), "engine");
	EXPECT_NE(capture.Err().find("Failed to extract engine 1.0"), std::string::npos);
	EXPECT_FALSE(std::filesystem::exists(Data("engine/linux64/1.0")));
}

TEST_F(DownloaderInterface, ConfigurationAndLifeCycle)
{
	const void* value = nullptr;
	ASSERT_TRUE(DownloadGetConfig(CONFIG_WRITE_PATH, &value));
	EXPECT_STREQ(static_cast<const char*>(value), DataDir().c_str());
	ASSERT_TRUE(DownloadGetConfig(CONFIG_FETCH_DEPENDS, &value));
	// A flag comes back as the pointer value itself, 1 for true and null for false, and must not
	// be dereferenced. The write path comes back as a pointer to its text.
	EXPECT_EQ(value, reinterpret_cast<const void*>(1));
	const bool off = false;
	EXPECT_TRUE(DownloadSetConfig(CONFIG_FETCH_DEPENDS, &off));
	DownloadGetConfig(CONFIG_FETCH_DEPENDS, &value);
	EXPECT_EQ(value, nullptr);
	EXPECT_FALSE(DownloadSetConfig(static_cast<CONFIG>(99), &off));
	EXPECT_FALSE(DownloadSetConfig(CONFIG_WRITE_PATH, nullptr));

	const std::string longName(2000, 'n');
	// Adding only queues, so nothing connects to this URL here. The name makes a path longer than
	// the filename field, which is cut to 1023 characters plus the terminator.
	EXPECT_TRUE(DownloadAddByUrl(DownloadEnum::CAT_MAP, longName.c_str(), "http://127.0.0.1:1/x"));
	downloadInfo info{};
	ASSERT_TRUE(DownloadGetInfo(0, info));
	EXPECT_EQ(std::strlen(info.filename), 1023u);

	Reply("category=map&tarnelname=m", List({Served("m", "m.qd7", "m")}));
	{
		CStdCapture quiet;
		// The second shutdown checks that a repeated call does no harm. Afterwards init and the
		// write path are set in the same order as in the fixture's constructor.
		DownloadShutdown();
		DownloadShutdown();
		DownloadInit();
		DownloadSetConfig(CONFIG_WRITE_PATH, DataDir().c_str());
	}
	ASSERT_EQ(DownloadSearch(DownloadEnum::CAT_MAP, "m"), 1);
	DownloadAdd(0);
	EXPECT_EQ(DownloadStart(), 0) << "a second life works like the first";
}

TEST(DownloaderHash, CalcHash)
{
	// Type 0 gives a text of 24 characters, even for empty data. Another type or a negative length
	// gives null; the length case calls CalcHash directly because Hash takes its length from a
	// string.
	EXPECT_EQ(Hash(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
	EXPECT_EQ(Hash("abc"), "kAFQmDzST7DWlj99KOF/cg==");
	EXPECT_EQ(Hash("abc", 1), "<null>");
	EXPECT_EQ(CalcHash("abc", -1, 0), nullptr);
}
