/*
 * Builds a column of buttons whose handlers store the picked opponent and level as strings and
 * show them in the text lines above the rows. The owner reads both back when StartClicked fires.
 * The panel starts no match itself.
 */
#include "Interface/Menu/GameOptionsPanel.h"

#include "Interface/Menu/agui/Button.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/Layout.h"
#include "Interface/Menu/agui/TextElement.h"
#include "System/Log/ILog.h"

GameOptionsPanel::GameOptionsPanel(const std::vector<std::string>& skirmishAIs,
                                   const std::vector<OptionListItem>& levels)
{
	// Without a toolkit the panel is still built, but nothing owns it.
	if (agui::gui != nullptr)
		agui::gui->AddElement(this);
	// Above the chooser's three rows, beside the button column.
	SetPos(0.5f, 0.45f);
	SetSize(0.4f, 0.3f);

	auto* column = new agui::VerticalLayout(this);
	column->borderWidth = 1.2f;
	opponentText = new agui::TextElement("", column);
	auto* opponents = new agui::HorizontalLayout(column);
	auto* scripted = new agui::Button(Scripted, opponents);
	scripted->Clicked = [this] { ChooseOpponent(""); };
	for (const std::string& ai : skirmishAIs) {
		auto* button = new agui::Button(ai, opponents);
		// The name is captured by value because the button outlives the constructor's argument.
		button->Clicked = [this, ai] { ChooseOpponent(ai); };
	}
	if (!levels.empty()) {
		levelText = new agui::TextElement("", column);
		auto* row = new agui::HorizontalLayout(column);
		for (const OptionListItem& item : levels) {
			auto* button = new agui::Button(item.name.empty() ? item.key : item.name, row);
			button->Clicked = [this, item] { ChooseLevel(item); };
		}
	}
	auto* start = new agui::Button("Start", column);
	start->Clicked = [this] {
		if (StartClicked)
			StartClicked();
	};
	GeometryChange();

	// The first choices are set directly, not through the Choose methods, so the log holds only
	// later picks.
	opponentText->SetText(std::string("Opponent: ") + Scripted);
	if (!levels.empty()) {
		// The gentlest level first: the one a newcomer starts with.
		level = levels.front().key;
		levelText->SetText("Level: " + (levels.front().name.empty() ? level : levels.front().name));
	}
}

void GameOptionsPanel::ChooseOpponent(const std::string& shortName)
{
	opponent = shortName;
	opponentText->SetText(std::string("Opponent: ") + (opponent.empty() ? Scripted : opponent));
	LOG_L(L_NOTICE, "[SelectMenu] opponent: %s", opponent.empty() ? Scripted : opponent.c_str());
}

void GameOptionsPanel::ChooseLevel(const OptionListItem& item)
{
	// levelText exists only if the constructor was given levels; without them the level stays
	// empty.
	if (levelText == nullptr)
		return;
	// The key is kept for the script, while the label prefers the name and falls back to the key.
	level = item.key;
	levelText->SetText("Level: " + (item.name.empty() ? item.key : item.name));
	LOG_L(L_NOTICE, "[SelectMenu] level: %s", level.c_str());
}
