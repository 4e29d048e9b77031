#include "System/Config/ConfigLocater.h"

#include "Game/GameVersion/TarnelVersion.h"

#include "ConfigTestFiles.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"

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
	ScopedTempDir write;
	ScopedTempDir data;
};
} // namespace

TEST_F(ConfigLocaterTest, WritableSettingsFileComesFirstAndIsCreated)
{
	EXPECT_EQ(Locate(write.Dir()), (std::vector<std::string>{write.File("tarnelsettings.cfg")}));
	EXPECT_TRUE(std::filesystem::exists(write.File("tarnelsettings.cfg")));
}

TEST_F(ConfigLocaterTest, ExistingFilesFollowInSearchOrder)
{
	for (const std::string& name :
	     {"tarnelsettings-" + version + ".cfg", std::string("tarnelrc"), "tarnelrc-" + version})
		WriteFileText(write.File(name), "");
	for (const std::string& name : {std::string("tarnelsettings.cfg"), std::string("tarnelrc")})
		WriteFileText(data.File(name), "");

	EXPECT_EQ(Locate(write.Dir(), {data.Dir()}), (std::vector<std::string>{
	                                                 write.File("tarnelsettings.cfg"),
	                                                 write.File("tarnelsettings-" + version + ".cfg"),
	                                                 write.File("tarnelrc-" + version),
	                                                 write.File("tarnelrc"),
	                                                 data.File("tarnelsettings.cfg"),
	                                                 data.File("tarnelrc"),
	                                             }));
}

TEST_F(ConfigLocaterTest, WritableDirectoryAmongTheDataDirectoriesIsListedOnce)
{
	WriteFileText(write.File("tarnelrc"), "");
	const std::string sameDirOtherSpelling = write.Dir() + "./";
	EXPECT_EQ(Locate(write.Dir(), {sameDirOtherSpelling}),
	          (std::vector<std::string>{write.File("tarnelsettings.cfg"), write.File("tarnelrc")}));
}

TEST_F(ConfigLocaterTest, UncreatableSettingsFileIsStillListedFirst)
{
	const std::string missingDir = write.Dir() + "missing/";
	WriteFileText(data.File("tarnelsettings.cfg"), "");
	const CLogCapture capture;
	EXPECT_EQ(Locate(missingDir, {data.Dir()}),
	          (std::vector<std::string>{missingDir + "tarnelsettings.cfg", data.File("tarnelsettings.cfg")}));
	ASSERT_EQ(capture.Records().size(), 1u);
	EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_WARNING);
	EXPECT_NE(capture.Texts()[0].find("default config-file \"" + missingDir +
	                                  "tarnelsettings.cfg\" not both readable and writeable"),
	          std::string::npos);
}
