// A movable window of the start menu's toolkit: a title bar, an opaque black body
// that its one content child fills, Escape asking the owner to close it, and a drag
// by the title bar that moves it with its contents at half opacity. Main
// thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

#include <functional>
#include <string>

namespace agui {

class Window : public GuiElement {
public:
	explicit Window(const std::string& title = "", GuiElement* parent = nullptr);

	/// The child fills the area below the title bar, as the window is now.
	void AddChild(GuiElement* child) override;
	/// Halved while dragged.
	float Opacity() const override;

	const std::string& GetTitle() const { return title; }
	bool IsDragging() const { return dragging; }

	/// Set by the owner; run on Escape.
	std::function<void()> WantClose;

protected:
	void DrawSelf() override;
	bool HandleEventSelf(const SDL_Event& event) override;

	std::string title;
	bool dragging = false;
	float titleHeight = 0.05f;
};

} // namespace agui
