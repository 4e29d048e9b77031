/*
 * Lets Lua act as the keyboard and mouse. Emulated keys are marked in KeyInput, emulated buttons
 * in the mouse handler, and the matching press or release goes to the active controller or the
 * mouse handler. A key the user really holds is marked without an event, so the controller doesn't
 * hear it twice. ClearEmulatedInput undoes all marks and, on request, sends the releases.
 */
#include "Interface/Lua/LuaDebugExtra.h"

#include "Interface/GameController.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/KeySet.h"
#include "Interface/UI/MouseHandler.h"
#include "Records/Keys/SDL1_keysym.h"
#include "Records/Keys/ScanCodes.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaUtils.h"
#include "System/InstalledHooks.h"

#include <vector>

namespace {
int ScanCodeOf(int keyCode)
{
	const KeyInput::IKeyboard* keyboard = KeyInput::GetKeyboard();
	return (keyboard != nullptr) ? keyboard->GetScancodeFromKey(keyCode) : 0;
}

/// Whether the user holds the key on the real keyboard.
bool IsPhysicallyHeld(int scanCode)
{
	// Without a keyboard, or for a scan code outside the state array, the key counts as not held.
	const KeyInput::IKeyboard* keyboard = KeyInput::GetKeyboard();
	if (keyboard == nullptr || scanCode < 0)
		return false;
	const std::vector<bool> state = keyboard->GetState();
	return static_cast<size_t>(scanCode) < state.size() && state[static_cast<size_t>(scanCode)];
}

void RefreshKeys()
{
	// The bindings' fake meta key, read where they keep it: a program without bindings has none.
	KeyInput::Update(KeySetSettings().fakeMetaKey);
}

void EmulateKey(lua_State* L, bool press)
{
	if (activeController == nullptr)
		return;
	// A non-integer argument raises a Lua error here; a key that translates to 0 is ignored
	// silently.
	const int key = SDL12_keysyms(static_cast<int>(luaL_checkinteger(L, 1)));
	if (key == 0)
		return;
	const int scanCode = ScanCodeOf(key);
	const int normKey = CKeyCodes::GetNormalizedSymbol(key);
	const int normScan = CScanCodes::GetNormalizedSymbol(scanCode);
	// a key the user holds is only marked: its events are the keyboard's
	if (IsPhysicallyHeld(scanCode)) {
		KeyInput::SetKeyEmulated(key, press);
		RefreshKeys();
		return;
	}
	// The old mark has to be read before it is replaced, because only a change sends an event: a
	// second press in a row, or a release without a press, reaches the controller not at all.
	const bool wasEmulated = KeyInput::IsKeyEmulated(key);
	KeyInput::SetKeyEmulated(key, press);
	// The snapshot is refreshed before the controller is called, so its key handling already sees
	// the new state.
	RefreshKeys();
	if (press && !wasEmulated)
		activeController->KeyPressed(normKey, normScan, false);
	else if (!press && wasEmulated)
		activeController->KeyReleased(normKey, normScan);
}

int EmulateKeyPress(lua_State* L)
{
	EmulateKey(L, true);
	return 0;
}

int EmulateKeyRelease(lua_State* L)
{
	EmulateKey(L, false);
	return 0;
}

void EmulateButton(lua_State* L, bool press)
{
	if (mouse == nullptr)
		return;
	const lua_Integer button = luaL_checkinteger(L, 1);
	// The range is tested on the wide Lua integer, before the cast, so a huge number can't wrap
	// round to a valid button.
	if (button >= 1 && button <= CMouseHandler::NumButtons)
		mouse->SetButtonEmulated(static_cast<int>(button), press);
}

int EmulateMousePress(lua_State* L)
{
	EmulateButton(L, true);
	return 0;
}

int EmulateMouseRelease(lua_State* L)
{
	EmulateButton(L, false);
	return 0;
}

int EmulateMouseMove(lua_State* L)
{
	// The hook stays null in a program that has no mouse input, and the call then does nothing.
	const auto setPos = InstalledHooks<SDebugMouseInputHooks>().setPos;
	if (mouse == nullptr || setPos == nullptr)
		return 0;
	const int x = static_cast<int>(luaL_checkinteger(L, 1));
	const int y = static_cast<int>(luaL_checkinteger(L, 2));
	// Lua counts rows from the bottom of the view, the window from the top
	const int windowY = InstalledHooks<SLuaViewHooks>().geometry().viewSizeY - y - 1;
	int lastX = 0;
	int lastY = 0;
	if (!setPos(x, windowY, lastX, lastY))
		return 0;
	// The movement is the new position minus the recorded one. In a view 1080 high, Lua's y = 100
	// gives windowY = 979; with 1000 recorded before, the vertical movement is -21.
	mouse->MouseMove(x, windowY, x - lastX, windowY - lastY);
	return 0;
}

int EmulateMouseWheel(lua_State* L)
{
	if (mouse == nullptr)
		return 0;
	// This call is for the check alone: it raises a Lua error for a non-number, which the plain
	// conversion below would read as 0.
	luaL_checknumber(L, 1);
	mouse->MouseWheel(lua_tofloat(L, 1));
	return 0;
}

int ClearEmulatedInputLua(lua_State*)
{
	LuaDebugExtra::ClearEmulatedInput(true);
	return 0;
}

// Initialising this constant registers the filler during static initialisation, without a call
// from elsewhere.
const bool debugSlotFilled = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::DebugExtra, LuaDebugExtra::PushEntries);
	return true;
}();
} // namespace

namespace LuaDebugExtra {
bool PushEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "emulateKeyPress", EmulateKeyPress);
	LuaPushNamedCFunc(L, "emulateKeyRelease", EmulateKeyRelease);
	LuaPushNamedCFunc(L, "emulateMousePress", EmulateMousePress);
	LuaPushNamedCFunc(L, "emulateMouseRelease", EmulateMouseRelease);
	LuaPushNamedCFunc(L, "emulateMouseMove", EmulateMouseMove);
	LuaPushNamedCFunc(L, "emulateMouseWheel", EmulateMouseWheel);
	LuaPushNamedCFunc(L, "clearEmulatedInput", ClearEmulatedInputLua);
	return true;
}

void ClearEmulatedInput(bool sendEvents)
{
	// The copy must be taken before the marks are cleared, as it is the only list left for sending
	// the releases.
	const std::set<int> keys = KeyInput::GetEmulatedKeys();
	KeyInput::ClearEmulatedKeys();
	RefreshKeys();
	// The silent path drops the button marks in one call and leaves the controller alone.
	if (!sendEvents) {
		if (mouse != nullptr)
			mouse->ClearEmulatedButtons();
		return;
	}
	if (activeController != nullptr) {
		// std::set iterates in ascending key-code order
		for (const int key : keys) {
			const int scanCode = ScanCodeOf(key);
			// The user still has this key down, so its release will come from the real keyboard.
			if (IsPhysicallyHeld(scanCode))
				continue;
			activeController->KeyReleased(CKeyCodes::GetNormalizedSymbol(key),
			                              CScanCodes::GetNormalizedSymbol(scanCode));
		}
	}
	if (mouse == nullptr)
		return;
	// Buttons go through SetButtonEmulated one by one, the path Lua's own release takes.
	for (int button = 1; button <= CMouseHandler::NumButtons; ++button) {
		if (mouse->IsButtonEmulated(button))
			mouse->SetButtonEmulated(button, false);
	}
}
} // namespace LuaDebugExtra
