// The unsynced registry's defaults over the message loop's unit world: the
// registered names, that none of them changes synced state, and what each group
// sends, switches and reports, with recorders in place of the drawers, the
// camera, the command menu and the window.
#include "NetClientTestUtil.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/GameCommands.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/MouseHandler.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Server/GameServer.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/GlobalConfig.h"
#include "Game/Sync/DumpState.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
/// The registry's names in the order they are registered.
const std::vector<std::string> UnsyncedNames = {"Select",
                                                "SelectUnits",
                                                "SelectCycle",
                                                "Deselect",
                                                "CancelCommand",
                                                "Shadows",
                                                "DumpShadows",
                                                "MapShadowPolyOffset",
                                                "mapmeshdrawer",
                                                "MapBorder",
                                                "Water",
                                                "AdvMapShading",
                                                "UnitDrawer",
                                                "FeatureDrawer",
                                                "Say",
                                                "W",
                                                "WByNum",
                                                "Echo",
                                                "TSet",
                                                "Set",
                                                "DrawInMap",
                                                "DrawLabel",
                                                "Mouse1",
                                                "Mouse2",
                                                "Mouse3",
                                                "Mouse4",
                                                "Mouse5",
                                                "MouseCancelSelectionRectangle",
                                                "ViewSelection",
                                                "MoveForward",
                                                "MoveBack",
                                                "MoveLeft",
                                                "MoveRight",
                                                "MoveUp",
                                                "MoveDown",
                                                "MoveFast",
                                                "MoveSlow",
                                                "MoveTilt",
                                                "MoveReset",
                                                "MoveRotate",
                                                "MouseState",
                                                "AIKill",
                                                "AIReload",
                                                "AIControl",
                                                "AIList",
                                                "Team",
                                                "Spectator",
                                                "SpecTeam",
                                                "SpecFullView",
                                                "Ally",
                                                "Group",
                                                "Group0",
                                                "Group1",
                                                "Group2",
                                                "Group3",
                                                "Group4",
                                                "Group5",
                                                "Group6",
                                                "Group7",
                                                "Group8",
                                                "Group9",
                                                "LastMsgPos",
                                                "Chat",
                                                "ChatAll",
                                                "ChatAlly",
                                                "ChatSpec",
                                                "Track",
                                                "TrackMode",
                                                "Pause",
                                                "Debug",
                                                "DebugCubeMap",
                                                "DebugQuadField",
                                                "DrawSky",
                                                "DebugGL",
                                                "DebugGLErrors",
                                                "DebugColVol",
                                                "DebugVisibility",
                                                "DebugPath",
                                                "DebugTraceRay",
                                                "DebugShadowFrustum",
                                                "MuteSound",
                                                "SoundDevice",
                                                "SoundChannelEnable",
                                                "CreateVideo",
                                                "NetPing",
                                                "NetMsgSmoothing",
                                                "SpeedControl",
                                                "GameInfo",
                                                "GameInfoClose",
                                                "HideInterface",
                                                "HardwareCursor",
                                                "Fullscreen",
                                                "WindowBorderless",
                                                "IncreaseViewRadius",
                                                "DecreaseViewRadius",
                                                "GroundDetail",
                                                "FeatureFadeDistance",
                                                "FeatureDrawDistance",
                                                "SpeedUp",
                                                "SlowDown",
                                                "SetSpeed",
                                                "ControlUnit",
                                                "ShowStandard",
                                                "ShowElevation",
                                                "ShowInfoTex",
                                                "ShowLOS",
                                                "ShowMetalMap",
                                                "ShowPathTraversability",
                                                "ShowPathHeat",
                                                "ShowPathFlow",
                                                "ShowPathCost",
                                                "ToggleLOS",
                                                "ToggleInfo",
                                                "ShowPathType",
                                                "ShareDialog",
                                                "QuitMessage",
                                                "QuitMenu",
                                                "QuitForce",
                                                "ReloadForce",
                                                "IncGUIOpacity",
                                                "DecGUIOpacity",
                                                "ScreenShot",
                                                "GrabInput",
                                                "Clock",
                                                "Cross",
                                                "FPS",
                                                "Speed",
                                                "TeamHighlight",
                                                "Info",
                                                "CmdColors",
                                                "CtrlPanel",
                                                "Font",
                                                "VSync",
                                                "SafeGL",
                                                "ResBar",
                                                "ToolTip",
                                                "Console",
                                                "EndGraph",
                                                "FPSHud",
                                                "DebugDrawAI",
                                                "MapMarks",
                                                "AllMapMarks",
                                                "ClearMapMarks",
                                                "NoLuaDraw",
                                                "LuaUI",
                                                "LuaMenu",
                                                "LuaGCControl",
                                                "MiniMap",
                                                "GroundDecals",
                                                "DistSortProjectiles",
                                                "SoftParticles",
                                                "DrawOrderParticles",
                                                "MaxParticles",
                                                "MaxNanoParticles",
                                                "MinViewRange",
                                                "MaxViewRange",
                                                "GatherMode",
                                                "PasteText",
                                                "BufferText",
                                                "InputTextGeo",
                                                "DistIcon",
                                                "IconsAsUI",
                                                "IconScaleUI",
                                                "IconFadeStart",
                                                "IconFadeVanish",
                                                "IconsHideWithUI",
                                                "LODScale",
                                                "airmesh",
                                                "WireModel",
                                                "WireMap",
                                                "WireSky",
                                                "WireWater",
                                                "Crash",
                                                "Hang",
                                                "Exception",
                                                "DivByZero",
                                                "Give",
                                                "Destroy",
                                                "Remove",
                                                "Send",
                                                "DumpState",
                                                "DumpRNG",
                                                "Save",
                                                "LuaSave",
                                                "SaveGame",
                                                "ReloadShaders",
                                                "ReloadTextures",
                                                "DumpAtlas",
                                                "DebugInfo",
                                                "ATM",
                                                "Resync",
                                                "Take",
                                                "LuaRules",
                                                "LuaGaia",
                                                "CommandList",
                                                "CommandHelp"};

// Spellings must match UnsyncedNames exactly, because the lookup compares whole strings with case.
// The registry test reads the list both ways: a name listed here must require cheats, and a name
// left out must not.
const std::vector<std::string> UnsyncedCheats = {
    "Team",  "AllMapMarks", "ShowInfoTex", "ShowPathHeat", "ShowPathFlow", "ShowPathCost", "airmesh",
    "Crash", "Hang",        "Exception",   "DivByZero",    "Give",         "Destroy",      "Remove"};

// Twenty names, "Take" among them. Their order here does not matter, since they are folded and
// sorted before the comparison.
const std::vector<std::string> SyncedNames = {"Cheat",     "NoHelp",     "NoSpecDraw", "GodMode",  "GlobalLOS",
                                              "NoCost",    "Give",       "Destroy",    "Remove",   "NoSpectatorChat",
                                              "ReloadCOB", "ReloadCEGs", "DevLua",     "EditDefs", "LuaRules",
                                              "LuaGaia",   "Desync",     "Atm",        "Take",     "Skip"};

/// Records what the actions ask of the interface and the drawers.
class CRecordingTargets : public IActionTargets {
public:
	// Holds no value until a test sets minimapPos, which stands for a pointer that is not over the
	// minimap.
	std::optional<float3> MinimapPositionUnderPointer() const override { return minimapPos; }
	bool IsEndGameWindowShown() const override { return endGameShown; }
	void OpenQuitBox() override { ++quitBoxesOpened; }
	std::optional<float3> minimapPos;
	bool endGameShown = false;
	int quitBoxesOpened = 0;
};

// Turns the calls it overrides into lines of text in the order they arrive, so one comparison
// checks which calls were made, with what arguments and in what sequence. A call that must not
// happen shows up as an extra line. Tests clear the list between steps.
class CRecordingPresentation : public IPresentationTargets {
public:
	void MousePress(int button) override { calls.push_back("press " + std::to_string(button)); }
	void MouseRelease(int button) override { calls.push_back("release " + std::to_string(button)); }
	void SetCameraMove(int move, bool on) override
	{
		calls.push_back("move " + std::to_string(move) + (on ? " on" : " off"));
	}
	// Records one line with the ids in the order given; an empty list gives just "track". The base
	// version still runs, because a test asks IsTracking() afterwards and that answer comes from
	// the base class.
	void Track(const std::vector<int>& ids) override
	{
		std::string line = "track";
		for (const int id : ids)
			line += " " + std::to_string(id);
		calls.push_back(line);
		IPresentationTargets::Track(ids);
	}
	// Reports the group key as handled, whatever the group.
	bool GroupKeyCommand(int group) override
	{
		calls.push_back("group " + std::to_string(group));
		return true;
	}
	void SetWater(int mode) override { calls.push_back("water " + std::to_string(mode)); }
	void ToggleMiddleClickScroll() override { calls.push_back("scroll mode"); }
	void ToggleGLDebugOutput(unsigned s, unsigned t, unsigned v) override
	{
		calls.push_back("gldebug " + std::to_string(s) + " " + std::to_string(t) + " " + std::to_string(v));
	}
	// An empty type leaves two spaces in the line, as in "screenshot  80", which is what a bare
	// ScreenShot is expected to give.
	void TakeScreenshot(const std::string& type, int quality) override
	{
		calls.push_back("screenshot " + type + " " + std::to_string(quality));
	}
	std::vector<std::string> calls;
};

// Drives both real registries through command lines and reads the outcome from the recorders, the
// packets sent, the log and the global state. The registries, the target pointers and the mouse
// are globals, so what SetUp installs has to be taken out again in TearDown or the next test would
// inherit it.
class UnsyncedActionsTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		// The base fixture goes up first here and comes down last in TearDown, so the registries
		// and recorders live entirely inside its lifetime.
		CNetClientTest::SetUp();
		// Both registries are built anew for each test. One test takes "Take" out of them, and
		// that must not reach the tests after it.
		SyncedGameCommands::CreateInstance()->AddDefaultActionExecutors();
		UnsyncedGameCommands::CreateInstance()->AddDefaultActionExecutors();
		// From here until TearDown the globals point at members of this fixture object.
		IActionTargets::Set(&targets);
		IPresentationTargets::Set(&presentation);
		// Cheats start off, so a test that needs a cheat-only action has to switch them on itself.
		gs->cheatEnabled = false;
		gs->frameNum = 0;
		mouse = &mouseHandler;
	}
	void TearDown() override
	{
		// The test framework destroys the fixture object after TearDown, so the globals let go of
		// its members here, before those pointers would dangle.
		mouse = nullptr;
		IActionTargets::Set(nullptr);
		IPresentationTargets::Set(nullptr);
		UnsyncedGameCommands::DestroyInstance(false);
		SyncedGameCommands::DestroyInstance(false);
		// These flags sit in globals that outlive the fixture. A test may have set them directly
		// or through an action such as QuitForce, and a leftover would change how the next test
		// runs.
		gs->cheatEnabled = false;
		gu->spectating = false;
		gu->globalQuit = false;
		gu->globalReload = false;
		// The selection is emptied while the unit world is still up, ahead of the base teardown.
		selectedUnitsHandler.ClearSelected();
		CNetClientTest::TearDown();
	}
	// Builds an Action from a whole command line, name and arguments together, and hands it to the
	// unsynced registry. True means the line was taken, even if it only logged a complaint; false
	// lets the caller try the key's next action.
	bool Press(const std::string& line, bool isRepeat = false)
	{
		return UnsyncedGameCommands::GetInstance()->ActionPressed(Action(line), isRepeat);
	}
	bool Release(const std::string& line) { return UnsyncedGameCommands::GetInstance()->ActionReleased(Action(line)); }
	/// The command lines sent since the last call.
	std::vector<std::string> SentCommands()
	{
		// Sent() hands over every packet since it was last called, so the ones filtered out below
		// are gone too. SentSpeeds() draws on the same supply: a test that needs both kinds from
		// one press has to call Sent() itself.
		std::vector<std::string> lines;
		for (const PacketPtr& p : Sent()) {
			if (p->data[0] != NETMSG_CCOMMAND)
				continue;
			const CommandMessage msg(p);
			// The space is added only when there is an argument, so a bare command compares
			// without a trailing blank.
			lines.push_back(msg.GetAction().command +
			                (msg.GetAction().extra.empty() ? "" : " " + msg.GetAction().extra));
		}
		return lines;
	}
	/// The speeds asked for since the last call.
	std::vector<float> SentSpeeds()
	{
		std::vector<float> speeds;
		for (const PacketPtr& p : Sent()) {
			// The speed is a four-byte float that starts at byte 2, so bytes 2 to 5 must exist: a
			// packet shorter than 6 bytes is passed over instead of read beyond its end.
			if (p->data[0] != NETMSG_USER_SPEED || p->length < 6)
				continue;
			float speed = 0.0f;
			// Copied byte by byte, since an offset of 2 need not be aligned for a float.
			std::memcpy(&speed, p->data + 2, sizeof(speed));
			speeds.push_back(speed);
		}
		return speeds;
	}
	// Boils a sample of the synced state down to one number, so that a test can compare before and
	// after an action. Only the fields mixed in below are guarded: a new piece of synced state has
	// to be added here before the test can notice a change to it.
	uint64_t SyncedHash() const
	{
		uint64_t h = 1469598103934665603ull;
		// The multiplication after the xor makes the order count, so two units that swap their
		// health give another result than before. Unsigned overflow wraps, which is well defined.
		const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
		// Takes the bit pattern and not the value. A cast to an integer would turn both 1.9 and
		// 1.0 into 1 and hide the change.
		const auto mixf = [&mix](float f) {
			uint32_t bits = 0;
			std::memcpy(&bits, &f, sizeof(bits));
			mix(bits);
		};
		mix(gs->cheatEnabled);
		mix(static_cast<uint64_t>(gs->godMode));
		mix(gs->noHelperAIs);
		mix(gs->editDefsEnabled);
		mix(static_cast<uint64_t>(gs->frameNum));
		mixf(gs->speedFactor);
		mixf(gs->wantedSpeedFactor);
		mix(gs->paused);
		// Resources and the dead flag of each team, in team order, so a gift of metal or a team's
		// death shows.
		for (int t = 0; t < teamHandler.TeamCount(); ++t) {
			const CTeam* team = teamHandler.Team(t);
			mixf(team->res.metal);
			mixf(team->res.energy);
			mix(team->isDead);
		}
		// A unit that is added or removed changes how many values are mixed, so it shows even if
		// the others stay as they were.
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			mix(static_cast<uint64_t>(u->id));
			mix(static_cast<uint64_t>(u->team));
			mixf(u->health);
			mixf(u->pos.x);
			mixf(u->pos.z);
			mix(u->isDead);
		}
		return h;
	}

	CRecordingTargets targets;
	CRecordingPresentation presentation;
	CMouseHandler mouseHandler;
};

// Takes its list by value, so the constant tables above keep their spelling and order.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
	// Folding comes before sorting because case changes the order: 'W' (87) sorts ahead of 'a'
	// (97), so "WireMap" would precede "airmesh", while the folded "wiremap" follows it. The
	// registry lists its names by folded key.
	for (std::string& n : names)
		n = ActionKey(n);
	std::sort(names.begin(), names.end());
	return names;
}

// A template because the two registries hold different executor types. The result keeps the
// registry's own sorted order, which is why the expected lists go through Sorted() first.
template <class Registry> std::vector<std::string> Registered(Registry& registry)
{
	std::vector<std::string> names;
	for (const auto& [name, executor] : registry.GetSortedActionExecutors())
		names.push_back(name);
	return names;
}
} // namespace

TEST_F(UnsyncedActionsTest, RegistriesHoldThePartsNamesAndTakeFollowsTheRules)
{
	// the 195 of the registry and "SaveGame", which the default key list binds
	ASSERT_EQ(UnsyncedNames.size(), 196u);
	UnsyncedGameCommands& unsynced = *UnsyncedGameCommands::GetInstance();
	SyncedGameCommands& synced = *SyncedGameCommands::GetInstance();
	// Comparing whole lists catches a missing name, an extra one and a doubled one alike.
	EXPECT_EQ(Registered(unsynced), Sorted(UnsyncedNames));
	EXPECT_EQ(Registered(synced), Sorted(SyncedNames));
	// Names are looked up by folded key, but the executor keeps the spelling it was registered
	// with, which the log messages show.
	for (const std::string& name : UnsyncedNames) {
		SCOPED_TRACE(name);
		const IUnsyncedActionExecutor* executor = unsynced.GetActionExecutor(name);
		// An assertion and not an expectation, since the next lines dereference the pointer.
		ASSERT_NE(executor, nullptr);
		EXPECT_EQ(executor->GetCommand(), name) << "registered in the Part's case";
		// Checked in both directions: an action that loses its cheat requirement fails, and so
		// does one that gains it without being listed.
		const bool cheat = std::find(UnsyncedCheats.begin(), UnsyncedCheats.end(), name) != UnsyncedCheats.end();
		EXPECT_EQ(executor->IsCheatRequired(), cheat);
	}
	// "Take" comes out of both registries: 196 - 1 = 195 unsynced and 20 - 1 = 19 synced. This 195
	// still includes "SaveGame", so it is not the same set as the 195 mentioned above. TearDown
	// destroys both registries, so nothing has to be put back.
	unsynced.SetTakeRegistered(false);
	synced.SetTakeRegistered(false);
	EXPECT_EQ(unsynced.NumActionExecutors(), 195u);
	EXPECT_EQ(synced.NumActionExecutors(), 19u);
	// The executors must fit in half the arena, which leaves room for more to be registered.
	EXPECT_LT(unsynced.GetExecutorMemoryUsed(), IGameCommands<IUnsyncedActionExecutor>::ArenaBytes / 2);

	// The server's own commands, searched by halving.
	const auto& server = CGameServer::commandBlacklist;
	EXPECT_EQ(server.size(), 26u);
	// Halving finds a name only in a sorted list, so a new entry has to go in at its sorted place
	// and not at the end.
	EXPECT_TRUE(std::is_sorted(server.begin(), server.end()));
	// Looks at neighbours only, which is enough to find duplicates because the list was just shown
	// to be sorted.
	EXPECT_TRUE(std::adjacent_find(server.begin(), server.end()) == server.end());
}

// Presses and releases 191 of the 196 names with six argument forms, once without and once with
// cheats: 191 * 6 * 2 = 2292 cases. An unsynced action may send a request over the net, but it
// must not touch the simulation itself.
TEST_F(UnsyncedActionsTest, NoUnsyncedExecutorChangesSyncedState)
{
	// One unit on each of two teams, so there is something in the world that a misbehaving action
	// could change.
	Spawn("tank", 400.0f, 400.0f, 0);
	Spawn("tank", 500.0f, 400.0f, 1);
	// Some actions, Pause among them, refuse before the game plays, and their real work would go
	// untested.
	game->playing = true;
	// The dump actions write their files into the current directory of a test program.
	const std::filesystem::path savedCwd = std::filesystem::current_path();
	// The old directory is kept and restored at the end, since the working directory belongs to
	// the whole process and later tests may use relative paths.
	std::filesystem::current_path(dir.Path());
	// The failure commands end or stall the process; the sound switch replaces the sound system.
	const std::vector<std::string> skipped = {"crash", "hang", "exception", "divbyzero", "sounddevice"};
	// Without cheats the cheat-only actions are tested for their refusal, with cheats for what
	// they really do.
	for (const bool cheats : {false, true}) {
		for (const std::string& name : UnsyncedNames) {
			// The names are compared by folded key, so the skip list is written in lower case. A
			// new action that ends, stalls or replaces something process-wide belongs in that
			// list.
			if (std::find(skipped.begin(), skipped.end(), ActionKey(name)) != skipped.end())
				continue;
			// No argument, on, off, a number with a stray word, a bare word, and a word with two
			// numbers: enough to reach toggles, setters and subcommands as well as their error
			// paths.
			for (const char* args : {"", "1", "0", "2 x", "reload", "on 1 2"}) {
				SCOPED_TRACE(name + " " + args);
				// Set before the hash is taken, because cheatEnabled is itself part of it, and set
				// for every case so that no earlier press decides the mode.
				gs->cheatEnabled = cheats;
				const uint64_t before = SyncedHash();
				// The bare name is passed without a trailing space, so the empty case really has
				// no argument.
				Press(name + (args[0] != '\0' ? std::string(" ") + args : std::string()));
				// Releasing runs the second half of the actions that are held down and stops them
				// from staying held into the next case.
				Release(name);
				EXPECT_EQ(SyncedHash(), before);
				// QuitForce and ReloadForce may raise these. They are not part of the synced
				// state, but left standing they would carry over into the following cases.
				gu->globalQuit = false;
				gu->globalReload = false;
			}
		}
	}
	game->playing = false;
	// DumpState was pressed many times above. What it keeps between calls would outlive this test,
	// so it is dropped here.
	DumpStateDetail::Reset();
	std::filesystem::current_path(savedCwd);
}

TEST_F(UnsyncedActionsTest, SpeedStepsMirrorEachOtherAndSetSpeedNeedsAPositiveNumber)
{
	struct Case {
		const char* action;
		float from;
		float expected;
	};
	// The step grows with the speed and depends on the direction at the borders. Going up, 1.9
	// gains 0.1, 4.9 gains 0.2, 5.0 gains 0.5 and 10.0 gains 1. Going down, 10.0 loses 0.5, 2.2
	// loses 0.2 and 2.0 loses 0.1. So 2.0 steps down to the 1.9 from which SpeedUp reaches it. The
	// last case ends exactly at zero.
	const Case cases[] = {{"SpeedUp", 1.9f, 2.0f},   {"SpeedUp", 4.9f, 5.1f},  {"SpeedUp", 5.0f, 5.5f},
	                      {"SpeedUp", 10.0f, 11.0f}, {"SlowDown", 2.0f, 1.9f}, {"SlowDown", 2.2f, 2.0f},
	                      {"SlowDown", 10.0f, 9.5f}, {"SlowDown", 0.1f, 0.0f}};
	// Drops whatever the setup sent, so the first case counts its own packet alone.
	Sent();
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.action << " from " << c.from);
		// The step starts from the wanted speed. The action just sends a request and leaves this
		// value alone, so each case writes its own starting point.
		gs->wantedSpeedFactor = c.from;
		EXPECT_TRUE(Press(c.action));
		const std::vector<float> speeds = SentSpeeds();
		// One press sends exactly one request. It stops the test otherwise, because the next line
		// reads the first element.
		ASSERT_EQ(speeds.size(), 1u);
		// Compared with a tolerance, since tenths such as 0.1 have no exact float form.
		EXPECT_NEAR(speeds[0], c.expected, 1e-5f);
	}
	EXPECT_EQ(SentSpeeds().size(), 0u);
	// No argument, zero, a negative number and a word are all refused: the press returns false and
	// nothing is sent.
	for (const char* line : {"SetSpeed", "SetSpeed 0", "SetSpeed -1", "SetSpeed x"})
		EXPECT_FALSE(Press(line)) << line;
	EXPECT_TRUE(SentSpeeds().empty());
	EXPECT_TRUE(Press("SetSpeed 2.5"));
	// 2.5 is exact in binary, so plain equality works here.
	EXPECT_EQ(SentSpeeds(), std::vector<float>{2.5f});
	// The wanted speed is global and still holds the last case's 0.1.
	gs->wantedSpeedFactor = 1.0f;
}

TEST_F(UnsyncedActionsTest, PlayerActionsSaveRequestsPingAndHostOnlySpeedControl)
{
	// Save does its work by filling in this request, so the test reads the request and needs no
	// save file.
	globalSaveFileData = {};
	EXPECT_TRUE(Press("Save W"));
	// The name is built from the directory, the argument and an ending that depends on the action:
	// "W" gives Saves/W.qsf for Save and Saves/W.qlsf for LuaSave. The second word, if there is
	// one, goes into args.
	EXPECT_EQ(globalSaveFileData.name, "Saves/W.qsf");
	EXPECT_EQ(globalSaveFileData.args, "");
	EXPECT_TRUE(Press("LuaSave W -y"));
	EXPECT_EQ(globalSaveFileData.name, "Saves/W.qlsf");
	EXPECT_EQ(globalSaveFileData.args, "-y");
	// the action the default key list binds to Ctrl+Shift+F8
	EXPECT_TRUE(Press("savegame"));
	// Takes no argument: the name is fixed and "-y" is filled in by the action itself, so the key
	// can replace the previous quick save.
	EXPECT_EQ(globalSaveFileData.name, "Saves/QuickSave.qsf");
	EXPECT_EQ(globalSaveFileData.args, "-y");
	// Cleared so that the check after the refused lines can tell whether any of them filled it in
	// again.
	globalSaveFileData = {};
	// Too many words and none at all are refused with false, which differs from the bad names
	// below: those are taken, logged and then dropped.
	EXPECT_FALSE(Press("Save a b c"));
	EXPECT_FALSE(Press("Save"));
	// Both kinds of slash and the parent directory are covered, for Save and for LuaSave. The
	// doubled backslash in the source is a single one in the line.
	for (const char* line : {"Save ../up", "Save a/b", "Save a\\b", "LuaSave .."}) {
		SCOPED_TRACE(line);
		capture.Clear();
		EXPECT_TRUE(Press(line));
		EXPECT_TRUE(Logged("may not hold"));
	}
	EXPECT_EQ(globalSaveFileData.name, "") << "nothing outside the saves directory is asked for";

	Sent();
	// The tag travels in one byte, so 300 arrives as 300 - 256 = 44. Without an argument it is 0.
	for (const auto& [line, tag] : {std::pair{"NetPing 300", 44}, std::pair{"NetPing", 0}}) {
		EXPECT_TRUE(Press(line));
		const std::vector<PacketPtr> sent = Sent();
		ASSERT_EQ(sent.size(), 1u) << line;
		EXPECT_EQ(sent[0]->data[0], NETMSG_PING);
		EXPECT_EQ(sent[0]->data[2], tag) << line;
	}
	// The refusal below means something only while there is no server in this process, so that is
	// asserted first.
	ASSERT_EQ(gameServer, nullptr);
	EXPECT_FALSE(Press("SpeedControl 0")) << "only the host has a server to pace";
	EXPECT_FALSE(Press("Pause")) << "not before the game plays";
}

TEST_F(UnsyncedActionsTest, TheQuitMenuStaysShutWhileTheEndGameWindowIsUp)
{
	// any panel at the front: the menu opens unless a quit box is there already
	CInputReceiver panel(CInputReceiver::FRONT);
	// The panel stays in place for both halves, so this flag alone decides between the refusal and
	// the open menu.
	targets.endGameShown = true;
	EXPECT_FALSE(Press("QuitMenu")) << "the window's own Exit ends the game";
	EXPECT_EQ(targets.quitBoxesOpened, 0);
	targets.endGameShown = false;
	EXPECT_TRUE(Press("QuitMenu"));
	EXPECT_EQ(targets.quitBoxesOpened, 1);
}

TEST_F(UnsyncedActionsTest, CheatHalvesSendPositionsAndSelections)
{
	// Give, Destroy and Remove are cheat-only and would be refused before sending anything.
	gs->cheatEnabled = true;
	Sent();
	EXPECT_TRUE(Press("Give tank @1,2,3"));
	EXPECT_EQ(SentCommands(), std::vector<std::string>{"give tank @1,2,3"}) << "with a position, unchanged";
	// Coordinates are rounded to the nearest whole number, not cut off: 100.4 becomes 100 and
	// 250.6 becomes 251.
	targets.minimapPos = float3(100.4f, 7.0f, 250.6f);
	// The odd spelling shows that the name is matched without regard to case and sent in lower
	// case.
	EXPECT_TRUE(Press("GiVe 10 tank"));
	EXPECT_EQ(SentCommands(), std::vector<std::string>{"give 10 tank @100,7,251"});
	// The recorder still offers the minimap position here, so its absence from the sent line comes
	// from the hidden interface.
	game->hideInterface = true;
	EXPECT_TRUE(Press("Give tank"));
	const std::vector<std::string> sent = SentCommands();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].find("@100,7,251"), std::string::npos) << "a hidden interface has no minimap to point at";
	game->hideInterface = false;

	// The argument is not taken as a unit id: with an empty selection the action refuses.
	EXPECT_FALSE(Press("Destroy 5")) << "nothing selected";
	CUnit* a = Spawn("tank", 400.0f, 400.0f, 0);
	CUnit* b = Spawn("tank", 500.0f, 400.0f, 0);
	selectedUnitsHandler.AddUnit(a);
	selectedUnitsHandler.AddUnit(b);
	// Two units are selected and neither id comes from the line: the 77 is thrown away and the
	// selected ids take its place.
	EXPECT_TRUE(Press("Remove 77"));
	// the ids follow the selection's own order, the action's argument replaced
	std::string expected = "remove";
	for (const int id : selectedUnitsHandler.SelectedUnits())
		expected += " " + std::to_string(id);
	EXPECT_EQ(SentCommands(), std::vector<std::string>{expected});
	// The action sends a request and changes neither the units nor the selection, so both are
	// still selected afterwards.
	EXPECT_EQ(selectedUnitsHandler.SelectedUnits().size(), 2u);

	// Passed on as typed apart from the lower-case name. The capital in "Reload" must survive, as
	// arguments can be case-sensitive.
	EXPECT_TRUE(Press("atm 5"));
	EXPECT_TRUE(Press("luarules Reload x"));
	EXPECT_EQ(SentCommands(), (std::vector<std::string>{"atm 5", "luarules Reload x"}));
}

TEST_F(UnsyncedActionsTest, ARefusedCheatGoesOnAlongTheRoadToLua)
{
	capture.Clear();
	// Goes through the game and not through Press(), because the point is what happens after the
	// registry has answered false.
	EXPECT_FALSE(game->ProcessAction(Action("give 10 tank"), false));
	EXPECT_TRUE(Logged("Chat command /Give (unsynced) cannot be executed (cheats required)!"));
	// Picks just these two calls out of the recorded ones and keeps their order, so both the fact
	// and the sequence are checked.
	EXPECT_EQ(view->CallsAmong({"ConsoleAction", "MenuChatAction"}),
	          (std::vector<std::string>{"ConsoleAction", "MenuChatAction"}))
	    << "the command console, then LuaMenu's chat";
	EXPECT_TRUE(SentCommands().empty());
	capture.Clear();
	// A release is checked for cheats as well and has its own wording, with "(release)" in the
	// message.
	EXPECT_FALSE(Release("AllMapMarks"));
	EXPECT_TRUE(Logged("Chat command /AllMapMarks (unsynced) cannot be executed (release) (cheats required)!"));
}

TEST_F(UnsyncedActionsTest, GroupAndSelectionActionsCheckTheirWordsAndRepeats)
{
	struct Case {
		const char* line;
		const char* warning;
	};
	// The cases follow the number of words. A single word must be a digit from 0 to 9, so 12 and
	// -1 fail. An unknown subcommand, or a known one with a word too many, is reported as not
	// found; "Select" fails because subcommands are case-sensitive. No words, four words or a
	// group that is no number count as wrong syntax.
	const Case cases[] = {
	    {"Group unset 3", "/Group error: subcommand unset not found"},
	    {"Group focus 3 x", "/Group error: subcommand focus not found"},
	    {"Group Select 2", "/Group error: subcommand Select not found"},
	    {"Group 12", "/Group error: groupId must be single digit number"},
	    {"Group -1", "/Group error: groupId must be single digit number"},
	    {"Group", "/Group error: wrong syntax"},
	    {"Group a b c d", "/Group error: wrong syntax"},
	    {"Group select x", "/Group error: wrong syntax"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		capture.Clear();
		EXPECT_FALSE(Press(c.line));
		EXPECT_TRUE(Logged(c.warning)) << capture.AllText();
	}
	// The accepted forms, with and without a group number. Just the absence of an error is
	// checked, since the return value is not the point here.
	capture.Clear();
	Press("Group focus 3");
	Press("Group unset");
	EXPECT_FALSE(Logged("/Group error")) << capture.AllText();

	// Repeats differ by action. Group3 refuses one with false, while Mouse4 takes it and returns
	// true. Neither reaches the recorder a second time, which the list below shows with one line
	// for each.
	EXPECT_TRUE(Press("Group3"));
	EXPECT_FALSE(Press("Group3", true)) << "a repeat does nothing";
	EXPECT_TRUE(Press("Mouse4"));
	EXPECT_TRUE(Press("Mouse4", true));
	// The release of Mouse4 is not passed on, while that of Mouse1 is: the expected list has
	// "release 1" and no "release 4".
	EXPECT_FALSE(Release("Mouse4"));
	EXPECT_TRUE(Press("Mouse1"));
	EXPECT_FALSE(Release("Mouse1"));
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"group 3", "press 4", "press 1", "release 1"}));
	presentation.calls.clear();

	// MoveFast acts although it returns false: the recorder has "move 6 on". The answer lets other
	// actions on the same key run too, whereas MoveForward takes the key for itself.
	EXPECT_FALSE(Press("MoveFast")) << "so the key's later actions run";
	EXPECT_TRUE(Press("MoveForward"));
	EXPECT_FALSE(Release("MoveFast"));
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"move 6 on", "move 0 on", "move 6 off"}));
	presentation.calls.clear();

	// Shift+Backspace let go of Shift first releases plain Backspace's action, whose press
	// never came: the pointer must not end up locked in the scroll mode.
	EXPECT_FALSE(Release("MouseState"));
	// Calling front() is fine here, because the message is evaluated only when the expectation
	// fails, and then the list is not empty.
	EXPECT_TRUE(presentation.calls.empty()) << presentation.calls.front();
	EXPECT_FALSE(Press("MouseState")) << "so the key's later actions run";
	EXPECT_FALSE(Release("MouseState"));
	// The second release finds no press to answer to, so the mode is toggled once and not back
	// again.
	EXPECT_FALSE(Release("MouseState"));
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"scroll mode"})) << "once for its one press";
	presentation.calls.clear();

	// Ids are passed on in the order typed, with no check against existing units: 99999 comes
	// through.
	EXPECT_TRUE(Press("Track on 12 0 99999"));
	EXPECT_TRUE(presentation.IsTracking());
	// Turns tracking off without calling Track(), whatever ids follow. That is why the list below
	// has two lines and not three.
	EXPECT_TRUE(Press("Track off 3"));
	EXPECT_FALSE(presentation.IsTracking());
	// Without words the selection is tracked, and as nothing is selected the list is empty.
	EXPECT_TRUE(Press("Track"));
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"track 12 0 99999", "track"}));
	EXPECT_FALSE(Press("ViewSelection")) << "nothing selected";
	EXPECT_FALSE(Press("CancelCommand")) << "no command menu";
}

TEST_F(UnsyncedActionsTest, AIControlNeedsTheRightToTheTeam)
{
	// Team 1 is allied with the local player's team 0; team 2 is an enemy.
	struct Case {
		int team;
		// -1 means that no player leads the team.
		int leader;
		bool cheats;
		// How many players exist, numbered from 0. With 1, a leader of 2 names a player who is not
		// there.
		int players;
		bool allowed;
	};
	// An allied team without a leader may be taken; one led by another player needs cheats. An
	// enemy team without a leader stays closed even with cheats, but it is open if the local
	// player, number 0, leads it. In the last case the named leader does not exist and cheats are
	// on, which is allowed.
	const Case cases[] = {
	    {1, -1, false, 3, true}, {1, 1, false, 3, false}, {1, 1, true, 3, true},
	    {2, -1, true, 3, false}, {2, 0, false, 3, true},  {2, 2, true, 1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "team " << c.team << " leader " << c.leader << " cheats " << c.cheats);
		// The list is built anew for each case, as the number of players varies and earlier ones
		// would otherwise remain.
		playerHandler.ResetState();
		for (int j = 0; j < c.players; ++j) {
			CPlayer p;
			p.playerNum = j;
			// Player j is on team j, so the leader numbers in the table are also team numbers.
			p.team = j;
			p.active = true;
			p.name = "player" + std::to_string(j);
			playerHandler.AddPlayer(p);
		}
		teamHandler.Team(c.team)->leader = c.leader;
		gs->cheatEnabled = c.cheats;
		capture.Clear();
		// The AI name is wrong on purpose. A request that passes the rights check stops at the
		// name instead, so no AI is started and the message tells which of the two checks ended
		// it. Exactly one of them is expected each time.
		EXPECT_TRUE(Press("AIControl " + std::to_string(c.team) + " NoSuchAI"));
		EXPECT_EQ(Logged("is not allowed to let a Skirmish AI take over control of team"), !c.allowed);
		EXPECT_EQ(Logged("Skirmish AI: not a valid Skirmish AI: NoSuchAI"), c.allowed) << capture.AllText();
		EXPECT_TRUE(Logged("usage:   /AIControl teamToControl aiShortName [aiVersion] [name] [options...]"));
		// The team outlives the loop, so it goes back to having no leader.
		teamHandler.Team(c.team)->leader = -1;
	}
	capture.Clear();
	EXPECT_TRUE(Press("AIControl 1"));
	EXPECT_TRUE(Logged("/AIControl: missing mandatory arguments \"teamToControl\" and \"aiShortName\""));
	EXPECT_TRUE(Press("AIControl 9 Bot"));
	EXPECT_TRUE(Logged("Team to control: not a valid team number: \"9\""));
}

TEST_F(UnsyncedActionsTest, AIKillSendsOneGiveAwayAndNoKillFlag)
{
	// One AI for team 1 hosted by the local player, and one for team 2 hosted by player 2. The
	// difference decides who may kill or reload it.
	const size_t mine = skirmishAIHandler.AddSkirmishAI("mine", "Bot", 1, 0);
	const size_t theirs = skirmishAIHandler.AddSkirmishAI("theirs", "Bot", 2, 2);
	Sent();
	// The second number names the team that receives the units. The whole action is then one
	// give-away message, and the AI is not flagged for killing as well, which would end it by two
	// routes.
	EXPECT_TRUE(Press("AIKill 1 0"));
	const std::vector<PacketPtr> sent = Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0]->data[0], NETMSG_TEAM);
	// Byte 2 holds the kind of team message, byte 3 the receiving team and byte 4 the giving one.
	EXPECT_EQ(sent[0]->data[2], TEAMMSG_GIVEAWAY);
	EXPECT_EQ(sent[0]->data[3], 0) << "to team 0";
	EXPECT_EQ(sent[0]->data[4], 1) << "from team 1";
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(mine), -1);
	EXPECT_TRUE(Logged("Skirmish AI controlling team 1 is being killed ..."));

	// Without a receiving team the other path is taken: the AI's local kill flag is set and no
	// team message goes out.
	EXPECT_TRUE(Press("AIKill 1"));
	EXPECT_EQ(skirmishAIHandler.GetLocalKillFlag(mine), 3);
	// The handler asks the server to remove the AI; the team keeps its units.
	for (const PacketPtr& p : Sent())
		EXPECT_NE(p->data[0], NETMSG_TEAM);

	capture.Clear();
	EXPECT_TRUE(Press("AIReload 2 9"));
	// Team 2 has an AI, but another player hosts it, so it cannot be reloaded from here.
	EXPECT_TRUE(Logged("Team to reload: not a local Skirmish AI team: 2"));
	EXPECT_TRUE(Logged("usage:   /AIReload teamToReload"));
	// Team 0 has no AI at all, which gives a different message from an AI hosted elsewhere.
	EXPECT_TRUE(Press("AIKill 0"));
	EXPECT_TRUE(Logged("Team to kill: not a Skirmish AI team: 0"));
	EXPECT_TRUE(Press("AIList"));
	// A row starts with the AI's id and its team, then says whether it is local. The local one
	// ends with its key, the other with the name of its host.
	EXPECT_TRUE(Logged(std::to_string(mine) + " | 1 | yes | no  | mine | (Key:)  Bot "));
	EXPECT_TRUE(Logged(std::to_string(theirs) + " | 2 | no  | no  | theirs | (Host:) player2"));
}

TEST_F(UnsyncedActionsTest, PresentationActionsClampWriteAndReport)
{
	// A reference to the live state and not a copy, so the reads below see what each press
	// changed.
	SPresentationState& s = presentation.Presentation();
	// A known starting point. The results match the size of the number modulo 3: 4 % 3 = 1 and 5 %
	// 3 = 2. The bare word steps on by one, from 2 to 3 % 3 = 0.
	globalConfig.teamHighlight = 1;
	EXPECT_TRUE(Press("TeamHighlight -4"));
	EXPECT_EQ(globalConfig.teamHighlight, 1);
	EXPECT_TRUE(Press("TeamHighlight 5"));
	EXPECT_EQ(globalConfig.teamHighlight, 2);
	EXPECT_TRUE(Press("TeamHighlight"));
	EXPECT_EQ(globalConfig.teamHighlight, 0);
	// The new value is also written to the settings, so it lasts beyond the running game.
	EXPECT_EQ(configHandler->GetString("TeamHighlight"), "0");
	globalConfig.teamHighlight = 1;

	// The sign says whether the cross is shown and the size is kept under it, so hiding and
	// showing it again gives back 10. A size below 1 is raised: -0.5 comes back as 1.
	s.crossSize = 10.0f;
	EXPECT_TRUE(Press("Cross"));
	EXPECT_EQ(s.crossSize, -10.0f);
	EXPECT_TRUE(Press("Cross"));
	EXPECT_EQ(s.crossSize, 10.0f);
	s.crossSize = -0.5f;
	EXPECT_TRUE(Press("Cross"));
	EXPECT_EQ(s.crossSize, 1.0f);

	capture.Clear();
	// The live value is limited to 10, while the settings and the message carry the 50 that was
	// asked for.
	EXPECT_TRUE(Press("IconScaleUI 50"));
	EXPECT_EQ(s.iconScale, 10.0f);
	EXPECT_EQ(configHandler->GetString("UnitIconScaleUI"), "50");
	EXPECT_TRUE(Logged("Set UnitIconScaleUI to 50.000000"));
	// The distance is stored squared and scaled: 200 * 200 * 750 = 30,000,000. With 5000 the
	// result is 18,750,000,000, far above the largest 32-bit int (2,147,483,647), so the product
	// has to be formed in floats.
	EXPECT_TRUE(Press("DistIcon 200"));
	EXPECT_EQ(s.iconDistSq, 30000000.0f);
	EXPECT_TRUE(Press("DistIcon 5000"));
	EXPECT_EQ(s.iconDistSq, 5000.0f * 5000.0f * 750.0f) << "no int overflow";

	// Out-of-range numbers are brought into range before they are passed on: 7 reaches the drawer
	// as 2, and the 8, 17 and 5 of DebugGL as 1, 7 and 1. A bare Water passes -1.
	EXPECT_TRUE(Press("Water 7"));
	EXPECT_TRUE(Press("Water"));
	EXPECT_TRUE(Press("DebugGL 1 8 17 5"));
	EXPECT_TRUE(s.glDebug);
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"water 2", "water -1", "gldebug 1 7 1"}));

	EXPECT_TRUE(Press("EndGraph 7"));
	EXPECT_EQ(s.endGraphMode, 2);
	EXPECT_TRUE(Press("Info ping"));
	EXPECT_EQ(s.rosterSortCode, 5);
	// An unknown sort code is still taken as a command but leaves the earlier choice of 5 in
	// place.
	EXPECT_TRUE(Press("Info 9"));
	EXPECT_EQ(s.rosterSortCode, 5);
	// Each limit is tried from the side where it cuts in: 0.5 from below, 65536 from above, and no
	// fewer than 0 particles.
	EXPECT_TRUE(Press("MinViewRange 0.1"));
	EXPECT_EQ(s.minViewRange, 0.5f);
	EXPECT_TRUE(Press("MaxViewRange 100000"));
	EXPECT_EQ(s.maxViewRange, 65536.0f);
	EXPECT_TRUE(Press("MaxParticles -5"));
	EXPECT_EQ(s.maxParticles, 0);
	// The first word must be a number or the line is refused. The second may be something else and
	// then counts as off.
	EXPECT_FALSE(Press("UnitDrawer x"));
	EXPECT_TRUE(Press("UnitDrawer 1 x"));
	EXPECT_EQ(s.unitDrawerType, 1);
	EXPECT_FALSE(s.unitDrawerMT);
	// Without a pass word the scale goes to the first row, and the first number picks the entry in
	// it.
	EXPECT_TRUE(Press("LODScale 1 2.5"));
	EXPECT_EQ(s.lodScale[0][1], 2.5f);
	EXPECT_TRUE(Press("LODScale Shadow 0 2"));
	EXPECT_EQ(s.lodScale[1][0], 1.0f) << "pass words are case-sensitive";
}

TEST_F(UnsyncedActionsTest, DebugWindowAndInfoTextureActions)
{
	gs->cheatEnabled = true;
	// Negative, unreadable and hugely negative times must not hang the program. The limit of five
	// seconds is wide enough for a slow machine and still catches a real stall.
	const tarnel_time start = tarnel_time::GetTime();
	EXPECT_TRUE(Press("Hang -3"));
	EXPECT_TRUE(Press("Hang x"));
	EXPECT_TRUE(Press("Hang -1e30"));
	EXPECT_LT((tarnel_time::GetTime() - start).ToSecsf(), 5.0f);

	capture.Clear();
	// An unknown mode lists the modes but not the usage; a missing one gives the usage. Mode names
	// are case-sensitive, so "LOS" is not "los".
	EXPECT_TRUE(Press("ShowInfoTex LOS"));
	EXPECT_TRUE(Logged("/ShowInfoTex error: infotex mode does not exist 'LOS'"));
	EXPECT_TRUE(Logged("modes:   info, los, airlos, radar, height, metal, metalextraction, path"));
	EXPECT_FALSE(Logged("usage:"));
	EXPECT_TRUE(Press("ShowInfoTex"));
	EXPECT_TRUE(Logged("usage:   /ShowInfoTex <mode> [on/off/1/0]"));
	// ShowElevation switches its view on at the first press and off at the second, which must
	// return to the view before it and not to none.
	EXPECT_TRUE(Press("ShowLOS"));
	EXPECT_TRUE(Press("ShowElevation"));
	EXPECT_TRUE(Press("ShowElevation"));
	EXPECT_EQ(presentation.GetInfoTexMode(), "los") << "back to the line of sight shown before";
	gs->cheatEnabled = false;
	capture.Clear();
	// ToggleInfo is not a cheat itself, so the press counts as taken. The refusal comes from the
	// view it asks for, and the current view stays.
	EXPECT_TRUE(Press("ToggleInfo heat"));
	EXPECT_TRUE(Logged("cannot be executed (cheats required)!"));
	EXPECT_EQ(presentation.GetInfoTexMode(), "los");

	capture.Clear();
	// The message repeats the quality as typed, while the call gets it limited to 99. Without
	// arguments the type is empty and the quality 80.
	EXPECT_TRUE(Press("ScreenShot jpg 100"));
	EXPECT_TRUE(Logged("/ScreenShot: quality = 100"));
	EXPECT_TRUE(Press("ScreenShot"));
	EXPECT_EQ(presentation.calls, (std::vector<std::string>{"screenshot jpg 99", "screenshot  80"}));
	// These calls reach the action through the global mouse pointer that SetUp aimed at this
	// handler.
	mouseHandler.WindowLeave();
	EXPECT_FALSE(Press("GrabInput")) << "outside the window the next action is tried";
	mouseHandler.WindowEnter();
	EXPECT_TRUE(Press("GrabInput 1"));
	capture.Clear();
	EXPECT_TRUE(Press("GrabInput 1"));
	EXPECT_FALSE(Logged("Input grabbing")) << "no change, no message";
}

// Lines content sends (SendCommands) set only the settings content may write, and replace
// none of the person's saves; the person's own lines are not held to that.
TEST_F(UnsyncedActionsTest, ContentsCommandLinesSetOnlyWhatContentMayAndReplaceNoSave)
{
	// Read and not written down as a number, so the later comparison holds for whatever value is
	// in effect.
	const std::string threads = configHandler->GetString("WorkerThreadCount");
	// From here on, lines count as sent by content under this name, until the mark is cleared with
	// an empty name further down.
	configHandler->MarkContentCommands("ActionsTestContent");
	// A declared setting can still be closed to content, as WorkerThreadCount is. An undeclared
	// key is refused by Set but accepted by TSet. TeamHighlight is declared and open to content.
	const struct {
		const char* line;
		const char* logged; // empty: taken
	} cases[] = {
	    {"Set WorkerThreadCount 4000", "/Set: key \"WorkerThreadCount\" is not writable by content"},
	    {"TSet WorkerThreadCount 4000", "/TSet: key \"WorkerThreadCount\" is not writable by content"},
	    {"Set ContentOwnKey 1", "/Set: key \"ContentOwnKey\" is not declared by this program"},
	    {"TSet ContentOverlayKey 1", ""},
	    {"TSet TeamHighlight 2", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		capture.Clear();
		// A refused key still counts as a handled line, so the press returns true and the message
		// carries the verdict.
		EXPECT_TRUE(Press(c.line));
		if (*c.logged != '\0')
			EXPECT_TRUE(Logged(c.logged));
		else
			EXPECT_FALSE(Logged("content"));
	}
	EXPECT_EQ(configHandler->GetString("WorkerThreadCount"), threads);
	// The refusal must leave no entry behind, not even an empty one.
	EXPECT_FALSE(configHandler->IsSet("ContentOwnKey"));
	EXPECT_EQ(configHandler->GetString("ContentOverlayKey"), "1");

	// The lines are charged to their handle's settings budget: past it the key is refused by name.
	const std::string filler(4000, 'f');
	std::vector<std::string> fillers;
	// Adds keys of 4000 characters until one is refused. SetContentString() answers with an empty
	// string on success and a reason otherwise, so the loop finds the end of the budget without
	// knowing its size. What is left is then too small for another value of that length.
	for (std::string why; why.empty();) {
		fillers.push_back("ContentFiller" + std::to_string(fillers.size()));
		why = configHandler->SetContentString("ActionsTestContent", fillers.back(), filler, true);
	}
	capture.Clear();
	EXPECT_TRUE(Press("TSet ContentBudgetKey " + filler));
	EXPECT_TRUE(Logged("/TSet: key \"ContentBudgetKey\" is past the settings budget of ActionsTestContent"));
	// Refused as a whole: the key is not stored with a shortened value.
	EXPECT_FALSE(configHandler->IsSet("ContentBudgetKey"));
	EXPECT_EQ(configHandler->GetString("ContentOverlayKey"), "1") << "what it held before stays";
	// The last name in the list is the one that was refused; it is deleted along with the rest.
	for (const std::string& key : fillers)
		configHandler->Delete(key);

	globalSaveFileData = {};
	// "-y" asks to replace an existing save. For content it is dropped and the save goes on
	// without it, and the same holds for the "-y" that SaveGame fills in by itself.
	EXPECT_TRUE(Press("Save W -y"));
	EXPECT_EQ(globalSaveFileData.args, "") << "content's save never replaces one";
	EXPECT_TRUE(Press("savegame"));
	EXPECT_EQ(globalSaveFileData.name, "Saves/QuickSave.qsf");
	EXPECT_EQ(globalSaveFileData.args, "");

	// With the mark cleared, the same lines count as the person's own: "-y" comes through again,
	// and the setting refused above can be written.
	configHandler->MarkContentCommands("");
	EXPECT_TRUE(Press("Save W -y"));
	EXPECT_EQ(globalSaveFileData.args, "-y");
	EXPECT_TRUE(Press("TSet WorkerThreadCount 3"));
	EXPECT_EQ(configHandler->GetString("WorkerThreadCount"), "3") << "the person's own line";
	// The settings outlive this test, so the two keys still set are taken out again.
	configHandler->Delete("WorkerThreadCount");
	configHandler->Delete("ContentOverlayKey");
}
