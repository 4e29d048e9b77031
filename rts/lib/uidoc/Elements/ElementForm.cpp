/*
 * Collects name and value pairs from the enabled, named controls below the form and dispatches
 * them in one submit event. When names repeat, the later control in tree order wins, and the
 * submit button's own pair overrides both.
 */
#include "lib/uidoc/Elements/ElementForm.h"

#include "lib/uidoc/Elements/ElementFormControl.h"

namespace Rml {
ElementForm::ElementForm(const String& element_tag) : Element(element_tag) {}

ElementForm::~ElementForm() = default;

void ElementForm::Submit(const String& name, const String& submit_value)
{
	Dictionary values;
	ElementList all;
	QuerySelectorAll(all, "*");
	for (Element* e : all) {
		auto* control = dynamic_cast<ElementFormControl*>(e);
		if (!control || control->IsDisabled() || control->GetName().empty() || !control->IsSubmitted())
			continue;
		values[control->GetName()] = control->GetValue();
	}
	if (!name.empty())
		values[name] = submit_value;
	DispatchEvent(EventId::Submit, values);
}
} // namespace Rml
