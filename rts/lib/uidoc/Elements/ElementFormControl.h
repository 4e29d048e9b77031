// Form controls: the base of inputs, selects and text areas, with their name,
// value, disabled state and whether a form submits them. Owned by their tree;
// main thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"

namespace Rml {
class ElementFormControl : public Element {
public:
	explicit ElementFormControl(const String& tag);
	~ElementFormControl() override;

	String GetName() const;
	void SetName(const String& name);
	/// The control's value (the "value" attribute unless the control keeps its own).
	virtual String GetValue() const;
	virtual void SetValue(const String& value);
	/// Whether a form's submission includes this control.
	virtual bool IsSubmitted();
	bool IsDisabled() const;
	void SetDisabled(bool disable);
	/// Controls that take typed text consume key and text input while focused.
	virtual bool IsTextControl() const { return false; }

protected:
	void OnAttributeChange(const ElementAttributes& changed_attributes) override;
	/// Sends "change" with the value as its "value" parameter.
	void DispatchChange();
};
} // namespace Rml
