/*
 * Tests the entity registry, its component storages and owning groups, and the byte format of the
 * simulation snapshot. The snapshot tests work on the global Sim::registry through Save and Load,
 * and spell out bytes as lists of 32-bit words with Words. That registry and the system entity
 * outlive a single test, so the fixture empties both before and after each one. The tests of
 * version, storage and group rules use a local Registry instead, where identifiers start afresh
 * without touching the global state.
 */
#include "Sim/Ecs/Registry.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {
using namespace ecs;
using MoveTypes::GeneralMoveType;
using MoveTypes::GroundMoveType;
using MoveTypes::UnitTrapCheck;

std::string Save()
{
	std::stringstream s;
	Sim::SaveComponents(s);
	return s.str();
}

// Replaces whatever the global registry held before. A content_error raised by damaged bytes
// passes through to the caller.
void Load(const std::string& bytes)
{
	std::stringstream s(bytes);
	Sim::LoadComponents(s);
}

// Lays out each word low byte first, whatever the byte order of the host, so 0x40000000 becomes 00
// 00 00 40.
std::string Words(std::initializer_list<uint32_t> words)
{
	std::string out;
	for (uint32_t w : words) {
		for (int b = 0; b < 4; ++b)
			out.push_back(static_cast<char>(w >> (8 * b)));
	}
	return out;
}

class SimRegistryTest : public ::testing::Test {
protected:
	void SetUp() override { Reset(); }
	void TearDown() override { Reset(); }
	static void Reset()
	{
		Sim::registry.Reset();
		// The system entity is just an identifier into the registry; left set, it would name a
		// slot the emptied registry no longer has.
		Sim::systemGlobals.systemEntity = entity::Null;
	}
};

// Six words of 4 bytes: the slot count plus one, the head of the released list, one count for each
// of three component types, and the system entity. An empty registry therefore starts with 1, not
// 0.
TEST_F(SimRegistryTest, EmptyRegistryWritesTwentyFourBytes)
{
	EXPECT_EQ(Save(), Words({1, entity::Null, 0, 0, 0, entity::Null}));
}

TEST_F(SimRegistryTest, SnapshotBytesFollowSlotsStoragesAndSystemEntity)
{
	Registry& reg = Sim::registry;
	const Entity a = reg.Create(), b = reg.Create(), c = reg.Create();
	reg.Emplace<GroundMoveType>(a, GroundMoveType{7});
	reg.Emplace<GroundMoveType>(c, GroundMoveType{9});
	reg.Emplace<UnitTrapCheck>(b, UnitTrapCheck{1, 42});
	// Destroying b also drops its UnitTrapCheck, which is why the third component count below is
	// 0.
	reg.Destroy(b);
	Sim::systemGlobals.CreateSystemComponent<GeneralMoveType>(GeneralMoveType{5});
	// b's slot was reused by the system entity at version 1.
	const uint32_t sys = entity::Make(1, 1);
	EXPECT_EQ(Sim::systemGlobals.systemEntity, sys);
	// Three slots give the leading 4. The released list is empty again, then come the slots a, sys
	// and c. GeneralMoveType has one entry (sys, 5), GroundMoveType two (a, 7 and c, 9) and
	// UnitTrapCheck none; the system entity closes the snapshot.
	EXPECT_EQ(Save(), Words({4, entity::Null, a, sys, c, 1, sys, 5, 2, a, 7, c, 9, 0, sys}));
}

TEST_F(SimRegistryTest, RandomRegistrySurvivesSaveLoadSaveByteForByte)
{
	// The fixed seed gives the same sequence on every run, so a failure can be repeated.
	std::mt19937 rng(2024);
	Registry& reg = Sim::registry;
	std::vector<Entity> live;
	for (int i = 0; i < 100; ++i) {
		const Entity e = reg.Create();
		live.push_back(e);
		if (rng() % 2)
			reg.Emplace<GeneralMoveType>(e, GeneralMoveType{static_cast<int32_t>(rng())});
		if (rng() % 3 == 0)
			reg.Emplace<GroundMoveType>(e, GroundMoveType{static_cast<int32_t>(rng())});
		if (rng() % 4 == 0)
			reg.Emplace<UnitTrapCheck>(e, UnitTrapCheck{1, static_cast<int32_t>(rng())});
	}
	// Destroying in random order leaves a released list whose links jump between slots. Of the 30
	// released slots, 10 are reused by the next loop and one by the system entity, so 19 are still
	// linked when the snapshot is written.
	for (int i = 0; i < 30; ++i) {
		const std::size_t k = rng() % live.size();
		reg.Destroy(live[k]);
		live.erase(live.begin() + k);
	}
	for (int i = 0; i < 10; ++i)
		reg.Emplace<GroundMoveType>(reg.Create(), GroundMoveType{i});
	Sim::systemGlobals.CreateSystemComponent<GeneralMoveType>();

	const std::string first = Save();
	Load(first);
	EXPECT_EQ(Save(), first);

	// After loading, the registry behaves like the saved one: the same next entity.
	const Entity next = reg.Create();
	// Create changed the registry, so the snapshot is loaded again; getting the same entity twice
	// shows that the order of the released list was restored too.
	Load(first);
	EXPECT_EQ(reg.Create(), next);
}

TEST_F(SimRegistryTest, ComponentOfAReleasedEntityRecreatesItWithThatIdentifier)
{
	Registry& reg = Sim::registry;
	const Entity a = reg.Create(), b = reg.Create();
	reg.Destroy(a);
	(void)b;
	// Slot 0 released (version 1, end of list), head 0; a component names entity (0, version 5).
	const Entity revived = entity::Make(0, 5);
	// A released slot keeps in its index part the link to the next released slot and in its
	// version part the version for its next use. Here slot 0 ends the list, yet the one
	// GeneralMoveType entry names it at version 5, so loading must unlink it and bring it to life.
	Load(Words({3, entity::Make(0, 0xFFF), entity::Make(entity::NullIndex, 1), b, 1, revived, 77, 0, 0, entity::Null}));
	EXPECT_TRUE(reg.Valid(revived));
	ASSERT_NE(reg.TryGet<GeneralMoveType>(revived), nullptr);
	EXPECT_EQ(reg.TryGet<GeneralMoveType>(revived)->value, 77);
	EXPECT_EQ(entity::Index(reg.FreeListHead()), entity::NullIndex) << "taken off the free list";
	// Slots 0 and 1 are both alive now, so a new entity needs a third slot.
	EXPECT_EQ(entity::Index(reg.Create()), 2u);
}

TEST_F(SimRegistryTest, ClearReleasesLastToFirstAndReusesTheLowestIndex)
{
	Registry& reg = Sim::registry;
	for (int i = 0; i < 5; ++i)
		reg.Emplace<GeneralMoveType>(reg.Create(), GeneralMoveType{i});
	// Releasing from index 4 down to 0 leaves slot 0 at the head of the released list, so the
	// entities created next get index 0, then 1, each at version 1.
	Sim::ClearRegistry();
	for (uint32_t i = 0; i < 5; ++i)
		EXPECT_EQ(entity::Version(reg.Slots()[i]), 1u);
	EXPECT_EQ(reg.FindStorage<GeneralMoveType>()->Size(), 0u);
	EXPECT_EQ(reg.Create(), entity::Make(0, 1));
	EXPECT_EQ(reg.Create(), entity::Make(1, 1));
}

TEST_F(SimRegistryTest, VersionsSkipTheTombstone)
{
	// Version 0xFFF is reserved as the tombstone, so the version after 0xFFE wraps to 0.
	EXPECT_EQ(entity::NextVersion(0xFFE), 0u);
	EXPECT_EQ(entity::NextVersion(0), 1u);
	Registry reg;
	ASSERT_TRUE(reg.CreateWith(entity::Make(3, 0xFFE)));
	reg.Release(entity::Make(3, 0xFFE));
	EXPECT_EQ(reg.Create(), entity::Make(3, 0));
	EXPECT_FALSE(reg.CreateWith(entity::Make(4, 0xFFF)));
	EXPECT_FALSE(reg.CreateWith(entity::Null));
}

TEST_F(SimRegistryTest, StorageRemovalMovesTheLastEntryIntoTheGap)
{
	Registry reg;
	std::vector<Entity> es;
	for (int i = 0; i < 4; ++i) {
		es.push_back(reg.Create());
		reg.Emplace<GroundMoveType>(es.back(), GroundMoveType{i});
	}
	reg.Remove<GroundMoveType>(es[1]);
	const auto* s = reg.FindStorage<GroundMoveType>();
	// The last entry, es[3], fills position 1 that es[1] left, and its value moves with it.
	// Removal therefore changes the order of the storage.
	EXPECT_EQ(s->Packed(), std::vector<Entity>({es[0], es[3], es[2]}));
	EXPECT_EQ(s->Get(1)->value, 3);
	std::vector<int> seen;
	reg.Each<GroundMoveType>([&](Entity, GroundMoveType& c) { seen.push_back(c.value); });
	EXPECT_EQ(seen, std::vector<int>({2, 3, 0})) << "last to first";
}

TEST_F(SimRegistryTest, DamagedSnapshotsFailCleanly)
{
	struct Case {
		std::string bytes;
		std::string message;
		const char* why;
	};
	// The first input is cut to 10 bytes: two whole words and half of the third. In the cycle,
	// slot 0 links to 1 and slot 1 back to 0. In the next case the head names slot 0, which holds
	// its own index and so is alive. The version case saves slot 0 at version 2 but gives a
	// component to version 3. Huge counts must be refused against the bytes left, before anything
	// is sized by them.
	const Case cases[] = {
	    {Words({1, entity::Null, 0}).substr(0, 10), "Failed to read 4 bytes from input stream! Read 2",
	     "a stream that ends early"},
	    {Words({0}), "entity count 0", "no entity count"},
	    {Words({0x40000000, 0}), "entities declared", "more slots than bytes"},
	    {Words({0xFFFFFFFF, 0}), "limit is", "beyond the index space"},
	    {Words({3, entity::Make(0, 0xFFF), entity::Make(1, 0), entity::Make(0, 0), 0, 0, 0, entity::Null}),
	     "released-entity list", "a cycle through two released slots"},
	    {Words({2, entity::Make(0, 0xFFF), entity::Make(0, 0), 0, 0, 0, entity::Null}), "released-entity list",
	     "the list links to a live slot"},
	    {Words({1, entity::Null, 0x7FFFFFFF, 0}), "components declared", "more components than bytes"},
	    {Words({2, entity::Null, entity::Make(0, 2), 1, entity::Make(0, 3), 5, 0, 0, entity::Null}), "cannot exist",
	     "a component of a live slot's other version"},
	    {Words({1, entity::Null, 1, entity::Make(0xFFFF0, 0), 5, 0, 0, entity::Null}), "beyond the 0 saved slots",
	     "a component past the saved slots"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Gives the registry content beforehand, so the checks after the failure show that old
		// entities are gone as well as partly loaded ones.
		Sim::registry.Emplace<GeneralMoveType>(Sim::registry.Create());
		try {
			Load(c.bytes);
			ADD_FAILURE() << "loaded";
		} catch (const content_error& e) {
			EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
		}
		EXPECT_TRUE(Sim::registry.Slots().empty()) << "never half-loaded";
		EXPECT_EQ(Sim::registry.FindStorage<GeneralMoveType>()->Size(), 0u);
	}
}

TEST_F(SimRegistryTest, LoadRunsTheHooksAroundTheSnapshot)
{
	std::vector<std::string> calls;
	struct Ctx {
		std::vector<std::string>* calls;
		const char* name;
	};
	Ctx pre{&calls, "pre"}, post{&calls, "post"};
	auto hook = [](void* p) {
		auto* c = static_cast<Ctx*>(p);
		c->calls->push_back(c->name);
	};
	Sim::systemUtils.AddHook(SystemUtils::SystemUtils::PreLoad, {hook, &pre});
	Sim::systemUtils.AddHook(SystemUtils::SystemUtils::PostLoad, {hook, &post});
	Load(Save());
	// The hooks point at pre and post, which are locals of this test, so they must be removed
	// before it returns.
	Sim::systemUtils.ClearHooks();
	EXPECT_EQ(calls, std::vector<std::string>({"pre", "post"}));
}
} // namespace

namespace {
struct SValue {
	int value = 0;
};
struct SMark {};

/// The members of the group by position and, beside them, the value each carries.
std::vector<std::pair<Entity, int>> Members(OwningGroup<SValue, SMark>& g)
{
	std::vector<std::pair<Entity, int>> out;
	for (std::size_t pos = 0; pos < g.Size(); ++pos)
		out.emplace_back(g.At(pos), g.Get<SValue>(pos).value);
	return out;
}
} // namespace

TEST_F(SimRegistryTest, OwningGroupKeepsHoldersOfAllAtTheFrontInHistoryOrder)
{
	Registry reg;
	std::vector<Entity> es;
	for (int i = 0; i < 5; ++i) {
		es.push_back(reg.Create());
		reg.Emplace<SValue>(es.back(), SValue{i * 10});
	}
	// existing holders join in the first storage's order
	reg.Emplace<SMark>(es[3]);
	reg.Emplace<SMark>(es[1]);
	OwningGroup<SValue, SMark>& g = reg.Group<SValue, SMark>();
	// The extra parentheses keep the preprocessor from splitting the macro argument at the comma
	// between the template arguments.
	EXPECT_EQ(&g, (&reg.Group<SValue, SMark>())) << "one group per set of components";
	// The marks were given to es[3] before es[1], but the group walks the SValue storage, where
	// es[1] comes first.
	EXPECT_EQ(Members(g), (std::vector<std::pair<Entity, int>>{{es[1], 10}, {es[3], 30}}));

	// a new member joins at the end, whichever component came last
	reg.Emplace<SMark>(es[4]);
	const Entity fresh = reg.Create();
	reg.Emplace<SMark>(fresh);
	EXPECT_EQ(g.Size(), 3u) << "the mark alone is no membership";
	reg.Emplace<SValue>(fresh, SValue{99});
	EXPECT_EQ(Members(g),
	          (std::vector<std::pair<Entity, int>>{{es[1], 10}, {es[3], 30}, {es[4], 40}, {fresh, 99}}));
	// the owned storages hold the members first, in the same order
	for (std::size_t pos = 0; pos < g.Size(); ++pos) {
		EXPECT_EQ(reg.FindStorage<SValue>()->Packed()[pos], g.At(pos));
		EXPECT_EQ(reg.FindStorage<SMark>()->Packed()[pos], g.At(pos));
	}
	EXPECT_EQ(reg.TryGet<SValue>(es[0])->value, 0) << "non-members keep their components";
	EXPECT_EQ(reg.TryGet<SValue>(fresh)->value, 99);

	// leaving trades places with the last member, by component removal or destruction
	reg.Remove<SMark>(es[1]);
	// The group was es[1], es[3], es[4], fresh. Removing es[1] brings the last member, fresh, to
	// position 0; destroying es[3] then moves es[4] to position 1.
	EXPECT_EQ(Members(g), (std::vector<std::pair<Entity, int>>{{fresh, 99}, {es[3], 30}, {es[4], 40}}));
	EXPECT_EQ(reg.TryGet<SValue>(es[1])->value, 10);
	reg.Destroy(es[3]);
	EXPECT_EQ(Members(g), (std::vector<std::pair<Entity, int>>{{fresh, 99}, {es[4], 40}}));
	EXPECT_FALSE(g.Contains(es[1]));
	EXPECT_TRUE(g.Contains(es[4]));

	// Clearing components empties the group but does not end it: the same reference takes in new
	// members afterwards.
	reg.ClearComponents();
	EXPECT_EQ(g.Size(), 0u);
	const Entity again = reg.Create();
	reg.Emplace<SValue>(again, SValue{5});
	reg.Emplace<SMark>(again);
	EXPECT_EQ(Members(g), (std::vector<std::pair<Entity, int>>{{again, 5}}));
}
