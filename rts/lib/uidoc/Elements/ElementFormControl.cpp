/*
 * Keeps a control's name, value and disabled state in its attributes, so markup and code change
 * them the same way. Attribute changes come back through OnAttributeChange, which updates the
 * pseudo class and the focus.
 */
#include "lib/uidoc/Elements/ElementFormControl.h"

namespace Rml {
ElementFormControl::ElementFormControl(const String& element_tag) : Element(element_tag) {}

ElementFormControl::~ElementFormControl() = default;

String ElementFormControl::GetName() const
{
	return GetAttribute<String>("name", String());
}

void ElementFormControl::SetName(const String& name)
{
	SetAttribute("name", name);
}

String ElementFormControl::GetValue() const
{
	return GetAttribute<String>("value", String());
}

void ElementFormControl::SetValue(const String& value)
{
	SetAttribute("value", value);
}

bool ElementFormControl::IsSubmitted()
{
	return true;
}

bool ElementFormControl::IsDisabled() const
{
	return HasAttribute("disabled");
}

void ElementFormControl::SetDisabled(bool disable)
{
	// Presence alone disables a control, so the stored value is empty and enabling must remove the
	// attribute.
	if (disable)
		SetAttribute("disabled", String());
	else
		RemoveAttribute("disabled");
}

void ElementFormControl::OnAttributeChange(const ElementAttributes& changed)
{
	Element::OnAttributeChange(changed);
	if (changed.count("disabled")) {
		SetPseudoClass("disabled", IsDisabled());
		if (IsDisabled())
			Blur();
	}
}

void ElementFormControl::DispatchChange()
{
	Dictionary params;
	// GetValue is virtual, so listeners get the value as the derived control reports it.
	params["value"] = GetValue();
	DispatchEvent(EventId::Change, params);
}
} // namespace Rml
