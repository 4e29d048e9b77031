#include "Records/Setup/ClientSetup.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class ClientSetupTest : public testing::Test {
protected:
	void SetUp() override
	{
		settingsFile = dir.Write("settings.cfg", "HostPortDefault = 9000\nname = Someone\n");
		ConfigHandler::Instantiate(settingsFile, false);
	}
	void TearDown() override { ConfigHandler::Deallocate(); }

	CTestBaseContent content;
	CTempDir dir;
	std::string settingsFile;
};
} // namespace

TEST_F(ClientSetupTest, ConnectionKeysAndTheRunOnlySettings)
{
	ClientSetup setup;
	EXPECT_EQ(setup.hostIP, "localhost");
	EXPECT_EQ(setup.hostPort, 9000);

	CLogCapture log;
	setup.LoadFromStartScript("[GAME]{HostIP=10.0.0.9;MyPlayerName=Ann  Lee;MyPasswd=hunter2;SourcePort=7001;"
	                          "DemoFile=x.qdf;}");
	EXPECT_EQ(setup.hostIP, "10.0.0.9");
	EXPECT_EQ(setup.hostPort, 9000) << "no HostPort: the default stays";
	EXPECT_FALSE(setup.isHost);
	EXPECT_EQ(setup.demoFile, "x.qdf");
	EXPECT_NE(log.AllText().find("IsHost-entry missing from setup-script"), std::string::npos);
	EXPECT_EQ(log.AllText().find("hunter2"), std::string::npos);

	EXPECT_EQ(configHandler->GetString("SourcePort"), "7001");
	EXPECT_EQ(ReadFileText(settingsFile), "HostPortDefault = 9000\nname = Someone\n") << "the file is untouched";

	setup.SanityCheck();
	EXPECT_EQ(setup.myPlayerName, "Ann__Lee");
	ClientSetup unnamed;
	unnamed.SanityCheck();
	EXPECT_EQ(unnamed.myPlayerName, "UnnamedPlayer");

	for (const char* port : {"70000", "-1"}) {
		ClientSetup other;
		other.LoadFromStartScript(std::string("[GAME]{IsHost=1;HostPort=") + port + ";}");
		EXPECT_EQ(other.hostPort, 9000) << port << " is no port";
		EXPECT_TRUE(other.isHost);
	}
}

TEST_F(ClientSetupTest, AScriptWithoutGameIsRefusedWithoutEchoingIt)
{
	CLogCapture log;
	ClientSetup setup;
	try {
		setup.LoadFromStartScript("[NOTGAME]{MyPasswd=secret;}");
		ADD_FAILURE() << "no exception";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "setup-script error");
	}
	EXPECT_NE(log.AllText().find("GAME-section missing from setup-script"), std::string::npos);
	EXPECT_EQ(log.AllText().find("secret"), std::string::npos);
}

TEST_F(ClientSetupTest, ClientDataListsChangedSettingsThenTheEngine)
{
	const std::string text = ClientData::GetUncompressed(ClientData::GetCompressed());
	EXPECT_EQ(text.rfind("HostPortDefault = 9000\n", 0), 0u) << text;
	EXPECT_EQ(text.find("name = "), std::string::npos) << "only registered settings";
	EXPECT_NE(text.find("\n\n"), std::string::npos);
	EXPECT_EQ(text.back(), '\n');
}
