// The select box: its options live in an internal list box that opens below
// it when clicked; the chosen option's text shows in an internal value
// element. Owned by its tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Elements/ElementFormControl.h"

namespace Rml {
class ElementText;

class ElementFormControlSelect : public ElementFormControl {
public:
	explicit ElementFormControlSelect(const String& tag);
	~ElementFormControlSelect() override;

	/// The chosen option's "value".
	String GetValue() const override;
	/// Chooses the first option of that value.
	void SetValue(const String& value) override;
	/// Adds an option before position `before` (-1: at the end); returns its index.
	int Add(ElementPtr element, int before = -1);
	void Remove(int index);
	void RemoveAll();
	/// The chosen index; -1 for none.
	int GetSelection() const;
	void SetSelection(int selection);
	Element* GetOption(int index);
	int GetNumOptions();

	void ProcessDefaultAction(Event& event) override;

protected:
	void OnChildAdd(Element* child) override;
	void OnChildRemove(Element* child) override;
	void OnAttributeChange(const ElementAttributes& changed_attributes) override;

private:
	Element* valueBox = nullptr;
	ElementText* valueText = nullptr;
	Element* list = nullptr;
	int selection = -1;
	bool moving = false;
	void ShowSelection();
	void SetOpen(bool open);
	int IndexOf(Element* option);
};
} // namespace Rml
