/*
 * Checks how damage per armour type is set up, varied and shared. The handler reads armour types
 * from a Lua definitions table and maps unit names to type indices; a new DamageArray takes its
 * length from that list, so the handler's state decides the size of arrays made later.
 * DynDamageArray adds falloff with distance and a holder count: a shared array is copied before it
 * is changed, and the last release frees it. The final test sends such arrays through a saved
 * package, where the stored count must match the holders found.
 */
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/DamageArrayHandler.h"

#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {
/// Pools on, and the armour types read from a definitions chunk; emptied afterwards.
class DamageArrayHandlerTest : public testing::Test {
protected:
	void SetUp() override
	{
		LuaMemPool::KillStatic();
		LuaMemPool::InitStatic(true);
	}
	void TearDown() override
	{
		// No parser is alive here, because InitFrom destroys its own on return, so the pools can
		// go. Emptying the handler also brings later arrays back to a single damage.
		damageArrayHandler.Kill();
		LuaMemPool::KillStatic();
	}

	static void InitFrom(const std::string& defsChunk)
	{
		LuaParser parser(defsChunk, "", 0, false, true);
		ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
		damageArrayHandler.Init(&parser);
	}
};

DynDamageArray MakeDynArray(std::vector<float> damages, float exp, float range, float min, bool inverted)
{
	// Index 0 of the damages is the default type, which the minimum is measured against. The
	// holder count keeps its initial value of 1.
	DynDamageArray array;
	array.damages = std::move(damages);
	array.dynDamageExp = exp;
	array.dynDamageRange = range;
	array.dynDamageMin = min;
	array.dynDamageInverted = inverted;
	return array;
}
} // namespace

TEST_F(DamageArrayHandlerTest, ArmorDefsAreSortedAfterDefaultAndListUnits)
{
	CLogCapture capture;
	InitFrom("return { ArmorDefs = { tanks = { 'Bulldog', 'Shared' }, AIR = { 'Hawk', 'SHARED' } } }");

	EXPECT_EQ(damageArrayHandler.GetTypeNames(), (std::vector<std::string>{"default", "air", "tanks"}));
	EXPECT_EQ(damageArrayHandler.GetNumTypes(), 3);
	EXPECT_NE(capture.AllText().find("[Init] number of ArmorDefs: 3\n"), std::string::npos) << capture.AllText();

	// Lookups ignore capitals. A name that is unknown or empty gives 0, the same answer as for
	// default, so a caller cannot tell the two apart.
	const struct {
		const char* name;
		int type;
	} lookups[] = {{"default", 0}, {"AIR", 1},    {"tanks", 2},   {"bulldog", 2},
	               {"HAWK", 1},    {"shared", 1}, {"nothing", 0}, {"", 0}};
	for (const auto& lookup : lookups) {
		SCOPED_TRACE(lookup.name);
		EXPECT_EQ(damageArrayHandler.GetTypeFromName(lookup.name), lookup.type);
	}
	// air is read first, so the unit stays there and tanks reports it
	EXPECT_NE(capture.AllText().find(
	              "[Init] UnitDef \"shared\" in ArmorDef \"tanks\" already belongs to ArmorDef category 1!"),
	          std::string::npos)
	    << capture.AllText();

	// every damage array is as long as the list of types
	EXPECT_EQ(DamageArray(5.0f).damages, (std::vector<float>{5.0f, 5.0f, 5.0f}));
}

TEST_F(DamageArrayHandlerTest, MissingOrBrokenArmorDefsLeaveOnlyDefault)
{
	// The second chunk has a number where a table belongs, which counts as no table. Init runs
	// again with no Kill in between and still leaves a single default.
	for (const char* chunk : {"return {}", "return { armordefs = 5 }"}) {
		SCOPED_TRACE(chunk);
		CLogCapture capture;
		InitFrom(chunk);
		EXPECT_EQ(damageArrayHandler.GetTypeNames(), (std::vector<std::string>{"default"}));
		EXPECT_EQ(damageArrayHandler.GetTypeFromName("default"), 0);
		EXPECT_EQ(DamageArray().damages.size(), 1u);
		EXPECT_EQ(capture.AllText(), "");
	}
	damageArrayHandler.Init(nullptr);
	EXPECT_EQ(damageArrayHandler.GetNumTypes(), 1);
}

TEST_F(DamageArrayHandlerTest, ADefaultKeyKeepsItsIndexButMapsNothing)
{
	CLogCapture capture;
	InitFrom("return { armordefs = { Default = { 'x' }, light = { 'y' } } }");

	// the parser lower-cases the key; it keeps index 1
	EXPECT_EQ(damageArrayHandler.GetTypeNames(), (std::vector<std::string>{"default", "default", "light"}));
	// The unit x is dropped along with the refused entry and falls back to 0, while light stays at
	// index 2, behind the second default.
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("default"), 0);
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("x"), 0);
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("y"), 2);
	EXPECT_NE(capture.AllText().find("[Init] ArmorDefs: tried to define the \"default\" armor type!"),
	          std::string::npos)
	    << capture.AllText();
	EXPECT_EQ(DamageArray().damages.size(), 3u);
}

TEST_F(DamageArrayHandlerTest, ReloadReplacesTheTypesAndKillEmptiesThem)
{
	InitFrom("return { armordefs = { a = { 'u1' }, b = { 'u2' }, c = { 'u3' } } }");
	ASSERT_EQ(damageArrayHandler.GetNumTypes(), 4);

	// a second game's types must not keep the first game's names or shift its indices
	InitFrom("return { armordefs = { c = { 'u4' } } }");
	// The type c moves from index 3 to 1 with the reload, so an index taken from the first game
	// does not fit the second.
	EXPECT_EQ(damageArrayHandler.GetTypeNames(), (std::vector<std::string>{"default", "c"}));
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("c"), 1);
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("u1"), 0);
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("u4"), 1);

	damageArrayHandler.Kill();
	EXPECT_EQ(damageArrayHandler.GetNumTypes(), 0);
	EXPECT_EQ(damageArrayHandler.GetTypeFromName("c"), 0);
	// Even with no types an array gets one damage, so damages[0] can be read without any
	// definitions loaded.
	EXPECT_EQ(DamageArray(2.0f).damages, std::vector<float>{2.0f});
}

TEST(DynDamageArray, DynamicDamagesFallWithHorizontalDistance)
{
	const float3 start(0.0f, 0.0f, 0.0f);
	// With exponent 1 and range 100, a hit at distance 25 loses 25 / 100 of the damage: 100
	// becomes 75 and 50 becomes 37.5. Exponent 2 at distance 50 loses 0.5 squared, again a
	// quarter. The minimum is given for the default type: 40 of 100 is 0.4, so the second type
	// stops at 50 * 0.4 = 20. At {60, 0, 80} the horizontal distance is exactly 100.
	const struct {
		DynDamageArray array;
		float3 hit;
		std::vector<float> expected;
		const char* why;
	} cases[] = {
	    {MakeDynArray({100, 50}, 1, 100, 0, false), {25, 0, 0}, {75, 37.5f}, "a quarter of the range"},
	    {MakeDynArray({100, 50}, 1, 100, 0, false), {0, 900, 25}, {75, 37.5f}, "height is ignored"},
	    {MakeDynArray({100, 50}, 1, 100, 40, false), {100, 0, 0}, {40, 20}, "the floor keeps its ratio"},
	    {MakeDynArray({100, 50}, 1, 100, 40, false), {60, 0, 80}, {40, 20}, "the falloff ends at the range"},
	    {MakeDynArray({100, 50}, 1, 100, 0, false), {300, 0, 0}, {0, 0}, "beyond the range"},
	    {MakeDynArray({100, 50}, 1, 100, 0, true), {25, 0, 0}, {25, 12.5f}, "inverted"},
	    {MakeDynArray({100, 50}, 2, 100, 0, false), {50, 0, 0}, {75, 37.5f}, "a squared falloff"},
	    {MakeDynArray({100, 50}, 0, 100, 40, false), {25, 0, 0}, {100, 50}, "off: an exact copy"},
	    {MakeDynArray({100, 50}, -1, 100, 0, false), {25, 0, 0}, {100, 50}, "a negative exponent is off"},
	    // values Lua may set on one weapon; both used to divide by zero
	    {MakeDynArray({100, 50}, 1, 0, 0, false), {25, 0, 0}, {0, 0}, "range 0: the falloff is complete"},
	    {MakeDynArray({100, 50}, 1, 0, 0, true), {0, 0, 0}, {100, 50}, "range 0 inverted: full damage"},
	    {MakeDynArray({0, 50}, 1, 100, 40, false), {100, 0, 0}, {0, 0}, "no floor without a default damage"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const DamageArray result = c.array.GetDynamicDamages(start, c.hit);
		ASSERT_EQ(result.damages.size(), c.expected.size());
		for (size_t i = 0; i < c.expected.size(); ++i) {
			EXPECT_TRUE(std::isfinite(result.damages[i]));
			EXPECT_FLOAT_EQ(result.damages[i], c.expected[i]) << "armour type " << i;
		}
	}
}

TEST(DynDamageArray, DynamicDamagesCopyTheHitParameters)
{
	DynDamageArray array = MakeDynArray({10}, 1, 100, 0, false);
	array.paralyzeDamageTime = 7;
	array.impulseFactor = 0.5f;
	array.impulseBoost = 2.0f;
	array.craterMult = 3.0f;
	array.craterBoost = 4.0f;
	const DamageArray result = array.GetDynamicDamages({0, 0, 0}, {50, 0, 0});
	EXPECT_EQ(result.paralyzeDamageTime, 7);
	EXPECT_EQ(result.impulseFactor, 0.5f);
	EXPECT_EQ(result.impulseBoost, 2.0f);
	EXPECT_EQ(result.craterMult, 3.0f);
	EXPECT_EQ(result.craterBoost, 4.0f);
	EXPECT_FLOAT_EQ(result.damages[0], 5.0f);
}

TEST(DynDamageArray, SharedArraysAreCopiedOnWrite)
{
	// the definition's own array and one weapon holding it
	DynDamageArray defArray(10.0f);
	defArray.damageAreaOfEffect = 64.0f;
	defArray.fromDef = true;
	const DynDamageArray* weaponRef = &defArray;
	// The count starts at 1 for the owner and becomes 2. That first count is never released here:
	// reaching zero frees the array, and this one is on the stack.
	DynDamageArray::IncRef(weaponRef);
	ASSERT_EQ(defArray.refCount, 2);

	// GetMutable takes the pointer by reference: as the array has two holders, it moves the weapon
	// to a new copy with a count of 1 and gives up its hold on the original.
	DynDamageArray* mutableArray = DynDamageArray::GetMutable(weaponRef);
	ASSERT_NE(mutableArray, &defArray);
	EXPECT_EQ(weaponRef, mutableArray);
	EXPECT_EQ(defArray.refCount, 1);
	EXPECT_EQ(mutableArray->refCount, 1);
	EXPECT_FALSE(mutableArray->fromDef);
	EXPECT_EQ(mutableArray->damageAreaOfEffect, 64.0f);
	mutableArray->damages[0] = 99.0f;
	EXPECT_EQ(defArray.damages[0], 10.0f);

	// a private array is changed in place
	EXPECT_EQ(DynDamageArray::GetMutable(weaponRef), mutableArray);

	// a projectile shares the weapon's copy; the last holder frees it (checked by the sanitizer)
	const DynDamageArray* projectileRef = weaponRef;
	// The new holder is counted before the old one lets go; in the other order the count would
	// reach zero and the array would be freed while still needed.
	DynDamageArray::IncRef(projectileRef);
	DynDamageArray::DecRef(weaponRef);
	EXPECT_EQ(projectileRef->refCount, 1);
	DynDamageArray::DecRef(projectileRef);
}

namespace {
/// Two holders of damage arrays, as a weapon and its shot are; they count themselves as
/// the engine's holders do.
struct DamagesHolders {
	CR_DECLARE_STRUCT(DamagesHolders)
	const DynDamageArray* first = nullptr;
	const DynDamageArray* second = nullptr;
	// Runs as the load check of the package. Each pointer reports itself, so one array held by
	// both is counted twice.
	void CountLoaded() const
	{
		DynDamageArray::CountLoadedHolder(first);
		DynDamageArray::CountLoadedHolder(second);
	}
};
} // namespace
CR_BIND(DamagesHolders)
CR_REG_METADATA(DamagesHolders, (CR_MEMBER(first), CR_MEMBER(second), CR_LOADCHECK(CountLoaded)))

// A restored array is no definition's: it counts its holders in the package alone. A
// count that is not its holders (a forged file) is refused: it would free the array
// under a holder, or never.
TEST(DynDamageArray, ARestoredArrayCountsItsHoldersAndAForgedCountIsRefused)
{
	// A definition accounts for one of its array's count: 3 - 1 leaves the two holders below,
	// while 2 - 1 leaves one and is refused. A private array has no such extra, so its count must
	// be 2 as it stands.
	const struct {
		const char* why;
		bool fromDef;
		int refCount;
		bool loads;
	} cases[] = {
	    {"a definition's array, held twice", true, 3, true},
	    {"a private array, held twice", false, 2, true},
	    {"a count of one holder too many", false, 3, false},
	    {"a count of one holder too few", true, 2, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		DynDamageArray array(3.0f);
		array.fromDef = c.fromDef;
		array.refCount = c.refCount;
		array.dynDamageExp = 0.5f;
		DamagesHolders holders;
		holders.first = &array;
		holders.second = &array;

		std::stringstream stream;
		creg::COutputStreamSerializer writer;
		writer.SavePackage(&stream, &holders, &DamagesHolders::creg_class);

		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		if (!c.loads) {
			EXPECT_THROW(reader.LoadPackage(&stream, root, rootClass), content_error);
			continue;
		}
		reader.LoadPackage(&stream, root, rootClass);
		ASSERT_EQ(rootClass, &DamagesHolders::creg_class);
		auto* loaded = static_cast<DamagesHolders*>(root);
		ASSERT_EQ(loaded->first, loaded->second);
		EXPECT_FALSE(loaded->first->fromDef);
		EXPECT_EQ(loaded->first->refCount, 2);
		EXPECT_EQ(loaded->first->dynDamageExp, 0.5f);
		EXPECT_EQ(loaded->first->damages, std::vector<float>{3.0f});
		// holders release a restored array like any other (the last one frees it)
		DynDamageArray::DecRef(loaded->first);
		DynDamageArray::DecRef(loaded->second);
		// The struct has no destructor that lets go of its arrays, so both holds are given up by
		// hand before the struct itself is deleted.
		DamagesHolders::creg_class.DeleteInstance(root);
	}
}
