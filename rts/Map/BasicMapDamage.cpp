/*
 * Turns explosions into craters that are dug into the synced height map a bit per frame. Explosion
 * works out one height delta per corner and stores them in a ring buffer shared by all craters,
 * together with a mean shift for buildings standing in the blast. Update then applies those same
 * deltas on each frame of a crater's life, and after the last one RecalcArea passes the changed
 * rectangle on to features, the smooth mesh, line of sight and pathing. Init has to run before
 * anything else, since it sizes the ring and fills the hardness and profile tables. Serialize
 * carries unfinished craters through a saved game.
 */
#include "Map/BasicMapDamage.h"

#include "Records/Setup/GameSetup.h"
#include "Map/GrassMap.h"
#include "Map/MapIndex.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "System/Exceptions.h"
#include "System/TimeProfiler.h"
#include "System/creg/ISerializer.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {
// One static instance serves every game, which is why Init resets the ring, the crater list and
// both positions instead of relying on fresh members.
CBasicMapDamage basicMapDamage;

uint32_t TimerHash(const char* name)
{
	CTimeProfiler::RegisterTimer(name);
	return TimerNameHash(name);
}
} // namespace

IMapDamage* IMapDamage::InitMapDamage()
{
	const bool disabled = (mapInfo != nullptr && mapInfo->map.notDeformable) || gameSetup->disableMapDamage;
	IMapDamage* handler = disabled ? static_cast<IMapDamage*>(&dummyMapDamage) : &basicMapDamage;
	handler->Init();
	return handler;
}

void CBasicMapDamage::Init()
{
	// Must be set before the TerrainTypeHardnessChanged loop below, which multiplies each type's
	// hardness by it.
	mapHardness = (mapInfo != nullptr) ? mapInfo->map.hardness : 100.0f;

	for (int i = 0; i < ProfileEntries; ++i) {
		const float r = static_cast<float>(i) / 200.0f;
		// Stays 1 up to r = 2/3, then eases down to 0 at r = 1, so the crater's edge meets the
		// ground smoothly.
		const float ring = 0.5f * math::cos(std::max(3.0f * r - 2.0f, 0.0f) * math::PI) + 0.5f;
		// The cosine changes sign near r = 0.56. As base is negative in Explosion, entries inside
		// that distance dig down and those beyond it raise a rim.
		craterProfile[i] = (1.0f - r) * math::cos((r - 0.1f) * (math::PI + 0.3f)) * ring;
	}
	for (int t = 0; t < 256; ++t)
		TerrainTypeHardnessChanged(t);

	// The nine weights add up to 1, so ground of a single type keeps exactly its own hardness in
	// WeightedHardness.
	const float weights[3][3] = {
	    {1 / 16.0f, 1 / 8.0f, 1 / 16.0f}, {1 / 8.0f, 1 / 4.0f, 1 / 8.0f}, {1 / 16.0f, 1 / 8.0f, 1 / 16.0f}};
	std::copy(&weights[0][0], &weights[0][0] + 9, &hardnessWeights[0][0]);

	ringPos = 0;
	firstActive = 0;
	deltaRing.assign(RingSize, 0.0f);
	craters.clear();
	craters.reserve(64);
}

void CBasicMapDamage::TerrainTypeHardnessChanged(int t)
{
	if (t < 0 || t > 255)
		return;
	float h = (mapInfo != nullptr) ? mapInfo->terrainTypes[t].hardness : 1.0f;
	// a hardness that is not above 0.001 (NaN included) would give no or infinite craters
	if (!(h > 0.001f))
		h = 0.001f;
	// The product and its inverse are kept as a pair and must change together: Explosion goes
	// through the hardness, AddCraterBuildings through the inverse. With a type hardness of 1 and
	// a map hardness of 100 they are 100 and 0.01.
	typeHardness[t] = h * mapHardness;
	typeInvHardness[t] = 1.0f / typeHardness[t];
}

void CBasicMapDamage::TerrainTypeSpeedModChanged(int t)
{
	const uint8_t* types = readMap->GetTypeMapSynced();
	for (int hz = 0; hz < mapDims.hmapy; ++hz) {
		for (int hx = 0; hx < mapDims.hmapx; ++hx) {
			// A type map cell covers two by two squares, so cell hx = 3 reports squares 6 to 7.
			if (types[hz * mapDims.hmapx + hx] == t)
				pathManager->TerrainChange(hx * 2, hz * 2, hx * 2 + 1, hz * 2 + 1, 2);
		}
	}
}

float CBasicMapDamage::WeightedHardness(int x, int z) const
{
	const uint8_t* types = readMap->GetTypeMapSynced();
	float sum = 0.0f;
	for (int dz = -1; dz <= 1; ++dz) {
		// Clamping repeats the border cells at the map's edge, so the weights still total 1 there.
		const int row = std::clamp(z / 2 + dz, 0, mapDims.hmapy - 1);
		for (int dx = -1; dx <= 1; ++dx) {
			const int col = std::clamp(x / 2 + dx, 0, mapDims.hmapx - 1);
			sum += hardnessWeights[dz + 1][dx + 1] * typeHardness[types[row * mapDims.hmapx + col]];
		}
	}
	return sum;
}

float CBasicMapDamage::BaseDelta(const float3& pos, float base, float invRadius, int x, int z, float invHardness) const
{
	const float dx = pos.x - static_cast<float>(x * SQUARE_SIZE);
	const float dz = pos.z - static_cast<float>(z * SQUARE_SIZE);
	const float dist = math::sqrt(dx * dx + dz * dz);
	// The cap at 1 keeps the index at 200 or below. Corners of the crater's rectangle that lie
	// outside its circle get entry 200, which is zero, and so do not move.
	const unsigned idx = static_cast<unsigned>(std::min(dist * invRadius, 1.0f) * 200.0f);
	return base * craterProfile[idx] * invHardness;
}

float CBasicMapDamage::DampRepeated(float d, int x, int z)
{
	const int i = z * mapDims.mapxp1 + x;
	// How far the corner already is from the map's original height.
	const float prev = readMap->GetCornerHeightMapSynced()[i] - readMap->GetOriginalHeightMapSynced()[i];
	// Only a change that leads further from the original height is damped; one that leads back
	// passes in full. With the corner 10 below the original, a delta of -1 becomes -1 / (10 / 10 +
	// 1) = -0.5.
	if (prev * d > 0.0f)
		d = d / (std::fabs(prev) / 10.0f + 1.0f);
	return d;
}

void CBasicMapDamage::Explosion(const float3& pos, float strength, float radius, float& maxHeightChange)
{
	// NaN fails every comparison below, so such explosions are ignored too
	if (!pos.IsInMap() || !(strength >= 10.0f) || !(radius >= 8.0f))
		return;

	QueuedCrater& crater = craters.emplace_back();
	crater.pos = pos;
	crater.strength = strength;
	crater.radius = radius;
	crater.ttl = CraterFrames;
	crater.ringStart = ringPos;
	// Corner bounds are inclusive and held off the map's outermost corners; 0.125 converts world
	// units to squares of 8.
	crater.x1 = MapIndex::FromFloat((pos.x - radius) * 0.125f, 1, mapDims.mapxm1);
	crater.x2 = MapIndex::FromFloat((pos.x + radius) * 0.125f, 1, mapDims.mapxm1);
	crater.z1 = MapIndex::FromFloat((pos.z - radius) * 0.125f, 1, mapDims.mapym1);
	crater.z2 = MapIndex::FromFloat((pos.z + radius) * 0.125f, 1, mapDims.mapym1);

	const float base = -3.0f * math::pow(strength, 0.6f);
	const float invRadius = 1.0f / radius;
	float minDelta = FLT_MAX;
	float maxDelta = -FLT_MAX;

	for (int z = crater.z1; z <= crater.z2; ++z) {
		for (int x = crater.x1; x <= crater.x2; ++x) {
			float d = 0.0f;
			// Corners under an object that blocks height changes keep a zero delta here; buildings
			// get a level shift from AddCraterBuildings instead.
			const CSolidObject* blocker = groundBlockingObjectMap.GroundBlocked(x, z);
			if (blocker == nullptr || !blocker->blockHeightChanges) {
				d = BaseDelta(pos, base, invRadius, x, z, 1.0f / WeightedHardness(x, z));
				d = DampRepeated(d, x, z);
				// d is the change for one frame, not the crater's final depth.
				if (d < -0.3f && strength > 200.0f)
					grassMap.RemoveGrass(float3(x * SQUARE_SIZE, 0.0f, z * SQUARE_SIZE));
				minDelta = std::min(minDelta, d);
				maxDelta = std::max(maxDelta, d);
			}
			// Blocked corners take a slot too. Readers find a delta purely by its place in row
			// order, so leaving one out would shift all the later ones.
			deltaRing[ringPos] = d;
			ringPos = (ringPos + 1) % RingSize;
		}
	}

	// The spread between the most raised and most lowered corner over the whole life: with deltas
	// from -2 to 0.5 and 10 frames, 25.
	maxHeightChange = static_cast<float>(crater.ttl) * (maxDelta - minDelta);
	AddCraterBuildings(crater, base, invRadius);
}

void CBasicMapDamage::AddCraterBuildings(QueuedCrater& crater, float base, float invRadius)
{
	QuadFieldQuery query;
	quadField.GetUnitsExact(query, crater.pos, crater.radius, true);
	const uint8_t* types = readMap->GetTypeMapSynced();

	for (const CUnit* unit : *query.units) {
		if (!unit->blockHeightChanges || (unit->physicalState & CSolidObject::PSTATE_BIT_BLOCKING) == 0 ||
		    unit->zsize <= 0)
			continue;

		// Footprint bounds exclude tx2 and tz2, unlike the crater's own. The y of mapPos is the
		// map's z axis.
		const int tx1 = std::clamp(unit->mapPos.x, 0, mapDims.mapx);
		const int tx2 = std::clamp(unit->mapPos.x + unit->xsize, 0, mapDims.mapx);
		const int tz1 = std::clamp(unit->mapPos.y, 0, mapDims.mapy);
		const int tz2 = std::clamp(unit->mapPos.y + unit->zsize, 0, mapDims.mapy);
		float sum = 0.0f;
		for (int z = tz1; z < tz2; ++z) {
			for (int x = tx1; x < tx2; ++x) {
				const float inv = typeInvHardness[types[(z / 2) * mapDims.hmapx + (x / 2)]];
				sum += DampRepeated(BaseDelta(crater.pos, base, invRadius, x, z, inv), x, z);
			}
		}
		if (sum == 0.0f)
			continue;
		// The mean over the footprint, so the ground under the building moves as one level piece
		// and the building moves with it.
		crater.buildings.push_back({unit->id, sum / static_cast<float>(unit->xsize * unit->zsize), tx1, tx2, tz1, tz2});
	}
}

float CBasicMapDamage::GetCraterDelta(const QueuedCrater& c, int x, int z) const
{
	// Row-major place within the crater. For x1 = 10, x2 = 14 and z1 = 20, corner (12, 21) is 1 *
	// 5 + 2 = 7.
	const uint32_t k = static_cast<uint32_t>((z - c.z1) * (c.x2 - c.x1 + 1) + (x - c.x1));
	return deltaRing[(c.ringStart + k) % RingSize];
}

void CBasicMapDamage::Update()
{
	static const uint32_t timerHash = TimerHash("Sim::BasicMapDamage");
	const ScopedTimer timer(timerHash);

	const int w = mapDims.mapxp1;
	for (size_t ci = firstActive; ci < craters.size(); ++ci) {
		QueuedCrater& crater = craters[ci];
		// Finished craters can remain in the list behind firstActive's successors, and their ttl
		// goes on falling below zero. The test for 0 further down is therefore met once per
		// crater.
		if (crater.ttl-- <= 0)
			continue;

		// Walks the corners in the order Explosion stored them; another order would apply deltas
		// to the wrong places.
		uint32_t k = crater.ringStart;
		for (int z = crater.z1; z <= crater.z2; ++z) {
			for (int x = crater.x1; x <= crater.x2; ++x) {
				readMap->AddCornerHeightSynced(z * w + x, deltaRing[k]);
				k = (k + 1) % RingSize;
			}
		}
		for (const CraterBuilding& b : crater.buildings) {
			CUnit* unit = unitHandler->GetUnit(b.unitId);
			// A building that died while the crater was still digging is dropped, and its
			// footprint stops moving.
			if (unit == nullptr)
				continue;
			for (int z = b.tz1; z < b.tz2; ++z)
				for (int x = b.tx1; x < b.tx2; ++x)
					readMap->AddCornerHeightSynced(z * w + x, b.heightDelta);
			unit->Move(float3(0.0f, b.heightDelta, 0.0f), true);
		}
		// The costly refresh waits for the last frame. The rectangle grows by one because moving a
		// corner also alters the squares beside it.
		if (crater.ttl == 0)
			RecalcArea(crater.x1 - 1, crater.x2 + 1, crater.z1 - 1, crater.z2 + 1);
	}

	while (firstActive < craters.size() && craters[firstActive].ttl <= 0)
		++firstActive;
	// Entries are freed only once all craters are done, so indices stay put while any is active.
	if (firstActive == craters.size()) {
		craters.clear();
		firstActive = 0;
	}
}

void CBasicMapDamage::RecalcArea(int x1, int x2, int z1, int z2)
{
	if (!readMap->IsHeightMapUpdated())
		return;

	x1 = std::max(x1, 0);
	x2 = std::min(std::max(x2, x1), mapDims.mapx);
	z1 = std::max(z1, 0);
	z2 = std::min(std::max(z2, z1), mapDims.mapy);
	if (int64_t(x2 - x1) * int64_t(z2 - z1) <= 0)
		return;

	// The height map is brought up to date first, ahead of the systems below that are told of the
	// same rectangle.
	readMap->UpdateHeightMapSynced({x1, z1, x2, z2});
	featureHandler->TerrainChanged(x1, z1, x2, z2);
	smoothGround.MapChanged(x1, z1, x2, z2);
	{
		static const uint32_t timerHash = TimerHash("Sim::BasicMapDamage::Los");
		const ScopedTimer timer(timerHash);
		MapDamageHooks().losTerrainChanged({x1, z1, x2, z2});
	}
	{
		static const uint32_t timerHash = TimerHash("Sim::BasicMapDamage::Path");
		const ScopedTimer timer(timerHash);
		pathManager->TerrainChange(x1, z1, x2, z2, 0);
	}
}

namespace {
[[noreturn]] void DamagedCraters(const std::string& what)
{
	throw content_error("saved game: the craters are damaged: " + what);
}

void SerializeFloat(creg::ISerializer* s, float& f)
{
	s->Serialize(&f, sizeof(f));
}

template <typename T> void SerializeInt(creg::ISerializer* s, T& v)
{
	s->SerializeInt(&v, sizeof(v));
}

/// A corner range inside the map, first bound not past the last.
bool IsCornerRange(int a, int b, int last)
{
	return a >= 0 && a <= b && b <= last;
}
} // namespace

void CBasicMapDamage::Serialize(creg::ISerializer* s)
{
	// A crater digs for ten frames: one saved half way goes on digging in the loaded game.
	const bool reading = !s->IsWriting();
	// Reading and writing run through the same calls, so the order of the fields is the save
	// format. Init must already have sized deltaRing, as loading only refills it.
	SerializeFloat(s, mapHardness);
	for (size_t t = 0; t < typeHardness.size(); ++t) {
		SerializeFloat(s, typeHardness[t]);
		SerializeFloat(s, typeInvHardness[t]);
	}
	// Craters before firstActive are finished and left out; when reading, this count is
	// overwritten by the saved one.
	uint32_t count = static_cast<uint32_t>(craters.size() - firstActive);
	SerializeInt(s, count);
	if (reading) {
		s->CheckElementCount(count);
		craters.clear();
		craters.resize(count);
		firstActive = 0;
		std::fill(deltaRing.begin(), deltaRing.end(), 0.0f);
	}
	for (uint32_t c = 0; c < count; ++c) {
		QueuedCrater& crater = craters[firstActive + c];
		SerializeFloat(s, crater.pos.x);
		SerializeFloat(s, crater.pos.y);
		SerializeFloat(s, crater.pos.z);
		SerializeFloat(s, crater.strength);
		SerializeFloat(s, crater.radius);
		for (int* v : {&crater.ttl, &crater.x1, &crater.x2, &crater.z1, &crater.z2})
			SerializeInt(s, *v);
		SerializeInt(s, crater.ringStart);
		// The bounds are checked before they are used to compute the corner count and ring slots.
		// A ttl of zero or less is accepted, as Update just skips such a crater.
		if (reading && (crater.ttl > CraterFrames || !IsCornerRange(crater.x1, crater.x2, mapDims.mapx) ||
		                !IsCornerRange(crater.z1, crater.z2, mapDims.mapy) || crater.ringStart >= RingSize))
			DamagedCraters("crater " + std::to_string(c));
		// Computed in 64 bits so that a large rectangle cannot wrap round and pass the size check.
		const uint64_t corners = uint64_t(crater.x2 - crater.x1 + 1) * uint64_t(crater.z2 - crater.z1 + 1);
		if (corners > RingSize)
			DamagedCraters("crater " + std::to_string(c) + " of " + std::to_string(corners) + " corners");
		// Deltas return to the slots they came from, so the saved ringStart and ringPos stay
		// valid.
		for (uint64_t k = 0; k < corners; ++k)
			SerializeFloat(s, deltaRing[(crater.ringStart + k) % RingSize]);

		uint32_t buildings = static_cast<uint32_t>(crater.buildings.size());
		SerializeInt(s, buildings);
		if (reading) {
			s->CheckElementCount(buildings);
			crater.buildings.resize(buildings);
		}
		for (CraterBuilding& b : crater.buildings) {
			SerializeInt(s, b.unitId);
			SerializeFloat(s, b.heightDelta);
			for (int* v : {&b.tx1, &b.tx2, &b.tz1, &b.tz2})
				SerializeInt(s, *v);
			// Update indexes the height map with these bounds directly, without clamping them
			// again.
			if (reading && (!IsCornerRange(b.tx1, b.tx2, mapDims.mapx) || !IsCornerRange(b.tz1, b.tz2, mapDims.mapy)))
				DamagedCraters("a building under crater " + std::to_string(c));
		}
	}
	SerializeInt(s, ringPos);
	if (reading && ringPos >= RingSize)
		DamagedCraters("ring position " + std::to_string(ringPos));
}
