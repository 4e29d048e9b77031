// The panel that prints the tooltip of whatever is under the mouse. The view
// world owns the one panel, made while the game loads its interface and deleted
// when the interface goes; it sits at the front of the receiver list. Main
// thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"

#include <string>

/// Where the panel reads the current tooltip: the game view that makes the panel hands it the
/// mouse handler's. Without it the text is empty.
struct STooltipConsoleHooks {
	std::string (*currentTooltip)() = [] { return std::string(); };
};

class CTooltipConsole : public CInputReceiver {
public:
	/// Reads "TooltipGeometry" and "TooltipOutlineFont".
	explicit CTooltipConsole(const STooltipConsoleHooks& hooks = {});

	bool IsAbove(int x, int y) override;
	void Draw() override;
	/// None of its own: it is drawn over the command menu's lowest row, and the menu's
	/// tooltips there must still be found behind it.
	std::string GetTooltip(int x, int y) override { return (void)x, (void)y, std::string(); }

	float GetX() const { return x; }
	float GetY() const { return y; }
	float GetW() const { return w; }
	float GetH() const { return h; }
	bool UsesOutlineFont() const { return outlineFont; }

	/// Whether the panel is drawn and hit-tested; the "ToolTip" action sets it.
	bool enabled = true;

private:
	/// View fractions: left edge, bottom edge (from the bottom), width, height.
	float x = 0.0f;
	float y = 0.0f;
	float w = 0.0f;
	float h = 0.0f;
	/// Outlined text and no background box.
	bool outlineFont = false;
	STooltipConsoleHooks hooks;
};
