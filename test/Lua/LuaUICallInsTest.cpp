// The interface call-ins through LuaUI and the rules' unsynced half: what each
// passes to Lua, what its answer turns into, the defaults without a Lua
// function, and the drawing flag around the draw passes.
#include "LuaSynced/LuaHandleSynced.h"
#include "Interface/Lua/LuaInputReceiver.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUI.h"
#include "Net/Protocol/Action.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {
// Every call-in records its arguments in `got`, joined by spaces.
constexpr const char* Recorder = R"(
	local function rec(name, answer)
		_G[name] = function(...)
			local parts = {select('#', ...)}
			for i = 1, select('#', ...) do
				local v = select(i, ...)
				parts[#parts + 1] = type(v) == 'table' and 'table' or tostring(v)
			end
			got = name .. ':' .. table.concat(parts, ' ')
			last = {...}
			if type(answer) == 'function' then return answer(...) end
			return answer
		end
	end
	for _, name in ipairs({'KeyPress', 'KeyRelease', 'MousePress', 'MouseMove', 'IsAbove', 'ViewResize',
	                       'MapDrawCmd', 'ActiveCommandChanged', 'Update', 'TextEditing', 'MiniMapGeometryChanged'}) do
		rec(name, true)
	end
	rec('GetTooltip', 'tip')
	rec('DefaultCommand', function() return answer end)
	rec('WorldTooltip', function() return answer end)
	function IsDrawing() return Drawing() end
	function DrawScreen() drawing = Drawing() if fail then error('draw failed') end end
	function DrawInMiniMap() drawing = Drawing() if fail then error('draw failed') end end
	function GotChatMsg(msg) return false end
	function ConfigureLayout(msg) layout = msg end
)";

// Lets a Lua function see whether drawing is allowed at the very moment it runs; from C++ the flag
// could be seen only before or after the call. Returning 1 tells Lua that one value was pushed.
int Drawing(lua_State* L)
{
	lua_pushboolean(L, luaContextData::Get(L)->drawingEnabled);
	return 1;
}

// The game view hands out a pointer to this list, so it lives at file scope, where it outlasts the
// handle. A test may change it after installing the view and the next key event sees the change.
std::vector<Action> lastActions;

// Runs a LuaUI built from a script given as text, in a window of known geometry. A test loads its
// script, calls the C++ side, then reads back through Got what Lua recorded.
class LuaUICallInsTest : public CLuaRulesTest {
protected:
	// The hooks in place are saved in the initialiser list, before the body replaces them; the
	// other way round, the destructor would restore the test's own geometry.
	LuaUICallInsTest() : savedView(InstalledHooks<SLuaViewHooks>())
	{
		InstallHooks(SLuaViewHooks{[] {
			SLuaViewGeometry g;
			g.screenSizeY = 1080;
			g.winSizeY = 1000;
			g.winPosY = 40;
			// The left edge and the height drive the conversion of mouse points: x loses 10, and y
			// is flipped to 599 - y, so the origin is at the bottom left of the view.
			g.viewPosX = 10;
			g.viewSizeX = 800;
			g.viewSizeY = 600;
			return g;
		}});
	}
	~LuaUICallInsTest() override
	{
		// LuaUI goes first, while the view hooks it was built with are still installed.
		CLuaUI::FreeHandler();
		InstallHooks(savedView);
	}

	// Drawing is registered after the script's main chunk has run, so a script may call it from
	// its functions but not at load.
	void Load(const std::string& code)
	{
		MapArchives({{"LuaUI/main.lua", code}});
		ASSERT_TRUE(CLuaUI::LoadHandler());
		lua_register(luaUI->GetLuaState(), "Drawing", Drawing);
	}
	// Without a game the view keeps its defaults, and the key call-ins then leave out the list of
	// actions.
	static void WithGame(bool hasGame)
	{
		SLuaGameView view;
		if (hasGame) {
			view.hasGame = [] { return true; };
			view.lastActionList = []() -> const std::vector<Action>* { return &lastActions; };
		}
		luaUI->SetGameView(view);
	}
	// Takes any Lua expression list, not just a name; several values come back joined by tabs.
	static std::string Got(const char* global = "got")
	{
		return Eval(luaUI->GetLuaState(), std::string("return ") + global);
	}

	SLuaViewHooks savedView;
};

TEST_F(LuaUICallInsTest, DefaultsWithoutLuaFunctions)
{
	// The script loads but defines no call-in, so what follows are the answers given when there is
	// nothing to ask.
	Load("x = 1");
	int commandID = 7;
	EXPECT_FALSE(luaUI->KeyPress(97, 4, false));
	EXPECT_TRUE(luaUI->AddConsoleLine("line", "section", 30));
	EXPECT_EQ(luaUI->GetTooltip(1, 1), "");
	EXPECT_EQ(luaUI->WorldTooltip(nullptr, nullptr, nullptr), "");
	EXPECT_FALSE(luaUI->DefaultCommand(nullptr, nullptr, commandID));
	// The caller's command must survive when there is no answer, so it starts at a value that no
	// default would produce.
	EXPECT_EQ(commandID, 7);
	EXPECT_FALSE(luaUI->KeyMapChanged());
	EXPECT_FALSE(luaUI->GroupChanged(1));
	EXPECT_FALSE(luaUI->MapDrawCmd(0, 0, nullptr, nullptr, nullptr));
	// An empty stack shows that the paths without a function leave nothing behind; a leftover
	// value would pile up with each event.
	EXPECT_EQ(lua_gettop(luaUI->GetLuaState()), 0);
}

TEST_F(LuaUICallInsTest, KeyArgumentsWithAndWithoutAGame)
{
	Load(Recorder);
	WithGame(false);
	EXPECT_TRUE(luaUI->KeyPress(97, 4, true));
	// The recorder writes the number of arguments after the name. A press has six without a game,
	// a release five, since it carries no repeat flag; a game adds the action list as one more.
	EXPECT_TRUE(Contains(Got(), "KeyPress:6 ")) << Got();
	EXPECT_EQ(Got("last[3], last[5], last[6], type(last[2]), last[2].shift"), "true\t0\t4\ttable\tfalse");
	luaUI->KeyRelease(97, 4);
	EXPECT_TRUE(Contains(Got(), "KeyRelease:5 ")) << Got();

	WithGame(true);
	lastActions.clear();
	luaUI->KeyPress(97, 4, false);
	EXPECT_TRUE(Contains(Got(), "KeyPress:7 ")) << Got();
	// With a game but no actions Lua gets an empty table, not nil, so a script can loop over it
	// unchecked.
	EXPECT_EQ(Got("#last[7]"), "0");
	// The action's text is split at the space: select becomes the command and AllMap the extra
	// part.
	lastActions.assign(1, Action("select AllMap"));
	lastActions[0].boundWith = "ctrl+a";
	luaUI->KeyRelease(97, 4);
	EXPECT_EQ(Got("select('#', unpack(last)), last[6][1].command, last[6][1].extra, last[6][1].boundWith"),
	          "6\tselect\tAllMap\tctrl+a");
}

TEST_F(LuaUICallInsTest, ScreenPointsAndGeometry)
{
	Load(Recorder);
	// With the view's left edge at 10 and a height of 600, the point (10, 0) becomes (0, 599) and
	// y 100 becomes 499. Relative motion only changes its sign on y, so 3 turns into -3. A null
	// command and an update without a frame time pass no arguments.
	const std::pair<std::function<void()>, const char*> cases[] = {
	    {[] { luaUI->MouseMove(10, 0, 2, 3, 1); }, "MouseMove:5 0 599 2 -3 1"},
	    {[] { luaUI->MousePress(20, 599, 3); }, "MousePress:3 10 0 3"},
	    {[] { luaUI->IsAbove(10, 100); }, "IsAbove:2 0 499"},
	    {[] { luaUI->TextEditing("ab", 1, 2); }, "TextEditing:3 ab 1 2"},
	    {[] { luaUI->MiniMapGeometryChanged(int2(1, 2), int2(3, 4), int2(5, 6), int2(7, 8)); },
	     "MiniMapGeometryChanged:8 1 2 3 4 5 6 7 8"},
	    {[] { luaUI->ActiveCommandChanged(nullptr); }, "ActiveCommandChanged:0"},
	    {[] { luaUI->Update(); }, "Update:0"},
	};
	for (const auto& [call, expected] : cases) {
		call();
		EXPECT_EQ(Got(), expected);
	}
	EXPECT_EQ(luaUI->GetTooltip(0, 0), "tip");
	luaUI->ViewResize();
	EXPECT_EQ(Got("last[1].windowPosY, last[1].viewSizeY, last[1].screenSizeY"), "40\t600\t1080");
}

TEST_F(LuaUICallInsTest, AnswersOfCommandsAndTooltips)
{
	Load(Recorder);
	lua_State* L = luaUI->GetLuaState();
	// A number or a string that reads as one is taken as the command; other answers are refused
	// and the caller's value stays. The -1 in this table marks a refusal, which is why commandID
	// starts from it.
	const std::pair<const char*, int> commands[] = {
	    {"answer = 12", 12}, {"answer = '12'", 12}, {"answer = true", -1}, {"answer = nil", -1}, {"answer = {}", -1}};
	for (const auto& [setup, expected] : commands) {
		Eval(L, setup);
		int commandID = -1;
		EXPECT_EQ(luaUI->DefaultCommand(nullptr, nullptr, commandID), expected != -1) << setup;
		EXPECT_EQ(commandID, expected) << setup;
	}
	// Lua is also given the current command, after nil for the missing unit and feature.
	EXPECT_EQ(Got(), "DefaultCommand:3 nil nil -1");

	Eval(L, "answer = 5");
	const float3 ground(1, 2, 3);
	// The first argument names what the tooltip is about: ground when a position is given,
	// selection when all three pointers are null. A number as the answer is turned into text.
	EXPECT_EQ(luaUI->WorldTooltip(nullptr, nullptr, &ground), "5");
	EXPECT_EQ(Got(), "WorldTooltip:4 ground 1 2 3");
	// A table cannot become text, so the tooltip falls back to empty and the wrong type is logged.
	Eval(L, "answer = {}");
	CLogCapture log;
	EXPECT_EQ(luaUI->WorldTooltip(nullptr, nullptr, nullptr), "");
	EXPECT_EQ(Got(), "WorldTooltip:1 selection");
	EXPECT_TRUE(Contains(log.AllText(), "wrong type for return argument")) << log.AllText();
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaUICallInsTest, MapMarkersByKind)
{
	Load(Recorder);
	const float3 a(1, 2, 3);
	const float3 b(4, 5, 6);
	const std::string label = "hi";
	EXPECT_TRUE(luaUI->MapDrawCmd(2, 0, &a, nullptr, &label));
	EXPECT_EQ(Got(), "MapDrawCmd:6 2 point 1 2 3 hi");
	// A point without a label passes an empty string, so the script still sees six arguments.
	EXPECT_TRUE(luaUI->MapDrawCmd(2, 0, &a, nullptr, nullptr));
	EXPECT_EQ(Got(), "MapDrawCmd:6 2 point 1 2 3 ");
	// An erase carries a radius of 100, which the caller does not supply.
	luaUI->MapDrawCmd(2, 1, &a, nullptr, nullptr);
	EXPECT_EQ(Got(), "MapDrawCmd:6 2 erase 1 2 3 100");
	luaUI->MapDrawCmd(2, 2, &a, &b, nullptr);
	EXPECT_EQ(Got(), "MapDrawCmd:8 2 line 1 2 3 4 5 6");

	CLogCapture log;
	// Cleared first, so that nil afterwards proves Lua was not called for the unknown kind.
	Eval(luaUI->GetLuaState(), "got = nil");
	EXPECT_FALSE(luaUI->MapDrawCmd(2, 3, &a, nullptr, nullptr));
	EXPECT_TRUE(Contains(log.AllText(), "Unknown MapDrawCmd() type: 3")) << log.AllText();
	EXPECT_EQ(Got(), "nil");
	// The refused kind has to clear the stack as well, although it returns before the call.
	EXPECT_EQ(lua_gettop(luaUI->GetLuaState()), 0);
}

TEST_F(LuaUICallInsTest, ChatFallsBackToTheLayout)
{
	Load(Recorder);
	// The recorder's GotChatMsg answers false, so the message goes on to ConfigureLayout. That
	// function returns nothing, yet the message counts as handled.
	EXPECT_TRUE(luaUI->GotChatMsg("tweak buttons", 0));
	EXPECT_EQ(Got("layout"), "tweak buttons");
}

// Screen passes lower the flag after the call whatever it was; minimap passes put it back,
// also when the Lua function failed.
TEST_F(LuaUICallInsTest, DrawingFlagAroundThePasses)
{
	Load(Recorder);
	lua_State* L = luaUI->GetLuaState();
	luaContextData& ctx = *luaContextData::Get(L);
	// The draw functions store the flag before they raise their error, so the value seen during
	// the pass is known in the failing rounds too.
	for (const bool fail : {false, true}) {
		Eval(L, fail ? "fail = true" : "fail = false");
		for (const bool before : {false, true}) {
			SCOPED_TRACE(testing::Message() << "fail " << fail << " before " << before);
			ctx.drawingEnabled = before;
			luaUI->DrawScreen();
			EXPECT_EQ(Got("drawing"), "true");
			EXPECT_FALSE(ctx.drawingEnabled);
			// The screen pass has just lowered the flag, and the recorded value still says true;
			// both are reset so the minimap check cannot pass on leftovers.
			ctx.drawingEnabled = before;
			Eval(L, "drawing = nil");
			luaUI->DrawInMiniMap();
			EXPECT_EQ(Got("drawing"), "true");
			EXPECT_EQ(ctx.drawingEnabled, before);
		}
	}
	ctx.drawingEnabled = false;
}

TEST_F(LuaUICallInsTest, InputReceiverHandsInputToTheBus)
{
	Load(Recorder);
	CLuaInputReceiver* receiver = CLuaInputReceiver::GetInstance();
	// The receiver is a single shared object that stays out of the general list, so input is not
	// offered to LuaUI twice.
	EXPECT_EQ(receiver, CLuaInputReceiver::GetInstance());
	for (const CInputReceiver* listed : CInputReceiver::GetReceivers())
		EXPECT_NE(listed, receiver);
	// The point (10, 599) arrives as (0, 0), so this path goes through the same conversion as a
	// direct call.
	EXPECT_TRUE(receiver->MousePress(10, 599, 1));
	EXPECT_EQ(Got(), "MousePress:3 0 0 1");
	EXPECT_EQ(receiver->GetTooltip(0, 0), "tip");
}

// The rules' unsynced half draws single objects; LuaUI never gets these.
TEST_F(LuaUICallInsTest, ObjectDrawCallInsOfTheUnsyncedHalf)
{
	// The second script is the unsynced half. Its functions cover three kinds of answer: a
	// boolean, a number, which counts as true, and an error, which counts as false.
	ASSERT_TRUE(LoadRules("x = 1", R"(
		function DrawUnit(id, mode) got = 'unit ' .. id .. ' ' .. mode .. ' ' .. tostring(Drawing()) return id == 5 end
		function DrawShield(id, weapon, mode) got = 'shield ' .. id .. ' ' .. weapon .. ' ' .. mode return 1 end
		function DrawFeature(id) error('broken') end)"));
	CUnsyncedLuaHandle* half = luaRules->GetUnsyncedHandle();
	lua_State* L = half->GetLuaState();
	// Each Lua state needs its own registration; the one made in Load reaches LuaUI alone.
	lua_register(L, "Drawing", Drawing);
	SLuaGameView view;
	view.gameDrawMode = [] { return 3; };
	half->SetGameView(view);

	CUnit unit;
	unit.id = 5;
	luaContextData& ctx = *luaContextData::Get(L);
	// Both starting values are tried, because these passes must put the flag back and not just
	// lower it.
	for (const bool before : {false, true}) {
		ctx.drawingEnabled = before;
		EXPECT_TRUE(half->DrawUnit(&unit));
		EXPECT_EQ(EvalLua(L, "return got"), "unit 5 3 true");
		EXPECT_EQ(ctx.drawingEnabled, before);
	}
	ctx.drawingEnabled = false;
	unit.id = 6;
	EXPECT_FALSE(half->DrawUnit(&unit));
	CWeapon weapon;
	// Weapon index 0 reaches Lua as 1, as in the rest of the interface.
	weapon.weaponNum = 0;
	EXPECT_TRUE(half->DrawShield(&unit, &weapon));
	EXPECT_EQ(EvalLua(L, "return got"), "shield 6 1 3");
	CFeature feature;
	EXPECT_FALSE(half->DrawFeature(&feature)) << "a failed call draws nothing";
	EXPECT_FALSE(ctx.drawingEnabled);
	EXPECT_EQ(lua_gettop(L), 0);
}

// What a handle's builder hands it is what the call-ins read: the minimap's size and the
// frame time. A handle rebuilt in place reads the same: LuaUI reloading itself, and a new
// unsynced half of the rules; a view that tells the split handle later reaches its half.
TEST_F(LuaUICallInsTest, TheBuildersGameViewReachesTheCallInsAndOutlivesRebuilds)
{
	// Static, so the view's function can read it without a capture and later changes show through.
	static int miniMapWidth = 0;
	SLuaGameView view;
	view.hasGame = [] { return true; };
	view.updateDeltaSeconds = [] { return 0.25f; };
	view.miniMapSize = [] { return std::array<int, 2>{miniMapWidth, 60}; };
	constexpr const char* Code = R"(
		function DrawInMiniMap(x, y) got = 'map ' .. x .. ' ' .. y end
		function DrawInMiniMapBackground(x, y) got = 'background ' .. x .. ' ' .. y end
		function Update(dt) got = 'update ' .. tostring(dt) end)";
	// The call-ins are run by member pointer on the common base, so the same check serves LuaUI
	// and the rules' half.
	const auto calls = [](CLuaHandle& handle) {
		std::string seen;
		for (const auto call :
		     {&CLuaHandle::DrawInMiniMap, &CLuaHandle::DrawInMiniMapBackground, &CLuaHandle::Update}) {
			(handle.*call)();
			seen += EvalLua(handle.GetLuaState(), "return got") + ";";
		}
		return seen;
	};

	MapArchives({{"LuaUI/main.lua", Code}, {"LuaRules/main.lua", "x = 1"}, {"LuaRules/draw.lua", Code}});
	ASSERT_TRUE(CLuaUI::LoadHandler(nullptr, view));
	// Set after loading: the expected 100 proves that the view is asked at each call and not
	// copied when the handle is built.
	miniMapWidth = 100;
	EXPECT_EQ(calls(*luaUI), "map 100 60;background 100 60;update 0.25;");
	// The reload is queued and then run, and it replaces the handle, so luaUI must be read afresh
	// afterwards and no older pointer kept.
	luaUI->SetQueuedAction(0);
	CLuaUI::RunQueuedAction();
	ASSERT_NE(luaUI, nullptr);
	miniMapWidth = 120;
	EXPECT_EQ(calls(*luaUI), "map 120 60;background 120 60;update 0.25;") << "a reload keeps what LuaUI was built with";

	ASSERT_TRUE(CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(calls(*luaRules->GetUnsyncedHandle()), "map 0 0;background 0 0;update nil;") << "built without a view";
	luaRules->SetGameView(view);
	EXPECT_EQ(calls(*luaRules->GetUnsyncedHandle()), "map 120 60;background 120 60;update 0.25;");
	// Freeing destroys the half that was told the view. The new one can know it only because the
	// split handle remembers it.
	ASSERT_TRUE(luaRules->FreeUnsynced());
	ASSERT_TRUE(luaRules->LoadUnsynced());
	EXPECT_EQ(calls(*luaRules->GetUnsyncedHandle()), "map 120 60;background 120 60;update 0.25;")
	    << "a new half reads what the split handle was told";
}

// A drawer's pass arms each half's bound at the half's first call: it stays armed, and
// counts on, between the pass's calls, nested passes leave it to the outermost, and the
// pass's end lifts it. A failing call names itself and leaves the rest of the pass working;
// a half freed within a pass leaves it.
TEST_F(LuaUICallInsTest, ObjectDrawPassArmsTheBoundOncePerPass)
{
	ASSERT_TRUE(LoadRules("x = 1", R"(
		calls = 0
		function DrawUnit(id) for i = 1, 100 do calls = calls + 1 end return id == 5 end
		function DrawFeature(id) error('broken') end)"));
	CUnsyncedLuaHandle* half = luaRules->GetUnsyncedHandle();
	lua_State* L = half->GetLuaState();
	CUnit unit;
	unit.id = 5;
	CFeature feature;
	EXPECT_TRUE(half->DrawUnit(&unit));
	// LLONG_MAX is the budget of a state with no bound, so after a lone call the bound is already
	// lifted.
	EXPECT_EQ(lua_getstepbudget(L), LLONG_MAX) << "a call outside a pass arms the bound for itself";
	{
		const CLuaHandle::ObjectDrawPass pass;
		EXPECT_EQ(lua_getstepbudget(L), LLONG_MAX) << "a half is armed by its own first call";
		EXPECT_TRUE(half->DrawUnit(&unit));
		const long long afterOne = lua_getstepbudget(L);
		EXPECT_LT(afterOne, LLONG_MAX);
		const CLogCapture capture;
		EXPECT_FALSE(half->DrawFeature(&feature));
		bool named = false;
		// The failing call must be named in the log even though DrawUnit was the call that armed
		// the bound.
		for (const SCapturedRecord& r : capture.Records())
			named = named || r.text.find("callin=DrawFeature") != std::string::npos;
		EXPECT_TRUE(named);
		{
			const CLuaHandle::ObjectDrawPass inner;
			unit.id = 6;
			// The inner pass ends right after this call. If its end lifted the bound, the
			// comparison below would see LLONG_MAX instead of a smaller number.
			EXPECT_FALSE(half->DrawUnit(&unit));
		}
		EXPECT_LT(lua_getstepbudget(L), afterOne) << "the calls of the pass share one budget";
		EXPECT_STREQ(luaContextData::Get(L)->callInName, "DrawUnit") << "a stop names the running call";
	}
	EXPECT_EQ(lua_getstepbudget(L), LLONG_MAX);
	EXPECT_EQ(luaContextData::Get(L)->callInName, nullptr);
	// Three DrawUnit calls of 100 steps each: one before the pass, one in it and one in the nested
	// pass. None was cut short, and the failing DrawFeature did not stop the last.
	EXPECT_EQ(Eval(L, "return calls"), "300");
	EXPECT_EQ(lua_gettop(L), 0);

	{
		const CLuaHandle::ObjectDrawPass pass;
		unit.id = 5;
		EXPECT_TRUE(half->DrawUnit(&unit));
		// The half dies while the pass still runs, so it has to leave the pass's list; otherwise
		// the end of the scope would reach into a closed Lua state.
		CLuaRules::FreeHandler();
	}
	EXPECT_EQ(luaRules, nullptr);
}
} // namespace

namespace {
// A drawer reaches the pass through the event bus: the half joins the bus's pass at its
// first call, and leaving the bus within the pass lifts its bound at once.
TEST_F(LuaUICallInsTest, AHalfJoinsTheBusPassAndLeavingTheBusLiftsItsBound)
{
	ASSERT_TRUE(LoadRules("x = 1", "function DrawUnit(id) return false end"));
	CUnsyncedLuaHandle* half = luaRules->GetUnsyncedHandle();
	lua_State* L = half->GetLuaState();
	CUnit unit;
	unit.id = 3;
	// Built with false, the pass does nothing, so a drawer can declare it unconditionally and
	// still pay nothing without listeners.
	const CEventHandler::ObjectDrawPass closed(false);
	EXPECT_FALSE(eventHandler.InObjectDrawPass()) << "a drawer without listeners opens nothing";
	{
		const CEventHandler::ObjectDrawPass pass;
		// Called on the half directly, yet it finds the pass opened on the bus, which the lowered
		// budget then shows.
		EXPECT_FALSE(half->DrawUnit(&unit));
		EXPECT_LT(lua_getstepbudget(L), LLONG_MAX);
		// Removal must both lift the bound and clear the call's name, since the half is no longer
		// there for the pass's end to reach.
		eventHandler.RemoveClient(half);
		EXPECT_EQ(lua_getstepbudget(L), LLONG_MAX);
		EXPECT_EQ(luaContextData::Get(L)->callInName, nullptr);
	}
	// Checked again after the scope: ending the pass must leave a half that has already left as it
	// is.
	EXPECT_EQ(lua_getstepbudget(L), LLONG_MAX);
}
} // namespace
