// The Lua side of the documents: one plugin per bound Lua state (LuaUI's). It
// makes "body" documents Lua-scripted and inline event attributes Lua
// listeners, builds the global table `RmlUi`, tracks the contexts and
// documents Lua made so that they go with the state, and owns the
// translations. The plugin deletes itself when the library shuts it down.
// Main thread only; unsynced.
#pragma once

#include "Interface/UIDocs/Lua/LuaTypes.h"
#include "lib/uidoc/Event.h"
#include "lib/uidoc/Plugin.h"

#include <string>
#include <unordered_map>
#include <vector>

class RmlSystemInterface;
using TranslationTable = std::unordered_map<std::string, std::string>;

namespace Rml::SolLua {
class SolLuaDocumentElementInstancer : public ElementInstancer {
public:
	SolLuaDocumentElementInstancer(StateView lua, std::string environmentIdentifier);
	ElementPtr InstanceElement(Element* parent, const String& tag, const XMLAttributes& attributes) override;
	void ReleaseElement(Element* element) override;

private:
	StateView lua;
	std::string environmentIdentifier;
};

class SolLuaEventListenerInstancer : public EventListenerInstancer {
public:
	explicit SolLuaEventListenerInstancer(StateView lua) : lua(std::move(lua)) {}
	EventListener* InstanceEventListener(const String& code, Element* element) override;

private:
	StateView lua;
};

class SolLuaPlugin : public Plugin {
public:
	SolLuaPlugin(lua_State* L, std::string environmentIdentifier);
	~SolLuaPlugin() override;

	int GetEventClasses() override { return EVT_BASIC | EVT_DOCUMENT; }
	void OnInitialise() override;
	void OnShutdown() override;
	void OnContextDestroy(Context* context) override;
	void OnDocumentUnload(ElementDocument* document) override;

	void AddContextTracking(Context* context) { contexts.push_back(context); }
	void AddDocumentTracking(ElementDocument* document) { documents.push_back(document); }
	/// Closes every tracked document once and marks every tracked context for removal.
	void RemoveLuaItems();

	TranslationTable translationTable;
	RmlSystemInterface* systemInterface = nullptr;
	const StateView& GetLua() const { return lua; }
	const std::vector<Context*>& GetContexts() const { return contexts; }
	const std::vector<ElementDocument*>& GetDocuments() const { return documents; }

private:
	std::unique_ptr<SolLuaDocumentElementInstancer> documentElementInstancer;
	std::unique_ptr<SolLuaEventListenerInstancer> eventListenerInstancer;
	StateView lua;
	std::string environmentIdentifier;
	std::vector<Context*> contexts;
	std::vector<ElementDocument*> documents;
	/// What the factory had for "body" before this plugin, given back at shutdown.
	ElementInstancer* previousBodyInstancer = nullptr;
	bool savedPrevious = false;
};

/// Null for a null state; otherwise the registered plugin with the table built.
SolLuaPlugin* Initialise(lua_State* L, const std::string& environmentIdentifier);
void RegisterLua(lua_State* L, SolLuaPlugin* plugin);
/// Frees the listeners that were let go outside their own calls (the backend's update).
void FreeDetachedListeners();
} // namespace Rml::SolLua
