/*
 * Moves SDL's queued events to the registered handlers. PushEvents takes one event at a time,
 * resets the float unit, converts mouse coordinates and hands the event to PushEvent, which walks
 * the slots until a handler returns true. AddHandler fills a slot and the token's Reset empties
 * it. Slots are emptied but not erased, so the number a token holds stays right while others come
 * and go.
 */
#include "Interface/Input/InputHandler.h"

#include "Rendering/GlobalRendering.h"
#include "System/TimeProfiler.h"

#include <SDL2/SDL.h>
#include <xmmintrin.h>

InputHandler input;

namespace {
/// Round to nearest, flush-to-zero and denormals-are-zero off: event handlers may
/// run the simulation's math, and drivers called while polling may leave the unit changed.
void ResetFloatUnit()
{
	constexpr unsigned RoundingBits = 0x6000;
	constexpr unsigned FlushToZero = 0x8000;
	constexpr unsigned DenormalsAreZero = 0x0040;
	// Both rounding bits at zero mean round to nearest, and the exception masks keep their values:
	// 0x9FC0 becomes 0x1F80.
	_mm_setcsr(_mm_getcsr() & ~(RoundingBits | FlushToZero | DenormalsAreZero));
}

void ToPixels(Sint32& x, Sint32& y)
{
	const int2 pixels = globalRendering->PointToPixel(int2(x, y));
	x = pixels.x;
	y = pixels.y;
}

uint32_t PumpTimer()
{
	// The initialiser runs on the first call only, so the timer name is registered once and later
	// calls just return the hash.
	static const uint32_t hash = [] {
		constexpr const char* Name = "Misc::InputHandler::PushEvents";
		CTimeProfiler::RegisterTimer(Name);
		return TimerNameHash(Name);
	}();
	return hash;
}
} // namespace

InputHandlerToken::InputHandlerToken(InputHandlerToken&& other) noexcept : owner(other.owner), slot(other.slot)
{
	// The source must forget its owner, or its destructor would empty the slot this token now
	// holds.
	other.owner = nullptr;
}

InputHandlerToken& InputHandlerToken::operator=(InputHandlerToken&& other) noexcept
{
	if (this != &other) {
		// The slot held so far is released before the other is taken over; without the self-check
		// a self-move would drop its own registration.
		Reset();
		owner = other.owner;
		slot = other.slot;
		other.owner = nullptr;
	}
	return *this;
}

void InputHandlerToken::Reset()
{
	if (owner != nullptr)
		owner->RemoveHandler(slot);
	owner = nullptr;
}

InputHandlerToken InputHandler::AddHandler(HandlerFunc handler)
{
	// A reused slot decides the order: with slot 1 of 0 to 2 empty, the new handler gets 1 and is
	// asked before the older one in slot 2.
	for (size_t slot = 0; slot < handlers.size(); ++slot) {
		if (!handlers[slot]) {
			handlers[slot] = std::move(handler);
			return InputHandlerToken(this, slot);
		}
	}
	handlers.push_back(std::move(handler));
	return InputHandlerToken(this, handlers.size() - 1);
}

void InputHandler::RemoveHandler(size_t slot)
{
	if (slot < handlers.size())
		handlers[slot] = nullptr;
}

void InputHandler::PushEvent(const SDL_Event& event)
{
	// By index, on a copy: a handler may register or drop handlers while it runs.
	for (size_t slot = 0; slot < handlers.size(); ++slot) {
		const HandlerFunc handler = handlers[slot];
		if (handler && handler(event))
			return;
	}
}

void InputHandler::PushEvents()
{
	const ScopedTimer timer(PumpTimer());
	SDL_Event event;
	while (SDL_PollEvent(&event) != 0) {
		ResetFloatUnit();
		// Without a rendering state there is no scale to apply, and events pass on in SDL's own
		// coordinates.
		if (globalRendering != nullptr) {
			switch (event.type) {
			case SDL_MOUSEMOTION:
				ToPixels(event.motion.x, event.motion.y);
				ToPixels(event.motion.xrel, event.motion.yrel);
				break;
			case SDL_MOUSEBUTTONDOWN:
			case SDL_MOUSEBUTTONUP:
				ToPixels(event.button.x, event.button.y);
				break;
			default:
				break;
			}
		}
		PushEvent(event);
	}
}
