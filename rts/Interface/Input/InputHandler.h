// The event pump: once per main-loop step it drains the platform's event queue
// and offers each event to the registered handler functions in slot order,
// until one takes it. A registration is held by a move-only token; dropping the
// token frees its slot for the next registration. One instance, `input`; main
// thread only. Unsynced.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <functional>
#include <vector>

class InputHandler;

class InputHandlerToken {
public:
	InputHandlerToken() = default;
	InputHandlerToken(InputHandler* owner, size_t slot) : owner(owner), slot(slot) {}
	InputHandlerToken(InputHandlerToken&& other) noexcept;
	InputHandlerToken& operator=(InputHandlerToken&& other) noexcept;
	InputHandlerToken(const InputHandlerToken&) = delete;
	InputHandlerToken& operator=(const InputHandlerToken&) = delete;
	~InputHandlerToken() { Reset(); }

	/// Empties the slot this token holds, if any.
	void Reset();
	bool IsSet() const { return owner != nullptr; }
	size_t GetSlot() const { return slot; }

private:
	InputHandler* owner = nullptr;
	size_t slot = 0;
};

class InputHandler {
public:
	using HandlerFunc = std::function<bool(const SDL_Event&)>;

	/// Stores the handler in the first free slot, else in a new last one.
	[[nodiscard]] InputHandlerToken AddHandler(HandlerFunc handler);
	/// Calls the handlers in slot order until one returns true.
	void PushEvent(const SDL_Event& event);
	/// Drains the platform's queue: each event with positions in pixels, after a reset of the float unit.
	void PushEvents();

	size_t NumSlots() const { return handlers.size(); }

private:
	friend class InputHandlerToken;
	void RemoveHandler(size_t slot);

	std::vector<HandlerFunc> handlers;
};

extern InputHandler input;
