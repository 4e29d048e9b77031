// Reading orders and building from Lua: queue entries counted from either end,
// a factory's two queues, its build counts in runs with a limit, its
// yard-clearing settings, command description ranges, and a builder's
// parameters, nano pieces and build power.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/LogCapture.h"

#include <functional>

// Spawns a tank, a builder and a factory for team 0 and publishes their ids to Lua as T, W and F.
// The tests write engine state straight into these objects and then check what the Tarnel getters
// report through Run. Run hands back text: returned values joined by tabs, an empty string when
// the call returns nothing, and "error: ..." when it raises. Case tables that give an empty string
// therefore expect a silent refusal, not an error. Several tests build on the state their earlier
// steps left behind, so their steps can't be reordered freely.
class CLuaUnitCommandReadTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		// The base sets up the piece tree first, so it is in place before any unit is spawned.
		CLuaUnitApiTest::SetUp();
		tank = Spawn("tank", 300.0f, 300.0f, 0);
		worker = dynamic_cast<CBuilder*>(Spawn("worker", 360.0f, 300.0f, 0));
		plant = dynamic_cast<CFactory*>(Spawn("plant", 500.0f, 500.0f, 0));
		// The casts give null for a unit of another class. Failing here leaves SetUp before Name
		// reads an id through a null pointer, and the test body is then not run.
		ASSERT_TRUE(tank != nullptr && worker != nullptr && plant != nullptr);
		Name("T", tank);
		Name("W", worker);
		Name("F", plant);
		Access(0, 0, 0);
	}

	/// The runs of a GetFactoryCounts result as "def=count ..." and its n.
	std::string Counts(const std::string& args)
	{
		// The args bring their own leading comma. ipairs walks the runs in order and skips the n
		// field, which comes back as the second value: runs {[5]=3}, {[7]=1} with n=2 give "5=3
		// 7=1", a tab and 2.
		return Run("local t = Tarnel.GetFactoryCounts(F" + args + ") local s = {} for _, run in ipairs(t) do "
		           "for d, c in pairs(run) do s[#s + 1] = d .. '=' .. c end end return table.concat(s, ' '), t.n");
	}

	CUnit* tank = nullptr;
	CBuilder* worker = nullptr;
	CFactory* plant = nullptr;
};

TEST_F(CLuaUnitCommandReadTest, QueueEntriesCountFromEitherEnd)
{
	CCommandQueue& queue = tank->commandAI->commandQue;
	// The parameter is ten times the id, so an entry that came from the wrong place shows up in
	// both values.
	for (const int id : {5, 6, 7})
		queue.push_back(Command(id, 0, std::vector<float>{static_cast<float>(id) * 10.0f}));
	// Builds the expected text: id, options, tag and first parameter. The tag is read back from
	// the queue, so the test doesn't depend on how tags are handed out.
	const auto entry = [&](size_t i) {
		return std::to_string(queue[i].GetID()) + "\t0\t" + std::to_string(queue[i].GetTag()) + "\t" +
		       std::to_string(queue[i].GetID() * 10);
	};
	// Indices start at 1 from the front and at -1 from the back. With three entries, -1 is the
	// last and -3 the first, while 0, 4 and -4 fall outside and return nothing.
	const std::pair<const char*, std::string> cases[] = {
	    {"", entry(0)}, {"1", entry(0)}, {"-1", entry(2)}, {"-3", entry(0)},
	    {"3", entry(2)}, {"0", ""},      {"-4", ""},       {"4", ""},
	};
	// An empty index drops the comma too, so the call really has one argument.
	for (const auto& [index, expected] : cases)
		EXPECT_EQ(Run(std::string("return Tarnel.GetUnitCurrentCommand(T") + (*index ? ", " : "") + index + ")"),
		          expected)
		    << index;
	// A count of -1 sets no limit, so all three entries come back, the last with id 7 and
	// parameter 70.
	EXPECT_EQ(Run("local q = Tarnel.GetUnitCommands(T, -1) return #q, q[3].id, q[3].params[1]"), "3\t7\t70");
	EXPECT_EQ(Run("return #Tarnel.GetUnitCommands(T, 2), Tarnel.GetUnitCommandCount(T)"), "2\t3");

	CLogCapture capture;
	// A count of 0, or false as the third argument, gives the queue's length in place of a table.
	// The length is 3 even where the count is 5.
	EXPECT_EQ(Run("return Tarnel.GetUnitCommands(T, 0), Tarnel.GetUnitCommands(T, 5, false)"), "3\t3");
	EXPECT_EQ(Run("return #Tarnel.GetCommandQueue(T, -1), Tarnel.GetCommandQueue(T, -1)[1].id"), "3\t5");
	// The reports are program-wide: an earlier test may have had them already.
	for (const char* text : {"Tarnel.GetUnitCommandCount(unitId)", "Tarnel.GetCommandQueue is deprecated"}) {
		int reports = 0;
		for (const SCapturedRecord& record : capture.Records())
			reports += (record.level == LOG_LEVEL_DEPRECATED && record.text.find(text) != std::string::npos) ? 1 : 0;
		// GetCommandQueue was called twice above, yet at most one record may name it.
		EXPECT_LE(reports, 1) << text;
	}
	EXPECT_EQ(Run("Tarnel.GetUnitCommands(T)"), "error: bad argument #2 to 'GetUnitCommands' (number expected, got no value)");
}

TEST_F(CLuaUnitCommandReadTest, FactoriesKeepTheirBuildQueueApart)
{
	auto* cai = dynamic_cast<CFactoryCAI*>(plant->commandAI);
	ASSERT_NE(cai, nullptr);
	// A build order's command id is the negated unit def id, hence -A and -B below.
	const int A = Def("tank")->id;
	const int B = Def("post")->id;
	for (const int id : {-A, -A, 10, -A, -B})
		cai->commandQue.push_back(Command(id));
	// This single order goes to the other list, so the unit getters must see 1 entry where the
	// factory getters see 5.
	cai->newUnitCommands.push_back(Command(10));
	EXPECT_EQ(Run("return #Tarnel.GetUnitCommands(F, -1), Tarnel.GetUnitCommandCount(F)"), "1\t1")
	    << "a factory's unit queue is what its new units are told";
	EXPECT_EQ(Run("return #Tarnel.GetFactoryCommands(F, -1), Tarnel.GetFactoryCommandCount(F)"), "5\t5");
	EXPECT_EQ(Run("return Tarnel.GetFactoryCommands(T, -1)"), "");
	EXPECT_EQ(Run("return Tarnel.GetFactoryCounts(T)"), "");

	const std::string a = std::to_string(A) + "=";
	const std::string b = std::to_string(B) + "=";
	// The queue is -A, -A, 10, -A, -B. By default order 10 is skipped and does not split a run,
	// giving A=3 and B=1. With true it is counted under its negated id, -10, and splits the A
	// orders into 2 and 1, making four runs. The limit counts runs, not units: a limit of 1 still
	// gives A=3.
	const std::pair<const char*, std::string> cases[] = {
	    {"", a + "3 " + b + "1\t2"},
	    {", 2", a + "3 " + b + "1\t2"},
	    {", 1", a + "3\t1"},
	    {", 0", "\t0"},
	    {", -1, true", a + "2 -10=1 " + a + "1 " + b + "1\t4"},
	};
	for (const auto& [args, expected] : cases)
		EXPECT_EQ(Counts(args), expected) << args;

	plant->boOffset = 0.0f;
	plant->boRadius = 48.0f;
	plant->boRelHeading = 16384;
	plant->boSherical = false;
	// The second to fifth values are the four fields just set, in that order. The first and last
	// are true without the test setting them.
	EXPECT_EQ(Run("return Tarnel.GetFactoryBuggerOff(F)"), "true\t0\t48\t16384\tfalse\ttrue");
	EXPECT_EQ(Run("return Tarnel.GetFactoryBuggerOff(T)"), "");
}

TEST_F(CLuaUnitCommandReadTest, CommandDescriptionRanges)
{
	const auto& descs = tank->commandAI->GetPossibleCommands();
	// descs[1] is read below, so a short list must stop the test here.
	ASSERT_GE(descs.size(), 3u);
	const std::string count = std::to_string(descs.size());
	const std::string second = std::to_string(descs[1]->id);
	// A lone start gives just that one description, and an end that is not a number counts as
	// absent. A start past the end gives an empty table, and 0 to 1000 is cut to the full list.
	// With no range the whole list comes back.
	const std::pair<const char*, std::string> cases[] = {
	    {"2", "1\t" + second},
	    {"2, 'x'", "1\t" + second},
	    {"5, 3", "0\tnil"},
	    {"0, 1000", count + "\t" + std::to_string(descs[0]->id)},
	    {"", count + "\t" + std::to_string(descs[0]->id)},
	};
	for (const auto& [args, expected] : cases) {
		// An empty table has no first entry, so the "and" yields nil instead of raising an error
		// on the id.
		EXPECT_EQ(Run(std::string("local d = Tarnel.GetUnitCmdDescs(T") + (*args ? ", " : "") + args +
		              ") return #d, d[1] and d[1].id"),
		          expected)
		    << args;
	}
	// The result is a position counted from 1, so descs[1] is found at 2.
	EXPECT_EQ(Run("return Tarnel.FindUnitCmdDesc(T, " + second + ")"), "2");
	EXPECT_EQ(Run("return Tarnel.FindUnitCmdDesc(T, 123456)"), "");

	tank->commandAI->possibleCommands.clear();
	// The range 2 to 3 now lies wholly outside the list and must shrink to nothing.
	EXPECT_EQ(Run("return #Tarnel.GetUnitCmdDescs(T, 2, 3), #Tarnel.GetUnitCmdDescs(T)"), "0\t0")
	    << "a unit without descriptions gives empty tables";
}

TEST_F(CLuaUnitCommandReadTest, BuilderParametersNanoPiecesAndPower)
{
	worker->buildDistance = 128.0f;
	worker->range3D = true;
	worker->inBuildStance = false;
	// buildRange and buildDistance read the same field. Names are matched with their case, so
	// BuildRange returns nothing, as does asking a unit that is no builder.
	const std::pair<const char*, const char*> cases[] = {
	    {"GetUnitBuildParams(W, 'buildRange')", "128"},
	    {"GetUnitBuildParams(W, 'buildDistance')", "128"},
	    {"GetUnitBuildParams(W, 'BuildRange')", ""},
	    {"GetUnitBuildParams(W, 'buildRange3D')", "true"},
	    {"GetUnitBuildParams(W, '')", ""},
	    {"GetUnitBuildParams(T, 'buildRange')", ""},
	    {"GetUnitInBuildStance(W)", "false"},
	    {"GetUnitNanoPieces(W)", ""},
	    {"GetUnitCurrentBuildPower(T)", ""},
	    {"GetUnitBuildFacing(F)", "0"},
	};
	for (const auto& [call, expected] : cases)
		EXPECT_EQ(Run(std::string("return Tarnel.") + call), expected) << call;
	EXPECT_EQ(Run("Tarnel.GetUnitBuildParams(W)"),
	          "error: bad argument #2 to 'GetUnitBuildParams' (string expected, got no value)");

	Run("Tarnel.SetUnitNanoPieces(W, {1, 3})");
	EXPECT_EQ(Run("local p = Tarnel.GetUnitNanoPieces(W) return #p, p[1], p[2]"), "2\t1\t3");

	// particles asked for in 6 of the last 15 frames
	for (int frame = 0; frame < 15; ++frame) {
		// The mask is stepped before the piece is requested, so each request counts for its own
		// frame. Frames 0, 1, 5, 6, 10 and 11 ask.
		worker->nanoPieceCache.StepBuildPowerMask();
		if (frame % 5 < 2)
			worker->nanoPieceCache.GetNanoPiece(worker->script);
	}
	// 6 / 15 is 0.4. The nearest float lies slightly above it and prints as 0.40000001.
	EXPECT_EQ(Run("return Tarnel.GetUnitCurrentBuildPower(W)"), "0.40000001");
	worker->buildeeRadius = 33.0f;
	EXPECT_EQ(Run("return Tarnel.GetUnitBuildeeRadius(W)"), "33");
}

TEST_F(CLuaUnitCommandReadTest, WorkerTasksAndBuildRange)
{
	CFeature* rock = Place("rock", 700.0f, 700.0f);
	ASSERT_NE(rock, nullptr);
	// Task targets put features after the unit ids: with 1000 units at most, feature 3 would read
	// as 1003.
	const std::string featureTarget = std::to_string(rock->id + unitHandler->MaxUnits());
	CUnit* frame = Spawn("post", 420.0f, 300.0f, 0, 0, true);
	ASSERT_TRUE(frame != nullptr && frame->beingBuilt);
	const std::string frameID = std::to_string(frame->id);
	const std::string post = std::to_string(Def("post")->id);
	// Each step changes the state the one before it left, so the order matters. While curBuild is
	// under construction the task is its negated def id; once it is finished, the same pointer
	// reads as 40. reclaimingUnit decides whether curReclaim is reported with a plain unit id or a
	// shifted feature id. Terraforming has no target, so only one value returns.
	const struct {
		std::function<void()> set;
		std::string expected;
	} cases[] = {
	    {[&] {}, ""},
	    {[&] { worker->curBuild = frame; }, "-" + post + "\t" + frameID},
	    {[&] { frame->beingBuilt = false; }, "40\t" + frameID},
	    {[&] { worker->curBuild = nullptr, worker->curCapture = tank; }, "130\t" + std::to_string(tank->id)},
	    {[&] { worker->curCapture = nullptr, worker->curResurrect = rock; }, "125\t" + featureTarget},
	    {[&] { worker->curResurrect = nullptr, worker->curReclaim = rock; }, "90\t" + featureTarget},
	    {[&] { worker->reclaimingUnit = true, worker->curReclaim = tank; }, "90\t" + std::to_string(tank->id)},
	    {[&] { worker->curReclaim = nullptr, worker->terraforming = true; }, "110"},
	};
	for (const auto& c : cases) {
		c.set();
		EXPECT_EQ(Run("return Tarnel.GetUnitWorkerTask(W)"), c.expected);
	}
	// The steps above ended with terraforming on and the frame finished, so both are reset before
	// the building check.
	worker->terraforming = false;
	frame->beingBuilt = true;
	worker->curBuild = frame;
	EXPECT_EQ(Run("return Tarnel.GetUnitIsBuilding(W)"), frameID);
	EXPECT_EQ(Run("return Tarnel.GetUnitIsBuilding(T)"), "");
	worker->curBuild = nullptr;

	worker->buildDistance = 128.0f;
	// The buildee's model radius is added to the build distance when a def is given: 128 + 40 =
	// 168. Without a def it stays 128.
	model.radius = 40.0f;
	const std::pair<const char*, const char*> ranges[] = {
	    {"return Tarnel.GetUnitEffectiveBuildRange(W)", "128"},
	    {"return Tarnel.GetUnitEffectiveBuildRange(W, D.post)", "168"},
	    {"return Tarnel.GetUnitEffectiveBuildRange(T, D.post)", ""},
	    {"return Tarnel.GetUnitEffectiveBuildRange(W, 0)",
	     "error: Nonexistent buildeeDefID 0 passed to Tarnel.GetUnitEffectiveBuildRange"},
	};
	for (const auto& [code, expected] : ranges)
		EXPECT_EQ(Run(code), expected) << code;
}
