// The demo game and map as the build packs them (cont/demo), loaded as a host
// loads them: every definition, model and rules script of the demo loads with
// no error or warning in the log, so that a content error fails here and never
// in a match; then one unit of every definition is created on the map, each
// gets its Lua unit script from the rules, and the script's call-ins run
// without an error and animate: turrets turn to the aim, barrels kick back and
// run out again, factory doors open, extractor drills spin, energy panels tilt,
// aircraft rotors turn. And the scripted opponent gives each commander the
// orders of its base; its factories' gunships fly to fight and its transport
// carries a unit forward. Every
// sound a weapon or a unit names is an item of the game's sound definitions,
// whose file the game carries as the WAV that the build wrote. Every model
// names its two textures, which the game carries; a unit's faces show its team
// colour in part, a rock's or a wreck's never; every unit has its picture.
#include "GameHostFixture.h"
#include "Sound/TestSoundSystem.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaParser.h"
#include "LuaSynced/LuaRules.h"
#include "LuaHosting/LuaTable.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Map/Ground.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/Textures/Bitmap.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/LogCapture.h"
#include "Sound/Mp3Decoder.h"
#include "TestTempDir.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {
std::map<std::string, std::string> PackedDemo()
{
	const std::string share = std::string(TARNEL_BASE_DATA_DIR) + "/";
	return {{"games/tarneldemo.qdz", ReadFileText(share + "games/tarneldemo.qdz")},
	        {"maps/demohighlands.qdz", ReadFileText(share + "maps/demohighlands.qdz")}};
}

/// `multiplier` is the mod option that scales the match up.
std::string DemoScript(int multiplier = 1)
{
	return "[GAME]\n{\n\tGameType=Tarnel Demo v1;\n\tMapName=Demo Highlands v1;\n\tFixedRNGSeed=3;\n"
	       "\tGameStartDelay=0;\n\tStartPosType=0;\n\tIsHost=1;\n\tMyPlayerName=Host;\n\tOnlyLocal=1;\n"
	       "\tNumPlayers=1;\n\tNumTeams=2;\n"
	       "\t[MODOPTIONS]\n\t{\n\t\tminspeed=100;\n\t\tmaxspeed=100;\n\t\tqueue_multiplier=" +
	       std::to_string(multiplier) +
	       ";\n\t}\n"
	       "\t[PLAYER0]\n\t{\n\t\tName=Host;\n\t\tSpectator=1;\n\t\tTeam=0;\n\t}\n"
	       "\t[TEAM0]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=0;\n\t\tSide=Verdant;\n\t}\n"
	       "\t[TEAM1]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=1;\n\t\tSide=Crimson;\n\t}\n"
	       "\t[ALLYTEAM0]\n\t{\n\t\tNumAllies=0;\n\t}\n\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n}\n";
}

/// The lines of the log at Warning and above.
std::vector<std::string> Complaints(const std::string& log)
{
	std::vector<std::string> lines;
	size_t at = 0;
	while (at < log.size()) {
		const size_t end = std::min(log.find('\n', at), log.size());
		const std::string line = log.substr(at, end - at);
		if (line.find("Warning:") != std::string::npos || line.find("Error:") != std::string::npos ||
		    line.find("Fatal:") != std::string::npos || line.find("error=") != std::string::npos)
			lines.push_back(line);
		at = end + 1;
	}
	return lines;
}

class DemoContentTest : public testing::Test {
protected:
	// The demo's interface needs no sockets, and the programs' socket rules are no
	// subject here: without them every interface script that loads logs an error.
	DemoContentTest() { configHandler->Set("LuaSocketEnabled", false); }

	/// The limit only catches a game that stopped: an instrumented build on a
	/// small or busy machine takes far longer than real time for a long run.
	bool RunFrames(int frames)
	{
		const int until = gs->frameNum + frames;
		const auto limit = std::chrono::seconds(std::max(60, frames / 20));
		return host.RunUntil([&] { return gs->frameNum >= until || gu->globalQuit.load(); }, limit);
	}

	CGameHostFixture host{PackedDemo()};
};

/// A piece's script translation: its position less its place in the model.
float3 Moved(const LocalModelPiece& piece)
{
	return piece.pos - piece.original->offset;
}

/// An angle of a piece's rotation in (-pi, pi]: turns store their goal wrapped to [0, 2 pi).
float Signed(float angle)
{
	return (angle > math::PI) ? angle - math::TWOPI : angle;
}

const LocalModelPiece& Piece(const CUnit* unit, const std::string& name)
{
	const size_t index = unit->model->FindPieceOffset(name);
	EXPECT_LT(index, unit->localModel.GetPieceCount()) << unit->unitDef->name << " has no piece " << name;
	return *unit->localModel.GetPiece(std::min(index, unit->localModel.GetPieceCount() - 1));
}

std::string Role(const UnitDef* def)
{
	const auto it = def->customParams.find("role");
	return (it == def->customParams.end()) ? std::string() : it->second;
}

/// Whether a unit `width` squares wide that leaves `factory` by its door gets
/// `reach` or further from `from` between the buildings of `sites`: a flood fill
/// over the squares that no footprint, grown by half that width, covers.
bool DoorLeadsOut(const std::vector<BuildInfo>& sites, const BuildInfo& factory, const float3& from, float reach,
                  int width)
{
	const int w = mapDims.mapx;
	const int h = mapDims.mapy;
	const int grow = width / 2;
	std::vector<char> closed(static_cast<size_t>(w) * h, 0);
	const auto square = [](float v) { return static_cast<int>(v / SQUARE_SIZE); };
	for (const BuildInfo& site : sites) {
		const int x0 = std::max(0, square(site.pos.x) - site.GetXSize() / 2 - grow);
		const int z0 = std::max(0, square(site.pos.z) - site.GetZSize() / 2 - grow);
		const int x1 = std::min(w, square(site.pos.x) + (site.GetXSize() + 1) / 2 + grow);
		const int z1 = std::min(h, square(site.pos.z) + (site.GetZSize() + 1) / 2 + grow);
		for (int z = z0; z < z1; ++z)
			std::fill(closed.begin() + z * w + x0, closed.begin() + z * w + x1, 1);
	}
	// The first square straight out of the door (facing 0 south, 1 east, 2 north, 3 west).
	const int f = factory.buildFacing;
	int x = square(factory.pos.x);
	int z = square(factory.pos.z);
	if (f % 2 == 0)
		z = (f == 0) ? z + (factory.GetZSize() + 1) / 2 + grow : z - factory.GetZSize() / 2 - grow - 1;
	else
		x = (f == 1) ? x + (factory.GetXSize() + 1) / 2 + grow : x - factory.GetXSize() / 2 - grow - 1;
	std::vector<std::pair<int, int>> open{{x, z}};
	while (!open.empty()) {
		const auto [x, z] = open.back();
		open.pop_back();
		if (x < 0 || z < 0 || x >= w || z >= h || closed[static_cast<size_t>(z) * w + x] != 0)
			continue;
		closed[static_cast<size_t>(z) * w + x] = 1;
		const float3 at((x + 0.5f) * SQUARE_SIZE, 0.0f, (z + 0.5f) * SQUARE_SIZE);
		if (at.distance(float3(from.x, 0.0f, from.z)) >= reach)
			return true;
		open.insert(open.end(), {{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}});
	}
	return false;
}
} // namespace

TEST_F(DemoContentTest, EachSideHasItsUnitsWithTheirWeaponsArmourAndMovement)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();

	// A weapon named wrongly, or a corpse, model or move class, loads as nothing: the
	// engine goes on without it, so the demo's content is checked here by kind.
	const struct {
		const char* role;
		const char* weaponType;
		bool mobile;
		bool flies;
	} roles[] = {
	    {"commander", "LaserCannon", true, false},  {"factory", nullptr, false, false},
	    {"extractor", nullptr, false, false},       {"energy", nullptr, false, false},
	    {"raider", "LaserCannon", true, false},     {"tank", "Cannon", true, false},
	    {"rocket", "MissileLauncher", true, false}, {"gunship", "LaserCannon", true, true},
	    {"transport", nullptr, true, true},
	};
	for (const char* side : {"verdant", "crimson"}) {
		std::set<int> combatArmour;
		std::set<int> combatMoves;
		for (const auto& r : roles) {
			const std::string name = std::string(side) + "_" + r.role;
			SCOPED_TRACE(name);
			const UnitDef* def = unitDefHandler->GetUnitDefByName(name);
			ASSERT_NE(def, nullptr);
			EXPECT_EQ(Role(def), r.role);
			EXPECT_NE(def->LoadModel(), nullptr);
			const FeatureDef* corpse = featureDefHandler->GetFeatureDef(def->wreckName, false);
			ASSERT_NE(corpse, nullptr) << def->wreckName;
			EXPECT_NE(corpse->LoadModel(), nullptr);
			// an aircraft has no movement class: it flies over everything
			EXPECT_EQ(def->pathType >= 0, r.mobile && !r.flies);
			EXPECT_EQ(def->canFly, r.flies);
			EXPECT_EQ(def->IsTransportUnit(), std::string(r.role) == "transport");
			// A structure without a yard map is no building: an extractor is then a plain
			// unit that draws no metal.
			EXPECT_EQ(def->IsBuildingUnit(), !r.mobile) << "a structure needs a yard map";
			EXPECT_EQ(def->IsExtractorUnit(), std::string(r.role) == "extractor");
			EXPECT_NE(def->category, 0u) << "without a category no weapon targets it";
			if (r.weaponType == nullptr) {
				EXPECT_EQ(def->weapons[0].def, nullptr);
				continue;
			}
			ASSERT_NE(def->weapons[0].def, nullptr);
			EXPECT_EQ(def->weapons[0].def->type, r.weaponType);
			EXPECT_EQ(def->weapons[1].def, nullptr);
			if (std::string(r.role) != "commander" && !r.flies) {
				combatArmour.insert(def->armorType);
				combatMoves.insert(def->pathType);
			}
		}
		EXPECT_EQ(combatArmour.size(), 3u) << "raider, tank and rocket walker differ in armour";
		EXPECT_EQ(combatMoves.size(), 3u) << "and in movement class";
	}
	for (const char* feature : {"demo_rock1", "demo_rock2", "wreck_small", "wreck_large", "demo_tree_pine",
	                            "demo_tree_fir", "demo_bush", "demo_stump"}) {
		SCOPED_TRACE(feature);
		const FeatureDef* def = featureDefHandler->GetFeatureDef(feature, false);
		ASSERT_NE(def, nullptr);
		EXPECT_NE(def->LoadModel(), nullptr);
	}
}

TEST_F(DemoContentTest, EveryDefinitionModelAndScriptLoadsAndAnimates)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ASSERT_TRUE(RunFrames(2)) << capture.AllText();
	ASSERT_NE(luaRules, nullptr) << capture.AllText();
	EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();

	// Two sides of nine units; the commanders stand on the start positions.
	ASSERT_EQ(unitDefHandler->NumUnitDefs(), 18u);
	// The map: 512 squares a side, lakes below the water line and a plateau above the
	// hills, metal in twelve spots, trees and rocks.
	EXPECT_EQ(mapDims.mapx, 512);
	EXPECT_EQ(mapDims.mapy, 512);
	EXPECT_LT(readMap->GetCurrMinHeight(), -20.0f);
	EXPECT_GT(readMap->GetCurrMaxHeight(), 140.0f);
	int metalCells = 0;
	for (int z = 0; z < metalMap.GetSizeZ(); ++z) {
		for (int x = 0; x < metalMap.GetSizeX(); ++x)
			metalCells += (metalMap.GetMetalAmount(x, z) > 0.0f) ? 1 : 0;
	}
	EXPECT_GE(metalCells, 12 * 9);
	EXPECT_GT(featureHandler->GetActiveFeatureIDs().size(), 500u) << "the map's trees and rocks";

	std::vector<CUnit*> units;
	{
		const ScopedSyncedCode synced;
		for (unsigned id = 1; id <= unitDefHandler->NumUnitDefs(); ++id) {
			const UnitDef* def = unitDefHandler->GetUnitDefByID(static_cast<int>(id));
			ASSERT_NE(def->LoadModel(), nullptr) << def->name;
			UnitLoadParams params;
			params.unitDef = def;
			params.pos = float3(1200.0f + 70.0f * float(id % 9), 0.0f, 1400.0f + 90.0f * float(id / 9));
			// One team for all: enemies side by side would aim and fire at each other.
			params.teamID = 0;
			CUnit* unit = CUnitLoader::GetInstance()->LoadUnit(params);
			ASSERT_NE(unit, nullptr) << def->name;
			units.push_back(unit);
		}
	}
	for (CUnit* unit : units) {
		SCOPED_TRACE(unit->unitDef->name);
		ASSERT_NE(dynamic_cast<CLuaUnitScript*>(unit->script), nullptr) << "the rules give every unit its script";
		const std::string role = Role(unit->unitDef);
		if (!unit->weapons.empty()) {
			unit->script->AimWeapon(0, 1.0f, 0.2f);
			unit->script->FireWeapon(0);
			EXPECT_LT(Moved(Piece(unit, "barrel")).z, -0.5f) << "the barrel kicks back at once";
		}
		if (role == "factory" || role == "commander")
			unit->script->StartBuilding();
		// an aircraft is activated as it takes off
		if (role == "extractor" || role == "energy" || unit->unitDef->canFly)
			unit->script->Activate();
	}
	// The pieces that spin, and where each stood before.
	std::map<std::pair<const CUnit*, std::string>, float> spinners;
	for (const CUnit* unit : units) {
		const std::string role = Role(unit->unitDef);
		std::vector<std::string> names;
		if (role == "extractor")
			names = {"drill"};
		else if (role == "gunship")
			names = {"rotor"};
		else if (role == "transport")
			names = {"rotor_front", "rotor_back"};
		for (const std::string& name : names)
			spinners[{unit, name}] = Piece(unit, name).rot.y;
	}
	ASSERT_TRUE(RunFrames(90)) << capture.AllText();

	for (const CUnit* unit : units) {
		SCOPED_TRACE(unit->unitDef->name);
		const std::string role = Role(unit->unitDef);
		if (!unit->weapons.empty()) {
			EXPECT_NEAR(Signed(Piece(unit, "turret").rot.y), 1.0f, 0.02f) << "the turret turned to the aim";
			EXPECT_NEAR(Moved(Piece(unit, "barrel")).z, 0.0f, 0.01f) << "the barrel ran out again";
		}
		if (role == "factory") {
			EXPECT_GT(std::fabs(Signed(Piece(unit, "door_left").rot.y)), 1.0f) << "the doors stand open";
			EXPECT_GT(std::fabs(Signed(Piece(unit, "door_right").rot.y)), 1.0f);
		}
		for (const auto& [at, angle] : spinners) {
			if (at.first == unit) {
				EXPECT_NE(Piece(unit, at.second).rot.y, angle) << at.second << " spins";
			}
		}
		if (role == "energy") {
			EXPECT_LT(Signed(Piece(unit, "panel").rot.x), -0.3f) << "the panel tilted up";
		}
	}
	EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();
}

TEST_F(DemoContentTest, GroundUnitsCrossTheRiversOnlyAtTheFordsAndTheRidgesOnlyAtThePasses)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	// Every square of a walk from `from`, `steps` squares along `dir` (a unit vector), passable?
	const auto open = [](const MoveDef& md, float3 from, float3 dir, int steps) {
		for (int i = 0; i <= steps; ++i) {
			const float3 p = from + dir * float(i * SQUARE_SIZE);
			if (CMoveMath::GetPosSpeedMod(md, unsigned(p.x) / SQUARE_SIZE, unsigned(p.z) / SQUARE_SIZE) <= 0.0f)
				return false;
		}
		return true;
	};
	const MoveDef* wheels = moveDefHandler.GetMoveDefByName("wheels2");
	const MoveDef* tracks = moveDefHandler.GetMoveDefByName("tracks3");
	ASSERT_NE(wheels, nullptr);
	ASSERT_NE(tracks, nullptr);
	// The rivers run along the diagonal from the map's (0, 4096) corner to the plateau and
	// on beyond it; the ridges along the line x + z = 2400 and its mirror.
	const float3 river = float3(1.0f, 0.0f, -1.0f).SafeNormalized();
	const float3 across = float3(1.0f, 0.0f, 1.0f).SafeNormalized();
	struct SCase {
		float3 at;
		const MoveDef* md;
		bool passable;
		const char* why;
	};
	const float3 ford(1285.0f, 0.0f, 2814.0f);
	// the middle pass, a little towards the base: the walk ends before the plateau's ramp
	const float3 pass(1130.0f, 0.0f, 1130.0f);
	const float3 mirror(4096.0f, 0.0f, 4096.0f);
	const SCase cases[] = {
	    {ford, wheels, true, "wheels wade the ford"},
	    {mirror - ford, wheels, true, "and the other river's"},
	    {ford + river * 240.0f, tracks, false, "the river is too deep for tracks beside the ford"},
	    {ford - river * 400.0f, tracks, false, "and towards the lake"},
	    {mirror - ford - river * 240.0f, tracks, false, "the other river too"},
	    {pass, wheels, true, "wheels drive through the ridge's middle pass"},
	    {mirror - pass, wheels, true, "and the other ridge's"},
	    {pass + river * 300.0f, tracks, false, "the ridge is too steep for tracks between the passes"},
	    {mirror - pass - river * 300.0f, tracks, false, "the other ridge too"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// 500 world units across: the river with both shores, the ridge with both feet
		EXPECT_EQ(open(*c.md, c.at - across * 250.0f, across, 500 / SQUARE_SIZE), c.passable);
	}
}

TEST_F(DemoContentTest, EveryEffectTextureTheDrawerNeedsIsAnImageTheGameCarries)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();

	LuaParser parser("gamedata/resources.lua", "M", "M", false, false);
	parser.SetupLua(false, true);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable graphics = parser.GetRoot().SubTable("graphics");
	const auto expectImage = [](const std::string& file) {
		SCOPED_TRACE(file);
		CBitmap bitmap;
		ASSERT_TRUE(bitmap.Load("bitmaps/" + file));
		EXPECT_GT(bitmap.width, 0);
		EXPECT_GT(bitmap.height, 0);
	};
	// The names the projectile drawer looks up without a fallback, and the ground flashes'.
	const std::map<std::string, std::vector<std::string>> needed = {
	    {"projectileTextures",
	     {"circularthingy", "explo", "explofade", "flame", "flare", "heatcloud", "largebeam", "laserend",
	      "laserfalloff", "muzzleside", "randdots", "smoketrail", "wake"}},
	    {"groundfx", {"groundflash", "groundring", "seismic"}},
	};
	for (const auto& [group, names] : needed) {
		const LuaTable table = graphics.SubTable(group);
		for (const std::string& name : names) {
			const std::string file = table.GetString(name, "");
			EXPECT_FALSE(file.empty()) << group << " lacks " << name;
			if (!file.empty())
				expectImage(file);
		}
	}
	const LuaTable smoke = graphics.SubTable("smoke");
	EXPECT_EQ(smoke.GetLength(), 12);
	for (int i = 1; i <= smoke.GetLength(); ++i)
		expectImage(smoke.Get(i, std::string()));
	// the icon of every unit far away, which the engine looks up by this name
	expectImage("defaultradardot.png");
}

/// The texel of a model texture at (u, v), nearest, rows from the top as the file holds them.
const std::uint8_t* Texel(const CBitmap& bitmap, float u, float v)
{
	const int x = std::clamp(static_cast<int>(u * float(bitmap.width)), 0, bitmap.width - 1);
	const int y = std::clamp(static_cast<int>(v * float(bitmap.height)), 0, bitmap.height - 1);
	return bitmap.GetRawMem() + (static_cast<size_t>(y) * bitmap.width + x) * 4;
}

TEST_F(DemoContentTest, EveryModelIsTexturedAndEveryUnitShowsItsTeamColourAndHasItsPicture)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();

	// Of each model's faces, those whose middle lies on the team-colour part of the
	// first texture (its alpha over a half), and all faces.
	const auto teamFaces = [](const S3DModel& model, const CBitmap& colour) {
		std::pair<int, int> counts{0, 0};
		for (size_t p = 0; p < model.GetPieceCount(); ++p) {
			const S3DModelPiece* piece = model.GetPiece(p);
			for (size_t i = 0; i + 2 < piece->indices.size(); i += 3) {
				float2 mid;
				for (size_t k = 0; k < 3; ++k) {
					const float2 uv = piece->vertices[piece->indices[i + k]].texCoords[0];
					mid.x += uv.x / 3.0f;
					mid.y += uv.y / 3.0f;
				}
				counts.first += (Texel(colour, mid.x, mid.y)[3] > 128) ? 1 : 0;
				counts.second += 1;
			}
		}
		return counts;
	};
	struct SModelOf {
		std::string owner;
		const S3DModel* model;
		bool unit;
	};
	std::vector<SModelOf> models;
	for (unsigned id = 1; id <= unitDefHandler->NumUnitDefs(); ++id) {
		const UnitDef* def = unitDefHandler->GetUnitDefByID(static_cast<int>(id));
		models.push_back({def->name, def->LoadModel(), true});
	}
	for (const FeatureDef& def : featureDefHandler->GetFeatureDefsVec()) {
		if (def.drawType == 0 && !def.modelName.empty())
			models.push_back({def.name, def.LoadModel(), false});
	}
	ASSERT_GE(models.size(), 22u) << "eighteen units, two wrecks and two rocks";
	for (const SModelOf& m : models) {
		SCOPED_TRACE(m.owner);
		ASSERT_NE(m.model, nullptr);
		CBitmap colour;
		CBitmap shading;
		ASSERT_FALSE(m.model->texs[0].empty() || m.model->texs[1].empty()) << "the model names two textures";
		ASSERT_TRUE(colour.Load("unittextures/" + m.model->texs[0], 1.0f, 4)) << m.model->texs[0];
		ASSERT_TRUE(shading.Load("unittextures/" + m.model->texs[1], 1.0f, 4)) << m.model->texs[1];
		EXPECT_EQ(colour.width, shading.width);
		const auto [team, faces] = teamFaces(*m.model, colour);
		ASSERT_GT(faces, 0);
		if (m.unit) {
			// seen from above: a turret's roof, a factory's walls, a band round a hull
			EXPECT_GE(team, 2) << "of " << faces << " faces";
			EXPECT_LT(team, faces) << "the rest is the side's own plating";
		} else {
			EXPECT_EQ(team, 0) << "a rock or a wreck belongs to no team";
		}
	}

	// The build menu's and the unit drawer's pictures: a unit on a backdrop, opaque.
	for (unsigned id = 1; id <= unitDefHandler->NumUnitDefs(); ++id) {
		const UnitDef* def = unitDefHandler->GetUnitDefByID(static_cast<int>(id));
		SCOPED_TRACE(def->name);
		const std::string path = "unitpics/" + def->name + ".png";
		ASSERT_TRUE(CFileHandler::FileExists(path, "rMmeb"));
		CBitmap picture;
		ASSERT_TRUE(picture.Load(path, 1.0f, 4));
		EXPECT_EQ(picture.width, 64);
		EXPECT_EQ(picture.height, 64);
		// the backdrop is the same across a row: the left edge shows it
		int unitPixels = 0;
		for (int y = 0; y < picture.height; ++y) {
			const std::uint8_t* backdrop = Texel(picture, 0.0f, (float(y) + 0.5f) / float(picture.height));
			for (int x = 0; x < picture.width; ++x) {
				const std::uint8_t* px = backdrop + static_cast<size_t>(x) * 4;
				EXPECT_EQ(px[3], 255);
				const int diff =
				    std::abs(px[0] - backdrop[0]) + std::abs(px[1] - backdrop[1]) + std::abs(px[2] - backdrop[2]);
				unitPixels += (diff > 30) ? 1 : 0;
			}
		}
		EXPECT_GT(unitPixels, picture.width * picture.height / 6) << "the unit stands out from the backdrop";
	}
	EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();
}

TEST_F(DemoContentTest, TheMusicIsAnEightSecondLoopTheMusicStreamDecodes)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();

	// the file the demo's interface plays
	std::string ui;
	ASSERT_TRUE(CFileHandler("LuaUI/main.lua", "M").LoadStringData(ui));
	ASSERT_NE(ui.find("\"sounds/music/theme.mp3\""), std::string::npos);
	CFileHandler file("sounds/music/theme.mp3", "M");
	ASSERT_TRUE(file.FileExists());
	std::string bytes;
	ASSERT_TRUE(file.LoadStringData(bytes));

	Mp3Decoder decoder;
	ASSERT_TRUE(decoder.LoadData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
	    << capture.AllText();
	EXPECT_EQ(decoder.GetRate(), 32000);
	EXPECT_EQ(decoder.GetChannels(), 1);
	EXPECT_NEAR(decoder.GetTotalTime(), 8.0f, 0.05f);
	std::vector<std::int16_t> samples;
	std::vector<std::uint8_t> chunk(16384);
	while (const long got = decoder.Read(chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, nullptr)) {
		const auto* pcm = reinterpret_cast<const std::int16_t*>(chunk.data());
		samples.insert(samples.end(), pcm, pcm + got / 2);
	}
	ASSERT_NEAR(double(samples.size()), 8.0 * 32000, 2000.0);
	// music all through: every quarter second has some, and none of it is clipped
	for (size_t at = 0; at + 8000 <= samples.size(); at += 8000) {
		double power = 0.0;
		int peak = 0;
		for (size_t i = at; i < at + 8000; ++i) {
			power += double(samples[i]) * samples[i];
			peak = std::max(peak, std::abs(int(samples[i])));
		}
		SCOPED_TRACE(at);
		EXPECT_GT(std::sqrt(power / 8000.0), 1000.0);
		EXPECT_LT(peak, 32000);
	}
}

/// The usual match and one scaled up to the most factories a base takes.
class DemoBaseTest : public DemoContentTest, public testing::WithParamInterface<int> {};

TEST_F(DemoContentTest, EverySoundNamedIsAnItemWhoseFileTheGameCarries)
{
	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();

	LuaParser parser("gamedata/sounds.lua", "M", "M", false, false);
	parser.SetupLua(false, true);
	ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
	const LuaTable items = parser.GetRoot().SubTable("SoundItems");
	std::vector<std::string> names;
	items.GetKeys(names);
	ASSERT_FALSE(names.empty());
	for (const std::string& name : names) {
		SCOPED_TRACE(name);
		const std::string file = items.SubTable(name).GetString("file", "");
		CFileHandler handler(file, "M");
		ASSERT_TRUE(handler.FileExists()) << file;
		std::string bytes;
		ASSERT_TRUE(handler.LoadStringData(bytes));
		// RIFF/WAVE with a 16-byte "fmt " chunk: PCM, one channel, 22,050 Hz, 16 bits; then the samples.
		ASSERT_GT(bytes.size(), 44u);
		EXPECT_EQ(bytes.substr(0, 4), "RIFF");
		EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
		const auto u16 = [&](size_t at) { return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8; };
		EXPECT_EQ(u16(20), 1) << "PCM";
		EXPECT_EQ(u16(22), 1) << "mono";
		EXPECT_EQ(u16(24) | u16(26) << 16, 22050);
		EXPECT_EQ(u16(34), 16);
		EXPECT_EQ(bytes.substr(36, 4), "data");
	}

	// Each set's entries, by name, as the definitions gave them.
	const auto named = [](const GuiSoundSet& set) {
		std::vector<std::string> entries;
		for (uint64_t i = 0; i < set.NumSounds(); ++i)
			entries.push_back(CommonDefHandler::GetSoundSetData(size_t(set.firstIndex + i)).name);
		return entries;
	};
	const auto expectItems = [&](const std::vector<std::string>& entries, const std::string& what) {
		EXPECT_FALSE(entries.empty()) << what;
		for (const std::string& entry : entries)
			EXPECT_NE(std::find(names.begin(), names.end(), entry), names.end()) << what << " names " << entry;
	};
	for (const char* weapon : {"laser", "commander_laser", "cannon", "missile"}) {
		const WeaponDef* def = weaponDefHandler->GetWeaponDef(weapon);
		ASSERT_NE(def, nullptr) << weapon;
		expectItems(named(def->fireSound), std::string(weapon) + "'s shot");
		expectItems(named(def->hitSound), std::string(weapon) + "'s impact");
	}
	for (const UnitDef& def : unitDefHandler->GetUnitDefsVec()) {
		if (def.name.empty()) // the vector's unused first place
			continue;
		expectItems(named(def.sounds.select), def.name + "'s selection reply");
		expectItems(named(def.sounds.ok), def.name + "'s order reply");
	}
}

TEST_P(DemoBaseTest, TheOpponentOrdersItsCommandersBaseAndItsFactoriesUnits)
{
	const int multiplier = GetParam();
	// What the command AIs are given, as a player's orders are (whether a stand-in
	// command AI takes them is its own affair).
	class COrders : public CEventClient {
	public:
		COrders() : CEventClient("DemoOrders", 1, true)
		{
			SetReadAllyTeam(AllAccessTeam);
			eventHandler.AddClient(this);
			eventHandler.InsertEvent(this, "UnitCommand");
		}
		~COrders() override { eventHandler.RemoveClient(this); }
		void UnitCommand(const CUnit* unit, const Command& command, int, bool, bool fromLua) override
		{
			if (fromLua)
				given[unit->id].push_back(command);
		}
		std::map<int, std::vector<Command>> given;
	} orders;

	CLogCapture capture;
	host.Host(DemoScript(multiplier));
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ASSERT_TRUE(RunFrames(2)) << capture.AllText();

	int commanders = 0;
	for (const CUnit* unit : unitHandler->GetActiveUnits()) {
		if (Role(unit->unitDef) != "commander")
			continue;
		SCOPED_TRACE(unit->unitDef->name);
		++commanders;
		const std::string side = unit->unitDef->name.substr(0, unit->unitDef->name.find('_'));
		// Two extractors, energy, four factories (twelve in the scaled-up match), two
		// more energy plants, two more extractors: each of the commander's own side,
		// queued, and none far from the commander's start.
		std::vector<std::string> built;
		std::vector<BuildInfo> sites;
		for (const Command& c : orders.given[unit->id]) {
			// Later, with nothing left to build, the commander goes to fight.
			if (c.GetID() >= 0)
				continue;
			const UnitDef* def = unitDefHandler->GetUnitDefByID(-c.GetID());
			ASSERT_NE(def, nullptr);
			EXPECT_EQ(def->name.rfind(side, 0), 0u) << "its own side's building";
			EXPECT_NE(c.GetOpts() & SHIFT_KEY, 0) << "queued after the one before";
			built.push_back(Role(def));
			const float3 at = c.GetPos(0);
			EXPECT_LT(float3(at.x, 0.0f, at.z).distance(float3(unit->pos.x, 0.0f, unit->pos.z)), 1000.0f) << def->name;
			// Both bases stand on like ground: a site too steep or wet for the building
			// is given up, and that side plays with less.
			const ScopedSyncedCode synced;
			BuildInfo site(def, at, static_cast<int>(c.GetParam(3)));
			site.pos = CGameHelper::Pos2BuildPos(site, true);
			CFeature* feature = nullptr;
			EXPECT_NE(CGameHelper::TestUnitBuildSquare(site, feature, unit->allyteam, true),
			          CGameHelper::SQUARE_BLOCKED)
			    << def->name << " at " << at.x << ", " << at.z;
			// A tree or rock on one side's site holds that side back while it is cleared.
			EXPECT_EQ(feature, nullptr) << def->name << " at " << at.x << ", " << at.z;
			sites.push_back(site);
		}
		// New units leave every factory by its door, out past the base to the rally
		// point: a door that opens into a yard the other buildings shut in keeps them
		// there for good. Wide enough for the widest unit, a tank.
		const int tankWidth = unitDefHandler->GetUnitDefByName(side + "_tank")->xsize;
		for (const BuildInfo& site : sites) {
			if (Role(site.def) == "factory") {
				EXPECT_TRUE(DoorLeadsOut(sites, site, unit->pos, 700.0f, tankWidth))
				    << "the door of the factory at " << site.pos.x << ", " << site.pos.z;
			}
		}
		std::vector<std::string> expected{"extractor", "extractor", "energy"};
		expected.insert(expected.end(), std::min(4 * multiplier, 12), "factory");
		expected.insert(expected.end(), {"energy", "energy", "extractor", "extractor"});
		EXPECT_EQ(built, expected);
		// The queue refuses a building whose footprint overlaps one queued before it.
		EXPECT_EQ(unit->commandAI->commandQue.size(), built.size()) << "every site kept clear of the others";
	}
	EXPECT_EQ(commanders, 2);

	// A finished factory repeats raider, raider, tank, rocket walker and gunship of
	// its side and sends them to a rally point towards the enemy; the team's first
	// one also builds the team's transport once.
	CUnit* factory = nullptr;
	{
		const ScopedSyncedCode synced;
		UnitLoadParams params;
		params.unitDef = unitDefHandler->GetUnitDefByName("crimson_factory");
		params.pos = float3(3000.0f, 0.0f, 3000.0f);
		params.teamID = 1;
		factory = CUnitLoader::GetInstance()->LoadUnit(params);
	}
	ASSERT_NE(factory, nullptr);
	ASSERT_TRUE(RunFrames(2));
	std::vector<std::string> queued;
	for (const Command& c : orders.given[factory->id]) {
		if (c.GetID() < 0)
			queued.push_back(unitDefHandler->GetUnitDefByID(-c.GetID())->name);
		else
			queued.push_back(std::to_string(c.GetID()));
	}
	std::vector<std::string> repeated{"115"};
	for (int i = 0; i < multiplier; ++i)
		repeated.insert(repeated.end(),
		                {"crimson_raider", "crimson_raider", "crimson_tank", "crimson_rocket", "crimson_gunship"});
	repeated.insert(repeated.end(), {"10", "crimson_transport"});
	EXPECT_EQ(queued, repeated) << "repeat, the five builds, the move to the rally point, the transport";
	EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();
}

INSTANTIATE_TEST_SUITE_P(UsualAndScaledUp, DemoBaseTest, testing::Values(1, 3));

TEST_F(DemoContentTest, EachCombatUnitAimsFiresAndHitsWithItsWeapon)
{
	// Every hit of team 0's units, by the weapon that made it (the target fires back).
	class CHits : public CEventClient {
	public:
		CHits() : CEventClient("DemoHits", 1, true)
		{
			SetReadAllyTeam(AllAccessTeam);
			eventHandler.AddClient(this);
			eventHandler.InsertEvent(this, "UnitDamaged");
		}
		~CHits() override { eventHandler.RemoveClient(this); }
		void UnitDamaged(const CUnit*, const CUnit* attacker, float damage, int weaponDefID, int, bool) override
		{
			if (damage > 0.0f && attacker != nullptr && attacker->team == 0)
				++byWeapon[weaponDefID];
		}
		std::map<int, int> byWeapon;
	};

	// One attacker and one target a game, near the first start position, where the map
	// leaves no tree or rock in the line of fire.
	const struct {
		const char* attacker;
		const char* weapon;
	} pairs[] = {{"verdant_raider", "laser"}, {"verdant_tank", "cannon"}, {"verdant_rocket", "missile"}};
	for (const auto& pair : pairs) {
		SCOPED_TRACE(pair.attacker);
		CHits hits;
		CTestSoundSystem sound;
		CLogCapture capture;
		host.Host(DemoScript());
		ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		ASSERT_TRUE(RunFrames(2));
		{
			const ScopedSyncedCode synced;
			for (const auto& [unit, x, team] : {std::tuple{pair.attacker, 500.0f, 0}, {"crimson_tank", 690.0f, 1}}) {
				UnitLoadParams params;
				params.unitDef = unitDefHandler->GetUnitDefByName(unit);
				params.pos = float3(x, 0.0f, 760.0f);
				params.teamID = team;
				ASSERT_NE(CUnitLoader::GetInstance()->LoadUnit(params), nullptr) << unit;
			}
		}
		ASSERT_TRUE(RunFrames(300));
		const WeaponDef* def = weaponDefHandler->GetWeaponDef(pair.weapon);
		ASSERT_NE(def, nullptr);
		EXPECT_GT(hits.byWeapon[def->id], 0) << pair.weapon << " never hit";
		const std::vector<CTestSoundSystem::SPlay> shots = sound.PlaysOn("Battle");
		EXPECT_TRUE(std::any_of(shots.begin(), shots.end(),
		                        [def](const auto& p) { return p.setFirst == def->fireSound.firstIndex; }))
		    << pair.weapon << "'s shots made no sound";
		EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();
		DeleteGameObjects();
	}
}

TEST_F(DemoContentTest, AnOpponentsFactoryBuildsEachKindItsWavesGoToFightAndItsTransportCarriesAUnitForward)
{
	// What factories built, by role, and which of those were sent to fight; where
	// each carried unit was picked up and set down; how high the aircraft flew.
	class CArmy : public CEventClient {
	public:
		CArmy() : CEventClient("DemoArmy", 1, true)
		{
			SetReadAllyTeam(AllAccessTeam);
			eventHandler.AddClient(this);
			eventHandler.InsertEvent(this, "UnitFromFactory");
			eventHandler.InsertEvent(this, "UnitCommand");
			eventHandler.InsertEvent(this, "UnitLoaded");
			eventHandler.InsertEvent(this, "UnitUnloaded");
			eventHandler.InsertEvent(this, "GameFrame");
		}
		~CArmy() override { eventHandler.RemoveClient(this); }
		void UnitFromFactory(const CUnit* unit, const CUnit*, bool) override
		{
			++built[Role(unit->unitDef)];
			fromFactory.insert(unit->id);
		}
		void UnitCommand(const CUnit* unit, const Command& command, int, bool, bool fromLua) override
		{
			if (fromLua && command.GetID() == CMD_FIGHT && fromFactory.count(unit->id) != 0)
				sentToFight.insert(unit->id);
		}
		void UnitLoaded(const CUnit* unit, const CUnit*) override
		{
			pickedUp[unit->id] = unit->pos;
			teamOf[unit->id] = unit->team;
		}
		void UnitUnloaded(const CUnit* unit, const CUnit*) override { setDown[unit->id] = unit->pos; }
		void GameFrame(int frame) override
		{
			if (frame % 15 != 0)
				return;
			for (const CUnit* unit : unitHandler->GetActiveUnits()) {
				if (unit->unitDef->canFly) {
					float& top = highest[Role(unit->unitDef)];
					top = std::max(top, unit->pos.y - CGround::GetHeightAboveWater(unit->pos.x, unit->pos.z));
				}
			}
		}
		std::map<std::string, int> built;
		std::set<int> fromFactory;
		std::set<int> sentToFight;
		std::map<int, float3> pickedUp;
		std::map<int, float3> setDown;
		std::map<int, int> teamOf;
		std::map<std::string, float> highest;
	} army;

	CLogCapture capture;
	host.Host(DemoScript());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ASSERT_TRUE(RunFrames(2));
	{
		// A finished factory near the start, so that the test need not wait for the
		// commander's own.
		const ScopedSyncedCode synced;
		UnitLoadParams params;
		params.unitDef = unitDefHandler->GetUnitDefByName("crimson_factory");
		params.pos = float3(3100.0f, 0.0f, 3200.0f);
		params.teamID = 1;
		ASSERT_NE(CUnitLoader::GetInstance()->LoadUnit(params), nullptr);
	}
	ASSERT_TRUE(RunFrames(4500));
	for (const char* role : {"raider", "tank", "rocket", "gunship"})
		EXPECT_GE(army.built[role], 1) << "no " << role << " from the factory";
	EXPECT_GE(army.built["transport"], 1);
	EXPECT_GE(army.sentToFight.size(), 40u) << "the first wave of forty";
	for (const char* role : {"gunship", "transport"})
		EXPECT_GT(army.highest[role], 50.0f) << "the " << role << " flew";
	// Every unit set down was picked up first, and set down further on the way to
	// the enemy's base (the other team's start) than where it was picked up.
	ASSERT_FALSE(army.setDown.empty()) << "no transport set a unit down";
	for (const auto& [id, at] : army.setDown) {
		SCOPED_TRACE(id);
		ASSERT_EQ(army.pickedUp.count(id), 1u);
		ASSERT_EQ(army.teamOf.count(id), 1u);
		const float3 enemy = teamHandler.Team(1 - army.teamOf[id])->startPos;
		const auto across = [](const float3& a, const float3& b) {
			return float3(a.x - b.x, 0.0f, a.z - b.z).Length();
		};
		const float3 from = army.pickedUp[id];
		EXPECT_GT(across(from, at), 400.0f);
		EXPECT_LT(across(at, enemy) + 400.0f, across(from, enemy));
		EXPECT_NE(army.sentToFight.count(id), 0u) << "it fights on from where it was set down";
	}
	// By then the commander has built extractors on metal spots, and they draw metal.
	float extracted = 0.0f;
	for (const CUnit* unit : unitHandler->GetActiveUnits()) {
		if (unit->team == 1 && Role(unit->unitDef) == "extractor" && !unit->beingBuilt)
			extracted += unit->metalExtract;
	}
	EXPECT_GT(extracted, 1.0f) << "metal per second from the finished extractors";
	EXPECT_EQ(Complaints(capture.AllText()), std::vector<std::string>{}) << capture.AllText();
}
