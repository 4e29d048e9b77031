/*
 * Checks which files GetSplashScreenFiles returns: images lying directly in the directory named by
 * SplashScreenDir or, if it has none, those in the base directory beside the executable. The
 * fixture creates a configuration handler and a small tree, and SplashFiles changes the setting
 * before each query.
 */
#include "System/FileSystem/FileSystemMisc.h"

#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
/// Settings in a temporary tree, with SplashScreenDir set as the test needs.
class FileSystemMiscTest : public testing::Test {
protected:
	FileSystemMiscTest()
	{
		ConfigHandler::InstantiateWithLocations({root.Path("settings.cfg")}, false);
		// c.txt has the wrong extension, sub/d.png lies one level too deep, and empty/ holds no
		// image, so just a.png and b.jpg qualify.
		for (const char* name : {"splash/a.png", "splash/b.jpg", "splash/c.txt", "splash/sub/d.png", "empty/x.txt"})
			Touch(root.Dir() + name);
	}
	~FileSystemMiscTest() override { ConfigHandler::Deallocate(); }

	static void Touch(const std::string& path)
	{
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		// The content is no real image, so files are selected by name.
		std::ofstream(path) << "img";
	}

	static std::vector<std::string> SplashFiles(const std::string& setting)
	{
		configHandler->SetString("SplashScreenDir", setting, true);
		std::vector<std::string> files = FileSystemMisc::GetSplashScreenFiles();
		// Sorted because a directory listing has no fixed order.
		std::sort(files.begin(), files.end());
		return files;
	}

	CTempDir root;
};
} // namespace

TEST_F(FileSystemMiscTest, SplashImagesComeFromTheConfiguredDirectoryOnly)
{
	const std::vector<std::string> expected{root.Dir() + "splash/a.png", root.Dir() + "splash/b.jpg"};
	EXPECT_EQ(SplashFiles(root.Dir() + "splash"), expected);

	const std::filesystem::path cwd = std::filesystem::current_path();
	// A relative setting is resolved against the working directory, yet the results are the same
	// absolute paths.
	std::filesystem::current_path(root.Dir());
	EXPECT_EQ(SplashFiles("splash/"), expected);
	std::filesystem::current_path(cwd);
}

TEST_F(FileSystemMiscTest, WithoutImagesTheBaseDirectoryBesideTheExecutableIsSearched)
{
	const std::string baseDir = FileSystem::EnsurePathSepAtEnd(FileSystem::GetEngineExecutableDir()) + "base/";
	// Noted before Touch creates the directory, so one that was already there is not removed.
	const bool createdBase = !std::filesystem::exists(baseDir);
	// The process id keeps runs going on at the same time from sharing a file.
	const std::string image = baseDir + "tarnel-splash-" + std::to_string(getpid()) + ".png";
	Touch(image);

	const std::vector<std::string> files = SplashFiles(root.Dir() + "empty");
	// Searches for the one file, as the base directory may hold other images.
	EXPECT_NE(std::find(files.begin(), files.end(), image), files.end());

	std::filesystem::remove(image);
	if (createdBase)
		std::filesystem::remove(baseDir);
}
