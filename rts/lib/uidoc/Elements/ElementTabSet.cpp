/*
 * Sorts tabs and panels into two internal containers and pairs them by index alone. ShowActive
 * applies the active index to both containers, and the methods that change their contents call it
 * afterwards. A click on a tab goes through SetActiveTab, which also sends the tabchange event.
 */
#include "lib/uidoc/Elements/ElementTabSet.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Factory.h"

namespace Rml {
ElementTabSet::ElementTabSet(const String& element_tag) : Element(element_tag)
{
	tabs = AppendChild(Factory::InstanceElement(this, "*", "tabs", {}), false);
	panels = AppendChild(Factory::InstanceElement(this, "*", "panels", {}), false);
}

ElementTabSet::~ElementTabSet() = default;

// An index outside the container appends one new element, however large the index: asking for 10
// when there are 2 creates the element at index 2.
Element* ElementTabSet::ElementAt(Element* container, int index, const char* tag)
{
	if (index >= 0 && index < container->GetNumChildren())
		return container->GetChild(index);
	moving = true;
	Element* added = container->AppendChild(Factory::InstanceElement(container, tag, tag, {}));
	moving = false;
	return added;
}

void ElementTabSet::SetTab(int index, const String& rml)
{
	ElementAt(tabs, index, "tab")->SetInnerRML(rml);
	ShowActive();
}

void ElementTabSet::SetPanel(int index, const String& rml)
{
	ElementAt(panels, index, "panel")->SetInnerRML(rml);
	ShowActive();
}

void ElementTabSet::RemoveTab(int index)
{
	// The containers may hold different numbers of children, so the index is checked against each
	// one separately.
	for (Element* container : {tabs, panels}) {
		if (index < 0 || index >= container->GetNumChildren())
			continue;
		ElementPtr removed = container->RemoveChild(container->GetChild(index));
		if (Context* c = GetContext())
			c->ReleaseLater(std::move(removed));
	}
	// Keeps the index within the remaining tabs: with 3 tabs and the last one active, removing it
	// makes index 1 active. With no tabs left it rests at 0.
	if (activeTab >= GetNumTabs())
		activeTab = std::max(0, GetNumTabs() - 1);
	ShowActive();
}

int ElementTabSet::GetNumTabs()
{
	return tabs->GetNumChildren();
}

void ElementTabSet::SetActiveTab(int tab_index)
{
	if (tab_index < 0 || tab_index >= GetNumTabs() || tab_index == activeTab)
		return;
	activeTab = tab_index;
	// The display is updated before the event, so listeners already see the new tab as selected.
	ShowActive();
	Dictionary params;
	params["tab_index"] = activeTab;
	DispatchEvent(EventId::Tabchange, params);
}

void ElementTabSet::ShowActive()
{
	for (int i = 0; i < tabs->GetNumChildren(); ++i)
		tabs->GetChild(i)->SetPseudoClass("selected", i == activeTab);
	for (int i = 0; i < panels->GetNumChildren(); ++i)
		ElementAccess::DataHidden(*panels->GetChild(i)) = i != activeTab;
	DirtyLayout();
}

void ElementTabSet::OnChildAdd(Element* child)
{
	Element::OnChildAdd(child);
	if (moving || child->GetParentNode() != this)
		return;
	// The internal containers have the tags "tabs" and "panels", which match neither name, so they
	// stay direct children, as does other markup.
	Element* target = child->GetTagName() == "tab" ? tabs : child->GetTagName() == "panel" ? panels : nullptr;
	if (!target)
		return;
	ElementPtr taken = RemoveChild(child);
	moving = true;
	target->AppendChild(std::move(taken));
	moving = false;
	ShowActive();
}

void ElementTabSet::ProcessDefaultAction(Event& event)
{
	Element::ProcessDefaultAction(event);
	if (event.GetId() != EventId::Click)
		return;
	// Climbs from the target so that a click on content inside a tab counts. A click in a panel
	// never meets a child of `tabs` and changes nothing.
	for (Element* e = event.GetTargetElement(); e && e != this; e = e->GetParentNode()) {
		if (e->GetParentNode() != tabs)
			continue;
		for (int i = 0; i < tabs->GetNumChildren(); ++i)
			if (tabs->GetChild(i) == e)
				SetActiveTab(i);
		return;
	}
}
} // namespace Rml
