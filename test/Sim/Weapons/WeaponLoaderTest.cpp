// The weapon loader: how many weapons a unit gets, which class a type name
// makes, what the loader copies from the slot and the definition, slaves, the
// pool's slots, and the frame conversions.
#include "Sim/Weapons/NoWeapon.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/Weapons/WeaponMemPool.h"
#include "System/Exceptions.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {
class WeaponLoaderTest : public CWeaponWorldTest {};

// The level is a lower bound, so asking for warnings returns errors as well.
std::vector<std::string> Texts(const CLogCapture& capture, int minLevel)
{
	std::vector<std::string> out;
	for (const SCapturedRecord& r : capture.Records()) {
		if (r.level >= minLevel)
			out.push_back(r.text);
	}
	return out;
}
} // namespace

TEST_F(WeaponLoaderTest, AHoleInTheSlotsEndsTheWeaponList)
{
	// Definitions are handed out as const, but the test has to edit one in place before the first
	// unit of it is spawned.
	UnitDef* armed = const_cast<UnitDef*>(Def("armed"));
	CUnit* full = Spawn("armed", 100.0f, 100.0f, 0);
	EXPECT_EQ(full->weapons.size(), 4u);
	for (size_t i = 0; i < full->weapons.size(); ++i)
		EXPECT_EQ(full->weapons[i]->weaponNum, static_cast<int>(i));

	// the count is taken from the first unit of a definition: a second definition shows the hole
	UnitDef* armedCopy = const_cast<UnitDef*>(Def("tank"));
	armedCopy->weapons = armed->weapons;
	// An empty slot at index 2 stops the count there. The slot after it is still filled but makes
	// no weapon, so two remain out of four.
	armedCopy->weapons[2] = UnitDefWeapon();
	CUnit* holed = Spawn("tank", 200.0f, 100.0f, 0);
	EXPECT_EQ(holed->weapons.size(), 2u);
}

// The match is looser than the whole name: LaserFoo still makes a CLaserCannon. Sharing a first
// letter isn't enough, though: Lumber gets the same fallback and error as Zap or an empty name.
// The same torpedo type can also give another class, depending on the unit and on submissile.
TEST_F(WeaponLoaderTest, TheTypeNamesLettersChooseTheClass)
{
	CUnit* tank = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* flyer = Spawn("flyer", 300.0f, 100.0f, 0);
	struct Case {
		const char* type;
		bool onFlyer;
		bool submissile;
		const char* cls;
		bool error;
	};
	const Case cases[] = {
	    {"AircraftBomb", false, false, "CBombDropper", false},
	    {"BeamLaser", false, false, "CBeamLaser", false},
	    {"Cannon", false, false, "CCannon", false},
	    {"LaserFoo", false, false, "CLaserCannon", false},
	    {"LightningCannon", false, false, "CLightningCannon", false},
	    {"Lumber", false, false, "CNoWeapon", true},
	    {"MissileLauncher", false, false, "CMissileLauncher", false},
	    {"Melee", false, false, "CMeleeWeapon", false},
	    {"Shield", false, false, "CPlasmaRepulser", false},
	    {"StarburstLauncher", false, false, "CStarburstLauncher", false},
	    {"Rifle", false, false, "CRifle", false},
	    {"DGun", false, false, "CDGunWeapon", false},
	    {"EmgCannon", false, false, "CEmgCannon", false},
	    {"Flame", false, false, "CFlameThrower", false},
	    {"TorpedoLauncher", false, false, "CTorpedoLauncher", false},
	    // an aircraft drops torpedoes like bombs, unless they are sub-missiles
	    {"TorpedoLauncher", true, false, "CBombDropper", false},
	    {"TorpedoLauncher", true, true, "CTorpedoLauncher", false},
	    {"Zap", false, false, "CNoWeapon", true},
	    {"", false, false, "CNoWeapon", true},
	};
	for (const Case& c : cases) {
		WeaponDef& def = NewDef(c.type);
		def.submissile = c.submissile;
		CUnit* u = c.onFlyer ? flyer : tank;
		// A new capture for each case, so that the errors read below come from this one load.
		CLogCapture capture;
		// Loads the weapon directly instead of through Arm, so the test owns the result and has to
		// give it back to the pool itself.
		CWeapon* w = CWeaponLoader::GetInstance()->LoadWeapon(u, &def);
		ASSERT_NE(w, nullptr);
		EXPECT_EQ(std::string(w->GetClass()->name), c.cls) << c.type << (c.onFlyer ? " on a flyer" : "");
		const std::vector<std::string> errors = Texts(capture, LOG_LEVEL_ERROR);
		if (c.error) {
			EXPECT_EQ(errors, (std::vector<std::string>{std::string("Error: [LoadWeapon] unit \"") + u->unitDef->name +
			                                            "\" has unknown weapon-type \"" + c.type + "\", using NoWeapon"}));
		} else {
			EXPECT_TRUE(errors.empty()) << c.type;
		}
		weaponMemPool.Delete(w);
	}
}

TEST_F(WeaponLoaderTest, TheNoWeaponDefinitionIsQuietInAnyLetterCase)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f, 0);
	for (const char* name : {"noweapon", "NoWeapon", "NOWEAPON"}) {
		const WeaponDef* def = weaponDefHandler->GetWeaponDef(name);
		ASSERT_NE(def, nullptr) << name;
		CLogCapture capture;
		CWeapon* w = CWeaponLoader::GetInstance()->LoadWeapon(u, def);
		EXPECT_NE(dynamic_cast<CNoWeapon*>(w), nullptr) << name;
		// Asks from the warning level up, so neither a warning nor an error may appear: choosing
		// this definition is no mistake, unlike an unknown type.
		EXPECT_TRUE(Texts(capture, LOG_LEVEL_WARNING).empty()) << name;
		// Even a target on the ground given as a user's order is refused.
		EXPECT_FALSE(w->TryTarget(SWeaponTarget(float3(200, 10, 100), true))) << "it never targets";
		weaponMemPool.Delete(w);
	}
}

TEST_F(WeaponLoaderTest, TimesBecomeWholeFramesAndSlotValuesAreCopied)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f, 0);
	WeaponDef& def = NewDef();
	def.reload = 0.01f;
	def.salvodelay = 0.25f;
	def.flighttime = 45;
	def.avoidFriendly = false;
	def.avoidGround = false;
	UnitDefWeapon slot;
	slot.accurateLeading = 3;
	slot.burstControlWhenOutOfArc = 2;
	slot.weaponAimAdjustPriority = 0.5f;
	CWeapon* w = Arm(u, def, slot);
	// 0.01 s is 0.3 frames, which would be cut to 0; the loader keeps at least 1.
	EXPECT_EQ(w->reloadTime, 1) << "0.01 s is still one frame";
	// 0.25 s is 7.5 frames, and the fraction is dropped, not rounded. The flight time below is
	// already in frames and is taken as it is.
	EXPECT_EQ(w->salvoDelay, 7);
	EXPECT_EQ(w->ttl, 45);
	// The bits say what is not avoided, so the two switches turned off above each add one.
	EXPECT_EQ(w->avoidFlags, 2u | 64u);
	EXPECT_EQ(w->accurateLeading, 3);
	EXPECT_EQ(w->burstControlWhenOutOfArc, 2);
	EXPECT_EQ(w->weaponAimAdjustPriority, 0.5f);
	// This is the unit's only weapon, so its range is also the unit's largest.
	EXPECT_EQ(u->maxRange, w->range);
}

TEST_F(WeaponLoaderTest, ASlaveFollowsOnlyAnEarlierWeapon)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f, 0);
	WeaponDef& def = NewDef();
	CWeapon* master = Arm(u, def);
	UnitDefWeapon earlier;
	// The slot counts weapons from 1, so 1 means the one at index 0.
	earlier.slavedTo = 1;
	EXPECT_EQ(Arm(u, def, earlier)->slavedTo, master);

	// By now the unit has two weapons. The first refused one is number 3, so it names itself; the
	// second is number 4, and 5 would come after it. Both are still created, just without a
	// master, and each gives one warning.
	for (const int n : {3, 5}) {
		CLogCapture capture;
		UnitDefWeapon bad;
		bad.slavedTo = n;
		EXPECT_EQ(Arm(u, def, bad)->slavedTo, nullptr) << "slot " << n << " is not an earlier one";
		int refusals = 0;
		for (const std::string& t : Texts(capture, LOG_LEVEL_WARNING))
			refusals += (t.find("cannot be slaved") != std::string::npos) ? 1 : 0;
		EXPECT_EQ(refusals, 1);
	}
}

TEST_F(WeaponLoaderTest, AFullPoolFailsTheUnitsCreationAndGivesBackItsFirstWeapons)
{
	Spawn("tank", 100.0f, 100.0f, 0);
	// the pool may not grow past its pages: take every free slot but two, so that the armed
	// definition's third weapon finds none
	weaponMemPool.SetPageLimit(std::max<std::size_t>(1, weaponMemPool.NumPages()));
	std::vector<void*> taken;
	for (void* slot = weaponMemPool.Alloc(WeaponSlotBytes); slot != nullptr; slot = weaponMemPool.Alloc(WeaponSlotBytes))
		taken.push_back(slot);
	for (int i = 0; i < 2; ++i) {
		weaponMemPool.Free(taken.back());
		taken.pop_back();
	}
	// Counted with the taken slots included, so it must be equal again once the failed unit has
	// returned its two weapons.
	const std::size_t live = weaponMemPool.NumLive();

	EXPECT_THROW(Spawn("armed", 300.0f, 100.0f, 0), content_error);
	EXPECT_EQ(weaponMemPool.NumLive(), live) << "the two weapons made before the pool ran out are freed";

	for (void* slot : taken)
		weaponMemPool.Free(slot);
	// The pool is shared by the whole program, so the slots and the page limit are restored for
	// whatever runs next. The spawn after it shows that the failure left the pool usable.
	weaponMemPool.SetPageLimit(WeaponMemPool::MaxPages);
	CUnit* later = Spawn("armed", 500.0f, 100.0f, 0);
	EXPECT_EQ(later->weapons.size(), 4u);
}

TEST(WeaponMemPoolTest, SlotsAre776BytesAndANewGameStartsAtTheLastPagesLowestSlot)
{
	EXPECT_EQ(WeaponMemPool::StrideBytes, 776u);
	// Pages of 4 slots, so the six allocations below fill the first page and put indices 4 and 5
	// on a second.
	FixedDynMemPool<WeaponSlotBytes, 256, 4, 8> pool;
	std::vector<void*> slots;
	for (int i = 0; i < 6; ++i)
		slots.push_back(pool.Alloc(768));
	EXPECT_EQ(pool.IndexOf(slots[0]), 0u);
	EXPECT_EQ(pool.IndexOf(slots[5]), 5u);
	pool.Free(slots[2]);
	EXPECT_EQ(pool.IndexOf(pool.Alloc(768)), 2u) << "the last freed slot comes back first";
	pool.Reset();
	EXPECT_EQ(pool.NumLive(), 0u);
	// Reset keeps both pages and starts again on the last one, whose lowest slot is 4. Slot 0
	// would be the wrong guess here.
	EXPECT_EQ(pool.IndexOf(pool.Alloc(768)), 4u);
}

// A pool whose pages are a huge page or larger (the units', projectiles' and features') takes
// each from a block of its own that starts on a huge page: the slots it hands out are zero
// though the allocator gave the block filled with anything, and destroying the pool gives the
// blocks back the way they were taken (the sanitizer build checks the pairing).
TEST(WeaponMemPoolTest, PagesOfAHugePageOrMoreStartOnOneAndHandOutZeroes)
{
	using BigPool = FixedDynMemPool<4096, 2, 600, 64>;
	// 2 << 20 is 2,097,152 bytes. 600 slots of at least 4096 bytes take 2,457,600 or more, so each
	// page is past that size.
	constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
	static_assert(BigPool::StrideBytes * 600 >= huge);
	auto pool = std::make_unique<BigPool>();
	std::vector<const std::byte*> slots;
	// Two more than a page holds, which forces a second page and uses its first two slots.
	for (int i = 0; i < 602; ++i)
		slots.push_back(static_cast<const std::byte*>(pool->Alloc(4096)));
	ASSERT_EQ(pool->NumPages(), 2u);
	for (const std::size_t first : {std::size_t{0}, std::size_t{600}}) {
		// Each page's lowest slot comes first, at the start of its block.
		ASSERT_EQ(pool->IndexOf(slots[first]), first);
		// The first slot may lie a little past the boundary, but by less than one stride, so
		// nothing bigger than a slot stands before it.
		EXPECT_LT(reinterpret_cast<std::uintptr_t>(slots[first]) % huge, BigPool::StrideBytes) << first;
	}
	// Samples both ends of the first page and the start of the second.
	for (const std::size_t k : {0, 1, 599, 600, 601}) {
		const std::byte* s = slots[k];
		EXPECT_TRUE(std::all_of(s, s + 4096, [](std::byte b) { return b == std::byte{0}; })) << "slot " << k;
	}
	pool.reset();
}

TEST(WeaponFramesTest, FrameCountsSaturateInsteadOfOverflowing)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(WeaponFrames::Saturate(29.9f), 29);
	// A float division by zero gives infinity, which a plain cast to int can't represent.
	EXPECT_EQ(WeaponFrames::Saturate(30.0f / 0.0f), WeaponFrames::MaxFrames);
	// NaN compares false with everything, so an ordinary range check can let it through. It has to
	// end up as the longest wait, not as an arbitrary number.
	EXPECT_EQ(WeaponFrames::Saturate(nan), WeaponFrames::MaxFrames);
	EXPECT_EQ(WeaponFrames::Saturate(-inf), -WeaponFrames::MaxFrames);
	// Starting from 2,000,000,000 only 147,483,647 frames are left below the largest int, so the
	// sum is held at that limit instead of wrapping to a negative frame.
	EXPECT_EQ(WeaponFrames::After(2000000000, WeaponFrames::MaxFrames), std::numeric_limits<int>::max());
	EXPECT_EQ(WeaponFrames::After(100, 30), 130);
}
