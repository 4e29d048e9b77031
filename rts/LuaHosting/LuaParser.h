// The game-data parser: runs one Lua data file (or text) in a private,
// restricted Lua state with a memory pool of its own and keeps the table the
// chunk returns, which LuaTable objects then read. A parser is used once:
// constructed, optionally given parameters, executed, read and destroyed. It
// belongs to the thread that uses it; parsers on different threads share only
// the pool list and, for synced parsers, the synced random generator. Lua
// errors, panics and runaway scripts never leave it: Execute returns false with
// an error text, and reads answer their defaults.
#pragma once

#include "LuaHosting/LuaContextData.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
class LuaTable;
using lua_CFunction = int (*)(lua_State* L);

class LuaParser {
public:
	/// Keeps the constructors' flag arguments apart from the text constructor's int.
	struct boolean {
		boolean(bool b) : b(b) {}
		bool b;
	};

	/// A parser of the file `fileName`, opened with `fileModes`; Lua code may read through
	/// `accessModes` at most. With setup, the state and its environment are made at once.
	LuaParser(const std::string& fileName, const std::string& fileModes, const std::string& accessModes,
	          const boolean& synced = true, const boolean& setup = true);
	/// A parser of Lua text; the int is ignored.
	LuaParser(const std::string& text, const std::string& accessModes, int, const boolean& synced = true,
	          const boolean& setup = true);
	~LuaParser();
	LuaParser(const LuaParser&) = delete;
	LuaParser& operator=(const LuaParser&) = delete;

	/// Creates the state and its environment; only for a parser built without setup.
	void SetupLua(bool synced, bool gameTable);

	/// Runs the file or text. False (the state closed, GetErrorLog saying why) on failure.
	bool Execute();
	/// The returned table; invalid unless Execute succeeded.
	LuaTable GetRoot();
	/// Empty, or the reason of the last failure (or the no-return-table notice).
	const std::string& GetErrorLog() const { return errorLog; }
	bool IsValid() const { return L != nullptr; }
	/// The name given to the constructor (empty for a parser of text).
	const std::string& GetFileName() const { return fileName; }
	/// Whether Execute stopped at a bound of the parse: the chunk used up the instruction
	/// budget (library work included) or ran out of memory.
	bool InstructionLimitReached() const { return instructionLimitReached; }
	/// Whether string-key reads try the key lowercased only (the default), or as given
	/// first (as after the chunk called DontMessWithMyCase).
	void SetLowerCppKeys(bool lower) { lowerCppKeys = lower; }
	/// The VFS modes Lua code running in this parser may use at most.
	const std::string& GetAccessModes() const { return accessModes; }

	// Parameters for the chunk, built before Execute: tables and values stored into the
	// globals (depth 0) or into the innermost open table. Ignored after Execute began.
	void GetTable(const std::string& name, bool overwrite = false);
	void GetTable(int index, bool overwrite = false);
	/// Closes the innermost table; at depth 0 it closes the parser to further parameters.
	void EndTable();
	void AddFunc(const std::string& key, lua_CFunction func);
	void AddInt(const std::string& key, int value);
	void AddBool(const std::string& key, bool value);
	void AddFloat(const std::string& key, float value);
	void AddString(const std::string& key, const std::string& value);
	void AddFunc(int key, lua_CFunction func);
	void AddInt(int key, int value);
	void AddBool(int key, bool value);
	void AddFloat(int key, float value);
	void AddString(int key, const std::string& value);
	/// Lets a library function fill the open table; false without a state.
	bool PushFunc(bool (*pusher)(lua_State*));

	/// The parser that owns a parser state.
	static LuaParser* GetLuaParser(lua_State* L);
	void AddTable(LuaTable* table);
	void RemoveTable(LuaTable* table);

	/// Lua instructions one parser may run (its chunk, includes and reads together); a
	/// runaway data file ends with an error instead of hanging start-up. Any thread.
	static void SetInstructionLimit(uint64_t limit);
	static uint64_t GetInstructionLimit();
	/// Bytes one parser's state may hold (1 GiB unless set), for states made from then on; an
	/// allocation past it fails the parse as running out of memory does. Any thread.
	static void SetMemoryLimit(uint64_t bytes);
	static uint64_t GetMemoryLimit();

	// The functions the parser's environment offers to Lua code.
	static int DontMessWithMyCase(lua_State* L);
	static int TimeCheck(lua_State* L);
	static int Include(lua_State* L);
	static int LoadFile(lua_State* L);
	static int FileExists(lua_State* L);
	static int DirList(lua_State* L);
	static int SubDirs(lua_State* L);
	static int Random(lua_State* L);
	static int RandomSeed(lua_State* L);
	static int DummyRandom(lua_State* L);
	static int DummyRandomSeed(lua_State* L);

private:
	friend class LuaTable;

	void SetupEnv(bool synced, bool gameTable);
	/// base, math, table and string without the loading and collector functions; the random functions.
	void OpenLibraries(bool synced);
	/// DontMessWithMyCase and the Tarnel, Encoding, Script, Game, Engine, VFS and LOG tables.
	void SetupTables(bool gameTable);
	/// Raw-sets the (key, value) pair on top into the globals or the open table.
	void PushParam();
	bool CanAddParams() const { return L != nullptr && initDepth >= 0; }
	/// Runs one parameter step; a Lua failure (out of memory) closes the state.
	template <typename Step> void GuardParam(Step step);
	template <typename Key> void OpenTable(const Key& key, bool overwrite);
	template <typename Key, typename PushValue> void AddParam(const Key& key, PushValue pushValue);
	void PushKey(const std::string& key);
	void PushKey(int key);
	bool ExecuteSteps();
	/// Keeps the reason, closes the state and returns false.
	bool Fail(std::string reason);
	/// "[stage] error <status> ("<message on top>") in <where>", as Fail.
	bool FailStage(const char* stage, int status, const char* where);
	void CloseState();
	void InstallInstructionBudget();
	static void InstructionBudgetHook(lua_State* L, struct lua_Debug* ar);
	/// The step budget's handler: the same limit, counting the work inside library functions.
	static const char* StepBudgetOut(lua_State* L);

	std::string fileName;
	std::string fileModes;
	std::string textChunk;
	std::string accessModes;

	luaContextData D;
	lua_State* L = nullptr;
	std::vector<LuaTable*> tables;
	int initDepth = 0;
	int rootRef = -2;
	/// Reference of the table at the bottom of the stack, the one-slot cache of LuaTable.
	int currentRef = -2;
	bool lowerCppKeys = true;
	bool settingUp = false;
	uint64_t budgetHookCalls = 0;
	bool instructionLimitReached = false;
	/// The step budget's error text, kept alive while the error is raised.
	std::string stepsOutMessage;
	std::string errorLog;
};
