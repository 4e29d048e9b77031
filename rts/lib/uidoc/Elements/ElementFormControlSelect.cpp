/*
 * Keeps a hidden list box of options and a value box in step with one selected index. Options
 * arrive through Add, or from markup by way of OnChildAdd, which hands them on to Add. Changes to
 * the index are shown through ShowSelection, and SetSelection is where the change event is sent.
 * Clicks reach ProcessDefaultAction, which either chooses an option or toggles the list.
 */
#include "lib/uidoc/Elements/ElementFormControlSelect.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"

namespace Rml {
ElementFormControlSelect::ElementFormControlSelect(const String& element_tag) : ElementFormControl(element_tag)
{
	// OnChildAdd can run for these children while the member pointers are still null. Their tags
	// are not "option", so it leaves them where they are.
	valueBox = AppendChild(Factory::InstanceElement(this, "*", "selectvalue", {}), false);
	valueText = static_cast<ElementText*>(valueBox->AppendChild(Factory::InstanceElement(valueBox, "#text", "#text", {})));
	list = AppendChild(Factory::InstanceElement(this, "*", "selectbox", {}), false);
	ElementAccess::DataHidden(*list) = true;
}

ElementFormControlSelect::~ElementFormControlSelect() = default;

String ElementFormControlSelect::GetValue() const
{
	const Element* option = list ? list->GetChild(selection) : nullptr;
	return option && selection < list->GetNumChildren() ? option->GetAttribute<String>("value", String()) : String();
}

// When no option matches, the selection stays as it was.
void ElementFormControlSelect::SetValue(const String& value)
{
	for (int i = 0; i < GetNumOptions(); ++i)
		if (GetOption(i)->GetAttribute<String>("value", String()) == value) {
			SetSelection(i);
			return;
		}
}

// Takes ownership of the element. A null element gives -1, and a `before` outside the list
// appends.
int ElementFormControlSelect::Add(ElementPtr element, int before)
{
	if (!element)
		return -1;
	moving = true;
	Element* adjacent = before >= 0 && before < list->GetNumChildren() ? list->GetChild(before) : nullptr;
	Element* added = adjacent ? list->InsertBefore(std::move(element), adjacent) : list->AppendChild(std::move(element));
	moving = false;
	// With nothing chosen yet, the new option is chosen at once. Otherwise an insert at or before
	// the chosen index pushes the chosen option up by one: with selection 2, inserting at 1 makes
	// it 3.
	if (selection < 0 || added->HasAttribute("selected"))
		SetSelection(IndexOf(added));
	else if (adjacent && IndexOf(added) <= selection)
		++selection;
	// Needed even when SetSelection did not run or returned early, because the insert may have
	// shifted which option each index means.
	ShowSelection();
	return IndexOf(added);
}

// Removing the chosen option passes the choice to the option that takes its index, or to the new
// last one: with 3 options and selection 2, removing 2 leaves selection 1. The index changes here
// without a change event.
void ElementFormControlSelect::Remove(int index)
{
	Element* option = GetOption(index);
	if (!option)
		return;
	// The list gives up ownership here. With a context, the element is handed over to it instead
	// of being destroyed in this call.
	ElementPtr removed = list->RemoveChild(option);
	if (Context* c = GetContext())
		c->ReleaseLater(std::move(removed));
	if (index < selection)
		--selection;
	else if (index == selection)
		selection = GetNumOptions() > 0 ? std::min(selection, GetNumOptions() - 1) : -1;
	ShowSelection();
}

void ElementFormControlSelect::RemoveAll()
{
	while (GetNumOptions() > 0)
		Remove(GetNumOptions() - 1);
	selection = -1;
	ShowSelection();
}

int ElementFormControlSelect::GetSelection() const
{
	return selection;
}

void ElementFormControlSelect::SetSelection(int new_selection)
{
	// -1 is accepted and clears the choice. Asking for the present index returns early, so no
	// change event is sent.
	if (new_selection < -1 || new_selection >= GetNumOptions() || new_selection == selection)
		return;
	selection = new_selection;
	ShowSelection();
	DispatchChange();
}

Element* ElementFormControlSelect::GetOption(int index)
{
	return list && index >= 0 && index < list->GetNumChildren() ? list->GetChild(index) : nullptr;
}

int ElementFormControlSelect::GetNumOptions()
{
	return list ? list->GetNumChildren() : 0;
}

int ElementFormControlSelect::IndexOf(Element* option)
{
	for (int i = 0; i < GetNumOptions(); ++i)
		if (list->GetChild(i) == option)
			return i;
	return -1;
}

void ElementFormControlSelect::ShowSelection()
{
	Element* option = GetOption(selection);
	valueText->SetText(option ? option->GetInnerRML() : String());
	for (int i = 0; i < GetNumOptions(); ++i)
		GetOption(i)->SetPseudoClass("checked", i == selection);
}

void ElementFormControlSelect::SetOpen(bool open)
{
	ElementAccess::DataHidden(*list) = !open;
	SetPseudoClass("open", open);
	DirtyLayout();
}

void ElementFormControlSelect::OnChildAdd(Element* child)
{
	ElementFormControl::OnChildAdd(child);
	// Options written in markup move into the list box.
	if (moving || child->GetParentNode() != this || child == valueBox || child == list || child->GetTagName() != "option")
		return;
	ElementPtr taken = RemoveChild(child);
	Add(std::move(taken), -1);
}

void ElementFormControlSelect::OnChildRemove(Element* child)
{
	ElementFormControl::OnChildRemove(child);
}

void ElementFormControlSelect::OnAttributeChange(const ElementAttributes& changed)
{
	ElementFormControl::OnAttributeChange(changed);
	if (changed.count("value"))
		SetValue(GetAttribute<String>("value", String()));
}

void ElementFormControlSelect::ProcessDefaultAction(Event& event)
{
	ElementFormControl::ProcessDefaultAction(event);
	if (IsDisabled())
		return;
	if (event.GetId() == EventId::Blur && event.GetTargetElement() == this) {
		SetOpen(false);
	} else if (event.GetId() == EventId::Click) {
		// The target may be nested inside an option, so this climbs until it finds a direct child
		// of the list.
		for (Element* e = event.GetTargetElement(); e && e != this; e = e->GetParentNode()) {
			if (e->GetParentNode() == list) {
				SetSelection(IndexOf(e));
				SetOpen(false);
				event.StopPropagation();
				return;
			}
		}
		// The hidden flag is true while the list is closed, so passing it as `open` toggles the
		// list.
		SetOpen(ElementAccess::DataHidden(*list));
		event.StopPropagation();
	}
}
} // namespace Rml
