/*
 * Couples a multi-line TextEditor, which holds the edited text, with the "value" attribute and an
 * internal text node that displays it. Setting the value goes through the attribute and
 * OnAttributeChange into the editor. Typing goes the other way: ProcessDefaultAction feeds the
 * editor, and Commit writes the result back to the attribute. The `syncing` flag keeps the second
 * path from re-entering the first.
 */
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"

#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/Math.h"

namespace Rml {
ElementFormControlTextArea::ElementFormControlTextArea(const String& element_tag) : ElementFormControl(element_tag)
{
	editor.SetMultiLine(true);
	// OnChildAdd can run before `display` is assigned; its null check covers that moment.
	display = static_cast<ElementText*>(AppendChild(Factory::InstanceElement(this, "#text", "#text", {}), false));
}

ElementFormControlTextArea::~ElementFormControlTextArea() = default;

String ElementFormControlTextArea::GetValue() const
{
	return editor.GetValue();
}

// Only the attribute is written here; OnAttributeChange then loads the editor and the display, and
// the caret ends up after the last character.
void ElementFormControlTextArea::SetValue(const String& value)
{
	SetAttribute("value", value);
}

void ElementFormControlTextArea::Select()
{
	editor.SelectAll();
}

void ElementFormControlTextArea::SetSelectionRange(int selection_start, int selection_end)
{
	editor.SetSelectionRange(selection_start, selection_end);
}

void ElementFormControlTextArea::GetSelection(int* selection_start, int* selection_end, String* selected_text) const
{
	editor.GetSelection(selection_start, selection_end, selected_text);
}

int ElementFormControlTextArea::GetNumColumns() const
{
	return GetAttribute<int>("cols", 20);
}

void ElementFormControlTextArea::SetNumColumns(int num_columns)
{
	SetAttribute("cols", std::max(1, num_columns));
}

int ElementFormControlTextArea::GetNumRows() const
{
	return GetAttribute<int>("rows", 2);
}

void ElementFormControlTextArea::SetNumRows(int num_rows)
{
	SetAttribute("rows", std::max(1, num_rows));
}

int ElementFormControlTextArea::GetMaxLength() const
{
	return GetAttribute<int>("maxlength", -1);
}

void ElementFormControlTextArea::SetMaxLength(int max_length)
{
	SetAttribute("maxlength", max_length);
}

// Every value other than "off" wraps, and so does a missing attribute.
bool ElementFormControlTextArea::GetWordWrap()
{
	return GetAttribute<String>("wrap", "soft") != "off";
}

void ElementFormControlTextArea::SetWordWrap(bool word_wrap)
{
	SetAttribute("wrap", word_wrap ? "soft" : "off");
}

bool ElementFormControlTextArea::GetIntrinsicDimensions(Vector2f& dimensions, float& ratio)
{
	const ComputedValues& cv = GetComputedValues();
	// A column counts as half the font size and a row as one line height. With the default 20
	// columns and 2 rows, a font size of 16 and a line height of 20 give 160 by 40 and a ratio of
	// 4. The clamp is needed because the attributes can be written directly, past the setters'
	// lower bound of 1.
	dimensions = {Math::Clamp(float(GetNumColumns()), 1.0f, 1000.0f) * cv.fontSize * 0.5f,
				  Math::Clamp(float(GetNumRows()), 1.0f, 1000.0f) * cv.LineHeight()};
	ratio = dimensions.x / std::max(1.0f, dimensions.y);
	return true;
}

// Call after the editor's text has changed through user input.
void ElementFormControlTextArea::Commit()
{
	// Without the flag, OnAttributeChange would load the value into the editor again, and
	// TextEditor::SetValue would throw the caret to the end after each keystroke.
	syncing = true;
	SetAttribute("value", editor.GetValue());
	syncing = false;
	// OnAttributeChange skips the display while `syncing` is set, so it is updated here.
	display->SetText(editor.GetValue());
	DispatchChange();
}

void ElementFormControlTextArea::OnAttributeChange(const ElementAttributes& changed)
{
	ElementFormControl::OnAttributeChange(changed);
	// The limit is applied before the value, so a value arriving in the same change is cut to the
	// new length.
	if (changed.count("maxlength"))
		editor.SetMaxLength(GetMaxLength());
	if (changed.count("value") && !syncing) {
		editor.SetValue(GetAttribute<String>("value", String()));
		display->SetText(editor.GetValue());
	}
	if (changed.count("wrap"))
		SetProperty(PropertyId::WhiteSpace, [&] {
			Property p;
			p.value = GetWordWrap() ? 3 : 1;
			p.unit = Unit::KEYWORD;
			return p;
		}());
	if (changed.count("cols") || changed.count("rows"))
		DirtyLayout();
}

void ElementFormControlTextArea::OnChildAdd(Element* child)
{
	ElementFormControl::OnChildAdd(child);
	// Markup content becomes the value; the text node itself stays but is not shown.
	if (child->GetParentNode() != this || child == display || !display)
		return;
	// Only children that GetChild can reach count as markup content; others are left alone.
	bool dom = false;
	for (int i = 0; i < GetNumChildren(); ++i)
		dom = dom || GetChild(i) == child;
	if (!dom)
		return;
	ElementAccess::DataHidden(*child) = true;
	// A "value" attribute takes precedence over markup. Without one, text nodes add up in order of
	// arrival: "ab" followed by "cd" gives "abcd".
	if (auto* text = dynamic_cast<ElementText*>(child); text && !HasAttribute("value")) {
		editor.SetValue(editor.GetValue() + text->GetText());
		display->SetText(editor.GetValue());
	}
}

void ElementFormControlTextArea::ProcessDefaultAction(Event& event)
{
	ElementFormControl::ProcessDefaultAction(event);
	if (IsDisabled() || event.GetTargetElement() != this)
		return;
	if (event.GetId() == EventId::Keydown) {
		bool handled = false;
		const auto key = static_cast<Input::KeyIdentifier>(event.GetParameter<int>("key_identifier", 0));
		// ProcessKey returns whether the text changed, while `handled` tells whether the key was
		// used. An arrow key therefore stops propagation without a commit.
		if (editor.ProcessKey(key, event.GetParameter<bool>("shift_key", false), event.GetParameter<bool>("ctrl_key", false), handled))
			Commit();
		if (handled)
			event.StopPropagation();
	} else if (event.GetId() == EventId::Textinput) {
		if (editor.Insert(event.GetParameter<String>("text", String())))
			Commit();
	}
}
} // namespace Rml
