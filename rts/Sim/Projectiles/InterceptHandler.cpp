#include "Sim/Projectiles/InterceptHandler.h"

#include "Lua/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>

CR_BIND_DERIVED(CInterceptHandler, CObject)
CR_REG_METADATA(CInterceptHandler, (CR_MEMBER(interceptors), CR_MEMBER(interceptables), CR_IGNORED(inPass),
                                    CR_IGNORED(passPending)))

CInterceptHandler& interceptHandler = *new CInterceptHandler();

namespace {
float FlatSqDistance(const float3& a, const float3& b)
{
	const float dx = a.x - b.x;
	const float dz = a.z - b.z;
	return dx * dx + dz * dz;
}

template <typename T> void EraseFirst(std::deque<T*>& list, const CObject* o)
{
	const auto it = std::find_if(list.begin(), list.end(), [o](const T* e) { return static_cast<const CObject*>(e) == o; });
	if (it != list.end())
		list.erase(it);
}
} // namespace

void CInterceptHandler::AddInterceptorWeapon(CWeapon* weapon)
{
	interceptors.push_back(weapon);
}

void CInterceptHandler::RemoveInterceptorWeapon(CWeapon* weapon)
{
	EraseFirst(interceptors, weapon);
}

void CInterceptHandler::AddInterceptTarget(CWeaponProjectile* target, const float3& targetPos)
{
	(void)targetPos;
	interceptables.push_back(target);
	AddDeathDependence(target, DependenceType::InterceptTarget);
	Update(true);
}

void CInterceptHandler::DependentDied(CObject* o)
{
	EraseFirst(interceptables, o);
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

void CInterceptHandler::Pass()
{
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
