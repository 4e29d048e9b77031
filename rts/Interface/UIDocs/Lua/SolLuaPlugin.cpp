/*
 * Connects the document library to one Lua state: it wraps library objects as Lua userdata, checks
 * them when scripts pass them back, and runs the plugin that hooks the library's factory. Handles
 * keep an observer pointer, an owned element or a serial, so a script that holds one too long gets
 * a Lua error. Initialise registers the plugin and fills the `RmlUi` table, and the registry entry
 * written on the way lets PluginOf find the plugin from the state. Event handles need BeginEvent
 * and EndEvent around the dispatch. OnShutdown takes the hooks out of the factory and deletes the
 * plugin.
 */
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"

#include "LuaHosting/LuaContextData.h"
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaEventListener.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Factory.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace Rml::SolLua {
namespace {
	struct ContextHolder : bind::Holder {
		ContextHolder(const bind::TypeInfo& t, Rml::Context* c) : Holder(t), ref(c->GetObserverPtr()) {}
		const void* Address() const override { return ref.get(); }
		ObserverPtr<Rml::Context> ref;
	};

	// The serial is kept beside the address because a later event can occupy the same memory as a
	// finished one.
	struct EventHolder : bind::Holder {
		EventHolder(const bind::TypeInfo& t, Rml::Event* e, uint64_t s) : Holder(t), event(e), serial(s) {}
		const void* Address() const override { return event; }
		Rml::Event* event;
		uint64_t serial;
	};

	struct LiveEvent {
		Rml::Event* event;
		uint64_t serial;
	};
	// The events being dispatched now, nested ones included. A handle is good only while its
	// address and serial stand here together.
	std::vector<LiveEvent> liveEvents;
	// Starts at 1, so that 0 can mean "not live" in PushEvent.
	uint64_t nextEventSerial = 1;
	int dispatchDepth = 0;
	// Only the address matters, as a registry key that no other code can hit by chance; the value
	// is never read.
	char pluginKey;

	// Holds instancers that are out of use while their elements may still be released through
	// them. Entries are never removed, and static storage lets them outlive the plugin.
	std::vector<std::unique_ptr<SolLuaDocumentElementInstancer>>& RetiredInstancers()
	{
		static std::vector<std::unique_ptr<SolLuaDocumentElementInstancer>> retired;
		return retired;
	}

	// The observer pointer turns null when the listener is destroyed, which GetEventListenerArg
	// reports as a Lua error.
	struct ListenerHolder : bind::Holder {
		ListenerHolder(const bind::TypeInfo& t, Rml::EventListener* l) : Holder(t), ref(l->GetObserverPtr()) {}
		const void* Address() const override { return ref.get(); }
		ObserverPtr<Rml::EventListener> ref;
	};
} // namespace

// Gives null for a state without an entry, since lua_touserdata returns null for nil.
SolLuaPlugin* PluginOf(lua_State* L)
{
	lua_pushlightuserdata(L, &pluginKey);
	lua_rawget(L, LUA_REGISTRYINDEX);
	auto* plugin = static_cast<SolLuaPlugin*>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	return plugin;
}

Rml::EventListener* GetEventListenerArg(lua_State* L, int idx)
{
	auto* h = static_cast<ListenerHolder*>(bind::CheckHolder(L, idx, types::EventListener));
	Rml::EventListener* l = h->ref.get();
	// luaL_error does not return, so callers never receive null from here.
	if (l == nullptr)
		luaL_error(L, "bad argument #%d: the event listener no longer exists", idx);
	return l;
}

void PushEventListener(lua_State* L, Rml::EventListener* listener)
{
	if (listener == nullptr) {
		lua_pushnil(L);
		return;
	}
	bind::PushNew<ListenerHolder>(L, types::EventListener, listener);
}

void PushElement(lua_State* L, Rml::Element* element, const bind::TypeInfo& type)
{
	if (element == nullptr) {
		lua_pushnil(L);
		return;
	}
	bind::PushNew<ElementHolder>(L, type, element);
}

// Moves the element into the handle, which owns it until TakeOwnedElement moves it out again.
void PushOwnedElement(lua_State* L, ElementPtr element)
{
	if (!element) {
		lua_pushnil(L);
		return;
	}
	bind::PushNew<ElementHolder>(L, types::Element, std::move(element));
}

Rml::Element* CheckElement(lua_State* L, int idx, const bind::TypeInfo& type)
{
	auto* h = static_cast<ElementHolder*>(bind::CheckHolder(L, idx, type));
	Rml::Element* e = h->Get();
	if (e != nullptr)
		return e;
	// `owning` stays set after the element was taken, which tells an emptied handle from one whose
	// element was destroyed.
	if (h->owning)
		luaL_error(L, "bad argument #%d: the element handle is empty (its element was inserted into a tree)", idx);
	luaL_error(L, "bad argument #%d: the element no longer exists", idx);
	return nullptr;
}

Rml::Element* OptElement(lua_State* L, int idx, const bind::TypeInfo& type)
{
	// Only a missing argument or nil gives null; a handle to a dead element is still an error.
	return lua_isnoneornil(L, idx) ? nullptr : CheckElement(L, idx, type);
}

ElementPtr TakeOwnedElement(lua_State* L, int idx)
{
	auto* h = static_cast<ElementHolder*>(bind::CheckUserdata(L, idx, types::Element));
	if (!h->owning)
		luaL_error(L, "bad argument #%d: %s", idx, bind::NotValidUserdata);
	if (!h->owned)
		luaL_error(L, "bad argument #%d: the element handle is empty (its element was inserted into a tree)", idx);
	// The move leaves `owned` empty, so a second take of the same handle fails above instead of
	// giving one element two owners.
	return std::move(h->owned);
}

void PushContext(lua_State* L, Rml::Context* context)
{
	if (context == nullptr) {
		lua_pushnil(L);
		return;
	}
	bind::PushNew<ContextHolder>(L, types::Context, context);
}

Rml::Context* CheckContext(lua_State* L, int idx)
{
	auto* h = static_cast<ContextHolder*>(bind::CheckHolder(L, idx, types::Context));
	Rml::Context* c = h->ref.get();
	if (c == nullptr)
		luaL_error(L, "bad argument #%d: the context no longer exists", idx);
	return c;
}

Rml::Context* OptContext(lua_State* L, int idx)
{
	return lua_isnoneornil(L, idx) ? nullptr : CheckContext(L, idx);
}

// Pair each call with EndEvent, passing the returned serial; without it the entry stays and old
// handles keep passing CheckEvent.
uint64_t BeginEvent(Rml::Event& event)
{
	const uint64_t serial = nextEventSerial++;
	liveEvents.push_back({&event, serial});
	return serial;
}

void EndEvent(uint64_t serial)
{
	// Matching the serial rather than the address keeps the outer entry when the same event is
	// being run at two levels.
	std::erase_if(liveEvents, [serial](const LiveEvent& e) { return e.serial == serial; });
}

void PushEvent(lua_State* L, Rml::Event& event)
{
	// The last match wins, so a handle belongs to the innermost run: with one event listed under 4
	// and then 5, it gets 5 and expires when 5 ends. An unlisted event keeps 0, which CheckEvent
	// refuses.
	uint64_t serial = 0;
	for (const LiveEvent& e : liveEvents)
		if (e.event == &event)
			serial = e.serial;
	bind::PushNew<EventHolder>(L, types::Event, &event, serial);
}

Rml::Event* CheckEvent(lua_State* L, int idx)
{
	auto* h = static_cast<EventHolder*>(bind::CheckHolder(L, idx, types::Event));
	// The stored pointer is only compared here, never followed, as it may point to memory that is
	// gone.
	for (const LiveEvent& e : liveEvents)
		if (e.event == h->event && e.serial == h->serial)
			return h->event;
	luaL_error(L, "bad argument #%d: the event is over (events are valid during their handler only)", idx);
	return nullptr;
}

// Leaves one value on the stack for each variant, nil for a null one or a type without a case
// below.
void makeObjectFromVariant(const Variant* variant, lua_State* L)
{
	if (!lua_checkstack(L, 2))
		luaL_error(L, "stack overflow while converting a document value");
	if (variant == nullptr) {
		lua_pushnil(L);
		return;
	}
	const auto number = [L](double v) { lua_pushnumber(L, static_cast<lua_Number>(v)); };
	switch (variant->GetType()) {
	case Variant::BOOL:
		lua_pushboolean(L, variant->Get<bool>());
		break;
	case Variant::BYTE:
	case Variant::CHAR:
	case Variant::INT:
	case Variant::UINT:
	case Variant::FLOAT:
	case Variant::DOUBLE:
		number(variant->Get<double>());
		break;
	case Variant::INT64:
		// 64-bit integers pass through double, so large ones lose their low bits: 9007199254740993
		// arrives as 9007199254740992.
		number(static_cast<double>(variant->Get<int64_t>()));
		break;
	case Variant::UINT64:
		number(static_cast<double>(variant->Get<uint64_t>()));
		break;
	case Variant::STRING: {
		const String& s = variant->GetString();
		// Passing the length keeps zero bytes inside the string.
		lua_pushlstring(L, s.data(), s.size());
		break;
	}
	case Variant::VECTOR2:
		PushVector2f(L, variant->Get<Vector2f>());
		break;
	case Variant::COLOURF:
		PushColourf(L, variant->Get<Colourf>());
		break;
	case Variant::COLOURB:
		PushColourb(L, variant->Get<Colourb>());
		break;
	case Variant::VOIDPTR:
		lua_pushlightuserdata(L, variant->Get<void*>());
		break;
	default:
		lua_pushnil(L);
		break;
	}
}

int& DispatchDepth()
{
	return dispatchDepth;
}

namespace {
	// Only the engine allocator's states carry a context record as their user data.
	luaContextData* HandleContext(lua_State* L)
	{
		void* ud = nullptr;
		return lua_getallocf(L, &ud) == tarnel_lua_alloc ? static_cast<luaContextData*>(ud) : nullptr;
	}
} // namespace

// Counts a call into Lua for as long as the scope lives, both overall and, where the state has a
// context record, in that record. A handler that triggers another takes the overall depth from 1
// to 2 and back.
CallScope::CallScope(lua_State* state) : L(state)
{
	++dispatchDepth;
	if (luaContextData* d = HandleContext(L))
		++d->callDepth;
}

CallScope::~CallScope()
{
	--dispatchDepth;
	if (luaContextData* d = HandleContext(L))
		--d->callDepth;
}

SolLuaDocumentElementInstancer::SolLuaDocumentElementInstancer(StateView view, std::string identifier)
    : lua(std::move(view)), environmentIdentifier(std::move(identifier))
{
}

ElementPtr SolLuaDocumentElementInstancer::InstanceElement(Rml::Element*, const String& tag, const XMLAttributes&)
{
	return ElementPtr(new SolLuaDocument(lua, tag, environmentIdentifier));
}

// Reached through the instancer that made the element, which is why instancers are retired and not
// destroyed.
void SolLuaDocumentElementInstancer::ReleaseElement(Rml::Element* element)
{
	Detail::DeleteElement(element);
}

Rml::EventListener* SolLuaEventListenerInstancer::InstanceEventListener(const String& code, Rml::Element* element)
{
	return new SolLuaEventListener(lua, code, element);
}

SolLuaPlugin::SolLuaPlugin(lua_State* L, std::string identifier)
    : lua{L, std::make_shared<bool>(true)}, environmentIdentifier(std::move(identifier))
{
	translationTable.max_load_factor(1.0f);
}

SolLuaPlugin::~SolLuaPlugin()
{
	// A closed state must not be touched, so IsAlive comes first. The entry is cleared only if it
	// is still this plugin's, as a later RegisterLua may have put another there.
	if (lua.IsAlive() && PluginOf(lua.L) == this) {
		lua_pushlightuserdata(lua.L, &pluginKey);
		lua_pushnil(lua.L);
		lua_rawset(lua.L, LUA_REGISTRYINDEX);
	}
	*lua.alive = false;
}

void SolLuaPlugin::OnInitialise()
{
	// Saved on the first run only; on a second one the factory would return this plugin's own
	// instancer as the previous one.
	if (!savedPrevious) {
		previousBodyInstancer = Factory::GetElementInstancer("body");
		savedPrevious = true;
	}
	if (documentElementInstancer)
		RetiredInstancers().push_back(std::move(documentElementInstancer));
	documentElementInstancer = std::make_unique<SolLuaDocumentElementInstancer>(lua, environmentIdentifier);
	eventListenerInstancer = std::make_unique<SolLuaEventListenerInstancer>(lua);
	Factory::RegisterElementInstancer("body", documentElementInstancer.get());
	Factory::RegisterEventListenerInstancer(eventListenerInstancer.get());
}

void SolLuaPlugin::OnShutdown()
{
	// The factory must not keep instancers that die with the plugin: documents made
	// between this and the next binding would otherwise come from freed memory.
	if (Factory::GetElementInstancer("body") == documentElementInstancer.get())
		Factory::RegisterElementInstancer("body", savedPrevious ? previousBodyInstancer : nullptr);
	// Unhooked only if it is still ours, so a listener instancer registered by someone else stays
	// in place.
	if (Factory::GetEventListenerInstancer() == eventListenerInstancer.get())
		Factory::RegisterEventListenerInstancer(nullptr);
	FreeDetachedListeners();
	datamodel::Forget(nullptr);
	// Elements this instancer made may outlive the plugin (handles Lua still holds,
	// documents in contexts Lua did not make), and each is released through it.
	RetiredInstancers().push_back(std::move(documentElementInstancer));
	// Must come last, as no member can be used after it; this also requires the plugin to be made
	// with new, as Initialise does.
	delete this;
}

void SolLuaPlugin::OnContextDestroy(Rml::Context* context)
{
	// Drops the pointer before it dangles, since RemoveLuaItems walks this list.
	std::erase(contexts, context);
	datamodel::Forget(context);
}

void SolLuaPlugin::OnDocumentUnload(ElementDocument* document)
{
	std::erase(documents, document);
}

void SolLuaPlugin::RemoveLuaItems()
{
	// Works on a copy, because closing a document can lead to OnDocumentUnload, which erases from
	// `documents` and would invalidate the loop.
	const std::vector<ElementDocument*> closing = documents;
	for (ElementDocument* document : closing)
		document->Close();
	// This list is walked in place, so marking must not destroy a context on the spot:
	// OnContextDestroy would change the list under the loop.
	for (Rml::Context* context : contexts)
		RmlGui::MarkContextForRemoval(context);
}

SolLuaPlugin* Initialise(lua_State* L, const std::string& environmentIdentifier)
{
	if (L == nullptr)
		return nullptr;
	// Not owned by the caller: the plugin deletes itself in OnShutdown, and the returned pointer
	// is dead after that.
	auto* plugin = new SolLuaPlugin(L, environmentIdentifier);
	RegisterPlugin(plugin);
	RegisterLua(L, plugin);
	return plugin;
}

void RegisterLua(lua_State* L, SolLuaPlugin* plugin)
{
	const int top = lua_gettop(L);
	bind::Open(L);
	lua_pushlightuserdata(L, &pluginKey);
	lua_pushlightuserdata(L, plugin);
	lua_rawset(L, LUA_REGISTRYINDEX);
	lua_newtable(L);
	// lua_setfield pops the value it stores, so a copy goes to the global and the table itself
	// stays at `t` for the binders.
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_GLOBALSINDEX, "RmlUi");
	const int t = lua_gettop(L);
	bind_color(L, t);
	bind_context(L, t, plugin);
	bind_datamodel(L, t);
	bind_element(L, t);
	bind_element_derived(L, t);
	bind_element_form(L, t);
	bind_document(L, t);
	bind_event(L, t);
	bind_global(L, t, plugin);
	bind_vector(L, t);
	bind_convert(L, t);
	bind_stylesheet(L, t);
	// Drops the table and anything the binders left, so the caller's stack is as it was.
	lua_settop(L, top);
}
} // namespace Rml::SolLua
