/*
 * Checks which events of the global bus reach a client and what an untouched client answers. A
 * client joins with AddClient; one that has switched auto-linking on and registered its overrides
 * beforehand ends up subscribed to them, while a plain one is merely listed. The small client
 * classes cover both ways, an intermediate base class and a client that claims every name. The bus
 * outlives each test, so tests that use it begin with ResetState and leave unsubscribing to the
 * clients' destructors.
 */
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/EventList.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "Sim/Units/Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
class Plain : public CEventClient {
public:
	Plain() : CEventClient("plain", 10, false) {}
	void GameFrame(int) override {}
};

// Auto-linked the way engine clients do it: subscribed to what the class implements.
class Drawer : public CEventClient {
public:
	Drawer() : CEventClient("[Drawer]", 20, false)
	{
		// The order matters: the flag and the registered names must be in place before AddClient,
		// since no InsertEvent call follows and the subscriptions have to come from them.
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	void DrawWorldPreUnit() override { ++preUnitCalls; }
	void DrawInMiniMapBackground() override {}
	int preUnitCalls = 0;
};

// Overrides declared by an intermediate class count for the derived one.
class DerivedDrawer : public Drawer {
public:
	DerivedDrawer()
	{
		// Drawer's constructor has already stored its own names, so they are cleared first;
		// otherwise they would satisfy the test whatever the second registration did. Here the
		// pointer passed is a DerivedDrawer, which overrides nothing itself, so the names found
		// now come through inheritance.
		autoLinkedEvents.clear();
		RegisterLinkedEvents(this);
	}
};

TEST(EventClient, PlainClientIsListedButSubscribedToNothing)
{
	eventHandler.ResetState();
	Plain p;
	eventHandler.AddClient(&p);
	ASSERT_EQ(eventHandler.GetClients().size(), 1u);
	EXPECT_FALSE(p.WantsEvent("GameFrame")) << "overriding alone does not link";
	EXPECT_EQ(p.GetReadAllyTeam(), CEventClient::NoAccessTeam);
	EXPECT_FALSE(p.GetFullRead());
}

TEST(EventClient, AutoLinkedClientWantsExactlyWhatItImplements)
{
	eventHandler.ResetState();
	Drawer d;
	struct Case {
		const char* name;
		bool wanted;
	} const cases[] = {
	    {"DrawWorldPreUnit", true},  {"DrawInMiniMapBackground", true}, {"DrawWorld", false},
	    {"drawworldpreunit", false}, {"DrawWorldPreUnit ", false},      {"NoSuchEvent", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(d.WantsEvent(c.name), c.wanted);
	}
	// The table above samples a few names; this sum covers every listed one. Drawer overrides two
	// draw events, so a wrongly linked third would give 3.
	int wanted = 0;
	std::vector<std::string> names;
	eventHandler.GetEventList(names);
	for (const std::string& n : names)
		wanted += d.WantsEvent(n) ? 1 : 0;
	EXPECT_EQ(wanted, 2);

	eventHandler.DrawWorldPreUnit();
	eventHandler.DrawWorld();
	EXPECT_EQ(d.preUnitCalls, 1);

	DerivedDrawer dd;
	EXPECT_TRUE(dd.WantsEvent("DrawWorldPreUnit"));
	EXPECT_FALSE(dd.WantsEvent("DrawWorld"));
}

TEST(EventClient, DestroyedClientLeavesEveryList)
{
	eventHandler.ResetState();
	{
		// The client lives only in this block, so its destructor has to take it out of the client
		// list and out of the event's own list.
		Drawer d;
		eventHandler.DrawWorldPreUnit();
		EXPECT_EQ(d.preUnitCalls, 1);
	}
	EXPECT_TRUE(eventHandler.GetClients().empty());
	eventHandler.DrawWorldPreUnit(); // would touch the freed client if it were still listed
}

// The client never joins the bus here: the answers come straight from the base class. Permissions
// default to yes, input and collisions to not handled, and the weapon target check to -1 rather
// than 0 or 1.
TEST(EventClient, DefaultAnswersAreNeutral)
{
	Plain p;
	EXPECT_EQ(p.AllowUnitCreation(nullptr, nullptr, nullptr), std::make_pair(true, true));
	EXPECT_EQ(p.AllowWeaponTargetCheck(0, 0, 0), -1);
	EXPECT_TRUE(p.AllowWeaponTarget(0, 0, 0, 0, nullptr));
	EXPECT_FALSE(p.UnitUnitCollision(nullptr, nullptr));
	EXPECT_FALSE(p.KeyPress(0, 0, false));
	EXPECT_EQ(p.GetTooltip(0, 0), "");
	EXPECT_EQ(p.WorldTooltip(nullptr, nullptr, nullptr), "");
}

// An engine client of the engine-only events, auto-linked like the engine's own.
class WaitListener : public CEventClient {
public:
	WaitListener() : CEventClient("[WaitListener]", 30, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	void UnitQueueCleared(CUnit*, const CCommandQueue&) override { ++cleared; }
	int cleared = 0;
};

// Answers yes to every name, as a script that defines a global of any name would.
class EveryName : public CEventClient {
public:
	// By the time this body runs the object is already an EveryName, so a WantsEvent call made
	// from AddClient reaches the override below. No overrides are registered.
	EveryName() : CEventClient("every name", 40, false) { eventHandler.AddClient(this); }
	bool WantsEvent(const std::string&) override { return true; }
};

constexpr bool MarksEngineOnly(int props)
{
	return (props & CEventHandler::EngineOnly) != 0;
}

TEST(EventClient, EngineOnlyEventsReachOnlyClientsThatImplementThem)
{
	eventHandler.ResetState();
	// Written out rather than read from the list: an event that leaves the engine-only
	// block (and so would become a Lua call-in) fails here.
	const std::set<std::string> engineOnly = {"UnitWaitCommandRemoved",
	                                          "UnitQueueCleared",
	                                          "UnitGotFactoryOrders",
	                                          "UnitSoundRaised",
	                                          "UnitScriptEffect",
	                                          "ObjectEffect",
	                                          "ShieldHit",
	                                          "ProjectileTrail",
	                                          "ExplosionEffect",
	                                          "HeightMapChanged",
	                                          "SightArrived",
	                                          "UnitLeavesGhostChanged",
	                                          "ObjectDecalAdded",
	                                          "ObjectDecalRemoved",
	                                          "UnitPossibleCommandsChanged",
	                                          "PlayerOrderGiven",
	                                          "AITempDrawUnitAdded",
	                                          "WeaponSoundRaised",
	                                          "ImpactSoundRaised",
	                                          "TeamDeathSeen",
	                                          "GrassChanged",
	                                          "SkirmishAICommandFinished",
	                                          "SkirmishAIUnitIdle",
	                                          "SkirmishAIWeaponFired",
	                                          "SkirmishAIUnitMoveFailed",
	                                          "LocalDirectControlChanged"};
	// And every event the lists mark engine-only is one of them, wherever it is listed.
	std::set<std::string> marked;
// Applied to each row of an event list: the row's name is turned into a string and kept if its
// flags carry the engine-only bit. Running it over all three lists also catches a marked row
// outside the engine-only block.
#define TARNEL_MARKED_ENGINE_ONLY(name, props)                                                                         \
	if (MarksEngineOnly(props))                                                                                        \
		marked.insert(#name);
	TARNEL_MANAGED_EVENTS(TARNEL_MARKED_ENGINE_ONLY)
	TARNEL_ENGINE_ONLY_EVENTS(TARNEL_MARKED_ENGINE_ONLY)
	TARNEL_UNMANAGED_EVENTS(TARNEL_MARKED_ENGINE_ONLY)
#undef TARNEL_MARKED_ENGINE_ONLY
	EXPECT_EQ(marked, engineOnly);
	std::vector<std::string> listed;
	eventHandler.GetEventList(listed);
	for (const std::string& name : engineOnly) {
		SCOPED_TRACE(name);
		EXPECT_TRUE(eventHandler.IsKnown(name));
		EXPECT_TRUE(eventHandler.IsManaged(name));
		EXPECT_TRUE(eventHandler.IsEngineOnly(name));
		EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0) << "listed as a call-in";
	}
	EXPECT_FALSE(eventHandler.IsEngineOnly("UnitFromFactory"));

	WaitListener listener;
	EveryName every;
	// Saying yes in WantsEvent is not enough for an engine-only event: the client's class must
	// implement it. The listener is refused UnitSoundRaised for the same reason, although it
	// implements another event of that block.
	EXPECT_FALSE(eventHandler.InsertEvent(&every, "UnitQueueCleared")) << "asked by name, not implemented";
	EXPECT_FALSE(eventHandler.InsertEvent(&listener, "UnitSoundRaised")) << "implemented by none of its classes";
	// The listener was linked in its constructor, so the refused insert of the other client
	// changes nothing.
	EXPECT_TRUE(eventHandler.IsListened("UnitQueueCleared"));
	EXPECT_TRUE(eventHandler.IsListened("GameFrame")) << "the yes-to-all client still takes the call-ins";
	EXPECT_FALSE(eventHandler.IsListened("UnitSoundRaised"));

	CUnit unit;
	const CCommandQueue queue;
	eventHandler.UnitQueueCleared(&unit, queue);
	EXPECT_EQ(listener.cleared, 1);
}
} // namespace
