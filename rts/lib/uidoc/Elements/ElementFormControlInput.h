// The input control: text and password fields, checkboxes, radio buttons,
// range sliders and submit buttons, chosen by its "type" attribute. Text kinds
// edit through TextEditor and show their value in an internal text child.
// Owned by its tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Elements/ElementFormControl.h"
#include "lib/uidoc/Elements/TextEditor.h"
#include "lib/uidoc/RenderManager.h"

namespace Rml {
class ElementText;

class ElementFormControlInput : public ElementFormControl {
public:
	explicit ElementFormControlInput(const String& tag);
	~ElementFormControlInput() override;

	String GetValue() const override;
	void SetValue(const String& value) override;
	/// Checkboxes and radio buttons only when checked.
	bool IsSubmitted() override;
	bool IsTextControl() const override;
	void Select();
	void SetSelectionRange(int selection_start, int selection_end);
	void GetSelection(int* selection_start, int* selection_end, String* selected_text) const;

	bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) override;
	void ProcessDefaultAction(Event& event) override;

protected:
	void OnAttributeChange(const ElementAttributes& changed_attributes) override;
	void OnRender() override;
	void OnLayout() override;

private:
	enum class Kind { Text, Password, Checkbox, Radio, Range, Submit };
	Kind kind = Kind::Text;
	TextEditor editor;
	ElementText* display = nullptr;
	Element* slider = nullptr;
	bool syncing = false;
	Geometry caretGeometry;
	Vector2f caretBuiltAt{-1.0f, -1.0f};

	void SetKind(Kind new_kind);
	void ShowValue();
	void CommitText();
	void Check();
	float RangeFraction() const;
	void SetRangeFromPoint(float x);
	void StepRange(float direction);
};
} // namespace Rml
