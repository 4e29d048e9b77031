#include "LuaHosting/LuaParser.h"

#include "LuaHosting/LuaConstEngine.h"
#include "LuaHosting/LuaEncoding.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaMathExtra.h"
#include "LuaHosting/LuaTable.h"
#include "LuaHosting/LuaUtils.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"
#include "System/Log/LogBudget.h"
#include "System/TarnelAssert.h"
#include "lib/lua/include/LuaUser.h"

#ifndef TARNEL_MAROVINE
#include "LuaHosting/LuaConstGame.h"
#include "LuaHosting/LuaVFS.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

CONFIG(unsigned, LuaParserMaxInstructionsMillions)
    .defaultValue(500)
    .readOnly(true)
    .minimumValue(1)
    .maximumValue(1000000)
    .description("How many million Lua instructions one game-data file (archive info, definitions, map and "
                 "start-script data, with its includes) may run before its parse stops with an error.");

namespace {
/// Instructions between two calls of the budget hook.
constexpr int BudgetHookInterval = 10000;
/// The setting's default: data files parse in far fewer; an endless loop ends after seconds.
constexpr uint64_t DefaultInstructionLimit = 500'000'000;
std::atomic<uint64_t> instructionLimit{DefaultInstructionLimit};
/// A data file needs far less; a script building strings or tables without end fails its
/// parse with a memory error instead of taking the machine's memory.
constexpr uint64_t DefaultMemoryLimit = uint64_t(1) << 30;
std::atomic<uint64_t> memoryLimit{DefaultMemoryLimit};

/// Errors raised outside a protected call come back as a C++ exception, which every entry
/// point of the parser and of LuaTable catches, instead of ending the process.
int ParserPanic(lua_State* L)
{
	const char* message = lua_tostring(L, -1);
	throw content_error(message != nullptr ? message : "unknown Lua error");
}

/// The parser's error texts: printf-formatted, cut at 4096 bytes.
template <typename... Args> std::string FormatError(const char* format, Args... args)
{
	char buffer[4096];
	std::snprintf(buffer, sizeof(buffer), format, args...);
	return buffer;
}

/// Runs LowerKeys and the NaN report with the root table as argument 1, inside the protected
/// call of Execute, so that their stack errors end the parse instead of the process.
int PostProcessRoot(lua_State* L)
{
	const bool lowerKeys = lua_toboolean(L, 2) != 0;
	const char* name = lua_tostring(L, 3);
	if (lowerKeys)
		LuaUtils::LowerKeys(L, 1);
	LuaUtils::CheckTableForNaNs(L, 1, name);
	return 0;
}
} // namespace

LuaParser::LuaParser(const std::string& fileName, const std::string& fileModes, const std::string& accessModes,
                     const boolean& synced, const boolean& setup)
    : fileName(fileName), fileModes(fileModes), accessModes(accessModes), D(false, false)
{
	D.parser = this;
	D.synced = true;
	if (setup.b)
		SetupLua(synced.b, false);
}

LuaParser::LuaParser(const std::string& text, const std::string& accessModes, int, const boolean& synced,
                     const boolean& setup)
    : textChunk(text), accessModes(accessModes), D(false, false)
{
	D.parser = this;
	D.synced = true;
	if (setup.b)
		SetupLua(synced.b, false);
}

LuaParser::~LuaParser()
{
	CloseState();
	for (LuaTable* table : tables)
		table->Invalidate();
}

void LuaParser::CloseState()
{
	if (L == nullptr)
		return;
	lua_close(L);
	L = nullptr;
	rootRef = LUA_NOREF;
	currentRef = LUA_NOREF;
}

void LuaParser::SetInstructionLimit(uint64_t limit)
{
	instructionLimit = limit;
}

uint64_t LuaParser::GetInstructionLimit()
{
	return instructionLimit.load();
}

void LuaParser::SetMemoryLimit(uint64_t bytes)
{
	memoryLimit = bytes;
}

uint64_t LuaParser::GetMemoryLimit()
{
	return memoryLimit.load();
}

void LuaParser::InstallInstructionBudget()
{
	budgetHookCalls = instructionLimit.load() / BudgetHookInterval;
	lua_sethook(L, InstructionBudgetHook, LUA_MASKCOUNT, BudgetHookInterval);
	// The count hook sees only the interpreter's instructions; the step budget also sees the
	// work inside library functions (a backtracking pattern, string.rep, a sort), which would
	// otherwise hold the archive scan, and start-up with it, for good.
	lua_setstepbudget(L, static_cast<long long>(instructionLimit.load()), StepBudgetOut);
}

const char* LuaParser::StepBudgetOut(lua_State* L)
{
	LuaParser* parser = GetLuaParser(L);
	// The budget stays spent: every later step raises again, so pcall cannot go on for long.
	parser->instructionLimitReached = true;
	const std::string& name = parser->fileName.empty() ? std::string("text chunk") : parser->fileName;
	parser->stepsOutMessage = "instruction limit of " + std::to_string(instructionLimit / 1000000) +
	                          " million reached in " + name + " (library work included)";
	return parser->stepsOutMessage.c_str();
}

void LuaParser::InstructionBudgetHook(lua_State* L, lua_Debug*)
{
	LuaParser* parser = GetLuaParser(L);
	if (parser->budgetHookCalls > 0) {
		parser->budgetHookCalls -= 1;
		return;
	}
	// From now on every instruction fails, so a script cannot catch the error with pcall and go on.
	parser->instructionLimitReached = true;
	lua_sethook(L, InstructionBudgetHook, LUA_MASKCOUNT, 1);
	const std::string& name = parser->fileName.empty() ? std::string("text chunk") : parser->fileName;
	luaL_error(L, "instruction limit of %d million reached in %s", static_cast<int>(instructionLimit / 1000000),
	           name.c_str());
}

void LuaParser::SetupLua(bool synced, bool gameTable)
{
	TARNEL_ASSERT_MSG(L == nullptr, "a parser's state is set up once");
	D.allocLimitBytes = memoryLimit.load();
	L = lua_newstate(tarnel_lua_alloc, &D);
	if (L == nullptr)
		return;
	lua_atpanic(L, ParserPanic);
	InstallInstructionBudget();
	settingUp = true;
	try {
		SetupEnv(synced, gameTable);
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[LuaParser::%s] %s", "SetupLua", e.what());
		CloseState();
	}
	settingUp = false;
}

void LuaParser::SetupEnv(bool synced, bool gameTable)
{
	OpenLibraries(synced);
	SetupTables(gameTable);
}

void LuaParser::OpenLibraries(bool synced)
{
	LuaLibs::OpenSynced(L);
	for (const char* name : {"dofile", "loadfile", "loadlib", "require", "gcinfo", "collectgarbage", "newproxy"}) {
		lua_pushnil(L);
		lua_setglobal(L, name);
	}

	lua_getglobal(L, "math");
	LuaMathExtra::PushEntries(L);
#ifdef TARNEL_MAROVINE
	// the lobby library draws no synced random numbers
	synced = false;
#endif
	LuaPushNamedCFunc(L, "random", synced ? Random : DummyRandom);
	LuaPushNamedCFunc(L, "randomseed", synced ? RandomSeed : DummyRandomSeed);
	lua_pop(L, 1);
}

void LuaParser::SetupTables(bool gameTable)
{
	AddFunc("DontMessWithMyCase", DontMessWithMyCase);

	GetTable("Tarnel", false);
	AddFunc("Echo", LuaUtils::Echo);
	AddFunc("Log", LuaUtils::Log);
	AddFunc("TimeCheck", TimeCheck);
	EndTable();

	GetTable("Encoding", false);
	PushFunc(LuaEncoding::PushEntries);
	EndTable();

	GetTable("Script", false);
	AddFunc("IsEngineMinVersion", LuaUtils::IsEngineMinVersion);
	EndTable();

#ifndef TARNEL_MAROVINE
	if (gameTable) {
		GetTable("Game", false);
		PushFunc(LuaConstGame::PushEntries);
		EndTable();
	}
#else
	(void)gameTable;
#endif

	GetTable("Engine", false);
	PushFunc(LuaConstEngine::PushEntries);
	EndTable();

	GetTable("VFS", false);
#ifndef TARNEL_MAROVINE
	PushFunc(LuaVFS::PushCommon);
#endif
	AddFunc("DirList", DirList);
	AddFunc("SubDirs", SubDirs);
	AddFunc("Include", Include);
	AddFunc("LoadFile", LoadFile);
	AddFunc("FileExists", FileExists);
	EndTable();

	GetTable("LOG", false);
#ifndef TARNEL_MAROVINE
	PushFunc(LuaUtils::PushLogEntries);
#endif
	EndTable();
}

bool LuaParser::Execute()
{
	if (L == nullptr) {
		errorLog = "could not initialize Lua library";
		return false;
	}
	initDepth = -1;
	try {
		return ExecuteSteps();
	} catch (const std::exception& e) {
		errorLog = e.what();
		CloseState();
		return false;
	}
}

bool LuaParser::Fail(std::string reason)
{
	errorLog = std::move(reason);
	CloseState();
	return false;
}

bool LuaParser::FailStage(const char* stage, int status, const char* where)
{
	const char* message = lua_tostring(L, -1);
	return Fail(FormatError("[%s] error %d (\"%s\") in %s", stage, status, message ? message : "", where));
}

bool LuaParser::ExecuteSteps()
{
	lua_settop(L, 0);
	currentRef = LUA_NOREF;
	std::string code = textChunk;
	const char* label = "text chunk";
	if (textChunk.empty()) {
		if (fileName.empty())
			return Fail("invalid format or empty file");
		CFileHandler file(fileName, fileModes);
		if (!file.LoadStringData(code))
			return Fail("could not open file: " + fileName);
		label = fileName.c_str();
	}
	LuaUtils::TracyRemoveAlsoExtras(code.data());

	if (const int status = luaL_loadbuffer(L, code.data(), code.size(), label); status != 0)
		return FailStage("loadbuf", status, label);
	// A data file is code from strangers too: what it logs has a budget.
	D.logBudget.SetName(std::string("LuaParser ") + label);
	const CLogBudgetScope logScope(&D.logBudget);
	if (const int status = lua_pcall(L, 0, 1, 0); status != 0) {
		// Out of memory is a bound too: the file would take as much at every later parse.
		if (status == LUA_ERRMEM)
			instructionLimitReached = true;
		return FailStage("pcall", status, fileName.c_str());
	}
	if (!lua_istable(L, 1)) {
		lua_settop(L, 0);
		lua_newtable(L);
		errorLog = "no return table from " + fileName;
	}

	lua_pushcfunction(L, PostProcessRoot);
	lua_pushvalue(L, 1);
	lua_pushboolean(L, lowerCppKeys ? 1 : 0);
	lua_pushlstring(L, fileName.data(), fileName.size());
	if (const int status = lua_pcall(L, 3, 0, 0); status != 0)
		return FailStage("pcall", status, fileName.c_str());

	lua_settop(L, 1);
	rootRef = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_settop(L, 0);
	return true;
}

LuaTable LuaParser::GetRoot()
{
	return LuaTable(this);
}

LuaParser* LuaParser::GetLuaParser(lua_State* L)
{
	return luaContextData::Get(L)->parser;
}

void LuaParser::AddTable(LuaTable* table)
{
	tables.push_back(table);
}

void LuaParser::RemoveTable(LuaTable* table)
{
	// tables mostly die in the reverse order of their creation
	const auto it = std::find(tables.rbegin(), tables.rend(), table);
	if (it == tables.rend())
		return;
	*it = tables.back();
	tables.pop_back();
}

template <typename Step> void LuaParser::GuardParam(Step step)
{
	if (!CanAddParams())
		return;
	// while the environment is built, SetupLua itself catches the failure
	if (settingUp) {
		step();
		return;
	}
	try {
		step();
	} catch (const std::exception& e) {
		// the state ran out of memory: the parser fails at Execute
		LOG_L(L_ERROR, "[LuaParser] could not add a parameter: %s", e.what());
		CloseState();
	}
}

void LuaParser::PushParam()
{
	if (initDepth == 0)
		lua_rawset(L, LUA_GLOBALSINDEX);
	else
		lua_rawset(L, -3);
}

template <typename Key> void LuaParser::OpenTable(const Key& key, bool overwrite)
{
	GuardParam([&] {
		PushKey(key);
		if (!overwrite) {
			PushKey(key);
			lua_rawget(L, (initDepth == 0) ? LUA_GLOBALSINDEX : -3);
			if (lua_istable(L, -1)) {
				initDepth += 1;
				return;
			}
			lua_pop(L, 1);
		}
		lua_newtable(L);
		initDepth += 1;
	});
}

void LuaParser::GetTable(const std::string& name, bool overwrite)
{
	OpenTable(name, overwrite);
}

void LuaParser::GetTable(int index, bool overwrite)
{
	OpenTable(index, overwrite);
}

void LuaParser::EndTable()
{
	GuardParam([&] {
		if (initDepth == 0) {
			initDepth = -1;
			return;
		}
		initDepth -= 1;
		PushParam();
	});
}

void LuaParser::PushKey(const std::string& key)
{
	lua_pushlstring(L, key.data(), key.size());
}

void LuaParser::PushKey(int key)
{
	lua_pushnumber(L, static_cast<float>(key));
}

template <typename Key, typename PushValue> void LuaParser::AddParam(const Key& key, PushValue pushValue)
{
	GuardParam([&] {
		PushKey(key);
		pushValue();
		PushParam();
	});
}

void LuaParser::AddFunc(const std::string& key, lua_CFunction func)
{
	if (func != nullptr)
		AddParam(key, [&] { lua_pushcfunction(L, func); });
}

void LuaParser::AddInt(const std::string& key, int value)
{
	AddParam(key, [&] { lua_pushnumber(L, static_cast<float>(value)); });
}

void LuaParser::AddBool(const std::string& key, bool value)
{
	AddParam(key, [&] { lua_pushboolean(L, value ? 1 : 0); });
}

void LuaParser::AddFloat(const std::string& key, float value)
{
	AddParam(key, [&] { lua_pushnumber(L, value); });
}

void LuaParser::AddString(const std::string& key, const std::string& value)
{
	AddParam(key, [&] { lua_pushlstring(L, value.data(), value.size()); });
}

void LuaParser::AddFunc(int key, lua_CFunction func)
{
	if (func != nullptr)
		AddParam(key, [&] { lua_pushcfunction(L, func); });
}

void LuaParser::AddInt(int key, int value)
{
	AddParam(key, [&] { lua_pushnumber(L, static_cast<float>(value)); });
}

void LuaParser::AddBool(int key, bool value)
{
	AddParam(key, [&] { lua_pushboolean(L, value ? 1 : 0); });
}

void LuaParser::AddFloat(int key, float value)
{
	AddParam(key, [&] { lua_pushnumber(L, value); });
}

void LuaParser::AddString(int key, const std::string& value)
{
	AddParam(key, [&] { lua_pushlstring(L, value.data(), value.size()); });
}

bool LuaParser::PushFunc(bool (*pusher)(lua_State*))
{
	if (L == nullptr)
		return false;
	if (settingUp)
		return pusher(L);
	try {
		return pusher(L);
	} catch (const std::exception& e) {
		LOG_L(L_ERROR, "[LuaParser] could not fill a parameter table: %s", e.what());
		CloseState();
		return false;
	}
}
