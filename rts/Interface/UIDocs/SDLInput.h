// SDL key codes, mouse buttons and modifier state turned into the document
// library's input identifiers, and one input event handed to one context.
// Main thread only. Unsynced.
#pragma once

#include "lib/uidoc/Input.h"

#include <SDL2/SDL_events.h>

#include <string>

namespace Rml {
class Context;
}

namespace RmlSDLQuenor {
/// Where the modifier state comes from and where the mouse is captured: SDL by
/// default, a fake in tests.
struct InputPlatform {
	SDL_Keymod (*getModState)() = nullptr;
	int (*captureMouse)(SDL_bool enabled) = nullptr;
};
/// Replaces the platform; returns the previous one.
InputPlatform SetInputPlatform(InputPlatform platform);

Rml::Input::KeyIdentifier ConvertKey(int sdlkey);
int ConvertMouseButton(int button);
int GetKeyModifierState();

// As the context reports it: true when the event was not consumed.
bool EventKeyDown(Rml::Context* context, Rml::Input::KeyIdentifier key);
bool EventKeyUp(Rml::Context* context, Rml::Input::KeyIdentifier key);
bool EventMouseMove(Rml::Context* context, int x, int y);
bool EventMousePress(Rml::Context* context, int x, int y, int button);
bool EventMouseRelease(Rml::Context* context, int x, int y, int button);
bool EventMouseWheel(Rml::Context* context, float delta);
bool EventTextInput(Rml::Context* context, const std::string& text);
bool InputEventHandler(Rml::Context* context, const SDL_Event& ev);
} // namespace RmlSDLQuenor
