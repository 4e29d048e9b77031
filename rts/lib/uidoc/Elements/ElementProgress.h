// A progress bar: a fill that covers the value's share of the bar from the
// side its "direction" attribute names (right, left, top or bottom). Owned by
// its tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Element.h"

namespace Rml {
class ElementProgress : public Element {
public:
	explicit ElementProgress(const String& tag);
	~ElementProgress() override;
	float GetValue() const;
	void SetValue(float value);
	float GetMax() const;
	void SetMax(float max_value);

protected:
	void OnAttributeChange(const ElementAttributes& changed_attributes) override;
	void OnLayout() override;

private:
	Element* fill = nullptr;
};
} // namespace Rml
