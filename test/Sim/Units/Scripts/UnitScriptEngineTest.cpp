// The unit-script engine and factory: the animation list across a frame's
// deliveries, the checksum the sync check receives, which script a unit's
// definition gets, and the reload of a unit type's COB scripts.
#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Scripts/PieceFixture.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "System/Sync/SyncChecker.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {
// Counts how often the script was told that an animation ended, from the calls it recorded.
int FinishedCalls(const CRecordingUnitScript& s)
{
	return static_cast<int>(std::count_if(s.calls.begin(), s.calls.end(),
	                                      [](const CRecordingUnitScript::Call& c) { return c.name == "AnimFinished"; }));
}

std::string CobBytes(const SCobWriter& w)
{
	// The string is built from the iterator range, so zero bytes inside the COB data do not cut it
	// short.
	const std::vector<std::uint8_t> bytes = w.Bytes();
	return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(CPieceFixture, AFinishedScriptIsToldThenDroppedAndNeverToldTwice)
{
	CActingScript other;
	other.pieces = script.pieces;
	// At speed 60 a distance of 1 is covered within a single frame, so both moves end in the same
	// Frame call.
	script.Move(1, 0, 60.0f, 1.0f);
	other.Move(1, 2, 60.0f, 1.0f);
	ASSERT_TRUE(script.NeedsWait(CUnitScript::AnimMove, 1, 0));
	ASSERT_TRUE(other.NeedsWait(CUnitScript::AnimMove, 1, 2));
	// The order matters: the script in front is told and dropped first, and only then does other's
	// callback animate it again.
	ASSERT_EQ(unitScriptEngine->animating, (std::vector<CUnitScript*>{&script, &other}));

	bool listedWhenTold = false;
	// The list is read inside the callback because by the end of the frame the script has been
	// dropped and added again, which would hide whether it was still listed when told.
	script.onFinished = [&] { listedWhenTold = unitScriptEngine->animating.front() == &script; };
	// Dropped before `other` is told, the first script is animated again by other's call-in and
	// so comes back behind it in the same delivery loop: it must not report its end again.
	other.onFinished = [&] { script.Move(0, 1, 1.0f, 5.0f); };
	Frame();
	EXPECT_TRUE(listedWhenTold);
	EXPECT_EQ(FinishedCalls(script), 1);
	EXPECT_EQ(FinishedCalls(other), 1);
	// Only the new move, at speed 1 towards 5, is still running, so its script is the one left in
	// the list.
	EXPECT_EQ(unitScriptEngine->animating, std::vector<CUnitScript*>{&script});
	// The move is unfinished, so the script is taken off by hand to leave no pointer to it in the
	// engine.
	script.anims.clear();
	unitScriptEngine->RemoveInstance(&script);
}

TEST_F(CPieceFixture, TheSyncCheckReceivesTheFoldOfTheListedChecksums)
{
	CRecordingUnitScript other;
	other.pieces = script.pieces;
	script.Turn(1, 1, 1.0f, 3.0f);
	other.Spin(0, 2, 2.0f, 0.5f);
	// Works out the expected value apart from the engine. The checksum is split low byte first, so
	// the hash input is the same on any host, and the low 32 bits of the hash are mixed into h.
	// Since h enters the mix through shifts, the result depends on the order of the list.
	const auto fold = [](std::uint32_t h, std::uint32_t c) {
		const unsigned char b[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
		                            static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
		const auto t = static_cast<std::uint32_t>(XXH3_64bits_withSeed(b, 4, 0));
		return h ^ (t + 0x9E3779B9u + (h << 6) + (h >> 2));
	};
	for (int frame = 0; frame < 3; ++frame) {
		// Starting a new frame here limits the checksum to what this one Frame call feeds in.
		CSyncChecker::NewFrame();
		Frame();
		const std::uint32_t got = CSyncChecker::g_checksum;
		std::uint32_t h = 0;
		for (const CUnitScript* s : unitScriptEngine->animating)
			h = fold(h, s->checksum);
		// The checker keeps a running checksum, not the raw value, so h is passed through a fresh
		// frame of its own. The two results are expected to match when Frame synced exactly this
		// value.
		CSyncChecker::NewFrame();
		CSyncChecker::Sync(h);
		EXPECT_EQ(got, CSyncChecker::g_checksum) << "frame " << frame;
	}
	// The second script is a local, so the engine's list is emptied before the pointer to it
	// dangles.
	script.anims.clear();
	other.anims.clear();
	unitScriptEngine->animating.clear();
}

TEST(UnitScriptFactoryTest, OnlyLoadableCobFilesGiveCobScripts)
{
	CScopedDataDirs dataDirs{1};
	SCobWriter w;
	w.Func("Create", {0x10065000});
	// The extension in capitals must still be recognised as a COB script.
	dataDirs.Write(0, "scripts/tank.COB", CobBytes(w));
	CUnitScriptEngine::InitStatic();
	CUnitScriptFactory::InitStatic();

	UnitDef def;
	def.name = "x";
	CUnit unit;
	unit.unitDef = &def;
	// The Lua, BOS and empty names quietly give the null script. The last path looks like a COB
	// script but has no file behind it, so it gives the null script and an error naming path and
	// unit.
	const struct {
		const char* path;
		bool cob;
		const char* log;
	} cases[] = {
	    {"scripts/tank.COB", true, ""},
	    {"scripts/x.lua", false, ""},
	    {"scripts/x.bos", false, ""},
	    {"", false, ""},
	    {"scripts/x.cob", false, "[UnitScriptFactory::CreateScript] could not load COB script \"scripts/x.cob\" for unit \"x\""},
	};
	for (const auto& c : cases) {
		def.scriptName = c.path;
		// A capture per case keeps an earlier case's message out of this one's text.
		CLogCapture log;
		unit.script = CUnitScriptFactory::CreateScript(&unit, &def);
		EXPECT_EQ(dynamic_cast<CCobInstance*>(unit.script) != nullptr, c.cob) << c.path;
		EXPECT_EQ(unit.script->IsNullScript(), !c.cob) << c.path;
		const std::string text = log.AllText();
		if (*c.log == '\0')
			EXPECT_EQ(text, "") << c.path;
		else
			EXPECT_NE(text.find(c.log), std::string::npos) << text;
		// Each script is destroyed before the next case creates another for the same unit.
		unit.DeleteScript();
	}
	CUnitScriptFactory::KillStatic();
	CUnitScriptEngine::KillStatic();
}

namespace {
// Runs the script engine inside the unit world. It starts after the world is set up and stops
// before the world goes.
class CScriptReloadTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		CUnitScriptEngine::InitStatic();
	}
	void TearDown() override
	{
		// Scripts are deleted while the engine still exists, so none outlives it.
		for (CUnit* u : unitHandler->GetActiveUnits())
			u->DeleteScript();
		CUnitScriptEngine::KillStatic();
		CUnitWorldTest::TearDown();
	}
};
} // namespace

TEST_F(CScriptReloadTest, ReloadingGivesOnlyTheTypesCobUnitsAFreshScript)
{
	CScopedDataDirs dataDirs{1};
	SCobWriter w;
	w.staticVars = 1;
	w.Func("Create", {0x10065000});
	dataDirs.Write(0, "scripts/tank.cob", CobBytes(w));
	CUnit* units[5] = {};
	for (int i = 0; i < 5; ++i)
		units[i] = Spawn("tank", 200.0f + 40.0f * static_cast<float>(i), 300.0f, 0);
	const UnitDef* def = units[0]->unitDef;
	// Set only after spawning, so the units begin with the world's recording scripts and the test
	// hands out COB scripts itself.
	const_cast<UnitDef*>(def)->scriptName = "scripts/tank.cob";

	EXPECT_EQ(unitScriptEngine->animating.size(), 0u);
	CLogCapture log;
	// No COB file has been loaded under this name yet, so the reload has nothing to replace and
	// only logs.
	unitScriptEngine->ReloadScripts(def);
	EXPECT_NE(log.AllText().find("[UnitScriptEngine::ReloadScripts] unknown COB script for unit"), std::string::npos);

	CCobFile* file = cobFileHandler->GetCobFile(def->scriptName);
	ASSERT_NE(file, nullptr);
	for (int i = 0; i < 3; ++i) {
		units[i]->DeleteScript();
		units[i]->script = CUnitScriptFactory::CreateCOBScript(units[i], file);
		// Marks the old scripts: a reloaded one starts from 0, so a surviving 42 would betray a
		// script that was not replaced.
		static_cast<CCobInstance*>(units[i]->script)->staticVars[0] = 42;
	}
	// Unit 3 is left with the null script and unit 4 with its recording script; the reload must
	// pass over both.
	units[3]->DeleteScript();
	CUnitScript* recording = units[4]->script;

	// The file gains a function; the reloaded scripts know it and start with fresh statics.
	w.Func("Killed", {0x10065000});
	dataDirs.Write(0, "scripts/tank.cob", CobBytes(w));
	log.Clear();
	unitScriptEngine->ReloadScripts(def);
	EXPECT_NE(log.AllText().find("[UnitScriptEngine::ReloadScripts] reloaded COB scripts for 3 units"),
	          std::string::npos)
	    << log.AllText();
	for (int i = 0; i < 3; ++i) {
		const auto* cob = dynamic_cast<const CCobInstance*>(units[i]->script);
		ASSERT_NE(cob, nullptr);
		EXPECT_EQ(cob->staticVars[0], 0);
		// Create is function 0 and the added Killed is 1, an index the old file did not have, so
		// the script must be using the new file.
		EXPECT_EQ(cob->GetFunctionId("Killed"), 1);
	}
	EXPECT_TRUE(units[3]->script->IsNullScript());
	EXPECT_EQ(units[4]->script, recording);

	// A unit whose script is running keeps it.
	{
		const CUnitScript::SRunning running(units[0]->script);
		CUnitScript* before = units[0]->script;
		static_cast<CCobInstance*>(before)->staticVars[0] = 5;
		unitScriptEngine->ReloadScripts(def);
		// The static is checked and not the pointer, since a fresh script could be built at the
		// same address. A replaced script would read 0.
		EXPECT_EQ(static_cast<CCobInstance*>(units[0]->script)->staticVars[0], 5);
	}
}
