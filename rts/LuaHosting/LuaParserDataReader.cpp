// The game-data parser behind the file system's data-file reader, installed
// during static initialisation so that the archive scanner (a lower layer)
// reads info files and its cache through it.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/FileSystem/LuaDataReader.h"

#include <memory>
#include <string>
#include <vector>

namespace {
// Adapts a LuaTable to the reader interface. It holds the table by value, and a read of an invalid
// table or a missing key answers the caller's default.
class CParserDataTable final : public ILuaDataTable {
public:
	explicit CParserDataTable(LuaTable table) : table(std::move(table)) {}

	bool IsValid() const override { return table.IsValid(); }
	bool GetKeys(std::vector<std::string>& keys) const override { return table.GetKeys(keys); }
	// The number is carried over unchanged, so both DataType enums must give each type the same
	// value.
	DataType GetType(const std::string& key) const override { return static_cast<DataType>(table.GetType(key)); }
	bool KeyExists(int key) const override { return table.KeyExists(key); }
	int GetInt(const std::string& key, int def) const override { return table.Get(key, def); }
	float GetFloat(const std::string& key, float def) const override { return table.Get(key, def); }
	bool GetBool(const std::string& key, bool def) const override { return table.Get(key, def); }
	std::string GetString(const std::string& key, const std::string& def) const override { return table.Get(key, def); }
	std::string GetString(int key, const std::string& def) const override { return table.Get(key, def); }
	std::unique_ptr<ILuaDataTable> SubTable(const std::string& key) const override
	{
		// A missing or non-table value still gives an object, not a null pointer; its IsValid is
		// false and reads from it answer their defaults.
		return std::make_unique<CParserDataTable>(table.SubTable(key));
	}
	std::unique_ptr<ILuaDataTable> SubTable(int key) const override
	{
		return std::make_unique<CParserDataTable>(table.SubTable(key));
	}

private:
	LuaTable table;
};

class CParserDataReader final : public ILuaDataReader {
public:
	// Both branches pass synced false and setup true, so the state is made before Execute. The 0
	// is the ignored int that selects the text constructor, where fileModes has no use.
	CParserDataReader(const std::string& textOrFile, bool isFile, const std::string& fileModes,
	                  const std::string& accessModes)
	    : parser(isFile ? std::make_unique<LuaParser>(textOrFile, fileModes, accessModes, false, true)
	                    : std::make_unique<LuaParser>(textOrFile, accessModes, 0, false, true))
	{
	}

	bool Execute() override { return parser->Execute(); }
	std::unique_ptr<ILuaDataTable> GetRoot() override { return std::make_unique<CParserDataTable>(parser->GetRoot()); }
	const std::string& GetErrorLog() const override { return parser->GetErrorLog(); }
	bool InstructionLimitReached() const override { return parser->InstructionLimitReached(); }

private:
	// Tables from GetRoot read through this parser's state, so the reader has to stay alive while
	// they are in use.
	std::unique_ptr<LuaParser> parser;
};

std::unique_ptr<ILuaDataReader> MakeReader(const std::string& textOrFile, bool isFile, const std::string& fileModes,
                                           const std::string& accessModes)
{
	return std::make_unique<CParserDataReader>(textOrFile, isFile, fileModes, accessModes);
}

// The variable exists only so that its initialiser runs. The order of static initialisers across
// source files is unspecified, so another one cannot count on the factory being set.
[[maybe_unused]] const bool dataReaderInstalled = [] {
	LuaDataReader::SetFactory(&MakeReader);
	return true;
}();
} // namespace
