// A push button of the start menu's toolkit: highlighted while the mouse is
// over it in the frontmost element, pressed by the left button and clicked by
// its release over it; moving off cancels the press. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

#include <functional>
#include <string>

namespace agui {

class Button : public GuiElement {
public:
	explicit Button(const std::string& label = "", GuiElement* parent = nullptr);

	/// Replaces the label and returns the button to idle.
	void Label(const std::string& label);
	const std::string& GetLabel() const { return label; }
	bool IsHovered() const { return hovered; }
	bool IsClicked() const { return clicked; }

	std::function<void()> Clicked;

protected:
	void DrawSelf() override;
	bool HandleEventSelf(const SDL_Event& event) override;

private:
	bool IsFrontmostAt(int x, int y) const;

	bool hovered = false;
	bool clicked = false;
	std::string label;
};

} // namespace agui
