// The input half of Context: hover and active chains, focus and its rules,
// and the mouse, key and text events dispatched from the host's input.
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ContextBusyScope.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Elements/ElementFormControl.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>

namespace Rml {
namespace {
// A null element gives false, since dynamic_cast of null is null; DispatchKey relies on this when
// nothing has the focus.
bool IsTextControl(const Element* e)
{
	const auto* control = dynamic_cast<const ElementFormControl*>(e);
	return control && control->IsTextControl();
}

// Searches depth first from the front: children in reverse render order, then the element itself,
// so what is drawn last wins. Returns null when nothing in the subtree takes the point.
Element* HitTest(Element& e, Vector2f point, const Element* ignore)
{
	if (!ElementAccess::IsDisplayed(e) || !ElementAccess::LaidOut(e))
		return nullptr;
	const ComputedValues& cv = e.GetComputedValues();
	const bool clips = cv.ClipsX() || cv.ClipsY();
	// A clipping element hides its whole subtree from points outside it. Without clipping the
	// children are tried even when the point misses the parent, because they may overflow it.
	if (!clips || e.IsPointWithinElement(point)) {
		std::vector<Element*> order;
		ElementAccess::ChildrenInRenderOrder(e, order);
		for (auto it = order.rbegin(); it != order.rend(); ++it)
			if (Element* hit = HitTest(**it, point, ignore))
				return hit;
	}
	// These tests come after the children on purpose: a visible child of an invisible or ignored
	// element can still be hit.
	if (e.IsTextNode() || &e == ignore || cv.visibility != Style::Visibility::Visible)
		return nullptr;
	return e.IsPointWithinElement(point) ? &e : nullptr;
}
} // namespace

// Given an element, searches just that subtree and applies no document or modal rule. Otherwise it
// goes through the shown documents from front to back.
Element* Context::GetElementAtPoint(Vector2f point, const Element* ignore_element, Element* element) const
{
	if (element)
		return HitTest(*element, point, ignore_element);
	ElementDocument* modal = GetModalDocument();
	const std::vector<ElementDocument*> docs = GetDocumentsInOrder();
	for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
		ElementDocument* doc = *it;
		if (!doc->IsShown() || (modal && doc != modal))
			continue;
		if (Element* hit = HitTest(*doc, point, ignore_element))
			return hit;
	}
	// A modal document takes what falls outside it.
	return modal && modal != ignore_element ? modal : nullptr;
}

// The mouse calls return the negation of this, so false tells the host that the interface has the
// mouse. A slider drag counts even while nothing is hovered.
bool Context::IsMouseInteracting() const
{
	return hover.get() != nullptr || drag.slider.get() != nullptr;
}

// A negative button leaves out the "button" key, as moves and wheel events need. Position and
// modifiers come from stored state, so callers must update that first.
Dictionary Context::MouseParameters(int button) const
{
	Dictionary p;
	p["mouse_x"] = static_cast<float>(mousePosition.x);
	p["mouse_y"] = static_cast<float>(mousePosition.y);
	if (button >= 0)
		p["button"] = button;
	p["ctrl_key"] = (keyModifiers & Input::KM_CTRL) != 0;
	p["shift_key"] = (keyModifiers & Input::KM_SHIFT) != 0;
	p["alt_key"] = (keyModifiers & Input::KM_ALT) != 0;
	p["meta_key"] = (keyModifiers & Input::KM_META) != 0;
	return p;
}

Dictionary Context::KeyParameters(Input::KeyIdentifier key) const
{
	Dictionary p;
	p["key_identifier"] = static_cast<int>(key);
	p["ctrl_key"] = (keyModifiers & Input::KM_CTRL) != 0;
	p["shift_key"] = (keyModifiers & Input::KM_SHIFT) != 0;
	p["alt_key"] = (keyModifiers & Input::KM_ALT) != 0;
	p["meta_key"] = (keyModifiers & Input::KM_META) != 0;
	p["caps_lock_key"] = (keyModifiers & Input::KM_CAPSLOCK) != 0;
	p["num_lock_key"] = (keyModifiers & Input::KM_NUMLOCK) != 0;
	p["scroll_lock_key"] = (keyModifiers & Input::KM_SCROLLLOCK) != 0;
	return p;
}

// Moves the hover state to whatever is now under the mouse, then sends Mouseout, Mouseover and, if
// asked, Mousemove, in that order. While the mouse is outside, the target is null and the old
// chain is simply cleared.
void Context::UpdateHover(bool dispatch_move)
{
	Element* next = mouseInside ? GetElementAtPoint(Vector2f(float(mousePosition.x), float(mousePosition.y))) : nullptr;
	Element* old = hover.get();
	const Dictionary params = MouseParameters(-1);
	if (next != old) {
		// The chain runs from the target up to, but not including, the root. It holds observers
		// because handlers may destroy elements before the chain is next read.
		std::vector<ObserverPtr<Element>> chain;
		for (Element* e = next; e && e != root.get(); e = e->GetParentNode())
			chain.push_back(e->GetObserverPtr());
		// Elements in both chains keep the class. Going from a button to a label in the same panel
		// clears it on the button and leaves the panel alone.
		for (const auto& p : hoverChain)
			if (Element* e = p.get(); e && std::find(chain.begin(), chain.end(), p) == chain.end())
				e->SetPseudoClass("hover", false);
		for (const auto& p : chain)
			if (Element* e = p.get())
				e->SetPseudoClass("hover", true);
		// The new chain and hover are stored before any event goes out, so handlers that query the
		// context or call back into it find the new state.
		hoverChain = std::move(chain);
		const ObserverPtr<Element> oldPtr = old ? old->GetObserverPtr() : ObserverPtr<Element>();
		hover = next ? next->GetObserverPtr() : ObserverPtr<Element>();
		// A Mouseout handler can change hover or destroy the new target, so Mouseover goes to this
		// copy and is skipped if the element is gone.
		const ObserverPtr<Element> nextPtr = hover;
		if (Element* o = oldPtr.get())
			o->DispatchEvent(EventId::Mouseout, params);
		if (Element* n = nextPtr.get())
			n->DispatchEvent(EventId::Mouseover, params);
	}
	// Reads hover again, since the handlers above may have replaced or destroyed it.
	if (dispatch_move)
		if (Element* h = hover.get())
			h->DispatchEvent(EventId::Mousemove, params);
	UpdateCursor();
}

void Context::UpdateCursor()
{
	if (!mouseCursorEnabled)
		return;
	Element* h = hover.get();
	const String cursor = h ? h->GetComputedValues().cursor : String();
	// The host is told only of changes; without this check each mouse move would set the cursor
	// again.
	if (cursor == lastCursor)
		return;
	lastCursor = cursor;
	GetSystemInterface()->SetMouseCursor(cursor);
}

bool Context::ProcessMouseMove(int x, int y, int key_modifier_state)
{
	// Declared first so that it ends last: the return value is computed before a context removed
	// by a handler can be destroyed. The other input calls rely on the same order.
	BusyScope busy(*this);
	keyModifiers = key_modifier_state;
	mousePosition = {x, y};
	mouseInside = true;
	UpdateHover(true);
	if (drag.slider)
		DragSlider();
	return !IsMouseInteracting();
}

// Climbs from the pressed element until it finds one that is a scrollbar of its own parent. True
// means the press was used, either to start a drag or to page.
bool Context::PressScrollbar(Element* target)
{
	for (Element* e = target; e && e != root.get(); e = e->GetParentNode()) {
		Element* owner = e->GetParentNode();
		if (!owner)
			return false;
		const bool vertical = e == ElementAccess::ScrollbarVertical(*owner);
		if (!vertical && e != ElementAccess::ScrollbarHorizontal(*owner))
			continue;
		const float mouse = vertical ? float(mousePosition.y) : float(mousePosition.x);
		Element* slider = e->GetNumChildren(true) > 0 ? e->GetChild(0) : nullptr;
		if (slider && target == slider) {
			// Records where the mouse and the scroll offset began; DragSlider works from these and
			// not from the previous move.
			drag = {slider->GetObserverPtr(), owner->GetObserverPtr(), vertical, mouse,
					vertical ? owner->GetScrollTop() : owner->GetScrollLeft()};
			return true;
		}
		// A press on the track moves a page towards the point.
		const float sliderAt = slider ? (vertical ? slider->GetAbsoluteTop() : slider->GetAbsoluteLeft()) : 0.0f;
		const float page = vertical ? owner->GetClientHeight() : owner->GetClientWidth();
		// With the slider at 200 and a client height of 300, a press at 150 scrolls by -300 and
		// one at 260 by +300.
		const float direction = mouse < sliderAt ? -1.0f : 1.0f;
		if (vertical)
			owner->SetScrollTop(owner->GetScrollTop() + direction * page);
		else
			owner->SetScrollLeft(owner->GetScrollLeft() + direction * page);
		return true;
	}
	return false;
}

void Context::DragSlider()
{
	Element* slider = drag.slider.get();
	Element* target = drag.target.get();
	Element* bar = slider ? slider->GetParentNode() : nullptr;
	// A handler may have destroyed any of these since the press, in which case the drag ends.
	if (!slider || !target || !bar) {
		drag = SliderDrag();
		return;
	}
	const float mouse = drag.vertical ? float(mousePosition.y) : float(mousePosition.x);
	const Vector2f track = bar->GetBox().GetSize(BoxArea::Content);
	const Vector2f size = slider->GetBox().GetSize(BoxArea::Border);
	const float travel = drag.vertical ? track.y - size.y : track.x - size.x;
	const float range = drag.vertical ? target->GetScrollHeight() - target->GetClientHeight()
									  : target->GetScrollWidth() - target->GetClientWidth();
	// Nothing to scroll when the slider fills its track or the content fits; this also keeps the
	// division below from a zero travel.
	if (travel <= 0.0f || range <= 0.0f)
		return;
	// Scales mouse travel to scroll range. With a track of 200, a slider of 50 and a range of 600,
	// moving 30 from a start scroll of 100 gives 100 + 30 * 600 / 150 = 220.
	const float scroll = drag.startScroll + (mouse - drag.startMouse) * range / travel;
	if (drag.vertical)
		target->SetScrollTop(scroll);
	else
		target->SetScrollLeft(scroll);
}

// Clears the hover chain but leaves a slider drag running, so this returns false until the button
// is released.
bool Context::ProcessMouseLeave()
{
	BusyScope busy(*this);
	mouseInside = false;
	UpdateHover(false);
	return !IsMouseInteracting();
}

// Finds the nearest enabled form control or document at or above the target. A disabled control is
// passed over, so pressing one focuses something further up.
Element* Context::FocusTargetFor(Element* target) const
{
	for (Element* e = target; e && e != root.get(); e = e->GetParentNode()) {
		if (auto* control = dynamic_cast<ElementFormControl*>(e); control && !control->IsDisabled())
			return e;
		if (ElementAccess::IsDocument(*e))
			return e;
	}
	return nullptr;
}

bool Context::ProcessMouseButtonDown(int button_index, int key_modifier_state)
{
	BusyScope busy(*this);
	keyModifiers = key_modifier_state;
	Element* target = hover.get();
	// A press on nothing drops the focus for button 0 and is left to the host.
	if (!target) {
		if (button_index == 0)
			SetFocus(nullptr, false);
		return true;
	}
	// Guards the steps after Mousedown, whose handlers may destroy the target.
	const ObserverPtr<Element> alive = target->GetObserverPtr();
	if (button_index == 0) {
		// Clears the previous chain first, in case a press arrives without a release since the
		// last one.
		for (const auto& p : activeChain)
			if (Element* e = p.get())
				e->SetPseudoClass("active", false);
		activeChain = hoverChain;
		for (const auto& p : activeChain)
			if (Element* e = p.get())
				e->SetPseudoClass("active", true);
		clickCandidate = alive;
	}
	const bool propagated = target->DispatchEvent(EventId::Mousedown, MouseParameters(button_index));
	// A handler that stops Mousedown suppresses both scrolling and focusing. The scrollbar is
	// tried first, so using it does not move the focus.
	if (button_index == 0 && propagated && alive && PressScrollbar(alive.get()))
		return false;
	if (button_index == 0 && propagated && alive) {
		if (Element* f = FocusTargetFor(alive.get())) {
			SetFocus(f, false);
			if (ElementDocument* doc = f->GetOwnerDocument(); doc && !GetModalDocument())
				doc->PullToFront();
		}
	}
	return !IsMouseInteracting();
}

bool Context::ProcessMouseButtonUp(int button_index, int key_modifier_state)
{
	BusyScope busy(*this);
	keyModifiers = key_modifier_state;
	const Dictionary params = MouseParameters(button_index);
	if (Element* target = hover.get())
		target->DispatchEvent(EventId::Mouseup, params);
	if (button_index == 0) {
		drag = SliderDrag();
		for (const auto& p : activeChain)
			if (Element* e = p.get())
				e->SetPseudoClass("active", false);
		activeChain.clear();
		Element* candidate = clickCandidate.get();
		clickCandidate.reset();
		// A click needs press and release on the same element. Hover is read again here because a
		// Mouseup handler may have changed it.
		if (candidate && candidate == hover.get()) {
			const ObserverPtr<Element> alive = candidate->GetObserverPtr();
			candidate->DispatchEvent(EventId::Click, params);
			const double now = GetSystemInterface()->GetElapsedTime();
			if (alive && lastClickElement.get() == candidate && now - lastClickTime < 0.5) {
				// Clicks at 3.0 and 3.4 seconds make a double click. Resetting the time makes a
				// third at 3.6 count as a first click again, not as another double.
				lastClickTime = -10.0;
				candidate->DispatchEvent(EventId::Dblclick, params);
			} else if (alive) {
				lastClickElement = alive;
				lastClickTime = now;
			}
		}
	}
	return !IsMouseInteracting();
}

bool Context::ProcessMouseWheel(float wheel_delta, int key_modifier_state)
{
	return ProcessMouseWheel(Vector2f(0.0f, wheel_delta), key_modifier_state);
}

// Does no scrolling itself; it passes both deltas on in a Mousescroll event. With nothing hovered
// no event is sent and the host keeps the wheel.
bool Context::ProcessMouseWheel(Vector2f wheel_delta, int key_modifier_state)
{
	BusyScope busy(*this);
	keyModifiers = key_modifier_state;
	Element* target = hover.get();
	if (!target)
		return true;
	Dictionary params = MouseParameters(-1);
	params["wheel_delta_x"] = wheel_delta.x;
	params["wheel_delta_y"] = wheel_delta.y;
	target->DispatchEvent(EventId::Mousescroll, params);
	return !IsMouseInteracting();
}

bool Context::DispatchKey(EventId id, Input::KeyIdentifier key, int modifiers)
{
	BusyScope busy(*this);
	keyModifiers = modifiers;
	Element* target = focus.get();
	// Decided before the dispatch, because a handler may move the focus or destroy the target. A
	// focused text control claims the key even when the event propagates.
	const bool textControl = IsTextControl(target);
	if (!target)
		target = root.get();
	const bool propagated = target->DispatchEvent(id, KeyParameters(key));
	return propagated && !textControl;
}

bool Context::ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state)
{
	return DispatchKey(EventId::Keydown, key_identifier, key_modifier_state);
}

bool Context::ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state)
{
	return DispatchKey(EventId::Keyup, key_identifier, key_modifier_state);
}

bool Context::ProcessTextInput(Character character)
{
	String text;
	StringUtilities::AppendUtf8(text, character);
	return ProcessTextInput(text);
}

bool Context::ProcessTextInput(const String& string)
{
	BusyScope busy(*this);
	Element* target = focus.get();
	// Unlike keys, which fall back to the root, text without a focused element is not dispatched.
	if (!target)
		return true;
	const bool textControl = IsTextControl(target);
	Dictionary params;
	params["text"] = StringUtilities::SanitizeUtf8(string);
	const bool propagated = target->DispatchEvent(EventId::Textinput, params);
	return propagated && !textControl;
}

// Changes focus in a fixed order: store the new focus, blur the old element, then focus the new
// one. Null clears the focus; false means the request was refused.
bool Context::SetFocus(Element* element, bool focus_visible)
{
	Element* old = focus.get();
	if (element == old)
		return true;
	if (element) {
		// Refusals come before any change, so an element of another context, or one outside an
		// open modal document, leaves the present focus as it was.
		if (element->GetContext() != this)
			return false;
		ElementDocument* modal = GetModalDocument();
		if (modal && element->GetOwnerDocument() != modal)
			return false;
	}
	const ObserverPtr<Element> oldPtr = old ? old->GetObserverPtr() : ObserverPtr<Element>();
	focus = element ? element->GetObserverPtr() : ObserverPtr<Element>();
	const ObserverPtr<Element> next = focus;
	if (Element* o = oldPtr.get()) {
		o->SetPseudoClass("focus", false);
		if (IsTextControl(o))
			GetSystemInterface()->DeactivateKeyboard();
		o->DispatchEvent(EventId::Blur, Dictionary());
	}
	Element* n = next.get();
	// A Blur handler may have destroyed the new element or moved the focus elsewhere. That nested
	// call has done its own work, so this one stops here.
	if (!n || focus.get() != n)
		return true;
	n->SetPseudoClass("focus", true);
	if (ElementDocument* doc = n->GetOwnerDocument())
		doc->lastFocus = next;
	Dictionary params;
	params["focus_visible"] = focus_visible;
	n->DispatchEvent(EventId::Focus, params);
	// The Focus handler may have destroyed the element, so it is looked up again before its
	// position is used.
	if (Element* still = next.get(); still && IsTextControl(still))
		GetSystemInterface()->ActivateKeyboard(still->GetAbsoluteOffset(BoxArea::Content), still->GetLineHeight());
	return true;
}
} // namespace Rml
