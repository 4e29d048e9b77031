// The event half of Element: listeners, dispatch through the capture, target
// and bubble phases, default actions, clicks and focus. Every element and
// listener of a dispatch is held by observer, so that a handler may remove or
// destroy any of them.
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"

#include <algorithm>

namespace Rml {
void ElementAccess::SetTarget(Event& event, Element* target)
{
	event.targetElement = target;
}

// Carries one event from the first capture listener to the last default action. Which elements
// take part is settled before any listener runs, so moving an element during the dispatch does not
// change who is called.
class EventDispatcher {
public:
	/// Returns whether the event was left propagating by its listeners.
	static bool Dispatch(Element* target, const EventSpecification& spec, const Dictionary& parameters,
						 bool interruptible, bool bubbles)
	{
		std::vector<ObserverPtr<Element>> path;
		// Index 0 is the target and the last index the root, so capture walks the path backwards
		// and bubbling walks it forwards.
		for (Element* e = target; e; e = e->GetParentNode())
			path.push_back(e->GetObserverPtr());
		Event event(target, spec.id, spec.type, parameters, interruptible);

		event.SetPhase(EventPhase::Capture);
		// The test sees i before it is lowered: with three entries the loop visits 2 and 1 and
		// leaves 0 to the target phase, and with one entry it does not run.
		for (size_t i = path.size(); i-- > 1 && event.IsPropagating();)
			CallListeners(path[i], path[0], event, true);
		if (event.IsPropagating()) {
			event.SetPhase(EventPhase::Target);
			CallListeners(path[0], path[0], event, true);
			// Capture listeners of the target run before its other ones. Plain stopping in the
			// first group still lets the second run; only an immediate stop prevents it.
			if (event.IsImmediatePropagating())
				CallListeners(path[0], path[0], event, false);
		}
		if (bubbles && event.IsPropagating()) {
			event.SetPhase(EventPhase::Bubble);
			for (size_t i = 1; i < path.size() && event.IsPropagating(); ++i)
				CallListeners(path[i], path[0], event, false);
		}
		// Read before the default actions, which may stop the event themselves, as wheel scrolling
		// does; the result speaks for the listeners alone.
		const bool propagated = event.IsPropagating();
		if (propagated)
			RunDefaultActions(path, event, spec.default_action_phase);
		return propagated;
	}

private:
	static void CallListeners(const ObserverPtr<Element>& at, const ObserverPtr<Element>& target, Event& event,
							  bool capture)
	{
		Element* element = at.get();
		if (!element)
			return;
		// The observer tells whether the listener still lives; the raw pointer identifies its
		// entry and is used for the call only after that check.
		struct Call {
			ObserverPtr<EventListener> listener;
			EventListener* raw;
		};
		// Matching listeners are copied first, because a handler may add or remove entries and
		// upset a loop over the element's own list. One added during this pass is not called in
		// it.
		std::vector<Call> calls;
		for (const auto& entry : ElementAccess::Listeners(*element))
			if (entry.id == event.GetId() && entry.capture == capture)
				calls.push_back({entry.listener->GetObserverPtr(), entry.listener});
		for (const Call& call : calls) {
			// Looked up again for each call, since the previous listener may have destroyed the
			// element.
			Element* current = at.get();
			if (!current)
				return;
			// Removed or deleted while earlier listeners ran: skipped.
			if (!call.listener || !ElementAccess::HasListener(*current, event.GetId(), call.raw, capture))
				continue;
			ElementAccess::SetTarget(event, target.get());
			event.SetCurrentElement(current);
			call.raw->ProcessEvent(event);
			if (!event.IsImmediatePropagating())
				return;
		}
	}

	// A destroyed target cancels the default actions altogether, whereas a destroyed ancestor is
	// merely passed over. How far they reach comes from the event's specification, not from the
	// bubbles argument of the dispatch.
	static void RunDefaultActions(const std::vector<ObserverPtr<Element>>& path, Event& event, DefaultActionPhase phase)
	{
		if (phase == DefaultActionPhase::None)
			return;
		Element* target = path[0].get();
		if (!target)
			return;
		event.SetPhase(EventPhase::Target);
		event.SetCurrentElement(target);
		target->ProcessDefaultAction(event);
		if (phase != DefaultActionPhase::TargetAndBubble)
			return;
		event.SetPhase(EventPhase::Bubble);
		// An action that stops the event keeps the ancestors further up from acting, so one turn
		// of the wheel is not used twice.
		for (size_t i = 1; i < path.size() && event.IsPropagating(); ++i) {
			if (Element* e = path[i].get()) {
				ElementAccess::SetTarget(event, path[0].get());
				event.SetCurrentElement(e);
				e->ProcessDefaultAction(event);
			}
		}
	}
};

void Element::AddEventListener(const String& event, EventListener* listener, bool in_capture_phase)
{
	AddEventListener(EventSpecificationInterface::GetOrInsert(event).id, listener, in_capture_phase);
}

void Element::AddEventListener(EventId event_id, EventListener* listener, bool in_capture_phase)
{
	if (!listener || event_id == EventId::Invalid)
		return;
	// Duplicates are not filtered: a listener added twice is called twice and needs two removals.
	listeners.push_back({event_id, listener, in_capture_phase});
	listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase)
{
	RemoveEventListener(EventSpecificationInterface::GetOrInsert(event).id, listener, in_capture_phase);
}

// Removes one entry, the first in which event, listener and capture flag all match. Without a
// match OnDetach is not called.
void Element::RemoveEventListener(EventId event_id, EventListener* listener, bool in_capture_phase)
{
	const auto it = std::find_if(listeners.begin(), listeners.end(), [&](const ListenerEntry& e) {
		return e.id == event_id && e.listener == listener && e.capture == in_capture_phase;
	});
	if (it == listeners.end())
		return;
	listeners.erase(it);
	std::erase_if(attributeListeners, [listener](const auto& p) { return p.second == listener; });
	listener->OnDetach(this);
}

bool Element::DispatchEvent(const String& type, const Dictionary& parameters)
{
	// Kept as a copy, so that handlers registering further event types cannot change it during the
	// dispatch.
	const EventSpecification spec = EventSpecificationInterface::GetOrInsert(type);
	if (spec.id == EventId::Invalid)
		return true;
	return EventDispatcher::Dispatch(this, spec, parameters, spec.interruptible, spec.bubbles);
}

bool Element::DispatchEvent(EventId event_id, const Dictionary& parameters)
{
	const EventSpecification spec = EventSpecificationInterface::Get(event_id);
	if (spec.id == EventId::Invalid)
		return true;
	return EventDispatcher::Dispatch(this, spec, parameters, spec.interruptible, spec.bubbles);
}

// The caller's two flags replace those of the specification, while the default action phase still
// comes from the specification.
bool Element::DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible, bool bubbles)
{
	const EventSpecification spec = EventSpecificationInterface::GetOrInsert(type);
	if (spec.id == EventId::Invalid)
		return true;
	return EventDispatcher::Dispatch(this, spec, parameters, interruptible, bubbles);
}

void Element::Click()
{
	Dictionary params;
	// The click lands in the middle of the border box: an offset of (10, 20) and a size of (100,
	// 40) give (60, 40).
	const Vector2f centre = GetAbsoluteOffset(BoxArea::Border) + GetBox().GetSize(BoxArea::Border) * 0.5f;
	params["mouse_x"] = centre.x;
	params["mouse_y"] = centre.y;
	params["button"] = 0;
	DispatchEvent(EventId::Click, params);
}

bool Element::Focus(bool focus_visible)
{
	return context && context->SetFocus(this, focus_visible);
}

void Element::Blur()
{
	// Only the focused element itself gives up the focus; a focused descendant keeps it.
	if (context && context->GetFocusElement() == this)
		context->SetFocus(nullptr, false);
}

void Element::ProcessDefaultAction(Event& event)
{
	if (event.GetId() != EventId::Mousescroll)
		return;
	// The nearest element that can still scroll that way takes the wheel.
	const Vector2f delta(event.GetParameter<float>("wheel_delta_x", 0.0f), event.GetParameter<float>("wheel_delta_y", 0.0f));
	// Three lines for each unit of wheel movement: a line height of 20 and a delta of 1 scroll by
	// 60.
	const float step = 3.0f * GetLineHeight();
	const ComputedValues& cv = GetComputedValues();
	bool scrolled = false;
	const auto canScroll = [](Style::Overflow o) { return o == Style::Overflow::Auto || o == Style::Overflow::Scroll; };
	if (delta.y != 0.0f && canScroll(cv.overflowY)) {
		const float before = GetScrollTop();
		SetScrollTop(before + delta.y * step);
		// The position is compared after clamping. At the end of its range the element does not
		// move, the event keeps propagating, and an ancestor may take the wheel.
		scrolled = GetScrollTop() != before;
	}
	if (delta.x != 0.0f && canScroll(cv.overflowX)) {
		const float before = GetScrollLeft();
		SetScrollLeft(before + delta.x * step);
		scrolled = scrolled || GetScrollLeft() != before;
	}
	if (scrolled)
		event.StopPropagation();
}
} // namespace Rml
