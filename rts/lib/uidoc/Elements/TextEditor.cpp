/*
 * Holds a field's text with a caret and an anchor; the selection is the span between them, and
 * equal positions mean none. Positions count UTF-8 characters, not bytes, and Slice converts them
 * to byte offsets. Insert and ProcessKey return whether the text changed, so that the owning
 * control knows when to commit.
 */
#include "lib/uidoc/Elements/TextEditor.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>

namespace Rml {
namespace {
/// No field holds more than this many characters, whatever its max length says.
constexpr int MaxFieldCharacters = 1 << 20;
} // namespace

int TextEditor::Length() const
{
	return static_cast<int>(StringUtilities::LengthUtf8(value));
}

String TextEditor::Slice(int from, int to) const
{
	const size_t a = StringUtilities::Utf8ByteOffset(value, static_cast<size_t>(from));
	const size_t b = StringUtilities::Utf8ByteOffset(value, static_cast<size_t>(to));
	return value.substr(a, b - a);
}

void TextEditor::SetValue(const String& new_value)
{
	// Sanitizing comes first, since the character counts and offsets below rely on well-formed
	// UTF-8.
	value = StringUtilities::SanitizeUtf8(new_value);
	// A negative maximum leaves only the built-in cap of 1048576 characters.
	const int limit = maxLength >= 0 ? std::min(maxLength, MaxFieldCharacters) : MaxFieldCharacters;
	if (Length() > limit)
		value = Slice(0, limit);
	caret = anchor = Length();
}

void TextEditor::SetMaxLength(int max_length)
{
	maxLength = max_length;
	// Setting the value again cuts text that is now too long, and also moves the caret to the end.
	SetValue(value);
}

bool TextEditor::DeleteSelection()
{
	if (caret == anchor)
		return false;
	const int a = std::min(caret, anchor), b = std::max(caret, anchor);
	value = Slice(0, a) + Slice(b, Length());
	caret = anchor = a;
	return true;
}

bool TextEditor::Insert(const String& raw)
{
	String text;
	// Testing single bytes is enough, because bytes of a multi-byte UTF-8 character never equal a
	// line break. Single-line fields drop line breaks.
	for (char c : StringUtilities::SanitizeUtf8(raw))
		if ((c != '\n' && c != '\r') || multiLine)
			text += c == '\r' ? '\n' : c;
	// Returning before DeleteSelection keeps the selection when there is nothing to insert.
	if (text.empty())
		return false;
	// The selection goes first, to free its room. With a limit of 5, "hello" and "ell" selected,
	// inserting "abcd" leaves "ho" and room for 3, which gives "habco" with the caret at 4.
	const bool removed = DeleteSelection();
	const int limit = maxLength >= 0 ? std::min(maxLength, MaxFieldCharacters) : MaxFieldCharacters;
	const int room = limit - Length();
	if (room <= 0)
		return removed;
	const int incoming = static_cast<int>(StringUtilities::LengthUtf8(text));
	if (incoming > room)
		text = text.substr(0, StringUtilities::Utf8ByteOffset(text, static_cast<size_t>(room)));
	value = Slice(0, caret) + text + Slice(caret, Length());
	caret = anchor = caret + std::min(incoming, room);
	return true;
}

bool TextEditor::ProcessKey(Input::KeyIdentifier key, bool shift, bool ctrl, bool& handled)
{
	handled = true;
	// Shift leaves the anchor in place and so extends the selection; without it the selection
	// collapses to the caret.
	const auto move = [&](int to) {
		caret = Math::Clamp(to, 0, Length());
		if (!shift)
			anchor = caret;
		return false;
	};
	SystemInterface* system = GetSystemInterface();
	switch (key) {
	case Input::KI_BACK:
		if (DeleteSelection())
			return true;
		if (caret == 0)
			return false;
		value = Slice(0, caret - 1) + Slice(caret, Length());
		// No selection exists at this point, so both positions must step back together or one
		// would appear.
		anchor = --caret;
		return true;
	case Input::KI_DELETE:
		if (DeleteSelection())
			return true;
		if (caret >= Length())
			return false;
		value = Slice(0, caret) + Slice(caret + 1, Length());
		return true;
	case Input::KI_LEFT: return move(caret - 1);
	case Input::KI_RIGHT: return move(caret + 1);
	case Input::KI_HOME: return move(0);
	case Input::KI_END: return move(Length());
	case Input::KI_A:
		if (!ctrl)
			break;
		SelectAll();
		return false;
	case Input::KI_C:
	case Input::KI_X: {
		if (!ctrl)
			break;
		String selected;
		GetSelection(nullptr, nullptr, &selected);
		system->SetClipboardText(selected);
		// The copy is made before the cut deletes the text; for a plain copy the test stops before
		// DeleteSelection.
		return key == Input::KI_X && DeleteSelection();
	}
	case Input::KI_V: {
		if (!ctrl)
			break;
		String clip;
		system->GetClipboardText(clip);
		return Insert(clip);
	}
	default: break;
	}
	// Reached by keys the editor does not use, including the letter shortcuts without ctrl.
	handled = false;
	return false;
}

void TextEditor::SelectAll()
{
	anchor = 0;
	caret = Length();
}

void TextEditor::SetSelectionRange(int start, int end)
{
	const int n = Length();
	// The order of the arguments does not matter, and the caret lands at the upper end: (7, 2) on
	// 5 characters gives anchor 2 and caret 5.
	anchor = Math::Clamp(std::min(start, end), 0, n);
	caret = Math::Clamp(std::max(start, end), 0, n);
}

void TextEditor::GetSelection(int* start, int* end, String* selected_text) const
{
	const int a = std::min(caret, anchor), b = std::max(caret, anchor);
	if (start)
		*start = a;
	if (end)
		*end = b;
	if (selected_text)
		*selected_text = Slice(a, b);
}
} // namespace Rml
