// The Lua types `Element`, `StyleProxy` and `EventListener`.
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaEventListener.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"

namespace Rml::SolLua {
namespace {
	// Reads the receiver from argument 1, which methods and property handlers alike take as their
	// element. Handlers call it before converting other arguments, so a wrong receiver is reported
	// ahead of a wrong parameter.
	Element* Self(lua_State* L)
	{
		return CheckElement(L, 1);
	}

	// Pushes one value and returns 1, the result count Lua expects from a C function, so a binding
	// can end with a single return statement. The three helpers after it follow the same
	// convention.
	int Boolean(lua_State* L, bool value)
	{
		lua_pushboolean(L, value);
		return 1;
	}

	int PushText(lua_State* L, const std::string& s)
	{
		// The explicit length keeps any zero bytes inside the string, where a plain C string push
		// would stop at the first one.
		lua_pushlstring(L, s.data(), s.size());
		return 1;
	}

	int Number(lua_State* L, float v)
	{
		lua_pushnumber(L, v);
		return 1;
	}

	// For results that stay owned by the document tree. Callers pass on whatever the library
	// returned, including a null pointer for a lookup with no match or a missing sibling, so
	// PushElement is the one place that turns "no element" into a Lua value.
	int Ref(lua_State* L, Element* e)
	{
		PushElement(L, e);
		return 1;
	}

	// The fallback applies only when the argument is absent. An explicit nil counts as present and
	// goes to CheckBool, so Focus() and Focus(nil) take different paths.
	bool OptBool(lua_State* L, int idx, bool fallback)
	{
		return lua_isnone(L, idx) ? fallback : bind::CheckBool(L, idx);
	}

	// Copies the pointers found by a query into a new Lua list, in the order of the C++ list. The
	// list describes the moment of the call; elements added later do not appear in it.
	int ElementList(lua_State* L, const Rml::ElementList& list)
	{
		lua_createtable(L, static_cast<int>(list.size()), 0);
		for (size_t i = 0; i < list.size(); ++i) {
			PushElement(L, list[i]);
			// Lua lists start at 1, so list[0] lands at key 1. The element just pushed is on top,
			// which puts the table at -2, and the call pops the element again.
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		bind::PushContainer(L);
		return 1;
	}

	// Registers a Lua function, or a string of code, as a handler for a named event. All argument
	// checks that can be made up front come before anything is allocated, because the listener is
	// a raw pointer until the element takes it over.
	int AddEventListener(lua_State* L)
	{
		Element* e = Self(L);
		const int n = lua_gettop(L);
		// The count includes the receiver: el:AddEventListener("click", f) gives n == 3, and a
		// capture flag makes it 4. The fourth argument must be a real boolean, so a trailing nil
		// is refused. The event must be a real string; a number is not converted.
		const bool fits = (n == 3 || (n == 4 && lua_type(L, 4) == LUA_TBOOLEAN)) && lua_type(L, 2) == LUA_TSTRING;
		if (!fits)
			bind::Raise(L, bind::NoMatch);
		const std::string event = bind::CheckString(L, 2);
		const bool capture = n == 4 && lua_toboolean(L, 4);
		// An event the library cannot name (empty, too long, past its table's size) is
		// never heard, and an element that refuses the listener does not own it: make none.
		const EventId id = EventSpecificationInterface::GetOrInsert(event).id;
		if (id == EventId::Invalid)
			return 0;
		SolLuaPlugin* plugin = PluginOf(L);
		// Without a plugin for this state the listener gets a default-constructed view.
		StateView view = plugin != nullptr ? plugin->GetLua() : StateView{};
		EventListener* listener;
		if (lua_type(L, 3) == LUA_TSTRING) {
			// A string handler is handed over as text, while a callable is handed over as its
			// stack position, 3, so the stack must still be in its original layout here.
			listener = new SolLuaEventListener(view, bind::CheckString(L, 3), e);
		} else if (bind::IsCallable(L, 3)) {
			listener = new SolLuaEventListener(view, 3, e);
		} else {
			// Raise must not return: this branch leaves listener unset, and the call below would
			// use it.
			bind::Raise(L, bind::NoMatch);
		}
		// Registers by the id resolved above, so the name is not looked up a second time.
		e->AddEventListener(id, listener, capture);
		return 0;
	}

	// Moves the child from Lua's ownership into the tree. The value returned to the script is a
	// plain reference to the same element, no longer an owning one.
	int AppendChild(lua_State* L)
	{
		Element* e = Self(L);
		return Ref(L, e->AppendChild(TakeOwnedElement(L, 2), true));
	}

	int InsertBefore(lua_State* L)
	{
		Element* e = Self(L);
		// Takes ownership out of the Lua value, so from here on the local pointer is what keeps
		// the child alive until the tree accepts it.
		ElementPtr child = TakeOwnedElement(L, 2);
		Element* adjacent = OptElement(L, 3);
		return Ref(L, e->InsertBefore(std::move(child), adjacent));
	}

	// Lua passes the new element first and the old one second, as in parent:ReplaceChild(new,
	// old). The new one passes into the tree, and the old one comes back to the script as an owned
	// element.
	int ReplaceChild(lua_State* L)
	{
		Element* e = Self(L);
		// Argument 3 is checked before argument 2 is taken: a bad third argument then raises an
		// error while the script still owns the new element.
		Element* replaced = CheckElement(L, 3);
		ElementPtr inserted = TakeOwnedElement(L, 2);
		PushOwnedElement(L, e->ReplaceChild(std::move(inserted), replaced));
		return 1;
	}

	// The child comes in as a plain reference, since the tree owns it, and goes out as an owned
	// element. The script can then pass it to AppendChild or InsertBefore to attach it again.
	int RemoveChild(lua_State* L)
	{
		Element* e = Self(L);
		PushOwnedElement(L, e->RemoveChild(CheckElement(L, 2)));
		return 1;
	}

	int Blur(lua_State* L)
	{
		Self(L)->Blur();
		return 0;
	}

	int Click(lua_State* L)
	{
		Self(L)->Click();
		return 0;
	}

	// Sends an event with parameters built from a Lua table. Only string keys with boolean, number
	// or string values are carried over; other entries are skipped without an error.
	int DispatchEvent(lua_State* L)
	{
		Element* e = Self(L);
		const std::string type = bind::CheckString(L, 2);
		Dictionary parameters;
		// Leaves the table to walk on top of the stack, which the relative index in the loop below
		// depends on. The argument is required, so an event without parameters still needs an
		// empty table.
		bind::CheckContainer(L, 3);
		{
			lua_pushnil(L);
			while (lua_next(L, -2) != 0) {
				// Testing the type first matters beyond filtering: lua_tostring changes a number
				// key into a string in place, and lua_next would then fail to find its position.
				if (lua_type(L, -2) == LUA_TSTRING) {
					const std::string key = lua_tostring(L, -2);
					switch (lua_type(L, -1)) {
					case LUA_TBOOLEAN:
						parameters[key] = Variant(lua_toboolean(L, -1) != 0);
						break;
					case LUA_TNUMBER:
						// Numbers are narrowed to float, so whole numbers are exact only up to
						// 16777216; 16777217 arrives as 16777216.
						parameters[key] = Variant(static_cast<float>(lua_tonumber(L, -1)));
						break;
					case LUA_TSTRING:
						parameters[key] = Variant(std::string(lua_tostring(L, -1)));
						break;
					default:
						break;
					}
				}
				// Drops the value but keeps the key, from which lua_next finds the following
				// entry.
				lua_pop(L, 1);
			}
		}
		return Boolean(L, e->DispatchEvent(type, parameters));
	}

	int Focus(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->Focus(OptBool(L, 2, true)));
	}

	int GetAttribute(lua_State* L)
	{
		Element* e = Self(L);
		makeObjectFromVariant(e->GetAttribute(bind::CheckString(L, 2)), L);
		return 1;
	}

	int GetElementById(lua_State* L)
	{
		Element* e = Self(L);
		return Ref(L, e->GetElementById(bind::CheckString(L, 2)));
	}

	int GetElementsByTagName(lua_State* L)
	{
		Element* e = Self(L);
		// The type needs its Rml:: prefix because the helper function ElementList above hides the
		// unqualified name.
		Rml::ElementList list;
		e->GetElementsByTagName(list, bind::CheckString(L, 2));
		return ElementList(L, list);
	}

	int GetElementsByClassName(lua_State* L)
	{
		Element* e = Self(L);
		Rml::ElementList list;
		e->GetElementsByClassName(list, bind::CheckString(L, 2));
		return ElementList(L, list);
	}

	int QuerySelector(lua_State* L)
	{
		Element* e = Self(L);
		return Ref(L, e->QuerySelector(bind::CheckString(L, 2)));
	}

	int QuerySelectorAll(lua_State* L)
	{
		Element* e = Self(L);
		Rml::ElementList list;
		e->QuerySelectorAll(list, bind::CheckString(L, 2));
		return ElementList(L, list);
	}

	int Matches(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->Matches(bind::CheckString(L, 2)));
	}

	int HasAttribute(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->HasAttribute(bind::CheckString(L, 2)));
	}

	int HasChildNodes(lua_State* L)
	{
		return Boolean(L, Self(L)->HasChildNodes());
	}

	int IsClassSet(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->IsClassSet(bind::CheckString(L, 2)));
	}

	int RemoveAttribute(lua_State* L)
	{
		Element* e = Self(L);
		e->RemoveAttribute(bind::CheckString(L, 2));
		return 0;
	}

	// With no argument this scrolls with true. As with OptBool, an explicit nil is not treated as
	// absent and goes to CheckBool.
	int ScrollIntoView(lua_State* L)
	{
		Element* e = Self(L);
		if (lua_gettop(L) < 2) {
			e->ScrollIntoView(true);
			return 0;
		}
		e->ScrollIntoView(bind::CheckBool(L, 2));
		return 0;
	}

	int SetAttribute(lua_State* L)
	{
		Element* e = Self(L);
		const std::string name = bind::CheckString(L, 2);
		// The value is stored as a string whatever it stands for, so an attribute set here holds
		// text when GetAttribute or the attributes property converts it back.
		e->SetAttribute(name, bind::CheckString(L, 3));
		return 0;
	}

	int SetClass(lua_State* L)
	{
		Element* e = Self(L);
		const std::string name = bind::CheckString(L, 2);
		e->SetClass(name, bind::CheckBool(L, 3));
		return 0;
	}

	// The copy has no parent to own it, so the script receives it as an owned element and can
	// place it with AppendChild, InsertBefore or ReplaceChild.
	int Clone(lua_State* L)
	{
		PushOwnedElement(L, Self(L)->Clone());
		return 1;
	}

	int Closest(lua_State* L)
	{
		Element* e = Self(L);
		return Ref(L, e->Closest(bind::CheckString(L, 2)));
	}

	int SetPseudoClass(lua_State* L)
	{
		Element* e = Self(L);
		const std::string name = bind::CheckString(L, 2);
		e->SetPseudoClass(name, bind::CheckBool(L, 3));
		return 0;
	}

	int IsPseudoClassSet(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->IsPseudoClassSet(bind::CheckString(L, 2)));
	}

	// Takes a list of names and asks the element about all of them in one call.
	int ArePseudoClassesSet(lua_State* L)
	{
		Element* e = Self(L);
		// Leaves the list on top of the stack; the loop reads it at -1 and must pop each entry to
		// find it there again.
		bind::CheckContainer(L, 2);
		StringList names;
		for (int i = 1;; ++i) {
			lua_rawgeti(L, -1, i);
			// The first nil ends the list, so {"hover", nil, "active"} is read as "hover" alone.
			// The nil left on the stack does no harm, since only the topmost value is returned.
			if (lua_isnil(L, -1))
				break;
			// Anything but a real string is an error, numbers included. The check also ensures
			// that lua_tostring below does not return null, from which no name could be built.
			if (lua_type(L, -1) != LUA_TSTRING)
				return luaL_error(L, "bad argument #2: expected a list of strings, entry %d is a %s", i,
				                  lua_typename(L, lua_type(L, -1)));
			names.emplace_back(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
		return Boolean(L, e->ArePseudoClassesSet(names));
	}

	int GetActivePseudoClasses(lua_State* L)
	{
		const StringList names = Self(L)->GetActivePseudoClasses();
		lua_createtable(L, static_cast<int>(names.size()), 0);
		for (size_t i = 0; i < names.size(); ++i) {
			lua_pushlstring(L, names[i].data(), names[i].size());
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		bind::PushContainer(L);
		return 1;
	}

	int IsPointWithinElement(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->IsPointWithinElement(CheckVector2f(L, 2)));
	}

	int ProcessDefaultAction(lua_State* L)
	{
		Element* e = Self(L);
		e->ProcessDefaultAction(*CheckEvent(L, 2));
		return 0;
	}

	int IsVisible(lua_State* L)
	{
		Element* e = Self(L);
		return Boolean(L, e->IsVisible(OptBool(L, 2, false)));
	}

	// Gives the text of an input or textarea. Other elements yield an empty string, not nil, and
	// that includes other form controls such as a select.
	int GetValue(lua_State* L)
	{
		Element* e = Self(L);
		// The tag decides; an element of that tag but another class has no value.
		if (e->GetTagName() == "input") {
			if (auto* input = dynamic_cast<ElementFormControlInput*>(e))
				return PushText(L, input->GetValue());
		} else if (e->GetTagName() == "textarea") {
			if (auto* area = dynamic_cast<ElementFormControlTextArea*>(e))
				return PushText(L, area->GetValue());
		}
		return PushText(L, "");
	}

	// The index reaches the library unchanged and counts from 0, unlike a Lua list: GetChild(0) is
	// the first child.
	int GetChild(lua_State* L)
	{
		Element* e = Self(L);
		return Ref(L, e->GetChild(bind::CheckInt(L, 2)));
	}

	int GetClassName(lua_State* L)
	{
		return PushText(L, Self(L)->GetClassNames());
	}
	// Replaces the whole set of classes with the given string, whereas SetClass switches one class
	// and leaves the others alone.
	int SetClassName(lua_State* L)
	{
		Element* e = Self(L);
		e->SetClassNames(bind::CheckString(L, 2));
		return 0;
	}
	int GetId(lua_State* L)
	{
		return PushText(L, Self(L)->GetId());
	}
	int SetId(lua_State* L)
	{
		Element* e = Self(L);
		e->SetId(bind::CheckString(L, 2));
		return 0;
	}
	int GetInnerRml(lua_State* L)
	{
		return PushText(L, Self(L)->GetInnerRML());
	}

	// Children go to the backend's pending list rather than away at once: the handler
	// that replaces them may be running on one of them.
	int SetInnerRml(lua_State* L)
	{
		Element* e = Self(L);
		// Read before any child is removed, so an argument of the wrong type raises an error with
		// the element's content still in place.
		const std::string rml = bind::CheckString(L, 2);
		// Takes the first child each time, because the remaining ones move down by one index after
		// a removal. Three children take three rounds, each on index 0.
		while (e->GetNumChildren(false) != 0) {
			ElementPtr removed = e->RemoveChild(e->GetChild(0));
			// A failed removal would leave the child count unchanged, and the loop would never end
			// without this exit.
			if (!removed)
				break;
			// When the library is not initialized nothing is queued, and the removed child is
			// destroyed as its pointer goes out of scope at the end of this round.
			if (RmlInitialized())
				AddPendingDelete(std::move(removed));
		}
		// Assigning an empty string only clears the element, which the loop has already done.
		if (!rml.empty())
			e->SetInnerRML(rml);
		// As a document load: the markup's bytes count against the call-in's bound.
		lua_chargesteps(L, static_cast<long long>(rml.size()));
		return 0;
	}
	int GetScrollLeft(lua_State* L)
	{
		return Number(L, Self(L)->GetScrollLeft());
	}
	int SetScrollLeft(lua_State* L)
	{
		Element* e = Self(L);
		e->SetScrollLeft(bind::CheckNumber(L, 2));
		return 0;
	}
	int GetScrollTop(lua_State* L)
	{
		return Number(L, Self(L)->GetScrollTop());
	}
	int SetScrollTop(lua_State* L)
	{
		Element* e = Self(L);
		e->SetScrollTop(bind::CheckNumber(L, 2));
		return 0;
	}

	// Builds a new table from attribute name to converted value. It has no link back to the
	// element: writing into it changes no attribute, which takes SetAttribute.
	int GetAttributes(lua_State* L)
	{
		Element* e = Self(L);
		lua_newtable(L);
		for (const auto& [name, value] : e->GetAttributes()) {
			lua_pushlstring(L, name.data(), name.size());
			makeObjectFromVariant(&value, L);
			// Expects the key at -2 and the value at -1, so the conversion above has to push
			// exactly one value for each attribute.
			lua_rawset(L, -3);
		}
		bind::PushContainer(L);
		return 1;
	}

	// Hands over an accessor and a count instead of building the list here. The count leaves out
	// non-DOM children, as the loop in SetInnerRml does.
	int GetChildNodes(lua_State* L)
	{
		Element* e = Self(L);
		PushIndexedTable(
		    L, [e](int i) { return e->GetChild(i); }, [e] { return e->GetNumChildren(false); },
		    [L](Element* c) { PushElement(L, c); });
		return 1;
	}

	int GetClientLeft(lua_State* L)
	{
		return Number(L, Self(L)->GetClientLeft());
	}
	int GetClientHeight(lua_State* L)
	{
		return Number(L, Self(L)->GetClientHeight());
	}
	int GetClientTop(lua_State* L)
	{
		return Number(L, Self(L)->GetClientTop());
	}
	int GetClientWidth(lua_State* L)
	{
		return Number(L, Self(L)->GetClientWidth());
	}
	int GetFirstChild(lua_State* L)
	{
		return Ref(L, Self(L)->GetFirstChild());
	}
	int GetLastChild(lua_State* L)
	{
		return Ref(L, Self(L)->GetLastChild());
	}
	int GetNextSibling(lua_State* L)
	{
		return Ref(L, Self(L)->GetNextSibling());
	}
	int GetOffsetHeight(lua_State* L)
	{
		return Number(L, Self(L)->GetOffsetHeight());
	}
	int GetOffsetLeft(lua_State* L)
	{
		return Number(L, Self(L)->GetOffsetLeft());
	}
	int GetOffsetParent(lua_State* L)
	{
		return Ref(L, Self(L)->GetOffsetParent());
	}
	int GetOffsetTop(lua_State* L)
	{
		return Number(L, Self(L)->GetOffsetTop());
	}
	int GetOffsetWidth(lua_State* L)
	{
		return Number(L, Self(L)->GetOffsetWidth());
	}
	int GetOwnerDocument(lua_State* L)
	{
		// Pushed under the Document type instead of the plain element type, so the script gets the
		// document's own members.
		PushElement(L, AsLuaDocument(Self(L)->GetOwnerDocument()), types::Document);
		return 1;
	}
	int GetParentNode(lua_State* L)
	{
		return Ref(L, Self(L)->GetParentNode());
	}
	int GetPreviousSibling(lua_State* L)
	{
		return Ref(L, Self(L)->GetPreviousSibling());
	}
	int GetScrollHeight(lua_State* L)
	{
		return Number(L, Self(L)->GetScrollHeight());
	}
	int GetScrollWidth(lua_State* L)
	{
		return Number(L, Self(L)->GetScrollWidth());
	}

	// Behind the style property: remembers which element a proxy belongs to without keeping it
	// alive. A script can hold the proxy for longer than the element exists, and the observer
	// pointer then reads as null.
	struct StyleHolder : bind::Holder {
		StyleHolder(const bind::TypeInfo& t, Element* e) : Holder(t), ref(e->GetObserverPtr()) {}
		ObserverPtr<Element> ref;
	};

	// Carries the position of a pairs loop over a style from one StyleNext call to the next.
	struct StyleIterator : bind::Holder {
		StyleIterator(const bind::TypeInfo& t, PropertiesIteratorView v) : Holder(t), view(std::move(v)) {}
		PropertiesIteratorView view;
	};
	const bind::TypeInfo StyleIteratorType{"StyleIterator"};

	// Common entry of the proxy's metamethods. It checks the proxy's type and then that its
	// element still exists; luaL_error does not return, so callers get a non-null pointer and need
	// no test of their own.
	Element* StyleElement(lua_State* L)
	{
		auto* h = static_cast<StyleHolder*>(bind::CheckHolder(L, 1, types::StyleProxy));
		Element* e = h->ref.get();
		if (e == nullptr)
			luaL_error(L, "bad argument #1: the element of this style no longer exists");
		return e;
	}

	int GetStyle(lua_State* L)
	{
		bind::PushNew<StyleHolder>(L, types::StyleProxy, Self(L));
		return 1;
	}

	// Reads the value in effect, which may come from a style sheet, a parent or a default. A name
	// with no property gives an empty string, not nil.
	int StyleGet(lua_State* L)
	{
		Element* e = StyleElement(L);
		const Property* p = e->GetProperty(bind::CheckString(L, 2));
		return PushText(L, p != nullptr ? p->ToString() : std::string());
	}

	// Writes or removes a property on the element itself. Both nil and an empty string remove it,
	// after which a style sheet's value can show through again.
	int StyleSet(lua_State* L)
	{
		Element* e = StyleElement(L);
		const std::string name = bind::CheckString(L, 2);
		if (lua_isnil(L, 3)) {
			e->RemoveProperty(name);
			return 0;
		}
		// Numbers are refused instead of converted, so a script has to write style.width = "10px";
		// a bare 10 raises an error.
		if (lua_type(L, 3) != LUA_TSTRING)
			return luaL_error(L, "expected %s, received %s", "string", lua_typename(L, lua_type(L, 3)));
		const std::string value = lua_tostring(L, 3);
		if (value.empty())
			e->RemoveProperty(name);
		else
			e->SetProperty(name, value);
		return 0;
	}

	// One step of the pairs loop. Lua calls it with the iterator and the previous name; the name
	// is ignored because the iterator holds the position itself.
	int StyleNext(lua_State* L)
	{
		auto* it = static_cast<StyleIterator*>(bind::CheckHolder(L, 1, StyleIteratorType));
		// A nil first result is what ends a Lua for loop, also on the first step when there are no
		// properties.
		if (it->view.AtEnd()) {
			lua_pushnil(L);
			lua_pushnil(L);
			return 2;
		}
		PushText(L, it->view.GetName());
		PushText(L, it->view.GetProperty().ToString());
		// Advances only after name and value are both pushed, since both are read from the current
		// position.
		++it->view;
		return 2;
	}

	// Returns the three values a generic for loop expects: step function, state and initial
	// control value. Only properties set on the element itself are visited, so StyleGet can return
	// a value for a name that this loop does not list.
	int StylePairs(lua_State* L)
	{
		Element* e = StyleElement(L);
		lua_pushcfunction(L, StyleNext);
		bind::PushNew<StyleIterator>(L, StyleIteratorType, e->IterateLocalProperties());
		lua_pushnil(L);
		return 3;
	}

	int GetTagName(lua_State* L)
	{
		return PushText(L, Self(L)->GetTagName());
	}
	int GetAddress(lua_State* L)
	{
		// Leaves pseudo-classes out of the address and includes the chain of parents.
		return PushText(L, Self(L)->GetAddress(false, true));
	}
	int GetAbsoluteLeft(lua_State* L)
	{
		return Number(L, Self(L)->GetAbsoluteLeft());
	}
	int GetAbsoluteTop(lua_State* L)
	{
		return Number(L, Self(L)->GetAbsoluteTop());
	}
	int GetBaseline(lua_State* L)
	{
		return Number(L, Self(L)->GetBaseline());
	}
	int GetLineHeight(lua_State* L)
	{
		return Number(L, Self(L)->GetLineHeight());
	}
	int GetVisible(lua_State* L)
	{
		// Fixed to the same flag that the IsVisible method uses by default; a script that wants
		// the other setting has to call the method.
		return Boolean(L, Self(L)->IsVisible(false));
	}
	int GetZIndex(lua_State* L)
	{
		return Number(L, Self(L)->GetZIndex());
	}

	int ListenerOnAttach(lua_State* L)
	{
		EventListener* l = GetEventListenerArg(L, 1);
		l->OnAttach(CheckElement(L, 2));
		return 0;
	}
	int ListenerOnDetach(lua_State* L)
	{
		EventListener* l = GetEventListenerArg(L, 1);
		l->OnDetach(CheckElement(L, 2));
		return 0;
	}
	// Runs this one listener on an existing event directly, without sending the event through the
	// tree as DispatchEvent does.
	int ListenerProcessEvent(lua_State* L)
	{
		EventListener* l = GetEventListenerArg(L, 1);
		l->ProcessEvent(*CheckEvent(L, 2));
		return 0;
	}
} // namespace

// Registers the types in the table at the given stack index. That index is used again after the
// scratch table below, so each push in between needs its matching pop.
void bind_element(lua_State* L, int table)
{
	bind::NewUsertype(L, table, types::EventListener,
	                  {.methods = {{"OnAttach", ListenerOnAttach},
	                               {"OnDetach", ListenerOnDetach},
	                               {"ProcessEvent", ListenerProcessEvent}}});
	// Has metamethods only, so every key a script reads or writes on the proxy is taken as a style
	// property name.
	bind::NewUsertype(L, table, types::StyleProxy,
	                  {.metamethods = {{"__index", StyleGet}, {"__newindex", StyleSet}, {"__pairs", StylePairs}}});
	// The iteration state of the proxy's pairs: a type of its own, not in the table.
	lua_newtable(L);
	// StyleNext checks its argument against this type, so it has to be registered although scripts
	// never name it. Index -1 is the scratch table, which is then popped.
	bind::NewUsertype(L, -1, StyleIteratorType, {});
	lua_pop(L, 1);
	// Properties listed with two functions can be read and written; those with one have a getter
	// only. GetChild, GetValue and IsVisible are methods, so they are called with a colon, while
	// child_nodes or visible are read as fields.
	bind::NewUsertype(L, table, types::Element,
	                  {.methods = {{"AddEventListener", AddEventListener},
	                               {"AppendChild", AppendChild},
	                               {"Blur", Blur},
	                               {"Click", Click},
	                               {"DispatchEvent", DispatchEvent},
	                               {"Focus", Focus},
	                               {"GetAttribute", GetAttribute},
	                               {"GetElementById", GetElementById},
	                               {"GetElementsByTagName", GetElementsByTagName},
	                               {"QuerySelector", QuerySelector},
	                               {"QuerySelectorAll", QuerySelectorAll},
	                               {"Matches", Matches},
	                               {"HasAttribute", HasAttribute},
	                               {"HasChildNodes", HasChildNodes},
	                               {"InsertBefore", InsertBefore},
	                               {"IsClassSet", IsClassSet},
	                               {"RemoveAttribute", RemoveAttribute},
	                               {"RemoveChild", RemoveChild},
	                               {"ReplaceChild", ReplaceChild},
	                               {"ScrollIntoView", ScrollIntoView},
	                               {"SetAttribute", SetAttribute},
	                               {"SetClass", SetClass},
	                               {"GetElementsByClassName", GetElementsByClassName},
	                               {"Clone", Clone},
	                               {"Closest", Closest},
	                               {"SetPseudoClass", SetPseudoClass},
	                               {"IsPseudoClassSet", IsPseudoClassSet},
	                               {"ArePseudoClassesSet", ArePseudoClassesSet},
	                               {"GetActivePseudoClasses", GetActivePseudoClasses},
	                               {"IsPointWithinElement", IsPointWithinElement},
	                               {"ProcessDefaultAction", ProcessDefaultAction},
	                               {"IsVisible", IsVisible},
	                               {"GetValue", GetValue},
	                               {"GetChild", GetChild}},
	                   .properties = {{"class_name", GetClassName, SetClassName},
	                                  {"id", GetId, SetId},
	                                  {"inner_rml", GetInnerRml, SetInnerRml},
	                                  {"scroll_left", GetScrollLeft, SetScrollLeft},
	                                  {"scroll_top", GetScrollTop, SetScrollTop},
	                                  {"attributes", GetAttributes},
	                                  {"child_nodes", GetChildNodes},
	                                  {"client_left", GetClientLeft},
	                                  {"client_height", GetClientHeight},
	                                  {"client_top", GetClientTop},
	                                  {"client_width", GetClientWidth},
	                                  {"first_child", GetFirstChild},
	                                  {"last_child", GetLastChild},
	                                  {"next_sibling", GetNextSibling},
	                                  {"offset_height", GetOffsetHeight},
	                                  {"offset_left", GetOffsetLeft},
	                                  {"offset_parent", GetOffsetParent},
	                                  {"offset_top", GetOffsetTop},
	                                  {"offset_width", GetOffsetWidth},
	                                  {"owner_document", GetOwnerDocument},
	                                  {"parent_node", GetParentNode},
	                                  {"previous_sibling", GetPreviousSibling},
	                                  {"scroll_height", GetScrollHeight},
	                                  {"scroll_width", GetScrollWidth},
	                                  {"style", GetStyle},
	                                  {"tag_name", GetTagName},
	                                  {"address", GetAddress},
	                                  {"absolute_left", GetAbsoluteLeft},
	                                  {"absolute_top", GetAbsoluteTop},
	                                  {"baseline", GetBaseline},
	                                  {"line_height", GetLineHeight},
	                                  {"visible", GetVisible},
	                                  {"z_index", GetZIndex}}});
}
} // namespace Rml::SolLua
