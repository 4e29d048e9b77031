// A static text of the start menu's toolkit, word-wrapped into its box and
// centred there. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

#include <string>

namespace agui {

class TextElement : public GuiElement {
public:
	explicit TextElement(const std::string& text = "", GuiElement* parent = nullptr);

	void SetText(const std::string& text);
	const std::string& GetText() const { return text; }

protected:
	void DrawSelf() override;

private:
	std::string text;
};

} // namespace agui
