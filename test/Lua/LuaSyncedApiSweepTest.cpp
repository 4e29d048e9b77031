// Every function of the synced API tables, called with hostile arguments by a
// reader with all rights and by one with none: each raises a Lua error or
// answers, and none crashes or trips the sanitizers. Functions added to the
// tables later join the sweep without an edit here.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Lua/LuaSyncedCtrlState.h"

TEST_F(CLuaApiTest, EveryFunctionSurvivesHostileArguments)
{
	Spawn("tank", 300.0f, 300.0f, 0);
	Spawn("post", 500.0f, 500.0f, 2);
	const std::string maxUnits = std::to_string(unitHandler->MaxUnits());
	const std::string sweep = R"(
		local values = {'nil', '{}', '"x"', '"12"', '0/0', '1/0', '-1/0', '-1', '2^31', ')" + maxUnits + R"(', '77',
			'0', '1', '{{1, 2, 3, 4}}', '{x = {}}', 'print'}
		local names = {}
		for name, f in pairs(Tarnel) do
			if type(f) == 'function' then names[#names + 1] = name end
		end
		table.sort(names)
		local calls = 0
		for _, name in ipairs(names) do
			pcall(Tarnel[name])
			for _, v in ipairs(values) do
				local arg = loadstring('return ' .. v)()
				pcall(Tarnel[name], arg)
				pcall(Tarnel[name], 0, arg)
				pcall(Tarnel[name], arg, arg, arg, arg, arg)
				calls = calls + 1
			end
		end
		return #names > 0, calls > 0
	)";
	for (const int reader : {-2, -1, 1}) {
		Access(reader == -2 ? -2 : -1, reader, reader == -2 ? -2 : 0);
		EXPECT_EQ(Run(sweep), "true\ttrue") << reader;
		EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
	}
}
