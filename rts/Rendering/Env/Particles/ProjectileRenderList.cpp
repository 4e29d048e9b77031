/*
 * Keeps the projectiles and a draw record for each in two parallel arrays, with a map from pointer
 * to index, and works out which passes each one is drawn in. Add and Remove keep the arrays and
 * the map in step. UpdateDrawFlags refreshes flags, positions and sort distances in the records,
 * and SProjectileAlphaLists::Build reads them to make the lists, so the update has to come first.
 * Sorting uses an integer key made of draw order and distance, which lets long lists go through a
 * radix sort.
 */
#include "Rendering/Env/Particles/ProjectileRenderList.h"

#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectilePrefetch.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>

CProjectileRenderList::CProjectileRenderList()
{
	// The table is copied, so SetEffectDraw changes this list's entries and leaves the source
	// table alone.
	const std::span<const SProjectileEffectDraw> table = ProjectileDraw::EffectDraws();
	effectDraws.assign(table.begin(), table.end());
}

void CProjectileRenderList::Add(const CProjectile* p)
{
	// The index is the size before push_back. A projectile already listed keeps its slot and its
	// record untouched.
	if (!slots.emplace(p, projectiles.size()).second)
		return;
	projectiles.push_back(p);
	SProjectileDrawRecord& r = records.emplace_back();
	// These values are copied once: UpdateOne works from the record and does not fetch them from
	// the projectile again.
	r.drawOrder = p->drawOrder;
	r.castShadow = p->castShadow;
	r.drawSorted = p->drawSorted;
	r.effectDraw = EffectDrawOf(*p);
	// no class with an effect drawing is a shield segment: the cast is asked of the others only
	r.drawOnMainThread = r.effectDraw == nullptr && dynamic_cast<const ShieldSegmentProjectile*>(p) != nullptr;
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	TARNEL_ASSERT_MSG(r.effectDraw == nullptr || dynamic_cast<const ShieldSegmentProjectile*>(p) == nullptr,
	                  "a class with an effect drawing is a shield segment");
#endif
	// A flag given to SetLuaDraw before the projectile was listed is taken over here, then erased
	// so that it is used once.
	if (const auto it = pendingLuaDraw.find(p); it != pendingLuaDraw.end()) {
		r.luaDraw = it->second;
		pendingLuaDraw.erase(it);
	}
}

bool CProjectileRenderList::Remove(const CProjectile* p)
{
	// Erased even when p is not listed: a later projectile may be allocated at the same address
	// and would inherit the flag.
	pendingLuaDraw.erase(p);
	const auto it = slots.find(p);
	if (it == slots.end())
		return false;
	const std::size_t index = it->second;
	slots.erase(it);
	// swap-removal: the last entry takes the slot (itself when p is the last)
	if (index + 1 != projectiles.size()) {
		// Removing index 1 of 5 moves entry 4 to slot 1 and changes its map value from 4 to 1. An
		// index taken before a removal may therefore name another projectile, or none, afterwards.
		projectiles[index] = projectiles.back();
		records[index] = records.back();
		slots[projectiles[index]] = index;
	}
	projectiles.pop_back();
	records.pop_back();
	return true;
}

void CProjectileRenderList::SetLuaDraw(const CProjectile* p, bool luaDraw)
{
	if (const auto it = slots.find(p); it != slots.end()) {
		records[it->second].luaDraw = luaDraw;
		return;
	}
	pendingLuaDraw[p] = luaDraw;
}

void CProjectileRenderList::SetTransformSlot(const CProjectile* p, std::uint32_t slot)
{
	// Unlike the Lua flag, a slot for a projectile not yet listed is dropped, so Add has to come
	// first.
	if (const auto it = slots.find(p); it != slots.end())
		records[it->second].transformSlot = slot;
}

// Records hold the drawing found when their projectile was added, so a change here reaches only
// projectiles added later.
void CProjectileRenderList::SetEffectDraw(const SProjectileEffectDraw& entry)
{
	for (SProjectileEffectDraw& e : effectDraws) {
		if (*e.type == *entry.type) {
			e.draw = entry.draw;
			return;
		}
	}
	effectDraws.push_back(entry);
}

ProjectileEffectDraw CProjectileRenderList::EffectDrawOf(const CProjectile& p) const
{
	return ProjectileDraw::FindEffectDraw(effectDraws, p);
}

void CProjectileRenderList::Clear()
{
	projectiles.clear();
	records.clear();
	slots.clear();
	pendingLuaDraw.clear();
}

void CProjectileRenderList::Reserve(std::size_t n)
{
	projectiles.reserve(n);
	records.reserve(n);
	slots.reserve(n);
}

// p must be listed. The reference points into the records array, so do not hold it across Add,
// Remove or Clear, which may move or replace the record.
const SProjectileDrawRecord& CProjectileRenderList::RecordOf(const CProjectile* p) const
{
	return records[IndexOf(p)];
}

std::size_t CProjectileRenderList::IndexOf(const CProjectile* p) const
{
	const auto it = slots.find(p);
	TARNEL_ASSERT(it != slots.end());
	return it->second;
}

bool CProjectileRenderList::CanDrawProjectile(const CProjectile* p, int allyTeam, int viewerAllyTeam, bool fullView)
{
	if (fullView)
		return true;
	// both indices are checked: the viewer may be a spectator's -1 and the owner any number
	if (teamHandler.ValidAllyTeam(allyTeam) && teamHandler.ValidAllyTeam(viewerAllyTeam) &&
	    teamHandler.IsAlly(allyTeam, viewerAllyTeam))
		return true;
	if (p->alwaysVisible)
		return true;
	if (losHandler == nullptr)
		return false;
	if (losHandler->HasGlobalLOS(viewerAllyTeam))
		return true;
	const ILosType& map = p->useAirLos ? losHandler->airLos : losHandler->los;
	// The position one speed step ahead counts as well, so a projectile about to enter a seen area
	// is drawn already.
	const float3 ahead = p->pos + float3(p->speed.x, p->speed.y, p->speed.z);
	return map.IsSeen(p->pos, viewerAllyTeam) || map.IsSeen(ahead, viewerAllyTeam);
}

void CProjectileRenderList::UpdateOne(std::size_t index, const SProjectileViewState& view)
{
	using namespace ProjectileDrawFlags;
	const CProjectile* p = projectiles[index];
	SProjectileDrawRecord& r = records[index];
	r.previousDrawFlag = r.drawFlag;
	r.drawFlag = 0;
	const float3 prev = p->preFrameTra.t;
	// With prev at 10, pos at 14 and a timeOffset of 0.25 this gives 11. It is set before the
	// visibility test, so hidden projectiles have a current position too.
	r.drawPos = prev + (p->pos - prev) * view.timeOffset;
	r.hasModel = p->model != nullptr;

	if (!CanDrawProjectile(p, p->allyteamID, view.allyTeam, view.fullView))
		return;
	r.drawFlag = Icon;

	const float radius = p->GetDrawRadius();
	const bool hasModel = r.hasModel;
	// Camera 0 is the main view, 1 the reflection and 2 the shadow. A camera that is skipped
	// leaves its old sortDist in place, so that value counts only together with the pass's flag.
	for (std::size_t cam = 0; cam < 3; ++cam) {
		if (cam == 1 && !view.hasReflection)
			continue;
		if (cam == 2 && !(view.hasShadow && r.castShadow))
			continue;
		const SProjectileDrawCamera& c = view.cameras[cam];
		if (!c.InView(r.drawPos, radius))
			continue;
		// This is depth along the view direction, not straight-line distance: from a camera at the
		// origin looking along z, a position of (3, 0, 10) with an offset of 2 gives 12.
		r.sortDist[cam] = (r.drawPos - c.pos).dot(c.forward) + p->sortDistOffset;
		switch (cam) {
		case 0:
			r.drawFlag |= hasModel ? Opaque : Alpha;
			// The draw sphere reaches below height zero: a height of 5 with a radius of 8 does, a
			// height of 8 does not.
			if (r.drawPos.y - radius < 0.0f)
				r.drawFlag |= Refraction;
			// A piece with a model gets both flags, so it takes part in the opaque and the
			// translucent pass.
			if (p->piece)
				r.drawFlag |= Alpha;
			break;
		case 1:
			// Without a callback, being in the camera's view is enough.
			if (view.reflectionVisible == nullptr || view.reflectionVisible(r.drawPos, c.pos, radius))
				r.drawFlag |= Reflection;
			break;
		default:
			r.drawFlag |= hasModel ? ShadowOpaque : ShadowAlpha;
			if (p->piece)
				r.drawFlag |= ShadowAlpha;
			break;
		}
	}
	// A projectile with only Icon or Alpha set skips the matrix and the lock. Reflection and
	// Refraction are also set without a model, so the slot test is needed besides the flags.
	if (r.transformSlot != SProjectileDrawRecord::NoTransformSlot &&
	    (r.drawFlag & (Opaque | Reflection | Refraction | ShadowOpaque)) != 0)
		WriteModelTransform(*p, r);
}

void CProjectileRenderList::WriteModelTransform(const CProjectile& p, const SProjectileDrawRecord& r)
{
	// a missile's model sits ahead of its position, as the single draws place it
	constexpr int MissileProjectileType = 512;
	// UpdateOne may run on several threads at once, so the shared storage is touched only under
	// the lock; the matrix is built before taking it to keep the hold short.
	const Transform t = Transform::FromMatrix(p.GetTransformMatrix(r.drawPos, p.projectileType == MissileProjectileType));
	// the previous and the current object transform alike: the position is interpolated already
	const auto lock = CModelsLock::GetScopedLock();
	for (std::size_t k = 0; k < 2; ++k) {
		const std::size_t slot = std::size_t(r.transformSlot) + k;
		if (std::memcmp(&transformsMemStorage.GetLocked(slot), &t, sizeof(Transform)) != 0)
			transformsMemStorage.Set(slot, t);
	}
}

void CProjectileRenderList::UpdateDrawFlags(const SProjectileViewState& view, bool onPool)
{
	const ThreadPool::detail::ScopedSection section;
	const int n = static_cast<int>(projectiles.size());
	if (onPool && n > 0 && ThreadPool::GetNumThreads() > 1) {
		// Each step writes only its own record. A step is too short to be a task of its
		// own: the loop hands out runs of them, which keeps the pool's counter quiet.
		constexpr int Run = 512;
		constexpr int Ahead = static_cast<int>(ProjectileDraw::PrefetchAhead);
		// For 1300 projectiles this makes 3 tasks: 0 to 511, 512 to 1023 and 1024 to 1299.
		for_mt(0, (n + Run - 1) / Run, [this, &view, n](int run) {
			const int last = std::min(n, (run + 1) * Run);
			for (int i = run * Run; i < last; ++i) {
				// Asking ahead stops at the end of the run, as the entries beyond it belong to
				// another task.
				if (i + Ahead < last)
					ProjectileDraw::PrefetchProjectile(projectiles[static_cast<std::size_t>(i + Ahead)]);
				UpdateOne(static_cast<std::size_t>(i), view);
			}
		});
		return;
	}
	for (std::size_t i = 0; i < projectiles.size(); ++i) {
		if (i + ProjectileDraw::PrefetchAhead < projectiles.size())
			ProjectileDraw::PrefetchProjectile(projectiles[i + ProjectileDraw::PrefetchAhead]);
		UpdateOne(i, view);
	}
}

SProjectileSortEntry SProjectileSortEntry::Make(const CProjectile* p, float sortDist, std::int32_t drawOrder)
{
	// NaN as +infinity, so that a broken distance still gives a strict weak order; adding
	// zero turns -0 into +0, which compare equal as floats
	const float d = std::isnan(sortDist) ? std::numeric_limits<float>::infinity() : sortDist + 0.0f;
	// As bits, 1.0 is 0x3F800000 and ends as 0x407FFFFF, while 2.0 is 0x40000000 and ends as
	// 0x3FFFFFFF: the farther entry has the smaller key and comes first.
	const auto bits = std::bit_cast<std::uint32_t>(d);
	// the usual mapping of a float onto an unsigned integer of the same order, then reversed
	const std::uint32_t ascending = ((bits & 0x80000000u) != 0) ? ~bits : (bits | 0x80000000u);
	// Flipping the sign bit puts negative orders before positive ones: -1 becomes 0x7FFFFFFF and 0
	// becomes 0x80000000. In the upper half of the key, the order outweighs any distance.
	const std::uint32_t order = static_cast<std::uint32_t>(drawOrder) ^ 0x80000000u;
	return {p, (std::uint64_t(order) << 32) | std::uint64_t(~ascending), 0};
}

void SProjectileAlphaLists::Build(const CProjectileRenderList& list, std::uint8_t mask, unsigned sortCamType,
                                  bool distanceSorting, bool drawOrderSorting)
{
	unsorted.clear();
	sorted.clear();
	// Clamped because sortDist is filled for three cameras only.
	const std::size_t cam = std::min<std::size_t>(sortCamType, 2);
	for (std::size_t i = 0; i < list.Size(); ++i) {
		const SProjectileDrawRecord& r = list.Record(i);
		if (!CProjectileRenderList::ShouldDrawProjectile(r.drawFlag, mask))
			continue;
		SProjectileSortEntry e = SProjectileSortEntry::Make(list.Projectiles()[i], r.sortDist[cam], r.drawOrder);
		// Make leaves the index at 0; the real one leads from a sorted entry back to its record,
		// as long as the list is not changed in between.
		e.index = static_cast<std::uint32_t>(i);
		(distanceSorting && r.drawSorted ? sorted : unsorted).push_back(e);
	}
	// Only this list is ordered; unsorted stays in the order of the projectile list.
	SortProjectileEntries(sorted, scratch, drawOrderSorting);
}

void SortProjectileEntries(std::vector<SProjectileSortEntry>& entries, std::vector<SProjectileSortEntry>& scratch,
                           bool byDrawOrder)
{
	const std::size_t n = entries.size();
	// below this a comparison sort is as quick as the digit counts
	constexpr std::size_t RadixFrom = 64;
	if (n < RadixFrom) {
		if (byDrawOrder)
			std::sort(entries.begin(), entries.end(), CProjectileDrawOrderSortingPredicate());
		else
			std::sort(entries.begin(), entries.end(), CProjectileSortingPredicate());
		return;
	}
	const auto keyOf = [byDrawOrder](const SProjectileSortEntry& e) {
		return byDrawOrder ? e.key : std::uint64_t(e.DistanceKey());
	};
	const int digits = byDrawOrder ? 8 : 4;
	// One pass counts all digits. The counts stay valid while the entries move, since they do not
	// depend on order.
	std::array<std::array<std::uint32_t, 256>, 8> counts = {};
	for (const SProjectileSortEntry& e : entries) {
		const std::uint64_t k = keyOf(e);
		for (int d = 0; d < digits; ++d)
			++counts[static_cast<std::size_t>(d)][(k >> (8 * d)) & 0xFFu];
	}
	scratch.resize(n);
	std::vector<SProjectileSortEntry>* from = &entries;
	std::vector<SProjectileSortEntry>* to = &scratch;
	for (int d = 0; d < digits; ++d) {
		std::array<std::uint32_t, 256>& count = counts[static_cast<std::size_t>(d)];
		// If all entries share a digit, any one of them shows it. After a swap, entries may hold
		// an older order, but still the same elements, so its first one serves.
		const int shift = 8 * d;
		// the draw order's digits and the distance's sign and exponent are mostly shared
		if (count[(keyOf(entries[0]) >> shift) & 0xFFu] == n)
			continue;
		// Counts become start positions: 3, 0, 2 turn into 0, 3, 3.
		std::uint32_t sum = 0;
		for (std::uint32_t& c : count) {
			const std::uint32_t here = c;
			c = sum;
			sum += here;
		}
		// each pass keeps the order of equal digits, so the lower digits' order stays
		for (const SProjectileSortEntry& e : *from)
			(*to)[count[(keyOf(e) >> shift) & 0xFFu]++] = e;
		std::swap(from, to);
	}
	// After an odd number of passes the result lies in scratch; swapping the vectors hands it over
	// without copying elements.
	if (from != &entries)
		entries.swap(scratch);
	// equal keys: the higher address first, as the predicates order them
	const auto higherAddressFirst = [](const SProjectileSortEntry& a, const SProjectileSortEntry& b) {
		return std::less<const CProjectile*>()(b.projectile, a.projectile);
	};
	// Equal keys are adjacent now, so each stretch [i, j) is sorted by itself: keys 5, 7, 7, 9
	// give one stretch from 1 to 3. Without this, ties would keep the list's order, which
	// swap-removal changes.
	for (std::size_t i = 0; i < n;) {
		std::size_t j = i + 1;
		while (j < n && keyOf(entries[j]) == keyOf(entries[i]))
			++j;
		if (j - i > 1)
			std::sort(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(j),
			          higherAddressFirst);
		i = j;
	}
}
