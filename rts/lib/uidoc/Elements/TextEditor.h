// The editing state of a text field: its value, caret and selection in
// characters, and the edits that keys, typed text and the clipboard make.
// Shared by single-line inputs and text areas; a plain value; unsynced.
#pragma once

#include "lib/uidoc/Input.h"
#include "lib/uidoc/Types.h"

namespace Rml {
class TextEditor {
public:
	const String& GetValue() const { return value; }
	/// Replaces the value; the caret goes to the end. Cut to the maximum length.
	void SetValue(const String& new_value);
	/// Characters at most; negative for no limit.
	void SetMaxLength(int max_length);
	void SetMultiLine(bool multi_line) { multiLine = multi_line; }

	/// Replaces the selection with typed text; returns whether the value changed.
	bool Insert(const String& text);
	/// A key's edit or caret move; returns whether the value changed. `handled` tells
	/// whether the key meant anything to the field.
	bool ProcessKey(Input::KeyIdentifier key, bool shift, bool ctrl, bool& handled);
	void SelectAll();
	void SetSelectionRange(int start, int end);
	void GetSelection(int* start, int* end, String* selected_text) const;
	int GetCaret() const { return caret; }

private:
	String value;
	int caret = 0;
	int anchor = 0;
	int maxLength = -1;
	bool multiLine = false;

	int Length() const;
	bool DeleteSelection();
	String Slice(int from, int to) const;
};
} // namespace Rml
