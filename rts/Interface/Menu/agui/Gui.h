// The root of the start menu's toolkit: the top-level elements, front first,
// fed every SDL event through the input handler and drawn back to front.
// Additions and removals are queued and applied by Clean, so callbacks run
// while the list is walked may call them. The application owns the one
// object, `agui::gui`, and the elements in it. Main thread only. Unsynced.
#pragma once

#include "Interface/Input/InputHandler.h"

#include <SDL2/SDL_events.h>

#include <list>

namespace agui {

class GuiElement;

class Gui {
public:
	/// Registers the toolkit's handler with the input handler.
	Gui();
	/// Clean; the elements still listed are not deleted here.
	~Gui();
	Gui(const Gui&) = delete;
	Gui& operator=(const Gui&) = delete;

	/// Queued until Clean: background elements stay at the back, the others go to the front.
	void AddElement(GuiElement* element, bool asBackground = false);
	/// Queued until Clean, which deletes the element; ignored for an element not listed yet.
	void RmElement(GuiElement* element);
	/// As RmElement, and an element still waiting to be added is dropped from that
	/// queue and deleted at Clean too: what the menus use to close their windows, since
	/// several events may arrive between two Cleans.
	void DiscardElement(GuiElement* element);
	/// Applies the queued additions, then the removals (with those the deleted elements queue).
	void Clean();
	/// Clean, then every element from the back to the front.
	void Draw();
	/// Offers the event to the elements front first; the first non-background
	/// one that takes it is raised. Always false: later handlers see every event.
	bool HandleEvent(const SDL_Event& event);
	/// Whether the element is the frontmost one under the pixel.
	bool MouseOverElement(const GuiElement* element, int x, int y) const;
	/// Lists the queued additions, then queues the removal of every element (the application's shutdown).
	void RmAllElements();
	/// The listed elements, front first.
	std::size_t NumElements() const { return elements.size(); }

	/// The view in pixels; callable before the object exists.
	static void UpdateScreenGeometry(int width, int height, int offsetX, int offsetY);

private:
	struct GuiItem {
		GuiElement* element;
		bool asBackground;
	};
	bool IsQueuedForRemoval(const GuiElement* element) const;

	InputHandlerToken inputHandle;
	std::list<GuiItem> elements;
	std::list<GuiItem> toBeRemoved;
	std::list<GuiItem> toBeAdded;
	/// Never listed, so deleted by Clean without a look at `elements`.
	std::list<GuiElement*> toBeDiscarded;
};

/// Null until the application's start-up makes it and again once its shutdown reaches the toolkit.
extern Gui* gui;

} // namespace agui
