// The skirmish AIs this process hosts, end to end through the engine's C
// interface and a recording AI library: creation and destruction, which AIs
// hear of which unit events, the kill protocol, and the callback table each AI
// is handed. The recording library appends "handleEvent <ai> <topic>" and the
// first int of the event's record to a file.
#include "ExternalAI/AICommands.h"
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/Interface/AISEvents.h"
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "ExternalAI/SkirmishAIWrapper.h"
#include "LuaHosting/EventHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Command.h"
#include "RecordingEngineOutHandler.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Serializer.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// An AI library is built against this layout and calls through the table by offset, so a slot that
// moves makes it call another function. 4720 bytes are 590 pointers of 8 bytes, which makes slot
// 589 the last.
static_assert(sizeof(SSkirmishAICallback) == 4720);
static_assert(offsetof(SSkirmishAICallback, Engine_executeCommand) == 8);
static_assert(offsetof(SSkirmishAICallback, SkirmishAI_getTeamId) == 8 * 17);
static_assert(offsetof(SSkirmishAICallback, Debug_GraphDrawer_isEnabled) == 8 * 589);
// Unit commands start with this header of four ints, so it sets where the members after it lie:
// one more int gives 20 bytes, one pointer 24.
static_assert(sizeof(SUnitCommandHeader) == 16);
static_assert(sizeof(SSkirmishAIRawCommand) == 40 && offsetof(SSkirmishAIRawCommand, params) == 32);
static_assert(sizeof(SCreateSplineFigureDrawerCommand) == 56);
static_assert(sizeof(SBuildUnitCommand) == 40 && offsetof(SBuildUnitCommand, facing) == 32);
static_assert(sizeof(SCustomUnitCommand) == 40);
static_assert(sizeof(SIntUnitCommand) == 20 && sizeof(SPositionUnitCommand) == 24 && sizeof(SAreaUnitCommand) == 32);
// The id at the start takes 4 bytes, and padding brings the callback pointer to offset 8. The
// recording library relies on that leading int when it logs an event's data.
static_assert(sizeof(SInitEvent) == 24 && offsetof(SInitEvent, callback) == 8 && offsetof(SInitEvent, savedGame) == 16);
static_assert(sizeof(SUnitDamagedEvent) == 32 && sizeof(SEnemyDamagedEvent) == 32);

/// A saved game's root that holds the handler in place, as the game's package does.
struct SEngineOutSaveRoot {
	CR_DECLARE_STRUCT(SEngineOutSaveRoot)
	int unused = 0;
	void Serialize(creg::ISerializer* s)
	{
		// Writes the members of the handler in place and, on loading, reads them back into the
		// handler then in place, so a load makes no second one.
		s->SerializeObjectInstance(CEngineOutHandler::GetInstance(), &CEngineOutHandler::creg_class);
	}
};
CR_BIND(SEngineOutSaveRoot)
CR_REG_METADATA(SEngineOutSaveRoot, (CR_MEMBER(unused), CR_SERIALIZER(Serialize)))

namespace {
// A unit world whose data directory holds the real C interface and three AIs: Rec, which records
// its calls, Gone, which has no library file, and Opt, which serves for its option defaults. Tests
// add AIs, cause events and compare what the recorder wrote.
class SkirmishAIEventsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		// The recorder looks the variable up at each call and writes nothing without it, so it
		// must be set before the first AI is created.
		setenv("TARNEL_TEST_AI_RECORD", recordFile.c_str(), 1);
		const std::string interfaceDir = dirs.Dir(0) + "AI/Interfaces/C/0.1/";
		std::filesystem::create_directories(interfaceDir);
		std::filesystem::copy_file(C_AI_INTERFACE_INFO, interfaceDir + "InterfaceInfo.lua");
		std::filesystem::copy_file(C_AI_INTERFACE, interfaceDir + "libAIInterface.so");
		dirs.Write(0, "AI/Skirmish/Rec/1.0/AIInfo.lua",
		           "return {{key='shortName', value='Rec'}, {key='version', value='1.0'},"
		           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}");
		std::filesystem::copy_file(TEST_RECORDING_AI, dirs.Dir(0) + "AI/Skirmish/Rec/1.0/libSkirmishAI.so");
		// an installed AI whose library file is missing
		dirs.Write(0, "AI/Skirmish/Gone/1.0/AIInfo.lua",
		           "return {{key='shortName', value='Gone'}, {key='version', value='1.0'},"
		           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}");
		dirs.Write(0, "AI/Skirmish/Opt/1.0/AIInfo.lua",
		           "return {{key='shortName', value='Opt'}, {key='version', value='1.0'},"
		           "{key='interfaceShortName', value='C'}, {key='interfaceVersion', value='0.1'}}");
		dirs.Write(0, "AI/Skirmish/Opt/1.0/AIOptions.lua",
		           "return {{key = 'ratio', type = 'number', def = 1.5}, {key = 'kept', type = 'string', def = 'd'},"
		           "{key = 'part', type = 'section'}}");
		skirmishAIHandler.ResetState();
		// AddAI names player 0 as host, so this is what makes those AIs local to this process.
		gu->myPlayerNum = 0;
	}
	void TearDown() override
	{
		// Destroy releases the remaining AIs by calling into their libraries, so it must run
		// before the roster is emptied and the library manager is killed.
		CEngineOutHandler::Destroy();
		skirmishAIHandler.ResetState();
		AILibraryManager::GetInstance(false)->Kill();
		CUnitWorldTest::TearDown();
	}

	/// An AI of this host on the team, created as the game does; returns its id.
	size_t AddAI(int team, const std::string& shortName = "Rec", bool savedGame = false)
	{
		SkirmishAIData ai;
		ai.team = team;
		ai.hostPlayer = 0;
		ai.shortName = shortName;
		// Each test gets a new fixture and so counts from 0, which is why some tests can spell out
		// ids such as "release 0".
		const size_t id = nextId++;
		// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
		// returns a value.
		EXPECT_TRUE(skirmishAIHandler.AddSkirmishAI(ai, id));
		CEngineOutHandler::GetInstance()->CreateSkirmishAI(id, savedGame);
		return id;
	}
	// Reads the record file and deletes it, so each call sees just the lines written since the one
	// before. When nothing was recorded there is no file and the result is empty. The recorder
	// reopens the file for each line, so deleting it between calls loses nothing.
	std::vector<std::string> TakeRecords()
	{
		std::vector<std::string> lines;
		std::ifstream in(recordFile);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		in.close();
		std::filesystem::remove(recordFile);
		return lines;
	}
	/// The "ai topic first-int" triples of the events recorded since the last look.
	std::vector<std::string> TakeEvents()
	{
		std::vector<std::string> events;
		const std::vector<std::string> lines = TakeRecords();
		for (size_t i = 0; i < lines.size(); ++i) {
			// Lines of the entry points init and release are no events and are passed over.
			if (lines[i].rfind("handleEvent ", 0) != 0)
				continue;
			// 12 is the length of "handleEvent ". With the lines "handleEvent 0 5" and "data 12"
			// the entry becomes "0 5 12"; an event without a data line keeps two numbers.
			std::string e = lines[i].substr(12);
			if (i + 1 < lines.size() && lines[i + 1].rfind("data ", 0) == 0)
				e += " " + lines[i + 1].substr(5);
			events.push_back(e);
		}
		return events;
	}

	CScopedDataDirs dirs{1};
	// Must stay above recordFile, whose initialiser asks it for the path: members are initialised
	// in the order of their declaration.
	CTempDir recordDir;
	const std::string recordFile = recordDir.Path("record.txt");
	size_t nextId = 0;

private:
	// As members these outlive TearDown, where the recorder still reads its variable while AIs are
	// released.
	const CScopedEnvironment environment{"TARNEL_TEST_AI_RECORD"};
	const CScopedEnvironment failure{"TARNEL_TEST_AI_FAIL"};
};

// Builds the text that TakeEvents yields for an event with data, so expected and recorded events
// compare as strings.
std::string Event(size_t ai, int topic, int first)
{
	return std::to_string(ai) + " " + std::to_string(topic) + " " + std::to_string(first);
}
} // namespace

TEST_F(SkirmishAIEventsTest, AnAIMadeInTheGameHearsTheFrameBeforeTheUnitsALoadedOneNoUnits)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 1);
	gs->frameNum = 12;
	const size_t made = AddAI(1);
	// The trailing 1 says that the library was handed a callback table that is not null.
	EXPECT_EQ(TakeRecords().front(), "init " + std::to_string(made) + " 1");
	// (the records were taken: the events of the second AI alone follow)
	const size_t loaded = AddAI(1, "Rec", true);
	// The unit stands on team 1 as before, yet the AI created as part of a saved game gets init
	// and the frame and no unit events.
	const std::vector<std::string> events = TakeEvents();
	EXPECT_EQ(events,
	          (std::vector<std::string>{Event(loaded, EVENT_INIT, int(loaded)), Event(loaded, EVENT_UPDATE, 12)}));
	(void)own;
}

TEST_F(SkirmishAIEventsTest, CreationSendsInitThenUpdateThenTheTeamsUnits)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 1);
	// The last argument leaves the unit under construction, so the AI hears that it was created
	// but not that it was finished.
	const CUnit* building = Spawn("tank", 240.0f, 200.0f, 1, 0, true);
	gs->frameNum = 5;
	const size_t ai = AddAI(1);
	// The whole list is compared, so the order counts too: init carries the AI's id, update the
	// current frame 5, and each unit's events stay together.
	EXPECT_EQ(TakeEvents(),
	          (std::vector<std::string>{Event(ai, EVENT_INIT, int(ai)), Event(ai, EVENT_UPDATE, 5),
	                                    Event(ai, EVENT_UNIT_CREATED, own->id), Event(ai, EVENT_UNIT_FINISHED, own->id),
	                                    Event(ai, EVENT_UNIT_CREATED, building->id)}));
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(ai), -1);
}

TEST_F(SkirmishAIEventsTest, EnemiesAreSeenOnlyInSightUnlessTheAICheatsForItsEvents)
{
	// Both AIs play team 0, so team and sight are the same for them and the cheats are the one
	// difference.
	const size_t honest = AddAI(0);
	const size_t cheater = AddAI(0);
	skirmishAiCallback_Cheats_setEnabled(int(cheater), true);
	skirmishAiCallback_Cheats_setEventsEnabled(int(cheater), true);
	TakeRecords();

	// Team 0 has no unit of its own here, so nothing gives it sight of this one.
	const CUnit* hidden = Spawn("tank", 900.0f, 900.0f, 2);
	const CUnit* ally = Spawn("tank", 300.0f, 300.0f, 1);
	const std::vector<std::string> events = TakeEvents();
	EXPECT_EQ(events, (std::vector<std::string>{Event(cheater, EVENT_ENEMY_CREATED, hidden->id),
	                                            Event(cheater, EVENT_ENEMY_FINISHED, hidden->id)}))
	    << "the ally's unit is no enemy, the hidden one reaches the cheater only";
	(void)honest, (void)ally;
}

TEST_F(SkirmishAIEventsTest, TheSimulationsEventsForTheAIsReachTheUnitsTeamThroughTheHandlerInPlaceOnce)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 1);
	const CUnit* other = Spawn("tank", 600.0f, 200.0f, 2);
	const size_t ai = AddAI(1);
	TakeRecords();
	eventHandler.SkirmishAIUnitIdle(own);
	eventHandler.SkirmishAIUnitMoveFailed(own);
	// This unit belongs to team 2, which has no AI, so of the three calls two events arrive.
	eventHandler.SkirmishAIUnitIdle(other);
	EXPECT_EQ(TakeEvents(), (std::vector<std::string>{Event(ai, EVENT_UNIT_IDLE, own->id),
	                                                  Event(ai, EVENT_UNIT_MOVE_FAILED, own->id)}))
	    << "the AIs of the unit's team alone";

	// A double put in place hears them instead; the handler it replaced keeps its client on the
	// bus but passes nothing on.
	CRecordingEngineOutHandler standIn;
	// Swaps the instance without releasing the AI of the replaced handler, which lives on and
	// could still record if that handler passed events along.
	CEngineOutHandler::Create(&standIn);
	eventHandler.SkirmishAIUnitIdle(own);
	ASSERT_EQ(standIn.events.size(), 1u);
	EXPECT_EQ(standIn.events[0].unitID, own->id);
	EXPECT_TRUE(TakeEvents().empty()) << "not twice";
	// The double is a local of this test, so it has to be out of place before the test returns and
	// TearDown uses the handler.
	CEngineOutHandler::Destroy();
	eventHandler.SkirmishAIUnitIdle(own);
	EXPECT_EQ(standIn.events.size(), 1u) << "the double is out of place after Destroy";
	EXPECT_TRUE(TakeEvents().empty()) << "nobody is in place";
	// the process's handler again, for the teardown to release its AI
	CEngineOutHandler::Create();
}

TEST_F(SkirmishAIEventsTest, AKilledAIHearsOnlyItsReleaseWithTheReason)
{
	const size_t ai = AddAI(0);
	TakeRecords();
	// Two reasons in a row: the later 4 must not overwrite the 3, which is the number the release
	// event carries below.
	skirmishAIHandler.SetLocalKillFlag(ai, 3);
	skirmishAIHandler.SetLocalKillFlag(ai, 4);
	// The unit joins the AI's own team, so an AI that was not marked would hear of it.
	Spawn("tank", 200.0f, 200.0f, 0);
	EXPECT_TRUE(TakeEvents().empty());

	CEngineOutHandler::GetInstance()->DestroySkirmishAI(ai);
	EXPECT_EQ(TakeRecords(), (std::vector<std::string>{"handleEvent 0 2", "data 3", "release 0"}))
	    << "the first reason stays";
}

TEST_F(SkirmishAIEventsTest, AnAIWithoutALibraryGetsNeitherInitNorReleaseAndDidNotLoad)
{
	// installed, but its library file is missing: no team idles behind a stand-in
	const size_t ai = AddAI(0, "Gone");
	// The flag is set during creation itself: 5 is also what a failed init leaves.
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(ai), 5);
	Spawn("tank", 200.0f, 200.0f, 0);
	CEngineOutHandler::GetInstance()->DestroySkirmishAI(ai);
	EXPECT_TRUE(TakeRecords().empty());

	// a name the start script gave that leads out of the AI directories loads nothing
	const size_t escaping = AddAI(0, "../../x");
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(escaping), 5);
	EXPECT_TRUE(TakeRecords().empty());
}

TEST_F(SkirmishAIEventsTest, AFailedInitKillsTheAIAndTheGameGoesOn)
{
	struct Case {
		const char* fail;
		std::string logged;
		// Whether the library's release function is still called. It is owed once init has
		// answered 0, even if the init event then failed.
		bool releaseEntryPoint;
	} const cases[] = {
	    {"init", "Error: Failed to initialize an AI for team 1 (ID: 0), error: 1", false},
	    {"initEvent", "Error: [AIWrapper::SendInitEvent][AI=1 team=1] error 1 handling EVENT_INIT", true},
	};
	// The order of the cases is fixed by the logged texts: ids count on from 0, so the first case
	// names ID 0 and the second AI=1.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.fail);
		// Read by the recorder at each call and compared as a whole word, so "init" does not make
		// the init event fail as well.
		setenv("TARNEL_TEST_AI_FAIL", c.fail, 1);
		CLogCapture log;
		const size_t ai = AddAI(1);
		EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(ai), 5);
		const std::vector<std::string> texts = log.Texts();
		// Looks for the one line instead of comparing the whole log, so other lines logged during
		// creation do not matter.
		EXPECT_NE(std::find(texts.begin(), texts.end(), c.logged), texts.end());
		// Drops what creation recorded; the comparison below then covers just the spawn on the
		// AI's own team, which must stay unheard, and the destruction.
		TakeRecords();
		Spawn("tank", 200.0f, 200.0f, 1);
		CEngineOutHandler::GetInstance()->DestroySkirmishAI(ai);
		// no release event (never initialised); the entry point only after a good init
		const std::vector<std::string> expected = c.releaseEntryPoint
		                                              ? std::vector<std::string>{"release " + std::to_string(ai)}
		                                              : std::vector<std::string>{};
		EXPECT_EQ(TakeRecords(), expected);
	}
}

TEST_F(SkirmishAIEventsTest, DestroyReleasesTheAIsLastFirst)
{
	AddAI(0);
	AddAI(1);
	AddAI(2);
	TakeRecords();
	// Releases the AIs without a DestroySkirmishAI for each; ids 0, 1 and 2 must come out in
	// reverse.
	CEngineOutHandler::Destroy();
	std::vector<std::string> releases;
	for (const std::string& line : TakeRecords()) {
		if (line.rfind("release", 0) == 0)
			releases.push_back(line);
	}
	EXPECT_EQ(releases, (std::vector<std::string>{"release 2", "release 1", "release 0"}));
	// GetInstance still answers after Destroy, with a handler that holds no AI.
	EXPECT_FALSE(CEngineOutHandler::GetInstance()->HasActiveAIs());
}

TEST_F(SkirmishAIEventsTest, LuaMessagesReachTheTeamsAIsOrAll)
{
	// The entry is a marker: with no AI to ask, the call answers false and must leave the caller's
	// list as it was.
	std::vector<const char*> out = {"kept"};
	EXPECT_FALSE(CEngineOutHandler::GetInstance()->SendLuaMessages(-1, "hi", out));
	EXPECT_EQ(out.size(), 1u);

	AddAI(0);
	AddAI(1);
	AddAI(1);
	// Team -1 addresses the AIs of all teams. Three AIs give three entries, not four, so the
	// list's old length does not add to the answers.
	EXPECT_TRUE(CEngineOutHandler::GetInstance()->SendLuaMessages(-1, "hi", out));
	ASSERT_EQ(out.size(), 3u);
	// The recorder handles this event like the others and gives no answer, which comes out as an
	// empty string and not as null.
	EXPECT_STREQ(out[1], "");
	EXPECT_STREQ(out[2], "");
	EXPECT_FALSE(CEngineOutHandler::GetInstance()->SendLuaMessages(2, "hi", out));
	EXPECT_TRUE(CEngineOutHandler::GetInstance()->SendLuaMessages(1, "hi", out));
	// Team 1 has two AIs, so the list shrinks from the three entries of the call to all.
	EXPECT_EQ(out.size(), 2u);
}

TEST_F(SkirmishAIEventsTest, EachAIHasItsOwnTableBoundToItsTeamUntilReleased)
{
	const size_t a = AddAI(0);
	const size_t b = AddAI(2);
	CEngineOutHandler& eoh = *CEngineOutHandler::GetInstance();
	// The pointer is kept and used again after the AI is destroyed, so the table must outlast its
	// AI.
	const SSkirmishAICallback* tableA = skirmishAiCallback_GetInstance(&eoh.GetSkirmishAI(a));
	const SSkirmishAICallback* tableB = skirmishAiCallback_GetInstance(&eoh.GetSkirmishAI(b));
	ASSERT_NE(tableA, tableB);
	EXPECT_EQ(tableA->SkirmishAI_getTeamId(int(a)), 0);
	EXPECT_EQ(tableB->SkirmishAI_getTeamId(int(b)), 2);
	EXPECT_EQ(tableA->reserved57, nullptr);
	EXPECT_EQ(tableA->reserved531, nullptr);
	// every offered slot holds its function
#define EXPECT_SLOT(number, result, name, parameters) EXPECT_NE(tableA->name, nullptr) << #name;
// A slot that is listed but not offered must be null, so that an AI can test for it before
// calling.
#define SKIP_SLOT(number, name) EXPECT_EQ(tableA->name, nullptr) << #name;
#define SKIP_RESERVED(number)
	// Expands one check for each slot in the shared list, so a slot added there is covered without
	// a change here.
	SKIRMISH_AI_CALLBACK_SLOTS(EXPECT_SLOT, SKIP_SLOT, SKIP_RESERVED)
#undef EXPECT_SLOT
#undef SKIP_SLOT
#undef SKIP_RESERVED

	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	float pos[3] = {1.0f, 2.0f, 3.0f};
	// The header names the unit first; the position follows as a pointer to three floats, so the
	// array must live until the call returns.
	SPositionUnitCommand move = {{own->id, 0, 0, 1000}, pos};
	// Blocks the orders of this one AI: the valid move below is then refused with -2, while its
	// queries go on.
	skirmishAiCallback_BlockOrders(&eoh.GetSkirmishAI(a));
	EXPECT_EQ(tableA->Engine_handleCommand(int(a), -1, 7, COMMAND_UNIT_MOVE, &move), -2);
	EXPECT_EQ(tableA->Game_getCurrentFrame(int(a)), gs->frameNum) << "queries still answer";

	eoh.DestroySkirmishAI(a);
	// Released, the slot is bound to no team, and the old table answers with the failure value -1.
	EXPECT_EQ(tableA->SkirmishAI_getTeamId(int(a)), -1);
}

TEST_F(SkirmishAIEventsTest, OnlyLocalAIsGetTheirLibrarysOptionDefaults)
{
	SkirmishAIData local;
	local.team = 0;
	local.hostPlayer = 0;
	local.shortName = "Opt";
	local.optionKeys = {"kept"};
	local.options["kept"] = "mine";
	// A copy that differs in the host alone, so different options afterwards can come only from
	// where the AI runs.
	SkirmishAIData remote = local;
	remote.hostPlayer = 1;
	ASSERT_TRUE(skirmishAIHandler.AddSkirmishAI(local, 0));
	ASSERT_TRUE(skirmishAIHandler.AddSkirmishAI(remote, 1));
	// Adding an AI to the roster does not merge defaults yet; LoadPreGame does.
	EXPECT_EQ(skirmishAIHandler.GetSkirmishAI(0)->optionKeys.size(), 1u) << "nothing before the game is known";

	skirmishAIHandler.LoadPreGame();
	const SkirmishAIData& withDefaults = *skirmishAIHandler.GetSkirmishAI(0);
	// The key from the start script keeps its place and the default is appended. The section
	// "part" has no value and adds no key.
	EXPECT_EQ(withDefaults.optionKeys, (std::vector<std::string>{"kept", "ratio"}));
	ASSERT_NE(withDefaults.options.try_get("ratio"), nullptr);
	// Options are text, so the number 1.5 from the options file is stored with six decimals.
	EXPECT_EQ(*withDefaults.options.try_get("ratio"), "1.500000");
	// The value given in the start script wins over the library's default "d".
	EXPECT_EQ(*withDefaults.options.try_get("kept"), "mine");
	EXPECT_EQ(skirmishAIHandler.GetSkirmishAI(1)->optionKeys, (std::vector<std::string>{"kept"}));
	EXPECT_FALSE(withDefaults.isLuaAI);
}

TEST_F(SkirmishAIEventsTest, TheRosterRefusesIdsAndTeamsOutsideItsTables)
{
	SkirmishAIData ai;
	ai.shortName = "Rec";
	struct Case {
		size_t id;
		int team;
		const char* why;
	} const cases[] = {{255, 0, "id 255 means no AI"}, {3, -1, "no team"}, {3, 255, "beyond the teams"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ai.team = c.team;
		EXPECT_FALSE(skirmishAIHandler.AddSkirmishAI(ai, c.id));
		// A refusal leaves no half-made entry behind.
		EXPECT_EQ(skirmishAIHandler.NumSkirmishAIs(), 0u);
	}
	ai.team = 1;
	ASSERT_TRUE(skirmishAIHandler.AddSkirmishAI(ai, 3));
	EXPECT_FALSE(skirmishAIHandler.AddSkirmishAI(ai, 3)) << "an id in use keeps its AI";

	CGameSetup tooMany;
	// One record more than there are ids from 0 to 254, with 255 reserved.
	tooMany.skirmishAIStartingData.assign(256, ai);
	EXPECT_FALSE(skirmishAIHandler.LoadFromSetup(tooMany));
	// The AI added at id 3 is gone too: a refused setup leaves an empty roster, not the earlier
	// one.
	EXPECT_EQ(skirmishAIHandler.NumSkirmishAIs(), 0u);
}

TEST_F(SkirmishAIEventsTest, AStaleSaveFileIsNoAIState)
{
	const size_t ai = AddAI(1);
	// Must be the very name that Save uses for this AI, built from team 1 and its id, or the old
	// file would not be in the way.
	const std::string stale = CSkirmishAIWrapper::TempFileName("save", 1, int(ai));
	// The stream is a temporary and closes at the end of this statement, so the text is on disk
	// before Save runs.
	std::ofstream(stale) << "an earlier run's";
	std::ostringstream saved;
	// The state passes through that file. If it were not cleared first, the old text would be
	// taken for the answer of an AI that wrote nothing.
	CEngineOutHandler::GetInstance()->Save(&saved, uint8_t(ai));
	EXPECT_EQ(saved.str(), "") << "the recording AI writes nothing";
	EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(SkirmishAIEventsTest, TheHandlerGoesIntoASavedGameWithoutTouchingItsAIs)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 1);
	// The first AI shares team 1 with the unit and the second, on team 0, has none, so just the
	// first has units to hear of after the load.
	const size_t first = AddAI(1);
	const size_t second = AddAI(0);
	TakeRecords();

	SEngineOutSaveRoot root;
	std::stringstream stream;
	creg::COutputStreamSerializer().SavePackage(&stream, &root, &SEngineOutSaveRoot::creg_class);
	void* loaded = nullptr;
	creg::Class* loadedClass = nullptr;
	// Creates a new root object, but the handler's data go into the live handler while its AIs are
	// running.
	creg::CInputStreamSerializer().LoadPackage(&stream, loaded, loadedClass);
	ASSERT_EQ(loadedClass, &SEngineOutSaveRoot::creg_class);
	// The loader returns a plain pointer and a class, so the object has to be deleted through that
	// class.
	loadedClass->DeleteInstance(loaded);

	// The AIs this process runs are its own, not the save's: reading leaves them as they
	// were, and once read each hears of its team's units again.
	CEngineOutHandler* handler = CEngineOutHandler::GetInstance();
	EXPECT_EQ(handler->GetActiveSkirmishAIs(), (std::vector<uint8_t>{uint8_t(first), uint8_t(second)}));
	EXPECT_TRUE(handler->GetSkirmishAI(first).IsActive());
	EXPECT_EQ(TakeEvents(), (std::vector<std::string>{Event(first, EVENT_UNIT_CREATED, own->id),
	                                                  Event(first, EVENT_UNIT_FINISHED, own->id)}));
	// Called on the handler directly, not through the event bus, to test that it still finds the
	// AIs by team after the load.
	handler->UnitIdle(own);
	EXPECT_EQ(TakeEvents(), std::vector<std::string>{Event(first, EVENT_UNIT_IDLE, own->id)})
	    << "the team's list still names its AI";
}

TEST(SkirmishAIWrapper, TemporaryFilesAreNamedByTeamAndId)
{
	// The name is placed below the first data directory, so one must exist before it is asked for.
	CScopedDataDirs dirs{1};
	const std::string path = CSkirmishAIWrapper::TempFileName("save", 1, 3);
	EXPECT_EQ(std::filesystem::path(path).filename(), "save-team1_id3.tmp");
	// A search that may match at position 0 alone, which makes it a test for the prefix.
	EXPECT_EQ(path.rfind(dirs.Dir(0), 0), 0u) << path;
}
