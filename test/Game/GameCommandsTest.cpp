#include "Game/GameCommands.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace {
std::unique_ptr<IUnsyncedActionExecutor> Executor(const std::string& command, bool cheat,
                                                  IActionExecutorBase::Arguments arguments = {})
{
	return std::make_unique<IUnsyncedActionExecutor>(command, "does " + command, cheat, std::move(arguments));
}
} // namespace

TEST(GameCommands, EmptyRegistryListsAsNull)
{
	const IGameCommands<ISyncedActionExecutor> registry;
	EXPECT_EQ(registry.JsonOutput(), "null\n");
}

TEST(GameCommands, ListingHasOneMemberPerCommandByLowerCasedKeyInKeyOrder)
{
	IGameCommands<IUnsyncedActionExecutor> registry;
	registry.AddActionExecutor(Executor("Zoom", false));
	registry.AddActionExecutor(Executor("Give", true, {{"<amount>", "how many"}, {"<unit>", "which"}}));
	registry.AddActionExecutor(Executor("atm", false));

	const std::string text = registry.JsonOutput();
	Json::Value root;
	std::string errors;
	const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
	ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;

	ASSERT_EQ(root.getMemberNames(), (std::vector<std::string>{"atm", "give", "zoom"}));
	EXPECT_LT(text.find("\"atm\""), text.find("\"give\""));
	EXPECT_LT(text.find("\"give\""), text.find("\"zoom\""));

	const Json::Value& give = root["give"];
	EXPECT_EQ(give["command"].asString(), "Give");
	EXPECT_EQ(give["description"].asString(), "does Give");
	EXPECT_TRUE(give["cheatRequired"].isBool() && give["cheatRequired"].asBool());
	EXPECT_EQ(give["arguments"]["<amount>"].asString(), "how many");
	EXPECT_EQ(give["arguments"]["<unit>"].asString(), "which");
	EXPECT_EQ(give.size(), 4u);

	const Json::Value& zoom = root["zoom"];
	EXPECT_TRUE(zoom["arguments"].isObject());
	EXPECT_TRUE(zoom["arguments"].empty());
	EXPECT_FALSE(zoom["cheatRequired"].asBool());
}

TEST(GameCommands, LookupIgnoresCaseAndALaterExecutorReplacesTheEarlier)
{
	IGameCommands<IUnsyncedActionExecutor> registry;
	registry.AddActionExecutor(Executor("Pause", false));
	ASSERT_NE(registry.GetActionExecutor("PAUSE"), nullptr);
	EXPECT_EQ(registry.GetActionExecutor("pause")->GetCommand(), "Pause");
	EXPECT_EQ(registry.GetActionExecutor("quit"), nullptr);

	registry.AddActionExecutor(Executor("pause", true));
	EXPECT_EQ(registry.GetActionExecutors().size(), 1u);
	EXPECT_TRUE(registry.GetActionExecutor("Pause")->IsCheatRequired());
}

TEST(GameCommands, SingletonsExistOnceCreated)
{
	EXPECT_EQ(UnsyncedGameCommands::GetInstance(), nullptr);
	UnsyncedGameCommands::CreateInstance();
	UnsyncedGameCommands* first = UnsyncedGameCommands::GetInstance();
	ASSERT_NE(first, nullptr);
	UnsyncedGameCommands::CreateInstance();
	EXPECT_EQ(UnsyncedGameCommands::GetInstance(), first);
	UnsyncedGameCommands::DestroyInstance();
	EXPECT_EQ(UnsyncedGameCommands::GetInstance(), nullptr);
}

TEST(StringToInt, ReadsALeadingNumberAsStreamsDo)
{
	struct Case {
		const char* text;
		int value;
		bool failed;
	};
	for (const Case& c : {Case{"  42xyz", 42, false}, Case{"x1", 0, true}, Case{"", 0, true}, Case{"-7 8", -7, false},
	                      Case{"+3", 3, false}, Case{"99999999999", 0, true}}) {
		SCOPED_TRACE(c.text);
		bool failed = !c.failed;
		EXPECT_EQ(StringToInt<int>(c.text, &failed), c.value);
		EXPECT_EQ(failed, c.failed);
	}
	EXPECT_EQ(StringToInt<float>("2.5e1"), 25.0f);
	EXPECT_EQ(StringToInt<float>("1,5"), 1.0f) << "the C locale whatever the user's";
}
