// What the running game's key receiver asks of the game: the layers a key is
// offered to before its bound actions (the interface's documents through the
// view, the input line, Lua through the event bus), the actions themselves and
// the local player's key statistic. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/GameInputReceiver.h"

class CGame;

class CGameInputHost final : public IGameInputHost {
public:
	explicit CGameInputHost(CGame& game) : game(game) {}

	bool DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool DocumentsKeyReleased(int keyCode, int scanCode) override;
	bool TextInputKeyPressed(int keyCode, int scanCode, const std::vector<Action>& actions) override;
	bool TextInputKeyReleased(int keyCode, int scanCode) override;
	bool LuaKeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool LuaKeyReleased(int keyCode, int scanCode) override;
	bool ActionPressed(const Action& action, bool isRepeat) override;
	bool ActionReleased(const Action& action) override;
	std::optional<bool> LuaUIGotChatMsg(const std::string& line) override;
	std::optional<bool> LuaMenuGotChatMsg(const std::string& line) override;
	void CountKeyPress() override;
	tarnel_time Now() override;

private:
	CGame& game;
};
