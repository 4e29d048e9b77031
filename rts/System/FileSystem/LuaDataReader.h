// How the file system runs the Lua data files it depends on (an archive's
// "modinfo.lua" or "mapinfo.lua", the archive cache) without depending on the
// Lua hosting above it: the game-data parser installs a factory while the
// program starts, and the file system reads the returned table through this
// view. Keys are compared in lower case, as the parser stores them. A reader
// and its tables belong to the thread that created them. Unsynced.
#pragma once

#include <memory>
#include <string>
#include <vector>

/// A read-only view of one table of a data file; every read gives its default
/// when the key is missing or holds an unusable type, and never throws.
class ILuaDataTable {
public:
	/// Value types of GetType; other Lua types read as NIL.
	enum DataType { NIL = -1, NUMBER = 1, STRING = 2, BOOLEAN = 3, TABLE = 4 };

	virtual ~ILuaDataTable() = default;

	/// False when the key held no table or the reader is gone.
	virtual bool IsValid() const = 0;
	/// All string keys, sorted; false when the table cannot be read.
	virtual bool GetKeys(std::vector<std::string>& keys) const = 0;
	virtual DataType GetType(const std::string& key) const = 0;
	virtual bool KeyExists(int key) const = 0;

	/// Numbers and numeric strings convert; other strings give 0.
	virtual int GetInt(const std::string& key, int def) const = 0;
	virtual float GetFloat(const std::string& key, float def) const = 0;
	virtual bool GetBool(const std::string& key, bool def) const = 0;
	/// Strings, or numbers in their text form.
	virtual std::string GetString(const std::string& key, const std::string& def) const = 0;
	virtual std::string GetString(int key, const std::string& def) const = 0;

	/// Invalid (never null) when the value is missing or no table.
	virtual std::unique_ptr<ILuaDataTable> SubTable(const std::string& key) const = 0;
	virtual std::unique_ptr<ILuaDataTable> SubTable(int key) const = 0;
};

/// One data file or text chunk, run once in a restricted state of its own.
class ILuaDataReader {
public:
	virtual ~ILuaDataReader() = default;

	/// Runs the chunk; false (with GetErrorLog saying why) when it cannot be
	/// read, fails to load or run, or returns no table.
	virtual bool Execute() = 0;
	/// The returned table; invalid unless Execute succeeded.
	virtual std::unique_ptr<ILuaDataTable> GetRoot() = 0;
	virtual const std::string& GetErrorLog() const = 0;
	/// Whether Execute stopped at a bound: the chunk ran out of its instruction budget (library
	/// work included) or of memory, as it would at every later read.
	virtual bool InstructionLimitReached() const = 0;
};

namespace LuaDataReader {
/// Makes a reader of a text chunk (isFile false; fileModes unused) or of a file
/// opened with the VFS fileModes; Lua code may read through accessModes at most.
using Factory = std::unique_ptr<ILuaDataReader> (*)(const std::string& textOrFile, bool isFile,
                                                    const std::string& fileModes, const std::string& accessModes);

/// Installed by the game-data parser during static initialisation; returns the previous one.
Factory SetFactory(Factory factory);

/// Null when no factory is installed (a program built without the parser).
std::unique_ptr<ILuaDataReader> FromText(const std::string& text, const std::string& accessModes);
std::unique_ptr<ILuaDataReader> FromFile(const std::string& fileName, const std::string& fileModes,
                                         const std::string& accessModes);
} // namespace LuaDataReader
