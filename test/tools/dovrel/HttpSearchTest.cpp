// The HTTP back-end's search: the request it sends and the records it makes of
// the service's replies.
#include "DownloaderFixture.h"
#include "Downloader/Http/HttpDownloader.h"
#include "FileSystem/IHash.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {
// Checks both halves of a search: the request sent for an item and the records built from the JSON
// reply. Search goes through the whole back-end and the fixture server, while Parse hands a text
// straight to ParseResult and needs no request. Both fill the same list, which the fixture frees
// at the end. Parse empties it first, whereas Search adds to what is there.
class HttpSearch : public CDownloaderFixture {
protected:
	~HttpSearch() override { IDownloader::freeResult(records); }

	bool Parse(const std::string& reply)
	{
		IDownloader::freeResult(records);
		return CHttpDownloader::ParseResult("x", reply, records);
	}
	bool Search(std::vector<DownloadSearchItem>& items)
	{
		// The back-end takes pointers and marks the items through them, so the caller's own items
		// show the found flag afterwards. The vector must not grow while these pointers are in
		// use.
		std::vector<DownloadSearchItem*> pointers;
		for (DownloadSearchItem& item : items)
			pointers.push_back(&item);
		return IDownloader::GetHttpInstance()->search(records, pointers);
	}
	IDownload& Record(size_t i)
	{
		auto it = records.begin();
		// The index is not checked, so a test must be sure that the record exists.
		std::advance(it, i);
		return **it;
	}

	std::list<IDownload*> records;
};

Json::Value Entry(const std::string& category, const std::string& filename)
{
	// The mirror is only a value to be parsed; nothing is downloaded from it.
	return SearchEntry(category, "Name", filename, {"http://127.0.0.1:1/f"});
}
} // namespace

TEST_F(HttpSearch, QueryForms)
{
	// CAT_NONE leaves the category parameter out. In names, a space becomes %20 and a slash %2F,
	// so "a b/c" is sent as a%20b%2Fc, while the dot in "1.0" stays.
	const struct {
		DownloadEnum::Category category;
		std::string name;
		std::string base;
		std::string path;
	} cases[] = {
	    {DownloadEnum::CAT_NONE, "x", "/json.php", "/json.php?tarnelname=x"},
	    {DownloadEnum::CAT_MAP, "a b/c", "/json.php", "/json.php?category=map&tarnelname=a%20b%2Fc"},
	    {DownloadEnum::CAT_ENGINE_LINUX64, "1.0", "/json.php", "/json.php?category=engine_linux64&tarnelname=1.0"},
	    {DownloadEnum::CAT_NONE, "x", "/json.php?k=1", "/json.php?k=1?tarnelname=x"},
	};
	for (const auto& c : cases) {
		// The address changes for every case without a restart, so it has to be read anew for each
		// search.
		setenv("DVL_HTTP_SEARCH_URL", server.Url(c.base).c_str(), 1);
		std::vector<DownloadSearchItem> items{DownloadSearchItem(c.category, c.name)};
		CStdCapture quiet;
		Search(items);
	}
	std::vector<std::string> expected;
	for (const auto& c : cases)
		expected.push_back(c.path);
	EXPECT_EQ(server.RequestPaths(), expected);
}

TEST_F(HttpSearch, AnEmptyAnswerIsFoundAndAFoundItemIsNotAskedAgain)
{
	Reply("tarnelname=none", Json::arrayValue);
	std::vector<DownloadSearchItem> items{DownloadSearchItem(DownloadEnum::CAT_NONE, "none"),
	                                      DownloadSearchItem(DownloadEnum::CAT_NONE, "known")};
	// An item already marked as found is skipped, so "known" must not appear among the requests.
	items[1].found = true;
	EXPECT_TRUE(Search(items));
	// Found here means that the service answered, not that it had a match: the flag is set
	// although there are no records.
	EXPECT_TRUE(items[0].found);
	EXPECT_TRUE(records.empty());
	EXPECT_EQ(server.RequestPaths(), (std::vector<std::string>{"/json.php?tarnelname=none"}));
	std::vector<DownloadSearchItem> none;
	EXPECT_TRUE(Search(none));
}

TEST_F(HttpSearch, FailedRequestsFailTheSearch)
{
	Json::Value big;
	// Spaces between brackets are valid JSON, and the body is two bytes over the limit, so only
	// its size can make it fail.
	big["body"] = "[" + std::string(MaxSearchReplyBytes, ' ') + "]";
	Route("/json.php?tarnelname=big", big);
	const struct {
		const char* name;
		const char* message;
	} cases[] = {
	    {"missing", "Error downloading " /* the service answered 404 */},
	    {"big", "Reply larger than"},
	};
	for (const auto& c : cases) {
		std::vector<DownloadSearchItem> items{DownloadSearchItem(DownloadEnum::CAT_NONE, c.name)};
		CStdCapture capture;
		EXPECT_FALSE(Search(items)) << c.name;
		EXPECT_FALSE(items[0].found);
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << capture.Err();
	}
	// A good reply is in place, so the failure below can come only from the abort flag.
	Reply("tarnelname=x", Json::arrayValue);
	SetAbortDownloads(true);
	std::vector<DownloadSearchItem> items{DownloadSearchItem(DownloadEnum::CAT_NONE, "x")};
	CStdCapture quiet;
	EXPECT_FALSE(Search(items)) << "an abort ends the request";
}

TEST_F(HttpSearch, RepliesThatAreNoListOfObjects)
{
	// Parsing fails at the first bad entry, but records made before it stay in the list: the fifth
	// reply keeps its one good map and still returns false. A caller therefore has to free the
	// records after a failure too. The last reply is complete, yet its 300 nested arrays are
	// refused as a parse error.
	const struct {
		std::string reply;
		const char* message;
		size_t kept;
	} cases[] = {
	    {"not json", "Couldn't parse result: ", 0},
	    {"{}", "Returned json isn't an array!", 0},
	    {"[1]", "Entry isn't object!", 0},
	    {"[{\"tarnelname\": \"n\"}]", "No category in result", 0},
	    {"[" + ToJson(Entry("map", "a")) + ", {\"category\": \"map\"}]", "No tarnelname in result", 1},
	    {"[{\"category\": \"map\", \"tarnelname\": \"n\", \"filename\": \"f\"}]", "Invalid type in result", 0},
	    {"[{\"category\": \"map\", \"tarnelname\": \"n\", \"mirrors\": []}]", "Invalid type in result", 0},
	    {std::string(300, '[') + std::string(300, ']'), "Couldn't parse result: ", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.reply.substr(0, 60));
		CStdCapture capture;
		EXPECT_FALSE(Parse(c.reply));
		EXPECT_NE(capture.Err().find(c.message), std::string::npos) << capture.Err();
		EXPECT_EQ(records.size(), c.kept);
	}
	EXPECT_TRUE(Parse("[] // comments are allowed"));
}

TEST_F(HttpSearch, ReplyFieldsBecomeTheRecord)
{
	Json::Value entry = SearchEntry("map", "Some Map", "some:map.qd7", {"http://a/1"});
	// A mirror that is no string is reported and skipped, and the usable ones around it are kept
	// in order.
	entry["mirrors"].append(1);
	entry["mirrors"].append("http://b/2");
	entry["version"] = "v2";
	entry["md5"] = Md5Hex("content");
	entry["size"] = 1234;
	entry["depends"].append("Dep A");
	// The number among the dependencies is dropped as well.
	entry["depends"].append(7);
	entry["depends"].append("Dep B");
	CStdCapture capture;
	ASSERT_TRUE(Parse("[" + ToJson(entry) + "]"));
	// The first and the last match lie at the same place, so the message cannot appear twice: the
	// odd dependency is dropped without a line of its own.
	EXPECT_EQ(capture.Err().find("Invalid type in result"), capture.Err().rfind("Invalid type in result"))
	    << "one line for the one odd mirror";
	IDownload& dl = Record(0);
	// The category picks the folder "maps", and the colon, which is not allowed in a file name,
	// becomes an underscore.
	EXPECT_EQ(dl.name, Data("maps/some_map.qd7"));
	EXPECT_EQ(dl.originName, "Some Map");
	EXPECT_EQ(dl.category, DownloadEnum::CAT_MAP);
	EXPECT_EQ(dl.downloadType, IDownload::DOWNLOAD_HTTP);
	EXPECT_EQ(dl.mirrors, (std::vector<std::string>{"http://a/1", "http://b/2"}));
	EXPECT_EQ(dl.version, "v2");
	ASSERT_NE(dl.expectedHash, nullptr);
	EXPECT_EQ(dl.expectedHash->toString(), Md5Hex("content"));
	EXPECT_NE(dl.fileHash, nullptr);
	EXPECT_TRUE(dl.writeMd5File);
	EXPECT_EQ(dl.size, 1234);
	EXPECT_EQ(dl.depends, (std::list<std::string>{"Dep A", "Dep B"}));
}

TEST_F(HttpSearch, SizesThatAreNo32BitIntegerStayUnknown)
{
	// 2147483647 is the largest size taken over. 3000000000 lies above it and a quoted "12" is a
	// string, so both give -1, and the entry itself is still accepted. A negative number passes
	// through as it is.
	const struct {
		const char* size;
		int64_t expected;
	} cases[] = {{"12", 12}, {"\"12\"", -1}, {"3000000000", -1}, {"2147483647", 2147483647}, {"-5", -5}};
	for (const auto& c : cases) {
		ASSERT_TRUE(Parse("[{\"category\":\"map\",\"tarnelname\":\"n\",\"mirrors\":[],\"filename\":\"f\",\"size\":" +
		                  std::string(c.size) + "}]"));
		EXPECT_EQ(Record(0).size, c.expected) << c.size;
	}
}

TEST_F(HttpSearch, TargetFolderByCategoryAndNothingInTheRoot)
{
	// Categories without a folder go to quarantine: "velquist" is recognized but has none, and
	// "Map" fails because case matters. The names "." and ".." are quarantined with an underscore
	// in front even for a known category. In "../../x" the slashes become underscores, which
	// leaves one plain file name inside maps, so no name can climb out of its folder.
	const struct {
		std::string category;
		std::string filename;
		std::string path;
		DownloadEnum::Category cat;
		bool unknown;
	} cases[] = {
	    {"map", "m.qd7", "maps/m.qd7", DownloadEnum::CAT_MAP, false},
	    {"game", "g.qdz", "games/g.qdz", DownloadEnum::CAT_GAME, false},
	    {"engine_linux64", "e.7z", "engine/e.7z", DownloadEnum::CAT_ENGINE_LINUX64, false},
	    {"engine_macosx", "e.7z", "engine/e.7z", DownloadEnum::CAT_ENGINE_MACOSX, false},
	    {"velquist", "v.qdz", "quarantine/v.qdz", DownloadEnum::CAT_VELQUIST, true},
	    {"Map", "tarnelsettings.cfg", "quarantine/tarnelsettings.cfg", DownloadEnum::CAT_NONE, true},
	    {"map", "..", "quarantine/_..", DownloadEnum::CAT_MAP, false},
	    {"map", ".", "quarantine/_.", DownloadEnum::CAT_MAP, false},
	    {"map", "", "quarantine/_", DownloadEnum::CAT_MAP, false},
	    {"map", "../../x", "maps/.._.._x", DownloadEnum::CAT_MAP, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.category + " " + c.filename);
		CStdCapture capture;
		ASSERT_TRUE(Parse("[" + ToJson(Entry(c.category, c.filename)) + "]"));
		EXPECT_EQ(Record(0).name, Data(c.path));
		EXPECT_EQ(Record(0).category, c.cat);
		// The message must appear exactly for the unknown categories; a file quarantined only
		// because of its name does not cause it.
		EXPECT_EQ(capture.Err().find("Unknown Category " + c.category) != std::string::npos, c.unknown);
	}
}
