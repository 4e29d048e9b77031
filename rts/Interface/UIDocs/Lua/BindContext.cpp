// The Lua type `Context`: a reference to a context that the library owns.
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/lua/include/lua.h"

namespace Rml::SolLua {
namespace {
	/// What one document load costs the call-in's bound besides its bytes: the file's reading
	/// and parsing, and each element about what some Lua instructions take.
	constexpr long long DocumentLoadSteps = 10000;
	constexpr long long StepsPerElement = 64;

	// The context is the receiver of a colon call, so a script's own arguments start at index 2.
	Context* Self(lua_State* L)
	{
		return CheckContext(L, 1);
	}

	// Returns the number of Lua results, so that a binding can end with this call.
	int Boolean(lua_State* L, bool value)
	{
		lua_pushboolean(L, value);
		return 1;
	}

	void PushDocument(lua_State* L, SolLuaDocument* document)
	{
		PushElement(L, document, types::Document);
	}

	// Checks in two stages: the argument must be an element, and that element must be a document.
	// A button, for example, passes the first check and is refused by the cast.
	ElementDocument* CheckDocumentArg(lua_State* L, int idx)
	{
		Element* e = CheckElement(L, idx);
		auto* document = dynamic_cast<ElementDocument*>(e);
		if (document == nullptr)
			bind::ArgError(L, idx, "Document");
		return document;
	}

	int AddEventListener(lua_State* L)
	{
		Context* c = Self(L);
		const std::string event = bind::CheckString(L, 2);
		auto* listener = GetEventListenerArg(L, 3);
		// A missing or nil argument means no capture; anything else has to pass the boolean check.
		const bool capture = lua_isnoneornil(L, 4) ? false : bind::CheckBool(L, 4);
		c->AddEventListener(event, listener, capture);
		return 0;
	}

	int CreateDocument(lua_State* L)
	{
		Context* c = Self(L);
		SolLuaPlugin* plugin = PluginOf(L);
		// Checked before the document is made, so that none comes into being that the plugin does
		// not track.
		if (plugin == nullptr)
			return luaL_error(L, "the document bindings are no longer active");
		ElementDocument* document = c->CreateDocument("body");
		if (document == nullptr) {
			lua_pushnil(L);
			return 1;
		}
		plugin->AddDocumentTracking(document);
		// The document may be of a class without the Lua side, and it is then handed out as a
		// plain element.
		PushElement(L, document, AsLuaDocument(document) != nullptr ? types::Document : types::Element);
		return 1;
	}

	// Gives nil both when the load fails and when the loaded document has no Lua side. The plugin
	// is looked up before the load, for the same reason as in CreateDocument.
	int LoadDocument(lua_State* L)
	{
		Context* c = Self(L);
		const std::string path = bind::CheckString(L, 2);
		SolLuaPlugin* plugin = PluginOf(L);
		if (plugin == nullptr)
			return luaL_error(L, "the document bindings are no longer active");
		ElementDocument* document = c->LoadDocument(path);
		// The call-in's bound reaches the document work too: one load costs its elements and
		// bytes as steps, so a script loading documents in a loop is stopped like any loop.
		const WorkUse work = (document != nullptr) ? document->GetWorkUse() : WorkUse{};
		// Charged before the null test, so a failed load still costs the fixed 10000 steps. A
		// document of 100 elements and 2000 bytes costs 10000 + 6400 + 2000 = 18400.
		lua_chargesteps(L, DocumentLoadSteps + StepsPerElement * work.elements + static_cast<long long>(work.bytes));
		if (document == nullptr) {
			lua_pushnil(L);
			return 1;
		}
		// Tracking comes before the cast below, so a document that the script gets only nil for is
		// still known to the plugin.
		plugin->AddDocumentTracking(document);
		SolLuaDocument* luaDocument = AsLuaDocument(document);
		if (luaDocument == nullptr) {
			lua_pushnil(L);
			return 1;
		}
		luaDocument->PushEnvironment(L);
		lua_pushvalue(L, 3);
		lua_setfield(L, -2, "widget");
		lua_pop(L, 1);
		PushDocument(L, luaDocument);
		return 1;
	}

	// Looks a document up by its name; access by position goes through the documents property.
	int GetDocument(lua_State* L)
	{
		Context* c = Self(L);
		PushDocument(L, AsLuaDocument(c->GetDocument(bind::CheckString(L, 2))));
		return 1;
	}

	// Draws this one context at once, outside the backend's own pass over its list. The context's
	// drawing has to lie between BeginFrame and PresentFrame, so the result is kept in a local
	// until the frame is presented.
	int Render(lua_State* L)
	{
		Context* c = Self(L);
		RmlGui::BeginFrame();
		const bool drawn = c->Render();
		RmlGui::PresentFrame();
		return Boolean(L, drawn);
	}

	int UnloadAllDocuments(lua_State* L)
	{
		Self(L)->UnloadAllDocuments();
		return 0;
	}

	// The argument is checked before the context is touched, so a wrong one raises an error and
	// unloads nothing.
	int UnloadDocument(lua_State* L)
	{
		Context* c = Self(L);
		c->UnloadDocument(CheckDocumentArg(L, 2));
		return 0;
	}

	int Update(lua_State* L)
	{
		return Boolean(L, Self(L)->Update());
	}

	int RemoveDataModel(lua_State* L)
	{
		Context* c = Self(L);
		// Goes through datamodel::Remove and not straight to the context, because the bindings'
		// own record of the model has to be marked as removed and retired as well.
		return Boolean(L, datamodel::Remove(c, bind::CheckString(L, 2)));
	}

	int ProcessMouseMove(lua_State* L)
	{
		Context* c = Self(L);
		// All three integers are required; there are no defaults for the ones a script leaves out.
		return Boolean(L, c->ProcessMouseMove(bind::CheckInt(L, 2), bind::CheckInt(L, 3), bind::CheckInt(L, 4)));
	}

	int ProcessMouseButtonDown(lua_State* L)
	{
		Context* c = Self(L);
		return Boolean(L, c->ProcessMouseButtonDown(bind::CheckInt(L, 2), bind::CheckInt(L, 3)));
	}

	int ProcessMouseButtonUp(lua_State* L)
	{
		Context* c = Self(L);
		return Boolean(L, c->ProcessMouseButtonUp(bind::CheckInt(L, 2), bind::CheckInt(L, 3)));
	}

	// Two forms share this name: the wheel's movement is either one number or a two-component
	// vector, followed by an integer in both.
	int ProcessMouseWheel(lua_State* L)
	{
		Context* c = Self(L);
		// Three stack entries are the context and exactly two arguments. Comparing lua_type keeps
		// numeric strings out, so "1" matches neither form.
		if (lua_gettop(L) == 3 && lua_type(L, 3) == LUA_TNUMBER) {
			if (lua_type(L, 2) == LUA_TNUMBER)
				return Boolean(L, c->ProcessMouseWheel(lua_tonumber(L, 2), bind::CheckInt(L, 3)));
			if (IsVector2f(L, 2))
				return Boolean(L, c->ProcessMouseWheel(CheckVector2f(L, 2), bind::CheckInt(L, 3)));
		}
		// Raises a Lua error and does not come back, which is why no return follows.
		bind::Raise(L, bind::NoMatch);
	}

	int ProcessMouseLeave(lua_State* L)
	{
		return Boolean(L, Self(L)->ProcessMouseLeave());
	}

	int IsMouseInteracting(lua_State* L)
	{
		return Boolean(L, Self(L)->IsMouseInteracting());
	}

	int ProcessKeyDown(lua_State* L)
	{
		Context* c = Self(L);
		// The cast checks no range: whatever integer the script passes reaches the context as a
		// key.
		const auto key = static_cast<Input::KeyIdentifier>(bind::CheckInt(L, 2));
		return Boolean(L, c->ProcessKeyDown(key, bind::CheckInt(L, 3)));
	}

	int ProcessKeyUp(lua_State* L)
	{
		Context* c = Self(L);
		const auto key = static_cast<Input::KeyIdentifier>(bind::CheckInt(L, 2));
		return Boolean(L, c->ProcessKeyUp(key, bind::CheckInt(L, 3)));
	}

	int ProcessTextInput(lua_State* L)
	{
		Context* c = Self(L);
		return Boolean(L, c->ProcessTextInput(bind::CheckString(L, 2)));
	}

	int EnableMouseCursor(lua_State* L)
	{
		Context* c = Self(L);
		c->EnableMouseCursor(bind::CheckBool(L, 2));
		return 0;
	}

	int ActivateTheme(lua_State* L)
	{
		Context* c = Self(L);
		const std::string name = bind::CheckString(L, 2);
		c->ActivateTheme(name, bind::CheckBool(L, 3));
		return 0;
	}

	int IsThemeActive(lua_State* L)
	{
		Context* c = Self(L);
		return Boolean(L, c->IsThemeActive(bind::CheckString(L, 2)));
	}

	int GetElementAtPoint(lua_State* L)
	{
		Context* c = Self(L);
		const Vector2f point = CheckVector2f(L, 2);
		// The element to ignore is optional; without a third argument the search leaves nothing
		// out.
		const Element* ignore = lua_gettop(L) >= 3 ? OptElement(L, 3) : nullptr;
		PushElement(L, c->GetElementAtPoint(point, ignore, nullptr));
		return 1;
	}

	int PullDocumentToFront(lua_State* L)
	{
		Context* c = Self(L);
		// The same document check as in UnloadDocument guards each binding that takes a document,
		// so an ordinary element cannot reach the context as one.
		c->PullDocumentToFront(CheckDocumentArg(L, 2));
		return 0;
	}

	int PushDocumentToBack(lua_State* L)
	{
		Context* c = Self(L);
		c->PushDocumentToBack(CheckDocumentArg(L, 2));
		return 0;
	}

	int UnfocusDocument(lua_State* L)
	{
		Context* c = Self(L);
		c->UnfocusDocument(CheckDocumentArg(L, 2));
		return 0;
	}

	int GetDimensions(lua_State* L)
	{
		PushVector2i(L, Self(L)->GetDimensions());
		return 1;
	}

	int SetDimensions(lua_State* L)
	{
		// The receiver is checked first, then the new value; an error in either leaves the
		// dimensions as they were.
		Context* c = Self(L);
		c->SetDimensions(CheckVector2i(L, 2));
		return 0;
	}

	int GetDpRatio(lua_State* L)
	{
		lua_pushnumber(L, Self(L)->GetDensityIndependentPixelRatio());
		return 1;
	}

	int SetDpRatio(lua_State* L)
	{
		Context* c = Self(L);
		c->SetDensityIndependentPixelRatio(bind::CheckNumber(L, 2));
		return 0;
	}

	int GetDocuments(lua_State* L)
	{
		Context* c = Self(L);
		// The list is described by three functions: one fetches the entry at an index, one counts
		// the documents and one pushes an entry. They capture the context's pointer and the state
		// by value, so they do not depend on this function's locals.
		PushIndexedTable(
		    L, [c](int i) { return AsLuaDocument(c->GetDocument(i)); }, [c] { return c->GetNumDocuments(); },
		    [L](SolLuaDocument* d) { PushDocument(L, d); });
		return 1;
	}

	int GetFocusElement(lua_State* L)
	{
		PushElement(L, Self(L)->GetFocusElement());
		return 1;
	}

	int GetHoverElement(lua_State* L)
	{
		PushElement(L, Self(L)->GetHoverElement());
		return 1;
	}

	int GetName(lua_State* L)
	{
		const std::string& name = Self(L)->GetName();
		// Pushed with its length, so a name with a zero byte inside arrives whole.
		lua_pushlstring(L, name.data(), name.size());
		return 1;
	}

	int GetRootElement(lua_State* L)
	{
		PushElement(L, Self(L)->GetRootElement());
		return 1;
	}
} // namespace

// Registers the functions above as the methods and properties of the type. The plugin parameter
// stays unnamed: the functions that need the plugin ask PluginOf on each call, and so notice when
// it is gone. Properties listed without a second function have no setter. OpenDataModel is the one
// method defined outside this file, next to the data model code.
void bind_context(lua_State* L, int table, SolLuaPlugin*)
{
	bind::NewUsertype(L, table, types::Context,
	                  {.methods = {{"AddEventListener", AddEventListener},
	                               {"CreateDocument", CreateDocument},
	                               {"LoadDocument", LoadDocument},
	                               {"GetDocument", GetDocument},
	                               {"Render", Render},
	                               {"UnloadAllDocuments", UnloadAllDocuments},
	                               {"UnloadDocument", UnloadDocument},
	                               {"Update", Update},
	                               {"OpenDataModel", OpenDataModel},
	                               {"RemoveDataModel", RemoveDataModel},
	                               {"ProcessMouseMove", ProcessMouseMove},
	                               {"ProcessMouseButtonDown", ProcessMouseButtonDown},
	                               {"ProcessMouseButtonUp", ProcessMouseButtonUp},
	                               {"ProcessMouseWheel", ProcessMouseWheel},
	                               {"ProcessMouseLeave", ProcessMouseLeave},
	                               {"IsMouseInteracting", IsMouseInteracting},
	                               {"ProcessKeyDown", ProcessKeyDown},
	                               {"ProcessKeyUp", ProcessKeyUp},
	                               {"ProcessTextInput", ProcessTextInput},
	                               {"EnableMouseCursor", EnableMouseCursor},
	                               {"ActivateTheme", ActivateTheme},
	                               {"IsThemeActive", IsThemeActive},
	                               {"GetElementAtPoint", GetElementAtPoint},
	                               {"PullDocumentToFront", PullDocumentToFront},
	                               {"PushDocumentToBack", PushDocumentToBack},
	                               {"UnfocusDocument", UnfocusDocument}},
	                   .properties = {{"dimensions", GetDimensions, SetDimensions},
	                                  {"dp_ratio", GetDpRatio, SetDpRatio},
	                                  {"documents", GetDocuments},
	                                  {"focus_element", GetFocusElement},
	                                  {"hover_element", GetHoverElement},
	                                  {"name", GetName},
	                                  {"root_element", GetRootElement}}});
}
} // namespace Rml::SolLua
