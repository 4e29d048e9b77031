/*
 * Checks the ordered list of settings files that ConfigLocater::GetLocations builds from a
 * writable directory and a list of data directories. The Locate helper of the fixture turns the
 * output parameter into a returned vector, so a test can compare the complete list at once. Tests
 * put files in place before calling it, because what exists on disk decides what is listed; the
 * settings file of the writable directory is the exception and is listed even when it cannot be
 * created.
 */
#include "System/Config/ConfigLocater.h"

#include "System/GameVersion/TarnelVersion.h"

#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
class ConfigLocaterTest : public testing::Test {
protected:
	std::vector<std::string> Locate(const std::string& writeDir, const std::vector<std::string>& dataDirs = {})
	{
		std::vector<std::string> locations;
		ConfigLocater::GetLocations(writeDir, dataDirs, locations);
		return locations;
	}

	const std::string version = TarnelVersion::Get();
	CTempDir write;
	CTempDir data;
};
} // namespace

TEST_F(ConfigLocaterTest, WritableSettingsFileComesFirstAndIsCreated)
{
	// The directory starts empty and no data directories are passed, so the single entry is a file
	// that the call itself has to create.
	EXPECT_EQ(Locate(write.Dir()), (std::vector<std::string>{write.Path("tarnelsettings.cfg")}));
	EXPECT_TRUE(std::filesystem::exists(write.Path("tarnelsettings.cfg")));
}

TEST_F(ConfigLocaterTest, ExistingFilesFollowInSearchOrder)
{
	// Wrapping the plain literal in std::string gives the braced list one element type; a mixed
	// list would not compile in a range-for.
	for (const std::string& name :
	     {"tarnelsettings-" + version + ".cfg", std::string("tarnelrc"), "tarnelrc-" + version})
		WriteFileText(write.Path(name), "");
	for (const std::string& name : {std::string("tarnelsettings.cfg"), std::string("tarnelrc")})
		WriteFileText(data.Path(name), "");

	EXPECT_EQ(Locate(write.Dir(), {data.Dir()}), (std::vector<std::string>{
	                                                 write.Path("tarnelsettings.cfg"),
	                                                 write.Path("tarnelsettings-" + version + ".cfg"),
	                                                 write.Path("tarnelrc-" + version),
	                                                 write.Path("tarnelrc"),
	                                                 data.Path("tarnelsettings.cfg"),
	                                                 data.Path("tarnelrc"),
	                                             }));
}

TEST_F(ConfigLocaterTest, WritableDirectoryAmongTheDataDirectoriesIsListedOnce)
{
	WriteFileText(write.Path("tarnelrc"), "");
	// Appending "./" names the same directory with a different string, so comparing the texts
	// alone would list tarnelrc twice.
	const std::string sameDirOtherSpelling = write.Dir() + "./";
	EXPECT_EQ(Locate(write.Dir(), {sameDirOtherSpelling}),
	          (std::vector<std::string>{write.Path("tarnelsettings.cfg"), write.Path("tarnelrc")}));
}

TEST_F(ConfigLocaterTest, UncreatableSettingsFileIsStillListedFirst)
{
	// This directory is not created, so the settings file inside it cannot be created either.
	const std::string missingDir = write.Dir() + "missing/";
	WriteFileText(data.Path("tarnelsettings.cfg"), "");
	const CLogCapture capture;
	EXPECT_EQ(Locate(missingDir, {data.Dir()}),
	          (std::vector<std::string>{missingDir + "tarnelsettings.cfg", data.Path("tarnelsettings.cfg")}));
	// Stops the test here if nothing was logged, since the next lines index the first record.
	ASSERT_EQ(capture.Records().size(), 1u);
	EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_WARNING);
	EXPECT_NE(capture.Texts()[0].find("default config-file \"" + missingDir +
	                                  "tarnelsettings.cfg\" not both readable and writeable"),
	          std::string::npos);
}
