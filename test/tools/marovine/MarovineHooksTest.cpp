// The engine code the lobby library shares, in both of its ways (the engine's,
// and the library's that the library sets while it loads), and the guard of
// the library's exported functions. This program links the library's objects,
// so it starts in the library's way; each test sets the way it needs.
#include "ChecksumFixtures.h"
#include "MarovineCore.h"

#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/Log/LogCapture.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Platform/Misc.h"
#include "System/StringUtil.h"
#include "System/Threading/ThreadPool.h"
#include "TestOracle.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Tests the process-wide switches between the engine's and the library's behaviour, and the guard
// that turns exceptions into stored error texts. LibraryWay sets three of the switches together,
// while the DataDirLocater test sets its own. The switches outlive a test, so each test sets what
// it needs before acting. The checksum tests compare both ways with an expected value computed
// apart from the scanner, and the guard tests read errors back through TakeLastError.
void LibraryWay(bool library)
{
	CArchiveScanner::SetChecksumsOnCallingThread(library);
	FileSystemInitializer::SetOnCallingThread(library);
	ErrorHandler::SetRethrowFatalErrors(library);
}

std::string Content(size_t bytes, int seed)
{
	// The text depends only on size and seed, so every archive kind gets equal bytes. With seed 0
	// it starts "af", as 31 % 26 is 5; seed 1 starts with 'h'.
	std::string s(bytes, '\0');
	for (size_t i = 0; i < bytes; ++i)
		s[i] = static_cast<char>('a' + (i * 31 + static_cast<size_t>(seed) * 7) % 26);
	return s;
}

class CallingThreadChecksums : public ::testing::Test {
protected:
	void SetUp() override { TARNEL_REQUIRE_ORACLES("python3", "zip", "7zz"); }
	// Thread count and switches are global, so they are put back here even when a test stops
	// early.
	void TearDown() override
	{
		ThreadPool::SetThreadCount(0);
		LibraryWay(true);
	}

	sha512::raw_digest Checksum(const std::string& fullPath)
	{
		// a fresh catalogue: every file is read and hashed again
		CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
		// The entry is filled by hand because the empty catalogue has not scanned the disk. It is
		// keyed by the lower-case file name, while origName keeps the spelling on disk.
		const std::string file = FileSystem::GetFilename(fullPath);
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(StringToLower(file));
		info.path = FileSystem::GetDirectory(fullPath);
		info.origName = file;
		info.modified = FileSystem::GetFileModificationTime(fullPath);
		info.updated = true;
		return scanner.GetArchiveSingleChecksumBytes(fullPath);
	}

	// Declared before content, which is built from it and so is also destroyed first.
	CTempDir dataDir;
	CChecksumContent content{dataDir};
};

TEST_F(CallingThreadChecksums, EqualTheEnginesOnEveryThreadCountForEveryArchiveKind)
{
	std::vector<SChecksumFile> files;
	std::vector<std::string> names;
	// Forty files of 1000 to 39883 bytes, spread over Dir0 to Dir4, give the worker threads files
	// of uneven length.
	for (int i = 0; i < 40; ++i) {
		files.push_back({"Dir" + std::to_string(i % 5) + "/File" + std::to_string(i) + ".dat",
		                 Content(1000 + static_cast<size_t>(i) * 997, i)});
		names.push_back(files.back().name);
	}
	// An empty file still counts towards the checksum, so its name is listed too.
	files.push_back({"empty.txt", ""});
	names.push_back("empty.txt");
	// Its name is deliberately kept out of names: the expected checksum is the one without this
	// file.
	files.push_back({".ignored", "left out"});

	// The directory archive is written first; the zip and 7z calls below get only its name, not
	// the file list.
	const std::string qdd = content.WriteDirArchive("game", files);
	const std::vector<std::pair<std::string, std::string>> archives = {
	    {qdd, content.ExpectedChecksum("game", names)},
	    {content.WriteZip("game"), content.ExpectedChecksum("game", names)},
	    {content.WriteSevenZip("game"), content.ExpectedChecksum("game", names)},
	    {content.WritePool("game", files), content.ExpectedChecksum("game", names, true)},
	};
	for (const auto& [path, expected] : archives) {
		SCOPED_TRACE(path);
		// Every archive is hashed six times: in both ways beside 1, 2 and 8 threads. All six must
		// equal the same expected text, so a result that depends on thread order shows up.
		for (int threads : {1, 2, 8}) {
			LibraryWay(false);
			ThreadPool::SetThreadCount(threads);
			EXPECT_EQ(sha512::dump_digest(Checksum(path)), expected) << threads << " threads";
			// the library's way, the pool's workers present and idle
			LibraryWay(true);
			EXPECT_EQ(sha512::dump_digest(Checksum(path)), expected) << "calling thread beside " << threads;
		}
	}
}

TEST(FatalErrorBox, RethrowsWhatIsBeingHandledInTheLibrarysWay)
{
	LibraryWay(true);
	try {
		try {
			throw content_error("broken content");
		} catch (const std::exception& e) {
			// Called while content_error is being handled, the box must throw that same exception
			// on. The outer handler names the exact type, so a replacement of another type would
			// escape and fail the test.
			ErrorMessageBox(e.what(), "caption", 5);
			FAIL() << "ErrorMessageBox returned";
		}
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "broken content");
	}
	// without a failure being handled, the message itself
	EXPECT_THROW(
	    {
		    try {
			    ErrorMessageBox("plain message", "caption", 5);
		    } catch (const std::runtime_error& e) {
			    EXPECT_STREQ(e.what(), "plain message");
			    // Thrown on so that EXPECT_THROW sees it; that macro checks the type only, which
			    // is why the text is compared here.
			    throw;
		    }
	    },
	    std::runtime_error);
}

TEST(FileSystemInitializer, InTheLibrarysWayRunsOnTheCallerAndRethrows)
{
	LibraryWay(true);
	// Sixteen bytes is the Linux limit for a thread name with its terminator. An unchanged name
	// shows that the initializer did not rename the calling thread.
	char before[16] = {};
	ASSERT_EQ(pthread_getname_np(pthread_self(), before, sizeof(before)), 0);
	// a relative isolation directory cannot be the writable one: the check fails
	DataDirLocater::FreeInstance();
	// Set on a fresh instance, so no directory found by an earlier test takes part.
	DataDirLocater::GetInstance()->SetIsolationModeDir("relative/dir");
	EXPECT_THROW(FileSystemInitializer::InitializeTry(), content_error);
	EXPECT_THROW(FileSystemInitializer::Initialize(), content_error);
	EXPECT_FALSE(FileSystemInitializer::IsInitialized());
	char after[16] = {};
	ASSERT_EQ(pthread_getname_np(pthread_self(), after, sizeof(after)), 0);
	EXPECT_STREQ(after, before);
	// Drops the instance with the relative directory, so later tests do not inherit it.
	DataDirLocater::FreeInstance();
}

TEST(DataDirLocater, LooksBesideTheModuleInTheLibrarysWay)
{
	DataDirLocater::SetBesideModule(false);
	EXPECT_EQ(DataDirLocater::GetBinaryLocation(), Platform::GetProcessExecutablePath());
	// This is also the state the test leaves behind, the library's way in which the program
	// starts.
	DataDirLocater::SetBesideModule(true);
	// this program holds the code itself, so its module is the executable
	EXPECT_EQ(DataDirLocater::GetBinaryLocation(),
	          FileSystem::EnsurePathSepAtEnd(FileSystem::GetDirectory(Platform::GetModuleFile(""))));
	EXPECT_EQ(DataDirLocater::GetBinaryLocation().back(), '/');
}

TEST(Guard, StoresTheFunctionsNameAndTheReasonAndReturnsTheNeutralValue)
{
	struct SCase {
		std::function<int()> body;
		std::string stored;
		std::string logged;
	};
	// Standard exceptions store their what() text. Anything else stores one fixed text, and only
	// thrown character strings and std::string add their content to the log; the thrown 42 has no
	// such line.
	const std::vector<SCase> cases = {
	    {[]() -> int { throw std::out_of_range("too far"); }, "Probe: too far", ""},
	    {[]() -> int { throw content_error("bad content"); }, "Probe: bad content", ""},
	    {[]() -> int { throw "bare text"; }, "Probe: an unknown exception was thrown", "Probe: thrown text: bare text"},
	    {[]() -> int { throw std::string("bare string"); }, "Probe: an unknown exception was thrown",
	     "Probe: thrown text: bare string"},
	    {[]() -> int { throw 42; }, "Probe: an unknown exception was thrown", ""},
	};
	for (const SCase& c : cases) {
		// A new capture for each case keeps the log of an earlier one from satisfying the searches
		// below.
		CLogCapture log;
		EXPECT_EQ(marovine::Guarded("Probe", -1, c.body), -1);
		const char* stored = marovine::TakeLastError();
		// This must stop the test on null, because the next line builds a string from the pointer.
		ASSERT_NE(stored, nullptr);
		EXPECT_EQ(std::string(stored), c.stored);
		// Taking the error also clears it, so a second call finds nothing.
		EXPECT_EQ(marovine::TakeLastError(), nullptr);
		EXPECT_NE(log.AllText().find(c.stored), std::string::npos) << log.AllText();
		if (!c.logged.empty()) {
			EXPECT_NE(log.AllText().find(c.logged), std::string::npos) << log.AllText();
		}
	}
}

TEST(Guard, ArgumentChecksFailWithTheirFixedTexts)
{
	// Index 3 of 3 and index -1 lie just outside the valid range 0 to 2, and 0 is the largest size
	// that is not positive.
	const std::vector<std::pair<std::function<void()>, std::string>> cases = {
	    {[] { marovine::_CheckNull(nullptr, "nameBuf"); }, "Argument nameBuf may not be null."},
	    {[] { marovine::_CheckNullOrEmpty("", "mapName"); }, "Argument mapName may not be null or empty."},
	    {[] { marovine::_CheckNullOrEmpty(nullptr, "mapName"); }, "Argument mapName may not be null or empty."},
	    {[] { marovine::_CheckPositive(0, "size"); }, "Argument size must be positive."},
	    {[] { marovine::_CheckBounds(3, 3, "index"); }, "Argument index out of bounds. Index: 3 Array size: 3"},
	    {[] { marovine::_CheckBounds(-1, 3, "index"); }, "Argument index out of bounds. Index: -1 Array size: 3"},
	};
	for (const auto& [check, text] : cases) {
		marovine::GuardedVoid("F", check);
		const char* stored = marovine::TakeLastError();
		ASSERT_NE(stored, nullptr) << text;
		EXPECT_EQ(std::string(stored), "F: " + text);
	}
	// The nearest accepted values, index 2 of 3 and size 1, must leave no error behind.
	marovine::GuardedVoid("F", [] {
		marovine::_CheckBounds(2, 3, "index");
		marovine::_CheckPositive(1, "size");
	});
	EXPECT_EQ(marovine::TakeLastError(), nullptr);
}
} // namespace
