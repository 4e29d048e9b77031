// Custom generators: a definition made into exactly its objects with their
// written members, counts, class names and aliases, the keys that are never
// entries, the conditions of the surroundings, the particle budget, the ground
// flash, the full pool, decoded programs against the interpreter, and the
// class listing.
#include "ExplosionGeneratorTestUtil.h"

#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
using CEG = CCustomExplosionGenerator;

/// Every position condition, so that only the height decides.
constexpr const char* Everywhere = "ground = true, water = true, air = true, underwater = true, voidwater = true, "
                                   "voidground = true";

// The text becomes the whole body of the definition "boom", so a caller may pass several
// comma-separated tables or plain settings such as useDefaultExplosions = true, not just a single
// entry.
std::string OneEntry(const std::string& entry)
{
	return "return {boom = {" + entry + "}}";
}
} // namespace

// Adds a one-call way to get the generator of a definition called "boom". Tests that loop over
// cases call it once per case, each time with another definition under the same tag.
class ExplosionGeneratorCustomTest : public CExplosionWorldTest {
protected:
	/// The generator "custom:boom" of a definition file.
	std::uint32_t Boom(const std::string& explosions, const std::string& aliases = NoAliases)
	{
		// The definitions must be loaded before the id is requested, because the request reads the
		// parsed tables. Loading also starts the list of generators again. Without that, a second
		// "custom:boom" would get the generator of the first one with its old entries.
		LoadDefinitions(explosions, aliases);
		return explGenHandler.LoadGeneratorID("boom", "custom:");
	}
	const float3 onGround = float3(500.0f, Ground, 500.0f);
};

// Runs one explosion through three kinds of key at once: an entry with a count, an entry that uses
// the direction and the damage, and the ground flash. Exact counts show that nothing is made
// beyond them.
TEST_F(ExplosionGeneratorCustomTest, AnEntryMakesExactlyItsObjectsWithTheirWrittenMembers)
{
	// In '4 i2' the index of the object within its entry is multiplied by 2 and added to 4, giving
	// sizes 4, 6 and 8 for the three puffs. In 'd0.5' the damage is multiplied by 0.5, so a damage
	// of 40 gives a length of 20.
	const std::uint32_t id = Boom(R"(return {boom = {
		puff = {class = 'CSmokeProjectile', count = 3, ground = true, properties = {size = '4 i2'}},
		spike = {class = 'CExploSpikeProjectile', ground = true, properties = {dir = 'dir', length = 'd0.5'}},
		groundflash = {ttl = 20, flashSize = 30, flashAlpha = 0.5, circleGrowth = 1, circleAlpha = 0.2},
	}})");
	// Already of unit length, as 0.36 + 0.64 = 1, so its components can be compared directly with
	// those of a normalized vector.
	const float3 dir(0.6f, 0.8f, 0.0f);
	EXPECT_TRUE(Explode(id, onGround, 40.0f, 50.0f, 1.0f, dir));

	const auto smoke = projectileHandler.GetProjectilesOf<CSmokeProjectile>();
	ASSERT_EQ(smoke.size(), 3u);
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(smoke[static_cast<std::size_t>(i)]->size, 4.0f + 2.0f * static_cast<float>(i));
		EXPECT_EQ(smoke[static_cast<std::size_t>(i)]->pos, onGround) << "positions are relative to the explosion";
	}
	const auto spikes = projectileHandler.GetProjectilesOf<CExploSpikeProjectile>();
	ASSERT_EQ(spikes.size(), 1u);
	EXPECT_EQ(spikes[0]->length, 20.0f);
	// Only the direction is compared, whatever length the spike keeps its vector at. The tolerance
	// covers the rounding of the normalization, while z stays exactly 0 because scaling a zero
	// leaves it zero.
	const float3 along = spikes[0]->dir.SafeNormalized();
	EXPECT_NEAR(along.x, dir.x, 1e-5f);
	EXPECT_NEAR(along.y, dir.y, 1e-5f);
	EXPECT_EQ(along.z, 0.0f);
	// Three puffs and one spike make 4. The ground flash is not among them: it is kept in the
	// separate list groundFlashes, checked next.
	EXPECT_EQ(Registry(false).size(), 4u) << "nothing but the entries";
	ASSERT_EQ(projectileHandler.groundFlashes.size(), 1u);
	// The list holds flashes by a base type, and this cast is not checked at run time. It holds
	// because a definition's groundflash table makes a CStandardGroundFlash.
	const auto* flash = static_cast<const CStandardGroundFlash*>(projectileHandler.groundFlashes[0]);
	EXPECT_EQ(flash->ttl, 20);
	EXPECT_EQ(flash->flashSize, 30.0f);
	EXPECT_EQ(flash->circleGrowth, 1.0f);
}

TEST_F(ExplosionGeneratorCustomTest, CountsClassNamesAndAliasesDecideWhatIsMade)
{
	// The chain has two steps: glow leads to warmth, and warmth to the class. Resolving a single
	// step would leave "warmth", which is no class name, and the two cases that use glow would
	// make nothing.
	const std::string aliases = "return {projectiles = {glow = 'warmth', warmth = 'CHeatCloudProjectile'}}";
	// Each row holds the text of the definition, the number of heat clouds it must make, and the
	// reason, which is added to the message of a failing check.
	const struct {
		const char* entry;
		int clouds;
		const char* why;
	} cases[] = {
	    {"e = {class = 'CHeatCloudProjectile', ground = true, count = 0}", 0, "count 0"},
	    {"e = {class = 'CHeatCloudProjectile', ground = true, count = -3}", 0, "a negative count"},
	    {"e = {class = 'CHeatCloudProjectile', ground = true}", 1, "no count: one"},
	    {"e = {class = 'CHeatCloudProjectile', ground = true, count = 4}", 4, "four"},
	    {"glow = {ground = true}", 1, "the key names the class through two aliases"},
	    {"e = {class = 'glow', ground = true}", 1, "the class is an alias of an alias"},
	    {"groundflash = {class = 'CHeatCloudProjectile', ground = true}, "
	     "filename = {class = 'CHeatCloudProjectile', ground = true}",
	     0, "groundflash and filename are never entries"},
	    {"e = {class = 'CHeatCloudProjectile', air = true}", 0, "not on the ground"},
	    {"e = {class = 'CHeatCloudProjectile', nounit = true}", 1, "nothing was hit"},
	    {"e = {class = 'CHeatCloudProjectile', unit = true}", 0, "no unit was hit"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::uint32_t id = Boom(OneEntry(c.entry), aliases);
		// True is expected also for the rows that make no object: the result tells that a
		// generator ran, not that something was spawned.
		EXPECT_TRUE(Explode(id, onGround));
		EXPECT_EQ(CountOf("CHeatCloudProjectile"), c.clouds);
		// The total is compared as well as the count of heat clouds, so that an object of some
		// other class cannot go unnoticed.
		EXPECT_EQ(Registry(false).size(), static_cast<std::size_t>(c.clouds));
		// Empties the projectile lists between rows. The clouds of one row would otherwise be
		// counted in the next.
		projectileHandler.Kill();
		projectileHandler.Init();
	}
}

TEST_F(ExplosionGeneratorCustomTest, UnknownClassesAndMembersAreDroppedWithAWarning)
{
	// The capture has to begin before the definition is loaded, since both warnings come from the
	// load and not from the explosion.
	CLogCapture log;
	const std::uint32_t id = Boom(OneEntry("a = {class = 'CNoSuchThing', ground = true}, "
	                                       "b = {class = 'CHeatCloudProjectile', ground = true, properties = {heat = '3', "
	                                       "nosuchfield = '1'}}"));
	// The whole list is compared, so an additional message or another order fails too. The unknown
	// class costs the entry "a", whereas the unknown member costs only itself: "b" still spawns
	// its cloud with a heat of 3.
	EXPECT_EQ(log.Texts(), (std::vector<std::string>{
	                           "Warning: [CCEG::Load] boom: unknown class \"CNoSuchThing\"",
	                           "Warning: [CCEG::Load] unknown field CHeatCloudProjectile::nosuchfield in spawn-table "
	                           "\"b\" for CEG \"boom\""}));
	EXPECT_TRUE(Explode(id, onGround));
	const auto clouds = projectileHandler.GetProjectilesOf<CHeatCloudProjectile>();
	ASSERT_EQ(clouds.size(), 1u);
	EXPECT_EQ(clouds[0]->heat, 3.0f);
}

// The headless server links no effect classes: it knows their names, so a game's
// definitions are refused alike in both programs, but it checks no members and its
// generators (the standard one too) make nothing.
TEST_F(ExplosionGeneratorCustomTest, AProgramWithoutTheEffectClassesRefusesTheSameClassesAndMakesNothing)
{
	// Both registries are static and shared by the whole test program, so they are copied here,
	// emptied to act as the headless server, and put back once the results are in local variables.
	const auto classes = CExpGenSpawnable::spawnables;
	const auto standard = CStdExplosionGenerator::maker;
	CExpGenSpawnable::spawnables = {};
	CStdExplosionGenerator::maker = nullptr;
	ASSERT_FALSE(CExpGenSpawnable::HasSpawnableClasses());
	CLogCapture log;
	// The same two entries as in the test before, but nosuchfield must not be reported now,
	// because there is no member list to check it against. useDefaultExplosions asks for the
	// standard explosion too, so a count of 0 also shows that this one makes nothing.
	const std::uint32_t id = Boom(OneEntry("a = {class = 'CNoSuchThing', ground = true}, "
	                                       "b = {class = 'CHeatCloudProjectile', ground = true, properties = {heat = '3', "
	                                       "nosuchfield = '1'}}, useDefaultExplosions = true"));
	const std::vector<std::string> texts = log.Texts();
	Explode(id, onGround);
	const bool standardMade = Explode(0, onGround);
	const std::size_t effects = Registry(false).size();
	CExpGenSpawnable::spawnables = classes;
	CStdExplosionGenerator::maker = standard;

	EXPECT_EQ(texts, (std::vector<std::string>{"Warning: [CCEG::Load] boom: unknown class \"CNoSuchThing\""}));
	EXPECT_EQ(CExpGenSpawnable::GetSpawnableID("CHeatCloudProjectile"), 6) << "the names are every program's";
	EXPECT_FALSE(standardMade);
	EXPECT_EQ(effects, 0u);
}

TEST_F(ExplosionGeneratorCustomTest, AnimParamsStandsForTheSheetMembersNotSetThemselves)
{
	// The keys are written in lower case and still reach the mixed-case members. animparams fills
	// animParams1 and animParams4 with 4, 4, 10, while animParams2 keeps the 2, 2, 5 given by its
	// own key.
	const std::uint32_t id = Boom(OneEntry(
	    "e = {class = 'CHeatCloudProjectile', ground = true, properties = {animparams = '4,4,10', animparams2 = '2,2,5'}}"));
	ASSERT_TRUE(Explode(id, onGround));
	const auto clouds = projectileHandler.GetProjectilesOf<CHeatCloudProjectile>();
	ASSERT_EQ(clouds.size(), 1u);
	EXPECT_EQ(clouds[0]->animParams1, float3(4.0f, 4.0f, 10.0f));
	EXPECT_EQ(clouds[0]->animParams2, float3(2.0f, 2.0f, 5.0f));
	EXPECT_EQ(clouds[0]->animParams4, float3(4.0f, 4.0f, 10.0f));
}

TEST_F(ExplosionGeneratorCustomTest, TheHeightAndTheVoidDecideTheSurroundings)
{
	// The height above the ground and the sea level at 0 both matter. A height of 24 over ground
	// at 5 is 19 up and still counts as ground, 100 over 0 is air. At height 0 a floor at -10
	// makes it water, but a floor at -1 is so shallow that it stays ground.
	const struct {
		float height, groundHeight;
		bool voidWater, voidGround;
		std::uint32_t flags;
	} cases[] = {
	    {100.0f, 0.0f, false, false, CEG::SpawnAir},
	    {10.0f, 0.0f, false, false, CEG::SpawnGround},
	    {10.0f, 0.0f, false, true, CEG::SpawnVoidGround},
	    {24.0f, 5.0f, false, false, CEG::SpawnGround},
	    {-10.0f, -50.0f, false, false, CEG::SpawnUnderwater},
	    {-10.0f, -50.0f, true, false, 0},
	    {0.0f, -10.0f, false, false, CEG::SpawnWater},
	    {0.0f, -10.0f, true, false, CEG::SpawnVoidWater},
	    {0.0f, -1.0f, false, false, CEG::SpawnGround},
	    {-25.0f, 0.0f, false, false, 0},
	};
	for (const auto& c : cases) {
		SetVoid(c.voidWater, c.voidGround);
		// The flags are compared as a whole, so a second surrounding reported along with the right
		// one fails. Void water turns water into its own flag, but leaves no flag at all for a
		// point under the surface.
		EXPECT_EQ(CEG::GetFlagsFromHeight(c.height, c.groundHeight), c.flags)
		    << c.height << " over " << c.groundHeight << (c.voidWater ? " void water" : "")
		    << (c.voidGround ? " void ground" : "");
	}
}

TEST_F(ExplosionGeneratorCustomTest, DeepUnderTheGroundNothingSpawnsAndTheFlashNeedsGround)
{
	const std::string flash = ", groundflash = {ttl = 10, flashSize = 20}";
	// The entry accepts all the position conditions, so it can stay away only if the height yields
	// no flag. At 25 below the ground that is the case, as in the row with -25 over 0 of the test
	// before.
	const std::uint32_t id = Boom(OneEntry("e = {class = 'CHeatCloudProjectile', " + std::string(Everywhere) + "}" + flash));
	EXPECT_TRUE(Explode(id, float3(500.0f, Ground - 25.0f, 500.0f)));
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_TRUE(projectileHandler.groundFlashes.empty());

	const struct {
		const char* groundflash;
		float height;
		bool voidGround;
		std::size_t flashes;
		const char* why;
	} cases[] = {
	    {"ttl = 10, flashSize = 20", Ground, false, 1, "on the ground"},
	    {"ttl = 0, flashSize = 20", Ground, false, 0, "no lifetime"},
	    {"ttl = 10, flashSize = 1", Ground, false, 0, "a size of 1"},
	    {"ttl = 10, flashSize = 20", Ground + 50.0f, false, 0, "in the air"},
	    {"ttl = 10, flashSize = 20", Ground, true, 0, "on void ground"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		SetVoid(false, c.voidGround);
		// This definition holds a ground flash and no entry, so the flash is judged by its own
		// lifetime, size and surroundings.
		const std::uint32_t gen = Boom(OneEntry("groundflash = {" + std::string(c.groundflash) + "}"));
		EXPECT_TRUE(Explode(gen, float3(500.0f, c.height, 500.0f)));
		EXPECT_EQ(projectileHandler.groundFlashes.size(), c.flashes);
		projectileHandler.Kill();
		projectileHandler.Init();
	}
}

TEST_F(ExplosionGeneratorCustomTest, OverTheBudgetOnlyTheFlashAndTheStandardExplosionRemain)
{
	// The definition mixes what the budget drops (the entry with 5 puffs) with what it does not
	// (the flash and the standard explosion), so one explosion shows both.
	const std::uint32_t id =
	    Boom(OneEntry("useDefaultExplosions = true, e = {class = 'CSmokeProjectile', ground = true, count = 5}, "
	                  "groundflash = {ttl = 10, flashSize = 20}"));
	for (int i = 0; i < 3; ++i)
		NewProjectile<CHeatCloudProjectile>(nullptr, onGround, float3(), 1e6f, 1.0f);
	// Three clouds exist when the limit falls to 1, so the budget is already exceeded when the
	// explosion starts.
	projectileHandler.maxParticles = 1;
	EXPECT_TRUE(Explode(id, onGround, 100.0f, 50.0f));
	EXPECT_EQ(CountOf("CSmokeProjectile"), 0);
	EXPECT_EQ(CountOf("CHeatCloudProjectile"), 4) << "the standard explosion's heat cloud";
	// The one flash is the definition's own. A damage of 100 gives the standard explosion a
	// strength of 100 / 20 = 5, far below the 76.5 it needs for a flash of its own.
	EXPECT_EQ(projectileHandler.groundFlashes.size(), 1u);
}

TEST_F(ExplosionGeneratorCustomTest, AFullPoolEndsTheEntryInsteadOfWritingIntoNothing)
{
	const std::uint32_t id = Boom(OneEntry("e = {class = 'CHeatCloudProjectile', ground = true, count = 100, "
	                                       "properties = {heat = '5'}}"));
	// Forbids the pool to grow beyond the pages it has now. The loop below then uses up the free
	// places in them until NewProjectile returns null, which leaves no room for any of the entry's
	// 100 clouds.
	projMemPool.SetPageLimit(projMemPool.NumPages());
	while (NewProjectile<CHeatCloudProjectile>(nullptr, onGround, float3(), 1e6f, 1.0f) != nullptr) {
	}
	const std::size_t before = Registry(false).size();
	EXPECT_TRUE(Explode(id, onGround));
	EXPECT_EQ(Registry(false).size(), before);
	// The pool is global, so the usual limit has to come back, or later tests would run out of
	// places.
	projMemPool.SetPageLimit(ProjMemPool::MaxPages);
}

TEST_F(ExplosionGeneratorCustomTest, DecodedProgramsWriteWhatTheInterpreterWrites)
{
	// Each text on a heat cloud's members, also with a random part and saved values.
	const char* texts[] = {"", "3 m2", "-0", "7 k3", "10 r5", "r1 y0 a0 x0", "i2 d0.5", "1.5707964 s2", "2 p3",
	                       "2 y3 5 q3", "1e30", "nan", "-2.9"};
	// The members differ in how they are stored: heat is a float, castShadow and drawOrder are
	// ints, rotParams is three floats. The same text therefore passes through different
	// conversions, such as -2.9 written to a whole number.
	const char* members[] = {"heat", "size", "sizeGrowth", "castShadow", "drawOrder", "rotParams", "alwaysVisible"};
	for (const char* text : texts) {
		for (const char* name : members) {
			// A member is looked up by the hash of its name. The call then fills in the rest of
			// the info, which the parser needs to know where and how to write.
			SExpGenSpawnableMemberInfo info;
			info.nameHash = SExpGenSpawnableMemberInfo::HashName(name);
			ASSERT_TRUE(CExpGenSpawnable::GetSpawnableMemberInfo("CHeatCloudProjectile", info));
			std::string code;
			// Both texts go into the same string before the end marker, so the second follows the
			// first in one program. If the decoder took the wrong number of bytes for the first
			// text, the second one would come out wrong.
			CEG::ParseExplosionCode(nullptr, text, info, code);
			CEG::ParseExplosionCode(nullptr, "4 r1", info, code);
			code += static_cast<char>(CEG::OpEnd);
			const std::vector<char> bytes(code.begin(), code.end());
			// Both buffers start with the same filler and are compared over their full length, so
			// a write outside the member is found as well as a wrong value inside it.
			std::vector<char> interpreted(1152, 'x');
			std::vector<char> decoded(1152, 'x');
			// Random parts draw from this generator. It is seeded again before the second run so
			// that both runs get the same draws, and a different number or order of draws shows as
			// a difference.
			guRNG.SetSeed(9, true);
			CEG::ExecuteExplosionCode(code.data(), 3.0f, interpreted.data(), 2, float3(1.0f, 2.0f, 3.0f));
			guRNG.SetSeed(9, true);
			CEG::CompiledProgram(bytes).Execute(3.0f, decoded.data(), 2, float3(1.0f, 2.0f, 3.0f));
			// Bytes are compared instead of floats, because a NaN is never equal to itself and -0
			// equals 0 as floats. Here equal NaN bits pass and a lost sign fails.
			EXPECT_EQ(std::memcmp(interpreted.data(), decoded.data(), interpreted.size()), 0) << text << " on " << name;
			// Cut short anywhere, a program decodes what its bytes hold and reads no further.
			for (std::size_t length = 0; length < bytes.size(); ++length)
				CEG::CompiledProgram(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)))
				    .Execute(3.0f, decoded.data(), 2, float3());
		}
	}
}

TEST_F(ExplosionGeneratorCustomTest, TheClassListingNamesEveryUnsyncedSpawnableWithItsSettableMembers)
{
	const std::string listing = CEG::ProjectileClassInfo();
	// rfind with position 0 can match only at the start, so this tests for a prefix without
	// searching the rest of the text.
	ASSERT_EQ(listing.rfind("{\n  \"", 0), 0u);
	// Ends the test on a shorter text, for which the unsigned size() - 7 in the next check would
	// wrap around and make substr throw.
	ASSERT_GE(listing.size(), 7u);
	EXPECT_EQ(listing.substr(listing.size() - 7), "\n  }\n}\n");
	// One class is compared as a complete block, which fixes the order of the members, their type
	// names and the missing comma after the last one. No alias is loaded for this class, so its
	// alias is its own name.
	EXPECT_NE(listing.find("\n  \"CExpGenSpawner\": {\n"
	                       "    \"alias\": \"CExpGenSpawner\",\n"
	                       "    \"delay\": \"int\",\n"
	                       "    \"damage\": \"float\",\n"
	                       "    \"explosionGenerator\": \"ignored\",\n"
	                       "    \"castShadow\": \"int\",\n"
	                       "    \"dir\": \"float3\",\n"
	                       "    \"drawOrder\": \"int\",\n"
	                       "    \"rotParams\": \"float3\",\n"
	                       "    \"animParams1\": \"float3\",\n"
	                       "    \"animParams2\": \"float3\",\n"
	                       "    \"animParams3\": \"float3\",\n"
	                       "    \"animParams4\": \"float3\"\n"
	                       "  }"),
	          std::string::npos)
	    << listing;
	// The quotes belong to the searched text, so a longer class name that merely contains one of
	// these is not taken for it.
	for (const char* absent : {"\"CExpGenSpawnable\"", "\"CPieceProjectile\"", "\"CWeaponProjectile\"",
	                           "\"CExplosiveProjectile\""})
		EXPECT_EQ(listing.find(absent), std::string::npos) << absent;
	for (const char* present : {"\n  \"CProjectile\": {\n", "\n  \"CHeatCloudProjectile\": {\n",
	                            "\n  \"CStandardGroundFlash\": {\n"})
		EXPECT_NE(listing.find(present), std::string::npos) << present;
	// Classes come by name, whatever order their files registered them in.
	std::vector<std::string> names;
	// Class names are indented by two spaces and members by four, so the pattern finds classes
	// only. It is 4 characters long, which is why the name starts at at + 4 and runs to the next
	// quote.
	for (std::size_t at = listing.find("\n  \""); at != std::string::npos; at = listing.find("\n  \"", at + 1))
		names.push_back(listing.substr(at + 4, listing.find('"', at + 4) - (at + 4)));
	// An empty list counts as sorted, so the order says something only once names were really
	// found.
	EXPECT_GT(names.size(), 5u);
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << listing;
}

TEST_F(ExplosionGeneratorCustomTest, DefinitionTagsBecomeIdsWithTheirPrefixes)
{
	LoadDefinitions("return {x = {}, b = {}, bad = {e = {class = 'CHeatCloudProjectile', properties = {heat = 'dir'}}}}");
	// The handlers give out const definitions. The test changes them in place, as if the tags had
	// been read from the game's files, before they are turned into ids.
	auto& gun = const_cast<WeaponDef&>(*weaponDefHandler->GetWeaponDef("gun"));
	auto& boom = const_cast<WeaponDef&>(*weaponDefHandler->GetWeaponDef("boom"));
	gun.visuals.cegTag = "x";
	gun.visuals.explosionGenerator = "custom:b";
	boom.visuals.bounceExplosionGenerator = "plain";
	auto& tank = const_cast<UnitDef&>(*Def("tank"));
	// Copies at most one character less than the slot holds. strncpy fills the rest of that length
	// with zeros after a short tag and leaves the last byte of the slot as it is.
	const auto setTag = [](UnitDef::CEGTags& tags, std::size_t slot, const char* tag) {
		std::strncpy(tags[slot].data(), tag, tags[slot].size() - 1);
	};
	setTag(tank.modelCEGTags, 0, "custom:x");
	setTag(tank.modelCEGTags, 1, "plain");
	setTag(tank.pieceCEGTags, 0, "b");
	setTag(tank.crashCEGTags, 0, "x");
	explGenHandler.LoadDefinitionGenerators();

	// Asking again for a known custom tag returns the id it already has, so these two ids are the
	// ones the definitions must hold. "x" and "custom:x", like "b" and "custom:b", lead to the
	// same generator.
	const std::uint32_t x = explGenHandler.LoadGeneratorID("x", "custom:");
	const std::uint32_t b = explGenHandler.LoadGeneratorID("b", "custom:");
	EXPECT_EQ(gun.trailExpGenID, static_cast<int>(x));
	EXPECT_EQ(gun.impactExpGenID, static_cast<int>(b));
	EXPECT_EQ(gun.bounceExpGenID, -1) << "no tag: none";
	EXPECT_EQ(boom.impactExpGenID, 0) << "no tag: the standard explosion";
	// A plain tag gets a new standard generator with each request, so its number cannot be asked
	// for again. The type is checked instead.
	EXPECT_NE(dynamic_cast<CStdExplosionGenerator*>(explGenHandler.GetGenerator(boom.bounceExpGenID)), nullptr);
	ASSERT_EQ(tank.modelExpGenIDs.count, 2);
	EXPECT_EQ(tank.modelExpGenIDs.ids[0], static_cast<int>(x));
	EXPECT_NE(dynamic_cast<CStdExplosionGenerator*>(explGenHandler.GetGenerator(tank.modelExpGenIDs.ids[1])), nullptr);
	// Slots beyond the count hold -1, the id that stands for no generator.
	EXPECT_EQ(tank.modelExpGenIDs.ids[2], -1);
	ASSERT_EQ(tank.pieceExpGenIDs.count, 1);
	EXPECT_EQ(tank.pieceExpGenIDs.ids[0], static_cast<int>(b));
	ASSERT_EQ(tank.crashExpGenIDs.count, 1);
	EXPECT_EQ(tank.crashExpGenIDs.ids[0], static_cast<int>(x));

	// While the game loads, a definition the code cannot hold ends the load.
	gun.visuals.cegTag = "bad";
	// The code 'dir' writes three floats and heat is a single one, so the definition is refused.
	// Here that throws, unlike a later request for a generator, which logs the error and carries
	// on.
	EXPECT_THROW(explGenHandler.LoadDefinitionGenerators(), content_error);
	// Afterwards requests are forgiving again.
	EXPECT_NO_THROW(explGenHandler.LoadGeneratorID("bad2:bad", ""));
}
