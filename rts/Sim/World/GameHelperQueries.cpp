// The helper's area queries: the closest unit under several filters, the enemy
// units in a circle, the ranked targets of a weapon and the requests to clear an
// area. Every query walks the quads' per-ally-team unit lists, ally teams by
// index, and marks each unit it visits with a fresh visit tag.
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>

namespace {
enum class Side { Enemies, Allies };

bool InSightOrRadar(const CUnit* u, int allyTeam)
{
	return (u->losStatus[allyTeam] & (CUnit::LOS_INLOS | CUnit::LOS_INRADAR)) != 0;
}

float SqDist2D(const float3& a, const float3& b)
{
	const float dx = a.x - b.x;
	const float dz = a.z - b.z;
	return dx * dx + dz * dz;
}

/// The scratch lists of one search, one set per nesting level: a visit's call-ins may run
/// searches of their own.
class CandidateLists {
public:
	struct Lists {
		std::vector<std::pair<int, CUnit*>> byQuad;
		std::vector<CUnit*> byTeam;
	};

	CandidateLists() : lists(Level(depth++)) {}
	~CandidateLists() { --depth; }
	CandidateLists(const CandidateLists&) = delete;
	CandidateLists& operator=(const CandidateLists&) = delete;

	Lists& lists;

private:
	static Lists& Level(int d)
	{
		// A deque: growing it keeps the outer levels' lists in place.
		thread_local std::deque<Lists> levels;
		while (levels.size() <= static_cast<std::size_t>(d))
			levels.emplace_back();
		return levels[static_cast<std::size_t>(d)];
	}
	static thread_local int depth;
};
thread_local int CandidateLists::depth = 0;

using AllyTeamBits = std::array<uint64_t, 4>;

/// The ally teams hostile to `seer`; with `seenOnly`, only those of which `seer` sees or has
/// on radar at least one unit somewhere.
AllyTeamBits HostileAllyTeams(int seer, bool seenOnly)
{
	const int numAllyTeams = std::min(teamHandler.AllyTeamCount(), 64 * static_cast<int>(AllyTeamBits{}.size()));
	AllyTeamBits hostile{};
	if (seenOnly) {
		// Most searches of an idle weapon see no one but their own ally team: one pass over the
		// sight counts without branches tells, before the ally tests.
		int othersSeen = 0;
		for (int a = 0; a < numAllyTeams; ++a)
			othersSeen |= static_cast<int>(CUnit::AnySeenBy(seer, a)) & static_cast<int>(a != seer);
		const bool ownSeenHostile =
		    seer < numAllyTeams && CUnit::AnySeenBy(seer, seer) && !teamHandler.IsAlly(seer, seer);
		if (othersSeen == 0 && !ownSeenHostile)
			return hostile;
	}
	for (int a = 0; a < numAllyTeams; ++a) {
		// The sight count first: an array entry, where the ally test reads a bit vector.
		if ((!seenOnly || CUnit::AnySeenBy(seer, a)) && !teamHandler.IsAlly(seer, a))
			hostile[a >> 6] |= uint64_t(1) << (a & 63);
	}
	return hostile;
}

/// The units of the `hostile` ally teams in the quads, in ForEachUnit's order: ally teams by
/// index, then the quads in order, then each quad's list. Each quad is read once, only the
/// lists its mark of ally teams holds, the units sorted by ally team after; with a single
/// hostile ally team the lists are copied as they stand.
void ListHostileUnits(const std::vector<int>& quads, const AllyTeamBits& hostile, CandidateLists::Lists& out)
{
	out.byQuad.clear();
	out.byTeam.clear();
	int numHostile = 0;
	for (const uint64_t bits : hostile)
		numHostile += __builtin_popcountll(bits);
	if (numHostile == 1) {
		const std::size_t w = (hostile[0] != 0) ? 0 : (hostile[1] != 0) ? 1 : (hostile[2] != 0) ? 2 : 3;
		const int a = static_cast<int>(64 * w) + __builtin_ctzll(hostile[w]);
		for (const int qi : quads) {
			const CQuadField::Quad& quad = quadField.GetQuad(qi);
			if ((quad.allyTeamsPresent[w] & hostile[w]) != 0)
				out.byTeam.insert(out.byTeam.end(), quad.teamUnits[a].begin(), quad.teamUnits[a].end());
		}
		return;
	}
	for (const int qi : quads) {
		const CQuadField::Quad& quad = quadField.GetQuad(qi);
		for (std::size_t w = 0; w < hostile.size(); ++w) {
			for (uint64_t bits = quad.allyTeamsPresent[w] & hostile[w]; bits != 0; bits &= bits - 1) {
				const int a = static_cast<int>(64 * w) + __builtin_ctzll(bits);
				for (CUnit* u : quad.teamUnits[a])
					out.byQuad.emplace_back(a, u);
			}
		}
	}
	// A stable counting sort by ally team keeps the quad order within each.
	const int numAllyTeams = teamHandler.AllyTeamCount();
	std::array<int, 64 * 4 + 1> start;
	std::fill_n(start.begin(), numAllyTeams + 1, 0);
	for (const auto& [a, u] : out.byQuad)
		++start[a + 1];
	for (int a = 0; a < numAllyTeams; ++a)
		start[a + 1] += start[a];
	out.byTeam.resize(out.byQuad.size());
	for (const auto& [a, u] : out.byQuad)
		out.byTeam[start[a]++] = u;
}

/// Asks for the cache lines of the object part at `p` (`size` bytes), which may straddle two.
inline void PrefetchSpan(const void* p, std::size_t size)
{
	__builtin_prefetch(p);
	__builtin_prefetch(static_cast<const char*>(p) + size - 1);
}

/// Calls visit(unit, tag) once for every unit of the ally teams hostile to `seer` in the
/// quads over the circle that `seer` has in sight or on radar, in ForEachUnit's order, with
/// the query's visit tag. Most far-away enemies are out of sight: the walk first lists the
/// units (reading only the quads), then passes each unseen one over by its sight entry alone,
/// untagged and read ahead, so the rest of its object is never read. That is ForEachUnit's walk
/// while nothing changes what is seen; when `visitMayChangeSight` (a visit runs call-ins), the
/// first visit instead tags every unit passed so far and the walk goes on as ForEachUnit's.
/// The lines of the units to come are asked for ahead: their sight entries first, then, for
/// those seen, their tag and their middle and aim positions.
template <typename Visit>
void ForEachSeenEnemy(const float3& pos, float radius, int seer, bool visitMayChangeSight, Visit&& visit)
{
	// An ally team of which `seer` sees no unit anywhere has nothing to visit, so its lists are
	// not read; unless a visit may change what is seen, when the walk lists every hostile unit.
	// With nothing seen at all there is no visit to change anything.
	const AllyTeamBits seenHostile = HostileAllyTeams(seer, true);
	if (seenHostile == AllyTeamBits{}) {
		(void)gs->NextTempNum();
		return;
	}
	QuadFieldQuery qfq;
	quadField.GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextTempNum();
	const CandidateLists candidates;
	ListHostileUnits(*qfq.quads, visitMayChangeSight ? HostileAllyTeams(seer, false) : seenHostile,
	                 candidates.lists);
	const std::vector<CUnit*>& units = candidates.lists.byTeam;

	constexpr std::size_t SightAhead = 8;
	constexpr std::size_t LinesAhead = 4;
	bool tagAll = false;
	for (std::size_t i = 0; i < units.size(); ++i) {
		if (i + SightAhead < units.size())
			__builtin_prefetch(units[i + SightAhead]->losStatus.data() + seer);
		if (i + LinesAhead < units.size()) {
			const CUnit* next = units[i + LinesAhead];
			if (InSightOrRadar(next, seer)) {
				__builtin_prefetch(&next->tempNum);
				PrefetchSpan(&next->midPos, sizeof(next->midPos));
				PrefetchSpan(&next->aimPos, sizeof(next->aimPos));
			} else if (tagAll) {
				__builtin_prefetch(&next->tempNum);
			}
		}
		CUnit* u = units[i];
		if (!tagAll) {
			if (!InSightOrRadar(u, seer))
				continue;
			if (visitMayChangeSight) {
				for (std::size_t j = 0; j < i; ++j)
					units[j]->tempNum = tag;
				tagAll = true;
			}
		}
		if (u->tempNum == tag)
			continue;
		u->tempNum = tag;
		visit(u, tag);
	}
}

/// ForEachSeenEnemy's visits, in its order, for a visit that changes nothing, on thread
/// `thread`: each unit is tagged with the thread's own visit tag only.
template <typename Visit> void ForEachSeenEnemyOnThread(const float3& pos, float radius, int seer, int thread, Visit&& visit)
{
	const AllyTeamBits seenHostile = HostileAllyTeams(seer, true);
	if (seenHostile == AllyTeamBits{})
		return;
	QuadFieldQuery qfq(thread);
	quadField.GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextMtTempNum(thread);
	const CandidateLists candidates;
	ListHostileUnits(*qfq.quads, seenHostile, candidates.lists);
	const std::vector<CUnit*>& units = candidates.lists.byTeam;
	constexpr std::size_t SightAhead = 8;
	for (std::size_t i = 0; i < units.size(); ++i) {
		if (i + SightAhead < units.size())
			__builtin_prefetch(units[i + SightAhead]->losStatus.data() + seer);
		CUnit* u = units[i];
		if (!InSightOrRadar(u, seer) || u->mtTempNum[thread] == tag)
			continue;
		u->mtTempNum[thread] = tag;
		visit(u);
	}
}

/// Calls visit(unit) once for every unit of the ally teams on `side` of `searchAllyTeam` in
/// the quads over the circle, in the queries' visiting order.
template <typename Visit> void ForEachUnit(const float3& pos, float radius, int searchAllyTeam, Side side, Visit&& visit)
{
	QuadFieldQuery qfq;
	quadField.GetQuads(qfq, pos, radius);
	const unsigned tag = gs->NextTempNum();
	const int numAllyTeams = teamHandler.AllyTeamCount();
	for (int a = 0; a < numAllyTeams; ++a) {
		if (teamHandler.IsAlly(searchAllyTeam, a) != (side == Side::Allies))
			continue;
		for (const int qi : *qfq.quads) {
			const CQuadField::Quad& quad = quadField.GetQuad(qi);
			if (static_cast<std::size_t>(a) >= quad.teamUnits.size())
				continue;
			for (CUnit* u : quad.teamUnits[a]) {
				if (u->tempNum == tag)
					continue;
				u->tempNum = tag;
				visit(u);
			}
		}
	}
}

/// The closest unit by ground-plane distance from midPos that passes `accept`; ties go to the
/// unit visited last.
template <typename Accept>
CUnit* ClosestUnit(const float3& pos, float radius, int searchAllyTeam, Side side, Accept&& accept)
{
	float best = radius * radius;
	CUnit* closest = nullptr;
	ForEachUnit(pos, radius, searchAllyTeam, side, [&](CUnit* u) {
		const float d = SqDist2D(pos, u->midPos);
		if (d <= best && accept(u)) {
			best = d;
			closest = u;
		}
	});
	return closest;
}

/// ClosestUnit over the enemies `seer` sees or has on radar (ForEachSeenEnemy's walk):
/// for filters that accept only such units.
template <typename Accept>
CUnit* ClosestSeenEnemy(const float3& pos, float radius, int seer, bool acceptMayChangeSight, Accept&& accept)
{
	float best = radius * radius;
	CUnit* closest = nullptr;
	ForEachSeenEnemy(pos, radius, seer, acceptMayChangeSight, [&](CUnit* u, unsigned) {
		const float d = SqDist2D(pos, u->midPos);
		if (d <= best && accept(u)) {
			best = d;
			closest = u;
		}
	});
	return closest;
}

bool ValidSearcher(int allyTeam)
{
	return teamHandler.ValidAllyTeam(allyTeam);
}

/// A weight that is not a number sorts last.
float SaneWeight(float w)
{
	return (w != w) ? std::numeric_limits<float>::infinity() : w;
}

float DamageAgainst(const DamageArray& damages, int armorType)
{
	if (damages.damages.empty())
		return 0.0f;
	const std::size_t i = (armorType >= 0 && static_cast<std::size_t>(armorType) < damages.damages.size())
	                          ? static_cast<std::size_t>(armorType)
	                          : 0;
	return damages.damages[i];
}

/// The weapon's horizontal reach at a height difference, the last answer kept: on flat ground
/// one height difference comes again and again. Kept only while no call-in runs during the
/// search, since a call-in may change the weapon's range; the same bits in give the same
/// bits out.
class ReachAtHeight {
public:
	ReachAtHeight(const CWeapon* weapon, bool keep) : weapon(weapon), keep(keep) {}

	float operator()(float heightDiff)
	{
		const uint32_t bits = std::bit_cast<uint32_t>(heightDiff);
		if (keep && known && bits == lastBits)
			return lastReach;
		lastReach = weapon->GetRange2D(weapon->autoTargetRangeBoost, heightDiff);
		lastBits = bits;
		known = true;
		return lastReach;
	}

private:
	const CWeapon* weapon;
	bool keep;
	bool known = false;
	uint32_t lastBits = 0;
	float lastReach = 0.0f;
};

struct TargetSearch {
	const CWeapon* weapon;
	const CUnit* owner;
	const WeaponDef* def;
	const CUnit* avoidUnit;
	const CUnit* lastAttacker;
	float dps;
	ReachAtHeight reach;
	/// A unit seen on radar only was weighed: its place read carries errors the write count
	/// does not cover.
	bool radarOnly = false;
	/// A unit passed the weapon's rules, which runs the call-ins.
	bool weighed = false;
};

bool SameBits(const float3& a, const float3& b)
{
	return a.binarySame(b);
}

bool SameBits(float a, float b)
{
	return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

/// The weight of one candidate (lower is better); nothing when the weapon may not take it or
/// it is out of sight or reach. The reach is tested before the weapon's rules: both only read
/// (no call-in runs between them), and most units of the quads walked lie beyond the reach,
/// which reads two lines of a unit where the rules read eight.
std::optional<float> TargetWeightOf(TargetSearch& s, CUnit* u)
{
	const uint8_t status = u->losStatus[s.owner->allyteam];
	float w = (u == s.avoidUnit) ? 10.0f : 1.0f;
	float3 targetPos;
	if ((status & CUnit::LOS_INLOS) != 0) {
		targetPos = u->aimPos;
	} else if ((status & CUnit::LOS_INRADAR) != 0) {
		s.radarOnly = true;
		targetPos = s.weapon->GetUnitPositionWithError(u);
		w *= 10.0f;
	} else {
		return std::nullopt;
	}

	const float3& aimFrom = s.weapon->aimFromPos;
	const float r = s.reach((targetPos.y - aimFrom.y) * s.def->heightmod);
	const float sqDist = SqDist2D(s.owner->pos, targetPos);
	if (sqDist > r * r)
		return std::nullopt;
	if (!s.weapon->TestTarget(float3(), SWeaponTarget(u, false, false)))
		return std::nullopt;

	const float d = math::sqrt(sqDist);
	const float3 toTarget = (targetPos - s.owner->pos).SafeNormalized();
	const float m = (1.0f - s.weapon->weaponDir.dot(toTarget)) * s.weapon->weaponAimAdjustPriority + 1.0f;
	w = (s.def->proximityPriority * d + r * 0.4f + 100.0f) * (m * m) * w;
	if (d > s.weapon->range)
		w *= 100000.0f;

	if ((status & CUnit::LOS_INLOS) == 0) {
		w *= s.dps + 10000.0f;
	} else {
		w *= u->health + s.dps;
		const float paralyzeHealth = modInfo.paralyzeOnMaxHealth ? u->maxHealth : u->health;
		if (s.weapon->damages->paralyzeDamageTime != 0 && u->paralyzeDamage > paralyzeHealth)
			w *= 4.0f;
		if (s.weapon->hasTargetWeight)
			w *= s.weapon->TargetWeight(u);
	}

	// Only a unit whose type is known is weighed by what the weapon does to it.
	if ((status & CUnit::LOS_PREVLOS) != 0) {
		const float effect = std::max(0.0001f, u->curArmorMultiple * DamageAgainst(*s.weapon->damages, u->armorType));
		w = w / (effect * u->power);
		if ((static_cast<unsigned>(u->category) & s.weapon->badTargetCategory) != 0)
			w *= 100.0f;
		if ((u->physicalState & CSolidObject::PHYS_CRASHING) != 0)
			w *= 1000.0f;
		if (u == s.lastAttacker)
			w *= 0.5f;
	}
	return SaneWeight(w);
}

/// Sorts the targets by ascending weight, equal weights in list order. A weapon's list is
/// short: an insertion sort, without the merge sort's buffer.
void SortTargets(std::vector<std::pair<float, CUnit*>>& targets)
{
	constexpr std::size_t InsertionLimit = 64;
	if (targets.size() > InsertionLimit) {
		std::stable_sort(targets.begin(), targets.end(),
		                 [](const auto& a, const auto& b) { return a.first < b.first; });
		return;
	}
	for (std::size_t i = 1; i < targets.size(); ++i) {
		const std::pair<float, CUnit*> t = targets[i];
		std::size_t j = i;
		for (; j > 0 && t.first < targets[j - 1].first; --j)
			targets[j] = targets[j - 1];
		targets[j] = t;
	}
}

bool AlliedEitherWay(int a, int b)
{
	return teamHandler.IsAlly(a, b) || teamHandler.IsAlly(b, a);
}

bool MayBeMoved(const CUnit* u, bool forced)
{
	return forced || (!u->moveType->IsPushResistant() && u->prevMoveType == nullptr);
}
} // namespace

CUnit* CGameHelper::GetClosestEnemyUnit(const CUnit* excludeUnit, const float3& pos, float radius, int searchAllyteam)
{
	if (!ValidSearcher(searchAllyteam))
		return nullptr;
	return ClosestSeenEnemy(pos, radius, searchAllyteam, false, [&](const CUnit* u) {
		return u != excludeUnit && !u->neutral && InSightOrRadar(u, searchAllyteam);
	});
}

CUnit* CGameHelper::GetClosestValidTarget(const float3& pos, float radius, int searchAllyteam, const CMobileCAI* cai)
{
	if (!ValidSearcher(searchAllyteam))
		return nullptr;
	// The validity test may turn a weapon for a moment.
	return ClosestSeenEnemy(pos, radius, searchAllyteam, true, [&](const CUnit* u) {
		return !u->neutral && InSightOrRadar(u, searchAllyteam) && cai->IsValidTarget(u, nullptr);
	});
}

CUnit* CGameHelper::GetClosestValidTargetOnThread(const float3& pos, float radius, int searchAllyteam,
                                                 const CMobileCAI* cai, int thread)
{
	if (!ValidSearcher(searchAllyteam) || !ThreadPool::CheckThreadSlot(thread))
		return nullptr;
	float best = radius * radius;
	CUnit* closest = nullptr;
	ForEachSeenEnemyOnThread(pos, radius, searchAllyteam, thread, [&](CUnit* u) {
		const float d = SqDist2D(pos, u->midPos);
		if (d <= best && !u->neutral && cai->IsValidTarget(u, nullptr)) {
			best = d;
			closest = u;
		}
	});
	return closest;
}

CUnit* CGameHelper::GetClosestEnemyUnitNoLosTest(const CUnit* excludeUnit, const float3& pos, float radius,
                                                 int searchAllyteam, bool spherical, bool requireSight)
{
	if (!ValidSearcher(searchAllyteam))
		return nullptr;
	if (!spherical) {
		return ClosestUnit(pos, radius, searchAllyteam, Side::Enemies, [&](const CUnit* u) {
			if (u == excludeUnit || u->neutral)
				return false;
			const float sight = static_cast<float>(u->losRadius * u->losRadius);
			return !requireSight || !(sight < SqDist2D(pos, u->midPos));
		});
	}

	float best = radius;
	CUnit* closest = nullptr;
	ForEachUnit(pos, radius + unitHandler->MaxUnitRadius(), searchAllyteam, Side::Enemies, [&](CUnit* u) {
		if (u == excludeUnit || u->neutral)
			return;
		const float d = pos.distance(u->midPos) - u->radius;
		if (d <= best && !(requireSight && static_cast<float>(u->losRadius) < d)) {
			best = d;
			closest = u;
		}
	});
	return closest;
}

CUnit* CGameHelper::GetClosestFriendlyUnit(const CUnit* excludeUnit, const float3& pos, float radius,
                                           int searchAllyteam)
{
	if (!ValidSearcher(searchAllyteam))
		return nullptr;
	return ClosestUnit(pos, radius, searchAllyteam, Side::Allies, [&](const CUnit* u) { return u != excludeUnit; });
}

CUnit* CGameHelper::GetClosestEnemyAircraft(const CUnit* excludeUnit, const float3& pos, float radius,
                                            int searchAllyteam)
{
	if (!ValidSearcher(searchAllyteam))
		return nullptr;
	return ClosestSeenEnemy(pos, radius, searchAllyteam, false, [&](const CUnit* u) {
		return u != excludeUnit && u->unitDef->canFly && (u->physicalState & CSolidObject::PHYS_CRASHING) == 0 &&
		       InSightOrRadar(u, searchAllyteam) && !u->neutral;
	});
}

std::size_t CGameHelper::GetEnemyUnits(const float3& pos, float radius, int searchAllyteam,
                                       std::vector<int>& outFound)
{
	outFound.clear();
	outFound.reserve(128);
	if (!ValidSearcher(searchAllyteam))
		return 0;
	const float sqRadius = radius * radius;
	ForEachSeenEnemy(pos, radius, searchAllyteam, false, [&](const CUnit* u, unsigned) {
		if (!u->neutral && InSightOrRadar(u, searchAllyteam) && SqDist2D(pos, u->midPos) <= sqRadius)
			outFound.push_back(u->id);
	});
	return outFound.size();
}

std::size_t CGameHelper::GetEnemyUnitsNoLosTest(const float3& pos, float radius, int searchAllyteam,
                                                std::vector<int>& outFound)
{
	outFound.clear();
	outFound.reserve(128);
	if (!ValidSearcher(searchAllyteam))
		return 0;
	const float sqRadius = radius * radius;
	ForEachUnit(pos, radius, searchAllyteam, Side::Enemies, [&](const CUnit* u) {
		if (!u->neutral && SqDist2D(pos, u->midPos) <= sqRadius)
			outFound.push_back(u->id);
	});
	return outFound.size();
}

std::size_t CGameHelper::GenerateWeaponTargets(const CWeapon* weapon, const CUnit* avoidUnit,
                                               std::vector<std::pair<float, CUnit*>>& outTargets)
{
	outTargets.clear();
	outTargets.reserve(32);
	const CUnit* owner = weapon->owner;
	const WeaponDef* def = weapon->weaponDef;
	if (owner == nullptr || def == nullptr || weapon->damages == nullptr || !ValidSearcher(owner->allyteam))
		return 0;

	// Without a call-in nothing changes the weapon while its targets are weighed.
	const bool callIns = weapon->hasTargetWeight || eventHandler.IsAllowWeaponTargetListened();
	TargetSearch search{weapon, owner, def, avoidUnit, nullptr, 0.0f, ReachAtHeight(weapon, !callIns)};
	if (owner->lastAttackFrame + 199 < gs->frameNum)
		search.lastAttacker = owner->lastAttacker;
	const float minHeight = (readMap != nullptr) ? std::max(0.0f, readMap->GetCurrMinHeight()) : 0.0f;
	const float radius = (weapon->aimFromPos.y - minHeight) * def->heightmod + weapon->range +
	                     weapon->autoTargetRangeBoost;
	const float defaultDamage = weapon->damages->damages.empty() ? 0.0f : weapon->damages->damages[0];
	search.dps = static_cast<float>(weapon->salvoSize) * defaultDamage / static_cast<float>(weapon->reloadTime) * 30.0f;

	// Besides the key, the search reads the enemies' places, sight entries, states, deaths,
	// neutrality, quad lists and the alliances, whose every write counts while the count is
	// on. An empty answer weighed nobody, so no call-in ran and the weights' inputs do not
	// matter. Of the point the weapon aims from only the height is read (the reach is measured
	// from the owner), and of a cannon's flight what its range sets.
	const CGameHelper::EmptyWeaponSearch key{weapon,
	                                         owner,
	                                         gs->frameNum,
	                                         gs->searchedWrites,
	                                         CReadMap::GetSyncedTerrainRevision(),
	                                         owner->pos,
	                                         weapon->aimFromPos.y,
	                                         radius,
	                                         weapon->range,
	                                         weapon->autoTargetRangeBoost,
	                                         weapon->onlyTargetCategory,
	                                         owner->fireState,
	                                         owner->allyteam,
	                                         owner->physicalState};
	auto& empties = helper->emptyWeaponSearches;
	const bool keyed = gs->searchedWritesCounted;
	if (keyed && (empties.empty() || empties.front().owner != owner || empties.front().frame != key.frame))
		empties.clear();
	const bool knownEmpty =
	    keyed && std::any_of(empties.begin(), empties.end(), [&](const CGameHelper::EmptyWeaponSearch& e) {
		    return e.weapon == key.weapon && e.writes == key.writes && e.terrain == key.terrain &&
		           SameBits(e.ownerPos, key.ownerPos) && SameBits(e.aimFromY, key.aimFromY) &&
		           SameBits(e.radius, key.radius) &&
		           SameBits(e.range, key.range) && SameBits(e.rangeBoost, key.rangeBoost) &&
		           e.onlyTargetCategory == key.onlyTargetCategory &&
		           e.fireState == key.fireState && e.allyTeam == key.allyTeam && e.ownerState == key.ownerState;
	    });
#if !defined(TARNEL_SANITIZE) && defined(NDEBUG)
	if (knownEmpty) {
		// The search would have taken one main-thread visit tag.
		(void)gs->NextTempNum();
		return 0;
	}
#endif

	ForEachSeenEnemy(owner->pos, radius, owner->allyteam, true, [&](CUnit* u, unsigned tag) {
		const std::optional<float> weight = TargetWeightOf(search, u);
		if (!weight)
			return;
		search.weighed = true;
		float w = *weight;
		const bool allowed = eventHandler.AllowWeaponTarget(owner->id, u->id, weapon->weaponNum, def->id, &w);
		// The call-in may have run queries of its own, which retagged the unit.
		u->tempNum = tag;
		if (allowed)
			outTargets.emplace_back(SaneWeight(w), u);
	});
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	// Test builds search again: a write that did not count shows here.
	if (knownEmpty && (!outTargets.empty() || search.weighed)) {
		LOG_L(L_FATAL, "[GameHelper] weapon %d of unit %d found %d targets where its earlier search of the frame "
		               "found none: a write of what it read did not count",
		      weapon->weaponNum, owner->id, static_cast<int>(outTargets.size()));
		std::abort();
	}
#endif
	// Only an answer that weighed nobody holds no call-in's doing.
	if (keyed && !knownEmpty && outTargets.empty() && !search.radarOnly && !search.weighed)
		empties.push_back(key);
	SortTargets(outTargets);
	return outTargets.size();
}

void CGameHelper::BuggerOff(const float3& pos, float radius, bool spherical, bool forced, int teamId,
                            const CUnit* excludeUnit)
{
	BuggerOff(pos, radius, spherical, forced, teamId, excludeUnit, {});
}

void CGameHelper::BuggerOff(const float3& pos, float radius, bool spherical, bool forced, int teamId,
                            const CUnit* excludeUnit, const std::vector<const UnitDef*>& excludeUnitDefs)
{
	if (!teamHandler.ValidTeam(teamId))
		return;
	const int allyTeam = teamHandler.AllyTeamOf(teamId);
	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, pos, radius + 8.0f, spherical);
	for (CUnit* u : *qfq.units) {
		if (u == excludeUnit || !AlliedEitherWay(u->allyteam, allyTeam) || !MayBeMoved(u, forced))
			continue;
		if (std::find(excludeUnitDefs.begin(), excludeUnitDefs.end(), u->unitDef) != excludeUnitDefs.end())
			continue;
		u->commandAI->BuggerOff(pos, radius + 8.0f);
	}
}

void CGameHelper::BuggerOffRectangle(const float3& mins, const float3& maxs, bool forced, int teamId,
                                     const CUnit* excludeUnit)
{
	if (!teamHandler.ValidTeam(teamId))
		return;
	const int allyTeam = teamHandler.AllyTeamOf(teamId);
	const float margin = static_cast<float>(moveDefHandler.GetLargestFootPrintSizeH() + 1) * 8.0f;
	const float3 reach(margin, 0.0f, margin);
	const float3 centre = (mins + maxs) * 0.5f;
	const float halfX = (maxs.x - mins.x) * 0.5f;
	const float halfZ = (maxs.z - mins.z) * 0.5f;
	const float halfDiagonal = math::sqrt(halfX * halfX + halfZ * halfZ) + 8.0f;

	QuadFieldQuery qfq;
	quadField.GetUnitsExact(qfq, mins - reach, maxs + reach);
	for (CUnit* u : *qfq.units) {
		const UnitDef* ud = u->unitDef;
		if (ud->IsImmobileUnit())
			continue;
		const MoveDef* md = u->moveDef;
		const float ex = static_cast<float>(((md != nullptr) ? md->xsizeh : u->xsize / 2) + 1) * 8.0f;
		const float ez = static_cast<float>(((md != nullptr) ? md->zsizeh : u->zsize / 2) + 1) * 8.0f;
		const bool reaches = mins.x <= u->pos.x + ex && mins.z <= u->pos.z + ez && u->pos.x - ex <= maxs.x &&
		                     u->pos.z - ez <= maxs.z;
		if (!reaches || u == excludeUnit || !AlliedEitherWay(u->allyteam, allyTeam) || !MayBeMoved(u, forced))
			continue;
		u->commandAI->BuggerOff(centre, math::sqrt(ex * ex + ez * ez) + halfDiagonal);
	}
}
