#include "Interface/Menu/agui/Gui.h"

#include "Interface/Menu/agui/GuiElement.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

#include <algorithm>

namespace agui {

Gui* gui = nullptr;

Gui::Gui()
{
	inputHandle = input.AddHandler([this](const SDL_Event& event) { return HandleEvent(event); });
}

Gui::~Gui()
{
	Clean();
	inputHandle.Reset();
}

void Gui::AddElement(GuiElement* element, bool asBackground)
{
	if (element != nullptr)
		toBeAdded.push_back({element, asBackground});
}

void Gui::RmElement(GuiElement* element)
{
	const auto listed =
	    std::ranges::any_of(elements, [element](const GuiItem& item) { return item.element == element; });
	if (listed)
		toBeRemoved.push_back({element, true});
}

void Gui::DiscardElement(GuiElement* element)
{
	const auto pending =
	    std::ranges::find_if(toBeAdded, [element](const GuiItem& item) { return item.element == element; });
	if (pending == toBeAdded.end()) {
		RmElement(element);
		return;
	}
	// An element added twice waits twice.
	std::erase_if(toBeAdded, [element](const GuiItem& item) { return item.element == element; });
	toBeDiscarded.push_back(element);
}

void Gui::RmAllElements()
{
	// Elements still waiting to be added are listed first, or they would outlive the toolkit.
	Clean();
	// Back to front: the background menus go before the windows they own and
	// close in their destructors, so no owner outlives what it points at.
	for (auto it = elements.rbegin(); it != elements.rend(); ++it)
		toBeRemoved.push_back({it->element, true});
}

void Gui::Clean()
{
	for (const GuiItem& item : toBeAdded) {
		const auto listed =
		    std::ranges::any_of(elements, [&item](const GuiItem& other) { return other.element == item.element; });
		if (listed)
			continue;
		if (item.asBackground)
			elements.push_back(item);
		else
			elements.push_front(item);
	}
	toBeAdded.clear();

	// Deleting an element may queue more removals: they join this same pass.
	while (!toBeRemoved.empty() || !toBeDiscarded.empty()) {
		if (!toBeDiscarded.empty()) {
			GuiElement* element = toBeDiscarded.front();
			toBeDiscarded.pop_front();
			delete element;
			continue;
		}
		const GuiItem item = toBeRemoved.front();
		toBeRemoved.pop_front();
		const auto it = std::ranges::find_if(elements, [&item](const GuiItem& e) { return e.element == item.element; });
		if (it == elements.end())
			continue;
		elements.erase(it);
		delete item.element;
	}
}

void Gui::Draw()
{
	Clean();
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_ALPHA_TEST);
	glEnable(GL_BLEND);

	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	if (globalRendering != nullptr && globalRendering->supportClipSpaceControl)
		__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	else
		__tarnel_gluOrtho2D_noCC(0.0, 1.0, 0.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();

	for (auto it = elements.rbegin(); it != elements.rend(); ++it)
		it->element->Draw();
}

bool Gui::IsQueuedForRemoval(const GuiElement* element) const
{
	return std::ranges::any_of(toBeRemoved, [element](const GuiItem& item) { return item.element == element; }) ||
	       std::ranges::find(toBeDiscarded, element) != toBeDiscarded.end();
}

bool Gui::HandleEvent(const SDL_Event& event)
{
	for (auto it = elements.begin(); it != elements.end(); ++it) {
		// An element on its way out (a menu that already started a game) must
		// not act again before the Clean that deletes it.
		if (IsQueuedForRemoval(it->element))
			continue;
		if (!it->element->HandleEvent(event))
			continue;
		if (!it->asBackground)
			elements.splice(elements.begin(), elements, it);
		break;
	}
	return false;
}

bool Gui::MouseOverElement(const GuiElement* element, int x, int y) const
{
	for (const GuiItem& item : elements) {
		if (IsQueuedForRemoval(item.element))
			continue;
		if (item.element->MouseOver(x, y))
			return item.element == element;
	}
	return false;
}

void Gui::UpdateScreenGeometry(int width, int height, int offsetX, int offsetY)
{
	GuiElement::UpdateDisplayGeo(width, height, offsetX, offsetY);
}

} // namespace agui
