#include "System/FileSystem/FileSystemInitializer.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigTestFiles.h"
#include "System/FileSystem/DataDirLocater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(FileSystemInitializer, PreInitializationCreatesTheSettingsFileInTheWritableDirectory)
{
	ScopedTempDir home;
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
