/*
 * Keeps one process-wide table of event types and implements the event object's stop flags and
 * parameter reads. An id doubles as the index of its entry, while names reach the same entry
 * through a hash map, so both lookups end at one specification. Entry 0 stands for no known type
 * and is the answer when a lookup fails. Registering appends an entry or rewrites one in place; a
 * reset rebuilds the built-in set, after which earlier custom ids and references no longer hold.
 */
#include "lib/uidoc/Event.h"

#include <unordered_map>

namespace Rml {
namespace {
constexpr size_t MaxEventTypes = 4096;

struct EventTypeTable {
	std::vector<EventSpecification> byId;
	std::unordered_map<String, size_t> byType;

	EventTypeTable() { Reset(); }

	// Ids must be added in ascending order without gaps, since a skipped id would leave a blank
	// entry in the table.
	void Add(EventId id, const char* type, bool interruptible, bool bubbles, DefaultActionPhase phase)
	{
		const size_t i = static_cast<size_t>(id);
		if (byId.size() <= i)
			byId.resize(i + 1);
		byId[i] = {id, type, interruptible, bubbles, phase};
		byType[type] = i;
	}

	void Reset()
	{
		using D = DefaultActionPhase;
		byId.clear();
		byType.clear();
		byId.push_back({EventId::Invalid, "invalid", false, false, D::None});
		Add(EventId::Mousedown, "mousedown", true, true, D::TargetAndBubble);
		Add(EventId::Mouseup, "mouseup", true, true, D::TargetAndBubble);
		Add(EventId::Click, "click", true, true, D::TargetAndBubble);
		Add(EventId::Dblclick, "dblclick", true, true, D::TargetAndBubble);
		Add(EventId::Mouseover, "mouseover", true, true, D::None);
		Add(EventId::Mouseout, "mouseout", true, true, D::None);
		Add(EventId::Mousemove, "mousemove", true, true, D::None);
		Add(EventId::Mousescroll, "mousescroll", true, true, D::TargetAndBubble);
		Add(EventId::Keydown, "keydown", true, true, D::TargetAndBubble);
		Add(EventId::Keyup, "keyup", true, true, D::None);
		Add(EventId::Textinput, "textinput", true, true, D::Target);
		Add(EventId::Focus, "focus", false, false, D::Target);
		Add(EventId::Blur, "blur", false, false, D::Target);
		Add(EventId::Load, "load", false, false, D::None);
		Add(EventId::Unload, "unload", false, false, D::None);
		Add(EventId::Show, "show", false, false, D::None);
		Add(EventId::Hide, "hide", false, false, D::None);
		Add(EventId::Resize, "resize", false, false, D::None);
		Add(EventId::Scroll, "scroll", true, false, D::None);
		Add(EventId::Submit, "submit", true, true, D::None);
		Add(EventId::Change, "change", false, true, D::None);
		// Tabchange has id 22, so the table then holds 23 entries and the first custom type gets
		// id 23, which equals FirstCustomId.
		Add(EventId::Tabchange, "tabchange", false, true, D::None);
	}
};

EventTypeTable& Table()
{
	static EventTypeTable table;
	return table;
}
} // namespace

// A known name keeps its id and only has its behaviour rewritten, so ids handed out earlier stay
// valid. A new name takes the current table size as its id, which keeps id and index equal.
EventId RegisterEventType(const String& type, bool interruptible, bool bubbles, DefaultActionPhase default_action_phase)
{
	EventTypeTable& t = Table();
	const auto it = t.byType.find(type);
	if (it != t.byType.end()) {
		EventSpecification& s = t.byId[it->second];
		s.interruptible = interruptible;
		s.bubbles = bubbles;
		s.default_action_phase = default_action_phase;
		return s.id;
	}
	const EventId id = static_cast<EventId>(t.byId.size());
	t.byId.push_back({id, type, interruptible, bubbles, default_action_phase});
	t.byType[type] = t.byId.size() - 1;
	return id;
}

namespace EventSpecificationInterface {
// The returned reference points into a vector, so a later registration may move the entry; copy
// what must outlast it.
const EventSpecification& GetOrInsert(const String& type)
{
	EventTypeTable& t = Table();
	const auto it = t.byType.find(type);
	if (it != t.byType.end())
		return t.byId[it->second];
	// Documents may name any event in their attributes; past this many types they
	// are no longer remembered and such listeners hear nothing.
	if (t.byId.size() >= MaxEventTypes || type.empty() || type.size() > 64)
		return t.byId[0];
	const EventId id = RegisterEventType(type, true, true, DefaultActionPhase::None);
	return t.byId[static_cast<size_t>(id)];
}

// An id past the end yields entry 0: id 25 kept from before a reset finds only 23 entries.
const EventSpecification& Get(EventId id)
{
	EventTypeTable& t = Table();
	const size_t i = static_cast<size_t>(id);
	return i < t.byId.size() ? t.byId[i] : t.byId[0];
}

void Reset()
{
	Table().Reset();
}
} // namespace EventSpecificationInterface

Event::Event(Element* target, EventId eventId, const String& eventType, const Dictionary& eventParameters,
			 bool eventInterruptible)
	: targetElement(target), id(eventId), type(eventType), parameters(eventParameters), interruptible(eventInterruptible)
{
}

Event::~Event() = default;

void Event::StopPropagation()
{
	if (interruptible)
		propagating = false;
}

// Stopping the next listener implies stopping the propagation too, so both flags drop together.
void Event::StopImmediatePropagation()
{
	if (interruptible) {
		propagating = false;
		immediatePropagating = false;
	}
}

Vector2f Event::GetUnprojectedMouseScreenPos() const
{
	return {GetParameter<float>("mouse_x", 0.0f), GetParameter<float>("mouse_y", 0.0f)};
}

EventListener::~EventListener() = default;
void EventListener::OnAttach(Element*) {}
void EventListener::OnDetach(Element*) {}

EventListenerInstancer::~EventListenerInstancer() = default;
} // namespace Rml
