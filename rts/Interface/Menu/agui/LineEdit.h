// A one-line text field of the start menu's toolkit: typed UTF-8 text goes in
// at a byte cursor while the field has the focus, with the usual editing keys,
// an optional hidden display and a pulsing cursor block. Main thread only.
// Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

#include <functional>
#include <string>

namespace agui {

class LineEdit : public GuiElement {
public:
	explicit LineEdit(GuiElement* parent = nullptr) : GuiElement(parent) {}

	void SetFocus(bool focus) { hasFocus = focus; }
	bool HasFocus() const { return hasFocus; }
	/// One asterisk per byte of the content is shown instead.
	void SetCrypt(bool crypt_) { crypt = crypt_; }
	/// Without moveCursor the cursor stays, brought within the new text.
	void SetContent(const std::string& text, bool moveCursor = true);
	const std::string& GetContent() const { return content; }
	unsigned GetCursorPos() const { return cursorPos; }
	/// What is shown: the content, or as many asterisks.
	std::string ShownText() const;

	/// Run on Return.
	std::function<void()> DefaultAction;

protected:
	void DrawSelf() override;
	bool HandleEventSelf(const SDL_Event& event) override;

private:
	bool KeyDown(SDL_Keycode key);
	void DrawCursor(float yc, float opacity) const;

	bool hasFocus = false;
	bool crypt = false;
	std::string content;
	/// A byte offset, never past the content's end.
	unsigned cursorPos = 0;
};

} // namespace agui
