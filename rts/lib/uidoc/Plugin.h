// Plugins: objects the host registers to hear of the library's life, of
// contexts, of documents and of elements. The library does not own them; a
// plugin that wants to be deleted does so in OnShutdown, which it receives when
// it is unregistered or the library shuts down. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
class Context;
class ElementDocument;

class Plugin {
public:
	enum EventClasses { EVT_BASIC = 1 << 0, EVT_DOCUMENT = 1 << 1, EVT_ELEMENT = 1 << 2, EVT_ALL = 7 };

	virtual ~Plugin();
	/// Which of the hooks below the plugin hears (a sum of EventClasses); all by default.
	virtual int GetEventClasses();
	virtual void OnInitialise();
	virtual void OnShutdown();
	virtual void OnContextCreate(Context* context);
	virtual void OnContextDestroy(Context* context);
	/// A document of this path is about to load.
	virtual void OnDocumentOpen(Context* context, const String& document_path);
	virtual void OnDocumentLoad(ElementDocument* document);
	virtual void OnDocumentUnload(ElementDocument* document);
	virtual void OnElementCreate(Element* element);
	virtual void OnElementDestroy(Element* element);
};

void RegisterPlugin(Plugin* plugin);
void UnregisterPlugin(Plugin* plugin);

namespace Detail {
/// Calls one hook on every registered plugin of that class, over a copy of the list
/// (a hook may unregister plugins).
void NotifyContextCreate(Context* context);
void NotifyContextDestroy(Context* context);
void NotifyDocumentOpen(Context* context, const String& path);
void NotifyDocumentLoad(ElementDocument* document);
void NotifyDocumentUnload(ElementDocument* document);
void NotifyElementCreate(Element* element);
void NotifyElementDestroy(Element* element);
/// Start-up and shut-down of every registered plugin, in registration order.
void InitialisePlugins();
void ShutdownPlugins();
} // namespace Detail
} // namespace Rml
