/*
 * Carries a thrown model piece from launch to the hit that deletes or bounces it. The constructor
 * settles trail and spin before registering the piece; Update then moves it and feeds either the
 * generator effect or the fire and smoke trails. Unit and feature hits run the two-argument
 * Collision first, then the plain one, which decides the piece's fate. Spin and that decision draw
 * on gsRNG, whose sequence must match on every machine; the trails draw on guRNG and leave it
 * alone.
 */
#include "Sim/Projectiles/PieceProjectile.h"

#include "Map/Ground.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Matrix44f.h"

#include "streflop/streflop_math.h"

// The ignored members are not saved: a loaded piece starts with null omp and smokeTrail, which the
// trail code must accept.
CR_BIND_DERIVED(CPieceProjectile, CProjectile)
CR_REG_METADATA(CPieceProjectile,
                (CR_MEMBER(age), CR_MEMBER(explFlags), CR_IGNORED(omp), CR_IGNORED(fireTrailPoints), CR_MEMBER(spinVec),
                 CR_MEMBER(spinSpeed), CR_MEMBER(spinAngle), CR_MEMBER(oldSmokePos), CR_MEMBER(oldSmokeDir),
                 CR_IGNORED(smokeTrail), CR_SETFLAG(creg::ClassSynced)))

CPieceProjectile::CPieceProjectile(CUnit* owner, const LocalModelPiece* localPiece, const float3& p, const float3& s,
                                   int flags, float r)
    : CProjectile(p, s, owner, true, false, true), explFlags(flags),
      omp((localPiece != nullptr) ? localPiece->original : nullptr)
{
	if (owner != nullptr)
		ChooseTrail(owner);

	// Each component is its own statement: the draws must come in this order everywhere.
	do {
		// Points outside the unit sphere are drawn again, so the axis favours no corner of the
		// cube: (0.9, 0.9, 0) has squared length 1.62 and is rejected.
		spinVec.x = 2.0f * gsRNG.NextFloat() - 1.0f;
		spinVec.y = 2.0f * gsRNG.NextFloat() - 1.0f;
		spinVec.z = 2.0f * gsRNG.NextFloat() - 1.0f;
	} while (spinVec.SqLength() > 1.0f);
	spinSpeed = 20.0f * gsRNG.NextFloat();
	spinAngle = 0.0f;

	oldSmokePos = pos;
	oldSmokeDir = float3(speed.x, speed.y, speed.z);
	spinVec.SafeNormalize();
	oldSmokeDir.SafeNormalize();
	fireTrailPoints.fill(float4(pos, 0.0f));

	height = 0.0f;
	checkCol = false;
	castShadow = true;
	radius = r;
	drawRadius = r;
	sqRadius = r * r;
	useAirLos = (pos.y - CGround::GetApproximateHeight(pos.x, pos.z, true)) > 10.0f;

	quadField.AddProjectile(this);
	projectileHandler.AddProjectile(this);
}

void CPieceProjectile::ChooseTrail(CUnit* owner)
{
	const UnitDef::ExpGenIDs& ids = owner->unitDef->pieceExpGenIDs;
	if ((explFlags & NoCEGTrail) == 0 && ids.count > 0) {
		cegID = ids.ids[guRNG.NextInt(static_cast<std::uint32_t>(ids.count))];
		explGenHandler.GenExplosion(static_cast<unsigned>(cegID), pos, float3(speed.x, speed.y, speed.z), 100.0f,
		                            0.0f, 0.0f, nullptr, ExplosionHitObject(), false);
	}
	model = owner->model;
	// Turning a missing effect into the flag lets Update and Collision test the flag alone.
	if (cegID == -1)
		explFlags |= NoCEGTrail;
}

void CPieceProjectile::Update()
{
	if (!luaMoveCtrl) {
		float3 v(speed.x, speed.y + mygravity, speed.z);
		v *= 0.997f;
		SetVelocityAndSpeed(v);
		SetPosition(pos + v);
	}
	spinAngle += spinSpeed;
	// The first ten updates pass without collisions; the deleteMe test keeps a deleted piece from
	// becoming collidable again.
	age += 1;
	if (age > 10 && !deleteMe)
		checkCol = true;

	if ((explFlags & NoCEGTrail) == 0) {
		explGenHandler.GenExplosion(static_cast<unsigned>(cegID), pos, float3(speed.x, speed.y, speed.z), 100.0f,
		                            0.0f, 0.0f, nullptr, ExplosionHitObject(), false);
		return;
	}
	if ((explFlags & Fire) != 0)
		UpdateFireTrail();
	if ((explFlags & Smoke) != 0)
		UpdateSmokeTrail();
}

void CPieceProjectile::UpdateFireTrail()
{
	// Copying from the oldest end reads each point before it is overwritten; the other way would
	// spread point 0 over the array.
	for (int i = NumFireTrailPoints - 1; i > 0; --i)
		fireTrailPoints[i] = fireTrailPoints[i - 1];
	// Move, turn, then offset: the matrix ends at a random point of the spinning piece's box, in
	// world space.
	CMatrix44f m(pos);
	m.Rotate(spinAngle * (math::PI / 180.0f), spinVec);
	m.Translate(RandomVertexPos());
	const float size = 1.0f + guRNG.NextFloat();
	fireTrailPoints[0] = float4(m.GetPos(), size);
}

void CPieceProjectile::UpdateSmokeTrail()
{
	// The live segment is stretched to the piece and the old position moves along, so the segment
	// made at the next multiple of 8 starts where this one ends.
	if (smokeTrail != nullptr) {
		smokeTrail->UpdateEndPos(pos, dir);
		oldSmokePos = pos;
		oldSmokeDir = dir;
	}
	if ((age % 8) == 0)
		AddSmokeSegment(false);
}

void CPieceProjectile::AddSmokeSegment(bool lastSegment)
{
	// The first-segment mark would need age 7 here, which a multiple of 8 never is.
	CSmokeTrailProjectile* segment = NewProjectile<CSmokeTrailProjectile>(
	    owner(), pos, oldSmokePos, dir, oldSmokeDir, false, lastSegment, 14.0f, 40, 8, 0.5f,
	    effectResources.textures.smoketrailtex, true);
	// A full pool makes no segment: the trail has a gap (the older segment is let go, as
	// it ends before the next one could take over), and the synced flag is set as a made
	// segment would.
	useAirLos = CSmokeTrailProjectile::SeenFromAir(pos, oldSmokePos);
	smokeTrail = segment;
}

float3 CPieceProjectile::RandomVertexPos() const
{
	if (omp == nullptr)
		return float3();
	float3 v;
	v.x = omp->mins.x + (omp->maxs.x - omp->mins.x) * guRNG.NextFloat();
	v.y = omp->mins.y + (omp->maxs.y - omp->mins.y) * guRNG.NextFloat();
	v.z = omp->mins.z + (omp->maxs.z - omp->mins.z) * guRNG.NextFloat();
	return v;
}

void CPieceProjectile::Collision(CUnit* unit, CFeature* feature)
{
	CUnit* thrower = owner();
	// The null test matters for ground hits: with the thrower gone, null would equal null and the
	// closing smoke would be lost.
	if (unit != nullptr && unit == thrower)
		return;
	if ((explFlags & Explode) != 0 && (unit != nullptr || feature != nullptr)) {
		const float debris = modInfo.debris;
		const DamageArray damages(debris);
		const ExplosionHitObject hit = (unit != nullptr) ? ExplosionHitObject(unit) : ExplosionHitObject(feature);
		const CExplosionParams params = {
		    .pos = pos,
		    .dir = float3(),
		    .damages = damages,
		    .weaponDef = nullptr,
		    .owner = thrower,
		    .hitObject = hit,
		    .craterAreaOfEffect = 0.25f * debris,
		    .damageAreaOfEffect = 0.5f * debris,
		    .edgeEffectiveness = 0.0f,
		    .explosionSpeed = 10.0f,
		    .effectScale = 1.0f,
		    .groundDeformation = 0.0f,
		    .impactOnly = true,
		    .spareOwner = false,
		    .makeCrater = false,
		    .projectileID = id,
		};
		helper->Explosion(params);
	}
	if ((explFlags & Smoke) != 0 && (explFlags & NoCEGTrail) != 0)
		AddSmokeSegment(true);
	// After a unit or feature hit, Collision() comes through here again; its segment then does not
	// repeat the stretch just drawn.
	oldSmokePos = pos;
}

void CPieceProjectile::Collision()
{
	Collision(nullptr, nullptr);
	if (gsRNG.NextFloat() < 0.666f) {
		Delete();
		return;
	}
	const float3 n = CGround::GetNormal(pos.x, pos.z, true);
	const float3 v(speed.x, speed.y, speed.z);
	// Taking off 1.6 times the normal part returns 0.6 of it: (2, -5, 0) on flat ground becomes
	// (2, 3, 0).
	SetVelocityAndSpeed(v - n * v.dot(n) * 1.6f);
	SetPosition(pos + n * 0.1f);
}

void CPieceProjectile::Collision(CUnit* unit)
{
	// The same test in the two-argument form ends only that call; without this one, Collision()
	// would still delete or bounce the piece.
	if (unit == owner())
		return;
	Collision(unit, nullptr);
	Collision();
}

void CPieceProjectile::Collision(CFeature* feature)
{
	Collision(nullptr, feature);
	Collision();
}
