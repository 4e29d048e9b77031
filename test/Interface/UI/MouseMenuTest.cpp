// The mouse handler with the game's command menu behind it, over the unit world:
// platform mouse events go through the mouse source to the handler, which
// reaches the menu only through the hooks the menu's side installs. A left drag
// selects, a right click gives the selection the default order through the
// command sink, and without a menu the handler selects nothing. The camera looks
// straight down on the map's centre.
#include "Interface/SelectedUnitsHandler.h"
#include "Game/SelectionTestUtil.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/GuiHandlerPeers.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/Input/MouseInput.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Path/ArmedBuild.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "System/Config/ConfigHandler.h"
#include "System/TarnelMath.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// One 800 x 600 view serves the whole file: the centre pixel (400, 300) looks straight down, and
// CamPos, PixelDir, PixelOf and GroundAt have to agree on that geometry, or a click meant for a
// unit would land beside it.
constexpr int ViewW = 800;
constexpr int ViewH = 600;
constexpr float CamHeight = 810.0f;
constexpr float ViewRange = 2000.0f;
const float3 CamPos(512.0f, CamHeight, 512.0f);

/// A pinhole looking straight down: right is +x, the view's up is -z, 400 pixels per unit.
float3 PixelDir(int x, int y)
{
	// The pixel's offset from the centre becomes a sideways slope per unit of descent. Pixel (450,
	// 250) gives (0.125, -1, -0.125) before normalising, and the centre pixel gives exactly (0,
	// -1, 0).
	return float3(float(x - ViewW / 2) / 400.0f, -1.0f, float(y - ViewH / 2) / 400.0f).SafeNormalize();
}

// Press and release differ by the type alone; the event's own state field is not filled in.
SDL_Event Button(Uint32 type, int x, int y, int button)
{
	SDL_Event e{};
	e.type = type;
	e.button.x = x;
	e.button.y = y;
	e.button.button = static_cast<Uint8>(button);
	return e;
}
// Position and relative movement are independent here, so the caller must keep them consistent.
// Zero deltas place the pointer without adding any drag distance.
SDL_Event Motion(int x, int y, int dx, int dy)
{
	SDL_Event e{};
	e.type = SDL_MOUSEMOTION;
	e.motion.x = x;
	e.motion.y = y;
	e.motion.xrel = dx;
	e.motion.yrel = dy;
	return e;
}

/// The orders as they would leave for the server.
class CRecordingSink : public ICommandSink {
public:
	// Selections are dropped so that the recorded lists hold nothing but orders.
	void SendSelection(int, const std::vector<int>&) override {}
	void SendCommand(int playerNum, const Command& c) override
	{
		players.push_back(playerNum);
		// Stored by value, so a test can still read the order after the sender's reference has
		// gone.
		commands.push_back(c);
	}
	std::vector<int> players;
	std::vector<Command> commands;
};
} // namespace

// Builds the mouse side and the menu side over the selection world and joins them through global
// pointers: mouseInput takes the events, mouse handles them, guihandler is the menu the hooks
// find, and selectedUnitsHandler sends the resulting orders into the recording sink. SetUp works
// from the world outwards and TearDown undoes it in the opposite direction.
class MouseMenuTest : public CSelectionWorldTest {
protected:
	// A member rather than a local of SetUp, so the directory is still there when TearDown
	// deallocates the config handler.
	CTempDir configDir;
	void SetUp() override
	{
		// units take their directions from the heading table; without it every ray would
		// pass through every unit
		TarnelMath::Init();
		CSelectionWorldTest::SetUp();
		selectedUnitsHandler.SetCommandSink(&orders);
		// The file has to exist, though empty, before it is named as the sole settings location;
		// no settings file of the user's is named.
		WriteFileText(configDir.Path("tarnelsettings.cfg"), "");
		ConfigHandler::InstantiateWithLocations({configDir.Path("tarnelsettings.cfg")}, false);
		// Creates the globalRendering object that the following lines write to.
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = ViewW;
		globalRendering->viewSizeY = ViewH;
		// With both offsets at zero, the window coordinates in an SDL event are also view
		// coordinates, which is what PixelOf returns.
		globalRendering->viewPosX = 0;
		globalRendering->viewWindowOffsetY = 0;
		globalRendering->active = true;
		SMouseHooks h;
		h.gameRunning = [] { return true; };
		h.gameExists = [] { return true; };
		// These axes must match PixelDir: a pixel further right leans to +x, one further up to -z.
		// If they disagreed, a drag box and a ray through the same pixel would cover different
		// ground.
		h.camera = [] {
			SMouseCamera c;
			c.valid = true;
			c.pos = CamPos;
			c.forward = float3(0.0f, -1.0f, 0.0f);
			c.right = float3(1.0f, 0.0f, 0.0f);
			c.up = float3(0.0f, 0.0f, -1.0f);
			c.nearDist = 1.0f;
			c.farDist = ViewRange;
			return c;
		};
		h.pixelDir = &PixelDir;
		// The menu hooks are handed over before a menu exists. That works because they look up
		// guihandler at each call rather than capturing a menu here.
		handler = std::make_unique<CMouseHandler>(h, GuiHandlerMouseHooks());
		// A borrowed pointer; the unique_ptr keeps ownership, and TearDown clears this global
		// before it destroys the handler.
		mouse = handler.get();
		handler->ShowMouse();
		mouseInput = IMouseInput::GetInstance(false);
		gu->gameTime = 10.0f;

		SGuiHandlerGameHooks game;
		// Same position and range as the mouse's camera above, so the ray the menu gets from its
		// peers agrees with the one the mouse handler works out.
		game.cameraPos = [] { return CamPos; };
		game.viewRange = [] { return ViewRange; };
		peers = std::make_unique<CGuiHandlerPeers>(std::move(game));
		// The menu is built on the peers, so it has to be destroyed before them.
		menu = std::make_unique<CGuiHandler>(*peers);
		guihandler = menu.get();
	}
	void TearDown() override
	{
		// Cleared first, so nothing that runs during the teardown can reach a half-destroyed menu
		// through the global.
		guihandler = nullptr;
		menu.reset();
		peers.reset();
		// This static outlives the fixture. Left pointing at the destroyed menu, it would carry a
		// dangling receiver into the next test.
		CInputReceiver::activeReceiver = nullptr;
		mouse = nullptr;
		handler.reset();
		IMouseInput::FreeInstance(mouseInput);
		CGlobalRendering::KillStatic();
		ConfigHandler::Deallocate();
		CSelectionWorldTest::TearDown();
	}
	// Hands the event straight to the mouse source, past SDL's own queue, so no event loop has to
	// run.
	static void Send(const SDL_Event& e) { mouseInput->HandleSDLMouseEvent(e); }
	// No motion event comes between press and release, so this is a click and not a drag box.
	static void Click(int2 p, int button)
	{
		Send(Button(SDL_MOUSEBUTTONDOWN, p.x, p.y, button));
		Send(Button(SDL_MOUSEBUTTONUP, p.x, p.y, button));
	}
	/// A left drag between two pixels in one motion event.
	static void Drag(int2 from, int2 to)
	{
		Send(Button(SDL_MOUSEBUTTONDOWN, from.x, from.y, 1));
		// The deltas carry the whole distance in one step: from (100, 100) to (160, 140) they are
		// 60 and 40.
		Send(Motion(to.x, to.y, to.x - from.x, to.y - from.y));
		Send(Button(SDL_MOUSEBUTTONUP, to.x, to.y, 1));
	}
	/// The pixel over a point on the ground.
	static int2 PixelOf(float x, float z)
	{
		// Undoes PixelDir: the sideways distance divided by the depth is the slope, and 400 pixels
		// make a slope of 1. The map point (512, 512) lies under the camera and gives pixel (400,
		// 300) at any depth. Rounding to whole pixels means the ray may miss the exact point
		// slightly.
		const float depth = CamHeight - GroundHeight;
		return {int(std::lround(ViewW / 2 + (x - CamPos.x) / depth * 400.0f)),
		        int(std::lround(ViewH / 2 + (z - CamPos.z) / depth * 400.0f))};
	}
	/// The ground point under a pixel.
	static float3 GroundAt(int2 p)
	{
		const float3 dir = PixelDir(p.x, p.y);
		// The ray is stretched until its descent equals the camera's height above the ground;
		// dir.y is negative, hence the sign.
		return CamPos + dir * ((CamHeight - GroundHeight) / -dir.y);
	}

	// Destruction in reverse order of declaration would also take the menu before its peers and
	// the sink last.
	CRecordingSink orders;
	std::unique_ptr<CMouseHandler> handler;
	std::unique_ptr<CGuiHandlerPeers> peers;
	std::unique_ptr<CGuiHandler> menu;
};

TEST_F(MouseMenuTest, ADragBoxSelectsAndARightClickOrdersTheSelection)
{
	const CUnit* a = Spawn("scout", 480, 500);
	const CUnit* b = Spawn("scout", 540, 530);
	// Outside the box dragged below, which spans 460 to 560 in x and 480 to 560 in z, so selecting
	// it would show a box that is too large.
	Spawn("scout", 700, 700);
	CUnit* enemy = Spawn("scout", 420, 600, 2);
	// The enemy is put in the local ally team's sight so that the pointer can pick it as a target.
	enemy->SetLosStatus(gu->myAllyTeam, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS);

	Drag(PixelOf(460, 480), PixelOf(560, 560));
	EXPECT_EQ(Selected(), Sorted({a->id, b->id})) << "the box holds two of the scouts";
	EXPECT_EQ(CInputReceiver::activeReceiver, nullptr) << "the menu took no left press";
	// The command list follows the selection at the menu's update, not at the moment of the drag.
	menu->Update();
	ASSERT_FALSE(menu->commands.empty()) << "the menu shows what the selection offers";

	struct Case {
		const char* what;
		int2 pixel;
		int id;
		std::vector<float> params;
	};
	const int2 ground = PixelOf(600, 420);
	// Expected coordinates are taken from the rounded pixel instead of from (600, 420), because
	// the order goes to what lies under that whole pixel.
	const float3 g = GroundAt(ground);
	const Case cases[] = {
	    {"ground", ground, CMD_MOVE, {g.x, g.y, g.z}},
	    {"an enemy", PixelOf(420, 600), CMD_ATTACK, {float(enemy->id)}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Emptied per case so that index 0 is this case's order.
		orders.commands.clear();
		Send(Button(SDL_MOUSEBUTTONDOWN, c.pixel.x, c.pixel.y, 3));
		EXPECT_EQ(CInputReceiver::activeReceiver, menu.get()) << "the menu keeps a right press on the map";
		Send(Button(SDL_MOUSEBUTTONUP, c.pixel.x, c.pixel.y, 3));
		EXPECT_EQ(CInputReceiver::activeReceiver, nullptr);
		EXPECT_EQ(menu->inCommand, -1) << "the default command is given, not left armed";
		EXPECT_TRUE(orders.commands.empty()) << "orders leave with the menu's next update";
		menu->Update();
		ASSERT_EQ(orders.commands.size(), 1u);
		const Command& sent = orders.commands[0];
		EXPECT_EQ(sent.GetID(), c.id);
		ASSERT_EQ(sent.GetNumParams(), c.params.size());
		// Half a unit absorbs float error in the coordinates, yet still pins the enemy's id, since
		// two different whole ids are at least 1 apart.
		for (size_t i = 0; i < c.params.size(); ++i)
			EXPECT_NEAR(sent.GetParam(i), c.params[i], 0.5f) << i;
		EXPECT_EQ(orders.players[0], gu->myPlayerNum);
	}
	EXPECT_EQ(Selected(), Sorted({a->id, b->id})) << "right clicks keep the selection";
}

TEST_F(MouseMenuTest, ThePeersGiveTheMouseButtonsAndTheRayThroughThePointer)
{
	// The handler updates its cursor direction on motion, so the pointer is moved before the ray
	// is asked for.
	Send(Motion(300, 200, 0, 0));
	const SPointerRay ray = peers->GetPointerRay();
	EXPECT_EQ(std::pair(ray.x, ray.y), std::pair(300, 200));
	EXPECT_EQ(ray.pos, CamPos);
	EXPECT_EQ(ray.dir, mouse->cursorDir);
	EXPECT_EQ(ray.viewRange, ViewRange);

	// Both buttons go down before either comes up, so the table passes through the state where the
	// two are held together.
	const struct {
		int button;
		bool pressed;
	} cases[] = {{CMouseHandler::LeftButton, true}, {CMouseHandler::RightButton, true},
	             {CMouseHandler::LeftButton, false}, {CMouseHandler::RightButton, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE("button " + std::to_string(c.button) + (c.pressed ? " down" : " up"));
		// Set through the peers and read back both from the mouse handler and from the peers,
		// which shows that they share one button state.
		peers->SetButtonPressed(c.button, c.pressed);
		EXPECT_EQ(mouse->ButtonPressed(c.button), c.pressed);
		EXPECT_EQ(peers->GetButtonPress(c.button).pressed, c.pressed);
	}
	// No such button: never down, its press the ray through the pointer now.
	for (const int button : {0, CMouseHandler::NumButtons + 1}) {
		// The two numbers sit just outside either end of the valid range, 1 to NumButtons, where a
		// bound that is off by one would show.
		const SButtonPress press = peers->GetButtonPress(button);
		EXPECT_FALSE(press.pressed);
		EXPECT_EQ(press.pos, CamPos);
		EXPECT_EQ(press.dir, mouse->cursorDir);
	}
}

TEST_F(MouseMenuTest, TheHooksFollowTheMenuAndFindNoneWithoutIt)
{
	const CUnit* scout = Spawn("scout", 512, 512);
	// One reference is kept for the whole test, so the later answers come from the same hooks and
	// change with guihandler alone.
	const SMouseMenuHooks& hooks = handler->Menu();
	EXPECT_EQ(hooks.menu(), menu.get());

	selectedUnitsHandler.AddUnit(const_cast<CUnit*>(scout));
	menu->Update();
	// The position of the move depends on what the selection offers, so it is searched for. The
	// armed command is this list index, not the command's id; -1 means not found.
	int move = -1;
	for (size_t i = 0; i < menu->commands.size(); ++i)
		if (menu->commands[i].id == CMD_MOVE)
			move = int(i);
	ASSERT_GE(move, 0);
	menu->SetActiveCommandIndex(move);
	EXPECT_EQ(hooks.armedCommand(), move);
	EXPECT_EQ(hooks.queueKeystate(), menu->GetQueueKeystate());
	EXPECT_FALSE(MenuArmedBuild(guihandler).armed) << "a move is no building";

	// an armed command makes a minimap click an order: the button comes negated, the press
	// and release rays straight down from the map point, as the minimap makes them
	const float3 mapPoint(300.0f, 500.0f, 200.0f);
	const float3 down(0.0f, -1.0f, 0.0f);
	// mousePress takes no ray, so the press ray is written into the left button's record by hand;
	// the release ray is passed as arguments.
	handler->buttons[1].pressCamPos = mapPoint;
	handler->buttons[1].pressDir = down;
	EXPECT_TRUE(hooks.mousePress(0, 0, -1));
	hooks.mouseRelease(0, 0, -1, mapPoint, down);
	menu->Update();
	ASSERT_EQ(orders.commands.size(), 1u);
	EXPECT_EQ(orders.commands[0].GetID(), CMD_MOVE);
	// Only x and z are compared. The 500 in mapPoint is merely where the ray starts, and the
	// order's height comes from where it meets the ground.
	EXPECT_NEAR(orders.commands[0].GetParam(0), 300.0f, 0.5f);
	EXPECT_NEAR(orders.commands[0].GetParam(2), 200.0f, 0.5f);

	// The menu object stays alive; hiding it from the global is enough to make the hooks report
	// their empty answers.
	guihandler = nullptr;
	EXPECT_EQ(hooks.menu(), nullptr);
	EXPECT_FALSE(hooks.mousePress(0, 0, -1));
	// There is no result to check here: the call just has to return without a menu.
	hooks.mouseRelease(0, 0, -1, CamPos, float3(0.0f, -1.0f, 0.0f));
	EXPECT_EQ(hooks.armedCommand(), -1);
	EXPECT_FALSE(hooks.queueKeystate());
	EXPECT_FALSE(MenuArmedBuild(guihandler).armed);
	EXPECT_EQ(hooks.buildTooltip(), "");

	selectedUnitsHandler.ClearSelected();
	Click(PixelOf(512, 512), 1);
	EXPECT_TRUE(Selected().empty()) << "without a menu a click selects nothing";
	// The same click on the same pixel now selects, which proves that the scout was under the
	// pointer in the empty case too.
	guihandler = menu.get();
	Click(PixelOf(512, 512), 1);
	EXPECT_EQ(Selected(), std::vector<int>{scout->id});
}

TEST_F(MouseMenuTest, TheArmedBuildingIsTheMenusActiveBuildCommandWithItsFacing)
{
	// the path overlay reads the building, the info textures' viewer any armed command
	// with the facing
	SCommandDescription build;
	build.id = -7;
	build.type = SCommandDescription::ICON_BUILDING;
	SCommandDescription area;
	// Its id is negative like the building's, but its type is not a building's, so it must count
	// as an armed command and not as an armed build.
	area.id = -8;
	area.type = SCommandDescription::ICON_AREA;
	// The list is filled by hand, and no menu update runs in this test that could replace it with
	// the selection's commands.
	menu->commands = {build, area};
	menu->buildFacing = 3;
	const struct {
		int index;
		bool armed;
		int viewerCommandId;
		// Indices 0 and 1 are the two commands, 2 is one past the end of the list and -1 is no
		// command; the last two must both read as nothing armed.
		int viewerCommandType;
	} cases[] = {{0, true, -7, SCommandDescription::ICON_BUILDING},
	             {1, false, -8, SCommandDescription::ICON_AREA},
	             {2, false, 0, 0},
	             {-1, false, 0, 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.index);
		menu->SetActiveCommandIndex(c.index);
		const SArmedBuild armed = MenuArmedBuild(guihandler);
		EXPECT_EQ(armed.armed, c.armed);
		if (c.armed) {
			EXPECT_EQ(armed.commandId, -7);
			EXPECT_EQ(armed.facing, 3);
		}
		SInfoTextureViewer viewer;
		AddMenuCommand(guihandler, viewer);
		EXPECT_EQ(viewer.armedCommand, c.viewerCommandType != 0);
		EXPECT_EQ(viewer.armedCommandId, c.viewerCommandId);
		EXPECT_EQ(viewer.armedCommandType, c.viewerCommandType);
		// The facing is passed on even when no command is armed.
		EXPECT_EQ(viewer.buildFacing, 3);
	}
	SInfoTextureViewer none;
	// Without a menu the viewer must be left with no armed command.
	AddMenuCommand(nullptr, none);
	EXPECT_FALSE(none.armedCommand);
	EXPECT_FALSE(MenuArmedBuild(nullptr).armed);
}

TEST_F(MouseMenuTest, AnAttackAimsAtWhatASelectedWeaponCouldShoot)
{
	// what the menu's attack cursor asks: "AttackBad" comes of a false answer
	const CUnit* scout = Spawn("scout", 512, 512);
	const CUnit* post = Spawn("post", 300, 300);
	const struct {
		const char* why;
		std::vector<const CUnit*> selected;
		float3 dir;
		// The mixed case puts the unarmed building first, so an answer taken from the first unit
		// alone would be wrong; one armed unit is enough.
		bool canAttack;
	} cases[] = {
	    {"nothing selected", {}, PixelDir(450, 250), false},
	    {"an armed tank at the ground", {scout}, PixelDir(450, 250), true},
	    {"an unarmed building", {post}, PixelDir(450, 250), false},
	    {"the building and the tank", {post, scout}, PixelDir(450, 250), true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.ClearSelected();
		for (const CUnit* unit : c.selected)
			selectedUnitsHandler.AddUnit(const_cast<CUnit*>(unit));
		// Writes the direction straight into the handler, which is also the global mouse, so no
		// event is needed to aim.
		handler->cursorDir = c.dir;
		EXPECT_EQ(peers->CanAttackPointer(), c.canAttack);
	}
}

TEST_F(MouseMenuTest, AQueuedOrderIsCancelledByTheSameOrderAtItsPlace)
{
	CUnit* scout = Spawn("scout", 512, 512);
	const float3 queued(300.0f, GroundHeight, 300.0f);
	// Placed directly in the queue, so no order handling stands between the test and the state it
	// wants.
	scout->commandAI->commandQue.push_back(Command(CMD_MOVE, 0, queued));
	const struct {
		const char* why;
		bool selected;
		Command order;
		// The first and last rows hold the same order; they differ in the selection alone, so the
		// last one shows that queues of unselected units are not consulted.
		bool cancels;
	} cases[] = {
	    {"the same move", true, Command(CMD_MOVE, 0, queued), true},
	    {"a move elsewhere", true, Command(CMD_MOVE, 0, float3(700.0f, GroundHeight, 700.0f)), false},
	    {"a unit outside the selection", false, Command(CMD_MOVE, 0, queued), false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.ClearSelected();
		if (c.selected)
			selectedUnitsHandler.AddUnit(scout);
		EXPECT_EQ(peers->AnyWillCancelQueued(c.order), c.cancels);
	}
}
