/*
 * Drives the global event bus with scripted clients and checks who is called, in what order, and
 * how their answers become one result. Each probe writes its name and the event to a log shared by
 * the test, so comparing that log shows order, skipped clients and early stops at once. The
 * fixture's Add creates a probe, puts it on the bus and subscribes it by name; the test then sets
 * its answers and raises events. Later tests change the bus from inside a call, where the dispatch
 * has to survive clients that leave, arrive or are destroyed.
 */
#include "LuaHosting/EventHandler.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GameHelper.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// A client whose answers are set per test; every call is appended to a shared log.
class Probe : public CEventClient {
public:
	// Keeps a pointer to the caller's log without owning it, so the log must outlive the probe.
	// Constructing a probe does not put it on the bus; that takes AddClient and InsertEvent.
	Probe(std::string name, int order, std::vector<std::string>* log, bool synced = false)
	    : CEventClient(name, order, synced), log(log)
	{
	}

	using CEventClient::SetReadAllyTeam;

	void GameFrame(int) override
	{
		// Logged before the hook runs, and nothing follows the hook, because one test destroys the
		// probe from inside it.
		Note("GameFrame");
		if (onGameFrame)
			onGameFrame();
	}
	bool AllowCommand(const CUnit*, const Command&, int, bool, bool) override
	{
		Note("AllowCommand");
		return boolAnswer;
	}
	std::pair<bool, bool> AllowUnitCreation(const UnitDef*, const CUnit*, const BuildInfo*) override
	{
		Note("AllowUnitCreation");
		return creationAnswer;
	}
	int AllowWeaponTargetCheck(unsigned int, unsigned int, unsigned int) override
	{
		Note("AllowWeaponTargetCheck");
		return intAnswer;
	}
	bool UnitPreDamaged(const CUnit*, const CUnit*, float, int, int, bool, float* newDamage, float*) override
	{
		// The damage is logged before it is overwritten, so the entry shows what earlier clients
		// left: 20 for the first, 5 for the next if the first wrote 5. The cast drops any
		// fraction.
		Note("UnitPreDamaged saw " + std::to_string(static_cast<int>(*newDamage)));
		// Zero is a real answer, so only a negative value means that the damage is left alone.
		if (writeDamage >= 0.0f)
			*newDamage = writeDamage;
		return boolAnswer;
	}
	bool SyncedActionFallback(const std::string&, int) override
	{
		Note("SyncedActionFallback");
		return boolAnswer;
	}
	bool KeyPress(int, int, bool) override
	{
		Note("KeyPress");
		return boolAnswer;
	}
	std::string GetTooltip(int, int) override
	{
		Note("GetTooltip");
		return textAnswer;
	}
	bool DefaultCommand(const CUnit*, const CFeature*, int& commandID) override
	{
		Note("DefaultCommand saw " + std::to_string(commandID));
		// Adds to the incoming command instead of replacing it, so the final number shows that
		// each client worked on the previous one's result.
		commandID += intAnswer;
		return true;
	}
	bool MousePress(int, int, int) override
	{
		Note("MousePress");
		// The answer is read after the hook, so a hook may unsubscribe this probe but must not
		// destroy it.
		if (onMousePress)
			onMousePress();
		return boolAnswer;
	}
	bool MouseMove(int, int, int, int, int) override
	{
		Note("MouseMove");
		return true;
	}
	void MouseRelease(int, int, int) override { Note("MouseRelease"); }
	void UnitCreated(const CUnit*, const CUnit*) override { Note("UnitCreated"); }
	void UnitGiven(const CUnit*, int, int) override { Note("UnitGiven"); }
	void UnitEnteredLos(const CUnit*, int) override { Note("UnitEnteredLos"); }
	void UnitLoaded(const CUnit*, const CUnit*) override { Note("UnitLoaded"); }
	void FeatureCreated(const CFeature*) override { Note("FeatureCreated"); }
	void ProjectileCreated(const CProjectile*) override { Note("ProjectileCreated"); }
	void RenderProjectileCreated(const CProjectile*) override { Note("RenderProjectileCreated"); }
	bool Explosion(int, const WeaponDef*, const CExplosionParams&) override
	{
		Note("Explosion");
		return boolAnswer;
	}
	void DrawWorld() override { Note("DrawWorld"); }
	void DrawPreDecals() override { Note("DrawPreDecals"); }

	// One switch for permissions, input, action fallback, damage and explosions. The default
	// refuses a permission but lets input pass to the next client.
	bool boolAnswer = false;
	int intAnswer = 0;
	float writeDamage = -1.0f;
	std::string textAnswer;
	std::pair<bool, bool> creationAnswer{true, true};
	std::function<void()> onGameFrame;
	std::function<void()> onMousePress;

private:
	void Note(const std::string& what) { log->push_back(GetName() + ":" + what); }
	std::vector<std::string>* log;
};

class EventHandlerTest : public testing::Test {
protected:
	// Every client is a local of the test and unsubscribes when destroyed, so
	// the global bus is back to its initial state after each test.
	void SetUp() override { eventHandler.ResetState(); }

	// The bus and the tests hold on to the probe's address, so each probe is allocated on its own
	// and stays put when the vector grows. AddClient alone subscribes a probe to nothing; each
	// event is inserted by name, and a refused one fails the test. Events expected to be refused
	// are therefore inserted by the test itself.
	Probe& Add(const std::string& name, int order, const std::vector<std::string>& events, bool synced = false)
	{
		probes.push_back(std::make_unique<Probe>(name, order, &log, synced));
		Probe& p = *probes.back();
		eventHandler.AddClient(&p);
		for (const std::string& e : events)
			EXPECT_TRUE(eventHandler.InsertEvent(&p, e)) << e;
		return p;
	}

	// Declared before the probes, so it is destroyed after them and their pointers to it stay
	// valid.
	std::vector<std::string> log;
	std::vector<std::unique_ptr<Probe>> probes;
	CUnit unit;
	Command command;
};

TEST_F(EventHandlerTest, EventListHolds178SortedNames)
{
	// The stale entry must vanish: the list is replaced, not appended to, or the count would be
	// 179.
	std::vector<std::string> names{"left over"};
	eventHandler.GetEventList(names);
	ASSERT_EQ(names.size(), 178u);
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
	EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
	          (std::vector<std::string>{"ActivateGame", "ActivateMenu", "ActiveCommandChanged", "AddConsoleLine"}));
	EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
	          (std::vector<std::string>{"Update", "ViewResize", "WorldTooltip"}));

	// The property groups of the table, counted over all rows.
	std::map<int, int> byProperties;
	for (const std::string& n : names) {
		// Packs the three answers into one key: 1 managed, 2 unsynced, 4 controller.
		// ConfigureLayout is unmanaged, unsynced and a controller, so it counts under 2 + 4 = 6;
		// MousePress has all three and counts under 7.
		const int props = (eventHandler.IsManaged(n) ? 1 : 0) | (eventHandler.IsUnsynced(n) ? 2 : 0) |
		                  (eventHandler.IsController(n) ? 4 : 0);
		++byProperties[props];
	}
	// The groups add up to the 178 names above, so a new event changes both this map and that
	// count.
	EXPECT_EQ(byProperties, (std::map<int, int>{{0, 2}, {1, 52}, {2, 6}, {3, 65}, {4, 1}, {5, 32}, {6, 1}, {7, 19}}));
}

TEST_F(EventHandlerTest, NameQueriesAreExact)
{
	struct Case {
		const char* name;
		bool known, managed, unsynced, controller;
	} const cases[] = {
	    {"GameFrame", true, true, false, false},   {"Update", true, true, true, false},
	    {"AllowCommand", true, true, false, true}, {"MousePress", true, true, true, true},
	    {"Shutdown", true, false, false, false},   {"ConfigureLayout", true, false, true, true},
	    {"gameframe", false, false, false, false}, {"GameFrame ", false, false, false, false},
	    {"", false, false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(eventHandler.IsKnown(c.name), c.known);
		EXPECT_EQ(eventHandler.IsManaged(c.name), c.managed);
		EXPECT_EQ(eventHandler.IsUnsynced(c.name), c.unsynced);
		EXPECT_EQ(eventHandler.IsController(c.name), c.controller);
	}
}

TEST_F(EventHandlerTest, TheWeaponTargetListenerTestAgreesWithTheLookupByName)
{
	// The dedicated query and the lookup by name must give the same answer after every change of
	// subscription.
	const auto agree = [](bool expected) {
		EXPECT_EQ(eventHandler.IsListened("AllowWeaponTarget"), expected);
		EXPECT_EQ(eventHandler.IsAllowWeaponTargetListened(), expected);
	};
	agree(false);
	// A subscription to the event with the longer, similar name must not count.
	Probe& p = Add("rules", 100, {"AllowWeaponTargetCheck"}, true);
	agree(false);
	ASSERT_TRUE(eventHandler.InsertEvent(&p, "AllowWeaponTarget"));
	agree(true);
	ASSERT_TRUE(eventHandler.RemoveEvent(&p, "AllowWeaponTarget"));
	agree(false);
}

TEST_F(EventHandlerTest, SyncedClientsStayOutOfUnsyncedEvents)
{
	Probe& p = Add("synced", 100, {}, true);
	EXPECT_FALSE(eventHandler.InsertEvent(&p, "Update"));
	EXPECT_TRUE(eventHandler.InsertEvent(&p, "GameFrame"));
	EXPECT_TRUE(eventHandler.InsertEvent(&p, "GameFrame"));
	// Shutdown is a known event but not a managed one, so it cannot be inserted or removed by
	// name.
	EXPECT_FALSE(eventHandler.InsertEvent(&p, "Shutdown"));
	EXPECT_FALSE(eventHandler.InsertEvent(&p, "NoSuchEvent"));

	eventHandler.GameFrame(1);
	EXPECT_EQ(log, (std::vector<std::string>{"synced:GameFrame"})) << "inserted twice, listed once";

	EXPECT_TRUE(eventHandler.RemoveEvent(&p, "GameFrame"));
	// The result tells whether the event can be removed by name, not whether the client was
	// listed.
	EXPECT_TRUE(eventHandler.RemoveEvent(&p, "GameFrame")) << "not listed is still a known event";
	EXPECT_FALSE(eventHandler.RemoveEvent(&p, "Shutdown"));
	eventHandler.GameFrame(2);
	EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventHandlerTest, ListsAreOrderedByOrderThenName)
{
	// Added in the opposite order of the expected one.
	Add("[CMetalTexture]", 271990, {"GameFrame", "KeyPress"});
	// Three clients share order 271990, so their names decide. "[CHeight" is a prefix of
	// "[CHeightTexture]" and comes first, and both precede "[CMetalTexture]" because H sorts
	// before M.
	Add("[CHeightTexture]", 271990, {"GameFrame", "KeyPress"});
	Add("[CHeight", 271990, {"GameFrame", "KeyPress"});
	Add("menu", 4000, {"GameFrame", "KeyPress"});
	Add("ui", 2000, {"GameFrame", "KeyPress"});

	eventHandler.GameFrame(1);
	EXPECT_EQ(log, (std::vector<std::string>{"ui:GameFrame", "menu:GameFrame", "[CHeight:GameFrame",
	                                         "[CHeightTexture]:GameFrame", "[CMetalTexture]:GameFrame"}));
	std::vector<std::string> clientNames;
	for (const CEventClient* c : eventHandler.GetClients())
		clientNames.push_back(c->GetName());
	EXPECT_EQ(clientNames, (std::vector<std::string>{"ui", "menu", "[CHeight", "[CHeightTexture]", "[CMetalTexture]"}));

	log.clear();
	// The index follows the order of the Add calls above, not the order on the bus. "ui" has a
	// lower order than "menu" and so is never offered the key.
	probes[3]->boolAnswer = true; // "menu" takes the key
	EXPECT_TRUE(eventHandler.KeyPress(1, 2, false));
	EXPECT_EQ(log, (std::vector<std::string>{"[CMetalTexture]:KeyPress", "[CHeightTexture]:KeyPress",
	                                         "[CHeight:KeyPress", "menu:KeyPress"}))
	    << "input is offered from the highest order down and stops when taken";
}

TEST_F(EventHandlerTest, AllowEventsCombineEveryAnswer)
{
	EXPECT_TRUE(eventHandler.AllowCommand(&unit, command, 0, false, false)) << "nobody subscribed";
	EXPECT_EQ(eventHandler.AllowUnitCreation(nullptr, nullptr, nullptr), std::make_pair(true, true));
	EXPECT_EQ(eventHandler.AllowWeaponTargetCheck(1, 0, 2), -1);

	Probe& a = Add("a", 1, {"AllowCommand", "AllowUnitCreation", "AllowWeaponTargetCheck"});
	Probe& b = Add("b", 2, {"AllowCommand", "AllowUnitCreation", "AllowWeaponTargetCheck"});
	Probe& c = Add("c", 3, {"AllowCommand", "AllowWeaponTargetCheck"});
	a.boolAnswer = true;
	b.boolAnswer = false;
	c.boolAnswer = true;
	// One refusal decides the result, yet "c" is still asked after "b" has refused: there is no
	// early stop.
	EXPECT_FALSE(eventHandler.AllowCommand(&unit, command, 0, false, false));
	EXPECT_EQ(log, (std::vector<std::string>{"a:AllowCommand", "b:AllowCommand", "c:AllowCommand"}));

	struct CreationCase {
		std::pair<bool, bool> a, b, expected;
		const char* why;
	} const creationCases[] = {
	    {{true, false}, {true, true}, {true, false}, "second flags AND-ed"},
	    {{false, true}, {true, true}, {false, true}, "first flags AND-ed"},
	    {{true, true}, {true, true}, {true, true}, "all allow"},
	};
	// "c" is not subscribed to this event, so the two answers in each row alone make the result.
	// The flags of the pair are combined separately.
	for (const CreationCase& cc : creationCases) {
		SCOPED_TRACE(cc.why);
		a.creationAnswer = cc.a;
		b.creationAnswer = cc.b;
		EXPECT_EQ(eventHandler.AllowUnitCreation(nullptr, nullptr, nullptr), cc.expected);
	}

	a.intAnswer = -1;
	b.intAnswer = 1;
	c.intAnswer = 0;
	// Neither the first answer (-1) nor the last (0) wins, but the largest.
	EXPECT_EQ(eventHandler.AllowWeaponTargetCheck(1, 0, 2), 1);
}

TEST_F(EventHandlerTest, PreDamagedAsksEveryClientWithTheRunningDamage)
{
	Probe& first = Add("first", 1, {"UnitPreDamaged"});
	Probe& second = Add("second", 2, {"UnitPreDamaged"});
	first.boolAnswer = true;
	first.writeDamage = 5.0f;
	second.boolAnswer = false;

	float newDamage = 20.0f;
	float impulse = 1.0f;
	// A single true is enough, and the later false does not undo it. The second client leaves the
	// damage alone, so the 5 written by the first reaches the caller.
	EXPECT_TRUE(eventHandler.UnitPreDamaged(&unit, nullptr, 20.0f, 1, 2, false, &newDamage, &impulse));
	EXPECT_EQ(log, (std::vector<std::string>{"first:UnitPreDamaged saw 20", "second:UnitPreDamaged saw 5"}));
	EXPECT_EQ(newDamage, 5.0f);
}

TEST_F(EventHandlerTest, FirstTakerEndsActionFallbackAndTooltips)
{
	EXPECT_FALSE(eventHandler.SyncedActionFallback("x", 0));
	EXPECT_EQ(eventHandler.GetTooltip(1, 1), "");

	Probe& low = Add("low", 1, {"SyncedActionFallback", "GetTooltip"});
	Probe& mid = Add("mid", 2, {"SyncedActionFallback", "GetTooltip"});
	Add("high", 3, {"SyncedActionFallback", "GetTooltip"});
	low.boolAnswer = true;
	mid.boolAnswer = true;
	// The fallback is offered from the lowest order up, unlike tooltips below, which are asked for
	// from the highest down.
	EXPECT_TRUE(eventHandler.SyncedActionFallback("cheat", 1));
	EXPECT_EQ(log, (std::vector<std::string>{"low:SyncedActionFallback"}));

	log.clear();
	// An empty text counts as no answer, so all three clients are asked.
	EXPECT_EQ(eventHandler.GetTooltip(1, 1), "");
	EXPECT_EQ(log, (std::vector<std::string>{"high:GetTooltip", "mid:GetTooltip", "low:GetTooltip"}));

	log.clear();
	low.textAnswer = "low text";
	mid.textAnswer = "mid text";
	EXPECT_EQ(eventHandler.GetTooltip(1, 1), "mid text");
	EXPECT_EQ(log, (std::vector<std::string>{"high:GetTooltip", "mid:GetTooltip"}));
}

TEST_F(EventHandlerTest, DefaultCommandIsPassedAlongEveryClient)
{
	EXPECT_EQ(eventHandler.DefaultCommand(nullptr, nullptr, 10), 10);
	Add("a", 1, {"DefaultCommand"}).intAnswer = 1;
	Add("b", 2, {"DefaultCommand"}).intAnswer = 100;
	// 10 becomes 11 after "a" and 111 after "b".
	EXPECT_EQ(eventHandler.DefaultCommand(nullptr, nullptr, 10), 111);
	EXPECT_EQ(log, (std::vector<std::string>{"a:DefaultCommand saw 10", "b:DefaultCommand saw 11"}));
}

TEST_F(EventHandlerTest, MouseOwnerTakesMovesAndTheRelease)
{
	Probe& a = Add("a", 1, {"MousePress"});
	Probe& b = Add("b", 2, {"MousePress"});
	EXPECT_FALSE(eventHandler.MouseMove(1, 1, 0, 0, 1)) << "no owner";

	a.boolAnswer = true;
	// "b" has the higher order and is asked first, but declines, so "a" takes the press and
	// becomes owner.
	EXPECT_TRUE(eventHandler.MousePress(1, 1, 1));
	EXPECT_EQ(eventHandler.GetMouseOwner(), &a);

	b.boolAnswer = true;
	EXPECT_TRUE(eventHandler.MousePress(1, 1, 1));
	EXPECT_EQ(eventHandler.GetMouseOwner(), &a) << "an existing owner is kept";

	log.clear();
	// No probe is subscribed to MouseMove or MouseRelease; both go straight to the owner, and the
	// release then ends the ownership.
	EXPECT_TRUE(eventHandler.MouseMove(2, 2, 1, 1, 1));
	eventHandler.MouseRelease(2, 2, 1);
	EXPECT_EQ(log, (std::vector<std::string>{"a:MouseMove", "a:MouseRelease"})) << "moves ignore their own lists";
	EXPECT_EQ(eventHandler.GetMouseOwner(), nullptr);
	EXPECT_FALSE(eventHandler.MouseMove(3, 3, 1, 1, 1));

	// With no owner left and both probes willing, the higher order wins this time.
	EXPECT_TRUE(eventHandler.MousePress(1, 1, 1));
	EXPECT_EQ(eventHandler.GetMouseOwner(), &b);
	eventHandler.RemoveClient(&b);
	EXPECT_EQ(eventHandler.GetMouseOwner(), nullptr) << "removing the owner clears it";
}

TEST_F(EventHandlerTest, ClientRemovedWhileTakingThePressDoesNotBecomeOwner)
{
	Probe& a = Add("a", 1, {"MousePress"});
	a.boolAnswer = true;
	// Only the subscription ends here; the probe itself lives on in the fixture, so it can still
	// return true. The press counts as taken, but a client no longer on the bus must not be kept
	// as owner.
	a.onMousePress = [&] { eventHandler.RemoveClient(&a); };
	EXPECT_TRUE(eventHandler.MousePress(1, 1, 1));
	EXPECT_EQ(eventHandler.GetMouseOwner(), nullptr);
}

TEST_F(EventHandlerTest, PerObjectEventsFollowReadAccess)
{
	Probe& none = Add("none", 1, {"UnitCreated", "FeatureCreated", "ProjectileCreated", "UnitEnteredLos"});
	Probe& ally1 = Add("ally1", 2, {"UnitCreated", "FeatureCreated", "ProjectileCreated", "UnitEnteredLos"});
	Probe& all = Add("all", 3, {"UnitCreated", "FeatureCreated", "ProjectileCreated", "UnitEnteredLos"});
	none.SetReadAllyTeam(CEventClient::NoAccessTeam);
	ally1.SetReadAllyTeam(1);
	all.SetReadAllyTeam(CEventClient::AllAccessTeam);
	EXPECT_TRUE(all.GetFullRead()) << "read team -2 means full read";
	EXPECT_FALSE(none.GetFullRead());

	CUnit unitOf1;
	unitOf1.allyteam = 1;
	CUnit unitOf2;
	unitOf2.allyteam = 2;
	CFeature ownerless;
	// An ally team of -1 means no owner, and such objects reach even the client without any read
	// access.
	ownerless.allyteam = -1;
	CFeature featureOf2;
	featureOf2.allyteam = 2;
	CPlainProjectile ownerlessShot;
	ownerlessShot.allyteamID = -1;

	struct Case {
		// Kept as a function so that the event is raised inside the loop, after the log has been
		// cleared.
		std::function<void()> raise;
		std::vector<std::string> expected;
		const char* why;
	} const cases[] = {
	    {[&] { eventHandler.UnitCreated(&unitOf1, nullptr); },
	     {"ally1:UnitCreated", "all:UnitCreated"},
	     "unit of the read ally team"},
	    {[&] { eventHandler.UnitCreated(&unitOf2, nullptr); }, {"all:UnitCreated"}, "other ally team: full read only"},
	    {[&] { eventHandler.FeatureCreated(&ownerless); },
	     {"none:FeatureCreated", "ally1:FeatureCreated", "all:FeatureCreated"},
	     "ownerless feature reaches everyone"},
	    {[&] { eventHandler.FeatureCreated(&featureOf2); }, {"all:FeatureCreated"}, "owned feature is filtered"},
	    {[&] { eventHandler.ProjectileCreated(&ownerlessShot); },
	     {"none:ProjectileCreated", "ally1:ProjectileCreated", "all:ProjectileCreated"},
	     "ownerless projectile reaches everyone"},
	    {[&] { eventHandler.UnitEnteredLos(&unitOf2, 1); },
	     {"ally1:UnitEnteredLos", "all:UnitEnteredLos"},
	     "sensor events filter by the ally team that sees"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		log.clear();
		c.raise();
		EXPECT_EQ(log, c.expected);
	}
}

TEST_F(EventHandlerTest, FilterReadsTheAllyTeamAtDispatch)
{
	// A unit changes team between UnitTaken and UnitGiven: the receiver of
	// UnitGiven is decided by the new ally team.
	Probe& p = Add("p", 1, {"UnitGiven", "UnitLoaded"});
	p.SetReadAllyTeam(3);
	CUnit u;
	u.allyteam = 0;
	// Both calls pass the same team numbers; only the unit's ally team differs. With 0 the reader
	// of ally team 3 hears nothing, with 3 it is called.
	eventHandler.UnitGiven(&u, 0, 5);
	u.allyteam = 3;
	eventHandler.UnitGiven(&u, 0, 5);
	EXPECT_EQ(log, (std::vector<std::string>{"p:UnitGiven"}));

	log.clear();
	CUnit transport;
	transport.allyteam = 3;
	u.allyteam = 0;
	eventHandler.UnitLoaded(&u, &transport);
	EXPECT_EQ(log, (std::vector<std::string>{"p:UnitLoaded"})) << "either side of a transport counts";
}

TEST_F(EventHandlerTest, OnlyFullReadClientsCanSuppressAnExplosion)
{
	Probe& partial = Add("partial", 1, {"Explosion"});
	Probe& full = Add("full", 2, {"Explosion"});
	Probe& after = Add("after", 3, {"Explosion"});
	partial.SetReadAllyTeam(0);
	full.SetReadAllyTeam(CEventClient::AllAccessTeam);
	after.SetReadAllyTeam(CEventClient::AllAccessTeam);
	const DamageArray damages;
	const CExplosionParams params{float3(), float3(), damages, nullptr, nullptr, ExplosionHitObject(), 0.0f, 0.0f, 0.0f,
	                              0.0f, 0.0f, 0.0f, false, false, false, -1};

	// A true from a client with partial read access is ignored and the dispatch goes on. The same
	// answer from "full" below both suppresses the explosion and stops before "after".
	partial.boolAnswer = true;
	EXPECT_FALSE(eventHandler.Explosion(-1, nullptr, params));
	EXPECT_EQ(log, (std::vector<std::string>{"partial:Explosion", "full:Explosion", "after:Explosion"}));

	log.clear();
	full.boolAnswer = true;
	EXPECT_TRUE(eventHandler.Explosion(-1, nullptr, params));
	EXPECT_EQ(log, (std::vector<std::string>{"partial:Explosion", "full:Explosion"}));
}

TEST_F(EventHandlerTest, ClientLeavingDuringDispatchDoesNotHideItsSuccessor)
{
	Probe& a = Add("a", 1, {"GameFrame"});
	Add("b", 2, {"GameFrame"});
	// Removing "a" moves "b" into its place in the list, so a dispatch that simply stepped on
	// would skip "b".
	a.onGameFrame = [&] { eventHandler.RemoveEvent(&a, "GameFrame"); };
	eventHandler.GameFrame(1);
	EXPECT_EQ(log, (std::vector<std::string>{"a:GameFrame", "b:GameFrame"}));

	// A client destroyed inside its own call is gone from every list before the bus moves on.
	log.clear();
	Probe& c = Add("c", 0, {"GameFrame"});
	// The probe added last is "c", so this destroys the probe whose call is running and leaves an
	// empty pointer in the vector. Its log entry survives because the log belongs to the fixture.
	c.onGameFrame = [&] { probes.back().reset(); };
	eventHandler.GameFrame(2);
	EXPECT_EQ(log, (std::vector<std::string>{"c:GameFrame", "b:GameFrame"}));
}

TEST_F(EventHandlerTest, ClientAddedBehindTheCursorIsCalledInTheSameDispatch)
{
	Probe& a = Add("a", 1, {"GameFrame"});
	bool added = false;
	a.onGameFrame = [&] {
		// The exchange returns the old value, so only the first call adds the probe. Order 9
		// places it after the running client, where the current dispatch still reaches it. The
		// vector may grow meanwhile, but "a" does not move.
		if (!std::exchange(added, true))
			Add("late", 9, {"GameFrame"});
	};
	eventHandler.GameFrame(1);
	EXPECT_EQ(log, (std::vector<std::string>{"a:GameFrame", "late:GameFrame"}));
}

TEST_F(EventHandlerTest, ResetStateForgetsClientsButKeepsSubscriptions)
{
	Probe& a = Add("a", 1, {"GameFrame", "MousePress"});
	a.boolAnswer = true;
	// Makes "a" the mouse owner, so that the reset has one to clear.
	eventHandler.MousePress(0, 0, 1);
	// Subscriptions survive this call, so a reset alone does not silence a client; that takes its
	// destructor or an explicit removal.
	eventHandler.ResetState();
	EXPECT_TRUE(eventHandler.GetClients().empty());
	EXPECT_EQ(eventHandler.GetMouseOwner(), nullptr);
	log.clear();
	eventHandler.GameFrame(1);
	EXPECT_EQ(log, (std::vector<std::string>{"a:GameFrame"}));
}

TEST_F(EventHandlerTest, OtherThreadsTripTheDebugCheck)
{
#if defined(NDEBUG) && !defined(TARNEL_SANITIZE)
	GTEST_SKIP() << "the caller-thread check is compiled in debug and sanitizer builds only";
#endif
	Threading::SetMainThread();
	std::vector<std::string> failures;
	// Static so that the handler below can reach it without a capture, which lets the lambda
	// convert to a plain function pointer.
	static std::vector<std::string>* sink = nullptr;
	sink = &failures;
	const auto previous =
	    Assert::SetHandler([](const char* expr, const char*, int, const char*) { sink->push_back(expr); });
	Probe p("p", 1, &log);
	std::thread t = Threading::CreateNewThread([&] { eventHandler.AddClient(&p); });
	// Joined before the failures are read, so the other thread has finished writing to them.
	t.join();
	// Put back before the test ends, as the sink points to a local vector that a later failed
	// assertion must not reach.
	Assert::SetHandler(previous);
	EXPECT_EQ(failures.size(), 1u);
}
} // namespace
