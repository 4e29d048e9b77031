// What the binders of the documents' Lua table share: the Lua types, the view
// of the bound state (with the flag that tells objects outliving it not to
// touch it), and the handles through which elements, contexts and events
// reach scripts. Handles never keep RmlUi objects alive: references read
// null once the object is gone and raise a Lua error then. Main thread only;
// unsynced.
#pragma once

#include "Interface/UIDocs/Lua/LuaBind.h"
#include "lib/uidoc/Element.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Rml {
class Context;
class Event;
} // namespace Rml

namespace Rml::SolLua {
class SolLuaPlugin;
class SolLuaDocument;

/// The bound state, and whether it is still open: documents and listeners made for it
/// may outlive the binding (in contexts Lua did not make) and must then leave it alone.
struct StateView {
	lua_State* L = nullptr;
	std::shared_ptr<bool> alive;
	bool IsAlive() const { return L != nullptr && alive != nullptr && *alive; }
};

// Each script-side type, told apart by its address; a derived type names its base.
namespace types {
	inline constexpr bind::TypeInfo Colourb{"Colourb"};
	inline constexpr bind::TypeInfo Colourf{"Colourf"};
	inline constexpr bind::TypeInfo Vector2i{"Vector2i"};
	inline constexpr bind::TypeInfo Vector2f{"Vector2f"};
	inline constexpr bind::TypeInfo Context{"Context"};
	inline constexpr bind::TypeInfo SolLuaDataModel{"SolLuaDataModel"};
	inline constexpr bind::TypeInfo EventListener{"EventListener"};
	inline constexpr bind::TypeInfo StyleProxy{"StyleProxy"};
	inline constexpr bind::TypeInfo Element{"Element"};
	inline constexpr bind::TypeInfo ElementText{"ElementText", &Element};
	inline constexpr bind::TypeInfo ElementTabSet{"ElementTabSet", &Element};
	inline constexpr bind::TypeInfo ElementProgress{"ElementProgress", &Element};
	inline constexpr bind::TypeInfo ElementForm{"ElementForm", &Element};
	inline constexpr bind::TypeInfo ElementFormControl{"ElementFormControl", &Element};
	inline constexpr bind::TypeInfo ElementFormControlInput{"ElementFormControlInput", &ElementFormControl};
	inline constexpr bind::TypeInfo ElementFormControlSelect{"ElementFormControlSelect", &ElementFormControl};
	inline constexpr bind::TypeInfo ElementFormControlTextArea{"ElementFormControlTextArea", &ElementFormControl};
	inline constexpr bind::TypeInfo SelectOptionsProxy{"SelectOptionsProxy"};
	inline constexpr bind::TypeInfo SelectOptionsProxyNode{"SelectOptionsProxyNode"};
	inline constexpr bind::TypeInfo Document{"Document", &Element};
	inline constexpr bind::TypeInfo Event{"Event"};
	inline constexpr bind::TypeInfo StyleSheet{"StyleSheet"};
} // namespace types

/// An element as scripts hold it: a reference, or the owner of an element in no tree.
struct ElementHolder : bind::Holder {
	ElementHolder(const bind::TypeInfo& t, Element* e) : Holder(t)
	{
		if (e != nullptr)
			ref = e->GetObserverPtr();
	}
	ElementHolder(const bind::TypeInfo& t, ElementPtr e) : Holder(t), owned(std::move(e)), owning(true) {}
	Element* Get() const { return owning ? owned.get() : ref.get(); }
	const void* Address() const override { return Get(); }

	ObserverPtr<Element> ref;
	ElementPtr owned;
	bool owning = false;
};

/// A reference of the type (nil for null).
void PushElement(lua_State* L, Element* element, const bind::TypeInfo& type = types::Element);
/// An owning handle (nil for null).
void PushOwnedElement(lua_State* L, ElementPtr element);
/// The live element of a handle of the type; a Lua error for other values, emptied handles
/// and elements that are gone.
Element* CheckElement(lua_State* L, int idx, const bind::TypeInfo& type = types::Element);
/// As CheckElement, nil giving null.
Element* OptElement(lua_State* L, int idx, const bind::TypeInfo& type = types::Element);
/// Takes the element out of an owning handle (the handle is left empty); argument errors
/// for references and other values.
ElementPtr TakeOwnedElement(lua_State* L, int idx);
template <typename T> T* CheckAs(lua_State* L, int idx, const bind::TypeInfo& type)
{
	// Handles of a derived type are only made after a check of the element's class.
	return static_cast<T*>(CheckElement(L, idx, type));
}

void PushContext(lua_State* L, Context* context);
Context* CheckContext(lua_State* L, int idx);
Context* OptContext(lua_State* L, int idx);

/// Events are handed to scripts for the length of one handler call only.
void PushEvent(lua_State* L, Event& event);
Event* CheckEvent(lua_State* L, int idx);
/// Marks the event usable from Lua until the matching EndEvent.
uint64_t BeginEvent(Event& event);
void EndEvent(uint64_t serial);

/// Value copies of the colour and vector types.
void PushColourb(lua_State* L, Colourb c);
void PushColourf(lua_State* L, Colourf c);
void PushVector2i(lua_State* L, Vector2i v);
void PushVector2f(lua_State* L, Vector2f v);
Colourb CheckColourb(lua_State* L, int idx);
Colourf CheckColourf(lua_State* L, int idx);
Vector2i CheckVector2i(lua_State* L, int idx);
Vector2f CheckVector2f(lua_State* L, int idx);
bool IsVector2f(lua_State* L, int idx);

/// The variant of a colour or vector value (Vector2i as a float vector); others leave it empty.
void ValueToVariant(lua_State* L, int idx, Variant& out);

/// Pushes the value of a variant (nil for null and for kinds Lua has no value for).
void makeObjectFromVariant(const Variant* variant, lua_State* L);
/// The document's dynamic type as a Lua document, or null.
SolLuaDocument* AsLuaDocument(Element* element);

/// The plugin bound to the state, null once it is gone.
SolLuaPlugin* PluginOf(lua_State* L);
/// A listener argument (type `EventListener`).
Rml::EventListener* GetEventListenerArg(lua_State* L, int idx);
void PushEventListener(lua_State* L, Rml::EventListener* listener);
/// Context:OpenDataModel(name, table).
int OpenDataModel(lua_State* L);

/// Reports a failed protected call ("[Lua] message") and pops the error; false then.
bool ErrorHandler(lua_State* L, int status);
/// Depth of handler calls the bindings are running; removing the Lua side asserts it is 0.
int& DispatchDepth();
/// Counts a handler call as a call of the state's handle, so that a reload asked for
/// from inside it is deferred by the handle.
class CallScope {
public:
	explicit CallScope(lua_State* L);
	~CallScope();
	CallScope(const CallScope&) = delete;
	CallScope& operator=(const CallScope&) = delete;

private:
	lua_State* L;
};

void bind_color(lua_State* L, int table);
void bind_context(lua_State* L, int table, SolLuaPlugin* plugin);
void bind_datamodel(lua_State* L, int table);
void bind_element(lua_State* L, int table);
void bind_element_derived(lua_State* L, int table);
void bind_element_form(lua_State* L, int table);
void bind_document(lua_State* L, int table);
void bind_event(lua_State* L, int table);
void bind_global(lua_State* L, int table, SolLuaPlugin* plugin);
void bind_vector(lua_State* L, int table);
void bind_convert(lua_State* L, int table);
void bind_stylesheet(lua_State* L, int table);

/// A sequence table of the items of an indexed collection, counting again at every step.
template <typename Get, typename Count, typename Push>
void PushIndexedTable(lua_State* L, const Get& get, const Count& count, const Push& push)
{
	const int n = count();
	lua_createtable(L, n, 0);
	int key = 1;
	for (int i = 0; std::min(i, count()) != std::min(n, count()); i = std::min(i + 1, count()), ++key) {
		push(get(i));
		lua_rawseti(L, -2, key);
	}
}
} // namespace Rml::SolLua
