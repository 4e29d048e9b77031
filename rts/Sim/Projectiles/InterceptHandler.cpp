#include "Sim/Projectiles/InterceptHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <bit>

CR_BIND_DERIVED(CInterceptHandler, CObject)
CR_REG_METADATA(CInterceptHandler, (CR_MEMBER(interceptors), CR_MEMBER(interceptables), CR_IGNORED(inPass),
                                    CR_IGNORED(passPending), CR_IGNORED(seenInterceptors),
                                    CR_IGNORED(seenInterceptables), CR_IGNORED(changedInterceptors),
                                    CR_IGNORED(changedInterceptables), CR_IGNORED(changedIndices),
                                    CR_IGNORED(seenAllies), CR_IGNORED(seenGround)))

CInterceptHandler& interceptHandler = *new CInterceptHandler();

namespace {
float FlatSqDistance(const float3& a, const float3& b)
{
	const float dx = a.x - b.x;
	const float dz = a.z - b.z;
	return dx * dx + dz * dz;
}

/// Removes the first occurrence of o from the list and its entry from the list beside it.
template <typename T, typename S> void EraseFirst(std::deque<T*>& list, std::deque<S>& beside, const CObject* o)
{
	const auto it = std::find_if(list.begin(), list.end(), [o](const T* e) { return static_cast<const CObject*>(e) == o; });
	if (it == list.end())
		return;
	const auto index = it - list.begin();
	list.erase(it);
	if (static_cast<std::size_t>(index) < beside.size())
		beside.erase(beside.begin() + index);
}

bool SameBits(const float3& a, const float3& b)
{
	return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
	       std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
	       std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

/// The ally table as one row after the other.
std::vector<char> AllyTable()
{
	const int n = teamHandler.AllyTeamCount();
	std::vector<char> table(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
	for (int a = 0; a < n; ++a) {
		for (int b = 0; b < n; ++b)
			table[static_cast<std::size_t>(a * n + b)] = teamHandler.IsAlly(a, b) ? 1 : 0;
	}
	return table;
}
} // namespace

void CInterceptHandler::AddInterceptorWeapon(CWeapon* weapon)
{
	interceptors.push_back(weapon);
	seenInterceptors.emplace_back();
}

void CInterceptHandler::RemoveInterceptorWeapon(CWeapon* weapon)
{
	EraseFirst(interceptors, seenInterceptors, weapon);
}

void CInterceptHandler::AddInterceptTarget(CWeaponProjectile* target, const float3& targetPos)
{
	(void)targetPos;
	interceptables.push_back(target);
	seenInterceptables.emplace_back();
	AddDeathDependence(target, DependenceType::InterceptTarget);
	Update(true);
}

void CInterceptHandler::DependentDied(CObject* o)
{
	EraseFirst(interceptables, seenInterceptables, o);
}

void CInterceptHandler::Update(bool forced)
{
	if (!forced && (gs->frameNum % 15) != 0)
		return;
	if (inPass) {
		passPending = true;
		return;
	}
	inPass = true;
	do {
		passPending = false;
		Pass();
	} while (passPending);
	inPass = false;
}

bool CInterceptHandler::MayList(const CWeapon* w, const CWeaponProjectile* p)
{
	if (!p->CanBeInterceptedBy(*w->weaponDef))
		return false;
	const std::vector<int>& incoming = w->incomingProjectileIDs;
	if (std::find(incoming.begin(), incoming.end(), p->id) != incoming.end())
		return false;
	const int a = p->GetAllyteamID();
	return !(teamHandler.ValidAllyTeam(a) && teamHandler.IsAlly(w->owner->allyteam, a));
}

bool CInterceptHandler::MarkChanges()
{
	// A listener of the veto may answer differently each time, and may change anything.
	bool all = eventHandler.IsListened("AllowWeaponInterceptTarget");
	if (seenInterceptors.size() != interceptors.size() || seenInterceptables.size() != interceptables.size()) {
		// a loaded game: nothing was seen yet
		seenInterceptors.assign(interceptors.size(), SSeen());
		seenInterceptables.assign(interceptables.size(), SSeen());
	}
	const std::uint32_t ground = (readMap != nullptr) ? readMap->GetSyncedHeightMapRevision() : 0u;
	all = all || ground != seenGround;
	seenGround = ground;
	std::vector<char> allies = AllyTable();
	all = all || allies != seenAllies;
	seenAllies = std::move(allies);

	const auto mark = [all](SSeen& seen, const SSeen& now) {
		const bool same = seen.valid && SameBits(seen.pos, now.pos) && SameBits(seen.dir, now.dir) &&
		                  SameBits(seen.targetPos, now.targetPos) && seen.allyTeam == now.allyTeam;
		seen = now;
		return static_cast<char>(all || !same);
	};
	changedInterceptors.resize(interceptors.size());
	for (std::size_t i = 0; i < interceptors.size(); ++i) {
		const CWeapon* w = interceptors[i];
		changedInterceptors[i] = mark(seenInterceptors[i], SSeen{w->aimFromPos, {}, {}, w->owner->allyteam, true});
	}
	changedInterceptables.resize(interceptables.size());
	for (std::size_t i = 0; i < interceptables.size(); ++i) {
		const CWeaponProjectile* p = interceptables[i];
		changedInterceptables[i] = mark(seenInterceptables[i], SSeen{p->pos, p->dir, p->targetPos, p->GetAllyteamID(), true});
	}
	return !all;
}

void CInterceptHandler::Decide(CWeapon* w, CWeaponProjectile* p)
{
	if (!MayList(w, p))
		return;
	if (eventHandler.AllowWeaponInterceptTarget(w->owner, w, p) && Threatens(w, p)) {
		w->AddDeathDependence(p, DependenceType::Interceptor);
		w->incomingProjectileIDs.push_back(p->id);
	}
}

void CInterceptHandler::ChangedPairsPass()
{
	// The pairs in the order of the full pass: a weapon that changed against every projectile,
	// any other against the projectiles that changed.
	changedIndices.clear();
	for (std::size_t pi = 0; pi < interceptables.size(); ++pi) {
		if (changedInterceptables[pi] != 0)
			changedIndices.push_back(pi);
	}
	for (std::size_t wi = 0; wi < interceptors.size(); ++wi) {
		CWeapon* w = interceptors[wi];
		if (changedInterceptors[wi] != 0) {
			for (CWeaponProjectile* p : interceptables)
				Decide(w, p);
			continue;
		}
		for (const std::size_t pi : changedIndices)
			Decide(w, interceptables[pi]);
	}
}

void CInterceptHandler::Pass()
{
	// Without a listener of the veto nothing changes during the pass, and a pair of which
	// nothing changed since the last pass is decided as it was then.
	if (MarkChanges()) {
		ChangedPairsPass();
		return;
	}
	// The Lua call-in may launch projectiles, or remove projectiles and weapons: walk by
	// index, look at the sizes again after every call, and when the entry under the index
	// changed, take the index again for what moved into it.
	std::size_t wi = 0;
	while (wi < interceptors.size()) {
		CWeapon* w = interceptors[wi];
		std::size_t pi = 0;
		while (pi < interceptables.size() && wi < interceptors.size() && interceptors[wi] == w) {
			CWeaponProjectile* p = interceptables[pi];
			if (!MayList(w, p)) {
				++pi;
				continue;
			}
			const bool allowed = eventHandler.AllowWeaponInterceptTarget(w->owner, w, p);
			if (pi >= interceptables.size() || interceptables[pi] != p)
				continue;
			if (wi >= interceptors.size() || interceptors[wi] != w)
				break;
			if (allowed && Threatens(w, p)) {
				w->AddDeathDependence(p, DependenceType::Interceptor);
				w->incomingProjectileIDs.push_back(p->id);
			}
			++pi;
		}
		if (wi < interceptors.size() && interceptors[wi] == w)
			++wi;
	}
}

bool CInterceptHandler::Threatens(const CWeapon* w, const CWeaponProjectile* p)
{
	const float3& a = w->aimFromPos;
	const float c = w->weaponDef->coverageRange;
	const float cSq = c * c;
	const float3 pos = p->pos;
	const float3& dir = p->dir;

	if (FlatSqDistance(a, p->targetPos) < cSq)
		return true;
	if (FlatSqDistance(a, pos) < cSq)
		return true;

	const float d = a.distance(pos);
	const float g = CGround::LineGroundCol(pos, pos + dir * d, true);
	const float3 h = pos + dir * g;
	if (FlatSqDistance(a, h) < cSq) {
		const float3 toTarget = (p->targetPos - pos).SafeNormalize();
		const float3 toGround = (h - pos).SafeNormalize();
		if (toTarget.dot(toGround) >= 0.999f)
			return true;
	}

	// The point of closest approach, or the ground hit before it; a path that meets no
	// ground is measured at its closest approach.
	const float s = std::max(0.0f, -(pos - a).dot(dir));
	const float t = (g < 0.0f) ? s : std::min(g, s);
	return a.SqDistance(pos + dir * t) < cSq;
}
