/*
 * Maps lower-case tags to the instancers that build elements, in one process-wide state created on
 * first use. Creating an element looks up its instancer, lets it build, records the instancer on
 * the element and then announces the creation. Tags without an entry fall back to the plain
 * element. The host's registrations replace entries in the map; unregistering and shutdown bring
 * back the built-in ones, which are members of the state itself.
 */
#include "lib/uidoc/Factory.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/Elements/ElementForm.h"
#include "lib/uidoc/Elements/ElementFormControlInput.h"
#include "lib/uidoc/Elements/ElementFormControlSelect.h"
#include "lib/uidoc/Elements/ElementFormControlTextArea.h"
#include "lib/uidoc/Elements/ElementProgress.h"
#include "lib/uidoc/Elements/ElementTabSet.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/Plugin.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/StyleSheet.h"

#include <unordered_map>

namespace Rml {
namespace {
// The map points at instancers held here as members, so the state must stay at one address; the
// function-local static sees to that.
struct FactoryState {
	ElementInstancerGeneric<Element> plain;
	ElementInstancerGeneric<ElementText> text;
	ElementInstancerGeneric<ElementDocument> document;
	ElementInstancerGeneric<ElementForm> form;
	ElementInstancerGeneric<ElementFormControlInput> input;
	ElementInstancerGeneric<ElementFormControlSelect> select;
	ElementInstancerGeneric<ElementFormControlTextArea> textarea;
	ElementInstancerGeneric<ElementTabSet> tabset;
	ElementInstancerGeneric<ElementProgress> progress;
	std::unordered_map<String, ElementInstancer*> instancers;
	EventListenerInstancer* listenerInstancer = nullptr;

	ElementInstancer* BuiltIn(const String& tag)
	{
		const std::pair<const char*, ElementInstancer*> kinds[] = {
			{"#text", &text},	{"body", &document},	   {"form", &form},		{"input", &input},
			{"select", &select}, {"textarea", &textarea}, {"tabset", &tabset}, {"progress", &progress}};
		for (const auto& [name, instancer] : kinds)
			if (tag == name)
				return instancer;
		return nullptr;
	}

	// Each tag listed here must also be in BuiltIn, or the map would hold a null that
	// GetElementInstancer hands out as a found instancer.
	void Reset()
	{
		instancers.clear();
		for (const char* tag : {"#text", "body", "form", "input", "select", "textarea", "tabset", "progress"})
			instancers[tag] = BuiltIn(tag);
		listenerInstancer = nullptr;
	}
	FactoryState() { Reset(); }
};

FactoryState& State()
{
	static FactoryState state;
	return state;
}
} // namespace

void Factory::RegisterElementInstancer(const String& name, ElementInstancer* instancer)
{
	const String tag = StringUtilities::ToLower(name);
	if (instancer) {
		State().instancers[tag] = instancer;
		return;
	}
	// Back to the library's own kind of that tag, if it has one.
	FactoryState& s = State();
	s.instancers.erase(tag);
	if (ElementInstancer* builtIn = s.BuiltIn(tag))
		s.instancers[tag] = builtIn;
}

// The tag is compared as given while the keys are lower case, so callers must lower it first, as
// InstanceElement does.
ElementInstancer* Factory::GetElementInstancer(const String& tag)
{
	FactoryState& s = State();
	const auto it = s.instancers.find(tag);
	return it == s.instancers.end() ? &s.plain : it->second;
}

// `instancer_name` picks the maker and `tag` names the element, so the two may differ. A null from
// the instancer is passed on and nothing is announced.
ElementPtr Factory::InstanceElement(Element* parent, const String& instancer_name, const String& tag,
									const XMLAttributes& attributes)
{
	ElementInstancer* instancer = GetElementInstancer(StringUtilities::ToLower(instancer_name));
	ElementPtr element = instancer->InstanceElement(parent, StringUtilities::ToLower(tag), attributes);
	if (!element)
		return nullptr;
	ElementAccess::SetInstancer(*element, instancer);
	Detail::NotifyElementCreate(element.get());
	return element;
}

void Factory::RegisterEventListenerInstancer(EventListenerInstancer* instancer)
{
	State().listenerInstancer = instancer;
}

EventListenerInstancer* Factory::GetEventListenerInstancer()
{
	return State().listenerInstancer;
}

// Without a registered instancer the result is null, so no listener is made.
EventListener* Factory::InstanceEventListener(const String& value, Element* element)
{
	EventListenerInstancer* i = State().listenerInstancer;
	return i ? i->InstanceEventListener(value, element) : nullptr;
}

SharedPtr<StyleSheetContainer> Factory::InstanceStyleSheetString(const String& string)
{
	auto container = std::make_shared<StyleSheetContainer>();
	container->LoadStyleSheetText(string, String());
	return container;
}

SharedPtr<StyleSheetContainer> Factory::InstanceStyleSheetFile(const String& file_name)
{
	FileInterface* files = GetFileInterface();
	String text;
	if (!files || !files->LoadFile(file_name, text)) {
		Log::Message(Log::LT_ERROR, "Failed to load style sheet '%s'", file_name.c_str());
		return nullptr;
	}
	auto container = std::make_shared<StyleSheetContainer>();
	container->LoadStyleSheetText(text, file_name);
	return container;
}

void Factory::Initialise()
{
	// Instancers registered before start-up stay registered.
	State();
}

// Also drops the listener instancer and the host's element instancers, so a host must register
// them again before another start.
void Factory::Shutdown()
{
	State().Reset();
}
} // namespace Rml
