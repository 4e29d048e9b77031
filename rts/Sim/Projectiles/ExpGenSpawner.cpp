/*
 * Waits out a delay and then sets off another explosion generator at the object's own position.
 * GetMemberInfo lets a definition set the delay, the damage and the generator, whose name the
 * parse function resolves through explGenHandler. Serialize goes through the same handler, because
 * a pointer means nothing in a saved game.
 */
#include "Sim/Projectiles/ExpGenSpawner.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"

#include <climits>
#include <cstdint>

CR_BIND_DERIVED(CExpGenSpawner, CProjectile)
CR_REG_METADATA(CExpGenSpawner, (CR_MEMBER_CFG(delay), CR_MEMBER_CFG(damage), CR_IGNORED(explosionGenerator),
                                 cregClass->SetMemberFlag("explosionGenerator", creg::MemberConfigurable),
                                 CR_SERIALIZER(Serialize)))

CExpGenSpawner::CExpGenSpawner()
{
	checkCol = false;
	deleteMe = false;
}

void CExpGenSpawner::Update()
{
	// Tested before the decrement: with delay 1 the first update only counts down to 0 and the
	// second runs the generator.
	deleteMe = deleteMe || delay <= 0;
	// A written delay may be the lowest int, which cannot count down further.
	if (delay != INT_MIN)
		--delay;
	if (!deleteMe || explosionGenerator == nullptr)
		return;
	explosionGenerator->Explosion(pos, dir, damage, 0.0f, 0.0f, owner(), ExplosionHitObject(), true);
}

void CExpGenSpawner::Serialize(creg::ISerializer* s)
{
	std::uint32_t id = (explosionGenerator != nullptr) ? explosionGenerator->generatorID : ~0u;
	s->SerializeInt(&id, sizeof(id));
	if (!s->IsWriting())
		explosionGenerator = explGenHandler.GetGenerator(id);
}

bool CExpGenSpawner::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	// The base's names are tried first, so they win over an equal name here.
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CExpGenSpawner;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Int<T>("delay", &T::delay),
	    Table::Float<T>("damage", &T::damage),
	    Table::Ptr<T>("explosionGenerator", &T::explosionGenerator,
	                  [](const std::string& tag) -> void* { return explGenHandler.LoadGenerator(tag.c_str(), ""); }),
	};
	return table.Find(info);
}
