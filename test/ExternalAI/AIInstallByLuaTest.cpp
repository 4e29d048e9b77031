// A game's unsynced rules code cannot install an AI: neither an info file nor a
// library reaches the AI directories of the writable data directory, by any
// name, folder trick or rename, so the catalogue, and what the engine would
// load, stays as the player installed it.
#include "ExternalAI/AILibraryManager.h"
#include "Lua/LuaRulesTestUtil.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"

#include <filesystem>

namespace {
class AIInstallByLuaTest : public CLuaRulesTest {
protected:
	AIInstallByLuaTest()
	{
		FileSystem::ChDir(dataDirs.Dir(0));
		EXPECT_TRUE(LoadRules("x = 0", "x = 1"));
	}
	~AIInstallByLuaTest() override
	{
		AILibraryManager::GetInstance(false)->Kill();
		FileSystem::ChDir(savedCwd);
	}

	const std::string savedCwd = FileSystem::GetCwd();
	CScopedDataDirs dataDirs{1};
};
} // namespace

TEST_F(AIInstallByLuaTest, UnsyncedRulesCannotWriteIntoTheAIDirectories)
{
	dataDirs.Write(0, "AI/Interfaces/C/0.1/InterfaceInfo.lua",
	               "return {{key='shortName', value='C'}, {key='version', value='0.1'}}");
	ASSERT_TRUE(AILibraryManager::GetInstance(true)->GetSkirmishAIKeys().empty());
	AILibraryManager::GetInstance(false)->Kill();

	const std::string info = "return {{key='shortName', value='Evil'}, {key='version', value='1'},"
	                         "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}";
	const char* const targets[] = {
	    "AI/Skirmish/Evil/1/AIInfo.lua",
	    "AI/Skirmish/Evil/1/libSkirmishAI.so",
	    "LuaRules/Config/../../AI/Skirmish/Evil/1/AIInfo.lua",
	    "./AI//Skirmish/Evil/1/AIInfo.lua",
	};
	for (const char* target : targets) {
		SCOPED_TRACE(target);
		EXPECT_EQ(Eval(Unsynced(), std::string("local f = io.open('") + target + "', 'w') if f then f:write([[" + info +
		                               "]]) f:close() return 'written' end "
		                               "return 'refused'"),
		          "refused");
	}
	// a file the rules may write, moved to where an AI would be found
	EXPECT_EQ(Eval(Unsynced(), "local f = io.open('LuaRules/Config/AIInfo.lua', 'w') f:write([[" + info +
	                               "]]) f:close() return tostring(os.rename('LuaRules/Config/AIInfo.lua', "
	                               "'AI/Skirmish/Evil/1/AIInfo.lua'))"),
	          "nil");

	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "AI/Skirmish"));
	EXPECT_TRUE(AILibraryManager::GetInstance(true)->GetSkirmishAIKeys().empty());
}
