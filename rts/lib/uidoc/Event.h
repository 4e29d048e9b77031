// Events: their ids and registered types (whether they can be stopped, whether
// they bubble, where their default action runs), the event object listeners
// receive, the listener interface and the instancer that turns `on<event>`
// attributes into listeners. An event lives for one dispatch; main thread
// only; unsynced.
#pragma once

#include "lib/uidoc/ObserverPtr.h"
#include "lib/uidoc/Variant.h"

namespace Rml {
class Element;

enum class EventId : uint16_t {
	Invalid = 0,
	Mousedown,
	Mouseup,
	Click,
	Dblclick,
	Mouseover,
	Mouseout,
	Mousemove,
	Mousescroll,
	Keydown,
	Keyup,
	Textinput,
	Focus,
	Blur,
	Load,
	Unload,
	Show,
	Hide,
	Resize,
	Scroll,
	Submit,
	Change,
	Tabchange,
	NumDefinedIds,
	FirstCustomId = NumDefinedIds,
};

/// The registered behaviour of one event type.
struct EventSpecification {
	EventId id;
	String type;
	bool interruptible;
	bool bubbles;
	DefaultActionPhase default_action_phase;
};

/// Registers a custom event type (or changes a built-in one's behaviour) and returns its id.
EventId RegisterEventType(const String& type, bool interruptible, bool bubbles,
						  DefaultActionPhase default_action_phase = DefaultActionPhase::None);

namespace EventSpecificationInterface {
/// The description of an event type; an unknown type is registered on the spot as
/// interruptible and bubbling, with no default action.
const EventSpecification& GetOrInsert(const String& type);
const EventSpecification& Get(EventId id);
/// Forgets custom types (library shutdown).
void Reset();
} // namespace EventSpecificationInterface

class Event {
public:
	Event(Element* target, EventId id, const String& type, const Dictionary& parameters, bool interruptible);
	virtual ~Event();

	EventPhase GetPhase() const { return phase; }
	void SetPhase(EventPhase p) { phase = p; }
	Element* GetCurrentElement() const { return currentElement; }
	void SetCurrentElement(Element* e) { currentElement = e; }
	Element* GetTargetElement() const { return targetElement; }
	const String& GetType() const { return type; }
	EventId GetId() const { return id; }
	bool operator==(EventId other) const { return id == other; }
	bool operator==(const String& other) const { return type == other; }

	/// Stops the event at the current element (a no-op for events that cannot be stopped).
	void StopPropagation();
	/// Stops it before the next listener, even on the current element.
	void StopImmediatePropagation();
	bool IsInterruptible() const { return interruptible; }
	bool IsPropagating() const { return propagating; }
	bool IsImmediatePropagating() const { return immediatePropagating; }

	const Dictionary& GetParameters() const { return parameters; }
	template <typename T> T GetParameter(const String& name, const T& default_value) const
	{
		const auto it = parameters.find(name);
		return it == parameters.end() ? default_value : it->second.Get<T>(default_value);
	}
	/// The point of a mouse event ("mouse_x", "mouse_y").
	Vector2f GetUnprojectedMouseScreenPos() const;

private:
	friend struct ElementAccess;
	Element* targetElement;
	Element* currentElement = nullptr;
	EventId id;
	String type;
	Dictionary parameters;
	EventPhase phase = EventPhase::None;
	bool interruptible;
	bool propagating = true;
	bool immediatePropagating = true;
};

/// Receives events of the elements it is attached to. The library never deletes a
/// listener; OnDetach tells it that an element let it go (removal or destruction).
class EventListener : public EnableObserverPtr<EventListener> {
public:
	virtual ~EventListener();
	virtual void ProcessEvent(Event& event) = 0;
	virtual void OnAttach(Element* element);
	virtual void OnDetach(Element* element);
};

/// Makes listeners from `on<event>` attributes: the code text and the element.
class EventListenerInstancer {
public:
	virtual ~EventListenerInstancer();
	/// Null when no listener should be attached.
	virtual EventListener* InstanceEventListener(const String& value, Element* element) = 0;
};
} // namespace Rml
