/*
 * Turns key and mouse button events into bound actions. A press extends both chains and is looked
 * up against the whole chain, while a release is looked up by its single key or button. Key events
 * pass through the interface layers first and stop at the first that takes them; mouse buttons go
 * straight to the actions. `lastActionList` carries the result of the lookup to the steps that run
 * it.
 */
#include "Interface/UI/GameInputReceiver.h"

#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"

void CGameInputReceiver::PushKeys(int keyCode, int scanCode, bool isRepeat)
{
	const CKeySet codeKey(keyCode, CKeySet::KeyCodeType);
	const CKeySet scanKey(scanCode, CKeySet::ScanCodeType);
	codeChain.push_back(codeKey, host.Now(), isRepeat);
	scanChain.push_back(scanKey, host.Now(), isRepeat);
	lastActionList = keyBindings.GetActionList(codeChain, scanChain);
}

bool CGameInputReceiver::KeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	if (!isRepeat)
		host.CountKeyPress();
	// The chains and the action list follow the keyboard whoever takes the key.
	PushKeys(keyCode, scanCode, isRepeat);

	// The text input is handed `lastActionList`, so the chains must be pushed before this point.
	if (host.DocumentsKeyPressed(keyCode, scanCode, isRepeat))
		return false;
	if (host.TextInputKeyPressed(keyCode, scanCode, lastActionList))
		return false;
	if (host.LuaKeyPressed(keyCode, scanCode, isRepeat))
		return false;
	// By index: a receiver may close itself (emptying its slot) while it handles the key.
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	for (size_t i = 0; i < receivers.size(); ++i) {
		CInputReceiver* receiver = receivers[i];
		if (receiver != nullptr && receiver->KeyPressed(keyCode, scanCode, isRepeat))
			return false;
	}
	return TryOnPressActions(isRepeat);
}

bool CGameInputReceiver::TryOnPressActions(bool isRepeat)
{
	// A copy: an action may press a button ("mouse2"), which replaces the list.
	const std::vector<Action> actions = lastActionList;
	if (actions.empty())
		return false;
	for (const Action& action : actions) {
		if (host.ActionPressed(action, isRepeat))
			return true;
	}
	bool taken = false;
	// Reached only when no action was accepted. Each raw line goes to LuaUI and then to the menu,
	// even after one has taken it; an absent handle is skipped at its first line. With LuaUI
	// absent and the menu taking the second of two lines, the result is true.
	for (const auto& chat : {&IGameInputHost::LuaUIGotChatMsg, &IGameInputHost::LuaMenuGotChatMsg}) {
		for (const Action& action : actions) {
			const std::optional<bool> result = (host.*chat)(action.rawline);
			if (!result.has_value())
				break;
			taken |= *result;
		}
	}
	return taken;
}

bool CGameInputReceiver::KeyReleased(int keyCode, int scanCode)
{
	if (host.DocumentsKeyReleased(keyCode, scanCode))
		return false;
	if (host.TextInputKeyReleased(keyCode, scanCode))
		return false;
	// Looked up only once the documents and text input have passed on the release; if either takes
	// it, the list keeps its earlier actions.
	lastActionList = keyBindings.GetActionList(keyCode, scanCode);
	if (host.LuaKeyReleased(keyCode, scanCode))
		return false;
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	for (size_t i = 0; i < receivers.size(); ++i) {
		CInputReceiver* receiver = receivers[i];
		if (receiver != nullptr && receiver->KeyReleased(keyCode, scanCode))
			return false;
	}
	// Copied because a handler that leads to another key or button event would replace the list
	// during the loop.
	const std::vector<Action> actions = lastActionList;
	for (const Action& action : actions) {
		if (host.ActionReleased(action))
			break;
	}
	return false;
}

bool CGameInputReceiver::MousePress(int /*x*/, int /*y*/, int button)
{
	// The button becomes a symbol in both key sets, so it can be part of a chain with ordinary
	// keys.
	const CKeySet codeKey(CKeyCodes::GetMouseButtonSymbol(button), CKeySet::KeyCodeType);
	const CKeySet scanKey(CScanCodes::GetMouseButtonSymbol(button), CKeySet::ScanCodeType);
	codeChain.push_back(codeKey, host.Now(), false);
	scanChain.push_back(scanKey, host.Now(), false);
	lastActionList = keyBindings.GetActionList(codeChain, scanChain);
	return TryOnPressActions(false);
}

void CGameInputReceiver::MouseRelease(int /*x*/, int /*y*/, int button)
{
	lastActionList =
	    keyBindings.GetActionList(CKeyCodes::GetMouseButtonSymbol(button), CScanCodes::GetMouseButtonSymbol(button));
	const std::vector<Action> actions = lastActionList;
	for (const Action& action : actions) {
		if (host.ActionReleased(action))
			break;
	}
}
