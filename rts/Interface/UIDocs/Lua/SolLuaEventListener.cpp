/*
 * Calls Lua functions as event listeners and gives Lua the `Event` type and the `Element.As`
 * conversions. A listener holds its function by registry reference, made from a Lua value or
 * compiled from attribute-like code text. ProcessEvent runs it in the environment of the document
 * that owns the element. A listener deletes itself once detached, but not while one of its calls
 * is running: `detached`, `running` and the list of detached listeners decide whether ProcessEvent
 * or FreeDetachedListeners does it.
 */
#include "Interface/UIDocs/Lua/SolLuaEventListener.h"

#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementForm.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"
#include "lib/uidoc/Elements/ElementFormControlSelect.h"
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"
#include "lib/uidoc/Elements/ElementTabSet.h"
#include "lib/uidoc/Log.h"

#include <algorithm>
#include <vector>

namespace Rml::SolLua {
namespace {
	// Listeners let go outside their own calls, freed at the next update (never while the
	// library may still be dispatching to them).
	std::vector<SolLuaEventListener*>& Detached()
	{
		static std::vector<SolLuaEventListener*> list;
		return list;
	}
} // namespace

void FreeDetachedListeners()
{
	std::vector<SolLuaEventListener*> list;
	// The list is emptied by the swap first, because each destructor erases itself from Detached()
	// and would otherwise change the vector being walked.
	list.swap(Detached());
	for (SolLuaEventListener* l : list)
		delete l;
}

// A button with id "ok" and classes "big red", in context "hud" and document "a.rml", gives
// "--[hud][a.rml] button#ok.big.red" and a newline. The newline ends the comment, so the code
// appended after it is compiled.
std::string ListenerHeader(Element* element)
{
	// Appended piece by piece: g++ sees false overlaps in chains of temporaries.
	std::string header = "--";
	bool bracketed = false;
	const auto bracket = [&](const std::string& text) {
		header.append("[").append(CommentSafe(text)).append("]");
		bracketed = true;
	};
	if (Context* c = element->GetContext())
		bracket(c->GetName());
	if (ElementDocument* d = element->GetOwnerDocument())
		bracket(d->GetSourceURL());
	// Without a context and a document the tag follows the dashes directly, as in "--button".
	if (bracketed)
		header.append(" ");
	header.append(CommentSafe(element->GetTagName()));
	if (!element->GetId().empty())
		header.append("#").append(CommentSafe(element->GetId()));
	std::string classes = CommentSafe(element->GetClassNames());
	if (!classes.empty()) {
		std::replace(classes.begin(), classes.end(), ' ', '.');
		header.append(".").append(classes);
	}
	header.append("\n");
	return header;
}

SolLuaEventListener::SolLuaEventListener(StateView view, int idx, Element* e) : state(std::move(view))
{
	if (e != nullptr)
		element = e->GetObserverPtr();
	if (!state.IsAlive())
		return;
	// The value is copied first because luaL_ref pops what it stores; the caller's stack stays as
	// it was.
	lua_pushvalue(state.L, idx);
	function = luaL_ref(state.L, LUA_REGISTRYINDEX);
}

SolLuaEventListener::SolLuaEventListener(StateView view, const String& code, Element* e) : state(std::move(view))
{
	if (e == nullptr || !state.IsAlive())
		return;
	element = e->GetObserverPtr();
	lua_State* L = state.L;
	const int top = lua_gettop(L);
	// The code becomes a function body: "x = 1" turns into "return function
	// (event,element,document) x = 1 end". Running the chunk once only creates the function; the
	// body waits for an event.
	const std::string text = ListenerHeader(e) + "return function (event,element,document) " + code + " end";
	int status = luaL_loadbuffer(L, text.data(), text.size(), ChunkName(text).c_str());
	if (status == 0) {
		CallScope scope(L);
		status = lua_pcall(L, 0, 1, 0);
	}
	// After a syntax or runtime error the listener still exists but has no function.
	if (!ErrorHandler(L, status)) {
		lua_settop(L, top);
		return;
	}
	if (lua_type(L, -1) == LUA_TFUNCTION)
		function = luaL_ref(L, LUA_REGISTRYINDEX);
	else
		Log::Message(Log::LT_ERROR, "[Lua] A function wasn't returned for the event listener.");
	lua_settop(L, top);
}

SolLuaEventListener::~SolLuaEventListener()
{
	// A listener deleted while it waits on the list must leave it, or the next update would delete
	// it a second time.
	std::erase(Detached(), this);
	if (state.IsAlive() && function != LUA_NOREF)
		luaL_unref(state.L, LUA_REGISTRYINDEX, function);
}

void SolLuaEventListener::OnDetach(Element*)
{
	element.reset();
	// Only the first detach counts, so a listener cannot be queued twice.
	if (detached)
		return;
	detached = true;
	// During a call the listener is not queued; the end of the outermost ProcessEvent deletes it
	// instead.
	if (running == 0)
		Detached().push_back(this);
}

void SolLuaEventListener::ProcessEvent(Event& event)
{
	// An event can still arrive between the detach and the next update. No handler runs then, and
	// the listener goes at once unless an outer call is still using it.
	if (detached) {
		if (running == 0) {
			std::erase(Detached(), this);
			delete this;
		}
		return;
	}
	Element* e = element.get();
	// The element may be gone or out of any context, and the state may be closed; the event is
	// then ignored.
	if (e == nullptr || e->GetContext() == nullptr || !state.IsAlive())
		return;
	SolLuaDocument* document = AsLuaDocument(e->GetOwnerDocument());
	if (document != nullptr && HasHandler()) {
		lua_State* L = state.L;
		const int top = lua_gettop(L);
		// Makes room for the function, its environment and the three arguments before anything is
		// pushed.
		if (!lua_checkstack(L, 8))
			return;
		lua_rawgeti(L, LUA_REGISTRYINDEX, function);
		document->PushEnvironment(L);
		// Set before every call, since one function may serve elements of several documents and
		// has to see the environment of the one handling this event.
		lua_setfenv(L, -2);
		document->SetIdentifier(L);
		const uint64_t serial = BeginEvent(event);
		PushEvent(L, event);
		PushElement(L, e);
		PushElement(L, document, types::Document);
		// Counts nested calls: a handler may cause another event that comes back to this listener.
		// If it is detached at depth 2, the inner call sees `running` at 1 and leaves the deletion
		// to the outer one.
		++running;
		int status;
		{
			CallScope scope(L);
			status = lua_pcall(L, 3, 0, 0);
		}
		--running;
		// Reached after a failed handler too, as lua_pcall returns in both cases; a handle the
		// script kept stops working here.
		EndEvent(serial);
		ErrorHandler(L, status);
		lua_settop(L, top);
	}
	// This has to stay last, as no member may be touched after the deletion.
	if (detached && running == 0)
		delete this;
}

namespace {
	Event* Self(lua_State* L)
	{
		return CheckEvent(L, 1);
	}

	int StopPropagation(lua_State* L)
	{
		Self(L)->StopPropagation();
		return 0;
	}

	int StopImmediatePropagation(lua_State* L)
	{
		Self(L)->StopImmediatePropagation();
		return 0;
	}

	int GetCurrentElement(lua_State* L)
	{
		PushElement(L, Self(L)->GetCurrentElement());
		return 1;
	}

	int GetType(lua_State* L)
	{
		const std::string& t = Self(L)->GetType();
		lua_pushlstring(L, t.data(), t.size());
		return 1;
	}

	int GetTargetElement(lua_State* L)
	{
		PushElement(L, Self(L)->GetTargetElement());
		return 1;
	}

	int GetParameters(lua_State* L)
	{
		Event* e = Self(L);
		const bool tabChange = e->GetId() == EventId::Tabchange;
		lua_newtable(L);
		// The table is filled with values converted now, so changing it from Lua does not alter
		// the event. A parameter that converts to nil leaves its key absent.
		for (const auto& [name, value] : e->GetParameters()) {
			lua_pushlstring(L, name.data(), name.size());
			// Integers of a tab change go out directly as numbers, without passing through
			// makeObjectFromVariant.
			if (tabChange && value.GetType() == Variant::INT)
				lua_pushnumber(L, static_cast<lua_Number>(value.Get<int>()));
			else
				makeObjectFromVariant(&value, L);
			lua_rawset(L, -3);
		}
		bind::PushContainer(L);
		return 1;
	}

	int GetPhase(lua_State* L)
	{
		lua_pushnumber(L, static_cast<lua_Number>(static_cast<int>(Self(L)->GetPhase())));
		return 1;
	}

	int GetInterruptible(lua_State* L)
	{
		lua_pushboolean(L, Self(L)->IsInterruptible());
		return 1;
	}

	int GetPropagating(lua_State* L)
	{
		lua_pushboolean(L, Self(L)->IsPropagating());
		return 1;
	}

	int GetImmediatePropagating(lua_State* L)
	{
		lua_pushboolean(L, Self(L)->IsImmediatePropagating());
		return 1;
	}

	template <typename T> int Convert(lua_State* L)
	{
		const bind::TypeInfo* type = static_cast<const bind::TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
		Element* e = OptElement(L, 1);
		// A failed cast gives null and so nil in Lua, as does a nil argument. This class check is
		// what later lets CheckAs use a plain static_cast on the handle.
		PushElement(L, dynamic_cast<T*>(e), *type);
		return 1;
	}

	template <typename T> void AddConversion(lua_State* L, const bind::TypeInfo& type)
	{
		// The closure keeps only the address, which works because the type records live as long as
		// the program. Expects the `As` table on the stack top.
		lua_pushlightuserdata(L, const_cast<bind::TypeInfo*>(&type));
		lua_pushcclosure(L, Convert<T>, 1);
		lua_setfield(L, -2, type.name);
	}
} // namespace

void bind_event(lua_State* L, int table)
{
	// The phases are 1, 2 and 4, with no 3; `event_phase` returns the library's number unchanged,
	// so both have to agree.
	bind::PushEnumTable(L, {{"None", 0}, {"Capture", 1}, {"Target", 2}, {"Bubble", 4}});
	lua_setfield(L, table, "RmlEventPhase");
	bind::NewUsertype(
	    L, table, types::Event,
	    {.methods = {{"StopPropagation", StopPropagation}, {"StopImmediatePropagation", StopImmediatePropagation}},
	     .properties = {{"current_element", GetCurrentElement},
	                    {"type", GetType},
	                    {"target_element", GetTargetElement},
	                    {"parameters", GetParameters},
	                    {"event_phase", GetPhase},
	                    {"interruptible", GetInterruptible},
	                    {"propagating", GetPropagating},
	                    {"immediate_propagating", GetImmediatePropagating}}});
}

void bind_convert(lua_State* L, int table)
{
	// The conversions hang on the Element type's own table, so `table` is not needed. Each is
	// keyed by its type's name, as in `Element.As.ElementText(e)`.
	bind::PushTypeTable(L, types::Element);
	lua_createtable(L, 0, 8);
	AddConversion<SolLuaDocument>(L, types::Document);
	AddConversion<ElementText>(L, types::ElementText);
	AddConversion<ElementForm>(L, types::ElementForm);
	AddConversion<ElementFormControl>(L, types::ElementFormControl);
	AddConversion<ElementFormControlInput>(L, types::ElementFormControlInput);
	AddConversion<ElementFormControlSelect>(L, types::ElementFormControlSelect);
	AddConversion<ElementFormControlTextArea>(L, types::ElementFormControlTextArea);
	AddConversion<ElementTabSet>(L, types::ElementTabSet);
	lua_setfield(L, -2, "As");
	lua_pop(L, 1);
	(void)table;
}
} // namespace Rml::SolLua
