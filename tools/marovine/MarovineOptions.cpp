// The typed lists a lobby shows: the current info-item list and the current
// option list with their accessors, the four option fillers (engine and game,
// map, a named file, a native AI), and the skirmish AI catalogue: native AIs
// found by their info files below "AI/Skirmish", then the mounted game's Lua
// AIs, one index space over both.
#include "marovine.h"

#include "MarovineCore.h"
#include "MarovineMaps.h"

#include "ExternalAI/LuaAIImplHandler.h"
#include "LuaHosting/InfoParser.h"
#include "LuaHosting/OptionParser.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Directories of the native AIs in sorted order; a native AI's index is its position here.
// FindNativeAIs rebuilds the list, and indices handed out before such a rebuild may then mean
// another AI.
std::vector<std::string> skirmishAIDataDirs;
// One item list for each Lua AI. Its entry i answers to the AI index skirmishAIDataDirs.size() +
// i, so both lists must be read as one pair.
std::vector<CLuaAIImplHandler::InfoItems> luaAIInfos;

// Replaces the whole list on success. If the load throws, the assignment never happens and the old
// list stays, which is why CountLuaAIs empties it first.
void GetLuaAIInfo()
{
	luaAIInfos = CLuaAIImplHandler::GetInstance().LoadInfoItems();
}

// The end of the shared index space: with 3 native and 2 Lua AIs it gives 5, and indices 0 to 2
// are native, 3 and 4 Lua.
int NumAIs()
{
	return marovine::Size(skirmishAIDataDirs) + marovine::Size(luaAIInfos);
}

// Common entry of the info getters. The reference points into the shared list, so it holds only
// until the next count call refills that list; the getters take what they need from it at once.
const InfoItem& Info(int infoIndex)
{
	marovine::CheckInit();
	// The check sees the signed index; after the cast below, -1 would be a huge position instead
	// of a recognisably bad one.
	marovine::_CheckBounds(infoIndex, marovine::Size(marovine::infoItems), "infoIndex");
	return marovine::infoItems[static_cast<size_t>(infoIndex)];
}

// No conversion takes place between types: an integer item asked for as a float is refused, not
// widened.
void CheckInfoValueType(const InfoItem& item, InfoValueType type)
{
	if (item.valueType == type)
		return;
	// The stored type comes first and the requested one second, as in "Tried to fetch info-value
	// of type string as integer."
	throw std::invalid_argument(std::string("Tried to fetch info-value of type ") +
	                            info_convertTypeToString(item.valueType) + " as " + info_convertTypeToString(type) +
	                            ".");
}

// Checks the index before the type, so a bad index is reported as such and no item outside the
// list is looked at.
const InfoItem& TypedInfo(int infoIndex, InfoValueType type)
{
	const InfoItem& item = Info(infoIndex);
	CheckInfoValueType(item, type);
	return item;
}

// The option list's counterpart of Info, with the same lifetime: the next option filler
// invalidates the reference.
const Option& Opt(int optIndex)
{
	marovine::CheckInit();
	marovine::_CheckBounds(optIndex, marovine::Size(marovine::options), "optIndex");
	return marovine::options[static_cast<size_t>(optIndex)];
}

// Gate for the getters whose field has a meaning for one option type only. Key, scope, name,
// section and description go through Opt directly and work for every type.
const Option& CheckOptionType(int optIndex, OptionType type)
{
	const Option& option = Opt(optIndex);
	if (option.type != type)
		throw std::invalid_argument("wrong option type");
	return option;
}

// Two checks in turn: optIndex must name an option of type List, then itemIndex must lie within
// that option's own list. A list of 3 items accepts 0 to 2.
const OptionListItem& ListItem(int optIndex, int itemIndex)
{
	const Option& option = CheckOptionType(optIndex, OptionType::List);
	marovine::_CheckBounds(itemIndex, marovine::Size(option.list), "itemIndex");
	return option.list[static_cast<size_t>(itemIndex)];
}

/// Empties the option list and its key set, fills through `fill` and returns the count;
/// a failure leaves both empty.
template <typename Fill> int FillOptions(const char* function, Fill&& fill)
{
	// One clean-up used twice: handed to `fill`, which chooses when the old list goes, and to the
	// guard, which runs it after a failure.
	const auto clear = [] {
		marovine::options.clear();
		marovine::optionsSet.clear();
	};
	return marovine::Guarded(
	    function, -1,
	    [&] {
		    // Checked here once for all four fillers, before any of them touches a file or the AI
		    // lists.
		    marovine::CheckInit();
		    return fill(clear);
	    },
	    clear);
}

/// The Lua AIs counted under a name of their own: a broken "LuaAI.lua" leaves no Lua AIs.
void CountLuaAIs()
{
	// This guard sits inside the one of GetSkirmishAICount. A failure ends here and leaves its
	// error text, while the outer call still returns the native count: 3 native AIs and a broken
	// Lua file give 3, not -1.
	marovine::GuardedVoid("GetNumberOfLuaAIs", [] {
		// Emptied before anything can throw, so a failure cannot leave the AIs of a previously
		// mounted game in the count.
		luaAIInfos.clear();
		marovine::CheckInit();
		GetLuaAIInfo();
	});
}

// A directory counts as an AI only when it holds an "AIInfo.lua", the file GetSkirmishAIInfoCount
// later parses from the same path.
void FindNativeAIs()
{
	skirmishAIDataDirs.clear();
	for (const std::string& dir : dataDirsAccess.FindDirsInDirectSubDirs("AI/Skirmish")) {
		if (!CFileHandler::FindFiles(dir, "AIInfo.lua").empty())
			skirmishAIDataDirs.push_back(dir);
	}
	// Sorting makes the indices independent of the order in which the search returns directories:
	// unchanged content gives unchanged indices.
	std::sort(skirmishAIDataDirs.begin(), skirmishAIDataDirs.end());
}
} // namespace

using namespace marovine;

extern "C" {
MAROVINE_API const char* GetInfoKey(int infoIndex)
{
	return Guarded("GetInfoKey", static_cast<const char*>(nullptr),
	               [infoIndex] { return GetStr(Info(infoIndex).key); });
}

// The type's text is returned directly, not through GetStr, so this call leaves the shared string
// buffer as it was.
MAROVINE_API const char* GetInfoType(int infoIndex)
{
	return Guarded("GetInfoType", static_cast<const char*>(nullptr),
	               [infoIndex] { return info_convertTypeToString(Info(infoIndex).valueType); });
}

MAROVINE_API const char* GetInfoValueString(int infoIndex)
{
	return Guarded("GetInfoValueString", static_cast<const char*>(nullptr),
	               [infoIndex] { return GetStr(TypedInfo(infoIndex, InfoValueType::String).stringValue); });
}

// The failure value -1 can also be a stored value; only the pending error text tells them apart.
// The same holds for -1.0 and false in the two getters below.
MAROVINE_API int GetInfoValueInteger(int infoIndex)
{
	return Guarded("GetInfoValueInteger", -1,
	               [infoIndex] { return TypedInfo(infoIndex, InfoValueType::Integer).value.intValue; });
}

MAROVINE_API float GetInfoValueFloat(int infoIndex)
{
	return Guarded("GetInfoValueFloat", -1.0f,
	               [infoIndex] { return TypedInfo(infoIndex, InfoValueType::Float).value.floatValue; });
}

MAROVINE_API bool GetInfoValueBool(int infoIndex)
{
	return Guarded("GetInfoValueBool", false,
	               [infoIndex] { return TypedInfo(infoIndex, InfoValueType::Bool).value.boolValue; });
}

MAROVINE_API const char* GetInfoDescription(int infoIndex)
{
	return Guarded("GetInfoDescription", static_cast<const char*>(nullptr),
	               [infoIndex] { return GetStr(Info(infoIndex).desc); });
}

MAROVINE_API int GetModOptionCount(void)
{
	return FillOptions("GetModOptionCount", [](const auto& clear) {
		clear();
		// A game option under an engine option's key is refused: the engine's stays.
		option_parseOptions(options, "EngineOptions.lua", "Mb", "Mb", &optionsSet);
		option_parseOptions(options, "ModOptions.lua", "M", "M", &optionsSet);
		// The keys matter only while both files are parsed. The getters read by index, so the set
		// can go as soon as the list is complete.
		optionsSet.clear();
		return Size(options);
	});
}

MAROVINE_API int GetMapOptionCount(const char* name)
{
	return FillOptions("GetMapOptionCount", [name](const auto& clear) {
		_CheckNullOrEmpty(name, "name");
		// Looked up before mounting, since the loader needs the file path; an unknown map name
		// throws here and ends in -1 with an empty list.
		const std::string mapFile = GetMapFile(name);
		// Must stay alive across the parse, which reads the map's files through the VFS it
		// provides. It is destroyed when the lambda ends, whether by return or by exception.
		ScopedMapLoader loader(name, mapFile);
		clear();
		option_parseMapOptions(options, "MapOptions.lua", name, "m", "m", &optionsSet);
		optionsSet.clear();
		return Size(options);
	});
}

MAROVINE_API int GetCustomOptionCount(const char* fileName)
{
	return FillOptions("GetCustomOptionCount", [fileName](const auto& clear) {
		clear();
		option_parseOptions(options, Text(fileName), "Mmeb", "Mmeb", &optionsSet);
		optionsSet.clear();
		return Size(options);
	});
}

MAROVINE_API int GetSkirmishAIOptionCount(int aiIndex)
{
	return FillOptions("GetSkirmishAIOptionCount", [aiIndex](const auto& clear) {
		// NumAIs reflects the last GetSkirmishAICount; before that first count both lists are
		// empty and every index is refused.
		_CheckBounds(aiIndex, NumAIs(), "aiIndex");
		clear();
		// A Lua AI is a valid index without options: the result is 0, not the failure value -1,
		// and the list is already emptied.
		if (aiIndex >= Size(skirmishAIDataDirs))
			return 0;
		const std::string& dir = skirmishAIDataDirs[static_cast<size_t>(aiIndex)];
		option_parseOptions(options, dir + "/AIOptions.lua", "r", "r", &optionsSet);
		optionsSet.clear();
		GetLuaAIInfo();
		return Size(options);
	});
}

MAROVINE_API const char* GetOptionKey(int optIndex)
{
	return Guarded("GetOptionKey", static_cast<const char*>(nullptr), [optIndex] { return GetStr(Opt(optIndex).key); });
}

MAROVINE_API const char* GetOptionScope(int optIndex)
{
	return Guarded("GetOptionScope", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(Opt(optIndex).scope); });
}

MAROVINE_API const char* GetOptionName(int optIndex)
{
	return Guarded("GetOptionName", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(Opt(optIndex).name); });
}

MAROVINE_API const char* GetOptionSection(int optIndex)
{
	return Guarded("GetOptionSection", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(Opt(optIndex).section); });
}

MAROVINE_API const char* GetOptionDesc(int optIndex)
{
	return Guarded("GetOptionDesc", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(Opt(optIndex).desc); });
}

// Hands the enum's numeric value to the client, so the enumerators must keep the numbers listed in
// the public header.
MAROVINE_API int GetOptionType(int optIndex)
{
	return Guarded("GetOptionType", -1, [optIndex] { return static_cast<int>(Opt(optIndex).type); });
}

MAROVINE_API int GetOptionBoolDef(int optIndex)
{
	return Guarded("GetOptionBoolDef", 0,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::Bool).boolDef ? 1 : 0; });
}

MAROVINE_API float GetOptionNumberDef(int optIndex)
{
	return Guarded("GetOptionNumberDef", -1.0f,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::Number).numberDef; });
}

// On failure this gives -1.0e30 and GetOptionNumberMax gives 1.0e30, a range that limits
// practically nothing.
MAROVINE_API float GetOptionNumberMin(int optIndex)
{
	return Guarded("GetOptionNumberMin", -1.0e30f,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::Number).numberMin; });
}

MAROVINE_API float GetOptionNumberMax(int optIndex)
{
	return Guarded("GetOptionNumberMax", 1.0e30f,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::Number).numberMax; });
}

MAROVINE_API float GetOptionNumberStep(int optIndex)
{
	return Guarded("GetOptionNumberStep", -1.0f,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::Number).numberStep; });
}

MAROVINE_API const char* GetOptionStringDef(int optIndex)
{
	return Guarded("GetOptionStringDef", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(CheckOptionType(optIndex, OptionType::String).stringDef); });
}

MAROVINE_API int GetOptionStringMaxLen(int optIndex)
{
	return Guarded("GetOptionStringMaxLen", -1,
	               [optIndex] { return CheckOptionType(optIndex, OptionType::String).stringMaxLen; });
}

// Gives the bound for itemIndex in the three item getters; an option of another type yields -1, an
// empty list 0.
MAROVINE_API int GetOptionListCount(int optIndex)
{
	return Guarded("GetOptionListCount", -1,
	               [optIndex] { return Size(CheckOptionType(optIndex, OptionType::List).list); });
}

MAROVINE_API const char* GetOptionListDef(int optIndex)
{
	return Guarded("GetOptionListDef", static_cast<const char*>(nullptr),
	               [optIndex] { return GetStr(CheckOptionType(optIndex, OptionType::List).listDef); });
}

MAROVINE_API const char* GetOptionListItemKey(int optIndex, int itemIndex)
{
	return Guarded("GetOptionListItemKey", static_cast<const char*>(nullptr),
	               [optIndex, itemIndex] { return GetStr(ListItem(optIndex, itemIndex).key); });
}

MAROVINE_API const char* GetOptionListItemName(int optIndex, int itemIndex)
{
	return Guarded("GetOptionListItemName", static_cast<const char*>(nullptr),
	               [optIndex, itemIndex] { return GetStr(ListItem(optIndex, itemIndex).name); });
}

MAROVINE_API const char* GetOptionListItemDesc(int optIndex, int itemIndex)
{
	return Guarded("GetOptionListItemDesc", static_cast<const char*>(nullptr),
	               [optIndex, itemIndex] { return GetStr(ListItem(optIndex, itemIndex).desc); });
}

MAROVINE_API int GetSkirmishAICount(void)
{
	return Guarded("GetSkirmishAICount", -1, [] {
		// Needed here although CountLuaAIs checks too: that inner check is swallowed by its own
		// guard and could not make this call fail.
		CheckInit();
		FindNativeAIs();
		CountLuaAIs();
		return NumAIs();
	});
}

MAROVINE_API int GetSkirmishAIInfoCount(int aiIndex)
{
	return Guarded(
	    "GetSkirmishAIInfoCount", -1,
	    [aiIndex] {
		    CheckInit();
		    _CheckBounds(aiIndex, NumAIs(), "aiIndex");
		    infoItems.clear();
		    const int numNative = Size(skirmishAIDataDirs);
		    if (aiIndex < numNative) {
			    // An empty key set before the parse keeps keys of an earlier one from affecting
			    // this file's items.
			    infoSet.clear();
			    info_parseInfo(infoItems, skirmishAIDataDirs[static_cast<size_t>(aiIndex)] + "/AIInfo.lua", "r", "r",
			                   &infoSet);
			    infoSet.clear();
		    } else {
			    // Shifts the shared index to the Lua list: with 3 native AIs, index 4 reads entry
			    // 1.
			    const CLuaAIImplHandler::InfoItems& items = luaAIInfos[static_cast<size_t>(aiIndex - numNative)];
			    // The items are copied, so the current info list stays intact when a later count
			    // reloads the Lua AIs.
			    infoItems.insert(infoItems.end(), items.begin(), items.end());
		    }
		    return Size(infoItems);
	    },
	    [] {
		    // Also reached when the index is out of range, so any failure discards the previous
		    // info list and the getters then refuse every index.
		    infoItems.clear();
		    infoSet.clear();
	    });
}
} // extern "C"
