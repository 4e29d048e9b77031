// Palette indices and the custom palette of the unsynced API, and the run-time log
// sections, over the synced API's small unit world: which palette ids the two object
// kinds take (only the low 16 bits of a unit's, a feature's unchecked), the reset to
// the team colour, and section levels set and read back.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Sim/Features/Feature.h"
#include "Sim/Teams/CustomColorPalette.h"
#include "Sim/Units/Unit.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class LuaUnsyncedPaletteTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		handle.reset();
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		unit = Spawn("tank", 100, 100, 2);
		feature = Place("rock", 300, 300, 2);
		Run("U = " + std::to_string(unit->id) + " F = " + std::to_string(feature->id));
		// A player's widget: palette functions take any object whoever owns or sees it.
		luaContextData& d = handle->Context();
		d.synced = false;
		d.ctrlTeam = 0;
		d.fullCtrl = false;
		d.readAllyTeam = 0;
		d.fullRead = false;
		d.readTeam = 0;
	}

	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	CUnit* unit = nullptr;
	CFeature* feature = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedPaletteTest, PaletteIdsOfUnitsAndFeatures)
{
	const std::string badId = "error: [ParsePalette] paletteID has to be [0; 1792)\n";
	struct Case {
		const char* id;
		const char* unitResult;
		const char* unitRead;
		const char* featureRead;
	};
	const Case cases[] = {
	    {"5", "", "5", "5"},
	    {"0", "", "0", "0"},
	    {"1791", "", "1791", "1791"},
	    {"65536 + 5", "", "5", "1791"},
	    {"1792", badId.c_str(), "5", "1791"},
	    {"-1", badId.c_str(), "5", "1791"},
	    {"nil", "", "nil", "nil"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.id);
		EXPECT_EQ(Run(std::string("Tarnel.SetUnitPaletteIndex(U, ") + c.id + ")"), c.unitResult);
		EXPECT_EQ(Run("return tostring(Tarnel.GetUnitPaletteIndex(U))"), c.unitRead);
		// A feature's id past the palette is passed over without a word.
		EXPECT_EQ(Run(std::string("Tarnel.SetFeaturePaletteIndex(F, ") + c.id + ")"), "");
		EXPECT_EQ(Run("return tostring(Tarnel.GetFeaturePaletteIndex(F))"), c.featureRead);
	}
	// A reset shows the object's team colour.
	EXPECT_EQ(unit->paletteIndex, 2);
	EXPECT_EQ(feature->paletteIndex, 2);
	for (const char* call : {"Tarnel.GetUnitPaletteIndex(99999)", "Tarnel.GetFeaturePaletteIndex(-1)",
	                         "Tarnel.SetUnitPaletteIndex(99999, 1792)", "Tarnel.SetFeaturePaletteIndex(-1, 1)"})
		EXPECT_EQ(Run(std::string("return ") + call), "") << call;
	EXPECT_TRUE(Run("Tarnel.SetUnitPaletteIndex('x')").starts_with("error: bad argument #1"));
}

TEST_F(LuaUnsyncedPaletteTest, CustomColoursClampAndReadBackWithoutAlpha)
{
	customColorPalette.Init();
	EXPECT_EQ(Run("Tarnel.SetCustomPaletteColor(7, 2, -1, 0.5) return Tarnel.GetCustomPaletteColor(7)"), "1\t0\t0.5");
	EXPECT_EQ(customColorPalette.GetColor(7).w, 1.0f);
	EXPECT_EQ(Run("return Tarnel.SetCustomPaletteColor(1792, 1, 1, 1)"),
	          "error: [ParsePalette] paletteID has to be [0; 1792)\n");
	EXPECT_TRUE(Run("return Tarnel.SetCustomPaletteColor(1, 0/0, 1, 1)").starts_with("error: bad argument #2"));
}

TEST_F(LuaUnsyncedPaletteTest, LogSectionsTakeTheirLevelAndFallBackNever)
{
	EXPECT_EQ(Run("Tarnel.SetLogSectionFilterLevel('paletteTest', 'warning')"), "");
	EXPECT_EQ(Run("return Tarnel.GetLogSections().paletteTest"), std::to_string(LOG_LEVEL_WARNING));
	EXPECT_EQ(Run("Tarnel.SetLogSectionFilterLevel('paletteTest', 20)"), "");
	EXPECT_EQ(Run("return Tarnel.GetLogSections().paletteTest"), "20");
	EXPECT_EQ(Run("Tarnel.SetLogSectionFilterLevel('paletteTest', 'loud')"),
	          "error: Incorrect arguments to Tarnel.SetLogSectionFilterLevel(logsection, loglevel)");
	// Neither a name of 1,024 bytes or more (past the limits) nor the empty one (the default
	// section's own) sets the default section's level.
	const int defaultLevel = log_filter_section_getMinLevel(LOG_SECTION_DEFAULT);
	CLogCapture log;
	for (const char* name : {"string.rep('s', 1024)", "''"}) {
		EXPECT_EQ(Run(std::string("Tarnel.SetLogSectionFilterLevel(") + name + ", 'fatal')"), "") << name;
		EXPECT_EQ(log_filter_section_getMinLevel(LOG_SECTION_DEFAULT), defaultLevel) << name;
	}
	EXPECT_NE(log.AllText().find("[SetLogSectionFilterLevel] the default log section"), std::string::npos);
}
