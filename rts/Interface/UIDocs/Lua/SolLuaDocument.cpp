/*
 * Runs a document's scripts in the bound Lua state and gives Lua the `Document` type. Each
 * document keeps one environment table in the registry. Inline and external scripts both end in
 * RunChunk, which compiles the text, sets that table as the chunk's environment and reports
 * failures through ErrorHandler, so they do not reach the library as Lua errors. A document with
 * an identifier has its id written into the environment before each script. The Lua methods and
 * properties further down turn argument 1 into a live document, then act on it; bind_document
 * registers them.
 */
#include "Interface/UIDocs/Lua/SolLuaDocument.h"

#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/StyleSheet.h"

#include <string_view>

namespace Rml::SolLua {
namespace {
	/// Loads and runs a chunk in the environment on the stack top (popped).
	void RunChunk(lua_State* L, const std::string& text, const std::string& name)
	{
		// The index is kept because loading pushes more values above the environment; setting the
		// top to `env - 1` at the end removes the environment and whatever is left over it.
		const int env = lua_gettop(L);
		int status = luaL_loadbuffer(L, text.data(), text.size(), name.c_str());
		// A syntax error skips the call but leaves its message on top, just as a runtime error
		// does, so one ErrorHandler call serves both.
		if (status == 0) {
			lua_pushvalue(L, env);
			lua_setfenv(L, -2);
			CallScope scope(L);
			status = lua_pcall(L, 0, 0, 0);
		}
		ErrorHandler(L, status);
		lua_settop(L, env - 1);
	}

	// The text of a script file as the standard file loader would give it: without a
	// byte-order mark, and with a first line starting with "#" blanked (its newline kept,
	// so that line numbers hold).
	std::string StripScriptPrefix(std::string text)
	{
		// The mark has to go first, or the test for "#" would look at its bytes instead of the
		// first character of the script.
		if (text.starts_with("\xEF\xBB\xBF"))
			text.erase(0, 3);
		if (text.starts_with("#")) {
			const size_t eol = text.find('\n');
			text.erase(0, eol == std::string::npos ? text.size() : eol);
		}
		return text;
	}

	int SetIdentifierCall(lua_State* L)
	{
		static_cast<const SolLuaDocument*>(lua_touserdata(L, lua_upvalueindex(1)))->SetIdentifier(L);
		return 0;
	}

	// The write runs metamethods that a script may have put on its environment.
	void SetIdentifierProtected(lua_State* L, const SolLuaDocument* document)
	{
		// A bare pointer is enough: the closure is called at once and not kept. The stack ends as
		// it began on success and on error, so callers may return right afterwards.
		lua_pushlightuserdata(L, const_cast<SolLuaDocument*>(document));
		lua_pushcclosure(L, SetIdentifierCall, 1);
		ErrorHandler(L, lua_pcall(L, 0, 0, 0));
	}
} // namespace

bool ErrorHandler(lua_State* L, int status)
{
	// Success leaves the stack alone, so a result of the call is still on top for the caller; the
	// listener constructor relies on this to fetch its function.
	if (status == 0)
		return true;
	// Numbers pass with strings because lua_tolstring converts them. Other error values, such as a
	// table, have no text of their own, so their type is logged.
	if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
		size_t len = 0;
		const char* message = lua_tolstring(L, -1, &len);
		Log::Message(Log::LT_ERROR, "[Lua] %.*s", static_cast<int>(len), message);
	} else {
		Log::Message(Log::LT_ERROR, "[Lua] (error object is a %s value)", lua_typename(L, lua_type(L, -1)));
	}
	lua_pop(L, 1);
	return false;
}

std::string ChunkName(const std::string& text)
{
	constexpr size_t Limit = 508;
	if (text.size() <= Limit)
		return text;
	// A text of 600 characters gives a name of 511: the first 508 and the three dots.
	return text.substr(0, Limit) + "...";
}

std::string CommentSafe(const std::string& name)
{
	std::string out = name;
	// Characters are replaced one for one, so "a[1]" becomes "a_1_" and the length stays the same.
	for (char& c : out)
		if (c == '\n' || c == '\r' || c == '[' || c == ']')
			c = '_';
	return out;
}

SolLuaDocument::SolLuaDocument(StateView view, const String& tag, std::string identifier)
    : ElementDocument(tag), state(std::move(view)), environmentIdentifier(std::move(identifier))
{
	// With the state closed, `environment` stays LUA_NOREF, which PushEnvironment answers with
	// nil.
	if (!state.IsAlive())
		return;
	lua_State* L = state.L;
	lua_newtable(L);
	// The second table is the metatable. Only `__index` leads to the globals, so a script reads
	// them freely while its own new globals stay in the document's table.
	lua_newtable(L);
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_setfield(L, -2, "__index");
	lua_setmetatable(L, -2);
	environment = luaL_ref(L, LUA_REGISTRYINDEX);
}

SolLuaDocument::~SolLuaDocument()
{
	// Once the state is closed its registry is gone too, and `state.L` must not be used.
	if (state.IsAlive())
		luaL_unref(state.L, LUA_REGISTRYINDEX, environment);
}

void SolLuaDocument::PushEnvironment(lua_State* L) const
{
	// Exactly one value is pushed on either path, so callers can pop one without asking which it
	// was.
	if (!state.IsAlive() || environment == LUA_NOREF) {
		lua_pushnil(L);
		return;
	}
	lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
}

void SolLuaDocument::SetIdentifier(lua_State* L) const
{
	if (environmentIdentifier.empty())
		return;
	PushEnvironment(L);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	// The id is read afresh at each call, so a document whose id has changed shows the new one to
	// the next script or handler.
	lua_pushlstring(L, GetId().data(), GetId().size());
	lua_setfield(L, -2, environmentIdentifier.c_str());
	lua_pop(L, 1);
}

void SolLuaDocument::LoadInlineScript(const String& content, const String&, int source_line)
{
	// The context is needed for its name in the header line below.
	if (GetContext() == nullptr || !state.IsAlive())
		return;
	lua_State* L = state.L;
	const std::string text = "--[" + CommentSafe(GetContext()->GetName()) + "][" + CommentSafe(GetSourceURL()) +
	                         "]:" + std::to_string(source_line) + "\n" + content;
	const int top = lua_gettop(L);
	SetIdentifierProtected(L, this);
	PushEnvironment(L);
	RunChunk(L, text, ChunkName(text));
	lua_settop(L, top);
}

void SolLuaDocument::LoadExternalScript(const String& source_path)
{
	if (!state.IsAlive())
		return;
	lua_State* L = state.L;
	const int top = lua_gettop(L);
	SetIdentifierProtected(L, this);
	// Scripts come from the game's files like every other file a document names, through
	// the same check.
	const SContentPath checked = dataDirsAccess.CheckContentPath(source_path, EContentAccess::Read);
	// The check comes before the file is opened. A refused path, a missing file and a failed read
	// each end in a log message and no script; nothing is raised to the caller.
	if (checked.IsRefused()) {
		dataDirsAccess.LogRefusalOnce("RmlUi", source_path, checked.refusal);
		return;
	}
	CFileHandler file(source_path, "rMmeb");
	std::string text;
	if (!file.FileExists()) {
		Log::Message(Log::LT_ERROR, "[Lua] cannot open %s: no such file", source_path.c_str());
		return;
	}
	if (!file.LoadStringData(text)) {
		Log::Message(Log::LT_ERROR, "[Lua] cannot read %s: read failed", source_path.c_str());
		return;
	}
	PushEnvironment(L);
	// The leading "@" makes Lua treat the chunk name as a file name in its messages.
	RunChunk(L, StripScriptPrefix(std::move(text)), "@" + source_path);
	lua_settop(L, top);
}

namespace {
	SolLuaDocument* Self(lua_State* L)
	{
		// Raises a Lua error for a wrong value or a document that is gone, so the callers below
		// need no null test.
		return CheckAs<SolLuaDocument>(L, 1, types::Document);
	}

	int PullToFront(lua_State* L)
	{
		Self(L)->PullToFront();
		return 0;
	}

	int PushToBack(lua_State* L)
	{
		Self(L)->PushToBack();
		return 0;
	}

	int Show(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		const int n = lua_gettop(L);
		// Accepts no flags, a modal flag, or a modal and a focus flag. With more than two the
		// first pass already raises.
		for (int i = 2; i <= n; ++i)
			if (lua_type(L, i) != LUA_TNUMBER || n > 3)
				bind::Raise(L, bind::NoMatch);
		const auto modal = n >= 2 ? static_cast<ModalFlag>(bind::CheckInt(L, 2)) : ModalFlag::None;
		const auto focus = n >= 3 ? static_cast<FocusFlag>(bind::CheckInt(L, 3)) : FocusFlag::Auto;
		d->Show(modal, focus);
		return 0;
	}

	int Hide(lua_State* L)
	{
		Self(L)->Hide();
		return 0;
	}

	int Close(lua_State* L)
	{
		Self(L)->Close();
		return 0;
	}

	int CreateElement(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		// The new element is in no tree yet, so the handle owns it until it is taken out.
		PushOwnedElement(L, d->CreateElement(bind::CheckString(L, 2)));
		return 1;
	}

	int CreateTextNode(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		PushOwnedElement(L, d->CreateTextNode(bind::CheckString(L, 2)));
		return 1;
	}

	int ReloadStyleSheet(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		const int n = lua_gettop(L);
		if (n > 2 || (n == 2 && lua_type(L, 2) != LUA_TBOOLEAN))
			bind::Raise(L, bind::NoMatch);
		// `true` also sends the load event again, after the sheet is reloaded; no argument or
		// `false` only reloads.
		const bool load = n == 2 && lua_toboolean(L, 2);
		d->ReloadStyleSheet();
		if (load)
			d->DispatchEvent(EventId::Load, Dictionary());
		return 0;
	}

	int LoadInlineScript(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		const int n = lua_gettop(L);
		// The counts include the document itself, so 2 to 4 means content, then an optional path
		// and line. The type test is strict: a number is not taken as content.
		if (n < 2 || n > 4 || lua_type(L, 2) != LUA_TSTRING || (n >= 3 && lua_type(L, 3) != LUA_TSTRING) ||
		    (n == 4 && lua_type(L, 4) != LUA_TNUMBER))
			bind::Raise(L, bind::NoMatch);
		const std::string content = bind::CheckString(L, 2);
		const std::string path = n >= 3 ? bind::CheckString(L, 3) : d->GetSourceURL();
		const int line = n == 4 ? bind::CheckInt(L, 4) : 0;
		d->LoadInlineScript(content, path, line);
		return 0;
	}

	int LoadExternalScript(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		d->LoadExternalScript(bind::CheckString(L, 2));
		return 0;
	}

	int UpdateDocument(lua_State* L)
	{
		Self(L)->UpdateDocument();
		return 0;
	}

	int AppendToStyleSheet(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		SharedPtr<StyleSheetContainer> added = Factory::InstanceStyleSheetString(bind::CheckString(L, 2));
		// Text that yields no sheet leaves the document's styles as they were.
		if (!added)
			return 0;
		// Without a sheet of its own the document takes the new one alone.
		if (const SharedPtr<StyleSheetContainer>& current = d->GetStyleSheetContainer())
			added = added->CombineStyleSheetContainer(*current);
		d->SetStyleSheetContainer(std::move(added));
		return 0;
	}

	int GetTitle(lua_State* L)
	{
		const std::string& t = Self(L)->GetTitle();
		lua_pushlstring(L, t.data(), t.size());
		return 1;
	}

	int SetTitle(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		d->SetTitle(bind::CheckString(L, 2));
		return 0;
	}

	int GetContextProperty(lua_State* L)
	{
		PushContext(L, Self(L)->GetContext());
		return 1;
	}

	int GetUrl(lua_State* L)
	{
		const std::string& u = Self(L)->GetSourceURL();
		lua_pushlstring(L, u.data(), u.size());
		return 1;
	}

	int GetModal(lua_State* L)
	{
		lua_pushboolean(L, Self(L)->IsModal());
		return 1;
	}

	int GetWidget(lua_State* L)
	{
		SolLuaDocument* d = Self(L);
		d->PushEnvironment(L);
		if (lua_isnil(L, -1))
			return 1;
		// This lookup follows `__index`, so a document that has not set its own `widget` gives the
		// global one. Only the top value is returned; the environment below it is dropped.
		lua_getfield(L, -1, "widget");
		return 1;
	}
} // namespace

SolLuaDocument* AsLuaDocument(Element* element)
{
	// Null in gives null out, as does a document of another class; the event listener uses this to
	// skip such documents.
	return dynamic_cast<SolLuaDocument*>(element);
}

void bind_document(lua_State* L, int table)
{
	// `table` must be an absolute index, since it is used with new values already pushed. Show
	// casts these numbers straight to the library's flags, so they have to match its enumerators.
	bind::PushEnumTable(L, {{"None", 0}, {"Modal", 1}, {"Keep", 2}});
	lua_setfield(L, table, "RmlModalFlag");
	bind::PushEnumTable(L, {{"None", 0}, {"Document", 1}, {"Keep", 2}, {"Auto", 3}});
	lua_setfield(L, table, "RmlFocusFlag");
	bind::NewUsertype(L, table, types::Document,
	                  {.methods = {{"PullToFront", PullToFront},
	                               {"PushToBack", PushToBack},
	                               {"Show", Show},
	                               {"Hide", Hide},
	                               {"Close", Close},
	                               {"CreateElement", CreateElement},
	                               {"CreateTextNode", CreateTextNode},
	                               {"ReloadStyleSheet", ReloadStyleSheet},
	                               {"LoadInlineScript", LoadInlineScript},
	                               {"LoadExternalScript", LoadExternalScript},
	                               {"UpdateDocument", UpdateDocument},
	                               {"AppendToStyleSheet", AppendToStyleSheet}},
	                   .properties = {{"title", GetTitle, SetTitle},
	                                  {"context", GetContextProperty},
	                                  {"url", GetUrl},
	                                  {"modal", GetModal},
	                                  {"widget", GetWidget}}});
}
} // namespace Rml::SolLua
