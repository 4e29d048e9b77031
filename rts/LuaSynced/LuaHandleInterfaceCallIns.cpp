// The interface call-ins of CLuaHandle: frame update, window and view changes,
// every pass in which Lua may draw, keyboard, text and mouse input, and the
// notifications of the command menu, camera, minimap, console, map markers and
// archive downloads. What they read above the handle core comes from the layers
// above: the window geometry through the hook they install, the game and its
// minimap through what the handle's builder handed it.
#include "Records/Keys/KeyInput.h"
#include "Records/Keys/KeySet.h"
#include "Records/Keys/SDL1_keysym.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaUtils.h"
#include "Net/Protocol/Action.h"
#include "Sim/Features/Feature.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/Unit.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"

namespace {
// Goes through float, which holds whole numbers exactly up to 16777216; 16777217 would arrive as
// 16777216.
void PushAsNumber(lua_State* L, int value)
{
	lua_pushnumber(L, static_cast<float>(value));
}

// Lua sees screen points from the view's left edge, rows growing upward.
int PushScreenPoint(lua_State* L, int x, int y)
{
	// Asked for anew at each call, so a moved or resized view takes effect with the next event.
	const SLuaViewGeometry view = InstalledHooks<SLuaViewHooks>().geometry();
	PushAsNumber(L, x - view.viewPosX);
	// The last row becomes 0: in a view 1080 high, y = 0 gives 1079 and y = 1079 gives 0. Without
	// the -1, the top row would lie one past the view.
	PushAsNumber(L, view.viewSizeY - y - 1);
	return 2;
}

// Expects the table on top of the stack. With key and value pushed it sits at -3, and rawset
// removes both, so calls can follow one another.
void PushNamedAsNumber(lua_State* L, const char* key, int value)
{
	lua_pushstring(L, key);
	PushAsNumber(L, value);
	lua_rawset(L, -3);
}

// Symbol, modifier table, the repeat flag (for presses), label, character 0, scan code
// and, while a game runs, the actions its input receiver matched; returns the count.
int PushKeyArgs(lua_State* L, const SLuaGameView& game, int keyCode, int scanCode, const bool* isRepeat)
{
	lua_pushinteger(L, SDL21_keysyms(keyCode));
	lua_createtable(L, 0, 4);
	static constexpr std::pair<const char*, int> Modifiers[] = {
	    {"alt", 0x300}, {"ctrl", 0xC0}, {"meta", 0xC00}, {"shift", 0x3}};
	for (const auto& [name, mask] : Modifiers) {
		lua_pushstring(L, name);
		lua_pushboolean(L, KeyInput::GetKeyModState(mask));
		lua_rawset(L, -3);
	}
	int count = 2;
	// A release passes no flag at all, which moves the later arguments forward by one: the label
	// is the fourth argument of a press and the third of a release.
	if (isRepeat != nullptr) {
		lua_pushboolean(L, *isRepeat);
		++count;
	}
	const std::string label = CKeySet(keyCode, CKeySet::KeyCodeType).GetString(true);
	lua_pushlstring(L, label.data(), label.size());
	// Keeps the character's place in the argument list, so that the scan code stays right after
	// it.
	lua_pushinteger(L, 0);
	lua_pushinteger(L, scanCode);
	count += 3;
	// Without a game the action table is left out entirely, giving six arguments for a press and
	// five for a release. KeyPress and KeyRelease reserve one slot less in that case.
	if (!game.hasGame())
		return count;
	const std::vector<Action>* actions = game.lastActionList();
	// With a game but no list, Lua still gets a table, an empty one, so scripts can walk it
	// without testing for nil.
	const int n = (actions != nullptr) ? static_cast<int>(actions->size()) : 0;
	lua_createtable(L, n, 0);
	for (int i = 0; i < n; ++i) {
		const Action& action = (*actions)[static_cast<std::size_t>(i)];
		lua_createtable(L, 0, 3);
		LuaPushNamedString(L, "command", action.command);
		LuaPushNamedString(L, "extra", action.extra);
		LuaPushNamedString(L, "boundWith", action.boundWith);
		lua_rawseti(L, -2, i + 1);
	}
	return count + 1;
}

// "unit" and its id, "feature" and its id, else the fallback's pushes.
template <typename Fallback> int PushObjectArgs(lua_State* L, const CUnit* unit, const CFeature* feature, Fallback fb)
{
	// The unit wins if both are given. The fallback runs only when both are null and must return
	// the number of values it pushed, since that number becomes part of the argument count.
	if (unit != nullptr) {
		lua_pushliteral(L, "unit");
		PushAsNumber(L, unit->id);
		return 2;
	}
	if (feature != nullptr) {
		lua_pushliteral(L, "feature");
		PushAsNumber(L, feature->id);
		return 2;
	}
	return fb();
}

// The drawing flag for one call: raised and lowered, or raised and put back.
class CDrawingScope {
public:
	// Without restore the flag ends up false whatever it was before; with restore it returns to
	// its earlier value, which a draw call-in nested in another drawing call needs to let the
	// outer one go on drawing.
	CDrawingScope(luaContextData& ctx, bool restore) : ctx(ctx), before(restore ? ctx.drawingEnabled : false)
	{
		ctx.drawingEnabled = true;
	}
	// Runs on every way out of the scope, so a failed call cannot leave drawing enabled by
	// accident.
	~CDrawingScope() { ctx.drawingEnabled = before; }
	CDrawingScope(const CDrawingScope&) = delete;
	CDrawingScope& operator=(const CDrawingScope&) = delete;

private:
	luaContextData& ctx;
	bool before;
};
} // namespace

// Shared by the call-ins that answer yes or no. One result is requested and read from the top of
// the stack, with false as the default; push must return the number of arguments it pushed.
template <typename Push> bool CLuaHandle::RunFlagCallIn(const LuaHashString& name, int room, Push&& push)
{
	return RunAnswerCallIn<bool>(name, room, false, 1, false, false, push,
	                             [&] { return luaL_TarnelOpt<bool>(L, -1, false, name.GetString().c_str()); });
}

void CLuaHandle::Update()
{
	static const LuaHashString cmdStr("Update");
	RunCallIn(cmdStr, 22, false, [&] {
		// Outside a game there is no frame time to hand over, so Update is called without an
		// argument.
		if (!gameView.hasGame())
			return 0;
		lua_pushnumber(L, gameView.updateDeltaSeconds());
		return 1;
	});
}

void CLuaHandle::FontsChanged()
{
	static const LuaHashString cmdStr("FontsChanged");
	RunCallIn(cmdStr, 22, false, [] { return 0; });
}

void CLuaHandle::SunChanged()
{
	static const LuaHashString cmdStr("SunChanged");
	RunCallIn(cmdStr, 22, false, [] { return 0; });
}

void CLuaHandle::ViewResize()
{
	static const LuaHashString cmdStr("ViewResize");
	RunCallIn(cmdStr, 25, false, [&] {
		// One copy serves all sixteen fields, so they agree with each other. For windowPosY, a
		// window 720 high placed 100 below the top of a 1080 screen gives 1080 - 720 - 100 = 260.
		const SLuaViewGeometry g = InstalledHooks<SLuaViewHooks>().geometry();
		lua_createtable(L, 0, 16);
		PushNamedAsNumber(L, "screenSizeX", g.screenSizeX);
		PushNamedAsNumber(L, "screenSizeY", g.screenSizeY);
		PushNamedAsNumber(L, "screenPosX", g.screenPosX);
		PushNamedAsNumber(L, "screenPosY", g.screenPosY);
		PushNamedAsNumber(L, "windowSizeX", g.winSizeX);
		PushNamedAsNumber(L, "windowSizeY", g.winSizeY);
		PushNamedAsNumber(L, "windowPosX", g.winPosX);
		// Lua measures the window from the bottom of the screen.
		PushNamedAsNumber(L, "windowPosY", g.screenSizeY - g.winSizeY - g.winPosY);
		// winBorder is ordered top, left, bottom, right; the names below depend on that order.
		PushNamedAsNumber(L, "windowBorderTop", g.winBorder[0]);
		PushNamedAsNumber(L, "windowBorderLeft", g.winBorder[1]);
		PushNamedAsNumber(L, "windowBorderBottom", g.winBorder[2]);
		PushNamedAsNumber(L, "windowBorderRight", g.winBorder[3]);
		PushNamedAsNumber(L, "viewSizeX", g.viewSizeX);
		PushNamedAsNumber(L, "viewSizeY", g.viewSizeY);
		PushNamedAsNumber(L, "viewPosX", g.viewPosX);
		PushNamedAsNumber(L, "viewPosY", g.viewPosY);
		return 1;
	});
}

// The common path of the draw passes without arguments. Raising the drawing flag in D also makes
// RunProtected take its drawing branch, which reports matrices the script left pushed.
void CLuaHandle::RunDrawCallIn(const LuaHashString& name)
{
	const CallInScope scope(*this, L, name, 22, false);
	if (!scope.Found())
		return;
	// Raised only once the function is known to exist, and it has to cover the call. It is
	// destroyed before the call-in scope, so drawing ends first.
	const CDrawingScope drawing(D, false);
	RunCallInTraceback(L, name, 0, 0, 0, false);
}

void CLuaHandle::DrawGenesis()
{
	// Static, so the name is hashed at the first call and reused in later frames. The other passes
	// do the same with their own names.
	static const LuaHashString cmdStr("DrawGenesis");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorld()
{
	static const LuaHashString cmdStr("DrawWorld");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorldPreUnit()
{
	static const LuaHashString cmdStr("DrawWorldPreUnit");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawPreDecals()
{
	static const LuaHashString cmdStr("DrawPreDecals");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWaterPost()
{
	static const LuaHashString cmdStr("DrawWaterPost");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawShadowPassTransparent()
{
	static const LuaHashString cmdStr("DrawShadowPassTransparent");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorldShadow()
{
	static const LuaHashString cmdStr("DrawWorldShadow");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorldReflection()
{
	static const LuaHashString cmdStr("DrawWorldReflection");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorldRefraction()
{
	static const LuaHashString cmdStr("DrawWorldRefraction");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawGroundPreForward()
{
	static const LuaHashString cmdStr("DrawGroundPreForward");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawGroundPostForward()
{
	static const LuaHashString cmdStr("DrawGroundPostForward");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawGroundPreDeferred()
{
	static const LuaHashString cmdStr("DrawGroundPreDeferred");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawGroundDeferred()
{
	static const LuaHashString cmdStr("DrawGroundDeferred");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawGroundPostDeferred()
{
	static const LuaHashString cmdStr("DrawGroundPostDeferred");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawUnitsPostDeferred()
{
	static const LuaHashString cmdStr("DrawUnitsPostDeferred");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawFeaturesPostDeferred()
{
	static const LuaHashString cmdStr("DrawFeaturesPostDeferred");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawShadowUnitsLua()
{
	static const LuaHashString cmdStr("DrawShadowUnitsLua");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawShadowFeaturesLua()
{
	static const LuaHashString cmdStr("DrawShadowFeaturesLua");
	RunDrawCallIn(cmdStr);
}

void CLuaHandle::DrawWorldPreParticles(bool drawAboveWater, bool drawBelowWater, bool drawReflection,
                                       bool drawRefraction)
{
	// Takes the same steps as RunDrawCallIn, written out here because four flags must be pushed
	// between finding the function and calling it.
	static const LuaHashString cmdStr("DrawWorldPreParticles");
	const CallInScope scope(*this, L, cmdStr, 26, false);
	if (!scope.Found())
		return;
	// The order of this list is the order in which Lua receives the flags, and its length must
	// match the 4 in the call below.
	for (const bool flag : {drawAboveWater, drawBelowWater, drawReflection, drawRefraction})
		lua_pushboolean(L, flag);
	const CDrawingScope drawing(D, false);
	RunCallInTraceback(L, cmdStr, 4, 0, 0, false);
}

namespace {
std::array<int, 2> ViewSize()
{
	const SLuaViewGeometry view = InstalledHooks<SLuaViewHooks>().geometry();
	return {view.viewSizeX, view.viewSizeY};
}
} // namespace

// For passes that tell Lua the width and height of their target. The restore choice is handed on
// to the drawing scope: the screen passes lower the flag afterwards, the minimap passes put back
// what was there.
void CLuaHandle::RunSizedDrawCallIn(const LuaHashString& name, const std::array<int, 2>& size, bool restore)
{
	const CallInScope scope(*this, L, name, 24, false);
	if (!scope.Found())
		return;
	PushAsNumber(L, size[0]);
	PushAsNumber(L, size[1]);
	const CDrawingScope drawing(D, restore);
	RunCallInTraceback(L, name, 2, 0, 0, false);
}

void CLuaHandle::DrawScreen()
{
	static const LuaHashString cmdStr("DrawScreen");
	// The size is read before the function is looked up, so the geometry hook is asked even if the
	// script has no DrawScreen.
	RunSizedDrawCallIn(cmdStr, ViewSize(), false);
}

void CLuaHandle::DrawScreenEffects()
{
	static const LuaHashString cmdStr("DrawScreenEffects");
	RunSizedDrawCallIn(cmdStr, ViewSize(), false);
}

void CLuaHandle::DrawScreenPost()
{
	static const LuaHashString cmdStr("DrawScreenPost");
	RunSizedDrawCallIn(cmdStr, ViewSize(), false);
}

void CLuaHandle::DrawInMiniMap()
{
	static const LuaHashString cmdStr("DrawInMiniMap");
	// The size comes from the game view, not from the window geometry, so Lua gets the minimap's
	// own dimensions. The true at the end brings back a flag that was already raised.
	RunSizedDrawCallIn(cmdStr, gameView.miniMapSize(), true);
}

void CLuaHandle::DrawInMiniMapBackground()
{
	static const LuaHashString cmdStr("DrawInMiniMapBackground");
	RunSizedDrawCallIn(cmdStr, gameView.miniMapSize(), true);
}

void CLuaHandle::DrawObjectsLua(std::initializer_list<bool> flags, const char* name)
{
	// Not static, unlike elsewhere: four callers share this body with different names, and a
	// static would keep the first one for good. The price is hashing the name at each call.
	const LuaHashString cmdStr(name);
	// The room grows with the flags: 25 slots for the three of the opaque passes, 24 for the two
	// of the alpha passes.
	const CallInScope scope(*this, L, cmdStr, 22 + static_cast<int>(flags.size()), false);
	if (!scope.Found())
		return;
	for (const bool flag : flags)
		lua_pushboolean(L, flag);
	const CDrawingScope drawing(D, true);
	RunCallInTraceback(L, cmdStr, static_cast<int>(flags.size()), 0, 0, false);
}

void CLuaHandle::DrawOpaqueUnitsLua(bool deferredPass, bool drawReflection, bool drawRefraction)
{
	// The order in the braces is the order of the Lua arguments; deferredPass comes first and is
	// absent from the alpha versions.
	DrawObjectsLua({deferredPass, drawReflection, drawRefraction}, "DrawOpaqueUnitsLua");
}

void CLuaHandle::DrawOpaqueFeaturesLua(bool deferredPass, bool drawReflection, bool drawRefraction)
{
	DrawObjectsLua({deferredPass, drawReflection, drawRefraction}, "DrawOpaqueFeaturesLua");
}

void CLuaHandle::DrawAlphaUnitsLua(bool drawReflection, bool drawRefraction)
{
	DrawObjectsLua({drawReflection, drawRefraction}, "DrawAlphaUnitsLua");
}

void CLuaHandle::DrawAlphaFeaturesLua(bool drawReflection, bool drawRefraction)
{
	DrawObjectsLua({drawReflection, drawRefraction}, "DrawAlphaFeaturesLua");
}

void CLuaHandle::DrawBuildSquare(int unitDefID, int x, int z, int facing, const std::vector<unsigned char>& buildStates)
{
	static const LuaHashString cmdStr("DrawBuildSquare");
	const CallInScope scope(*this, L, cmdStr, 28, false);
	if (!scope.Found())
		return;
	PushAsNumber(L, unitDefID);
	PushAsNumber(L, x);
	PushAsNumber(L, z);
	PushAsNumber(L, facing);
	// The build states travel as one array from key 1, so the call has five arguments however many
	// squares there are.
	lua_createtable(L, static_cast<int>(buildStates.size()), 0);
	for (std::size_t i = 0; i < buildStates.size(); ++i) {
		lua_pushinteger(L, buildStates[i]);
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	const CDrawingScope drawing(D, false);
	RunCallInTraceback(L, cmdStr, 5, 0, 0, false);
}

bool CLuaHandle::KeyMapChanged()
{
	static const LuaHashString cmdStr("KeyMapChanged");
	// Lua's own answer is not asked for; the returned value is whatever RunCallIn reports about
	// the call.
	return RunCallIn(cmdStr, 23, false, [] { return 0; });
}

bool CLuaHandle::KeyPress(int keyCode, int scanCode, bool isRepeat)
{
	static const LuaHashString cmdStr("KeyPress");
	// One slot more while a game runs, for the action table PushKeyArgs then adds. A new argument
	// there needs this number and the one in KeyRelease raised too.
	const int room = gameView.hasGame() ? 28 : 27;
	return RunFlagCallIn(cmdStr, room, [&] { return PushKeyArgs(L, gameView, keyCode, scanCode, &isRepeat); });
}

bool CLuaHandle::KeyRelease(int keyCode, int scanCode)
{
	static const LuaHashString cmdStr("KeyRelease");
	const int room = gameView.hasGame() ? 27 : 26;
	return RunFlagCallIn(cmdStr, room, [&] { return PushKeyArgs(L, gameView, keyCode, scanCode, nullptr); });
}

bool CLuaHandle::TextInput(const std::string& utf8Text)
{
	static const LuaHashString cmdStr("TextInput");
	return RunFlagCallIn(cmdStr, 23, [&] {
		lua_pushlstring(L, utf8Text.data(), utf8Text.size());
		return 1;
	});
}

bool CLuaHandle::TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length)
{
	static const LuaHashString cmdStr("TextEditing");
	return RunFlagCallIn(cmdStr, 25, [&] {
		// The length comes from the string, not from a terminator, and counts bytes of UTF-8, not
		// characters.
		lua_pushlstring(L, utf8Text.data(), utf8Text.size());
		lua_pushinteger(L, static_cast<lua_Integer>(start));
		lua_pushinteger(L, static_cast<lua_Integer>(length));
		return 3;
	});
}

bool CLuaHandle::MouseMove(int x, int y, int dx, int dy, int button)
{
	static const LuaHashString cmdStr("MouseMove");
	// PushScreenPoint contributes two of the five arguments. Position and movement must be flipped
	// alike: a pointer going down the window by 5 lowers its Lua row by 5 and so reports a dy of
	// -5.
	return RunFlagCallIn(cmdStr, 27, [&] {
		PushScreenPoint(L, x, y);
		PushAsNumber(L, dx);
		// Lua's rows grow upward.
		PushAsNumber(L, -dy);
		PushAsNumber(L, button);
		return 5;
	});
}

bool CLuaHandle::MousePress(int x, int y, int button)
{
	static const LuaHashString cmdStr("MousePress");
	return RunFlagCallIn(cmdStr, 25, [&] {
		PushScreenPoint(L, x, y);
		PushAsNumber(L, button);
		return 3;
	});
}

void CLuaHandle::MouseRelease(int x, int y, int button)
{
	static const LuaHashString cmdStr("MouseRelease");
	// Unlike MousePress this has no answer to give, so it goes through RunCallIn and whatever the
	// script returns is not looked at.
	RunCallIn(cmdStr, 25, false, [&] {
		PushScreenPoint(L, x, y);
		PushAsNumber(L, button);
		return 3;
	});
}

bool CLuaHandle::MouseWheel(bool up, float value)
{
	static const LuaHashString cmdStr("MouseWheel");
	return RunFlagCallIn(cmdStr, 24, [&] {
		lua_pushboolean(L, up);
		lua_pushnumber(L, value);
		return 2;
	});
}

bool CLuaHandle::IsAbove(int x, int y)
{
	static const LuaHashString cmdStr("IsAbove");
	// The 2 that PushScreenPoint returns serves directly as the argument count; GetTooltip relies
	// on it in the same way.
	return RunFlagCallIn(cmdStr, 24, [&] { return PushScreenPoint(L, x, y); });
}

std::string CLuaHandle::GetTooltip(int x, int y)
{
	static const LuaHashString cmdStr("GetTooltip");
	return RunAnswerCallIn<std::string>(
	    cmdStr, 24, false, 1, {}, {}, [&] { return PushScreenPoint(L, x, y); },
	    [&] { return luaL_TarnelOptString(L, -1, "", "GetTooltip"); });
}

// commandID is passed to Lua as the current default and overwritten only when a number comes back.
// If the function is missing, fails or answers something else, the result is false and the
// caller's command stands.
bool CLuaHandle::DefaultCommand(const CUnit* unit, const CFeature* feature, int& commandID)
{
	static const LuaHashString cmdStr("DefaultCommand");
	return RunAnswerCallIn<bool>(
	    cmdStr, 25, false, 1, false, false,
	    [&] {
		    // With neither unit nor feature, two nils fill the places of kind and id, so the
		    // command is the third argument in all cases.
		    const int pushed = PushObjectArgs(L, unit, feature, [&] {
			    lua_pushnil(L);
			    lua_pushnil(L);
			    return 2;
		    });
		    PushAsNumber(L, commandID);
		    return pushed + 1;
	    },
	    [&] {
		    // lua_isnumber also accepts a string that converts to a number, so an answer of "12"
		    // selects command 12.
		    if (!lua_isnumber(L, -1))
			    return false;
		    commandID = static_cast<int>(lua_tointeger(L, -1));
		    return true;
	    });
}

void CLuaHandle::ActiveCommandChanged(const SCommandDescription* command)
{
	static const LuaHashString cmdStr("ActiveCommandChanged");
	RunCallIn(cmdStr, 25, false, [&] {
		// No active command is told to Lua by calling without arguments, so the script sees nil
		// for both id and type.
		if (command == nullptr)
			return 0;
		PushAsNumber(L, command->id);
		PushAsNumber(L, command->type);
		return 2;
	});
}

void CLuaHandle::CameraRotationChanged(const float3& rotation)
{
	static const LuaHashString cmdStr("CameraRotationChanged");
	RunCallIn(cmdStr, 26, false, [&] {
		lua_pushnumber(L, rotation.x);
		lua_pushnumber(L, rotation.y);
		lua_pushnumber(L, rotation.z);
		return 3;
	});
}

void CLuaHandle::CameraPositionChanged(const float3& position)
{
	static const LuaHashString cmdStr("CameraPositionChanged");
	RunCallIn(cmdStr, 26, false, [&] {
		lua_pushnumber(L, position.x);
		lua_pushnumber(L, position.y);
		lua_pushnumber(L, position.z);
		return 3;
	});
}

void CLuaHandle::MiniMapRotationChanged(float newRotation, float oldRotation)
{
	static const LuaHashString cmdStr("MiniMapRotationChanged");
	RunCallIn(cmdStr, 25, false, [&] {
		lua_pushnumber(L, newRotation);
		lua_pushnumber(L, oldRotation);
		return 2;
	});
}

void CLuaHandle::MiniMapStateChanged(bool minimized, bool maximized, bool slaveMode)
{
	static const LuaHashString cmdStr("MiniMapStateChanged");
	RunCallIn(cmdStr, 25, false, [&] {
		lua_pushboolean(L, minimized);
		lua_pushboolean(L, maximized);
		lua_pushboolean(L, slaveMode);
		return 3;
	});
}

void CLuaHandle::MiniMapGeometryChanged(const int2& newPos, const int2& newDim, const int2& oldPos, const int2& oldDim)
{
	static const LuaHashString cmdStr("MiniMapGeometryChanged");
	RunCallIn(cmdStr, 31, false, [&] {
		// Lua gets eight numbers, x before y: new position, new size, old position, old size.
		// Reordering this list changes what scripts read.
		for (const int2* v : {&newPos, &newDim, &oldPos, &oldDim}) {
			PushAsNumber(L, v->x);
			PushAsNumber(L, v->y);
		}
		return 8;
	});
}

bool CLuaHandle::CommandNotify(const Command& command)
{
	static const LuaHashString cmdStr("CommandNotify");
	// Three arguments: the command's id, a table of its parameters and a table of its options. A
	// true answer is passed back to the caller, and the default is false.
	return RunFlagCallIn(cmdStr, 25, [&] {
		PushAsNumber(L, command.GetID());
		LuaUtils::PushCommandParamsTable(L, command, false);
		LuaUtils::PushCommandOptionsTable(L, command, false);
		return 3;
	});
}

// The result tells whether the call went through, not what the script thought of the line: no
// results are requested, a missing function counts as true, and only a failed call gives false.
bool CLuaHandle::AddConsoleLine(const std::string& message, const std::string& section, int level)
{
	(void)section;
	static const LuaHashString cmdStr("AddConsoleLine");
	const CallInScope scope(*this, L, cmdStr, 24, false);
	if (!scope.Found())
		return true;
	lua_pushlstring(L, message.data(), message.size());
	PushAsNumber(L, level);
	return RunCallInTraceback(L, cmdStr, 2, 0, 0, false);
}

bool CLuaHandle::GroupChanged(int groupID)
{
	static const LuaHashString cmdStr("GroupChanged");
	return RunCallIn(cmdStr, 23, false, [&] {
		PushAsNumber(L, groupID);
		return 1;
	});
}

// Tries unit, feature, ground position and selection in that order and passes the first that
// applies. Lua can tell them apart by the first argument: the ground brings three coordinates, the
// selection nothing more.
std::string CLuaHandle::WorldTooltip(const CUnit* unit, const CFeature* feature, const float3* groundPos)
{
	static const LuaHashString cmdStr("WorldTooltip");
	return RunAnswerCallIn<std::string>(
	    cmdStr, 26, false, 1, {}, {},
	    [&] {
		    return PushObjectArgs(L, unit, feature, [&] {
			    if (groundPos == nullptr) {
				    lua_pushliteral(L, "selection");
				    return 1;
			    }
			    lua_pushliteral(L, "ground");
			    lua_pushnumber(L, groundPos->x);
			    lua_pushnumber(L, groundPos->y);
			    lua_pushnumber(L, groundPos->z);
			    return 4;
		    });
	    },
	    [&] {
		    size_t length = 0;
		    // The length is fetched with the text, so a tooltip with zero bytes inside is copied
		    // in full.
		    const char* text = luaL_TarnelOptCString(L, -1, "", &length, "WorldTooltip");
		    return std::string(text, length);
	    });
}

bool CLuaHandle::MapDrawCmd(int playerID, int kind, const float3* pos0, const float3* pos1, const std::string* label)
{
	static const LuaHashString cmdStr("MapDrawCmd");
	const CallInScope scope(*this, L, cmdStr, 29, false);
	if (!scope.Found())
		return false;
	// Pushes three numbers even for a null position, with zeros in place of the coordinates. The
	// fixed argument counts below depend on that.
	const auto pushPos = [&](const float3* pos) {
		lua_pushnumber(L, (pos != nullptr) ? pos->x : 0.0f);
		lua_pushnumber(L, (pos != nullptr) ? pos->y : 0.0f);
		lua_pushnumber(L, (pos != nullptr) ? pos->z : 0.0f);
	};
	PushAsNumber(L, playerID);
	// Set by each case to the full count, including the player pushed above: 6 for a point is
	// player, kind, three coordinates and label, and 8 for a line is player, kind and two
	// positions.
	int args = 0;
	switch (kind) {
	case 0:
		lua_pushliteral(L, "point");
		pushPos(pos0);
		// A point without a label is one with an empty label.
		if (label != nullptr)
			lua_pushlstring(L, label->data(), label->size());
		else
			lua_pushliteral(L, "");
		args = 6;
		break;
	case 1:
		lua_pushliteral(L, "erase");
		pushPos(pos0);
		// Erasing has a sixth argument as well, a fixed number in the place where a point has its
		// label.
		lua_pushnumber(L, 100.0f);
		args = 6;
		break;
	case 2:
		lua_pushliteral(L, "line");
		pushPos(pos0);
		pushPos(pos1);
		args = 8;
		break;
	default:
		LOG_L(L_WARNING, "Unknown MapDrawCmd() type: %i", kind);
		// The function and the player number are already on the stack and no call will consume
		// them, so both must be taken off here.
		lua_pop(L, 2);
		return false;
	}
	// On failure the error value is already gone, so returning at once leaves the stack level. On
	// success the one result must be popped below, after it has been read.
	if (!RunCallInTraceback(L, cmdStr, args, 1, 0, false))
		return false;
	const bool taken = luaL_TarnelOpt<bool>(L, -1, false, "MapDrawCmd");
	lua_pop(L, 1);
	return taken;
}

void CLuaHandle::DownloadQueued(int downloadID, const std::string& archiveName, const std::string& archiveType)
{
	static const LuaHashString cmdStr("DownloadQueued");
	RunCallIn(cmdStr, 23, true, [&] {
		lua_pushinteger(L, downloadID);
		// Both strings are pushed with their lengths, in the order name and then type, after the
		// id that the later download notifications repeat.
		lua_pushlstring(L, archiveName.data(), archiveName.size());
		lua_pushlstring(L, archiveType.data(), archiveType.size());
		return 3;
	});
}

void CLuaHandle::DownloadStarted(int downloadID)
{
	static const LuaHashString cmdStr("DownloadStarted");
	RunCallIn(cmdStr, 21, true, [&] {
		lua_pushinteger(L, downloadID);
		return 1;
	});
}

void CLuaHandle::DownloadFinished(int downloadID)
{
	static const LuaHashString cmdStr("DownloadFinished");
	RunCallIn(cmdStr, 21, true, [&] {
		lua_pushinteger(L, downloadID);
		return 1;
	});
}

void CLuaHandle::DownloadFailed(int downloadID, int errorID)
{
	static const LuaHashString cmdStr("DownloadFailed");
	RunCallIn(cmdStr, 22, true, [&] {
		// The download comes first and the error second; both are integers, so a swap would go
		// unnoticed.
		lua_pushinteger(L, downloadID);
		lua_pushinteger(L, errorID);
		return 2;
	});
}

void CLuaHandle::DownloadProgress(int downloadID, long downloaded, long total)
{
	static const LuaHashString cmdStr("DownloadProgress");
	RunCallIn(cmdStr, 23, true, [&] {
		lua_pushinteger(L, downloadID);
		// The amounts pass through float and are exact only up to 16777216; above that they are
		// rounded, so 20000001 reaches Lua as 20000000. A script should not test for the end by
		// comparing exact sizes.
		lua_pushnumber(L, static_cast<float>(downloaded));
		lua_pushnumber(L, static_cast<float>(total));
		return 3;
	});
}
