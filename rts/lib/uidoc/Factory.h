// The factory: which instancer makes the elements of a tag (the host's own
// first, then the library's kinds), the one event-listener instancer for
// `on<event>` attributes, and style sheets from text or files. Instancers are
// not owned. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/ElementInstancer.h"

namespace Rml {
class EventListener;
class EventListenerInstancer;
class StyleSheetContainer;

class Factory {
public:
	/// Makes `instancer` the maker of elements with this tag (null restores the library's kind).
	static void RegisterElementInstancer(const String& name, ElementInstancer* instancer);
	static ElementInstancer* GetElementInstancer(const String& tag);
	/// A new element; its attributes are not applied yet (the caller sets them once the
	/// element is in its tree, so that listeners made from them see their document).
	static ElementPtr InstanceElement(Element* parent, const String& instancer_name, const String& tag,
									  const XMLAttributes& attributes);
	static void RegisterEventListenerInstancer(EventListenerInstancer* instancer);
	static EventListenerInstancer* GetEventListenerInstancer();
	static EventListener* InstanceEventListener(const String& value, Element* element);
	/// Parses sheet text; never null (a malformed sheet gives its valid rules or none).
	static SharedPtr<StyleSheetContainer> InstanceStyleSheetString(const String& string);
	/// Reads a sheet through the file interface; null when the file cannot be read.
	static SharedPtr<StyleSheetContainer> InstanceStyleSheetFile(const String& file_name);

	static void Initialise();
	static void Shutdown();
};
} // namespace Rml
