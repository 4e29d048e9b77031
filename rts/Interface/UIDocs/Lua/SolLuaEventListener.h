// An event listener whose handler is a Lua function, handed over by a script
// or compiled from an event attribute's code. The library holds it once it is
// attached; it deletes itself after the call during which it was let go, or
// at the backend's next update when it was let go outside a call.
// Main thread only; unsynced.
#pragma once

#include "Interface/UIDocs/Lua/LuaTypes.h"
#include "lib/uidoc/Event.h"

namespace Rml::SolLua {
class SolLuaEventListener : public EventListener {
public:
	/// The handler is the function at `idx` of the state.
	SolLuaEventListener(StateView state, int idx, Element* element);
	/// Compiles the code into a handler of (event, element, document).
	SolLuaEventListener(StateView state, const String& code, Element* element);
	~SolLuaEventListener() override;

	void ProcessEvent(Event& event) override;
	void OnDetach(Element* element) override;
	bool HasHandler() const { return function != LUA_NOREF && function != LUA_REFNIL; }

private:
	StateView state;
	int function = LUA_NOREF;
	ObserverPtr<Element> element;
	bool detached = false;
	int running = 0;
};

/// The comment line that names the element in its handler's chunk.
std::string ListenerHeader(Element* element);
} // namespace Rml::SolLua
