// The running game's key receiver: extends the two timed key chains (key codes
// and scan codes) with every press, looks up the bound actions and offers the
// key to the interface layers (the UI documents, the input line, LuaUI, the
// receiver list) before the actions run. Mouse buttons are keys here too. The
// game owns it and answers for the layers it calls through IGameInputHost.
// Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Records/Keys/KeySet.h"
#include "Net/Protocol/Action.h"

#include <optional>
#include <string>
#include <vector>

/// What the game input receiver asks of the game and the layers above it.
class IGameInputHost {
public:
	virtual ~IGameInputHost() = default;

	virtual bool DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat) = 0;
	virtual bool DocumentsKeyReleased(int keyCode, int scanCode) = 0;
	/// The input line; it gets the key's actions to run its edit commands from.
	virtual bool TextInputKeyPressed(int keyCode, int scanCode, const std::vector<Action>& actions) = 0;
	virtual bool TextInputKeyReleased(int keyCode, int scanCode) = 0;
	virtual bool LuaKeyPressed(int keyCode, int scanCode, bool isRepeat) = 0;
	virtual bool LuaKeyReleased(int keyCode, int scanCode) = 0;
	/// CGame::ActionPressed and CGame::ActionReleased.
	virtual bool ActionPressed(const Action& action, bool isRepeat) = 0;
	virtual bool ActionReleased(const Action& action) = 0;
	/// The raw line as chat to LuaUI, then to the Lua menu; nullopt when that handle is absent.
	virtual std::optional<bool> LuaUIGotChatMsg(const std::string& line) = 0;
	virtual std::optional<bool> LuaMenuGotChatMsg(const std::string& line) = 0;
	/// Counts a key press in the local player's statistics unless the game is over.
	virtual void CountKeyPress() = 0;
	virtual tarnel_time Now() = 0;
};

class CGameInputReceiver : public CInputReceiver {
public:
	explicit CGameInputReceiver(IGameInputHost& host) : CInputReceiver(UNLISTED), host(host) {}

	/// True only when a bound action (or the Lua chat fallback) took the key.
	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	/// Always false.
	bool KeyReleased(int keyCode, int scanCode) override;
	bool MousePress(int x, int y, int button) override;
	void MouseRelease(int x, int y, int button) override;

	bool TryOnPressActions(bool isRepeat);
	/// The actions of the last key or button event.
	const std::vector<Action>& GetLastActionList() const { return lastActionList; }
	const CTimedKeyChain& GetCodeChain() const { return codeChain; }
	const CTimedKeyChain& GetScanChain() const { return scanChain; }

private:
	void PushKeys(int keyCode, int scanCode, bool isRepeat);

	IGameInputHost& host;
	std::vector<Action> lastActionList;
	CTimedKeyChain codeChain;
	CTimedKeyChain scanChain;
};
