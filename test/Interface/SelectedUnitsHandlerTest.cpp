// The local selection: who may be selected, box and click selection with their
// sounds, the selection tokens and cycling, a dying unit leaving, the messages
// an order makes (selection, command, AI commands) and the command-menu queries.
#include "Interface/SelectedUnitsHandler.h"

#include "Game/SelectionTestUtil.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/TooltipTexts.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Transport/RawPacket.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Log/LogCapture.h"
#include "Sound/IAudioChannel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using SelectedUnitsHandlerTest = CSelectionWorldTest;

TEST_F(SelectedUnitsHandlerTest, RidersOfClosedTransportsAndUnselectableUnitsAreRefused)
{
	CUnit* hauler = Spawn("hauler", 100, 100);
	CUnit* deck = Spawn("deck", 200, 100);
	CUnit* inside = Spawn("tank", 100, 120);
	CUnit* onDeck = Spawn("tank", 200, 120);
	CUnit* marked = Spawn("tank", 300, 120);
	CUnit* plain = Spawn("tank", 400, 120);
	// The transporter links are set by hand, with no loading involved, so the refusal has to come
	// from the link itself and from what kind of unit it points to.
	inside->transporter = hauler;
	onDeck->transporter = deck;
	marked->noSelect = true;
	struct Case {
		CUnit* unit;
		bool selected;
		const char* why;
	};
	// The selection set and the unit's own isSelected flag are checked together, because the two
	// must agree both after an accepted and after a refused AddUnit.
	for (const Case& c : {Case{inside, false, "rides in a transport with room and mass"},
	                      Case{onDeck, true, "a fire platform's riders may be selected"},
	                      Case{marked, false, "marked noSelect"}, Case{plain, true, "a plain unit"}}) {
		SCOPED_TRACE(c.why);
		selectedUnitsHandler.AddUnit(c.unit);
		EXPECT_EQ(selectedUnitsHandler.IsUnitSelected(c.unit), c.selected);
		EXPECT_EQ(c.unit->isSelected, c.selected);
	}
	inside->transporter = onDeck->transporter = nullptr;
}

TEST_F(SelectedUnitsHandlerTest, BoxCountsAlreadySelectedUnitsAndCtrlBoxDeselectsSilently)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 150, 150);
	Spawn("tank", 900, 900);    // outside every box
	Spawn("tank", 120, 120, 1); // another team's

	selectedUnitsHandler.AddUnit(a);
	// The box ends at 120, so it takes in a at 100 and leaves b at 150 out. Since a is selected
	// already, the reply sound shows that the count is of units found in the box, not of units
	// newly added.
	Box(50, 120);
	EXPECT_EQ(Selected(), std::vector<int>({a->id}));
	ASSERT_EQ(reply.sets.size(), 1u) << "one unit counted, though it was selected already";
	EXPECT_EQ(reply.sets[0], &a->unitDef->sounds.select);
	EXPECT_EQ(reply.at[0], a);
	EXPECT_TRUE(ui.samples.empty());

	Box(50, 200);
	EXPECT_EQ(ui.samples, std::vector<int>({77})) << "several units: the multi-select sound";
	EXPECT_EQ(selectedUnitsHandler.selectedUnits.size(), 2u);

	// Both recordings are emptied so that the last check hears nothing but the Ctrl box; the 77 of
	// the box before would otherwise still be there.
	reply.sets.clear();
	ui.samples.clear();
	KeyInput::SetKeyModState(KeyInput::CtrlMask, true);
	Box(50, 200);
	EXPECT_TRUE(selectedUnitsHandler.selectedUnits.empty());
	EXPECT_FALSE(a->isSelected || b->isSelected);
	EXPECT_TRUE(reply.sets.empty() && ui.samples.empty()) << "deselected units are never counted";
}

TEST_F(SelectedUnitsHandlerTest, DoubleClickSelectsTheKindAndCtrlClickDeselects)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 600, 600);
	CUnit* w = Spawn("worker", 300, 300);
	CUnit* enemy = Spawn("tank", 400, 400, 1);

	selectedUnitsHandler.HandleSingleUnitClickSelection(enemy, true, false);
	EXPECT_TRUE(selectedUnitsHandler.selectedUnits.empty());
	EXPECT_TRUE(reply.sets.empty()) << "no sound for a team that may not be selected";

	// The last argument asks for the whole kind: b is at 600, far from the clicked unit, and still
	// joins, while the worker stays out because its definition differs.
	selectedUnitsHandler.HandleSingleUnitClickSelection(a, true, true);
	EXPECT_EQ(Selected(), Sorted({a->id, b->id}));
	EXPECT_FALSE(w->isSelected);

	// With Ctrl held a click on a selected unit takes out that unit alone, so b, which came in
	// through the double click, remains.
	KeyInput::SetKeyModState(KeyInput::CtrlMask, true);
	selectedUnitsHandler.HandleSingleUnitClickSelection(a, true, false);
	EXPECT_EQ(Selected(), std::vector<int>({b->id}));
	// One reply comes from the double click and one from the Ctrl click. The refused enemy click
	// before them added none, or the count would be 3.
	EXPECT_EQ(reply.sets.size(), 2u) << "the clicked unit answers, also when it is deselected";
}

TEST_F(SelectedUnitsHandlerTest, SelectionTokens)
{
	CUnit* u = Spawn("tank", 100, 100);
	CUnit* enemy = Spawn("tank", 200, 100, 1);
	const std::string id = std::to_string(u->id);
	struct Case {
		std::string text;
		std::vector<int> selected;
		const char* why;
	};
	// With an id of 12 the second text reads "+12 -12": tokens are split at spaces and applied
	// from left to right. Twenty nines exceed even an unsigned 64-bit integer, so that token must
	// be dropped instead of wrapping round to some valid id.
	const Case cases[] = {
	    {"+" + id, {u->id}, "plus selects"},
	    {"+" + id + " -" + id, {}, "the later minus wins"},
	    {"+", {}, "a lone plus"},
	    {"-abc", {}, "letters after the minus"},
	    {"+-" + id, {}, "a sign after the plus"},
	    {"+" + std::to_string(enemy->id), {}, "another team's unit"},
	    {"+99999999999999999999", {}, "an id out of range"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Without this the unit taken by the first case would still be selected when the lone plus
		// is tried, and the cases expecting nothing would fail.
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.SelectUnits(c.text);
		EXPECT_EQ(Selected(), c.selected);
	}
	selectedUnitsHandler.SelectUnits("+" + id);
	selectedUnitsHandler.SelectUnits("CLEAR");
	EXPECT_EQ(Selected(), std::vector<int>({u->id})) << "clear is case-sensitive";
	selectedUnitsHandler.SelectUnits("clear");
	EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectedUnitsHandlerTest, CyclingWalksTheRememberedSelectionAndRestoresIt)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 200, 100);
	CUnit* c = Spawn("tank", 300, 100);
	// An empty argument means one step of the walk. With no selection to remember, the step must
	// leave things as they are.
	selectedUnitsHandler.SelectCycle("");
	EXPECT_TRUE(Selected().empty()) << "nothing remembered";

	for (CUnit* u : {a, b, c})
		selectedUnitsHandler.AddUnit(u);
	// the walk follows the remembered set's own order, from its first id
	const std::vector<int> order = InSelectionOrder();
	// This has to stop the test on failure, since order[0] to order[2] are read further down.
	ASSERT_EQ(Sorted(order), Sorted({a->id, b->id, c->id}));
	std::vector<int> visited;
	// Four steps over three units show the wrap. The first step remembers the three and shrinks
	// the selection to order[0]; the next two show order[1] and order[2], and the fourth is back
	// at order[0].
	for (int i = 0; i < 4; ++i) {
		selectedUnitsHandler.SelectCycle("");
		ASSERT_EQ(selectedUnitsHandler.selectedUnits.size(), 1u);
		visited.push_back(*selectedUnitsHandler.selectedUnits.begin());
	}
	EXPECT_EQ(visited, std::vector<int>({order[0], order[1], order[2], order[0]}));
	// The current selection is a single unit by now, so the three ids can come from nowhere but
	// the remembered set.
	selectedUnitsHandler.SelectCycle("restore");
	EXPECT_EQ(Selected(), Sorted(order));
}

TEST_F(SelectedUnitsHandlerTest, DyingUnitLeavesTheSelection)
{
	CUnit* a = Spawn("tank", 100, 100);
	CUnit* b = Spawn("tank", 200, 100);
	selectedUnitsHandler.AddUnit(a);
	selectedUnitsHandler.AddUnit(b);
	// Adding the units may have raised the flag, so it is lowered here; the true expected at the
	// end must then come from the death.
	selectedUnitsHandler.selectionChanged = false;
	// The id is copied while b still exists, because after the updates the pointer no longer
	// refers to a living unit.
	const int bID = b->id;
	b->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
	FinishDying(b);
	unitHandler->Update();
	unitHandler->Update();
	// The unit must really be gone from the handler before the selection is looked at, otherwise
	// the checks below would describe a unit that is merely dying.
	ASSERT_EQ(unitHandler->GetUnit(bID), nullptr);
	EXPECT_EQ(Selected(), std::vector<int>({a->id}));
	EXPECT_TRUE(selectedUnitsHandler.selectionChanged);
	selectedUnitsHandler.ClearSelected();
	EXPECT_FALSE(a->isSelected);
}

TEST_F(SelectedUnitsHandlerTest, DeathNoticesFindTheirUnitsWhateverTheOrderOfSelecting)
{
	// selected last made first, one taken out and selected again, one taken out for good
	std::vector<CUnit*> units;
	for (int i = 0; i < 5; ++i)
		units.push_back(Spawn("tank", 100.0f + 100.0f * float(i), 100));
	for (int i = 4; i >= 0; --i)
		selectedUnitsHandler.AddUnit(units[static_cast<std::size_t>(i)]);
	// The units were added in the order 4, 3, 2, 1, 0. After these three calls the selection holds
	// 4, 1, 0 and 2, with unit 2 now the latest, so neither spawn order nor first selection order
	// tells where a unit's entry sits.
	selectedUnitsHandler.RemoveUnit(units[2]);
	selectedUnitsHandler.RemoveUnit(units[3]);
	selectedUnitsHandler.AddUnit(units[2]);
	const int id0 = units[0]->id;
	const int id1 = units[1]->id;
	const int id4 = units[4]->id;
	// Units 2 and 0 are selected and unit 3 is not. Killing 2, 3 and 0 must therefore take two
	// entries out and leave 1 and 4.
	for (CUnit* dying : {units[2], units[3], units[0]}) {
		dying->KillUnit(nullptr, false, true, DamageCause::KilledByCheat);
		FinishDying(dying);
	}
	unitHandler->Update();
	unitHandler->Update();
	ASSERT_EQ(unitHandler->GetUnit(id0), nullptr);
	EXPECT_EQ(Selected(), Sorted({id1, id4})) << "the two dead selected units left, the unselected one changed nothing";
	EXPECT_TRUE(units[1]->isSelected);
	// Taking out a survivor by hand after the deaths checks that its own entry can still be found
	// and that its flag follows.
	selectedUnitsHandler.RemoveUnit(units[1]);
	EXPECT_EQ(Selected(), std::vector<int>({id4}));
	EXPECT_FALSE(units[1]->isSelected);
}

TEST_F(SelectedUnitsHandlerTest, AnOrderSendsTheSelectionOnlyWhenItChanged)
{
	CUnit* a = Spawn("tank", 100, 100);
	selectedUnitsHandler.AddUnit(a);
	const Command move(CMD_MOVE, 0, float3(1, 2, 3));
	selectedUnitsHandler.GiveCommand(move, true);
	selectedUnitsHandler.GiveCommand(move, true);
	// The first order makes two messages, the selection and then the command, so that the receiver
	// knows whom the command is for. The second order finds the selection unchanged and sends the
	// command alone, which makes 3 and not 4.
	ASSERT_EQ(sink.packets.size(), 3u);
	EXPECT_EQ(sink.packets[0][0], NETMSG_SELECT);
	EXPECT_EQ(sink.packets[0].size(), 6u);
	for (const size_t i : {1u, 2u}) {
		EXPECT_EQ(sink.packets[i][0], NETMSG_COMMAND);
		EXPECT_EQ(sink.packets[i].size(), 29u) << "a move with three parameters";
	}
	EXPECT_EQ(reply.sets.size(), 2u) << "the first unit acknowledges each order";

	// a spectator without god mode orders nothing
	gu->spectating = true;
	selectedUnitsHandler.GiveCommand(move, true);
	gu->spectating = false;
	EXPECT_EQ(sink.packets.size(), 3u);
}

TEST_F(SelectedUnitsHandlerTest, AICommandsMessageLayout)
{
	const Command first(CMD_MOVE, 0, float3(1, 2, 3));
	const Command second(CMD_MOVE, 32, float3(4, 5, 6));
	// Player 3 is used so that the player byte differs from the zero bytes near it; the number is
	// put back straight after sending because gu is shared.
	gu->myPlayerNum = 3;
	selectedUnitsHandler.SendCommandsToUnits({5, 7}, {first, second}, false);
	gu->myPlayerNum = 0;
	ASSERT_EQ(sink.packets.size(), 1u);
	const std::vector<uint8_t> m = sink.packets[0];
	// The parts before the records take 21 bytes: 15 up to and including the unit count, 4 for two
	// unit ids and 2 for the command count. Each record is one options byte and three floats, 13
	// bytes, so 21 + 2 * 13 = 47.
	ASSERT_EQ(m.size(), 47u);
	// Two-byte values are stored with the low byte first.
	auto u16 = [&](size_t at) { return uint16_t(m[at] | (m[at + 1] << 8)); };
	// The floats start at offsets such as 22 and 35, which are not multiples of 4, so they are
	// copied out instead of being read through a float pointer.
	auto f32 = [&](size_t at) {
		float f = 0;
		std::memcpy(&f, &m[at], 4);
		return f;
	};
	EXPECT_EQ(m[0], NETMSG_AICOMMANDS);
	EXPECT_EQ(u16(1), 47);
	EXPECT_EQ(m[3], 3) << "player";
	EXPECT_EQ(m[4], 255) << "the player's own orders";
	EXPECT_EQ(m[5], 0) << "not pairwise";
	EXPECT_EQ(m[6], CMD_MOVE);
	// The options are 0 and 32, so no common value can be given; 255 says so, and each record then
	// begins with its own options byte.
	EXPECT_EQ(m[10], 255) << "the options differ";
	EXPECT_EQ(u16(11), 3) << "a common parameter count";
	EXPECT_EQ(u16(13), 2);
	EXPECT_EQ(u16(15), 5);
	EXPECT_EQ(u16(17), 7);
	EXPECT_EQ(u16(19), 2);
	EXPECT_EQ(m[21], 0) << "the first record's options";
	EXPECT_EQ(f32(22), 1.0f);
	EXPECT_EQ(f32(30), 3.0f);
	EXPECT_EQ(m[34], 32);
	EXPECT_EQ(f32(35), 4.0f);
	EXPECT_EQ(f32(43), 6.0f);

	// STOP is id 0, which means "each command has its own": every record writes it
	selectedUnitsHandler.SendCommandsToUnits({1}, {Command(CMD_STOP, 0), Command(CMD_STOP, 0)}, true);
	ASSERT_EQ(sink.packets.size(), 2u);
	const std::vector<uint8_t> stops = sink.packets[1];
	// With one unit id the parts before the records take 15 + 2 + 2 = 19 bytes. Options and
	// parameter count are the same for both commands and stay out of the records, which leaves the
	// four-byte id in each: 19 + 2 * 4 = 27.
	ASSERT_EQ(stops.size(), 27u) << "two records of four bytes";
	EXPECT_EQ(stops[5], 1);
	EXPECT_EQ(stops[6], 0) << "no common id";
	// The command count sits at 17 here and at 19 in the message above, because it follows the
	// unit ids and there is one id fewer.
	EXPECT_EQ(stops[17] | stops[18] << 8, 2);
}

TEST_F(SelectedUnitsHandlerTest, AICommandsMessagesAboveTheLimitAreDropped)
{
	CLogCapture capture;
	// six units and commands of differing options: 17 + 12 + m + 4 * m * p bytes
	auto commands = [](int m, int p) {
		std::vector<Command> out;
		for (int i = 0; i < m; ++i) {
			// Options that run 0, 1, 2 and so on prevent a common options value, so each record
			// spends one byte on its own; that is the single m in the sum.
			Command c(CMD_MOVE, uint8_t(i));
			for (int j = 0; j < p; ++j)
				c.PushParam(float(j));
			out.push_back(c);
		}
		return out;
	};
	const std::vector<int> units = {1, 2, 3, 4, 5, 6};
	// 17 + 12 + 3 + 4 * 3 * 680 = 8192, the largest length that still goes out.
	selectedUnitsHandler.SendCommandsToUnits(units, commands(3, 680), false);
	ASSERT_EQ(sink.packets.size(), 1u);
	EXPECT_EQ(sink.packets[0].size(), 8192u);
	EXPECT_TRUE(capture.Records().empty());

	// 17 + 12 + 4 + 4 * 4 * 510 = 8193, one byte too many. The message is dropped whole and
	// logged, and the sink keeps its one packet.
	selectedUnitsHandler.SendCommandsToUnits(units, commands(4, 510), false);
	EXPECT_EQ(sink.packets.size(), 1u);
	EXPECT_NE(capture.AllText().find("[SendCommandsToUnits] discarded oversized (len=8193) NETMSG_AICOMMANDS packet"),
	          std::string::npos)
	    << capture.AllText();
	selectedUnitsHandler.SendCommandsToUnits({}, commands(1, 1), false);
	EXPECT_EQ(sink.packets.size(), 1u) << "no units, no message";
}

TEST_F(SelectedUnitsHandlerTest, AvailableCommandsListEachIdOnceWithBuildOptionsWhereAsked)
{
	CUnit* w1 = Spawn("worker", 100, 100);
	CUnit* w2 = Spawn("worker", 200, 100);
	EXPECT_EQ(selectedUnitsHandler.GetAvailableCommands().commandPage, 1000) << "nothing selected";
	selectedUnitsHandler.AddUnit(w1);
	selectedUnitsHandler.AddUnit(w2);
	w1->commandAI->lastSelectedCommandPage = 3;
	w2->commandAI->lastSelectedCommandPage = 2;
	for (const bool first : {true, false}) {
		SCOPED_TRACE(first ? "build options first" : "build options last");
		selectedUnitsHandler.buildIconsFirst = first;
		// The flag is raised by hand before each pass so that the query can be seen to lower it.
		selectedUnitsHandler.possibleCommandsChanged = true;
		const SAvailableCommands ac = selectedUnitsHandler.GetAvailableCommands();
		EXPECT_FALSE(selectedUnitsHandler.possibleCommandsChanged);
		EXPECT_EQ(ac.commandPage, 2);
		ASSERT_FALSE(ac.commands.empty());
		std::set<int> seen;
		// firstOther becomes the lowest index of an id that is not negative, and lastBuild the
		// highest index of a negative one. lastBuild is smaller exactly when the build options
		// come before the other commands; starting firstOther at the list's size lets min work
		// from the first hit.
		size_t firstOther = ac.commands.size(), lastBuild = 0;
		for (size_t i = 0; i < ac.commands.size(); ++i) {
			EXPECT_TRUE(seen.insert(ac.commands[i].id).second) << "id " << ac.commands[i].id << " listed twice";
			if (ac.commands[i].id < 0)
				lastBuild = i;
			else
				firstOther = std::min(firstOther, i);
		}
		// A build option has the negated definition id as its command id. Both workers offer the
		// post, and it must appear once.
		EXPECT_EQ(seen.count(-Def("post")->id), 1u);
		EXPECT_EQ(lastBuild < firstOther, first);
	}
	selectedUnitsHandler.SetCommandPage(5);
	EXPECT_EQ(w1->commandAI->lastSelectedCommandPage, 5);
	EXPECT_EQ(w2->commandAI->lastSelectedCommandPage, 5);
}

TEST_F(SelectedUnitsHandlerTest, DefaultCommandPicksTheLeaderForTheTarget)
{
	class CDefaultProbe : public CEventClient {
	public:
		CDefaultProbe() : CEventClient("DefaultProbe", 1, false)
		{
			eventHandler.AddClient(this);
			eventHandler.InsertEvent(this, "DefaultCommand");
		}
		// The event handler was given this object's address, so the probe has to sign off before
		// it leaves the stack.
		~CDefaultProbe() override { eventHandler.RemoveClient(this); }
		bool DefaultCommand(const CUnit*, const CFeature*, int&) override
		{
			// Returning false with the command untouched leaves the choice to the handler, so the
			// probe counts calls without changing the results compared below.
			++calls;
			return false;
		}
		int calls = 0;
	} probe;

	CUnit* friendTank = Spawn("tank", 500, 500);
	EXPECT_EQ(selectedUnitsHandler.GetDefaultCmd(friendTank, nullptr), CMD_STOP);
	EXPECT_EQ(probe.calls, 0) << "an empty selection asks nobody";

	CUnit* scout = Spawn("scout", 100, 100);
	CUnit* worker = Spawn("worker", 200, 100);
	selectedUnitsHandler.AddUnit(scout);
	selectedUnitsHandler.AddUnit(worker);
	friendTank->health = friendTank->maxHealth * 0.5f;
	// If both units gave the same answer, the next check would pass whichever of them led.
	ASSERT_NE(worker->commandAI->GetDefaultCmd(friendTank, nullptr, 0),
	          scout->commandAI->GetDefaultCmd(friendTank, nullptr, 0));
	EXPECT_EQ(selectedUnitsHandler.GetDefaultCmd(friendTank, nullptr),
	          worker->commandAI->GetDefaultCmd(friendTank, nullptr, 0))
	    << "against a damaged friend the repairer leads, though the scout is faster";
	// Two units are selected and the direct calls on their command AIs were made as well, yet the
	// event is raised once, for the handler's query.
	EXPECT_EQ(probe.calls, 1);
	friendTank->health = friendTank->maxHealth;
	EXPECT_EQ(selectedUnitsHandler.GetDefaultCmd(nullptr, nullptr),
	          scout->commandAI->GetDefaultCmd(nullptr, nullptr, 0))
	    << "on the ground the faster unit leads";
}

TEST_F(SelectedUnitsHandlerTest, TooltipSumsTheSelectionAndNamesItsTeams)
{
	SUnitStats stats;
	stats.health = 50;
	stats.maxHealth = 100;
	stats.experience = 0.5f;
	stats.cost = 60;
	stats.maxRange = 300;
	const std::string text = TooltipTexts::MakeUnitStatsString(stats);
	// Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
	// check.
	EXPECT_EQ(text.rfind("\nHealth 50/100\nExperience 0.50 Cost 60 Range 300\n", 0), 0u) << text;
	EXPECT_NE(text.find("+0.0\xff\x90\x90\x90/\xff\xff\x50\x01-0.0"), std::string::npos) << "both signs, also for zero";
	EXPECT_EQ(text.find(" ("), std::string::npos) << "no harvest part without storage";
	EXPECT_EQ(text.back(), '\x08');

	EXPECT_EQ(selectedUnitsHandler.GetTooltip(), "");
	CUnit* own = Spawn("tank", 100, 100);
	CUnit* other = Spawn("tank", 200, 100, 1);
	selectedUnitsHandler.AddUnit(own);
	// Full selection is on just while the other team's unit is added. The unit stays selected
	// after it is off again, which gives the mixed selection the tooltip needs.
	gu->spectatingFullSelect = true;
	selectedUnitsHandler.AddUnit(other);
	gu->spectatingFullSelect = false;
	const std::string tip = selectedUnitsHandler.GetTooltip();
	const std::string ending = "\n\xff\xff\xff\xff(Multiple teams)";
	// The sizes are unsigned, so with a shorter text the subtraction in the next check would wrap
	// and substr would throw.
	ASSERT_GE(tip.size(), ending.size());
	EXPECT_EQ(tip.substr(tip.size() - ending.size()), ending);
	EXPECT_NE(
	    tip.find(fmt::format("\nHealth {:.0f}/{:.0f}", own->health + other->health, own->maxHealth + other->maxHealth)),
	    std::string::npos)
	    << tip;
}

TEST_F(SelectedUnitsHandlerTest, UnitAndGroundTextsFollowWhatThePlayerSees)
{
	CUnit* enemy = Spawn("tank", 300, 300, 2);
	struct Case {
		uint8_t los;
		bool named;
		bool health;
		const char* why;
	};
	for (const Case& c : {Case{CUnit::LOS_INRADAR, false, false, "only in radar"},
	                      Case{CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR, true, false, "seen, tracked since"},
	                      Case{CUnit::LOS_INLOS, true, true, "in sight"}}) {
		SCOPED_TRACE(c.why);
		// The sight bits are stored directly, so each case depends on these bits alone and not on
		// where the units stand.
		enemy->StoreLosStatus(0, c.los);
		const std::string text = TooltipTexts::MakeUnitString(enemy);
		EXPECT_EQ(text != "Enemy unit", c.named) << text;
		EXPECT_EQ(text.find("\nHealth ") != std::string::npos, c.health) << text;
	}
	CUnit* own = Spawn("tank", 100, 100);
	EXPECT_NE(TooltipTexts::MakeUnitString(own).find("\nHealth 300/300"), std::string::npos);

	// far outside the map on both sides: the edge squares, whatever the joint index would be
	for (const float3& p : {float3(-100, 10, -100), float3(1e6f, 10, 500), float3(500, 10, 1e6f)}) {
		// The first point is outside on both axes, the second too far in x alone and the third too
		// far in z alone, so each axis has to be limited by itself.
		const std::string ground = TooltipTexts::MakeGroundString(p);
		EXPECT_EQ(ground.rfind("Pos ", 0), 0u) << ground;
		EXPECT_NE(ground.find("\nTerrain type: "), std::string::npos) << ground;
	}
}
