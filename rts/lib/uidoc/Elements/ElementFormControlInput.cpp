/*
 * Implements the input control in all its kinds, with the type attribute choosing which one is
 * active. Text kinds edit through the editor and copy the result to the value attribute; the
 * others work straight on the value and checked attributes. An internal text node or slider child
 * shows the state and is rebuilt when the kind changes. User input arrives in
 * ProcessDefaultAction, which changes the state and then sends a change or submit event.
 */
#include "lib/uidoc/Elements/ElementFormControlInput.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementForm.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/MeshUtilities.h"
#include "lib/uidoc/StringUtilities.h"

#include <cmath>
#include <cstdio>

namespace Rml {
namespace {
// Takes the integer value of Kind, so Text and Password must stay its first two enumerators.
bool IsTextKind(int k)
{
	return k == 0 || k == 1;
}

// Writes up to six significant digits without trailing zeros: 50.0 becomes "50" and 0.25 stays
// "0.25".
String FormatRangeNumber(float v)
{
	char buffer[32];
	std::snprintf(buffer, sizeof(buffer), "%g", double(v));
	return buffer;
}
} // namespace

ElementFormControlInput::ElementFormControlInput(const String& element_tag) : ElementFormControl(element_tag)
{
	SetKind(Kind::Text);
}

ElementFormControlInput::~ElementFormControlInput() = default;

// Drops the old kind's child and builds the new one's, so at most one of display and slider is
// set. Both pointers are non-owning and are cleared because the removed child dies at the end of
// its block. The editor is then reloaded from the value attribute.
void ElementFormControlInput::SetKind(Kind new_kind)
{
	kind = new_kind;
	if (display) {
		ElementPtr old = RemoveChild(display);
		display = nullptr;
	}
	if (slider) {
		ElementPtr old = RemoveChild(slider);
		slider = nullptr;
	}
	if (IsTextKind(static_cast<int>(kind)) || kind == Kind::Submit) {
		ElementPtr text = Factory::InstanceElement(this, "#text", "#text", {});
		display = static_cast<ElementText*>(AppendChild(std::move(text), false));
	} else if (kind == Kind::Range) {
		slider = AppendChild(Factory::InstanceElement(this, "*", "sliderbar", {}), false);
	}
	editor.SetMultiLine(false);
	editor.SetValue(GetAttribute<String>("value", String()));
	ShowValue();
}

String ElementFormControlInput::GetValue() const
{
	if (IsTextKind(static_cast<int>(kind)))
		return editor.GetValue();
	// A box without a value attribute reports "on", whether checked or not; IsSubmitted decides if
	// a form includes it.
	if (kind == Kind::Checkbox || kind == Kind::Radio)
		return GetAttribute<String>("value", "on");
	if (kind == Kind::Range)
		return FormatRangeNumber(GetAttribute<float>("value", 0.0f));
	return ElementFormControl::GetValue();
}

void ElementFormControlInput::SetValue(const String& value)
{
	SetAttribute("value", value);
}

bool ElementFormControlInput::IsSubmitted()
{
	if (kind == Kind::Checkbox || kind == Kind::Radio)
		return HasAttribute("checked");
	// A submit button is left out of the gathered values because it passes its own name and value
	// to Submit when clicked.
	return kind != Kind::Submit;
}

bool ElementFormControlInput::IsTextControl() const
{
	return IsTextKind(static_cast<int>(kind));
}

void ElementFormControlInput::Select()
{
	editor.SelectAll();
}

void ElementFormControlInput::SetSelectionRange(int selection_start, int selection_end)
{
	editor.SetSelectionRange(selection_start, selection_end);
}

void ElementFormControlInput::GetSelection(int* selection_start, int* selection_end, String* selected_text) const
{
	editor.GetSelection(selection_start, selection_end, selected_text);
}

void ElementFormControlInput::ShowValue()
{
	if (!display)
		return;
	if (kind == Kind::Password) {
		String bullets;
		// One asterisk stands for each character, not each byte, so the editor's caret index also
		// fits the masked text. A value of two characters in three bytes shows two asterisks.
		for (size_t i = StringUtilities::LengthUtf8(editor.GetValue()); i > 0; --i)
			bullets += '*';
		display->SetText(bullets);
	} else if (kind == Kind::Submit) {
		display->SetText(GetAttribute<String>("value", "Submit"));
	} else {
		display->SetText(editor.GetValue());
	}
}

// The flag keeps OnAttributeChange from loading the editor again with the text it has just
// supplied. That also skips the redraw there, so ShowValue is called here. The event goes out
// last, when attribute and display already agree.
void ElementFormControlInput::CommitText()
{
	syncing = true;
	SetAttribute("value", editor.GetValue());
	syncing = false;
	ShowValue();
	DispatchChange();
}

void ElementFormControlInput::OnAttributeChange(const ElementAttributes& changed)
{
	ElementFormControl::OnAttributeChange(changed);
	if (changed.count("type")) {
		// A missing or unknown type falls back to Text. SetKind runs only on a real change, so
		// repeating the same type keeps the current child.
		const String t = StringUtilities::ToLower(GetAttribute<String>("type", "text"));
		const Kind k = t == "password"	? Kind::Password
					   : t == "checkbox" ? Kind::Checkbox
					   : t == "radio"	 ? Kind::Radio
					   : t == "range"	 ? Kind::Range
					   : t == "submit"	 ? Kind::Submit
										 : Kind::Text;
		if (k != kind)
			SetKind(k);
	}
	// Handled before the value, so a limit and a value that change together are applied in that
	// order. Removing the attribute passes -1.
	if (changed.count("maxlength"))
		editor.SetMaxLength(GetAttribute<int>("maxlength", -1));
	if (changed.count("value") && !syncing) {
		editor.SetValue(GetAttribute<String>("value", String()));
		ShowValue();
	}
	if (changed.count("checked"))
		SetPseudoClass("checked", HasAttribute("checked"));
	// A range's slider is placed in OnLayout from these three attributes, so a change to one of
	// them needs a new layout.
	if (changed.count("value") || changed.count("min") || changed.count("max"))
		DirtyLayout();
}

bool ElementFormControlInput::GetIntrinsicDimensions(Vector2f& dimensions, float& ratio)
{
	const ComputedValues& cv = GetComputedValues();
	const float dp = GetContext() ? GetContext()->GetDensityIndependentPixelRatio() : 1.0f;
	switch (kind) {
	case Kind::Text:
	case Kind::Password:
		// Allows half the font size per character: size 20 at a 16 pixel font gives 160 pixels.
		// The clamp bounds whatever the markup asks for.
		dimensions = {Math::Clamp(GetAttribute<float>("size", 20.0f), 0.0f, 1000.0f) * cv.fontSize * 0.5f, cv.LineHeight()};
		break;
	case Kind::Checkbox:
	case Kind::Radio: dimensions = {16.0f * dp, 16.0f * dp}; break;
	case Kind::Range: dimensions = {100.0f * dp, 16.0f * dp}; break;
	// Returns before the outputs are written; a submit button has no intrinsic size.
	case Kind::Submit: return false;
	}
	// A zero height gives ratio 0 instead of a division by zero.
	ratio = dimensions.y > 0.0f ? dimensions.x / dimensions.y : 0.0f;
	return true;
}

// A checkbox toggles and reports each click. A radio button can only be switched on here, so
// clicking a checked one does nothing and sends no event.
void ElementFormControlInput::Check()
{
	if (kind == Kind::Checkbox) {
		if (HasAttribute("checked"))
			RemoveAttribute("checked");
		else
			SetAttribute("checked", true);
		DispatchChange();
		return;
	}
	if (HasAttribute("checked"))
		return;
	// Radio buttons of one name within one form (or document) exclude each other.
	Element* scope = Closest("form");
	if (!scope)
		scope = GetOwnerDocument();
	const String name = GetName();
	// A radio button without a name belongs to no group and clears no others.
	if (scope && !name.empty()) {
		ElementList all;
		scope->QuerySelectorAll(all, "input");
		for (Element* e : all)
			if (auto* other = dynamic_cast<ElementFormControlInput*>(e);
				other && other != this && other->kind == Kind::Radio && other->GetName() == name)
				other->RemoveAttribute("checked");
	}
	// Set after the others are cleared, so the change event finds one checked button in the group.
	// Only this button sends the event.
	SetAttribute("checked", true);
	DispatchChange();
}

// Gives the value's place between min and max as 0 to 1: with the default limits, 25 gives 0.25. A
// missing value counts as min, and an empty or reversed range gives 0 without dividing.
float ElementFormControlInput::RangeFraction() const
{
	const float lo = GetAttribute<float>("min", 0.0f), hi = GetAttribute<float>("max", 100.0f);
	return hi > lo ? Math::Clamp((GetAttribute<float>("value", lo) - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
}

void ElementFormControlInput::SetRangeFromPoint(float x)
{
	const float lo = GetAttribute<float>("min", 0.0f), hi = GetAttribute<float>("max", 100.0f);
	const float step = GetAttribute<float>("step", 1.0f);
	const float width = GetBox().GetSize(BoxArea::Content).x;
	// Written as negated comparisons so that NaN is refused too. A zero width, as before the first
	// layout, would divide by zero below.
	if (!(hi > lo) || !(width > 0.0f))
		return;
	const float f = Math::Clamp((x - GetAbsoluteOffset(BoxArea::Content).x) / width, 0.0f, 1.0f);
	float v = lo + f * (hi - lo);
	// Steps count from min, not from zero. With 0 to 100, step 10 and a 200 pixel track, a point
	// 81 pixels in gives 40.5 and snaps to 40. A step of zero or less leaves the value continuous.
	if (step > 0.0f)
		v = lo + std::round((v - lo) / step) * step;
	// Rounding can pass max when the range is no whole number of steps. With 0 to 10 and step 4,
	// the right end rounds to 12 and is clamped to 10.
	SetAttribute("value", FormatRangeNumber(Math::Clamp(v, lo, hi)));
	DispatchChange();
}

// Moves by one step from the current value without snapping to the step grid: 7 with step 5 goes
// to 12. A step of zero or less counts as 1.
void ElementFormControlInput::StepRange(float direction)
{
	const float lo = GetAttribute<float>("min", 0.0f), hi = GetAttribute<float>("max", 100.0f);
	const float step = GetAttribute<float>("step", 1.0f);
	const float v = Math::Clamp(GetAttribute<float>("value", lo) + direction * (step > 0.0f ? step : 1.0f), lo, hi);
	SetAttribute("value", FormatRangeNumber(v));
	DispatchChange();
}

void ElementFormControlInput::ProcessDefaultAction(Event& event)
{
	ElementFormControl::ProcessDefaultAction(event);
	const EventId id = event.GetId();
	// A range's slider is part of it; every other kind acts on its own events only.
	Element* target = event.GetTargetElement();
	const bool own = target == this || (kind == Kind::Range && target && target->GetParentNode() == this);
	if (IsDisabled() || !own)
		return;
	if (IsTextKind(static_cast<int>(kind))) {
		if (id == EventId::Keydown) {
			bool handled = false;
			const auto key = static_cast<Input::KeyIdentifier>(event.GetParameter<int>("key_identifier", 0));
			// The return value and handled are separate: the first commits changed text, the
			// second only stops the key from travelling further.
			if (editor.ProcessKey(key, event.GetParameter<bool>("shift_key", false), event.GetParameter<bool>("ctrl_key", false), handled))
				CommitText();
			if (handled)
				event.StopPropagation();
		} else if (id == EventId::Textinput) {
			if (editor.Insert(event.GetParameter<String>("text", String())))
				CommitText();
		}
		// Text kinds end here, so the clicks and arrow keys below concern the other kinds only.
		return;
	}
	if (id == EventId::Click && (kind == Kind::Checkbox || kind == Kind::Radio))
		Check();
	else if (id == EventId::Click && kind == Kind::Submit) {
		// A submit button outside any form does nothing.
		if (auto* form = dynamic_cast<ElementForm*>(Closest("form")))
			form->Submit(GetName(), GetAttribute<String>("value", String()));
	} else if (id == EventId::Mousedown && kind == Kind::Range)
		SetRangeFromPoint(event.GetParameter<float>("mouse_x", 0.0f));
	else if (id == EventId::Keydown && kind == Kind::Range) {
		const int key = event.GetParameter<int>("key_identifier", 0);
		if (key == Input::KI_LEFT || key == Input::KI_RIGHT)
			StepRange(key == Input::KI_LEFT ? -1.0f : 1.0f);
	}
}

// Sets the slider's box, offset and offset parent by hand from this element's own box, which must
// already be laid out.
void ElementFormControlInput::OnLayout()
{
	if (!slider)
		return;
	const Box& box = GetBox();
	const Vector2f content = box.GetSize(BoxArea::Content);
	// The slider's own width when its style gives one, else a square.
	const Style::Length& styled = slider->GetComputedValues().width;
	const float w = styled.type == Style::Length::Type::Px ? std::min(styled.value, content.x) : content.y;
	Box sb;
	sb.SetContent({w, content.y});
	ElementAccess::GetBox(*slider) = sb;
	// The slider travels over the content width less its own, so it ends flush with the right
	// edge. With 200 pixels of content, a 20 pixel slider and fraction 0.25, it sits 45 pixels in.
	ElementAccess::Offset(*slider) = box.GetPosition(BoxArea::Content) - box.GetPosition(BoxArea::Padding) +
									 Vector2f((content.x - w) * RangeFraction(), 0.0f);
	ElementAccess::OffsetParent(*slider) = this;
	ElementAccess::DirtyPaint(*slider);
}

void ElementFormControlInput::OnRender()
{
	// The caret of a focused text field, after its text.
	Context* context = GetContext();
	if (!IsTextControl() || !context || context->GetFocusElement() != this || !display)
		return;
	FontEngineInterface* fonts = GetFontEngineInterface();
	const FontFaceHandle face = display->GetFontFaceHandle();
	// Measures the displayed text, so a password's caret follows the asterisks. The caret counts
	// characters and is turned into a byte offset before the cut; if it lies beyond the text, the
	// whole text is measured.
	String before = StringUtilities::LengthUtf8(display->GetText()) >= static_cast<size_t>(editor.GetCaret())
						? display->GetText().substr(0, StringUtilities::Utf8ByteOffset(display->GetText(), size_t(editor.GetCaret())))
						: display->GetText();
	const float x = fonts && face ? fonts->GetStringWidth(face, before) : 0.0f;
	const Vector2f at(x, GetLineHeight());
	// The quad is relative to the content area and placed by the offset at render time. Moving the
	// field therefore needs no rebuild, while a new caret position or line height does.
	if (!caretGeometry || !(at == caretBuiltAt)) {
		Mesh mesh;
		MeshUtilities::GenerateQuad(mesh, {x, 0.0f}, {1.0f, GetLineHeight()}, GetComputedValues().color.ToPremultiplied());
		caretGeometry = context->GetRenderManager().MakeGeometry(std::move(mesh));
		caretBuiltAt = at;
	}
	caretGeometry.Render(GetAbsoluteOffset(BoxArea::Content));
}
} // namespace Rml
