// The strip that shows the local team's metal and energy: stored against
// capacity with the share level marked, income, demand and what was given
// away. A press on a bar sets that resource's share level through the server;
// a press elsewhere in the strip drags it. The view world owns the one bar, made
// with the game's interface and deleted with it. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "System/Rectangle.h"

#include <functional>
#include <string>

/// What the bar reads from the command menu above it: whether its texts are outlined. The
/// view world that makes the bar hands it the menu it made; without it they are plain.
struct SResourceBarHooks {
	std::function<bool()> outlineFont = [] { return false; };
};

/// A number in at most about five characters: "0", "9.5", "9999", "12k", "12M".
std::string FloatToSmallString(float value);

class CResourceBar : public CInputReceiver {
public:
	explicit CResourceBar(const SResourceBarHooks& hooks = {});

	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int x, int y) override;

	const TRectangle<float>& GetBox() const { return box; }
	const TRectangle<float>& GetMetalBarBox() const { return metalBarBox; }
	const TRectangle<float>& GetEnergyBarBox() const { return energyBarBox; }
	bool IsDragging() const { return dragging; }

	/// The "ResBar" action sets it.
	bool enabled = true;

private:
	SResourceBarHooks hooks;
	/// View fractions, y up from the view's bottom.
	TRectangle<float> box;
	/// Relative to (box.x1, box.y1).
	TRectangle<float> metalBarBox;
	TRectangle<float> energyBarBox;
	bool dragging = false;
};
