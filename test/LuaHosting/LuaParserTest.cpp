/*
 * Runs LuaParser on small chunks and files and checks the tables they return, the error texts, and
 * the limits that stop runaway code. A parser takes its source and access modes, may be given
 * parameters, and is then executed; after that GetRoot gives the result as a LuaTable and
 * GetErrorLog the failure. The instruction limit is one setting shared by all parsers, so the
 * fixture restores it after each test. String keys are read in lower case: a chunk may write Speed
 * where the test asks for "speed".
 */
#include "LuaHosting/LuaParser.h"

#include "LuaHosting/LuaTable.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <ctime>
#include <latch>
#include <memory>
#include <thread>

namespace {
/// Pools on, a raw data directory for files, and the instruction limit restored afterwards.
class LuaParserTest : public CPooledLuaTest {
protected:
	// Runs even when an ASSERT ended the test early, so a lowered limit does not reach the tests
	// that follow.
	void TearDown() override
	{
		LuaParser::SetInstructionLimit(savedLimit);
		CPooledLuaTest::TearDown();
	}

	std::string Write(const std::string& path, const std::string& text) { return dataDirs.Write(0, path, text); }

	CScopedDataDirs dataDirs{1};
	// Read while the fixture is built, before a test body can change the limit.
	const uint64_t savedLimit = LuaParser::GetInstructionLimit();
};

// One run of Execute. The field ok is what Execute, the parser's IsValid and the root's IsValid
// must all return, and error is only the start of the expected log, since several messages end in
// text the cases leave open.
struct SExecuteCase {
	const char* chunk;
	bool synced;
	bool ok;
	std::string error;
	const char* why;
};
} // namespace

TEST_F(LuaParserTest, ExecuteReportsEachFailureAndClosesTheState)
{
	Write("lib/helper.lua", "return 7, 8");
	// Error 2 is LUA_ERRRUN and error 3 LUA_ERRSYNTAX, so the log separates a chunk that failed
	// while running from one that did not compile. Returning something other than a table still
	// succeeds and only leaves a note in the log.
	const SExecuteCase cases[] = {
	    {"return {a = 1}", true, true, "", "a table"},
	    {"error('boom')", true, false, "[pcall] error 2 (\"[string \"text chunk\"]:1: boom\") in ", "runtime error"},
	    {"return {", true, false, "[loadbuf] error 3 (\"[string \"text chunk\"]:1: ", "syntax error"},
	    {"return 5", true, true, "no return table from ", "no table: an empty root"},
	    {"return {v = VFS.Include('../x')}", true, false,
	     "[pcall] error 2 (\"[string \"text chunk\"]:1: bad pathname\") in ", "parent directories are refused"},
	    {"return {v = VFS.Include('/abs.lua')}", true, false,
	     "[pcall] error 2 (\"[string \"text chunk\"]:1: bad pathname\") in ", "absolute paths are refused"},
	    {"return {v = VFS.Include('missing.lua')}", true, false,
	     "[pcall] error 2 (\"Include() file missing 'missing.lua'\n\") in ", "a missing include"},
	    {"return {VFS.Include('lib/helper.lua')}", true, true, "", "an include returns all its results"},
	    {"return {v = math.random(0)}", true, false,
	     "[pcall] error 2 (\"[string \"text chunk\"]:1: error: too small upper limit (0) given to math.random(), "
	     "should be >= 1 {LuaParser}\") in ",
	     "synced random refuses an upper limit of 0"},
	    {"return {v = math.random(0)}", false, true, "", "unsynced random returns nothing"},
	    {"return {v = math.random(3, 2)}", true, false,
	     "[pcall] error 2 (\"[string \"text chunk\"]:1: Empty interval in math.random() {LuaParser}\") in ",
	     "empty interval"},
	};
	for (const SExecuteCase& c : cases) {
		SCOPED_TRACE(c.why);
		LuaParser parser(c.chunk, "r", 0, c.synced);
		EXPECT_EQ(parser.Execute(), c.ok);
		EXPECT_EQ(parser.GetErrorLog().substr(0, c.error.size()), c.error);
		EXPECT_EQ(parser.IsValid(), c.ok);
		EXPECT_EQ(parser.GetRoot().IsValid(), c.ok);
		if (c.ok)
			continue;
		// The second call replaces the log with its own message, so the first one has to be
		// compared before it.
		EXPECT_FALSE(parser.Execute());
		EXPECT_EQ(parser.GetErrorLog(), "could not initialize Lua library") << "a failed parser stays failed";
	}
}

TEST_F(LuaParserTest, FileParserReadsThroughItsModesAndNamesItsFile)
{
	Write("gamedata/modrules.lua", "return {Speed = 2}");
	Write("gamedata/broken.lua", "error('bad')");
	LuaParser good("gamedata/modrules.lua", "r", "r");
	ASSERT_TRUE(good.Execute()) << good.GetErrorLog();
	EXPECT_EQ(good.GetRoot().Get("speed", 0), 2);

	LuaParser broken("gamedata/broken.lua", "r", "r");
	EXPECT_FALSE(broken.Execute());
	EXPECT_EQ(broken.GetErrorLog(),
	          "[pcall] error 2 (\"[string \"gamedata/broken.lua\"]:1: bad\") in gamedata/broken.lua");

	LuaParser missing("gamedata/none.lua", "r", "r");
	EXPECT_FALSE(missing.Execute());
	EXPECT_EQ(missing.GetErrorLog(), "could not open file: gamedata/none.lua");

	// The file exists in the data directory, where mode "r" found it above; the second argument
	// limits where the main file is looked for.
	LuaParser wrongMode("gamedata/modrules.lua", "M", "r");
	EXPECT_FALSE(wrongMode.Execute()) << "no game archive is mapped";
}

TEST_F(LuaParserTest, RunawayDataFileEndsWithAnErrorNamingItAndTheNextParseWorks)
{
	// Small enough for the endless loops to end quickly. The log gives the limit in millions, so
	// 2'000'000 appears as "2 million".
	LuaParser::SetInstructionLimit(2'000'000);
	Write("modinfo.lua", "while true do end");
	// The inner pcall catches the limit's error and the outer loop starts over, so the limit must
	// keep raising it until the parse itself ends.
	Write("swallow.lua", "while true do pcall(function() while true do end end) end");
	Write("mapinfo.lua", "return {name = 'fine'}");
	for (const char* file : {"modinfo.lua", "swallow.lua"}) {
		SCOPED_TRACE(file);
		LuaParser runaway(file, "r", "r");
		EXPECT_FALSE(runaway.Execute());
		EXPECT_NE(runaway.GetErrorLog().find("instruction limit of 2 million reached in " + std::string(file)),
		          std::string::npos)
		    << runaway.GetErrorLog();
	}
	// Each parse has its own count: the two runs that used up the limit take nothing from this
	// one.
	LuaParser next("mapinfo.lua", "r", "r");
	ASSERT_TRUE(next.Execute());
	EXPECT_EQ(next.GetRoot().Get("name", ""), "fine");
}

TEST_F(LuaParserTest, IncludeIsLimitedToTheAccessModesAndSharesTheCallersEnvironment)
{
	// Sets a global in whatever environment it runs in and returns 6, from which nested.lua makes
	// 60.
	Write("inc/env.lua", "shared = 5; return shared + 1");
	Write("inc/nested.lua", "return VFS.Include('inc/env.lua') * 10");
	// The explicit length of 11 keeps the zero byte and the six characters after it; built from
	// the bare literal, the string would end at "line" and test nothing.
	Write("inc/data.txt", std::string("line\0hidden", 11));
	// The field nested comes before shared, so env.lua has already set the caller's global when
	// shared is read. The table e starts with VFS alone, so the 5 read from e.shared can only come
	// from the include that was given e. The field narrowed takes just pcall's first result, the
	// success flag.
	LuaParser parser("local e = {VFS = VFS}; "
	                 "return {nested = VFS.Include('inc/nested.lua'), shared = shared, "
	                 "own = VFS.Include('inc/env.lua', e), ownShared = e.shared, "
	                 "narrowed = pcall(VFS.Include, 'inc/env.lua', nil, 'M'), "
	                 "text = VFS.LoadFile('inc/data.txt'), missing = select(2, VFS.LoadFile('nope.txt')), "
	                 "refused = select('#', VFS.LoadFile('../x')), "
	                 "exists = VFS.FileExists('inc/env.lua'), gone = VFS.FileExists('inc/none.lua'), "
	                 "files = VFS.DirList('inc', '*.lua'), dirs = VFS.SubDirs('', '*')}",
	                 "r", 0);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	EXPECT_EQ(root.Get("nested", 0), 60);
	EXPECT_EQ(root.Get("shared", 0), 5) << "an include without environment writes the caller's globals";
	EXPECT_EQ(root.Get("own", 0), 6);
	EXPECT_EQ(root.Get("ownShared", 0), 5);
	EXPECT_FALSE(root.Get("narrowed", true)) << "M is outside the parser's access modes";
	EXPECT_EQ(root.Get("text", ""), "line");
	EXPECT_EQ(root.Get("missing", ""), "missing file");
	// A refused path makes LoadFile return no values at all, so select counts 0, while a missing
	// file gives a message as second result.
	EXPECT_EQ(root.Get("refused", -1), 0);
	EXPECT_TRUE(root.Get("exists", false));
	EXPECT_FALSE(root.Get("gone", true));
	// DirList returns an array counted from 1 whose names include the folder; the pattern leaves
	// out data.txt.
	std::vector<std::pair<int, std::string>> files;
	root.SubTable("files").GetPairs(files);
	EXPECT_EQ(files, (std::vector<std::pair<int, std::string>>{{1, "inc/env.lua"}, {2, "inc/nested.lua"}}));
	EXPECT_EQ(root.SubTable("dirs").Get(1, ""), "inc/");
}

TEST_F(LuaParserTest, SyncedRandomDrawsFromTheSyncedGenerator)
{
	// Seeds the generator that all synced parsers share, so that the second chunk below can repeat
	// the draws.
	gsRNG.SetSeed(42, false);
	LuaParser parser("return {a = math.random(5, 5), b = math.random(6), c = math.random(), d = math.random(-3, 3),"
	                 " seed = select('#', math.randomseed(1))}",
	                 "r", 0, true);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	EXPECT_EQ(root.Get("a", 0), 5);
	// The defaults 0, -1 and 99 lie outside the ranges checked, so a missing key fails the test
	// instead of passing for a draw.
	const int b = root.Get("b", 0);
	EXPECT_TRUE(b >= 1 && b <= 6) << b;
	const float c = root.Get("c", -1.0f);
	EXPECT_TRUE(c >= 0.0f && c < 1.0f) << c;
	const int d = root.Get("d", 99);
	EXPECT_TRUE(d >= -3 && d <= 3) << d;

	// Both chunks make their calls in the same order. A draw moves the generator on, so a call
	// added or removed ahead of b or c could change their values.
	gsRNG.SetSeed(42, false);
	LuaParser again("return {a = math.random(5, 5), b = math.random(6), c = math.random(), d = math.random(-3, 3)}",
	                "r", 0, true);
	ASSERT_TRUE(again.Execute());
	EXPECT_EQ(again.GetRoot().Get("b", 0), b) << "the same seed draws the same numbers";
	EXPECT_EQ(again.GetRoot().Get("c", -1.0f), c);
}

TEST_F(LuaParserTest, EnvironmentOffersTheParserTablesOnly)
{
	LuaParser parser(
	    "return {dofile = dofile, loadfile = loadfile, require = require, collectgarbage = collectgarbage, "
	    "io = io, os = os, debug = debug, echo = type(Tarnel.Echo), timed = Tarnel.TimeCheck('t', function(a) return a "
	    "end, 4), enc = Encoding.EncodeBase64('abc'), script = Script.IsEngineMinVersion(1), "
	    "log = LOG.WARNING, pack = type(VFS.PackU8), hyp = math.hypot(3, 4), game = Game, eng = type(Engine)}",
	    "r", 0);
	CLogCapture capture;
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	// A nil value in a table constructor creates no key, so each name the environment lacks is
	// simply absent from this list.
	std::vector<std::string> keys;
	root.GetKeys(keys);
	EXPECT_EQ(keys, (std::vector<std::string>{"echo", "enc", "eng", "hyp", "log", "pack", "script", "timed"}))
	    << "the removed functions and libraries and the absent Game table left no keys";
	// TimeCheck passes the arguments after the function on to it and returns its result, here the
	// 4.
	EXPECT_EQ(root.Get("timed", 0), 4);
	EXPECT_EQ(root.Get("enc", ""), "YWJj");
	EXPECT_TRUE(root.Get("script", false));
	EXPECT_EQ(root.Get("log", 0), 40);
	EXPECT_EQ(capture.Texts().size(), 1u) << "TimeCheck logs its one timing line";

	// This parser is built with a last argument of false and set up by an explicit SetupLua call
	// before Execute; it has the Game table that the first one lacked.
	LuaParser withGame("return {max = Game.maxTeams}", "r", 0, true, false);
	withGame.SetupLua(true, true);
	ASSERT_TRUE(withGame.Execute());
	EXPECT_EQ(withGame.GetRoot().Get("max", 0), 255);
}

TEST_F(LuaParserTest, ParametersFillGlobalsAndNestedTables)
{
	LuaParser parser("return {n = Tarnel.n, s = nested.inner.s, b = nested[3], f = fn(), kept = type(Tarnel.Echo), "
	                 "fresh = type(Script.IsEngineMinVersion), late = late}",
	                 "r", 0, true);
	// GetTable opens a table inside the one currently open, or a global at depth 0, and EndTable
	// goes back one level. The Add calls write to the innermost open table. Passing false keeps
	// the contents of an existing table, and true replaces it with an empty one.
	parser.GetTable("Tarnel", false);
	parser.AddInt("n", 12);
	parser.EndTable();
	parser.GetTable("Script", true);
	parser.EndTable();
	parser.GetTable("nested");
	parser.GetTable("inner");
	parser.AddString("s", std::string("a\0b", 3));
	parser.EndTable();
	parser.AddBool(3, true);
	parser.EndTable();
	parser.AddFunc("fn", [](lua_State* L) {
		lua_pushnumber(L, 9);
		return 1;
	});
	parser.EndTable(); // at depth 0: no more parameters
	parser.AddInt("late", 1);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable root = parser.GetRoot();
	EXPECT_EQ(root.Get("n", 0), 12);
	// The length counts the zero byte: "a", 0 and "b" make 3, where a C string would stop at 1.
	EXPECT_EQ(root.GetLength("s"), 3);
	EXPECT_TRUE(root.Get("b", false));
	EXPECT_EQ(root.Get("f", 0), 9);
	EXPECT_EQ(root.Get("kept", ""), "function") << "reopening keeps what the table held";
	EXPECT_EQ(root.Get("fresh", ""), "nil") << "overwriting starts an empty table";
	EXPECT_FALSE(root.KeyExists("late"));
}

TEST_F(LuaParserTest, HostileTablesNeverTakeTheProcessDown)
{
	// The parse walks the returned tree after the chunk has run, so its shape matters: 1000 levels
	// pass, 100000 end in a stack overflow error, and a table that contains itself must not be
	// followed without end.
	const struct {
		const char* chunk;
		bool ok;
		const char* error;
		const char* why;
	} cases[] = {
	    {"local t = {Me = 1}; t.Self = t; return t", true, "", "a table that contains itself"},
	    {"local t = {} local c = t for i = 1, 1000 do c.Next = {} c = c.Next end c.V = 0/0 return t", true, "",
	     "a thousand levels fit the stack"},
	    {"local t = {} local c = t for i = 1, 100000 do c.Next = {} c = c.Next end return t", false, "stack overflow",
	     "deeper trees end the parse with an error"},
	    {"return setmetatable({}, {__index = function() error('read trap') end})", true, "",
	     "a metamethod that fails on read"},
	    {"return setmetatable({}, {__index = function() while true do end end})", true, "",
	     "a metamethod that never returns"},
	};
	// The last case loops only when C++ reads a key, so the limit has to hold for reads after
	// Execute as well.
	LuaParser::SetInstructionLimit(2'000'000);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		LuaParser parser(c.chunk, "r", 0);
		EXPECT_EQ(parser.Execute(), c.ok);
		EXPECT_NE(parser.GetErrorLog().find(c.error), std::string::npos) << parser.GetErrorLog();
		const LuaTable root = parser.GetRoot();
		// The default comes back whether the key is absent, the metamethod raises an error or hits
		// the limit, or the parse failed.
		EXPECT_EQ(root.Get("missing", 5), 5);
		// Only the self-containing table defines Me, and it is recognised by the word "itself" in
		// its description; rewording that text changes the expected value.
		EXPECT_EQ(root.Get("me", 0), c.ok && std::string(c.why).find("itself") != std::string::npos ? 1 : 0);
		EXPECT_EQ(root.IsValid(), c.ok) << "the table stays readable after a failed read";
	}
}

TEST_F(LuaParserTest, ParsersOnSeveralThreadsAtOnce)
{
	constexpr int NumThreads = 4;
	// Holds each thread until all four have arrived, so that the parsers overlap. The count must
	// equal the number of threads, or they would wait for ever or start early.
	std::latch start(NumThreads);
	// Sized before the threads start and written at one index per thread, so the sums need no
	// lock.
	std::vector<int> sums(NumThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < NumThreads; ++t) {
		// t is captured by value because the loop changes it while earlier threads are already
		// running.
		threads.push_back(Threading::CreateNewThread([&, t] {
			start.arrive_and_wait();
			for (int i = 0; i < 50; ++i) {
				LuaParser parser("local t = {} for i = 1, 100 do t[i] = {v = i, s = tostring(i)} end return t", "", 0,
				                 false);
				if (!parser.Execute())
					continue;
				const LuaTable root = parser.GetRoot();
				for (int k = 1; k <= 100; ++k)
					sums[t] += root.SubTable(k).Get("v", 0);
			}
		}));
	}
	for (std::thread& thread : threads)
		thread.join();
	// One parse adds 1 + 2 + ... + 100 = 5050, and 50 parses make 252500. A parse that failed was
	// skipped in its thread and shows up here as a sum that is too small.
	for (int t = 0; t < NumThreads; ++t)
		EXPECT_EQ(sums[t], 50 * 5050) << "thread " << t;
}

namespace {
/// Processor seconds of the calling thread: a loaded machine stretches wall time, far less this.
double ThreadSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Parses a chunk that is expected to fail and returns the processor time it took, with the message
// in errorLog, which must not be null. The clock covers the calling thread alone and is read
// before the parser is destroyed, so closing the state after a successful parse would not be
// counted.
double SecondsToParse(const char* chunk, std::string* errorLog)
{
	const double start = ThreadSeconds();
	LuaParser parser(chunk, "r", 0);
	EXPECT_FALSE(parser.Execute());
	*errorLog = parser.GetErrorLog();
	return ThreadSeconds() - start;
}
} // namespace

// Every way a data file can spend its time is charged: errors that its own pcall catches,
// tail calls, the lazy and anchored steps of a pattern, the bytes a search passes. With the
// limit each stops within a few times the processor time of the plain endless loop.
TEST_F(LuaParserTest, EveryRunawayStopsWithinTheTimeOfThePlainLoop)
{
	const struct {
		const char* chunk;
		const char* why;
	} cases[] = {
	    {"while true do pcall(error, 'x') end", "an error its own pcall catches"},
	    {"while true do pcall(function() while true do pcall(error, {}) end end) end", "pcall inside pcall"},
	    {"while true do xpcall(error, function(e) return e end) end", "xpcall and its handler"},
	    {"while true do coroutine.resume(coroutine.create(function() error('x') end)) end",
	     "a coroutine's resume catches"},
	    {"local function f() return f() end f()", "a tail call without end"},
	    {"string.find(string.rep('a', 5000), string.rep('.-', 30) .. 'b')", "lazy repetitions"},
	    {"local s = string.rep('a', 5000) while true do s:find('^' .. string.rep('a-', 20) .. 'b') end",
	     "an anchored lazy pattern"},
	    {"local s = string.rep('(', 20000) while true do s:find('%b()') end", "a balance that never closes"},
	    {"local s = string.rep('a', 1000000) while true do s:find('b', 1, true) s:find('[b]') end",
	     "searches that pass a long subject"},
	};
	// Set before the plain loop is timed, so that it and the cases run under the same limit.
	LuaParser::SetInstructionLimit(50'000'000);
	std::string log;
	// The yardstick is measured on the same machine and build as the cases. The ASSERT after it
	// stops the test if this run ended for another reason, since the times could then not be
	// compared.
	const double plain = SecondsToParse("while true do end", &log);
	ASSERT_NE(log.find("instruction limit of 50 million reached"), std::string::npos) << log;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const double seconds = SecondsToParse(c.chunk, &log);
		EXPECT_NE(log.find("instruction limit of 50 million reached"), std::string::npos) << log;
		// With a plain loop of 0.5 s the bound is 4 * 0.5 + 1 = 3 s. The added second leaves room
		// for noise when the plain loop is very quick.
		EXPECT_LT(seconds, 4.0 * plain + 1.0) << "the plain loop stopped after " << plain << " s";
	}
}
