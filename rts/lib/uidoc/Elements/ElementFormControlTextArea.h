// The text area: a multi-line text field whose size comes from its "cols" and
// "rows" attributes and whose lines wrap unless "wrap" is "off". Its initial
// value is its markup content. Owned by its tree; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Elements/ElementFormControl.h"
#include "lib/uidoc/Elements/TextEditor.h"

namespace Rml {
class ElementText;

class ElementFormControlTextArea : public ElementFormControl {
public:
	explicit ElementFormControlTextArea(const String& tag);
	~ElementFormControlTextArea() override;

	String GetValue() const override;
	void SetValue(const String& value) override;
	bool IsTextControl() const override { return true; }
	void Select();
	void SetSelectionRange(int selection_start, int selection_end);
	void GetSelection(int* selection_start, int* selection_end, String* selected_text) const;
	int GetNumColumns() const;
	void SetNumColumns(int num_columns);
	int GetNumRows() const;
	void SetNumRows(int num_rows);
	int GetMaxLength() const;
	void SetMaxLength(int max_length);
	bool GetWordWrap();
	void SetWordWrap(bool word_wrap);

	bool GetIntrinsicDimensions(Vector2f& dimensions, float& ratio) override;
	void ProcessDefaultAction(Event& event) override;

protected:
	void OnAttributeChange(const ElementAttributes& changed_attributes) override;
	void OnChildAdd(Element* child) override;

private:
	TextEditor editor;
	ElementText* display = nullptr;
	bool syncing = false;
	void Commit();
};
} // namespace Rml
