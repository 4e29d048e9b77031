// The lp functions: one open parser, the table it returned, a current table
// with a stack of the parents walked through, and the key lists of the current
// table. Failures show only in the results (0, -1, the caller's default, an
// empty string) and in the parser's error log; nothing is stored as the
// library's error and no failure crosses the C interface.
#include "LuaParserAPI.h"

#include "MarovineCore.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"

#include <memory>
#include <string>
#include <vector>

namespace {
// Null while nothing is open. The tables below are taken from this parser, so lpClose drops them
// together with it.
std::unique_ptr<LuaParser> luaParser;
LuaTable rootTable;
LuaTable currTable;
std::vector<LuaTable> luaTables;
// Both lists are snapshots made by the count functions. Walking to another table does not refresh
// them, so the count has to be asked for again after a move.
std::vector<int> intKeys;
std::vector<std::string> strKeys;

/// Runs body; a failure of the parser's own (memory, for one) gives `fallback`.
template <typename R, typename Body> R Quietly(R fallback, Body&& body) noexcept
{
	// R is the fallback's type, and body's result is converted to it. The catch-all has to stay:
	// the function is noexcept, so an exception that left it would end the process.
	try {
		return body();
	} catch (...) {
		return fallback;
	}
}

template <typename Body> void QuietlyVoid(Body&& body) noexcept
{
	try {
		body();
	} catch (...) {
	}
}

/// The builders work on an open parser until lpExecute ends its building phase
/// (the parser ignores them by itself from then on).
template <typename Body> void Build(Body&& body) noexcept
{
	QuietlyVoid([&] {
		// Without an open parser the call does nothing, and the void lpAdd functions give their
		// caller no sign of it.
		if (luaParser != nullptr)
			body(*luaParser);
	});
}

int Valid(const LuaTable& table)
{
	return table.IsValid() ? 1 : 0;
}

/// Pushes the current table and walks into the sub-table `walk` gives.
template <typename Walk> int Descend(Walk&& walk) noexcept
{
	return Quietly(0, [&] {
		// The parent is pushed before the walk and stays pushed when the sub-table turns out
		// invalid, or when walk throws and currTable keeps its old value. A 0 from a failed walk
		// therefore still needs one lpPopTable to keep the caller's walk balanced.
		luaTables.push_back(currTable);
		currTable = walk(luaTables.back());
		return Valid(currTable);
	});
}
} // namespace

using marovine::GetStr;

extern "C" {
MAROVINE_API void lpClose(void)
{
	// The tables go before the parser they were taken from, so none of them outlives it.
	rootTable = LuaTable();
	currTable = LuaTable();
	luaTables.clear();
	intKeys.clear();
	strKeys.clear();
	luaParser.reset();
}

MAROVINE_API int lpOpenFile(const char* filename, const char* fileModes, const char* accessModes)
{
	// Closing comes before the argument check, so even a call with a null argument ends the
	// earlier parser. A result of 1 says only that a parser object was made; lpExecute is what
	// runs it.
	lpClose();
	if (filename == nullptr || fileModes == nullptr || accessModes == nullptr)
		return 0;
	return Quietly(0, [&] {
		luaParser = std::make_unique<LuaParser>(filename, fileModes, accessModes, false, true);
		return 1;
	});
}

MAROVINE_API int lpOpenSource(const char* source, const char* accessModes)
{
	lpClose();
	if (source == nullptr || accessModes == nullptr)
		return 0;
	return Quietly(0, [&] {
		luaParser = std::make_unique<LuaParser>(std::string(source), std::string(accessModes), 0, false, true);
		return 1;
	});
}

MAROVINE_API int lpExecute(void)
{
	if (luaParser == nullptr)
		return 0;
	return Quietly(0, [] {
		const bool ran = luaParser->Execute();
		// The root is taken even when the run failed, so only the result tells the caller about
		// success.
		rootTable = luaParser->GetRoot();
		currTable = rootTable;
		return ran ? 1 : 0;
	});
}

MAROVINE_API const char* lpErrorLog(void)
{
	if (luaParser == nullptr)
		return GetStr("no LuaParser is loaded");
	return GetStr(luaParser->GetErrorLog());
}

MAROVINE_API void lpAddTableInt(int key, int override)
{
	Build([&](LuaParser& p) { p.GetTable(key, override != 0); });
}

MAROVINE_API void lpAddTableStr(const char* key, int override)
{
	if (key != nullptr)
		Build([&](LuaParser& p) { p.GetTable(std::string(key), override != 0); });
}

MAROVINE_API void lpEndTable(void)
{
	Build([](LuaParser& p) { p.EndTable(); });
}

MAROVINE_API void lpAddIntKeyIntVal(int key, int value)
{
	Build([&](LuaParser& p) { p.AddInt(key, value); });
}

MAROVINE_API void lpAddStrKeyIntVal(const char* key, int value)
{
	// A std::string must not be built from a null pointer, so the entry is dropped here.
	if (key != nullptr)
		Build([&](LuaParser& p) { p.AddInt(std::string(key), value); });
}

MAROVINE_API void lpAddIntKeyBoolVal(int key, int value)
{
	Build([&](LuaParser& p) { p.AddBool(key, value != 0); });
}

MAROVINE_API void lpAddStrKeyBoolVal(const char* key, int value)
{
	if (key != nullptr)
		Build([&](LuaParser& p) { p.AddBool(std::string(key), value != 0); });
}

MAROVINE_API void lpAddIntKeyFloatVal(int key, float value)
{
	Build([&](LuaParser& p) { p.AddFloat(key, value); });
}

MAROVINE_API void lpAddStrKeyFloatVal(const char* key, float value)
{
	if (key != nullptr)
		Build([&](LuaParser& p) { p.AddFloat(std::string(key), value); });
}

MAROVINE_API void lpAddIntKeyStrVal(int key, const char* value)
{
	if (value != nullptr)
		Build([&](LuaParser& p) { p.AddString(key, std::string(value)); });
}

MAROVINE_API void lpAddStrKeyStrVal(const char* key, const char* value)
{
	if (key != nullptr && value != nullptr)
		Build([&](LuaParser& p) { p.AddString(std::string(key), std::string(value)); });
}

MAROVINE_API int lpRootTable(void)
{
	currTable = rootTable;
	luaTables.clear();
	return Valid(currTable);
}

MAROVINE_API int lpRootTableExpr(const char* expr)
{
	if (expr == nullptr)
		return 0;
	return Quietly(0, [expr] {
		currTable = rootTable.SubTableExpr(expr);
		// The stack is cleared only after the lookup returned: if that throws, the current table
		// and the stack stay as they were. The parent of the table found is not pushed, so an
		// lpPopTable right after this goes to the root table.
		luaTables.clear();
		return Valid(currTable);
	});
}

MAROVINE_API int lpSubTableInt(int key)
{
	return Descend([key](const LuaTable& parent) { return parent.SubTable(key); });
}

MAROVINE_API int lpSubTableStr(const char* key)
{
	// This returns before Descend and pushes nothing, so the 0 for a null key must not be paired
	// with lpPopTable.
	if (key == nullptr)
		return 0;
	return Descend([key](const LuaTable& parent) { return parent.SubTable(std::string(key)); });
}

MAROVINE_API int lpSubTableExpr(const char* expr)
{
	if (expr == nullptr)
		return 0;
	return Descend([expr](const LuaTable& parent) { return parent.SubTableExpr(expr); });
}

MAROVINE_API void lpPopTable(void)
{
	// A pop too many lands on the root table, as back() on an empty vector would be undefined.
	// After walking from the root to A and then B, three pops give A, the root and the root again.
	if (luaTables.empty()) {
		currTable = rootTable;
		return;
	}
	currTable = luaTables.back();
	luaTables.pop_back();
}

MAROVINE_API int lpGetKeyExistsInt(int key)
{
	return Quietly(0, [key] { return currTable.KeyExists(key) ? 1 : 0; });
}

MAROVINE_API int lpGetKeyExistsStr(const char* key)
{
	if (key == nullptr)
		return 0;
	return Quietly(0, [key] { return currTable.KeyExists(std::string(key)) ? 1 : 0; });
}

MAROVINE_API int lpGetIntKeyType(int key)
{
	return Quietly(-1, [key] { return static_cast<int>(currTable.GetType(key)); });
}

MAROVINE_API int lpGetStrKeyType(const char* key)
{
	if (key == nullptr)
		return -1;
	return Quietly(-1, [key] { return static_cast<int>(currTable.GetType(std::string(key))); });
}

MAROVINE_API int lpGetIntKeyListCount(void)
{
	// Emptied first, so that an invalid table leaves no keys of an earlier one for
	// lpGetIntKeyListEntry to hand out.
	intKeys.clear();
	if (!currTable.IsValid())
		return 0;
	return Quietly(0, [] {
		currTable.GetKeys(intKeys);
		return static_cast<int>(intKeys.size());
	});
}

MAROVINE_API int lpGetIntKeyListEntry(int index)
{
	// With three keys, indexes 0 to 2 are read, while 3 or -1 gives 0. As 0 can also be a real
	// key, a caller has to go by the count.
	if (index < 0 || static_cast<size_t>(index) >= intKeys.size())
		return 0;
	return intKeys[static_cast<size_t>(index)];
}

MAROVINE_API int lpGetStrKeyListCount(void)
{
	strKeys.clear();
	if (!currTable.IsValid())
		return 0;
	return Quietly(0, [] {
		currTable.GetKeys(strKeys);
		return static_cast<int>(strKeys.size());
	});
}

MAROVINE_API const char* lpGetStrKeyListEntry(int index)
{
	if (index < 0 || static_cast<size_t>(index) >= strKeys.size())
		return GetStr("");
	return GetStr(strKeys[static_cast<size_t>(index)]);
}

MAROVINE_API int lpGetIntKeyIntVal(int key, int defVal)
{
	// The default serves twice: Get receives it as its own default, and Quietly returns it if Get
	// throws.
	return Quietly(defVal, [key, defVal] { return currTable.Get(key, defVal); });
}

MAROVINE_API int lpGetStrKeyIntVal(const char* key, int defVal)
{
	if (key == nullptr)
		return defVal;
	return Quietly(defVal, [key, defVal] { return currTable.Get(std::string(key), defVal); });
}

MAROVINE_API int lpGetIntKeyBoolVal(int key, int defVal)
{
	// Any non-zero default counts as true, so a defVal of 5 comes back as 1 when Get throws.
	return Quietly(defVal != 0 ? 1 : 0, [key, defVal] { return currTable.Get(key, defVal != 0) ? 1 : 0; });
}

MAROVINE_API int lpGetStrKeyBoolVal(const char* key, int defVal)
{
	if (key == nullptr)
		return defVal != 0 ? 1 : 0;
	return Quietly(defVal != 0 ? 1 : 0,
	               [key, defVal] { return currTable.Get(std::string(key), defVal != 0) ? 1 : 0; });
}

MAROVINE_API float lpGetIntKeyFloatVal(int key, float defVal)
{
	return Quietly(defVal, [key, defVal] { return currTable.Get(key, defVal); });
}

MAROVINE_API float lpGetStrKeyFloatVal(const char* key, float defVal)
{
	if (key == nullptr)
		return defVal;
	return Quietly(defVal, [key, defVal] { return currTable.Get(std::string(key), defVal); });
}

MAROVINE_API const char* lpGetIntKeyStrVal(int key, const char* defVal)
{
	// The default is copied before GetStr writes to strBuf, so defVal may itself be a text an
	// earlier call returned there. The new result lasts only until the next string is written to
	// that buffer.
	const std::string fallback = (defVal != nullptr) ? defVal : "";
	return GetStr(Quietly(fallback, [key, &fallback] { return currTable.Get(key, fallback); }));
}

MAROVINE_API const char* lpGetStrKeyStrVal(const char* key, const char* defVal)
{
	const std::string fallback = (defVal != nullptr) ? defVal : "";
	if (key == nullptr)
		return GetStr(fallback);
	return GetStr(Quietly(fallback, [key, &fallback] { return currTable.Get(std::string(key), fallback); }));
}
} // extern "C"
