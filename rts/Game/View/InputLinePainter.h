// Draws the chat and label input line in the window with the game's font: the
// caret block in plain colour, then the text over it in one batch of the font.
// The clock is given, so that a test can hold the caret's pulse still. Main
// thread, inside the screen pass. Unsynced.
#pragma once

#include "Game/GameControllerTextInput.h"

#include <functional>

class CglFont;

class CInputLinePainter final : public GameControllerTextInput::IPainter {
public:
	CInputLinePainter(CglFont& font, std::function<float()> clockMs) : font(font), clockMs(std::move(clockMs)) {}

	int GetSize() const override;
	float GetTextWidth(const std::string& text) const override;
	float GetCharacterWidth(char32_t c) const override;
	float GetLineHeight() const override;
	void FillBlock(const GameControllerTextInput::SCaret& block, const float4& color) override;
	void PrintText(const std::string& text, float x, float y, float size, const float4& color) override;
	float ClockMs() const override { return clockMs(); }

private:
	CglFont& font;
	std::function<float()> clockMs;
};
