// The window, mouse, keyboard and clipboard functions of the unsynced API: the
// window's geometry and state through the window owner, the cursor and pointer
// through the mouse handler, the minimap's rotation and rectangle, key and scan
// names, held keys and the key bindings. Lua's screen coordinates count y upwards
// from the bottom of the view; Lua's key codes are the older key numbering. They
// reach the interface and the game, so they live with the program shell, whose
// windowed library links them.
#include "Game/Game.h"
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/KeySet.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseCursor.h"
#include "Interface/UI/MouseHandler.h"
#include "Records/Keys/SDL1_keysym.h"
#include "Records/Keys/ScanCodes.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// A quarter turn in radians. The minimap's rotation options are numbered in quarter turns, so
// option 2 stands for about 3.1416.
constexpr float HalfPi = 1.5707964f;
// Beyond any screen, and far from the ends of an int the handler adds its offsets to.
constexpr std::int64_t MaxPixel = 1 << 24;

// Falls back to 0 without a window owner, so the y flips that use it still compute a number and
// need no test of their own.
int ViewSizeY()
{
	return (globalRendering != nullptr) ? globalRendering->viewSizeY : 0;
}

// The view's left edge in the engine's x. GetMouseState subtracts it to give Lua an x relative to
// the view, and IsAboveMiniMap adds it to go the other way.
int ViewPosX()
{
	return (globalRendering != nullptr) ? globalRendering->viewPosX : 0;
}

void PushText(lua_State* L, const std::string& text)
{
	lua_pushlstring(L, text.data(), text.size());
}

// Tests both pointers, so a caller that puts it first in an && chain may use globalRendering and
// its window in the rest of the chain.
bool HasWindow()
{
	return globalRendering != nullptr && globalRendering->sdlWindow != nullptr;
}

// Turns the outcome of an action into the one boolean Lua gets. The action is an argument of the
// call and has already run by then, for a synced caller too. Such a caller reads false whatever
// happened, since the outcome can differ between machines and must not steer synced code.
int AnswerForCaller(lua_State* L, bool ok)
{
	lua_pushboolean(L, ok && !luaContextData::Get(L)->synced);
	return 1;
}

// Left out, the argument counts as false and the hot spot is the cursor's centre; only true moves
// it to the top left corner.
CMouseCursor::HotSpot HotSpotArgument(lua_State* L, int index, const char* caller)
{
	return luaL_TarnelOpt<bool>(L, index, false, caller) ? CMouseCursor::TopLeft : CMouseCursor::Center;
}

// Leaves one table on the stack with two entries for each held key, one under its number and one
// under its name, so Lua can look it up either way.
void PushKeyState(lua_State* L, const std::vector<KeyInput::KeyState>& pressed, bool scans)
{
	lua_newtable(L);
	for (const auto& [code, isPressed] : pressed) {
		// A released key gets no entry, so looking it up gives nil, not false.
		if (!isPressed)
			continue;
		// Key codes are translated to Lua's numbering on the way out; scan codes have a single
		// numbering and pass unchanged.
		lua_pushinteger(L, scans ? code : SDL21_keysyms(code));
		lua_pushboolean(L, true);
		lua_rawset(L, -3);
		// The name is looked up with the untranslated code, because the name tables know the
		// program's codes and not the number just pushed.
		const std::string name = scans ? scanCodes.GetName(code) : keyCodes.GetName(code);
		lua_pushlstring(L, name.data(), name.size());
		lua_pushboolean(L, true);
		lua_rawset(L, -3);
	}
}

// Leaves a list on the stack in the order of the actions. A command "foo" with the extra "bar"
// becomes a table with foo = "bar", command = "foo", extra = "bar" and its boundWith text.
void PushActions(lua_State* L, const CKeyBindings::ActionList& actions)
{
	lua_createtable(L, static_cast<int>(actions.size()), 0);
	for (size_t i = 0; i < actions.size(); ++i) {
		const Action& a = actions[i];
		lua_createtable(L, 0, 4);
		// The command's own text is the key of this pair. It is set before the named fields, so a
		// command that happens to be called "extra" loses this pair to the field of that name.
		lua_pushlstring(L, a.command.data(), a.command.size());
		lua_pushlstring(L, a.extra.data(), a.extra.size());
		lua_rawset(L, -3);
		LuaPushNamedString(L, "command", a.command);
		LuaPushNamedString(L, "extra", a.extra);
		LuaPushNamedString(L, "boundWith", a.boundWith);
		// Lua lists start at 1, so action 0 goes to slot 1. This also takes the finished table off
		// the stack, leaving the list on top for the next round.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

// Holds the functions Lua calls; each returns how many values it left on the stack, and that
// number must match its pushes. Arguments are read before the test for a missing window owner,
// mouse handler or minimap, so a wrong argument raises the same error whether or not those exist.
class LuaUnsyncedWindow {
public:
	static int SetWindowGeometry(lua_State* L)
	{
		const int display = static_cast<int>(luaL_checkinteger(L, 1));
		const int x = static_cast<int>(luaL_checkinteger(L, 2));
		const int y = static_cast<int>(luaL_checkinteger(L, 3));
		const int w = static_cast<int>(luaL_checkinteger(L, 4));
		const int h = static_cast<int>(luaL_checkinteger(L, 5));
		// The type is checked first because lua_toboolean takes everything but nil and false as
		// true: a script that passes 0 for "not full screen" would otherwise get full screen.
		luaL_checktype(L, 6, LUA_TBOOLEAN);
		luaL_checktype(L, 7, LUA_TBOOLEAN);
		const bool fullscreen = lua_toboolean(L, 6) != 0;
		const bool borderless = lua_toboolean(L, 7) != 0;
		if (globalRendering == nullptr)
			return 0;
		// Lua counts displays from 1 and the helper from 0, so display 1 is passed as 0.
		const bool ok = globalRendering->SetWindowPosHelper(display - 1, x, y, w, h, fullscreen, borderless);
		// The window is this machine's: a synced caller is told nothing of it, not even a failure.
		if (!ok && !luaContextData::Get(L)->synced)
			luaL_error(L, "[%s] Invalid function parameters\n", "SetWindowGeometry");
		return 0;
	}

	static int SetWindowMinimized(lua_State* L)
	{
		// HasWindow must stay first: it guards the use of globalRendering behind it. False asks
		// for minimizing, true in the next function for maximizing.
		return AnswerForCaller(L, HasWindow() && globalRendering->SetWindowMinMaximized(false));
	}

	static int SetWindowMaximized(lua_State* L)
	{
		return AnswerForCaller(L, HasWindow() && globalRendering->SetWindowMinMaximized(true));
	}

	static int SetWMCaption(lua_State* L)
	{
		const std::string title = luaL_checksstring(L, 1);
		if (globalRendering != nullptr)
			globalRendering->SetWindowTitle(title);
		return 0;
	}

	static int SetClipboard(lua_State* L)
	{
		// The text is taken as a C string, so anything behind an embedded zero byte is not copied
		// to the clipboard.
		const std::string text = luaL_checkstring(L, 1);
		sdlCalls.SetClipboardText(text.c_str());
		return 0;
	}

	static int SDLSetTextInputRect(lua_State* L)
	{
		// The numbers go to SDL as given. Its window coordinates count y downwards from the top,
		// and nothing here flips them from Lua's upward y.
		SDL_Rect rect;
		rect.x = static_cast<int>(luaL_checkinteger(L, 1));
		rect.y = static_cast<int>(luaL_checkinteger(L, 2));
		rect.w = static_cast<int>(luaL_checkinteger(L, 3));
		rect.h = static_cast<int>(luaL_checkinteger(L, 4));
		sdlCalls.SetTextInputRect(&rect);
		return 0;
	}

	static int SDLStartTextInput(lua_State*)
	{
		sdlCalls.StartTextInput();
		return 0;
	}

	static int SDLStopTextInput(lua_State*)
	{
		sdlCalls.StopTextInput();
		return 0;
	}

	// Accepts any finite angle in radians and turns the map to the nearest quarter. Nothing
	// happens while canFlip is set. GetMiniMapRotation reads the result back as an angle from 0 up
	// to three quarter turns.
	static int SetMiniMapRotation(lua_State* L)
	{
		const float angle = lua_tofloat(L, 1);
		if (minimap == nullptr || minimap->canFlip != 0)
			return 0;
		// fmod keeps the sign of its input, so 4 is added and the remainder taken again to land in
		// 0 to 4. An angle of minus a quarter turn goes from -1 to 3, and five quarter turns
		// become 1.
		const float turns = std::fmod(std::fmod(angle / HalfPi, 4.0f) + 4.0f, 4.0f);
		// Rounding can reach 4, which is a full turn and no option of its own: 3.9 rounds to 4 and
		// the remainder makes it 0.
		const int index = static_cast<int>(std::round(turns)) % 4;
		minimap->SetRotation(static_cast<CMiniMap::RotationOptions>(index));
		return 0;
	}

	// Flips Lua's y into the engine's downward one: in a view 1080 pixels high, y 0 becomes 1079
	// and y 1079 becomes 0.
	static int WarpMouse(lua_State* L)
	{
		const int x = static_cast<int>(luaL_checkinteger(L, 1));
		const int y = static_cast<int>(luaL_checkinteger(L, 2));
		// Far outside the view in either direction is its edge, not a wrapped number.
		const std::int64_t engineY = std::int64_t(ViewSizeY()) - y - 1;
		// The flip is done in 64 bits because subtracting the lowest int would overflow one. The
		// clamp to 16777216 either way then makes the cast back to int lose nothing.
		const auto limit = [](std::int64_t v) {
			return static_cast<int>(std::clamp<std::int64_t>(v, -MaxPixel, MaxPixel));
		};
		if (mouse != nullptr)
			mouse->WarpMouse(limit(x), limit(engineY));
		return 0;
	}

	static int SetMouseCursor(lua_State* L)
	{
		const std::string name = luaL_checkstring(L, 1);
		const float scale = luaL_TarnelOpt<float>(L, 2, 1.0f, "SetMouseCursor");
		if (mouse != nullptr)
			mouse->ChangeCursor(name, scale);
		return 0;
	}

	static int AssignMouseCursor(lua_State* L)
	{
		const std::string cmdName = luaL_checkstring(L, 1);
		const std::string fileName = luaL_checkstring(L, 2);
		// Lua passes overwrite third and the hot spot fourth, while the mouse handler takes them
		// the other way round; keep the two orders apart when changing either.
		const bool overwrite = luaL_TarnelOpt<bool>(L, 3, true, "AssignMouseCursor");
		const CMouseCursor::HotSpot hotSpot = HotSpotArgument(L, 4, "AssignMouseCursor");
		return AnswerForCaller(L, mouse != nullptr && mouse->AssignMouseCursor(cmdName, fileName, hotSpot, overwrite));
	}

	static int ReplaceMouseCursor(lua_State* L)
	{
		const std::string oldName = luaL_checkstring(L, 1);
		const std::string newName = luaL_checkstring(L, 2);
		const CMouseCursor::HotSpot hotSpot = HotSpotArgument(L, 3, "ReplaceMouseCursor");
		return AnswerForCaller(L, mouse != nullptr && mouse->ReplaceMouseCursor(oldName, newName, hotSpot));
	}

	static int GetNumDisplays(lua_State* L)
	{
		lua_pushinteger(L, sdlCalls.GetNumVideoDisplays());
		return 1;
	}

	static int GetWindowGeometry(lua_State* L)
	{
		if (globalRendering == nullptr)
			return 0;
		const CGlobalRendering& gr = *globalRendering;
		// The last value turns the window's distance from the screen's top into one from its
		// bottom: on a screen 1080 high, a window 600 high and 100 below the top gives 380.
		for (const int v : {gr.winSizeX, gr.winSizeY, gr.winPosX, gr.screenSizeY - gr.winSizeY - gr.winPosY})
			lua_pushinteger(L, v);
		// The fixed count of 8 is the four numbers above plus the borders, so it relies on
		// winBorder having four entries.
		for (const int border : gr.winBorder)
			lua_pushinteger(L, border);
		return 8;
	}

	static int GetWindowDisplayMode(lua_State* L)
	{
		// SDL fills the mode only when the call succeeds, so its fields are read only after the
		// result has been tested.
		SDL_DisplayMode mode;
		if (!HasWindow() || sdlCalls.GetWindowDisplayMode(globalRendering->sdlWindow, &mode) != 0)
			return 0;
		lua_pushinteger(L, mode.w);
		lua_pushinteger(L, mode.h);
		// The depth counts the bits that carry colour, not the storage: a format with 24 such bits
		// may take 4 bytes a pixel.
		lua_pushinteger(L, SDL_BITSPERPIXEL(mode.format));
		lua_pushinteger(L, mode.refresh_rate);
		lua_pushstring(L, SDL_GetPixelFormatName(mode.format));
		return 5;
	}

	static int GetClipboard(lua_State* L)
	{
		char* text = sdlCalls.GetClipboardText();
		if (text == nullptr)
			return 0;
		// Lua copies the text, so SDL's buffer can be released right after. It belongs to the
		// caller and must go back through SDL's own free.
		lua_pushstring(L, text);
		sdlCalls.Free(text);
		return 1;
	}

	static int GetMiniMapGeometry(lua_State* L)
	{
		if (minimap == nullptr)
			return 0;
		// The rectangle goes out as the minimap keeps it, without taking off the view's offset
		// that IsAboveMiniMap adds to its arguments.
		lua_pushinteger(L, minimap->curPos.x);
		lua_pushinteger(L, minimap->curPos.y);
		lua_pushinteger(L, minimap->size.x);
		lua_pushinteger(L, minimap->size.y);
		lua_pushboolean(L, minimap->GetMinimized());
		lua_pushboolean(L, minimap->GetMaximized());
		return 6;
	}

	static int GetMiniMapRotation(lua_State* L)
	{
		if (minimap == nullptr)
			return 0;
		// The reverse of SetMiniMapRotation: option 3 gives about 4.712, also when it was set with
		// minus a quarter turn.
		lua_pushnumber(L, static_cast<float>(minimap->GetRotation()) * HalfPi);
		return 1;
	}

	// Answers false for a single screen and otherwise the side the minimap is on; without a
	// minimap there is no result at all.
	static int GetMiniMapDualScreen(lua_State* L)
	{
		if (minimap == nullptr)
			return 0;
		if (globalRendering == nullptr || !globalRendering->dualScreenMode)
			lua_pushboolean(L, false);
		else
			lua_pushstring(L, globalRendering->dualScreenMiniMapOnLeft ? "left" : "right");
		return 1;
	}

	static int IsAboveMiniMap(lua_State* L)
	{
		// Added in 64 bits, so a coordinate near the end of an int stays far outside instead of
		// wrapping into the map.
		const std::int64_t x = std::int64_t(luaL_checkinteger(L, 1)) + ViewPosX();
		const std::int64_t y =
		    std::int64_t(luaL_checkinteger(L, 2)) + ((globalRendering != nullptr) ? globalRendering->viewPosY : 0);
		// A minimized map or a hidden interface gives no result instead of false; a plain
		// condition in Lua treats both alike.
		if (minimap == nullptr || minimap->GetMinimized() || (game != nullptr && game->hideInterface))
			return 0;
		// The left and bottom edges belong to the map, the right and top ones do not: from 10 with
		// a width of 200, x 10 to 209 is inside and 210 is outside. A map of no size contains
		// nothing.
		const int2 pos = minimap->curPos;
		const int2 size = minimap->size;
		lua_pushboolean(L, x >= pos.x && x < std::int64_t(pos.x) + size.x && y >= pos.y &&
		                       y < std::int64_t(pos.y) + size.y);
		return 1;
	}

	static int GetMouseState(lua_State* L)
	{
		if (mouse == nullptr)
			return 0;
		// The engine's position becomes relative to the view, with y flipped: in a view 1080 high,
		// a lastY of 1079 reads as 0.
		lua_pushinteger(L, mouse->lastX - ViewPosX());
		lua_pushinteger(L, ViewSizeY() - mouse->lastY - 1);
		// The numbers are SDL's, so Lua gets left, middle and right in this order.
		lua_pushboolean(L, mouse->ButtonPressed(1));
		lua_pushboolean(L, mouse->ButtonPressed(2));
		lua_pushboolean(L, mouse->ButtonPressed(3));
		lua_pushboolean(L, mouse->outsideWindow);
		lua_pushboolean(L, mouse->scrollModeOn);
		return 7;
	}

	static int GetMouseCursor(lua_State* L)
	{
		if (mouse == nullptr)
			return 0;
		lua_pushlstring(L, mouse->currentCursorName.data(), mouse->currentCursorName.size());
		lua_pushnumber(L, mouse->cursorScale);
		return 2;
	}

	static int GetMouseStartPosition(lua_State* L)
	{
		const lua_Integer button = luaL_checkinteger(L, 1);
		// The button number indexes the handler's array directly, so the range must be tested
		// before the access below.
		if (mouse == nullptr || button < 1 || button > CMouseHandler::NumButtons)
			return 0;
		const MouseButtonState& b = mouse->buttons[button];
		// The press position is returned as stored, without the offset and flip GetMouseState
		// applies to the current one.
		lua_pushinteger(L, b.pressX);
		lua_pushinteger(L, b.pressY);
		for (const float v :
		     {b.pressCamPos.x, b.pressCamPos.y, b.pressCamPos.z, b.pressDir.x, b.pressDir.y, b.pressDir.z})
			lua_pushnumber(L, v);
		return 8;
	}

	// Answers one boolean per argument, in the order of the arguments. The count is taken first,
	// because every push raises the stack's top.
	static int GetMouseButtonsPressed(lua_State* L)
	{
		const int count = lua_gettop(L);
		if (count < 1)
			luaL_error(L, "Need to pass some button indexes.");
		// All arguments are checked before anything is pushed, so the second loop can read them
		// without checks.
		for (int i = 1; i <= count; ++i) {
			const lua_Integer button = luaL_checkinteger(L, i);
			if (button < 1)
				luaL_error(L, "%d: bad button index", static_cast<int>(button));
		}
		for (int i = 1; i <= count; ++i) {
			const lua_Integer button = lua_tointeger(L, i);
			// A number above the last button is answered with false, not an error. It is compared
			// at full width before the cast, so a huge number cannot shrink to a valid button.
			lua_pushboolean(L, mouse != nullptr && button <= CMouseHandler::NumButtons &&
			                       mouse->ButtonPressed(static_cast<int>(button)));
		}
		return count;
	}

	static int GetKeyState(lua_State* L)
	{
		// Lua's number is translated to the program's code before the lookup, the reverse of what
		// PushKeyState does on the way out.
		const int code = SDL12_keysyms(static_cast<int>(luaL_checkinteger(L, 1)));
		lua_pushboolean(L, KeyInput::IsKeyPressed(code));
		return 1;
	}

	static int GetModKeyState(lua_State* L)
	{
		// Scripts receive these by position, so the order alt, ctrl, gui, shift is part of the
		// interface.
		for (const int mask : {KeyInput::AltMask, KeyInput::CtrlMask, KeyInput::GuiMask, KeyInput::ShiftMask})
			lua_pushboolean(L, KeyInput::GetKeyModState(mask));
		return 4;
	}

	static int GetPressedKeys(lua_State* L)
	{
		PushKeyState(L, KeyInput::GetPressedKeys(), false);
		return 1;
	}

	static int GetPressedScans(lua_State* L)
	{
		PushKeyState(L, KeyInput::GetPressedScans(), true);
		return 1;
	}

	static int GetKeyCode(lua_State* L)
	{
		// Name to program code to Lua's number; GetKeySymbol takes such a number back to the
		// names.
		lua_pushinteger(L, SDL21_keysyms(keyCodes.GetCode(luaL_checkstring(L, 1))));
		return 1;
	}

	static int GetKeySymbol(lua_State* L)
	{
		const int code = SDL12_keysyms(static_cast<int>(luaL_checkinteger(L, 1)));
		PushText(L, keyCodes.GetName(code));
		PushText(L, keyCodes.GetDefaultName(code));
		return 2;
	}

	static int GetScanSymbol(lua_State* L)
	{
		// No translation here: scan codes have the same numbers in Lua as in the program.
		const int code = static_cast<int>(luaL_checkinteger(L, 1));
		PushText(L, scanCodes.GetName(code));
		PushText(L, scanCodes.GetDefaultName(code));
		return 2;
	}

	// Goes from a scan name to its code, from there to the key the current layout has in that
	// position, and to that key's default name. On a French layout the position of the US Q leads
	// to the key A.
	static int GetKeyFromScanSymbol(lua_State* L)
	{
		std::string name = luaL_TarnelOptString(L, 1, "", "GetKeyFromScanSymbol");
		// Lower case makes the lookup ignore how the script wrote the name. The parameter is an
		// unsigned char because tolower is undefined for negative values, which a plain char can
		// hold.
		std::transform(name.begin(), name.end(), name.begin(),
		               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
		// A missing name, a code that is not positive and an absent keyboard all end as key 0,
		// which is answered with an empty string and not nil.
		const int scanCode = name.empty() ? 0 : scanCodes.GetCode(name);
		const KeyInput::IKeyboard* keyboard = KeyInput::GetKeyboard();
		const int key = (scanCode > 0 && keyboard != nullptr) ? keyboard->GetKeyFromScancode(scanCode) : 0;
		// A key that is only the scan code with its flag names no key of the layout.
		if (key == 0 || key == SDLK_SCANCODE_MASK) {
			lua_pushstring(L, "");
			return 1;
		}
		PushText(L, keyCodes.GetDefaultName(key));
		return 1;
	}

	// Without texts it lists every binding, with a key text those of that key, and with a scan
	// text as well it looks both up together. A text that does not parse gives no result, which
	// differs from an empty list.
	static int GetKeyBindings(lua_State* L)
	{
		const std::string keyText = luaL_TarnelOptString(L, 1, "", "GetKeyBindings");
		const std::string scanText = luaL_TarnelOptString(L, 2, "", "GetKeyBindings");
		if (keyText.empty() && scanText.empty()) {
			PushActions(L, keyBindings.GetActionList());
			return 1;
		}
		CKeySet keySet;
		if (!keySet.Parse(keyText, false))
			return 0;
		// The lookup works on chains of key presses, but each text is parsed as a single key set,
		// so the chain always has one link.
		CKeyChain keys;
		keys.push_back(keySet);
		if (scanText.empty()) {
			PushActions(L, keyBindings.GetActionList(keys));
			return 1;
		}
		CKeySet scanSet;
		if (!scanSet.Parse(scanText, false))
			return 0;
		CKeyChain scans;
		scans.push_back(scanSet);
		PushActions(L, keyBindings.GetActionList(keys, scans));
		return 1;
	}

	// Builds a list starting at 1 in the order the bindings return the hotkeys; when they return
	// none, Lua gets an empty table and not nil.
	static int GetActionHotKeys(lua_State* L)
	{
		const CKeyBindings::HotkeyList& keys = keyBindings.GetHotkeys(luaL_checkstring(L, 1));
		lua_createtable(L, static_cast<int>(keys.size()), 0);
		for (size_t i = 0; i < keys.size(); ++i) {
			PushText(L, keys[i]);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return 1;
	}
};

std::span<const SLuaApiEntry> WindowEntries()
{
	using W = LuaUnsyncedWindow;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static because the returned span only points at the array, and constexpr so that it is ready
	// whenever registration runs. The last number counts up from 0 separately within each table,
	// so a new function takes the next free one of its own table.
	static constexpr SLuaApiEntry entries[] = {
	    {"AssignMouseCursor", Section::Window, W::AssignMouseCursor, Policy::ActsAnswersFalse, Table::UnsyncedCtrl, 0},
	    {"ReplaceMouseCursor", Section::Window, W::ReplaceMouseCursor, Policy::ActsAnswersFalse, Table::UnsyncedCtrl,
	     1},
	    {"SetMouseCursor", Section::Window, W::SetMouseCursor, Policy::Acts, Table::UnsyncedCtrl, 2},
	    {"WarpMouse", Section::Window, W::WarpMouse, Policy::Acts, Table::UnsyncedCtrl, 3},
	    {"SetClipboard", Section::Window, W::SetClipboard, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SetWMCaption", Section::Window, W::SetWMCaption, Policy::Acts, Table::UnsyncedCtrl, 5},
	    {"SDLSetTextInputRect", Section::Window, W::SDLSetTextInputRect, Policy::Acts, Table::UnsyncedCtrl, 6},
	    {"SDLStartTextInput", Section::Window, W::SDLStartTextInput, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SDLStopTextInput", Section::Window, W::SDLStopTextInput, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetWindowGeometry", Section::Window, W::SetWindowGeometry, Policy::Acts, Table::UnsyncedCtrl, 9},
	    {"SetWindowMinimized", Section::Window, W::SetWindowMinimized, Policy::Acts, Table::UnsyncedCtrl, 10},
	    {"SetWindowMaximized", Section::Window, W::SetWindowMaximized, Policy::Acts, Table::UnsyncedCtrl, 11},
	    {"SetMiniMapRotation", Section::Window, W::SetMiniMapRotation, Policy::Acts, Table::UnsyncedCtrl, 12},
	    {"GetNumDisplays", Section::Window, W::GetNumDisplays, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetWindowGeometry", Section::Window, W::GetWindowGeometry, Policy::Absent, Table::UnsyncedRead, 1},
	    {"GetWindowDisplayMode", Section::Window, W::GetWindowDisplayMode, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetMiniMapGeometry", Section::Window, W::GetMiniMapGeometry, Policy::Absent, Table::UnsyncedRead, 3},
	    {"GetMiniMapDualScreen", Section::Window, W::GetMiniMapDualScreen, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetMiniMapRotation", Section::Window, W::GetMiniMapRotation, Policy::Absent, Table::UnsyncedRead, 5},
	    {"IsAboveMiniMap", Section::Window, W::IsAboveMiniMap, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetMouseButtonsPressed", Section::Window, W::GetMouseButtonsPressed, Policy::Absent, Table::UnsyncedRead, 7},
	    {"GetMouseState", Section::Window, W::GetMouseState, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetMouseCursor", Section::Window, W::GetMouseCursor, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetMouseStartPosition", Section::Window, W::GetMouseStartPosition, Policy::Absent, Table::UnsyncedRead, 10},
	    {"GetKeyFromScanSymbol", Section::Window, W::GetKeyFromScanSymbol, Policy::Absent, Table::UnsyncedRead, 11},
	    {"GetKeyState", Section::Window, W::GetKeyState, Policy::Absent, Table::UnsyncedRead, 12},
	    {"GetModKeyState", Section::Window, W::GetModKeyState, Policy::Absent, Table::UnsyncedRead, 13},
	    {"GetPressedKeys", Section::Window, W::GetPressedKeys, Policy::Absent, Table::UnsyncedRead, 14},
	    {"GetPressedScans", Section::Window, W::GetPressedScans, Policy::Absent, Table::UnsyncedRead, 15},
	    {"GetClipboard", Section::Window, W::GetClipboard, Policy::Absent, Table::UnsyncedRead, 16},
	    {"GetKeyCode", Section::Window, W::GetKeyCode, Policy::Absent, Table::UnsyncedRead, 17},
	    {"GetKeySymbol", Section::Window, W::GetKeySymbol, Policy::Absent, Table::UnsyncedRead, 18},
	    {"GetScanSymbol", Section::Window, W::GetScanSymbol, Policy::Absent, Table::UnsyncedRead, 19},
	    {"GetKeyBindings", Section::Window, W::GetKeyBindings, Policy::Absent, Table::UnsyncedRead, 20},
	    {"GetActionHotKeys", Section::Window, W::GetActionHotKeys, Policy::Absent, Table::UnsyncedRead, 21},
	};
	return entries;
}

// Registration happens while the program's static objects are set up, before main. The constant
// exists only for this call: everything above is local to the file, so without it Lua would get
// none of these functions.
const bool windowRegistered = LuaApiRegistry::Add(WindowEntries());
} // namespace
