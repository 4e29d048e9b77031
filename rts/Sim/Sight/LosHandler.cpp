#include "Sim/Sight/LosHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>

CR_BIND(CLosHandler)
CR_REG_METADATA(CLosHandler, (CR_IGNORED(autoLinkEvents), CR_IGNORED(autoLinkedEvents),
                              CLosHandler::RegisterEventClientTail(cregClass), CR_MEMBER(globalLOS), CR_IGNORED(los),
                              CR_IGNORED(airLos), CR_IGNORED(radar), CR_IGNORED(sonar), CR_IGNORED(seismic),
                              CR_IGNORED(jammer), CR_IGNORED(sonarJammer), CR_MEMBER(baseRadarErrorSize),
                              CR_MEMBER(baseRadarErrorMult), CR_MEMBER(radarErrorSizes), CR_IGNORED(losTypes)))

std::atomic<unsigned> ILosType::cacheHits{1};
std::atomic<unsigned> ILosType::cacheFails{1};
std::atomic<unsigned> ILosType::cacheRefs{1};

namespace {
alignas(CLosHandler) std::byte losHandlerMem[sizeof(CLosHandler)];

uint32_t Hash32(const void* data, size_t bytes, uint64_t seed)
{
	return static_cast<uint32_t>(XXH3_64bits_withSeed(data, bytes, seed));
}

/// trunc(v) for the cell arithmetic; values far outside any map stop at +-2^30.
int TruncCell(float v)
{
	constexpr float Limit = 1073741824.0f;
	if (!(v > -Limit))
		return -(1 << 30);
	if (v >= Limit)
		return 1 << 30;
	return static_cast<int>(v);
}

int SensorRadius(const CUnit* unit, ILosType::LosType type)
{
	switch (type) {
	case ILosType::LOS_TYPE_LOS:
		return unit->losRadius;
	case ILosType::LOS_TYPE_AIRLOS:
		return unit->airLosRadius;
	case ILosType::LOS_TYPE_RADAR:
		return unit->radarRadius;
	case ILosType::LOS_TYPE_SONAR:
		return unit->sonarRadius;
	case ILosType::LOS_TYPE_JAMMER:
		return unit->jammerRadius;
	case ILosType::LOS_TYPE_SEISMIC:
		return unit->seismicRadius;
	case ILosType::LOS_TYPE_SONAR_JAMMER:
		return unit->sonarJamRadius;
	default:
		return 0;
	}
}

bool IsSightType(ILosType::LosType type)
{
	return type == ILosType::LOS_TYPE_LOS || type == ILosType::LOS_TYPE_AIRLOS;
}

bool IsJammerType(ILosType::LosType type)
{
	return type == ILosType::LOS_TYPE_JAMMER || type == ILosType::LOS_TYPE_SONAR_JAMMER;
}

/// Units ahead of the one being updated whose lines are asked for, and the nearer distance
/// at which their sight instance (read through the slot those lines hold) is asked for.
constexpr size_t UnitPrefetchDistance = 8;
constexpr size_t InstancePrefetchDistance = 4;

/// Asks for the lines of a unit that the sensor passes read: its state flags, sensor radii,
/// instance slots and position lie far apart in the unit, and each pass would otherwise
/// wait on every one of them in turn.
void PrefetchUnitLines(const CUnit* unit)
{
	__builtin_prefetch(&unit->isDead);
	__builtin_prefetch(&unit->beingBuilt);
	__builtin_prefetch(&unit->stunned);
	__builtin_prefetch(&unit->los.front());
	__builtin_prefetch(&unit->los.back());
	__builtin_prefetch(&unit->losRadius);
	__builtin_prefetch(&unit->seismicRadius);
	__builtin_prefetch(&unit->allyteam);
	__builtin_prefetch(&unit->midPos);
}

/// Calls f on every unit in order, with the lines it reads asked for a few units ahead.
template <typename F> void ForEachUnitAhead(const std::vector<CUnit*>& units, int losType, F&& f)
{
	const size_t n = units.size();
	for (size_t i = 0; i < n; ++i) {
		if (i + UnitPrefetchDistance < n)
			PrefetchUnitLines(units[i + UnitPrefetchDistance]);
		if (i + InstancePrefetchDistance < n) {
			const SLosInstance* instance = units[i + InstancePrefetchDistance]->los[losType];
			if (instance != nullptr)
				__builtin_prefetch(instance);
		}
		f(units[i]);
	}
}

/// Whether two sensors' raycasts are the same: the same cell, radius and eye height (the ally
/// team does not enter a cast).
bool IsSameCast(const SLosInstance* a, const SLosInstance* b)
{
	return a->basePos == b->basePos && a->radius == b->radius &&
	       std::bit_cast<uint32_t>(a->baseHeight) == std::bit_cast<uint32_t>(b->baseHeight);
}

uint64_t CastKey(const SLosInstance* instance)
{
	const int32_t fields[4] = {instance->basePos.x, instance->basePos.y, instance->radius,
	                           std::bit_cast<int32_t>(instance->baseHeight)};
	return XXH3_64bits(fields, sizeof(fields));
}

} // namespace

// ILosType

void ILosType::Init(int mip, LosType losType, const std::array<bool, 255>* globalSight)
{
	mipLevel = mip;
	// mip levels up to 30 are allowed for air sight: keep the cell edge within an int
	mipDiv = (mip < 28) ? (8 << mip) : (1 << 30);
	invMipDiv = std::ldexp(1.0f, -(mip + 3));
	size = int2(std::max(mapDims.mapx >> std::min(mip, 30), 1), std::max(mapDims.mapy >> std::min(mip, 30), 1));
	type = losType;
	algoType = ((type & ~2) == 0) ? LOS_ALGO_RAYCAST : LOS_ALGO_CIRCLE;
	globalLOS = globalSight;

	const int64_t diagonalSq = int64_t(size.x) * size.x + int64_t(size.y) * size.y;
	raycastRadiusLimit = std::min<int>(MaxRaycastRadius, static_cast<int>(std::sqrt(double(diagonalSq))) + 1);

	freeIDs.reserve(4096);
	const float* centerHeights = (readMap != nullptr) ? readMap->GetCenterHeightMapSynced() : nullptr;
	const float* mipHeights =
	    (readMap != nullptr && mip < CReadMap::NumMipLevels) ? readMap->GetMIPHeightMapSynced(mip) : nullptr;
	losMaps.resize(std::max(teamHandler.AllyTeamCount(), 0));
	for (CLosMap& m : losMaps)
		m.Init(int2(mapDims.mapx, mapDims.mapy), std::min(mip, 30), centerHeights, mipHeights, type == LOS_TYPE_LOS);
}

void ILosType::ClearInstances()
{
	instanceHash.Clear();
	castOfKey.clear();
	instances.clear();
	freeIDs.clear();
	delayQueue.clear();
	recalcQueue.clear();
	losUpdate.clear();
	losCache.ForgetAll();
}

void ILosType::Kill()
{
	ClearInstances();
	losRemove.clear();
	losAdd.clear();
	losDeleted.clear();
	losRaycast.clear();
	size = int2(0, 0);
}

SLosInstance* ILosType::CreateInstance()
{
	if (!freeIDs.empty()) {
		SLosInstance* instance = &instances[freeIDs.back()];
		freeIDs.pop_back();
		return instance;
	}
	SLosInstance& instance = instances.emplace_back();
	instance.id = static_cast<int>(instances.size()) - 1;
	return &instance;
}

void ILosType::RefInstance(SLosInstance* instance)
{
	if (instance->refCount++ != 0)
		return;
	if (instance->isCache) {
		if (IsRaycast())
			++cacheRefs;
		losCache.Erase(instance);
		instance->isCache = false;
	}
	if (!instance->isQueuedForUpdate) {
		instance->isQueuedForUpdate = true;
		losUpdate.push_back(instance);
	}
	instance->status |= SLosInstance::STATUS_REACTIVATE;
}

void ILosType::UnrefInstance(SLosInstance* instance)
{
	if (--instance->refCount > 0)
		return;
	if (!instance->isQueuedForUpdate) {
		instance->isQueuedForUpdate = true;
		losUpdate.push_back(instance);
	}
	instance->status |= SLosInstance::STATUS_REMOVE;
}

void ILosType::DropCast(const SLosInstance* instance)
{
	const auto it = castOfKey.find(CastKey(instance));
	if (it != castOfKey.end() && it->second == instance)
		castOfKey.erase(it);
}

void ILosType::DeleteInstance(SLosInstance* instance)
{
	if (IsRaycast())
		DropCast(instance);
	losCache.Erase(instance);
	instanceHash.Remove(instance);
	if (instance->isQueuedForRecalc) {
		// Its entry is passed over when due: a search per deletion grows with the queue,
		// which a crater fills with every sensor near it.
		++instance->recalcTicket;
		instance->isQueuedForRecalc = false;
	}
	instance->squares.clear();
	freeIDs.push_back(instance->id);
}

void ILosType::Release(SLosInstance*& slot)
{
	if (slot == nullptr)
		return;
	UnrefInstance(slot);
	slot = nullptr;
}

float ILosType::GetRadius(const CUnit* unit) const
{
	const int worldRadius = std::clamp(SensorRadius(unit, type), 0, MaxSensorRadius);
	int cells = (worldRadius / SQUARE_SIZE) >> mipLevel;
	if (IsRaycast())
		cells = std::min(cells, raycastRadiusLimit);
	return static_cast<float>(cells);
}

float ILosType::GetHeight(const CUnit* unit) const
{
	if (!IsRaycast())
		return 0.0f;
	float emit = 0.0f;
	if (unit->unitDef != nullptr)
		emit = (type == LOS_TYPE_LOS) ? unit->unitDef->sightEmitHeight : unit->unitDef->radarEmitHeight;
	const float v = std::clamp(unit->midPos.y + emit, 0.0f, 1e9f);
	const int step = 4 << mipLevel;
	// v is never negative, so the quotient is a shift while the step stays within an int
	const int steps = (mipLevel < 29) ? (static_cast<int>(v) >> (mipLevel + 2)) : static_cast<int>(v) / step;
	return (static_cast<float>(steps) + 0.5f) * static_cast<float>(step);
}

void ILosType::UpdateUnit(CUnit* unit)
{
	if (unit->isDead || unit->beingBuilt)
		return;
	SLosInstance*& slot = unit->los[type];
	if (unit->allyteam < 0 || size_t(unit->allyteam) >= losMaps.size()) {
		Release(slot);
		return;
	}
	if (!IsSightType(type) && (!unit->activated || unit->stunned)) {
		Release(slot);
		return;
	}
	if (IsSightType(type) && globalLOS != nullptr && (*globalLOS)[unit->allyteam])
		return;

	const float radius = GetRadius(unit);
	if (radius <= 0.0f) {
		Release(slot);
		return;
	}
	const float eye = GetHeight(unit);
	const int allyteam = (IsJammerType(type) && !modInfo.separateJammers) ? 0 : unit->allyteam;

	const int2 basePos(TruncCell(unit->midPos.x * invMipDiv), TruncCell(unit->midPos.z * invMipDiv));
	const auto same = [&](const SLosInstance* i) {
		return i->basePos == basePos && i->baseHeight == eye && static_cast<float>(i->radius) == radius &&
		       i->allyteam == allyteam;
	};
	if (slot != nullptr) {
		if (same(slot))
			return;
		Release(slot);
	}

	const uint32_t h1 = Hash32(&allyteam, sizeof(allyteam), 0);
	const int32_t cell[2] = {basePos.x, basePos.y};
	const uint32_t h2 = Hash32(cell, sizeof(cell), h1);
	const uint32_t key = Hash32(&radius, sizeof(radius), h2);

	std::vector<SLosInstance*>& list = instanceHash.ListFor(key);
	for (SLosInstance* candidate : list) {
		if (!same(candidate))
			continue;
		if (IsRaycast())
			++cacheHits;
		slot = candidate;
		RefInstance(candidate);
		return;
	}

	if (IsRaycast())
		++cacheFails;
	SLosInstance* instance = CreateInstance();
	instance->isCache = false;
	instance->isQueuedForRecalc = false;
	instance->allyteam = allyteam;
	instance->radius = static_cast<int>(radius);
	instance->refCount = 1;
	instance->basePos = basePos;
	instance->hashNum = key;
	instance->status = 0;
	instance->baseHeight = eye;
	slot = instance;
	list.push_back(instance);
	instance->isQueuedForUpdate = true;
	losUpdate.push_back(instance);
	instance->status |= SLosInstance::STATUS_NEW;
}

void ILosType::Stamp(SLosInstance* instance, int amount)
{
	CLosMap& map = losMaps[instance->allyteam];
	if (IsRaycast())
		map.AddRaycast(instance, amount);
	else
		map.AddCircle(instance, amount);
}

void ILosType::StampAll(const std::vector<SLosInstance*>& list, int amount)
{
	// Few stamps cost less than handing out work. Otherwise each row band applies
	// every stamp of the list in list order, so each counter sees the additions in the
	// same order whatever the thread count; cells that became seen are reported
	// afterwards from this task only.
	const int bands = std::min(size.y, 2 * ThreadPool::GetNumThreads());
	if (list.size() < MinParallelStamps || bands < 2 || !ThreadPool::HasThreads()) {
		for (SLosInstance* instance : list)
			Stamp(instance, amount);
		return;
	}
	seenPerBand.resize(bands);
	for_mt(0, bands, [&](int b) {
		const int y1 = int(int64_t(size.y) * b / bands);
		const int y2 = int(int64_t(size.y) * (b + 1) / bands);
		std::vector<std::pair<int, int>>& seen = seenPerBand[b];
		seen.clear();
		std::vector<int> cells;
		for (const SLosInstance* instance : list) {
			CLosMap& map = losMaps[instance->allyteam];
			if (!IsRaycast()) {
				map.AddCircleRows(instance, amount, y1, y2);
				continue;
			}
			cells.clear();
			map.AddRaycastRows(instance, amount, y1, y2, cells);
			for (const int cell : cells)
				seen.emplace_back(instance->allyteam, cell);
		}
	});
	for (const std::vector<std::pair<int, int>>& seen : seenPerBand)
		for (const auto& [allyTeam, cell] : seen)
			losMaps[allyTeam].ReportSeen(allyTeam, cell);
}

void ILosType::Update()
{
	const int frameNum = gs->frameNum;
	while (!delayQueue.empty() && delayQueue.front().timeoutTime < frameNum) {
		UnrefInstance(delayQueue.front().instance);
		delayQueue.pop_front();
	}
	while (!recalcQueue.empty() && recalcQueue.front().timeoutTime < frameNum) {
		const DelayedInstance due = recalcQueue.front();
		recalcQueue.pop_front();
		SLosInstance* instance = due.instance;
		if (due.ticket != instance->recalcTicket)
			continue;
		instance->isQueuedForRecalc = false;
		if (!instance->isQueuedForUpdate) {
			instance->isQueuedForUpdate = true;
			losUpdate.push_back(instance);
		}
	}
	if (losUpdate.empty())
		return;

	losRemove.clear();
	losAdd.clear();
	losDeleted.clear();
	losRaycast.clear();
	for (SLosInstance* instance : losUpdate) {
		uint32_t s = instance->status;
		constexpr uint32_t Toggled = SLosInstance::STATUS_REACTIVATE | SLosInstance::STATUS_REMOVE;
		if ((s & Toggled) == Toggled) {
			s &= ~Toggled;
			instance->status &= ~Toggled;
		}
		instance->isQueuedForUpdate = false;
		if ((s & SLosInstance::STATUS_NEW) != 0) {
			if (IsRaycast())
				losRaycast.push_back(instance);
			losAdd.push_back(instance);
			instance->status = 0;
		} else if ((s & SLosInstance::STATUS_REMOVE) != 0) {
			losRemove.push_back(instance);
			losDeleted.push_back(instance);
			instance->status &= SLosInstance::STATUS_RECALC;
		} else if ((s & SLosInstance::STATUS_REACTIVATE) != 0) {
			losAdd.push_back(instance);
			instance->status = 0;
		} else if ((s & SLosInstance::STATUS_RECALC) != 0) {
			losRemove.push_back(instance);
			if (IsRaycast())
				losRaycast.push_back(instance);
			losAdd.push_back(instance);
			instance->status = 0;
		} else {
			instance->status = 0;
		}
	}

	StampAll(losRemove, -1);
	if (IsRaycast()) {
		// Equal sensors cast once: the first in list order casts and the later ones, of any ally
		// team, copy its runs. A holder from an earlier update is never stale: the table
		// empties on every terrain change.
		casts.clear();
		copies.clear();
		for (SLosInstance* instance : losRaycast) {
			const auto [it, inserted] = castOfKey.insert(CastKey(instance), instance);
			if (!inserted && it->second != instance && IsSameCast(it->second, instance)) {
				copies.emplace_back(instance, it->second);
				continue;
			}
			// a key shared by another cast: the newer one holds it
			it->second = instance;
			casts.push_back(instance);
		}
		// Neighbours in the list cast as a pair, and only two casts of one radius walk their
		// rays together: the list goes by radius, in list order within one. Each cast writes
		// its own runs alone, so the order is seen nowhere else.
		std::stable_sort(casts.begin(), casts.end(),
		                 [](const SLosInstance* a, const SLosInstance* b) { return a->radius < b->radius; });
		for_mt(0, static_cast<int>((casts.size() + 1) / 2), [this](int k) {
			SLosInstance* a = casts[2 * size_t(k)];
			a->squares.clear();
			if (2 * size_t(k) + 1 == casts.size()) {
				losMaps[a->allyteam].PrepareRaycast(a);
				return;
			}
			SLosInstance* b = casts[2 * size_t(k) + 1];
			b->squares.clear();
			CLosMap::PrepareRaycastPair(losMaps[a->allyteam], a, losMaps[b->allyteam], b);
		});
		for (const auto& [instance, from] : copies)
			instance->squares = from->squares;
	}
	StampAll(losAdd, +1);

	if (IsRaycast()) {
		while (!losCache.empty() && losCache.size() + losDeleted.size() > MaxCachedInstances) {
			SLosInstance* oldest = losCache.front();
			losCache.pop_front();
			oldest->isCache = false;
			DeleteInstance(oldest);
		}
		for (SLosInstance* instance : losDeleted) {
			if ((instance->status & SLosInstance::STATUS_RECALC) != 0) {
				DeleteInstance(instance);
				continue;
			}
			instance->isCache = true;
			losCache.push_back(instance);
		}
	} else {
		for (SLosInstance* instance : losDeleted)
			DeleteInstance(instance);
	}
	losUpdate.clear();
}

bool ILosType::IsAffected(const SLosInstance* instance, const SRectangle& rect) const
{
	// Measured from the centre of the sensor's cell, with a reach of one cell more than the
	// radius: the disc's cells stretch half a cell beyond the centre on every side (and a little
	// more on the diagonals). Measuring from the cell's lower corner missed changes in the last
	// cell on the +x and +z sides, whose sight then stayed stale until the sensor moved.
	// 64-bit: a radius near the clamp times a large cell edge passes 2^31 when squared.
	const int64_t r = (int64_t(instance->radius) + 1) * mipDiv;
	const int64_t half = mipDiv / 2;
	const int64_t dx = std::abs((int64_t(instance->basePos.x) * mipDiv + half) - int64_t(rect.x1 + rect.x2) * 4) -
	                   int64_t(rect.x2 - rect.x1) * 4;
	const int64_t dy = std::abs((int64_t(instance->basePos.y) * mipDiv + half) - int64_t(rect.y1 + rect.y2) * 4) -
	                   int64_t(rect.y2 - rect.y1) * 4;
	if (r < dx || r < dy)
		return false;
	return dx <= 0 || dy <= 0 || dx * dx + dy * dy <= r * r;
}

void ILosType::UpdateHeightMapSynced(SRectangle rect)
{
	if (!IsRaycast())
		return;
	// casts made before the change may read what it changed
	castOfKey.clear();

	std::vector<SLosInstance*> stale;
	for (SLosInstance* instance : losCache) {
		if (instance->refCount <= 0 && IsAffected(instance, rect))
			stale.push_back(instance);
	}
	for (SLosInstance* instance : stale) {
		losCache.Erase(instance);
		instance->isCache = false;
		DeleteInstance(instance);
	}

	const int dueFrame = gs->frameNum + RecalcDelayFrames;
	const auto due = [this, &rect](const SLosInstance* instance) {
		return (instance->status & SLosInstance::STATUS_RECALC) == 0 && IsAffected(instance, rect);
	};
	instanceHash.ForEachInKeyOrder(due, [this, dueFrame](SLosInstance* instance) {
		if (!instance->isQueuedForRecalc && !instance->isQueuedForUpdate) {
			instance->isQueuedForRecalc = true;
			recalcQueue.push_back({instance, dueFrame, ++instance->recalcTicket});
		}
		instance->status |= SLosInstance::STATUS_RECALC;
	});
}

int2 ILosType::PosToCell(const float3& pos) const
{
	const auto clampCell = [](float v, int n) {
		if (!(v > 0.0f))
			return 0;
		if (v >= static_cast<float>(n))
			return n - 1;
		return std::min(n - 1, static_cast<int>(v));
	};
	return int2(clampCell(pos.x * invMipDiv, size.x), clampCell(pos.z * invMipDiv, size.y));
}

bool ILosType::IsSeen(const float3& pos, int allyTeam) const
{
	if (allyTeam < 0 || size_t(allyTeam) >= losMaps.size() || size.x <= 0 || size.y <= 0)
		return false;
	const int2 c = PosToCell(pos);
	return losMaps[allyTeam].At(c.x, c.y) != 0;
}

namespace {
[[noreturn]] void DamagedSensors(const std::string& what)
{
	throw content_error("the saved sensors are damaged: " + what);
}

/// Whether a read cast stamps only its own ally team's raster, row by row: runs in order of
/// their first cells, apart, each within one row (or the one empty run of a cast that saw nothing).
bool RunsFitRaster(const SLosInstance& in, const std::vector<CLosMap>& maps)
{
	const std::vector<SLosRun>& runs = in.squares;
	if (runs.empty() || (runs.size() == 1 && runs[0] == SLosInstance::EMPTY_RLE))
		return true;
	if (in.allyteam < 0)
		return false;
	const CLosMap& map = maps[static_cast<std::size_t>(in.allyteam)];
	const std::int64_t cells = static_cast<std::int64_t>(map.losmap.size());
	const std::int64_t width = map.size.x;
	std::int64_t end = 0;
	for (const SLosRun& run : runs) {
		const std::int64_t first = run.start;
		const std::int64_t last = first + std::int64_t(run.count) - 1;
		if (run.count <= 0 || first < end || last >= cells || width <= 0 || first / width != last / width)
			return false;
		end = last + 1;
	}
	return true;
}

template <typename T> void SerializeVector(creg::ISerializer* s, std::vector<T>& v)
{
	const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<T>>::Get();
	type->Serialize(s, &v);
}

void SerializeBool(creg::ISerializer* s, bool& b)
{
	std::uint8_t v = b ? 1 : 0;
	s->SerializeInt(&v, sizeof(v));
	b = (v != 0);
}
} // namespace

void ILosType::Serialize(creg::ISerializer* s)
{
	const bool reading = !s->IsWriting();
	std::int32_t count = static_cast<std::int32_t>(instances.size());
	s->SerializeInt(&count, sizeof(count));
	if (reading) {
		// one instance per unit, as many kept for units that died or moved on, and the cache
		const std::int64_t bound =
		    2 * std::int64_t(std::max((unitHandler != nullptr) ? unitHandler->MaxUnits() : 0, 1)) + 65536 + std::int64_t(MaxCachedInstances);
		if (count < 0 || count > bound)
			DamagedSensors(std::to_string(count) + " instances");
		ClearInstances();
		instances.resize(static_cast<std::size_t>(count));
	}
	const auto anyId = [&](std::int32_t id) -> SLosInstance* {
		if (id < 0 || id >= count)
			DamagedSensors("instance " + std::to_string(id) + " of " + std::to_string(count));
		return &instances[static_cast<std::size_t>(id)];
	};
	// what the table, the queues and the units hold is stamped into its ally team's raster
	const auto byId = [&](std::int32_t id) -> SLosInstance* {
		SLosInstance* in = anyId(id);
		if (in->allyteam < 0)
			DamagedSensors("instance " + std::to_string(id) + " is in use without an ally team");
		return in;
	};
	std::vector<std::int32_t> runs;
	for (std::int32_t i = 0; i < count; ++i) {
		SLosInstance& in = instances[static_cast<std::size_t>(i)];
		in.id = i;
		s->SerializeInt(&in.allyteam, sizeof(in.allyteam));
		s->SerializeInt(&in.radius, sizeof(in.radius));
		s->SerializeInt(&in.basePos.x, sizeof(in.basePos.x));
		s->SerializeInt(&in.basePos.y, sizeof(in.basePos.y));
		s->Serialize(&in.baseHeight, sizeof(in.baseHeight));
		s->SerializeInt(&in.refCount, sizeof(in.refCount));
		s->SerializeInt(&in.hashNum, sizeof(in.hashNum));
		s->SerializeInt(&in.status, sizeof(in.status));
		SerializeBool(s, in.isCache);
		SerializeBool(s, in.isQueuedForUpdate);
		SerializeBool(s, in.isQueuedForRecalc);
		runs.clear();
		for (const SLosRun& run : in.squares) {
			runs.push_back(run.start);
			runs.push_back(run.count);
		}
		SerializeVector(s, runs);
		if (!reading)
			continue;
		if (in.allyteam < -1 || in.allyteam >= static_cast<int>(losMaps.size()) || in.radius < -1 ||
		    in.radius > MaxRaycastRadius + MaxSensorRadius || in.refCount < 0 || (runs.size() % 2) != 0)
			DamagedSensors("instance " + std::to_string(i));
		in.squares.resize(runs.size() / 2);
		for (std::size_t r = 0; r < in.squares.size(); ++r)
			in.squares[r] = {runs[2 * r], runs[2 * r + 1]};
		if (!RunsFitRaster(in, losMaps))
			DamagedSensors("the cast of instance " + std::to_string(i));
	}

	SerializeVector(s, freeIDs);
	if (reading) {
		for (const int id : freeIDs)
			anyId(id);
	}

	// the table: per key, its list in order (a removal moves the list's last one)
	std::vector<std::pair<uint32_t, const std::vector<SLosInstance*>*>> lists;
	if (!reading)
		lists = instanceHash.SortedLists();
	std::int32_t keys = static_cast<std::int32_t>(lists.size());
	s->SerializeInt(&keys, sizeof(keys));
	if (reading && (keys < 0 || keys > count))
		DamagedSensors(std::to_string(keys) + " keys");
	std::vector<std::int32_t> ids;
	for (std::int32_t k = 0; k < keys; ++k) {
		std::uint32_t key = reading ? 0 : lists[static_cast<std::size_t>(k)].first;
		ids.clear();
		if (!reading) {
			for (const SLosInstance* in : *lists[static_cast<std::size_t>(k)].second)
				ids.push_back(in->id);
		}
		s->SerializeInt(&key, sizeof(key));
		SerializeVector(s, ids);
		if (!reading)
			continue;
		std::vector<SLosInstance*>& list = instanceHash.ListFor(key);
		if (!list.empty() || ids.empty())
			DamagedSensors("key " + std::to_string(key));
		for (const std::int32_t id : ids) {
			SLosInstance* in = byId(id);
			if (in->hashNum != key)
				DamagedSensors("instance " + std::to_string(id) + " under another key");
			list.push_back(in);
		}
	}

	std::int32_t maps = static_cast<std::int32_t>(losMaps.size());
	s->SerializeInt(&maps, sizeof(maps));
	if (reading && maps != static_cast<std::int32_t>(losMaps.size()))
		DamagedSensors(std::to_string(maps) + " ally teams' rasters, this game has " + std::to_string(losMaps.size()));
	for (CLosMap& m : losMaps) {
		const std::size_t cells = m.losmap.size();
		SerializeVector(s, m.losmap);
		if (reading && m.losmap.size() != cells)
			DamagedSensors("a raster of " + std::to_string(m.losmap.size()) + " cells, this map's has " +
			               std::to_string(cells));
	}

	for (std::deque<DelayedInstance>* queue : {&delayQueue, &recalcQueue}) {
		ids.clear();
		std::vector<std::int32_t> times;
		for (const DelayedInstance& d : *queue) {
			// the entries of deleted instances are not the game's
			if (queue == &recalcQueue && d.ticket != d.instance->recalcTicket)
				continue;
			ids.push_back(d.instance->id);
			times.push_back(d.timeoutTime);
		}
		SerializeVector(s, ids);
		SerializeVector(s, times);
		if (!reading)
			continue;
		if (ids.size() != times.size())
			DamagedSensors("a queue of " + std::to_string(ids.size()) + " instances and " +
			               std::to_string(times.size()) + " frames");
		for (std::size_t i = 0; i < ids.size(); ++i) {
			SLosInstance* in = byId(ids[i]);
			queue->push_back({in, times[i], (queue == &recalcQueue) ? ++in->recalcTicket : 0u});
		}
	}
	const auto serializeQueue = [&](auto& queue, bool cache) {
		ids.clear();
		for (const SLosInstance* in : queue)
			ids.push_back(in->id);
		SerializeVector(s, ids);
		if (!reading)
			return;
		for (const std::int32_t id : ids) {
			SLosInstance* in = byId(id);
			// the cache list runs through its instances: one can stand in it once only
			if (cache && losCache.Contains(in))
				DamagedSensors("instance " + std::to_string(id) + " is cached twice");
			queue.push_back(in);
		}
	};
	serializeQueue(losUpdate, false);
	serializeQueue(losCache, true);
}

void CLosHandler::SerializeSensors(creg::ISerializer* s)
{
	for (ILosType* lt : losTypes)
		lt->Serialize(s);
	const std::vector<CUnit*>& units = unitHandler->GetActiveUnits();
	std::int32_t count = static_cast<std::int32_t>(units.size());
	s->SerializeInt(&count, sizeof(count));
	if (!s->IsWriting() && count != static_cast<std::int32_t>(units.size()))
		DamagedSensors("the sensors of " + std::to_string(count) + " units, the game has " +
		               std::to_string(units.size()));
	for (CUnit* unit : units) {
		for (ILosType* lt : losTypes) {
			SLosInstance*& slot = unit->los[lt->type];
			std::int32_t id = (slot != nullptr) ? slot->id : -1;
			s->SerializeInt(&id, sizeof(id));
			if (s->IsWriting())
				continue;
			if (id < -1 || id >= static_cast<std::int32_t>(lt->instances.size()) ||
			    (id >= 0 && lt->instances[static_cast<std::size_t>(id)].allyteam < 0))
				DamagedSensors("unit " + std::to_string(unit->id) + " names instance " + std::to_string(id));
			slot = (id < 0) ? nullptr : &lt->instances[static_cast<std::size_t>(id)];
		}
	}
}

// CLosHandler

CLosHandler::CLosHandler() : CEventClient("[CLosHandler]", 271993, true)
{
	SetReadAllyTeam(AllAccessTeam);
}

void CLosHandler::RegisterEventClientTail(creg::Class* cregClass)
{
	// the virtual table pointer before the first named member, and the private state
	// after the auto-linked events up to the end of the base
	const uint32_t head = creg::detail::MemberOffset<CLosHandler>(&CLosHandler::autoLinkEvents);
	if (head > 0)
		cregClass->AddMember("eventClientTable", creg::IType::CreateIgnoredType(head), 0, 1, creg::CM_None);
	const uint32_t begin = creg::detail::MemberOffset<CLosHandler>(&CLosHandler::autoLinkedEvents) +
	                       sizeof(std::vector<std::pair<std::string, bool>>);
	const uint32_t end = sizeof(CEventClient);
	if (end > begin)
		cregClass->AddMember("eventClientState", creg::IType::CreateIgnoredType(end - begin), begin, 1, creg::CM_None);
}

void CLosHandler::InitStatic()
{
	ILosType::cacheHits = 1;
	ILosType::cacheFails = 1;
	ILosType::cacheRefs = 1;
	if (losHandler == nullptr)
		losHandler = new (losHandlerMem) CLosHandler();
	losHandler->Init();
	losMapLink.sight = &losHandler->los;
	losMapLink.globalLOS = &losHandler->globalLOS;
	SMapDamageHooks hooks;
	hooks.losTerrainChanged = [](SRectangle rect) { losHandler->UpdateHeightMapSynced(rect); };
	InstallMapDamageHooks(hooks);
}

void CLosHandler::KillStatic(bool reload)
{
	if (losHandler == nullptr)
		return;
	losHandler->Kill();
	if (reload)
		return;
	losMapLink = SLosMapLink();
	ResetMapDamageHooks();
	losHandler->~CLosHandler();
	losHandler = nullptr;
	std::fill(std::begin(losHandlerMem), std::end(losHandlerMem), std::byte{0});
}

void CLosHandler::Init()
{
	globalLOS.fill(false);
	baseRadarErrorSize = defBaseRadarErrorSize;
	baseRadarErrorMult = defBaseRadarErrorMult;

	los.Init(modInfo.losMipLevel, ILosType::LOS_TYPE_LOS, &globalLOS);
	airLos.Init(modInfo.airMipLevel, ILosType::LOS_TYPE_AIRLOS, &globalLOS);
	radar.Init(modInfo.radarMipLevel, ILosType::LOS_TYPE_RADAR, &globalLOS);
	sonar.Init(modInfo.radarMipLevel, ILosType::LOS_TYPE_SONAR, &globalLOS);
	seismic.Init(modInfo.radarMipLevel, ILosType::LOS_TYPE_SEISMIC, &globalLOS);
	jammer.Init(modInfo.radarMipLevel, ILosType::LOS_TYPE_JAMMER, &globalLOS);
	sonarJammer.Init(modInfo.radarMipLevel, ILosType::LOS_TYPE_SONAR_JAMMER, &globalLOS);

	radarErrorSizes.assign(std::clamp(teamHandler.AllyTeamCount(), 0, MAX_TEAMS), baseRadarErrorSize);
	losTypes = {&los, &airLos, &radar, &sonar, &seismic, &jammer, &sonarJammer};
	// the bus keeps a client once, so a reload that initialises again does not
	// subscribe twice (which would count every destroyed unit twice)
	eventHandler.AddClient(this);
}

void CLosHandler::Kill()
{
	for (ILosType* lt : losTypes)
		lt->Kill();

	const float hits = static_cast<float>(ILosType::cacheHits.load());
	const float fails = static_cast<float>(ILosType::cacheFails.load());
	const float refs = static_cast<float>(ILosType::cacheRefs.load());
	LOG_L(L_NOTICE, "[LosHandler::%s] raycast instance cache-{hits,misses}={%u,%u}; shared=%.0f%%; cached=%.0f%%",
	      "Kill", ILosType::cacheHits.load(), ILosType::cacheFails.load(), (hits - refs) * 100.0f / (hits + fails),
	      refs * 100.0f / (hits + fails));
	losTypes.clear();
}

void CLosHandler::Update()
{
	Update(unitHandler->GetActiveUnits());
}

void CLosHandler::Update(const std::vector<CUnit*>& activeUnits)
{
	static const uint32_t timerHash = (CTimeProfiler::RegisterTimer("Sim::Los"), TimerNameHash("Sim::Los"));
	const ScopedTimer timer(timerHash);
	const bool wasInSection = ThreadPool::IsInMultiThreadedSection();
	ThreadPool::SetInMultiThreadedSection(true);

	// The unit passes of the seven types run as parallel tasks (each writes only its
	// own slot of every unit). The types' updates then run one after the other, each
	// spreading its raycasts and stamps over the whole pool: a caller waiting on outer
	// tasks seldom gets to help with loops nested in them, and one type (sight)
	// usually carries most of the work. Each type touches only its own state, so the order changes nothing.
	const auto updateUnits = [&](int i) {
		ILosType* lt = losTypes[i];
		ForEachUnitAhead(activeUnits, lt->type, [lt](CUnit* unit) { lt->UpdateUnit(unit); });
	};
	const int count = static_cast<int>(losTypes.size());
	if (!ThreadPool::HasThreads()) {
		// unit by unit: a unit's lines are then read once for all the types
		ForEachUnitAhead(activeUnits, ILosType::LOS_TYPE_LOS, [this](CUnit* unit) {
			for (ILosType* lt : losTypes)
				lt->UpdateUnit(unit);
		});
	} else {
		for_mt(0, count, updateUnits);
	}
	for (ILosType* lt : losTypes)
		lt->Update();
	ThreadPool::SetInMultiThreadedSection(wasInSection);
}

void CLosHandler::UpdateHeightMapSynced(SRectangle rect)
{
	for (ILosType* lt : losTypes)
		lt->UpdateHeightMapSynced(rect);
}

void CLosHandler::SetGlobalLOS(int allyTeam, bool enabled)
{
	if (allyTeam < 0 || allyTeam >= MAX_TEAMS)
		return;
	globalLOS[allyTeam] = enabled;
	// The viewer may be of that ally team: what it now sees shows at once.
	if (enabled && readMap != nullptr)
		readMap->UpdateLOS(allyTeam, {0, 0, mapDims.mapx, mapDims.mapy});
}

bool CLosHandler::WantsEvent(const std::string& eventName)
{
	return eventName == "UnitTaken" || eventName == "UnitLoaded" || eventName == "UnitDestroyed" ||
	       eventName == "UnitReverseBuilt";
}

void CLosHandler::FreeInstances(const CUnit* unit)
{
	// the unit's instance slots belong to this handler; the event hands the unit out read-only
	CUnit* owned = const_cast<CUnit*>(unit);
	for (ILosType* lt : losTypes) {
		SLosInstance*& slot = owned->los[lt->type];
		if (slot == nullptr)
			continue;
		lt->UnrefInstance(slot);
		slot = nullptr;
	}
}

void CLosHandler::UnitDestroyed(const CUnit* unit, const CUnit* /*attacker*/, int /*weaponDefID*/)
{
	CUnit* owned = const_cast<CUnit*>(unit);
	for (ILosType* lt : losTypes) {
		SLosInstance*& slot = owned->los[lt->type];
		if (slot == nullptr)
			continue;
		// the reference moves to the queue: the dead unit keeps seeing for a while
		lt->delayQueue.push_back({slot, gs->frameNum + ILosType::DeadSightFrames});
		slot = nullptr;
	}
}

void CLosHandler::UnitTaken(const CUnit* unit, int /*oldTeam*/, int /*newTeam*/)
{
	FreeInstances(unit);
}

void CLosHandler::UnitReverseBuilt(const CUnit* unit)
{
	FreeInstances(unit);
}

void CLosHandler::UnitLoaded(const CUnit* unit, const CUnit* /*transport*/)
{
	if (unit->stunned)
		FreeInstances(unit);
}

// Queries

int CLosHandler::JammerAllyTeam(int unitAllyTeam) const
{
	return modInfo.separateJammers ? unitAllyTeam : 0;
}

bool CLosHandler::InLos(const float3& pos, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	return globalLOS[allyTeam] || los.IsSeen(pos, allyTeam);
}

bool CLosHandler::InAirLos(const float3& pos, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	return globalLOS[allyTeam] || airLos.IsSeen(pos, allyTeam);
}

std::optional<bool> CLosHandler::CloakAndGlobalSight(const CUnit* unit, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	const bool hiddenByCloak = unit->isCloaked && allyTeam != unit->allyteam;
	if (modInfo.alwaysVisibleOverridesCloaked) {
		if (unit->alwaysVisible)
			return true;
		if (hiddenByCloak)
			return false;
	} else {
		if (hiddenByCloak)
			return false;
		if (unit->alwaysVisible)
			return true;
	}
	if (globalLOS[allyTeam])
		return true;
	return std::nullopt;
}

bool CLosHandler::HiddenUnderWater(const CUnit* unit, int allyTeam) const
{
	return modInfo.requireSonarUnderWater && (unit->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0 &&
	       !InRadar(unit, allyTeam);
}

bool CLosHandler::InLos(const CUnit* unit, int allyTeam) const
{
	if (const std::optional<bool> decided = CloakAndGlobalSight(unit, allyTeam))
		return *decided;

	const float3 ahead = unit->pos + float3(unit->speed.x, 0.0f, unit->speed.z);
	if (unit->useAirLos)
		return airLos.IsSeen(unit->pos, allyTeam) || airLos.IsSeen(ahead, allyTeam);
	if (HiddenUnderWater(unit, allyTeam))
		return false;
	return los.IsSeen(unit->pos, allyTeam) || los.IsSeen(ahead, allyTeam);
}

bool CLosHandler::InAirLos(const CUnit* unit, int allyTeam) const
{
	if (const std::optional<bool> decided = CloakAndGlobalSight(unit, allyTeam))
		return *decided;
	if (HiddenUnderWater(unit, allyTeam))
		return false;
	return airLos.IsSeen(unit->pos, allyTeam);
}

bool CLosHandler::InRadar(const CUnit* unit, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	const float3& pos = unit->pos;
	const bool own = (allyTeam == unit->allyteam);
	const int jamAllyTeam = JammerAllyTeam(unit->allyteam);

	const bool inWater = (unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0;
	if (inWater && (!unit->sonarStealth || unit->beingBuilt) && sonar.IsSeen(pos, allyTeam) &&
	    (own || !sonarJammer.IsSeen(pos, jamAllyTeam)))
		return true;
	if ((unit->physicalState & CSolidObject::PHYS_UNDER_WATER) != 0)
		return false;
	if (unit->stealth && !unit->beingBuilt)
		return false;
	if (!radar.IsSeen(pos, allyTeam))
		return false;
	return own || !jammer.IsSeen(pos, jamAllyTeam);
}

bool CLosHandler::InRadar(const float3& pos, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	const bool underWater = (pos.y < 0.0f);
	const ILosType& detector = underWater ? sonar : radar;
	const ILosType& jamming = underWater ? sonarJammer : jammer;
	if (!detector.IsSeen(pos, allyTeam))
		return false;
	if (modInfo.separateJammers)
		return true;
	return !jamming.IsSeen(pos, 0);
}

bool CLosHandler::InJammer(const float3& pos, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	return jammer.IsSeen(pos, JammerAllyTeam(allyTeam));
}

bool CLosHandler::InJammer(const CUnit* unit, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam) || allyTeam == unit->allyteam)
		return false;
	return jammer.IsSeen(unit->pos, JammerAllyTeam(unit->allyteam));
}

bool CLosHandler::InSonarJammer(const float3& pos, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam))
		return false;
	return sonarJammer.IsSeen(pos, JammerAllyTeam(allyTeam));
}

bool CLosHandler::InSonarJammer(const CUnit* unit, int allyTeam) const
{
	if (!IsValidAllyTeam(allyTeam) || allyTeam == unit->allyteam)
		return false;
	return sonarJammer.IsSeen(unit->pos, JammerAllyTeam(unit->allyteam));
}
