/*
 * Brings the process-wide file-system objects up and down in the order the application needs:
 * PreInitializeConfigHandler first, then Initialize on a thread of its own, then Cleanup. The
 * configuration handler, archive scanner and VFS are globals, so tests observe them directly, and
 * the fixture's destructor frees what a test leaves behind. Environment variables steer the data
 * directories into a temporary tree. The failing start runs in a child process, because it
 * installs hooks that would outlast the test.
 */
#include "System/FileSystem/FileSystemInitializer.h"

#include "ScopedEnvironment.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/BufferedArchive.h"
#include "System/FileSystem/CacheDir.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/Threading.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {
/// A home of its own and an isolated data directory; the environment, the
/// working directory and the process-wide file-system objects are put back
/// afterwards.
class FileSystemInitializerTest : public testing::Test {
protected:
	// The working directory is noted before any test runs, since PreInitializeConfigHandler moves
	// the process into the writable directory.
	FileSystemInitializerTest() : cwd(std::filesystem::current_path())
	{
		setenv("HOME", root.Path("home").c_str(), 1);
		setenv("TARNEL_ISOLATED", DataDir().c_str(), 1);
	}
	// Frees the objects first, then the locater they were set up with, and leaves the temporary
	// tree last. The members are destroyed after this body, so the tree is no longer the working
	// directory when root goes.
	~FileSystemInitializerTest() override
	{
		FileSystemInitializer::Cleanup(true);
		DataDirLocater::FreeInstance();
		std::filesystem::current_path(cwd);
	}

	// The trailing slash matters: tests compare this text with the working directory plus "/".
	std::string DataDir() const { return root.Dir() + "data/"; }

	struct SThreadRun {
		bool result = false;
		std::string threadName;
	};
	/// Initialize on a thread of its own, as the application runs it.
	static SThreadRun InitializeOnThread()
	{
		// Captured by reference in the thread; the join below ends all writing to it before it is
		// returned.
		SThreadRun run;
		std::thread thread([&run] {
			run.result = FileSystemInitializer::Initialize();
			// Linux limits thread names to 16 bytes including the terminating zero.
			char name[16] = {};
			// Read on the thread itself after Initialize returns. A new thread starts with its
			// creator's name, so a different one shows that Initialize named it.
			pthread_getname_np(pthread_self(), name, sizeof(name));
			run.threadName = name;
		});
		thread.join();
		return run;
	}

	// Declared first and therefore destroyed last, so the variables come back only after the
	// temporary tree is gone.
	const CScopedEnvironment environment{"HOME", "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
	                                     "TARNEL_ISOLATED"};
	CTempDir root;
	const std::filesystem::path cwd;
};
} // namespace

TEST_F(FileSystemInitializerTest, PreInitializationCreatesTheSettingsFileInTheWritableDirectory)
{
	// Without the isolated directory the writable one is derived from HOME, here .config/tarnel
	// below it.
	unsetenv("TARNEL_ISOLATED");
	FileSystemInitializer::PreInitializeConfigHandler("", "Some Player", false);
	const std::string writeDir = root.Path("home") + "/.config/tarnel/";
	EXPECT_EQ(std::filesystem::current_path().string() + "/", writeDir);
	EXPECT_EQ(configHandler->GetConfigFile(), writeDir + "tarnelsettings.cfg");
	// Compares the whole file: the space in the player name has become an underscore, and no
	// defaults are written beside it.
	EXPECT_EQ(ReadFileText(writeDir + "tarnelsettings.cfg"), "name = Some_Player\n");
}

TEST_F(FileSystemInitializerTest, PreInitializationAppliesTheArchiveCacheSetting)
{
	const struct {
		const char* settings;
		bool expected;
		const char* why;
	} cases[] = {
	    {"VFSCacheArchiveFiles = 0\n", false, "switched off in the settings file"},
	    {"VFSCacheArchiveFiles = 1\n", true, "switched on again"},
	    {"", true, "the declared default"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts from the opposite value, so a round passes only if PreInitializeConfigHandler
		// really applies the setting.
		CBufferedArchive::SetCacheArchiveFiles(!c.expected);
		WriteFileText(root.Path("settings.cfg"), c.settings);
		FileSystemInitializer::PreInitializeConfigHandler(root.Path("settings.cfg"), "", false);
		EXPECT_EQ(CBufferedArchive::GetCacheArchiveFiles(), c.expected);
		// Frees the handler so that the next round reads its own settings file.
		ConfigHandler::Deallocate();
	}
	// The flag is static and outlives the handler, so it is left at its declared default for later
	// tests.
	CBufferedArchive::SetCacheArchiveFiles(true);
}

TEST_F(FileSystemInitializerTest, InitializeOnItsOwnThreadBringsUpTheCatalogueAndTheVFSInTheWritableDirectory)
{
	FileSystemInitializer::PreInitializeConfigHandler("", "", false);
	ASSERT_FALSE(FileSystemInitializer::IsDone());

	const SThreadRun first = InitializeOnThread();
	EXPECT_TRUE(first.result);
	EXPECT_EQ(first.threadName, "vfsi");
	EXPECT_TRUE(FileSystemInitializer::IsInitialized());
	EXPECT_TRUE(FileSystemInitializer::IsDone());
	// Both addresses are kept so that the second Initialize can be shown to return true while
	// leaving the same objects in place.
	CArchiveScanner* const scanner = archiveScanner;
	CVFSHandler* const vfs = CVFSHandler::GetGlobalInstance();
	ASSERT_NE(scanner, nullptr);
	ASSERT_NE(vfs, nullptr);
	EXPECT_STREQ(vfs->vfsName, "TarnelVFS");
	EXPECT_EQ(std::filesystem::current_path().string() + "/", DataDir());
	EXPECT_TRUE(CacheDir::IsCacheDir(DataDir() + "cache"));

	const SThreadRun second = InitializeOnThread();
	EXPECT_TRUE(second.result);
	EXPECT_EQ(archiveScanner, scanner) << "a second call neither rescans";
	EXPECT_EQ(CVFSHandler::GetGlobalInstance(), vfs) << "nor builds a new VFS";

	// Cleanup(false) frees the scanner and the VFS and resets IsDone, but keeps the configuration
	// handler. The following Cleanup(true) then has just the handler left to free.
	FileSystemInitializer::Cleanup(false);
	EXPECT_EQ(archiveScanner, nullptr);
	EXPECT_EQ(CVFSHandler::GetGlobalInstance(), nullptr);
	EXPECT_FALSE(FileSystemInitializer::IsDone());
	EXPECT_NE(configHandler, nullptr) << "kept unless asked for";
	FileSystemInitializer::Cleanup(true);
	EXPECT_EQ(configHandler, nullptr);
}

TEST_F(FileSystemInitializerTest, ReloadRescansTheDataDirectories)
{
	FileSystemInitializer::PreInitializeConfigHandler("", "", false);
	ASSERT_TRUE(InitializeOnThread().result);
	// An unknown name gives empty data instead of failing. This also proves that the later hit
	// comes from Reload.
	EXPECT_TRUE(archiveScanner->GetArchiveData("Foo 1.2").IsEmpty());

	// The catalogue name is name and version joined by a space, "Foo 1.2", and modtype 1 is read
	// back as ModTypePrimary.
	root.Write("data/games/foo.qdd/modinfo.lua", "return { name = 'Foo', version = '1.2', modtype = 1 }\n");
	FileSystemInitializer::Reload();
	const CArchiveScanner::ArchiveData foo = archiveScanner->GetArchiveData("Foo 1.2");
	EXPECT_EQ(foo.GetModType(), CArchiveScanner::ModTypePrimary);
	EXPECT_NE(CVFSHandler::GetGlobalInstance(), nullptr);
}

TEST_F(FileSystemInitializerTest, CleanupBeforeASuccessOnlyFreesTheConfigurationHandlerWhenAsked)
{
	FileSystemInitializer::PreInitializeConfigHandler("", "", false);
	FileSystemInitializer::Cleanup(false);
	EXPECT_NE(configHandler, nullptr);
	FileSystemInitializer::Cleanup(true);
	EXPECT_EQ(configHandler, nullptr);
}

TEST_F(FileSystemInitializerTest, DataDirectoriesFromTheSettingsJoinOnlyWhenTheFileSystemComesUp)
{
	// Ends in a slash because the directory paths are compared as text.
	const std::string extra = root.Path("extra") + "/";
	std::filesystem::create_directories(extra);
	WriteFileText(root.Path("settings.cfg"), "TarnelData = " + extra + "\n");

	FileSystemInitializer::PreInitializeConfigHandler(root.Path("settings.cfg"), "", false);
	// Asks the locater anew on each call, so the same check serves before and after Initialize.
	auto listed = [&extra] {
		const std::vector<std::string> paths = DataDirLocater::GetInstance()->GetDataDirPaths();
		return std::find(paths.begin(), paths.end(), extra) != paths.end();
	};
	EXPECT_FALSE(listed()) << "the settings file and the log are placed without it";
	ASSERT_TRUE(InitializeOnThread().result);
	EXPECT_TRUE(listed());
}

TEST_F(FileSystemInitializerTest, FailureOnItsThreadIsHandedOverAndLeavesNothingToCleanUp)
{
	// A relative data directory passes the first location pass and fails the check.
	setenv("TARNEL_DATADIR", "relative/data", 1);
	FileSystemInitializer::PreInitializeConfigHandler("", "", false);

	// In a child: the report goes through the process-wide fatal-error hooks.
	const SProcessResult r = RunInChild([] {
		// Static, so that the hook, a lambda without captures, can write to it.
		static Threading::Error handedOver{};
		ErrorHandler::InstallApplicationHooks({.postKill = [](Threading::Error&& error) {
			handedOver = error;
			return 1;
		}});
		// Each return value becomes the child's exit code, explained in the message of the final
		// check. The first condition that fails decides it.
		if (InitializeOnThread().result)
			return 1;
		// A failed start still counts as done, so code waiting on IsDone stops waiting and must
		// ask IsInitialized for the outcome.
		if (!FileSystemInitializer::IsDone() || FileSystemInitializer::IsInitialized())
			return 2;
		if (std::strcmp(handedOver.caption, "Tarnel: caught std::exception") != 0 || handedOver.flags != 5)
			return 3;
		// Looks for a part of the message, which may hold more text around it.
		if (std::strstr(handedOver.message, "a datadir may not be specified with a relative path") == nullptr)
			return 4;
		FileSystemInitializer::Cleanup(false);
		return (archiveScanner == nullptr && CVFSHandler::GetGlobalInstance() == nullptr) ? 0 : 5;
	});
	// The exit code means something only if the child ended by itself and not by a signal.
	ASSERT_TRUE(r.exited) << "signal " << r.signal;
	EXPECT_EQ(r.exitCode, 0) << "1: reported success, 2: flags, 3: caption or style, 4: text, 5: objects left";
}
