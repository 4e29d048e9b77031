// The tab set: "tab" and "panel" children move into internal "tabs" and
// "panels" containers; only the active tab's panel shows, and a click on a tab
// activates it ("tabchange" with its "tab_index"). Owned by its tree; main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"

namespace Rml {
class ElementTabSet : public Element {
public:
	explicit ElementTabSet(const String& tag);
	~ElementTabSet() override;

	/// Replaces the markup of the tab at `index`, or adds a tab at the end.
	void SetTab(int index, const String& rml);
	void SetPanel(int index, const String& rml);
	void RemoveTab(int index);
	int GetNumTabs();
	void SetActiveTab(int tab_index);
	int GetActiveTab() const { return activeTab; }

	void ProcessDefaultAction(Event& event) override;

protected:
	void OnChildAdd(Element* child) override;

private:
	Element* tabs = nullptr;
	Element* panels = nullptr;
	int activeTab = 0;
	bool moving = false;
	void ShowActive();
	Element* ElementAt(Element* container, int index, const char* tag);
};
} // namespace Rml
