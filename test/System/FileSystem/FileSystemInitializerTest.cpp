#include "System/FileSystem/FileSystemInitializer.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/Archives/BufferedArchive.h"
#include "System/FileSystem/DataDirLocater.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(FileSystemInitializer, PreInitializationCreatesTheSettingsFileInTheWritableDirectory)
{
	CTempDir home;
	const char* oldHome = std::getenv("HOME");
	const std::string savedHome = oldHome ? oldHome : "";
	const std::filesystem::path cwd = std::filesystem::current_path();
	setenv("HOME", home.Dir().c_str(), 1);

	FileSystemInitializer::PreInitializeConfigHandler("", "Some Player", false);
	const std::string writeDir = home.Dir() + ".config/tarnel/";
	EXPECT_EQ(std::filesystem::current_path().string() + "/", writeDir);
	EXPECT_EQ(configHandler->GetConfigFile(), writeDir + "tarnelsettings.cfg");
	EXPECT_EQ(ReadFileText(writeDir + "tarnelsettings.cfg"), "name = Some_Player\n");

	ConfigHandler::Deallocate();
	DataDirLocater::FreeInstance();
	std::filesystem::current_path(cwd);
	setenv("HOME", savedHome.c_str(), 1);
}

TEST(FileSystemInitializer, PreInitializationAppliesTheArchiveCacheSetting)
{
	CTempDir home;
	const char* oldHome = std::getenv("HOME");
	const std::string savedHome = oldHome ? oldHome : "";
	const std::filesystem::path cwd = std::filesystem::current_path();
	setenv("HOME", home.Dir().c_str(), 1);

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
		CBufferedArchive::SetCacheArchiveFiles(!c.expected);
		WriteFileText(home.Path("settings.cfg"), c.settings);
		FileSystemInitializer::PreInitializeConfigHandler(home.Path("settings.cfg"), "", false);
		EXPECT_EQ(CBufferedArchive::GetCacheArchiveFiles(), c.expected);
		ConfigHandler::Deallocate();
	}

	CBufferedArchive::SetCacheArchiveFiles(true);
	DataDirLocater::FreeInstance();
	std::filesystem::current_path(cwd);
	setenv("HOME", savedHome.c_str(), 1);
}
