// The select menu's panel for the game's match: who plays the opponent (the
// game's scripted one or an installed skirmish AI), the game's levels, and the
// "Start" button. It adds itself to the toolkit, which owns it; the menu makes
// a new one whenever the chosen game changes. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"
#include "System/Option.h"

#include <functional>
#include <string>
#include <vector>

namespace agui {
class TextElement;
}

class GameOptionsPanel : public agui::GuiElement {
public:
	/// The label of the game's own scripted opponent among the opponents.
	static constexpr const char* Scripted = "Scripted";

	/// `skirmishAIs` are short names; `levels` may be empty (no level row).
	GameOptionsPanel(const std::vector<std::string>& skirmishAIs, const std::vector<OptionListItem>& levels);

	/// The opponent and level offered first are chosen until the user picks others.
	void ChooseOpponent(const std::string& shortName);
	void ChooseLevel(const OptionListItem& level);

	/// A skirmish AI's short name; empty for the scripted opponent.
	const std::string& GetOpponent() const { return opponent; }
	/// The chosen level's key; empty when the game has no levels.
	const std::string& GetLevel() const { return level; }

	std::function<void()> StartClicked;

private:
	agui::TextElement* opponentText = nullptr;
	agui::TextElement* levelText = nullptr;
	std::string opponent;
	std::string level;
};
