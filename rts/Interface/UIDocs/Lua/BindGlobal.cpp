// The global functions of the documents' Lua table: contexts, the debugger,
// fonts, event types, translations, cursor aliases, path requests, the
// version and the enumerations as fresh tables.
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "Interface/UIDocs/SystemInterface.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"

#include <array>

namespace Rml::SolLua {
namespace {
	// A name's position is its number in the table that KeyIdentifiers builds: UNKNOWN is 0, SPACE
	// is 1, the digit "0" is 2 and A is 12. Inserting, removing or reordering an entry renumbers
	// everything after it. The size has to match the entries: one too many does not compile, and
	// one too few leaves a null pointer that KeyIdentifiers would hand to lua_setfield as a name.
	constexpr std::array<const char*, 175> KeyNames = {"UNKNOWN",
	                                                   "SPACE",
	                                                   "0",
	                                                   "1",
	                                                   "2",
	                                                   "3",
	                                                   "4",
	                                                   "5",
	                                                   "6",
	                                                   "7",
	                                                   "8",
	                                                   "9",
	                                                   "A",
	                                                   "B",
	                                                   "C",
	                                                   "D",
	                                                   "E",
	                                                   "F",
	                                                   "G",
	                                                   "H",
	                                                   "I",
	                                                   "J",
	                                                   "K",
	                                                   "L",
	                                                   "M",
	                                                   "N",
	                                                   "O",
	                                                   "P",
	                                                   "Q",
	                                                   "R",
	                                                   "S",
	                                                   "T",
	                                                   "U",
	                                                   "V",
	                                                   "W",
	                                                   "X",
	                                                   "Y",
	                                                   "Z",
	                                                   "OEM_1",
	                                                   "OEM_PLUS",
	                                                   "OEM_COMMA",
	                                                   "OEM_MINUS",
	                                                   "OEM_PERIOD",
	                                                   "OEM_2",
	                                                   "OEM_3",
	                                                   "OEM_4",
	                                                   "OEM_5",
	                                                   "OEM_6",
	                                                   "OEM_7",
	                                                   "OEM_8",
	                                                   "OEM_102",
	                                                   "NUMPAD0",
	                                                   "NUMPAD1",
	                                                   "NUMPAD2",
	                                                   "NUMPAD3",
	                                                   "NUMPAD4",
	                                                   "NUMPAD5",
	                                                   "NUMPAD6",
	                                                   "NUMPAD7",
	                                                   "NUMPAD8",
	                                                   "NUMPAD9",
	                                                   "NUMPADENTER",
	                                                   "MULTIPLY",
	                                                   "ADD",
	                                                   "SEPARATOR",
	                                                   "SUBTRACT",
	                                                   "DECIMAL",
	                                                   "DIVIDE",
	                                                   "OEM_NEC_EQUAL",
	                                                   "BACK",
	                                                   "TAB",
	                                                   "CLEAR",
	                                                   "RETURN",
	                                                   "PAUSE",
	                                                   "CAPITAL",
	                                                   "KANA",
	                                                   "HANGUL",
	                                                   "JUNJA",
	                                                   "FINAL",
	                                                   "HANJA",
	                                                   "KANJI",
	                                                   "ESCAPE",
	                                                   "CONVERT",
	                                                   "NONCONVERT",
	                                                   "ACCEPT",
	                                                   "MODECHANGE",
	                                                   "PRIOR",
	                                                   "NEXT",
	                                                   "END",
	                                                   "HOME",
	                                                   "LEFT",
	                                                   "UP",
	                                                   "RIGHT",
	                                                   "DOWN",
	                                                   "SELECT",
	                                                   "PRINT",
	                                                   "EXECUTE",
	                                                   "SNAPSHOT",
	                                                   "INSERT",
	                                                   "DELETE",
	                                                   "HELP",
	                                                   "LWIN",
	                                                   "RWIN",
	                                                   "APPS",
	                                                   "POWER",
	                                                   "SLEEP",
	                                                   "WAKE",
	                                                   "F1",
	                                                   "F2",
	                                                   "F3",
	                                                   "F4",
	                                                   "F5",
	                                                   "F6",
	                                                   "F7",
	                                                   "F8",
	                                                   "F9",
	                                                   "F10",
	                                                   "F11",
	                                                   "F12",
	                                                   "F13",
	                                                   "F14",
	                                                   "F15",
	                                                   "F16",
	                                                   "F17",
	                                                   "F18",
	                                                   "F19",
	                                                   "F20",
	                                                   "F21",
	                                                   "F22",
	                                                   "F23",
	                                                   "F24",
	                                                   "NUMLOCK",
	                                                   "SCROLL",
	                                                   "OEM_FJ_JISHO",
	                                                   "OEM_FJ_MASSHOU",
	                                                   "OEM_FJ_TOUROKU",
	                                                   "OEM_FJ_LOYA",
	                                                   "OEM_FJ_ROYA",
	                                                   "LSHIFT",
	                                                   "RSHIFT",
	                                                   "LCONTROL",
	                                                   "RCONTROL",
	                                                   "LMENU",
	                                                   "RMENU",
	                                                   "BROWSER_BACK",
	                                                   "BROWSER_FORWARD",
	                                                   "BROWSER_REFRESH",
	                                                   "BROWSER_STOP",
	                                                   "BROWSER_SEARCH",
	                                                   "BROWSER_FAVORITES",
	                                                   "BROWSER_HOME",
	                                                   "VOLUME_MUTE",
	                                                   "VOLUME_DOWN",
	                                                   "VOLUME_UP",
	                                                   "MEDIA_NEXT_TRACK",
	                                                   "MEDIA_PREV_TRACK",
	                                                   "MEDIA_STOP",
	                                                   "MEDIA_PLAY_PAUSE",
	                                                   "LAUNCH_MAIL",
	                                                   "LAUNCH_MEDIA_SELECT",
	                                                   "LAUNCH_APP1",
	                                                   "LAUNCH_APP2",
	                                                   "OEM_AX",
	                                                   "ICO_HELP",
	                                                   "ICO_00",
	                                                   "PROCESSKEY",
	                                                   "ICO_CLEAR",
	                                                   "ATTN",
	                                                   "CRSEL",
	                                                   "EXSEL",
	                                                   "EREOF",
	                                                   "PLAY",
	                                                   "ZOOM",
	                                                   "PA1",
	                                                   "OEM_CLEAR"};

	// Any argument counts, even an explicit nil. Calling with a colon passes the table itself as
	// an argument, so the functions guarded by this must be called with a dot.
	void NoArguments(lua_State* L)
	{
		if (lua_gettop(L) != 0)
			bind::Raise(L, bind::NoMatch);
	}

	// Looks the plugin up anew for each call, so a function that a script has kept fails with a
	// clear message once the plugin is gone. luaL_error does not return, which is why callers use
	// the result without a test.
	SolLuaPlugin* CheckPlugin(lua_State* L)
	{
		SolLuaPlugin* plugin = PluginOf(L);
		if (plugin == nullptr)
			luaL_error(L, "the document bindings are no longer active");
		return plugin;
	}

	int CreateContext(lua_State* L)
	{
		const std::string name = bind::CheckString(L, 1);
		// Checked before the context is requested, so no context is created that the plugin could
		// not track.
		SolLuaPlugin* plugin = CheckPlugin(L);
		// A name already in use gives the existing context, so calling twice with one name does
		// not make two. Tracking is requested in both cases.
		Context* context = RmlGui::GetOrCreateContext(name);
		if (context != nullptr)
			plugin->AddContextTracking(context);
		// Runs for a null context too, so the script gets one result whichever way the request
		// went.
		PushContext(L, context);
		return 1;
	}

	/// The context of a name-or-context argument (null for nil and unknown names).
	Context* ContextArgument(lua_State* L)
	{
		// Exactly one argument is required. Leaving it out raises an error, while an explicit nil
		// is accepted further down and means no context.
		if (lua_gettop(L) != 1)
			bind::Raise(L, bind::NoMatch);
		// Tests the exact type because lua_isstring would also accept numbers, and lua_tostring
		// would then turn the number into a string on the stack. Here a number falls through to
		// the holder test and is refused.
		if (lua_type(L, 1) == LUA_TSTRING)
			return Rml::GetContext(lua_tostring(L, 1));
		if (lua_isnil(L, 1))
			return nullptr;
		const bind::Holder* h = bind::ToHolder(L, 1);
		// Types are compared by the address of their description, so each type must have a single
		// TypeInfo object. Testing here first gives a value of another type the same no-match
		// error as a wrong argument count, before CheckContext is reached.
		if (h == nullptr || h->type != &types::Context)
			bind::Raise(L, bind::NoMatch);
		return CheckContext(L, 1);
	}

	int RemoveContext(lua_State* L)
	{
		// Nil and unknown names end here without an error. A context that is found is only marked,
		// so this function destroys nothing itself.
		if (Context* c = ContextArgument(L))
			RmlGui::MarkContextForRemoval(c);
		return 0;
	}

	int SetDebugContext(lua_State* L)
	{
		// ContextArgument returns null both for nil and for a name nobody uses, so the kind of
		// argument has to be noted separately to tell the two apart.
		const bool byName = lua_type(L, 1) == LUA_TSTRING;
		Context* c = ContextArgument(L);
		// Nil passes null on, so the debugger is set to no context. An unknown name also gives
		// null, but byName is then true and the current debug context stays. A call with a found
		// name or a context handle goes through in either case.
		if (c != nullptr || !byName)
			RmlGui::SetDebugContext(c);
		return 0;
	}

	int LoadFontFace(lua_State* L)
	{
		const int n = lua_gettop(L);
		// Each optional argument is tested only if it was given: with two arguments the second
		// must be a boolean, and the tests for the third and fourth pass at once. Arguments cannot
		// be skipped, so a weight needs a fallback flag before it, and nil does not stand in for
		// one. A weight given as the string "400" is refused.
		const bool fits = n >= 1 && n <= 4 && lua_type(L, 1) == LUA_TSTRING &&
		                  (n < 2 || lua_type(L, 2) == LUA_TBOOLEAN) && (n < 3 || lua_type(L, 3) == LUA_TNUMBER) &&
		                  (n < 4 || lua_type(L, 4) == LUA_TNUMBER);
		if (!fits)
			bind::Raise(L, bind::NoMatch);
		const std::string path = lua_tostring(L, 1);
		const bool fallback = n >= 2 && lua_toboolean(L, 2);
		// A missing weight becomes 0, the number that FontWeights lists as Auto. Any other number
		// is used as it stands, so 700 is Bold.
		const auto weight = static_cast<Style::FontWeight>(n >= 3 ? bind::CheckInt(L, 3) : 0);
		const int face = n >= 4 ? bind::CheckInt(L, 4) : 0;
		// Success or failure of the load is reported as a boolean; a font that fails to load
		// raises no error here.
		lua_pushboolean(L, Rml::LoadFontFace(path, fallback, weight, face));
		return 1;
	}

	int GetContext(lua_State* L)
	{
		// Only looks up: a name without a context creates nothing, unlike CreateContext, and the
		// context found is not added to the plugin's tracking.
		PushContext(L, RmlGui::GetContext(bind::CheckString(L, 1)));
		return 1;
	}

	int RegisterEventType(lua_State* L)
	{
		const int n = lua_gettop(L);
		// The count decides the form: three arguments without a phase, or four with a numeric one.
		// The two flags must be real booleans, so nil or 0 is refused instead of being read as
		// true or false.
		const bool fits = (n == 3 || (n == 4 && lua_type(L, 4) == LUA_TNUMBER)) && lua_type(L, 1) == LUA_TSTRING &&
		                  lua_type(L, 2) == LUA_TBOOLEAN && lua_type(L, 3) == LUA_TBOOLEAN;
		if (!fits)
			bind::Raise(L, bind::NoMatch);
		// Without a fourth argument the phase is 0, listed as None in DefaultActionPhases.
		const auto phase = static_cast<DefaultActionPhase>(n == 4 ? bind::CheckInt(L, 4) : 0);
		const EventId id =
		    Rml::RegisterEventType(lua_tostring(L, 1), lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0, phase);
		// The id reaches Lua as a plain number, because Lua has no counterpart to the enum; the
		// inner cast makes the conversion explicit.
		lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(id)));
		return 1;
	}

	int AddTranslationString(lua_State* L)
	{
		const std::string key = bind::CheckString(L, 1);
		std::string text = bind::CheckString(L, 2);
		// A reference into the plugin, so the entry lands in the table that ClearTranslations
		// empties. Both arguments are checked before this, so a bad one leaves the table
		// unchanged.
		TranslationTable& table = CheckPlugin(L)->translationTable;
		// The second member of the result is true for a new key, hence the negation. Adding "ok"
		// for the first time returns false to Lua; adding it again overwrites the text and returns
		// true.
		const bool replaced = !table.insert_or_assign(key, std::move(text)).second;
		lua_pushboolean(L, replaced);
		return 1;
	}

	int ClearTranslations(lua_State* L)
	{
		// Drops the entries of every script that shares the plugin, not just the caller's.
		// Afterwards a key that existed before counts as new, and adding it returns false again.
		CheckPlugin(L)->translationTable.clear();
		return 0;
	}

	int SetMouseCursorAlias(lua_State* L)
	{
		// Held in a local so that the first argument is checked before the second; inside one call
		// the order would be open.
		const std::string rmlName = bind::CheckString(L, 1);
		RmlGui::SetMouseCursorAlias(rmlName, bind::CheckString(L, 2));
		return 0;
	}

	int Contexts(lua_State* L)
	{
		NoArguments(L);
		// The helper gets a lookup by index, a count and a way to push one context. Only the last
		// captures L, since its single parameter is the context and it needs the Lua state to push
		// to.
		PushIndexedTable(
		    L, [](int i) { return Rml::GetContext(i); }, [] { return Rml::GetNumContexts(); },
		    [L](Context* c) { PushContext(L, c); });
		return 1;
	}

	int Version(lua_State* L)
	{
		// Refuses arguments before the version is read, so version() works and a call with a colon
		// raises the no-match error.
		NoArguments(L);
		const std::string v = Rml::GetVersion();
		lua_pushlstring(L, v.data(), v.size());
		return 1;
	}

	// Two things can be absent, and each has its own message: the plugin, reported by CheckPlugin,
	// and the system interface it points to. The result is non-null, so both path request
	// functions dereference it at once.
	RmlSystemInterface* CheckSystemInterface(lua_State* L)
	{
		RmlSystemInterface* si = CheckPlugin(L)->systemInterface;
		if (si == nullptr)
			luaL_error(L, "the documents have no system interface");
		return si;
	}

	int ClearDocumentPathRequests(lua_State* L)
	{
		// The path is read before the interface is looked up, so a wrong argument is reported even
		// when there is no system interface.
		const std::string path = bind::CheckString(L, 1);
		CheckSystemInterface(L)->ClearDocumentPathRequests(path);
		return 0;
	}

	int GetDocumentPathRequests(lua_State* L)
	{
		const std::string path = bind::CheckString(L, 1);
		// Held by value, so the loop below works on its own list and does not depend on the
		// interface keeping its list unchanged.
		const std::vector<std::string> requests = CheckSystemInterface(L)->GetDocumentPathRequests(path);
		// Sized in advance for the whole list. A path without requests gives an empty table and
		// not nil, so scripts can loop over the result without testing it.
		lua_createtable(L, static_cast<int>(requests.size()), 0);
		for (size_t i = 0; i < requests.size(); ++i) {
			lua_pushlstring(L, requests[i].data(), requests[i].size());
			// Moves from counting at 0 to Lua's counting at 1 and keeps the order: requests[0]
			// ends up under key 1. The call also pops the string, which leaves the table on top.
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	}

	int KeyIdentifiers(lua_State* L)
	{
		NoArguments(L);
		// A new table for each call, so a script that changes its copy does not affect others.
		// Keeping the result in a local avoids building all the entries again.
		lua_createtable(L, 0, static_cast<int>(KeyNames.size()));
		for (size_t i = 0; i < KeyNames.size(); ++i) {
			lua_pushnumber(L, static_cast<lua_Number>(i));
			// The keys are strings even for digits: the digit zero is found with t["0"], which
			// gives 2, while t[0] is nil. The table sits at -2 because the number was just pushed
			// above it.
			lua_setfield(L, -2, KeyNames[i]);
		}
		return 1;
	}

	// Shared by the small enumerations below. It refuses arguments for them, so they need no check
	// of their own, and builds a fresh table on each call. The names must end in a zero byte, as
	// lua_setfield takes no length.
	int NumberTable(lua_State* L, std::initializer_list<std::pair<const char*, int>> entries)
	{
		NoArguments(L);
		lua_createtable(L, 0, static_cast<int>(entries.size()));
		for (const auto& [name, value] : entries) {
			lua_pushnumber(L, static_cast<lua_Number>(value));
			lua_setfield(L, -2, name);
		}
		return 1;
	}

	int KeyModifiers(lua_State* L)
	{
		// Each value is a separate bit, so modifiers can be added up or tested one by one: CTRL
		// with SHIFT is 1 + 2 = 3, and CTRL with ALT is 1 + 4 = 5.
		return NumberTable(L, {{"CTRL", 1},
		                       {"SHIFT", 2},
		                       {"ALT", 4},
		                       {"META", 8},
		                       {"CAPSLOCK", 16},
		                       {"NUMLOCK", 32},
		                       {"SCROLLLOCK", 64}});
	}

	int FontWeights(lua_State* L)
	{
		// These are the numbers LoadFontFace takes as its third argument; Auto is also what it
		// uses when that argument is left out.
		return NumberTable(L, {{"Auto", 0}, {"Normal", 400}, {"Bold", 700}});
	}

	int DefaultActionPhases(lua_State* L)
	{
		// Numbers for the fourth argument of RegisterEventType. TargetAndBubble contains the bit
		// of Target: 6 is 2 + 4.
		return NumberTable(L, {{"None", 0}, {"Target", 2}, {"TargetAndBubble", 6}});
	}

	// The table index must be absolute. The push moves the top of the stack, so a relative index
	// such as -1 would afterwards name the function and not the table. The same holds for
	// Callable.
	void Function(lua_State* L, int table, const char* name, lua_CFunction fn)
	{
		lua_pushcfunction(L, fn);
		lua_setfield(L, table, name);
	}

	void Callable(lua_State* L, int table, const char* name, lua_CFunction fn)
	{
		// Has to leave exactly one value on the stack, because lua_setfield takes one off;
		// otherwise the stack would drift with each registration.
		bind::PushCallable(L, fn);
		lua_setfield(L, table, name);
	}
} // namespace

// Fills the table at the given index and leaves the stack as it found it. The plugin argument has
// no name because nothing here stores it: functions that need the plugin fetch it through
// CheckPlugin when they are called.
void bind_global(lua_State* L, int table, SolLuaPlugin*)
{
	Callable(L, table, "CreateContext", CreateContext);
	Function(L, table, "RemoveContext", RemoveContext);
	Function(L, table, "LoadFontFace", LoadFontFace);
	Function(L, table, "GetContext", GetContext);
	Function(L, table, "RegisterEventType", RegisterEventType);
	Callable(L, table, "AddTranslationString", AddTranslationString);
	Callable(L, table, "ClearTranslations", ClearTranslations);
	Function(L, table, "SetMouseCursorAlias", SetMouseCursorAlias);
	Function(L, table, "SetDebugContext", SetDebugContext);
	// This entry, version and the enumerations are functions and not ready-made values, so scripts
	// write contexts() or key_modifier().CTRL.
	Function(L, table, "contexts", Contexts);
	Function(L, table, "version", Version);
	Function(L, table, "ClearDocumentPathRequests", ClearDocumentPathRequests);
	Function(L, table, "GetDocumentPathRequests", GetDocumentPathRequests);
	Function(L, table, "key_identifier", KeyIdentifiers);
	Function(L, table, "key_modifier", KeyModifiers);
	Function(L, table, "font_weight", FontWeights);
	Function(L, table, "default_action_phase", DefaultActionPhases);
}
} // namespace Rml::SolLua
