// The typed views of elements with members of their own (text, tab sets,
// progress bars, forms and form controls, a select box's options) and the
// Lua type `StyleSheet`.
#include "Interface/UIDocs/Lua/LuaTypes.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementForm.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"
#include "lib/uidoc/Elements/ElementFormControlSelect.h"
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"
#include "lib/uidoc/Elements/ElementProgress.h"
#include "lib/uidoc/Elements/ElementTabSet.h"
#include "lib/uidoc/StyleSheet.h"

namespace Rml::SolLua {
namespace {
	// Takes the length from the string itself, so text with an embedded zero byte reaches Lua
	// whole instead of stopping there. The returned 1 is the number of Lua results, so a getter
	// can return this call directly.
	int PushString(lua_State* L, const std::string& s)
	{
		lua_pushlstring(L, s.data(), s.size());
		return 1;
	}

	// The getters for counts and indices also cast to float to come through here. Whole numbers
	// stay exact up to 16777216; above that, neighbouring integers may collapse into one.
	int PushNumber(lua_State* L, float v)
	{
		lua_pushnumber(L, v);
		return 1;
	}

	// Checks argument 1, the object the method or property was used on, and gives it back with its
	// C++ type. The helpers of the same shape for the other element types follow this pattern.
	// Callers dereference the result without a null test, so a mismatch has to end in a Lua error
	// inside CheckAs and not in a null return.
	ElementText* Text(lua_State* L)
	{
		return CheckAs<ElementText>(L, 1, types::ElementText);
	}
	int GetText(lua_State* L)
	{
		return PushString(L, Text(L)->GetText());
	}
	int SetText(lua_State* L)
	{
		// The target is resolved before the new value is read, so a wrong object is reported ahead
		// of a wrong value. The other setters keep this order.
		ElementText* t = Text(L);
		t->SetText(bind::CheckString(L, 2));
		return 0;
	}

	ElementTabSet* TabSet(lua_State* L)
	{
		return CheckAs<ElementTabSet>(L, 1, types::ElementTabSet);
	}
	int SetPanel(lua_State* L)
	{
		ElementTabSet* t = TabSet(L);
		// Read into a local first because C++ leaves the evaluation order of call arguments open.
		// This way a bad index is always reported before a bad string.
		const int index = bind::CheckInt(L, 2);
		t->SetPanel(index, bind::CheckString(L, 3));
		return 0;
	}
	int SetTab(lua_State* L)
	{
		ElementTabSet* t = TabSet(L);
		const int index = bind::CheckInt(L, 2);
		t->SetTab(index, bind::CheckString(L, 3));
		return 0;
	}
	int RemoveTab(lua_State* L)
	{
		ElementTabSet* t = TabSet(L);
		t->RemoveTab(bind::CheckInt(L, 2));
		return 0;
	}
	int GetActiveTab(lua_State* L)
	{
		return PushNumber(L, static_cast<float>(TabSet(L)->GetActiveTab()));
	}
	int SetActiveTab(lua_State* L)
	{
		ElementTabSet* t = TabSet(L);
		t->SetActiveTab(bind::CheckInt(L, 2));
		return 0;
	}
	// Registered as a method and not as a property, so scripts write tabs:num_tabs() with
	// parentheses, while active_tab is read without them.
	int NumTabs(lua_State* L)
	{
		return PushNumber(L, static_cast<float>(TabSet(L)->GetNumTabs()));
	}

	ElementProgress* Progress(lua_State* L)
	{
		return CheckAs<ElementProgress>(L, 1, types::ElementProgress);
	}
	int GetProgressValue(lua_State* L)
	{
		return PushNumber(L, Progress(L)->GetValue());
	}
	int SetProgressValue(lua_State* L)
	{
		ElementProgress* p = Progress(L);
		p->SetValue(bind::CheckNumber(L, 2));
		return 0;
	}
	int GetProgressMax(lua_State* L)
	{
		return PushNumber(L, Progress(L)->GetMax());
	}
	int SetProgressMax(lua_State* L)
	{
		ElementProgress* p = Progress(L);
		p->SetMax(bind::CheckNumber(L, 2));
		return 0;
	}

	// Accepts zero, one or two strings after the form. The types are compared exactly, so a number
	// or an explicit nil in either place is refused instead of being converted.
	int Submit(lua_State* L)
	{
		ElementForm* f = CheckAs<ElementForm>(L, 1, types::ElementForm);
		// The count includes the form itself: form:Submit() gives 1, form:Submit("a") gives 2 and
		// form:Submit("a", "b") gives 3, the largest count allowed.
		const int n = lua_gettop(L);
		if (n > 3 || (n >= 2 && lua_type(L, 2) != LUA_TSTRING) || (n == 3 && lua_type(L, 3) != LUA_TSTRING))
			bind::Raise(L, bind::NoMatch);
		// Left-out strings are passed as empty ones, so with n == 2 the first comes from Lua and
		// the second is empty.
		f->Submit(n >= 2 ? bind::CheckString(L, 2) : String(), n == 3 ? bind::CheckString(L, 3) : String());
		return 0;
	}

	// Checks against the base type of the form controls, so the properties built on it need
	// nothing from a particular kind of control.
	ElementFormControl* Control(lua_State* L)
	{
		return CheckAs<ElementFormControl>(L, 1, types::ElementFormControl);
	}
	int GetDisabled(lua_State* L)
	{
		lua_pushboolean(L, Control(L)->IsDisabled());
		return 1;
	}
	int SetDisabled(lua_State* L)
	{
		ElementFormControl* c = Control(L);
		c->SetDisabled(bind::CheckBool(L, 2));
		return 0;
	}
	int GetName(lua_State* L)
	{
		return PushString(L, Control(L)->GetName());
	}
	int SetName(lua_State* L)
	{
		ElementFormControl* c = Control(L);
		c->SetName(bind::CheckString(L, 2));
		return 0;
	}
	int GetControlValue(lua_State* L)
	{
		return PushString(L, Control(L)->GetValue());
	}
	int SetControlValue(lua_State* L)
	{
		ElementFormControl* c = Control(L);
		c->SetValue(bind::CheckString(L, 2));
		return 0;
	}
	// Has no setter beside it, and bind_element_form registers it with a getter alone.
	int GetSubmitted(lua_State* L)
	{
		lua_pushboolean(L, Control(L)->IsSubmitted());
		return 1;
	}

	ElementFormControlInput* Input(lua_State* L)
	{
		return CheckAs<ElementFormControlInput>(L, 1, types::ElementFormControlInput);
	}
	int InputSelect(lua_State* L)
	{
		Input(L)->Select();
		return 0;
	}
	int InputSetSelection(lua_State* L)
	{
		ElementFormControlInput* i = Input(L);
		const int start = bind::CheckInt(L, 2);
		i->SetSelectionRange(start, bind::CheckInt(L, 3));
		return 0;
	}
	template <typename T> int Selection(lua_State* L, T* control)
	{
		// Both positions start at zero and the text empty, so defined values are pushed even if
		// the control leaves an output untouched.
		int start = 0;
		int end = 0;
		String text;
		control->GetSelection(&start, &end, &text);
		lua_pushnumber(L, static_cast<lua_Number>(start));
		lua_pushnumber(L, static_cast<lua_Number>(end));
		PushString(L, text);
		// Three Lua results in push order: local first, last, text = control:GetSelection().
		return 3;
	}
	int InputGetSelection(lua_State* L)
	{
		return Selection(L, Input(L));
	}
	int GetChecked(lua_State* L)
	{
		// The presence of the attribute decides, not its value, so an input written with
		// checked="false" reads as true as well.
		lua_pushboolean(L, Input(L)->HasAttribute("checked"));
		return 1;
	}
	int SetChecked(lua_State* L)
	{
		ElementFormControlInput* i = Input(L);
		// Because GetChecked looks only at presence, unchecking has to remove the attribute;
		// storing false in it would still read as checked.
		if (bind::CheckBool(L, 2))
			i->SetAttribute("checked", true);
		else
			i->RemoveAttribute("checked");
		return 0;
	}

	// The input's integer settings live in its attributes.
	template <const char* Name, int Default> int GetIntAttribute(lua_State* L)
	{
		// Default is what an input without the attribute reports. Reading does not write it back:
		// size gives 20 on a plain input and the attribute stays absent.
		return PushNumber(L, static_cast<float>(Input(L)->GetAttribute<int>(Name, Default)));
	}
	template <const char* Name> int SetIntAttribute(lua_State* L)
	{
		ElementFormControlInput* i = Input(L);
		// Writes the attribute even when the value equals the getter's default, so it is
		// explicitly present from then on.
		i->SetAttribute(Name, bind::CheckInt(L, 2));
		return 0;
	}
	// Named arrays are needed because a string literal cannot be a template argument, whereas an
	// array with static storage can. Each name makes its own getter and setter instance.
	constexpr char MaxLength[] = "maxlength";
	constexpr char Size[] = "size";
	constexpr char Max[] = "max";
	constexpr char Min[] = "min";
	constexpr char Step[] = "step";

	ElementFormControlSelect* Select(lua_State* L)
	{
		return CheckAs<ElementFormControlSelect>(L, 1, types::ElementFormControlSelect);
	}
	int SelectAdd(lua_State* L)
	{
		ElementFormControlSelect* s = Select(L);
		// The position is checked before the option leaves its handle.
		int before = -1;
		// An explicit nil counts as an argument here and fails the number test below; only leaving
		// the position out keeps -1.
		if (lua_gettop(L) >= 3) {
			// Compares the exact type, so a numeric string such as "2" is refused although Lua
			// itself could convert it.
			if (lua_type(L, 3) != LUA_TNUMBER)
				return luaL_error(L, "bad argument #3: expected number, received %s (not a numeric type)",
				                  lua_typename(L, lua_type(L, 3)));
			before = bind::CheckInt(L, 3);
		}
		s->Add(TakeOwnedElement(L, 2), before);
		// A fixed 1 for each successful call, not the position at which the option was placed.
		lua_pushnumber(L, 1);
		return 1;
	}
	int SelectRemove(lua_State* L)
	{
		ElementFormControlSelect* s = Select(L);
		s->Remove(bind::CheckInt(L, 2));
		return 0;
	}
	int SelectRemoveAll(lua_State* L)
	{
		Select(L)->RemoveAll();
		return 0;
	}
	int GetSelectionIndex(lua_State* L)
	{
		return PushNumber(L, static_cast<float>(Select(L)->GetSelection()));
	}
	int SetSelectionIndex(lua_State* L)
	{
		ElementFormControlSelect* s = Select(L);
		s->SetSelection(bind::CheckInt(L, 2));
		return 0;
	}

	// The proxy observes its select element and does not own it, so a script that keeps the proxy
	// cannot keep the element alive. OptionsSelect therefore tests the pointer on each use.
	struct OptionsHolder : bind::Holder {
		OptionsHolder(const bind::TypeInfo& t, Element* e) : Holder(t), ref(e->GetObserverPtr()) {}
		ObserverPtr<Element> ref;
	};
	// A record of one option: an observed element and a string copied when the record was made.
	// The two are independent, so later changes to the option's attribute do not show in value.
	struct NodeHolder : bind::Holder {
		NodeHolder(const bind::TypeInfo& t, Element* e, std::string v) : Holder(t), value(std::move(v))
		{
			// PushNode passes null for an index without an option; calling GetObserverPtr on it
			// would be undefined, so the observer stays empty.
			if (e != nullptr)
				element = e->GetObserverPtr();
		}
		ObserverPtr<Element> element;
		std::string value;
	};

	int Options(lua_State* L)
	{
		bind::PushNew<OptionsHolder>(L, types::SelectOptionsProxy, Select(L));
		return 1;
	}

	ElementFormControlSelect* OptionsSelect(lua_State* L)
	{
		auto* h = static_cast<OptionsHolder*>(bind::CheckHolder(L, 1, types::SelectOptionsProxy));
		// The downcast holds because Options is the one place that makes this holder, and it
		// passes an element already checked as a select. A destroyed element gives null, which the
		// cast keeps.
		auto* s = static_cast<ElementFormControlSelect*>(h->ref.get());
		if (s == nullptr)
			luaL_error(L, "bad argument #1: the select element no longer exists");
		return s;
	}

	void PushNode(lua_State* L, Element* option)
	{
		// Reads the value attribute, not the visible text. An option without the attribute and a
		// missing option both yield an empty string.
		std::string value = option != nullptr ? option->GetAttribute<String>("value", "") : String();
		bind::PushNew<NodeHolder>(L, types::SelectOptionsProxyNode, option, std::move(value));
	}

	int OptionsGet(lua_State* L)
	{
		ElementFormControlSelect* s = OptionsSelect(L);
		// The key goes to GetOption unshifted, so counting starts at zero: options[0] is the
		// record that a pairs loop delivers under key 1. An index past the end yields a record
		// with no element and an empty value, not nil, so comparing with nil does not find the
		// end.
		PushNode(L, s->GetOption(bind::CheckInt(L, 2)));
		return 1;
	}

	// The list of records, with the iteration triple of its own container so that a
	// generic for loop over the proxy works.
	int OptionsPairs(lua_State* L)
	{
		ElementFormControlSelect* s = OptionsSelect(L);
		lua_newtable(L);
		// The end is found by the first null option, so no count is needed, and a select without
		// options leaves the table empty.
		for (int i = 0;; ++i) {
			Element* option = s->GetOption(i);
			if (option == nullptr)
				break;
			PushNode(L, option);
			// Stores the record and pops it, leaving the table on top for the next round. Option 0
			// goes to key 1, as Lua lists expect.
			lua_rawseti(L, -2, i + 1);
		}
		// The stack goes from table to table, next and, after the insert, to next, table; the nil
		// completes the triple. The loop walks this snapshot, so options added or removed in its
		// body do not disturb it.
		lua_getglobal(L, "next");
		lua_insert(L, -2);
		lua_pushnil(L);
		return 3;
	}

	NodeHolder* Node(lua_State* L)
	{
		return static_cast<NodeHolder*>(bind::CheckHolder(L, 1, types::SelectOptionsProxyNode));
	}
	int GetNodeElement(lua_State* L)
	{
		// The observer gives null once the element is destroyed or if the record never had one.
		PushElement(L, Node(L)->element.get());
		return 1;
	}
	int SetNodeElement(lua_State* L)
	{
		NodeHolder* n = Node(L);
		Element* e = OptElement(L, 2);
		// Nil clears the observer. Only the record changes: the select keeps its options, and the
		// stored value stays as it was.
		n->element = e != nullptr ? e->GetObserverPtr() : ObserverPtr<Element>();
		return 0;
	}
	int GetNodeValue(lua_State* L)
	{
		return PushString(L, Node(L)->value);
	}
	int SetNodeValue(lua_State* L)
	{
		NodeHolder* n = Node(L);
		// Changes the record's own copy; the option's value attribute is not written.
		n->value = bind::CheckString(L, 2);
		return 0;
	}

	ElementFormControlTextArea* Area(lua_State* L)
	{
		return CheckAs<ElementFormControlTextArea>(L, 1, types::ElementFormControlTextArea);
	}
	int AreaSelect(lua_State* L)
	{
		Area(L)->Select();
		return 0;
	}
	int AreaSetSelection(lua_State* L)
	{
		ElementFormControlTextArea* a = Area(L);
		// A local for the same reason as in SetPanel: the start is checked before the end.
		const int start = bind::CheckInt(L, 2);
		a->SetSelectionRange(start, bind::CheckInt(L, 3));
		return 0;
	}
	int AreaGetSelection(lua_State* L)
	{
		return Selection(L, Area(L));
	}
	int GetCols(lua_State* L)
	{
		return PushNumber(L, static_cast<float>(Area(L)->GetNumColumns()));
	}
	int SetCols(lua_State* L)
	{
		ElementFormControlTextArea* a = Area(L);
		a->SetNumColumns(bind::CheckInt(L, 2));
		return 0;
	}
	int GetAreaMaxLength(lua_State* L)
	{
		// Asks the text area itself, whereas the input's maxlength goes through the attribute
		// templates with their default of -1.
		return PushNumber(L, static_cast<float>(Area(L)->GetMaxLength()));
	}
	int SetAreaMaxLength(lua_State* L)
	{
		ElementFormControlTextArea* a = Area(L);
		a->SetMaxLength(bind::CheckInt(L, 2));
		return 0;
	}
	int GetRows(lua_State* L)
	{
		return PushNumber(L, static_cast<float>(Area(L)->GetNumRows()));
	}
	int SetRows(lua_State* L)
	{
		ElementFormControlTextArea* a = Area(L);
		a->SetNumRows(bind::CheckInt(L, 2));
		return 0;
	}
	int GetWordWrap(lua_State* L)
	{
		lua_pushboolean(L, Area(L)->GetWordWrap());
		return 1;
	}
	int SetWordWrap(lua_State* L)
	{
		ElementFormControlTextArea* a = Area(L);
		a->SetWordWrap(bind::CheckBool(L, 2));
		return 0;
	}

	// Shares ownership, so the sheet stays alive as long as a handle to it does, unlike the
	// element holders above, which only observe.
	struct SheetHolder : bind::Holder {
		SheetHolder(const bind::TypeInfo& t, SharedPtr<StyleSheet> s) : Holder(t), sheet(std::move(s)) {}
		// Two handles to one sheet report the same address, since it is the sheet's and not the
		// holder's.
		const void* Address() const override { return sheet.get(); }
		SharedPtr<StyleSheet> sheet;
	};
	int MergeStyleSheet(lua_State* L)
	{
		auto* self = static_cast<SheetHolder*>(bind::CheckHolder(L, 1, types::StyleSheet));
		auto* other = static_cast<SheetHolder*>(bind::CheckHolder(L, 2, types::StyleSheet));
		// If either handle is empty the call does nothing and raises no error. Otherwise the sheet
		// on the left of the colon receives the merge, and the script gets no result.
		if (self->sheet && other->sheet)
			self->sheet->MergeStyleSheet(*other->sheet);
		return 0;
	}
} // namespace

// The type tag given here must be the one the accessors pass to CheckAs, or methods would reject
// their own objects.
void bind_element_derived(lua_State* L, int table)
{
	bind::NewUsertype(L, table, types::ElementText, {.properties = {{"text", GetText, SetText}}});
	bind::NewUsertype(
	    L, table, types::ElementTabSet,
	    {.methods = {{"SetPanel", SetPanel}, {"SetTab", SetTab}, {"RemoveTab", RemoveTab}, {"num_tabs", NumTabs}},
	     .properties = {{"active_tab", GetActiveTab, SetActiveTab}}});
	bind::NewUsertype(
	    L, table, types::ElementProgress,
	    {.properties = {{"value", GetProgressValue, SetProgressValue}, {"max", GetProgressMax, SetProgressMax}}});
}

void bind_element_form(lua_State* L, int table)
{
	bind::NewUsertype(L, table, types::ElementForm, {.methods = {{"Submit", Submit}}});
	bind::NewUsertype(L, table, types::ElementFormControl,
	                  {.properties = {{"disabled", GetDisabled, SetDisabled},
	                                  {"name", GetName, SetName},
	                                  {"value", GetControlValue, SetControlValue},
	                                  {"submitted", GetSubmitted}}});
	bind::NewUsertype(
	    L, table, types::ElementFormControlInput,
	    {.methods = {{"Select", InputSelect}, {"SetSelection", InputSetSelection}, {"GetSelection", InputGetSelection}},
	     .properties = {{"checked", GetChecked, SetChecked},
	                    {"maxlength", GetIntAttribute<MaxLength, -1>, SetIntAttribute<MaxLength>},
	                    {"size", GetIntAttribute<Size, 20>, SetIntAttribute<Size>},
	                    {"max", GetIntAttribute<Max, 100>, SetIntAttribute<Max>},
	                    {"min", GetIntAttribute<Min, 0>, SetIntAttribute<Min>},
	                    {"step", GetIntAttribute<Step, 1>, SetIntAttribute<Step>}}});
	bind::NewUsertype(L, table, types::ElementFormControlSelect,
	                  {.methods = {{"Add", SelectAdd},
	                               {"Remove", SelectRemove},
	                               {"RemoveAll", SelectRemoveAll},
	                               {"options", Options}},
	                   .properties = {{"selection", GetSelectionIndex, SetSelectionIndex}}});
	bind::NewUsertype(
	    L, table, types::ElementFormControlTextArea,
	    {.methods = {{"Select", AreaSelect}, {"SetSelection", AreaSetSelection}, {"GetSelection", AreaGetSelection}},
	     .properties = {{"cols", GetCols, SetCols},
	                    {"maxlength", GetAreaMaxLength, SetAreaMaxLength},
	                    {"rows", GetRows, SetRows},
	                    {"wordwrap", GetWordWrap, SetWordWrap}}});
	// The proxy has no named members: a key lookup goes to OptionsGet, and both pairs and ipairs
	// get the same triple. This type and the node type are registered along with the select,
	// because its options method hands them out.
	bind::NewUsertype(
	    L, table, types::SelectOptionsProxy,
	    {.metamethods = {{"__index", OptionsGet}, {"__pairs", OptionsPairs}, {"__ipairs", OptionsPairs}}});
	bind::NewUsertype(
	    L, table, types::SelectOptionsProxyNode,
	    {.properties = {{"element", GetNodeElement, SetNodeElement}, {"value", GetNodeValue, SetNodeValue}}});
}

void bind_stylesheet(lua_State* L, int table)
{
	bind::NewUsertype(L, table, types::StyleSheet, {.methods = {{"MergeStyleSheet", MergeStyleSheet}}});
}
} // namespace Rml::SolLua
