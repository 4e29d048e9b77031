// What every function of the synced API shares: the unit parsers of both
// tables with their errors, the control test by control team, what a reader
// sees of an enemy by its sight status, and the depth limit of nested calls.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedCtrlState.h"

TEST_F(CLuaApiTest, UnitArgumentsAreParsedAlikeEverywhere)
{
	const CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	const std::string id = std::to_string(tank->id);
	// A table is an error, worded differently by the read and the control function, while a number
	// that names no unit gives no value at all. A numeric string counts as a number, and 2^31 is
	// one more than a signed 32-bit integer holds.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"return Tarnel.GetUnitTeam({})", "error: [GetUnitTeam] unitID (arg #1) not a number\n"},
	    {"return Tarnel.GetUnitTeam('" + id + "')", "0"},
	    {"return Tarnel.GetUnitTeam(-1)", ""},
	    {"return Tarnel.GetUnitTeam(2^31)", ""},
	    {"return Tarnel.GetUnitTeam(" + std::to_string(unitHandler->MaxUnits()) + ")", ""},
	    {"return Tarnel.GetUnitTeam(" + std::to_string(tank->id + 1) + ")", ""},
	    {"return Tarnel.ValidUnitID('x'), Tarnel.ValidUnitID(-1), Tarnel.ValidUnitID(" + id + ")", "false\tfalse\ttrue"},
	    {"return Tarnel.DestroyUnit({})", "error: bad argument #1 to 'DestroyUnit' (number expected, got table)"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;
}

TEST_F(CLuaApiTest, ControlFollowsTheControlTeam)
{
	const CUnit* own = Spawn("post", 300.0f, 300.0f, 0);
	const CUnit* other = Spawn("post", 600.0f, 600.0f, 2);
	const auto wreckable = [&](const CUnit* unit) {
		return Run("return Tarnel.CreateUnitWreck(" + std::to_string(unit->id) + ") ~= nil");
	};
	// Control team 0 reaches its own unit only, -2 reaches both and -1 neither.
	const struct {
		int ctrlTeam;
		const char* own;
		const char* other;
	} cases[] = {{0, "true", "false"}, {-2, "true", "true"}, {-1, "false", "false"}};
	for (const auto& c : cases) {
		// Reading stays unrestricted in every case, so a refusal comes from control and not from
		// sight.
		Access(c.ctrlTeam, -2);
		EXPECT_EQ(wreckable(own), c.own) << c.ctrlTeam;
		EXPECT_EQ(wreckable(other), c.other) << c.ctrlTeam;
	}
}

TEST_F(CLuaApiTest, AnEnemyOnRadarOnlyShowsItsTeamButNotItsState)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	const std::string id = std::to_string(tank->id);
	Access(-1, 1, 2);
	// Lua cuts a call that is not last in the list to exactly one value, so a hidden team shows as
	// nil, while a hidden health, being last, adds nothing to the text.
	const std::string probe = "return Tarnel.GetUnitTeam(" + id + "), Tarnel.GetUnitHealth(" + id + ")";
	EXPECT_EQ(Run(probe), "nil") << "out of sight and radar";
	SeenBy(tank, 1, 2);
	EXPECT_EQ(Run(probe), "0") << "on radar: team only";
	SeenBy(tank, 1, 1);
	EXPECT_EQ(Run(probe), "0\t300\t300\t0\t0\t1") << "in sight";
}

TEST_F(CLuaApiTest, NestedDestructionStopsAtSixteen)
{
	std::string chain = "chain = {";
	for (int i = 0; i < 18; ++i)
		chain += std::to_string(Spawn("tank", 100.0f + 20.0f * i, 300.0f, 0)->id) + ",";
	chain += "}\n";
	// The handler of each destroyed unit destroys the next one in the chain. The pcall keeps a
	// refusal inside the handler that met it, so the outer calls still finish.
	Run(chain + R"(
		depth, errors = 0, {}
		function OnUnitDestroyed(id)
			for i, c in ipairs(chain) do
				if c == id and chain[i + 1] then
					depth = depth + 1
					local ok, err = pcall(Tarnel.DestroyUnit, chain[i + 1])
					if not ok then errors[#errors + 1] = err end
				end
			end
		end)");
	// The handler of chain[1] raises depth to 1 and that of chain[16] to 16. Its call for
	// chain[17] would be the seventeenth nested one and is refused, so chain[18] is never tried
	// and there is one error.
	EXPECT_EQ(Run("Tarnel.DestroyUnit(chain[1]) return depth, #errors, errors[1]"),
	          "16\t1\tDestroyUnit() recursion is not permitted, max depth: 16");
	// The counter must unwind fully, past the refused call too, or later destructions would reach
	// the limit sooner.
	EXPECT_EQ(LuaSyncedCtrlState::Get().inDestroyUnit, 0);
	EXPECT_EQ(Run("return Tarnel.ValidUnitID(chain[17]), Tarnel.ValidUnitID(chain[18])"), "true\ttrue")
	    << "the refused destruction left the unit alive (still listed until deleted)";
	// ValidUnitID also accepts a dead unit that is not yet deleted, so only isDead tells that the
	// unit was spared.
	EXPECT_FALSE(unitHandler->GetUnit(std::stoi(Run("return chain[17]")))->isDead);
}
