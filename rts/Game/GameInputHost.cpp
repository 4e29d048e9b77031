/*
 * Hands the key receiver's questions on to the game view, the input line, the event bus or the
 * game and returns their answers unchanged. It remembers nothing between calls, so the order in
 * which the layers are asked is up to the caller. Only the key count changes data here, in the
 * local player's statistics.
 */
#include "Game/GameInputHost.h"

#include "Game/Game.h"
#include "Game/GameControllerTextInput.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"

bool CGameInputHost::DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	return GameView().DocumentsKeyPressed(keyCode, scanCode, isRepeat);
}

bool CGameInputHost::DocumentsKeyReleased(int keyCode, int scanCode)
{
	return GameView().DocumentsKeyReleased(keyCode, scanCode);
}

bool CGameInputHost::TextInputKeyPressed(int keyCode, int scanCode, const std::vector<Action>& actions)
{
	return gameTextInput.ConsumePressedKey(keyCode, scanCode, actions);
}

bool CGameInputHost::TextInputKeyReleased(int keyCode, int scanCode)
{
	return gameTextInput.ConsumeReleasedKey(keyCode, scanCode);
}

// What Lua's own input receiver does with a key; it lives with the window, the
// event bus is where the handles see the key.
bool CGameInputHost::LuaKeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	return eventHandler.KeyPress(keyCode, scanCode, isRepeat);
}

bool CGameInputHost::LuaKeyReleased(int keyCode, int scanCode)
{
	return eventHandler.KeyRelease(keyCode, scanCode);
}

bool CGameInputHost::ActionPressed(const Action& action, bool isRepeat)
{
	return game.ActionPressed(action, isRepeat);
}

bool CGameInputHost::ActionReleased(const Action& action)
{
	return game.ActionReleased(action);
}

// An empty optional is passed on as it came, so the caller can tell it from false.
std::optional<bool> CGameInputHost::LuaUIGotChatMsg(const std::string& line)
{
	return GameView().UIChatMessage(line);
}

std::optional<bool> CGameInputHost::LuaMenuGotChatMsg(const std::string& line)
{
	return GameView().MenuChatAction(line);
}

void CGameInputHost::CountKeyPress()
{
	// GameEnd sets the game-over flag before it sends and records these statistics, so later keys
	// leave the count alone. The null test must precede the read of myPlayerNum below.
	if (game.IsGameOver() || gu == nullptr)
		return;
	if (CPlayer* player = playerHandler.Player(gu->myPlayerNum); player != nullptr)
		++player->currentStats.keyPresses;
}

tarnel_time CGameInputHost::Now()
{
	return tarnel_time::GetTime();
}
