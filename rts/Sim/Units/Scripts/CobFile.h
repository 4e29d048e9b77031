// One loaded COB script file: its functions over one shared code area, piece
// names, static variable count, sounds and which function implements each
// call-in. Shared by every COB script of the units that name the file; owned
// by the file handler and read-only after loading, except that the interpreter
// rewrites generic call opcodes in `code` in place. Synced; main thread (or the
// game-load thread) only.
#pragma once

#include "LuaHosting/LuaHashString.h"
#include "Sim/Units/Scripts/CobUnitScriptNames.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFileHandler;

class CCobFile {
public:
	/// The first code word of a function that only forwards to the Lua function of its name.
	static constexpr int LuaStubMarker = 0x10090000;

	CCobFile() = default;
	/// Never throws for bad content: a missing, empty or malformed file loads without functions.
	CCobFile(CFileHandler& file, const std::string& name);
	/// Loads from bytes already in memory, as the constructor above does after reading.
	CCobFile(const std::vector<std::uint8_t>& bytes, const std::string& name);
	CCobFile(CCobFile&&) = default;
	CCobFile& operator=(CCobFile&&) = default;

	/// The id of the function with exactly this name (the last of equal names), or -1.
	int GetFunctionId(const std::string& name) const;
	bool HasFunctions() const { return !functionNames.empty(); }

	int staticVarCount = 0;
	/// The code area as words, followed by four zero words.
	std::vector<int> code;
	std::vector<std::string> functionNames;
	std::vector<int> functionOffsets;
	/// In words; 0 means the function is absent for the call opcodes.
	std::vector<int> functionLengths;
	/// Lower-cased.
	std::vector<std::string> pieceNames;
	std::array<int, CCobUnitScriptNames::Count> callinFunctionIds = {};
	/// The sound names as the script gives them; the sound side resolves them.
	std::vector<std::string> soundNames;
	/// The Lua function each COB function stands for; empty for none.
	std::vector<LuaHashString> luaFunctions;
	std::map<std::string, int> functionIdsByName;
	std::string fileName;

private:
	void Load(const std::vector<std::uint8_t>& bytes);
	void Clear();
	void MapCallins();
};
