// A form: gathers the values of the controls inside it and sends them with
// "submit". Owned by its tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"

namespace Rml {
class ElementForm : public Element {
public:
	explicit ElementForm(const String& tag);
	~ElementForm() override;
	/// Dispatches "submit" with every submitted control's name and value; `name` and
	/// `submit_value` (a submit button's) join them when given.
	void Submit(const String& name = String(), const String& submit_value = String());
};
} // namespace Rml
