/*
 * Turns an ASCII drawing into a loaded map and a simulation world. LoadWorld drops the previous
 * world, keeps the drawing in spec, checks its terrain cells, loads the map that GridWorldMapSpec
 * encodes and builds the services, then goes through the blocking characters. The fixture owns the
 * objects this creates, and ClearObjects deletes them before it ends the world. WalledGridWorld
 * makes a large drawing from a fixed seed, and Draw lays results over the drawing for comparison.
 */
#include "Sim/Path/GridWorld.h"

#include "LuaHosting/LuaParser.h"
#include "Map/ReadMap.h"
#include "World/SimWorld.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "Sim/World/YardmapStatusEffectsMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float MaxHeight = 100.0f;

// Rows may be missing or differ in length; a square without a character gives the fallback. z is
// tested first because the test of x reads rows[z].
char At(const std::vector<std::string>& rows, int x, int z, char fallback)
{
	if (z < 0 || z >= static_cast<int>(rows.size()) || x < 0 || x >= static_cast<int>(rows[z].size()))
		return fallback;
	return rows[z][x];
}

// The numbers index terrainTypes in GridWorldTerrainConfig, so the two must change together. '.'
// takes the default, 0, which has no entry there.
uint8_t TerrainType(char c)
{
	switch (c) {
	case 'a':
		return 1;
	case 'b':
		return 2;
	case '#':
		return 3;
	default:
		return 0;
	}
}

/// A small linear congruential generator: the same rocks on every machine.
struct SGridWorldLcg {
	uint32_t s;
	uint32_t Next(uint32_t n)
	{
		s = s * 1664525u + 1013904223u;
		// The low bits of a generator that wraps at 32 bits repeat after short periods, so eight
		// are dropped. n must not be zero.
		return (s >> 8) % n;
	}
};
} // namespace

const char* const GridWorldTerrainConfig = "return {terrainTypes = {"
                                           "[1] = {moveSpeeds = {tank = 0.5, kbot = 0.5, hover = 0.5, ship = 0.5}},"
                                           "[2] = {moveSpeeds = {tank = 0.25, kbot = 0.25, hover = 0.25, ship = 0.25}},"
                                           "[3] = {moveSpeeds = {tank = 0, kbot = 0, hover = 0, ship = 0}}}}";

SGridWorldSpec WalledGridWorld()
{
	constexpr int size = 1024;
	SGridWorldSpec spec;
	spec.fill = '.';
	spec.mapSize = size;
	spec.terrain.assign(size, std::string(size, '.'));
	const int walls[3] = {256, 512, 768};
	for (int w = 0; w < 3; w++) {
		// The gap centres are 100 and 700, then 350 and 550, then 600 and 400. The first wall is
		// therefore open at z 76 to 123 and 676 to 723; the even bounds keep the 2 x 2 terrain
		// cells uniform.
		const int gapA = 100 + w * 250, gapB = 700 - w * 150;
		for (int z = 0; z < size; z++) {
			if ((z >= gapA - 24 && z < gapA + 24) || (z >= gapB - 24 && z < gapB + 24))
				continue;
			for (int x = walls[w]; x < walls[w] + 8; x++)
				spec.terrain[z][x] = '#';
		}
	}
	SGridWorldLcg rng{12345};
	for (int i = 0; i < 300; i++) {
		// Rocks snap to a grid of 8 squares: a draw of 699 becomes 696, so x0 is at most 856.
		// Swapping the two draws would give other rocks, and other paths. Rocks may overlap each
		// other, the walls and the gaps.
		const int x0 = 160 + int(rng.Next(700)) / 8 * 8, z0 = int(rng.Next(1000)) / 8 * 8;
		for (int z = z0; z < z0 + 8 && z < size; z++)
			for (int x = x0; x < x0 + 8; x++)
				spec.terrain[z][x] = '#';
	}
	return spec;
}

SQMFSpec GridWorldMapSpec(const SGridWorldSpec& spec)
{
	const int n = spec.mapSize;
	const auto terrainAt = [&](int x, int z) { return At(spec.terrain, x, z, spec.fill); };
	const auto heightAt = [&](int x, int z) {
		// The clamp lets a height corner at n repeat the last row or column. Squares without a
		// height get '1', not the terrain fill.
		const char c = At(spec.heights, std::min(x, n - 1), std::min(z, n - 1), '1');
		return static_cast<float>(c - '0') * 10.0f;
	};
	// Heights become 16-bit fractions of MaxHeight: '5' is 50 elmos, 0.5 * 65535 = 32767.5,
	// rounded to 32768.
	SQMFSpec mapSpec = MakeMapSpec(
	    n, n, [&](int x, int z) { return static_cast<uint16_t>(std::lround(heightAt(x, z) / MaxHeight * 65535.0f)); },
	    0.0f, MaxHeight);
	mapSpec.typeMap.assign(static_cast<std::size_t>(n / 2) * static_cast<std::size_t>(n / 2), 0);
	// Each cell takes its type from its first square: with n = 128, square (6, 4) goes to entry 2
	// * 64 + 3 = 131.
	for (int z = 0; z < n; z += 2)
		for (int x = 0; x < n; x += 2)
			mapSpec.typeMap[(z / 2) * (n / 2) + x / 2] = TerrainType(terrainAt(x, z));
	return mapSpec;
}

CGridWorldTest::~CGridWorldTest()
{
	// Runs before the members are destroyed, so unitMoveDef still exists while the units pointing
	// to it are deleted.
	ClearObjects();
}

void CGridWorldTest::ClearObjects()
{
	// Units take themselves off the blocking map as they go, so it stays up until they have.
	for (CSolidObject* object : objects)
		delete object;
	objects.clear();
	SimWorld::Kill();
}

MoveDef CGridWorldTest::MakeMoveDef(const std::string& entry)
{
	LuaParser parser("return " + entry, "", 0);
	EXPECT_TRUE(parser.Execute()) << parser.GetErrorLog();
	return MoveDef(parser.GetRoot());
}

float3 CGridWorldTest::SquarePos(int x, int z)
{
	return {static_cast<float>(x * 8), 0.0f, static_cast<float>(z * 8)};
}

void CGridWorldTest::LoadWorld(const SGridWorldSpec& worldSpec)
{
	ClearObjects();
	spec = worldSpec;
	const int n = spec.mapSize;
	const auto terrainAt = [&](int x, int z) { return At(spec.terrain, x, z, spec.fill); };

	// Each 2 x 2 cell has one terrain type; a drawing that splits one is a mistake in the test.
	for (int z = 0; z < n; z += 2) {
		for (int x = 0; x < n; x += 2) {
			const char c = terrainAt(x, z);
			// This assertion leaves only LoadWorld, before the map is loaded; the calling test
			// goes on.
			const bool uniform = terrainAt(x + 1, z) == c && terrainAt(x, z + 1) == c && terrainAt(x + 1, z + 1) == c;
			ASSERT_TRUE(uniform) << "terrain cell at square (" << x << ", " << z << ") mixes characters";
		}
	}

	LoadMap(GridWorldMapSpec(spec), GridWorldTerrainConfig);

	SSimWorldSpec world;
	world.services = SimServices({ESimService::Globals, ESimService::Map});
	AddWorldServices(world);
	SimWorld::Build(world);
	// Assigned before the loop below, since units keep a pointer to this member. ClearObjects has
	// already deleted the units of an earlier world.
	unitMoveDef = MakeMoveDef("{name = 'gridunit'}");
	for (int z = 0; z < static_cast<int>(spec.blocking.size()); ++z)
		for (int x = 0; x < static_cast<int>(spec.blocking[z].size()); ++x)
			PlaceObject(x, z, spec.blocking[z][x]);
}

void CGridWorldTest::PlaceObject(int x, int z, char kind)
{
	if (kind == 'e') {
		yardmapStatusEffectsMap.SetMaskFlag(x, z, YardmapStatusEffectsMap::STATUS_EXIT_ONLY);
		return;
	}
	if (kind != 'S' && kind != 'i' && kind != 'm')
		return;
	// The move math tells idle from busy and moving units only for real units; anything
	// else standing in the way is a structure.
	CSolidObject* object = nullptr;
	if (kind == 'S') {
		object = new sim_world_test::CPlainSolidObject();
	} else {
		auto* unit = new CUnit();
		// The command AI lives in the unit's own buffer, so it must not be deleted as a separate
		// allocation.
		unit->commandAI = new (unit->caiMemBuffer.data()) CCommandAI();
		unit->beingBuilt = false;
		object = unit;
	}
	objects.push_back(object);
	object->pos = float3(x * 8.0f + 4.0f, 0.0f, z * 8.0f + 4.0f);
	object->xsize = object->footprint.x = 1;
	object->zsize = object->footprint.y = 1;
	// The object is already in the list, so ids start at 1.
	object->id = static_cast<int>(objects.size());
	if (kind != 'S')
		object->moveDef = &unitMoveDef;
	if (kind == 'm')
		object->physicalState |= CSolidObject::PHYS_MOVING;
	groundBlockingObjectMap.AddGroundBlockingObject(object);
}

std::vector<std::string> CGridWorldTest::Draw(const std::vector<int2>& squares, char mark) const
{
	// Later layers win: terrain "....", blocking ".S.." and squares (0, 0) and (1, 0) give "**..".
	std::vector<std::string> rows = spec.terrain;
	for (std::size_t z = 0; z < rows.size() && z < spec.blocking.size(); ++z) {
		for (std::size_t x = 0; x < rows[z].size() && x < spec.blocking[z].size(); ++x) {
			if (spec.blocking[z][x] != '.')
				rows[z][x] = spec.blocking[z][x];
		}
	}
	for (const int2& s : squares) {
		if (s.y >= 0 && s.y < static_cast<int>(rows.size()) && s.x >= 0 && s.x < static_cast<int>(rows[s.y].size()))
			rows[s.y][s.x] = mark;
	}
	return rows;
}
