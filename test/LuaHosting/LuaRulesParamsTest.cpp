// Rules parameters: which readers see a parameter of each owner by its access
// bits, what the setters store or refuse, and the saved form of a parameter.
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaRulesParams.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <functional>
#include <sstream>

namespace {
/// Sets one parameter per access bit on an owner, then tells which of them a reader sees.
constexpr const char* MaskScript = R"(
function SetBits(set, ...)
	for _, b in ipairs({1, 2, 4, 8, 16, 32}) do
		if select('#', ...) > 0 then set(..., 'b' .. b, b, b) else set('b' .. b, b, b) end
	end
end
function Mask(get, id)
	local m = 0
	for _, b in ipairs({1, 2, 4, 8, 16, 32}) do
		local v = (id == nil) and get('b' .. b) or get(id, 'b' .. b)
		if v ~= nil then m = m + b end
	end
	return m
end
)";
} // namespace

class CLuaRulesParamsTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		NewHandle(MaskScript);
	}
	void TearDown() override
	{
		LuaSyncedGameState::Get() = {};
		CSplitLuaHandle::gameParams.clear();
		CLuaApiTest::TearDown();
	}

	/// Ally team 1 (of team 2) counts ally team 0 as allied, or not.
	static void AllyTeamOneAllies(bool allied) { teamHandler.allyTeams[1].allies[0] = allied; }

	struct SReader {
		const char* what;
		int readAllyTeam;
		int readTeam;
		bool alliance;
		/// A unit's sight status bits for the reader's ally team; for a feature, whether
		/// features are seen without sight of them.
		unsigned char sight;
		bool gameOver;
		/// The access bits the reader gets; 0 where it cannot see the owner at all.
		int mask;
	};

	/// Each reader's relation to the owner set up by `prepare`, then the bits it reads.
	void ExpectMasks(const std::string& getter, const std::string& id, const std::vector<SReader>& readers,
	                 const std::function<void(const SReader&)>& prepare = [](const SReader&) {})
	{
		for (const SReader& r : readers) {
			AllyTeamOneAllies(r.alliance);
			LuaSyncedGameState::Get().gameOver = r.gameOver;
			prepare(r);
			Access(-2, r.readAllyTeam, r.readTeam);
			EXPECT_EQ(Run("return Mask(Tarnel." + getter + ", " + id + ")"), std::to_string(r.mask)) << r.what;
		}
		AllyTeamOneAllies(false);
		LuaSyncedGameState::Get().gameOver = false;
	}
};

TEST_F(CLuaRulesParamsTest, ReadersSeeTheAccessBitsTheirRelationToTheOwnerAllows)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 2);
	const std::string unitId = std::to_string(unit->id);
	ASSERT_EQ(Run("SetBits(Tarnel.SetTeamRulesParam, 2); SetBits(Tarnel.SetUnitRulesParam, " + unitId +
	              "); SetBits(Tarnel.SetGameRulesParam)"),
	          "");
	ExpectMasks("GetTeamRulesParam", "2",
	            {{"full read", -2, -2, false, 0, false, 63},
	             {"the owner's ally team", 1, 2, false, 0, false, 63},
	             {"an allied ally team", 0, 0, true, 0, false, 62},
	             {"an enemy", 0, 0, false, 0, false, 32},
	             {"an enemy once the game is over", 0, 0, false, 0, true, 63}});
	// Readers outside the unit's ally team reach it only while it is in their sight or radar.
	const unsigned char inLos = CUnit::LOS_INLOS | CUnit::LOS_INRADAR;
	ExpectMasks(
	    "GetUnitRulesParam", unitId,
	    {{"the owner's ally team", 1, 2, false, 0, false, 63},
	     {"an allied ally team", 0, 0, true, inLos, false, 62},
	     {"an enemy seeing it", 0, 0, false, inLos, false, 60},
	     {"an enemy with it in radar that saw it", 0, 0, false, CUnit::LOS_INRADAR | CUnit::LOS_PREVLOS, false, 56},
	     {"an enemy with it in continuous radar", 0, 0, false, CUnit::LOS_INRADAR | CUnit::LOS_CONTRADAR, false, 56},
	     {"an enemy with it in radar", 0, 0, false, CUnit::LOS_INRADAR, false, 48},
	     {"an enemy that only saw it before", 0, 0, false, CUnit::LOS_PREVLOS, false, 0},
	     {"an enemy once the game is over", 0, 0, false, CUnit::LOS_INRADAR, true, 63}},
	    [unit](const SReader& r) { SeenBy(unit, 0, r.sight); });
	// the game's parameters answer every reader by their bits alone
	Access(-1, 0, 0);
	EXPECT_EQ(Run("return Mask(Tarnel.GetGameRulesParam)"), "63");
}

TEST_F(CLuaRulesParamsTest, FeatureParametersFollowSightOfTheFeature)
{
	CFeature* rock = Place("rock", 500.0f, 500.0f, 2);
	const std::string id = std::to_string(rock->id);
	ASSERT_EQ(Run("SetBits(Tarnel.SetFeatureRulesParam, " + id + ")"), "");
	// Without a sight handler a feature is seen only where every feature is visible.
	const int visibility = modInfo.featureVisibility;
	ExpectMasks("GetFeatureRulesParam", id,
	            {{"the owner's ally team", 1, 2, false, 1, false, 63},
	             {"an allied ally team", 0, 0, true, 1, false, 62},
	             {"an enemy seeing it", 0, 0, false, 1, false, 60},
	             {"an enemy without sight of it", 0, 0, false, 0, false, 0},
	             {"an enemy once the game is over", 0, 0, false, 1, true, 63}},
	            [](const SReader& r) { modInfo.featureVisibility = (r.sight != 0) ? 3 : 0; });
	modInfo.featureVisibility = visibility;
}

TEST_F(CLuaRulesParamsTest, SettersStoreRefuseAndRemove)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	const std::string u = std::to_string(unit->id);
	const std::pair<std::string, std::string> cases[] = {
	    {"Tarnel.SetUnitRulesParam(" + u + ", 'r', 1, {inradar = true, public = false, x = true}); "
	     "return Tarnel.GetUnitRulesParam(" + u + ", 'r')",
	     "1"},
	    {"Tarnel.SetGameRulesParam('s', '5'); return type(Tarnel.GetGameRulesParam('s'))", "string"},
	    {"Tarnel.SetGameRulesParam('b', false); return Tarnel.GetGameRulesParam('b')", "false"},
	    {"Tarnel.SetGameRulesParam('hidden', 1, 0); return Tarnel.GetGameRulesParam('hidden')", ""},
	    {"Tarnel.SetGameRulesParam('z\\0tail', 2); return Tarnel.GetGameRulesParam('z')", "2"},
	    {"Tarnel.SetUnitRulesParam(" + u + ", 't', 3); return Tarnel.SetUnitRulesParam(" + u + ", 't', {})",
	     "error: Incorrect arguments to SetUnitRulesParam()"},
	    {"return Tarnel.GetUnitRulesParam(" + u + ", 't')", ""},
	    {"Tarnel.SetGameRulesParam('g', 4); Tarnel.SetGameRulesParam('g'); return Tarnel.GetGameRulesParam('g')", ""},
	    {"return Tarnel.SetTeamRulesParam('x', 'n', 1)", "error: SetTeamRulesParam(): Bad teamID"},
	    {"return Tarnel.SetTeamRulesParam(9, 'n', 1)", "error: SetTeamRulesParam(): Bad teamID: 9"},
	    {"return Tarnel.GetTeamRulesParam(9, 'n')", "error: Bad teamID in GetTeamRulesParam\n"},
	    {"local ok, message = pcall(Tarnel.SetGameRulesParam, 'inf', 1/0); return ok, message, Tarnel.GetGameRulesParams().inf",
	     "false\tbad argument #2 to '?' (number expected, got +-Inf (check your code for div0))\tnil"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_EQ(unit->modParams.find("r")->second.los, 1 | 16);
	EXPECT_EQ(CSplitLuaHandle::gameParams.count("inf"), 0u) << "a refused number creates no entry";

	// a caller without control of the unit changes nothing, silently
	Access(2, 1, 2);
	EXPECT_EQ(Run("Tarnel.SetUnitRulesParam(" + u + ", 'r', 9)"), "");
	EXPECT_EQ(std::get<float>(unit->modParams.find("r")->second.value), 1.0f);
}

TEST_F(CLuaRulesParamsTest, SavedParametersKeepTheirLayoutAndSlotOrder)
{
	LuaRulesParams::Param param;
	param.los = 1;
	param.value = 5.0f;
	std::stringstream stream;
	creg::COutputStreamSerializer().SavePackage(&stream, &param, &LuaRulesParams::Param::creg_class);
	const std::string bytes = stream.str();
	// Numbers are written as variable-length integers (seven bits a byte, low first) of their
	// bits: los 1, the alternative index 1, then the float 5 by its bit pattern 0x40A00000.
	const std::string expected("\x01\x01\x80\x80\x80\x85\x04", 7);
	const std::string::size_type at = bytes.find(expected);
	ASSERT_NE(at, std::string::npos) << "los, the alternative index and the float, in that order";

	// a package naming an alternative the type lacks is damaged
	std::string damaged = bytes;
	damaged[at + 1] = '\x03';
	std::istringstream in(damaged);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	EXPECT_THROW(creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass), content_error);

	LuaRulesParams::Params& params = teamHandler.Team(1)->modParams;
	for (const char* name : {"a", "bb", "ccc", "dddd", "eeeee", "f", "gg"})
		params[name].value = std::string(name);
	params.erase("ccc");
	params["h"].value = true;
	std::vector<std::string> before;
	for (const auto& [name, p] : params)
		before.push_back(name);
	std::stringstream saved;
	creg::COutputStreamSerializer().SavePackage(&saved, &teamHandler, &CTeamHandler::creg_class);
	creg::CInputStreamSerializer().LoadPackage(&saved, root, rootClass);
	ASSERT_EQ(rootClass, &CTeamHandler::creg_class);
	const CTeamHandler* loaded = static_cast<CTeamHandler*>(root);
	std::vector<std::string> after;
	for (const auto& [name, p] : loaded->Team(1)->modParams)
		after.push_back(name);
	EXPECT_EQ(after, before);
	EXPECT_EQ(loaded->Team(1)->modParams.find("h")->second.value, params.find("h")->second.value);
	rootClass->DeleteInstance(root);
}
