// Binary saves of the small save world read back into a fresh one: a genuine
// save plays on exactly as the saving world does, and a damaged file (cut at a
// section's end, a structural byte changed and the file compressed again so
// that the gzip check passes, a bad gzip trailer) is refused with an error that
// names the file and the section, whatever the reader met first.
#include "SmallSaveWorld.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "Interface/Save/GameStateCollector.h"
#include "Net/Save/SaveFileFormat.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "System/creg/PackageFormat.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
/// What the simulation holds, bit for bit: the frame, the synced generator, each unit's
/// place, motion, health, build progress, orders and sight, each feature and each shot.
/// (A save of a loaded world is not byte for byte the save it loaded: its package lists
/// the objects in the order their pointers are first met, which need not be the order
/// the saving world met them in.)
std::string Fingerprint()
{
	std::ostringstream out;
	out << std::hexfloat << gs->frameNum << " " << gsRNG.pcg.state << " " << gsRNG.pcg.inc << "\n";
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		out << "unit " << u->id << " " << u->unitDef->name << " " << u->pos.x << " " << u->pos.y << " " << u->pos.z
		    << " " << u->speed.x << " " << u->speed.z << " " << u->heading << " " << u->health << " "
		    << u->buildProgress << " " << u->commandAI->commandQue.size();
		// What the unit update steps every frame, which a resting unit keeps as a count.
		const float3 error = u->GetPosErrorVector();
		out << " " << error.x << " " << error.y << " " << error.z << " " << u->GetRecentDamage() << " "
		    << u->GetFlankingBonusMobility() << " " << u->GetRestTime();
		for (const Command& c : u->commandAI->commandQue)
			out << " " << c.GetID();
		for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
			out << " " << int(u->losStatus[std::size_t(a)]);
		out << "\n";
	}
	for (const int id : featureHandler->GetActiveFeatureIDs()) {
		const CFeature* f = featureHandler->GetFeature(id);
		out << "feature " << id << " " << f->pos.x << " " << f->pos.y << " " << f->pos.z << " " << f->health << "\n";
	}
	for (const CWeaponProjectile* p : projectileHandler.GetProjectilesOf<CWeaponProjectile>())
		out << "shot " << p->id << " " << p->pos.x << " " << p->pos.y << " " << p->pos.z << " " << p->speed.x << "\n";
	return out.str();
}

class SmallWorldSaveTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		saved = new small_save_world::SSave(small_save_world::PlayAndSave(1, 45));
		savedPrint = new std::string(Fingerprint());
		small_save_world::Frames(20);
		playedOnPrint = new std::string(Fingerprint());
		small_save_world::Kill();
	}
	static void TearDownTestSuite()
	{
		delete saved;
		delete savedPrint;
		delete playedOnPrint;
		saved = nullptr;
		savedPrint = nullptr;
		playedOnPrint = nullptr;
	}
	void TearDown() override { small_save_world::Kill(); }

	static std::size_t End(const char* section)
	{
		for (const small_save_world::SSave::SSection& s : saved->sections) {
			if (std::string(s.name) == section)
				return s.end;
		}
		ADD_FAILURE() << "no section " << section;
		return 0;
	}

	static uint32_t Word(std::size_t at)
	{
		const auto b = [](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(saved->stream[i])); };
		return b(at) | b(at + 1) << 8 | b(at + 2) << 16 | b(at + 3) << 24;
	}
	/// Where the entity snapshot holds the first ground movement component's entity: after
	/// the entity count, the released list's head, the slots and the general components.
	static std::size_t FirstGroundComponent()
	{
		const std::size_t snapshot = End("map name");
		const std::size_t general = snapshot + 4 + 4 * Word(snapshot);
		EXPECT_GT(Word(general + 4 + 8 * Word(general)), 0u) << "the saved world has no ground units";
		return general + 4 + 8 * Word(general) + 4;
	}
	/// The system entity, the snapshot's last word.
	static uint32_t SystemEntity() { return Word(End("component snapshot") - 4); }

	/// Loads the file into a fresh world: "" when it loaded, else the error the
	/// start information logged or the later stages threw. `drawn`: what the loading program draws.
	static std::string Load(const std::string& path, const SDrawnStateSave& drawn = {})
	{
		small_save_world::Build(1);
		CCregLoadSaveHandler handler(drawn);
		CLogCapture log;
		if (!handler.LoadGameStartInfo(path)) {
			for (const SCapturedRecord& r : log.Records()) {
				if (r.level >= LOG_LEVEL_ERROR)
					return r.text;
			}
			return "start information refused without an error";
		}
		try {
			handler.LoadGame();
			handler.LoadAIData();
		} catch (const content_error& e) {
			return e.what();
		}
		return "";
	}

	static small_save_world::SSave* saved;
	/// The saving world's fingerprint as it saved and twenty frames on.
	static std::string* savedPrint;
	static std::string* playedOnPrint;
	CTempDir dir;
};
small_save_world::SSave* SmallWorldSaveTest::saved = nullptr;
std::string* SmallWorldSaveTest::savedPrint = nullptr;
std::string* SmallWorldSaveTest::playedOnPrint = nullptr;
} // namespace

TEST_F(SmallWorldSaveTest, AGenuineSavePlaysOnInAFreshWorldExactlyAsTheSavingWorld)
{
	const std::string path = dir.Path("genuine.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, saved->stream), std::nullopt);
	ASSERT_EQ(Load(path), "");
	EXPECT_EQ(Fingerprint(), *savedPrint) << "the loaded world is the saved one";
	small_save_world::Frames(20);
	EXPECT_EQ(Fingerprint(), *playedOnPrint) << "twenty frames on, the loaded world went its own way";
}

// A slow blast front deals its damage frames after the explosion: saved on its way, it
// still reaches its target, in the same frame and as hard, in the loaded game.
TEST_F(SmallWorldSaveTest, ABlastFrontOnItsWayAtTheSaveReachesItsTargetInTheLoadedGame)
{
	small_save_world::Build(1);
	const small_save_world::SPlayed played = small_save_world::Populate();
	small_save_world::Frames(5);
	CUnit* target = unitHandler->GetUnit(played.target);
	ASSERT_NE(target, nullptr);
	const float untouched = target->health;
	const DamageArray damages(40.0f);
	helper->Explosion({.pos = target->pos + float3(60.0f, 0.0f, 0.0f),
	                   .dir = float3(),
	                   .damages = damages,
	                   .weaponDef = nullptr,
	                   .owner = nullptr,
	                   .hitObject = ExplosionHitObject(),
	                   .craterAreaOfEffect = 0.0f,
	                   .damageAreaOfEffect = 120.0f,
	                   .edgeEffectiveness = 1.0f,
	                   .explosionSpeed = 2.0f,
	                   .effectScale = 1.0f,
	                   .groundDeformation = 0.0f,
	                   .impactOnly = false,
	                   .spareOwner = false,
	                   .makeCrater = false,
	                   .projectileID = -1});
	ASSERT_EQ(target->health, untouched) << "the front is on its way";
	const small_save_world::SSave save = small_save_world::Save();
	std::vector<float> healths;
	for (int f = 0; f < 40; ++f) {
		small_save_world::Frames(1);
		healths.push_back(unitHandler->GetUnit(played.target)->health);
	}
	ASSERT_LT(healths.back(), untouched) << "the front reached the target";

	const std::string path = dir.Path("front.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, save.stream), std::nullopt);
	ASSERT_EQ(Load(path), "");
	for (int f = 0; f < 40; ++f) {
		small_save_world::Frames(1);
		const CUnit* loaded = unitHandler->GetUnit(played.target);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->health, healths[std::size_t(f)]) << "frame " << f + 1 << " after the save";
	}
}

// A save of the small world written by the build before format 4 (format 3: no orders in
// flight, no lock step, no damages on their way) loads and plays on as the world it holds.
TEST_F(SmallWorldSaveTest, ASaveOfFormat3StillLoadsAndPlaysOn)
{
	const std::string path = std::string(TARNEL_TEST_DATA_DIR) + "/saves/small-world-format3.qsf";
	ASSERT_EQ(Load(path), "");
	EXPECT_TRUE(skirmishAIHandler.OrdersInFlight().empty());
	// the world that build saved is the one this build plays to the same frame
	EXPECT_EQ(Fingerprint(), *savedPrint);
	small_save_world::Frames(20);
	EXPECT_EQ(Fingerprint(), *playedOnPrint);
}

TEST_F(SmallWorldSaveTest, ADamagedFileIsRefusedNamingTheFileAndTheSection)
{
	const struct {
		const char* why;
		/// The damage: a cut at `at`, the bits of `flip` inverted in the byte at `at`, or
		/// when `put` is set its word written there.
		std::size_t at;
		unsigned char flip;
		const char* section;
		std::optional<uint32_t> put = std::nullopt;
	} cases[] = {
	    {"cut after the save format", End("save format"), 0, "engine version"},
	    {"cut after the engine version", End("engine version"), 0, "start script"},
	    {"cut after the start script", End("start script"), 0, "second map name"},
	    {"cut after the second map name", End("second map name"), 0, "map name"},
	    {"cut after the map name", End("map name"), 0, "component snapshot"},
	    {"cut after the component snapshot", End("component snapshot"), 0, "Lua package of the gaia handle"},
	    {"cut after the gaia package", End("Lua package of the gaia handle"), 0, "Lua package of the rules handle"},
	    {"cut after the rules package", End("Lua package of the rules handle"), 0, "game package"},
	    {"cut inside the game package", End("game package") - 1000, 0, "game package"},
	    {"the start script runs into the map names", End("start script") - 1, 0x20, "component snapshot"},
	    {"the map name runs into the snapshot", End("map name") - 1, 0x20, "component snapshot"},
	    {"the snapshot declares 2^31 entities", End("map name") + 3, 0x80, "component snapshot"},
	    {"the gaia package's magic", End("component snapshot"), 0x01, "Lua package of the gaia handle"},
	    {"the rules package's magic", End("Lua package of the gaia handle"), 0x01, "Lua package of the rules handle"},
	    {"the game package's magic", End("Lua package of the rules handle"), 0x01, "game package"},
	    // The systems find a component's unit by id: one left on another entity moved its
	    // unit twice a frame, the second time past the rest check that let it sleep.
	    {"a unit's ground movement on the system entity", FirstGroundComponent(), 0, "game package", SystemEntity()},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		std::string stream = saved->stream;
		if (c.put)
			for (int i = 0; i < 4; ++i)
				stream[c.at + std::size_t(i)] = static_cast<char>(*c.put >> (8 * i));
		else if (c.flip == 0)
			stream.resize(c.at);
		else
			stream[c.at] = static_cast<char>(stream[c.at] ^ c.flip);
		const std::string path = dir.Path("damaged.qsf");
		ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, stream), std::nullopt);
		const std::string error = Load(path);
		EXPECT_NE(error.find("damaged save file \"" + path + "\""), std::string::npos) << error;
		EXPECT_NE(error.find("section \"" + std::string(c.section) + "\""), std::string::npos) << error;
		small_save_world::Kill();
	}

	// A trailer whose check does not match is refused before any section is read.
	const std::string path = dir.Path("trailer.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, saved->stream), std::nullopt);
	std::string file;
	{
		std::ifstream in(path, std::ios::binary);
		file.assign(std::istreambuf_iterator<char>(in), {});
	}
	file[file.size() - 6] = static_cast<char>(file[file.size() - 6] ^ 0x01);
	std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
	const std::string error = Load(path);
	EXPECT_NE(error.find("save file \"" + path + "\" cannot be read"), std::string::npos) << error;
}

// Binary saves of the earlier formats held drawing state: those of format 1 began with their
// build's engine version and held the drawers' state in their game package, those of
// format 2 began with their marker and the engine version and held the effects in flight.
// They are refused whole, whatever the settings, naming the build that wrote them.
TEST_F(SmallWorldSaveTest, ABinarySaveOfAnEarlierFormatIsRefusedNamingItsBuild)
{
	const std::string path = dir.Path("earlier.qsf");
	const std::string format2 = "Tarnel binary save, format 2";
	const struct {
		const char* what;
		/// What comes before this save's start script.
		std::vector<std::string> start;
		std::string build;
		std::string shown;
	} cases[] = {
	    {"format 1", {TarnelVersion::GetSync()}, TarnelVersion::GetSync(), TarnelVersion::GetSync()},
	    {"format 1 of an odd build",
	     {"\x01\x7f" + std::string(70, 'v')},
	     "\x01\x7f" + std::string(70, 'v'),
	     "??" + std::string(62, 'v') + "..."},
	    {"format 2", {format2, TarnelVersion::GetSync()}, TarnelVersion::GetSync(), TarnelVersion::GetSync()},
	    {"format 2 of another build", {format2, "0.9 (other)"}, "0.9 (other)", "0.9 (other)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::ostringstream earlier;
		for (const std::string& text : c.start)
			SaveFileFormat::WriteString(earlier, text);
		// the earlier build's save: this one's with that build's first strings
		ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, earlier.str() + saved->stream.substr(End("engine version"))),
		          std::nullopt);
		const std::string refusal = SaveFileFormat::EarlierFormatText(path, c.build);
		const std::string error = Load(path);
		EXPECT_TRUE(error.ends_with(refusal)) << error;
		EXPECT_NE(
		    error.find("save file \"" + path + "\" was written by build \"" + c.shown + "\" in an earlier save format"),
		    std::string::npos)
		    << error;
		small_save_world::Kill();

		// a setting that lets another engine's saves load does not open this one
		small_save_world::Build(1);
		CCregLoadSaveHandler handler;
		ASSERT_FALSE(handler.LoadGameStartInfo(path));
		try {
			handler.LoadGame();
			ADD_FAILURE() << "read a save of the earlier format";
		} catch (const content_error& e) {
			EXPECT_EQ(std::string(e.what()), refusal);
		}
		small_save_world::Kill();
	}
}

// A whole save of a program with more classes (the windowed program's drawers keep
// state in it) is not damaged: the refusal names the class and this program.
TEST_F(SmallWorldSaveTest, ASaveHoldingAClassThisProgramLacksIsRefusedSayingSo)
{
	std::string stream = saved->stream;
	const std::string name = std::string("CFeatureHandler") + '\0';
	const std::size_t at = stream.find(name, End("Lua package of the rules handle"));
	ASSERT_NE(at, std::string::npos) << "the game package names the feature handler's class";
	stream[at + name.size() - 2] = 'x';
	const std::string path = dir.Path("other-program.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, stream), std::nullopt);
	EXPECT_EQ(Load(path), "save file \"" + path + "\" cannot be loaded by this program: section \"game package\": "
	                      "it holds state of the class \"CFeatureHandlex\", which this program "
	                      "(test_small_world_save) lacks");
	small_save_world::Kill();
}

/// A drawer's stand-in: its state is one number, kept here.
std::int32_t drawnState = 0;
void SerializeDrawnState(creg::ISerializer* s)
{
	s->SerializeInt(&drawnState, sizeof(drawnState));
}
/// The decal handler's stand-in: its package is a text, the last one read kept here.
std::string decalPackage;
std::string SaveDecals()
{
	return "scars and tracks";
}
bool LoadDecals(const std::string& package)
{
	decalPackage = package;
	return true;
}

// The unit drawer's state stands in a block of its own after the AIs' blocks, the ground
// decals' in one after it: a program that draws reads them back, one that draws none plays
// the game on without them, and saves that end before either block still load.
TEST_F(SmallWorldSaveTest, TheDrawersBlockIsReadWhereUnitsAreDrawnAndSkippedElsewhere)
{
	small_save_world::Build(1);
	small_save_world::Frames(5);
	drawnState = 1234;
	const SDrawnStateSave drawer{[] { return true; }, &SerializeDrawnState, &SaveDecals, &LoadDecals};
	const small_save_world::SSave save = small_save_world::Save(drawer);
	const std::string& drawn = save.stream;
	small_save_world::Kill();
	std::size_t aiEnd = 0, drawerEnd = 0;
	for (const small_save_world::SSave::SSection& s : save.sections) {
		if (std::string(s.name) == "AI blocks")
			aiEnd = s.end;
		if (std::string(s.name) == "unit drawer block")
			drawerEnd = s.end;
	}
	ASSERT_GT(drawerEnd, aiEnd + 8) << "the drawer's package is in the block";
	ASSERT_GT(drawn.size(), drawerEnd + 8) << "the decals' package is in the block after it";

	const std::string path = dir.Path("drawn.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, drawn), std::nullopt);
	drawnState = 0;
	decalPackage.clear();
	EXPECT_EQ(Load(path, drawer), "");
	EXPECT_EQ(drawnState, 1234) << "a program that draws reads its drawer's state back";
	EXPECT_EQ(decalPackage, "scars and tracks") << "and the decals'";
	small_save_world::Kill();

	drawnState = 0;
	decalPackage.clear();
	{
		CLogCapture log;
		EXPECT_EQ(Load(path), "") << "a program that draws no units loads the game";
		EXPECT_NE(log.AllText().find("save file \"" + path + "\": the unit drawer's ghosts and temporary models are "
		                             "skipped, as this program (test_small_world_save) draws no units"),
		          std::string::npos)
		    << log.AllText();
		EXPECT_NE(log.AllText().find("save file \"" + path + "\": the ground decals are skipped, as this program "
		                             "(test_small_world_save) draws none"),
		          std::string::npos)
		    << log.AllText();
	}
	EXPECT_EQ(drawnState, 0);
	EXPECT_EQ(decalPackage, "");
	small_save_world::Kill();
	// nor does a program whose unit drawer is not running (yet, or any more)
	const SDrawnStateSave stopped{[] { return false; }, &SerializeDrawnState, &SaveDecals, &LoadDecals};
	EXPECT_EQ(Load(path, stopped), "");
	EXPECT_EQ(drawnState, 0);
	EXPECT_EQ(decalPackage, "");
	small_save_world::Kill();

	struct Case {
		const char* why;
		std::size_t size;
		const char* error;
	} const cases[] = {
	    {"an earlier save ends after the AIs' blocks", aiEnd, ""},
	    {"a save of the last build ends after the unit drawer's block", drawerEnd, ""},
	    {"a cut in the block's length", aiEnd + 2, "section \"unit drawer block\""},
	    {"a cut in the drawer's package", drawerEnd - 3, "section \"unit drawer block\""},
	    {"a cut in the decals' package", drawn.size() - 3, "section \"ground decal block\""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string cut = dir.Path("cut.qsf");
		ASSERT_EQ(SaveFileFormat::WriteGzipFile(cut, drawn.substr(0, c.size)), std::nullopt);
		const std::string error = Load(cut);
		if (*c.error == '\0')
			EXPECT_EQ(error, "");
		else
			EXPECT_NE(error.find(c.error), std::string::npos) << error;
		small_save_world::Kill();
	}
}

// The game package is read into the running world's own objects, and the objects it
// makes point at each other and are named from the world's lists. Refused part-way
// through its data, it must leave a world that tears down without meeting one of them
// (deleted with the refusal) and a process that loads the next save as if nothing had
// happened.
TEST_F(SmallWorldSaveTest, AGamePackageRefusedPartWayLeavesAWorldThatTearsDownAndBuildsAgain)
{
	const std::size_t start = End("Lua package of the rules handle");
	const creg::PackageHeader header =
	    creg::package::DecodeHeader(reinterpret_cast<const unsigned char*>(saved->stream.data()) + start);
	ASSERT_LT(header.dataStart, header.classTableStart);
	const std::size_t dataBytes = header.classTableStart - header.dataStart;
	// Bytes of 0xFF read as a number run on past ten bytes: the read is refused where it
	// meets them, with everything before it read. (The first sixth of the data is mostly
	// the map's raw heights, which take any bytes; members kept out of saves are covered
	// by zeros that are read and dropped, so a spot that lands on them is refused by no
	// read: each case takes the first spot at or before its own that is refused, so that
	// a class that gains such a member does not move a case off the numbers.)
	const struct {
		const char* why;
		std::size_t at;
	} cases[] = {
	    {"early in the data", header.dataStart + dataBytes * 7 / 40},
	    {"half-way through the data", header.dataStart + dataBytes / 2},
	    {"near the end of the data", header.dataStart + dataBytes * 38 / 40},
	};
	const std::size_t step = dataBytes / 800;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		bool refused = false;
		for (std::size_t tries = 0; tries < 32 && !refused; ++tries) {
			std::string stream = saved->stream;
			stream.replace(c.at - tries * step, 16, std::string(16, '\xff'));
			const std::string path = dir.Path("half-read.qsf");
			ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, stream), std::nullopt);
			const std::string error = Load(path);
			refused = error.find("section \"game package\"") != std::string::npos;
			small_save_world::Kill();
		}
		EXPECT_TRUE(refused) << "no spot within " << 32 * step << " bytes before the case's own was refused";
	}

	const std::string path = dir.Path("genuine.qsf");
	ASSERT_EQ(SaveFileFormat::WriteGzipFile(path, saved->stream), std::nullopt);
	ASSERT_EQ(Load(path), "");
	EXPECT_EQ(Fingerprint(), *savedPrint);
}
