// The one place where the engine meets the document library: it owns the
// system, render and file interfaces, keeps the ordered list of contexts that
// the game updates, draws and feeds with input (front first), registers the
// engine's own elements and hosts the debugger. Free functions over one
// backend state; main thread only. Unsynced.
#pragma once

#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/Types.h"

#include <SDL2/SDL_events.h>

#include <functional>
#include <string>
#include <unordered_map>

struct lua_State;
class CInputReceiver;
class RmlSystemInterface;
class RenderInterface_GL3_Quenor;
using TranslationTable = std::unordered_map<std::string, std::string>;

namespace Rml {
class Context;
class Plugin;
} // namespace Rml

namespace RmlGui {
/// The Lua side of the backend, filled by the Lua bindings when they are linked.
struct LuaBindings {
	/// Binds the documents' table into the state; the registered plugin, or null on failure.
	std::function<Rml::Plugin*(lua_State*, RmlSystemInterface*)> initialise;
	/// Closes the documents and marks the contexts that Lua made for removal.
	std::function<void(Rml::Plugin*)> removeItems;
	/// The plugin's translations.
	std::function<TranslationTable*(Rml::Plugin*)> translations;
	/// Runs at the end of every Update, after the contexts and the pending releases.
	std::function<void()> update;
};
void SetLuaBindings(LuaBindings bindings);

bool Initialize();
/// False when a Lua state is bound already (only LuaUI's is ever bound) or the
/// backend cannot start; initializes the backend when needed.
bool InitializeLua(lua_State* L);
bool RemoveLua();
void Shutdown();
void Update();
void RenderFrame();
void BeginFrame();
void PresentFrame();

// Input: true when a context consumed the event.
bool ProcessEvent(const SDL_Event& event);
bool ProcessMouseMove(int x, int y, int dx, int dy, int button);
bool ProcessMousePress(int x, int y, int button);
bool ProcessMouseRelease(int x, int y, int button);
bool ProcessMouseWheel(float delta);
bool ProcessKeyPressed(int keyCode, int scanCode, bool isRepeat);
bool ProcessKeyReleased(int keyCode, int scanCode);
bool ProcessTextInput(const std::string& text);

Rml::Context* GetOrCreateContext(const std::string& name);
/// Null when there is none of that name or it is marked for removal.
Rml::Context* GetContext(const std::string& name);
/// Removed at the next Update; only listed contexts are marked.
void MarkContextForRemoval(Rml::Context* context);
void OnContextCreate(Rml::Context* context);
void OnContextDestroy(Rml::Context* context);
void SetDebugContext(Rml::Context* context);
void SetMouseCursorAlias(const std::string& rmlName, const std::string& engineName);
const std::string& GetMouseCursor();
bool IsMouseInteractingWith();
CInputReceiver* GetInputReceiver();
lua_State* GetLuaState();
/// The contexts, front (top-most) first.
const std::vector<Rml::Context*>& GetContexts();
RmlSystemInterface* GetSystemInterface();
RenderInterface_GL3_Quenor* GetRenderInterface();
} // namespace RmlGui

bool RmlInitialized();
/// Releases the element at the next Update (at once when the backend is not ready),
/// so that an element replaced from inside its own event handler outlives the handler.
void AddPendingDelete(Rml::ElementPtr element);
