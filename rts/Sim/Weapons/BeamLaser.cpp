/*
 * Traces a beam from the muzzle at the moment of firing, spawns a projectile per segment to draw
 * it, and explodes where it ends. Each Update first refreshes the muzzle vectors, then runs the
 * base weapon, then advances a sweep if the definition has one. Ordinary shots come through
 * FireImpl and sweep shots through UpdateSweep, and both end in FireInternal. The flag sweepFiring
 * decides which path is live: while it is set, FireImpl does nothing and the vectors come from the
 * script's piece. The salvo size set in Init also fixes each shot's share of damage and cost.
 */
#include "Sim/Weapons/BeamLaser.h"

#include "Map/Ground.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/BeamTrace.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <algorithm>

// A nested class: the registry's own lifetime macro cannot name its destructor.
void CBeamLaser::SweepFireState::_ConstructInstance(void* memory)
{
	::new (memory) SweepFireState();
}
void CBeamLaser::SweepFireState::_DestructInstance(void* instance)
{
	// Ends the object only; its memory stays with the caller that supplied it for the placement
	// new above.
	static_cast<SweepFireState*>(instance)->~SweepFireState();
}
CR_BIND_REGISTRY(CBeamLaser::SweepFireState, nullptr, creg::CF_None, &CBeamLaser::SweepFireState::_ConstructInstance,
                 &CBeamLaser::SweepFireState::_DestructInstance)
CR_REG_METADATA(CBeamLaser::SweepFireState,
                    (CR_MEMBER(sweepInitPos), CR_MEMBER(sweepGoalPos), CR_MEMBER(sweepInitDir),
                     CR_MEMBER(sweepGoalDir), CR_MEMBER(sweepCurrDir), CR_MEMBER(sweepTempDir),
                     CR_MEMBER(sweepInitDst), CR_MEMBER(sweepGoalDst), CR_MEMBER(sweepCurrDst),
                     CR_MEMBER(sweepStartAngle), CR_MEMBER(sweepFiring)))

CR_BIND_DERIVED(CBeamLaser, CWeapon)
CR_REG_METADATA(CBeamLaser,
                (CR_MEMBER(color), CR_MEMBER(oldDir), CR_MEMBER(salvoDamageMult), CR_MEMBER(sweepFireState)))

namespace {
const float3 TargetTolerance(0.0001f, 0.0001f, 0.0001f);

/// The most segments a beam has: repulsing shields mirror it at most four times.
constexpr int MaxBeamSegments = 5;

// Height is ignored, so the sweep distances are measured over the map plane.
float FlatDistance(const float3& a, const float3& b)
{
	const float dx = a.x - b.x;
	const float dz = a.z - b.z;
	return math::sqrt(dx * dx + dz * dz);
}

/// The beam's alpha after `done` of `maxLength`; a beam of no length is as bright as at its
/// start (0 / 0 would reach the colour bytes as NaN).
float BeamAlpha(float intensity, float done, float maxLength)
{
	const float travelled = (maxLength > 0.0f) ? done / maxLength : 0.0f;
	return std::clamp(intensity * 255.0f * (1.0f - travelled), 0.0f, 255.0f);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
// clamp prevents that.
float Acos(float cosine)
{
	return math::acos(std::clamp(cosine, -1.0f, 1.0f));
}
} // namespace

void CBeamLaser::SweepFireState::Init(const float3& newTargetPos, const float3& muzzlePos)
{
	// The old goal must be copied before it is overwritten below: each sweep starts where the last
	// one was heading.
	sweepInitPos = sweepGoalPos;
	sweepInitDst = FlatDistance(sweepInitPos, muzzlePos);
	sweepGoalPos = newTargetPos;
	sweepGoalDst = FlatDistance(sweepGoalPos, muzzlePos);
	sweepCurrDst = sweepInitDst;
	sweepInitDir = (sweepInitPos - muzzlePos).SafeNormalize();
	sweepGoalDir = (sweepGoalPos - muzzlePos).SafeNormalize();
	sweepStartAngle = Acos(sweepInitDir.dot(sweepGoalDir));
	sweepFiring = true;
}

float CBeamLaser::SweepFireState::GetTargetDist2D() const
{
	// With almost no angle to turn, the division below would be by nearly zero, so the goal
	// distance is used at once.
	if (sweepStartAngle < 0.01f)
		return sweepGoalDst;
	// k is the share of the turn still to do. With a start angle of 0.8, 0.2 left, and distances
	// from 100 to 300, k is 0.25 and the result is 100 + 200 * 0.75 = 250.
	const float k = std::clamp(Acos(sweepCurrDir.dot(sweepGoalDir)) / sweepStartAngle, 0.0f, 1.0f);
	return sweepInitDst + (sweepGoalDst - sweepInitDst) * (1.0f - k);
}

CBeamLaser::CBeamLaser(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def)
{
	if (def != nullptr)
		color = def->visuals.color;
}

void CBeamLaser::Init()
{
	// A burst beam keeps its defined salvo and a multiplier of 1, so each of its shots deals full
	// damage.
	if (!weaponDef->beamburst) {
		salvoDelay = 0;
		// A beamtime of 0.5 gives 15 shots, each with 1/15 of the damage. The minimum of one keeps
		// the division below defined.
		salvoSize = std::max(1, WeaponFrames::Saturate(weaponDef->beamtime * 30.0f));
		salvoDamageMult = 1.0f / static_cast<float>(salvoSize);
	}
	CWeapon::Init();
	muzzleFlareSize = 0.0f;
}

float CBeamLaser::GetPredictedImpactTime(const float3& pos) const
{
	(void)pos;
	// Half the salvo's length is the middle of a continuous beam: 7.5 frames for 15 shots.
	return weaponDef->beamburst ? 0.0f : static_cast<float>(salvoSize) * 0.5f;
}

bool BeamTestRange(const CWeapon& w, const float3& pos)
{
	float3 dir = pos - w.aimFromPos;
	const float dist = dir.Length();
	// A target on the aim point has no direction, so the vector is left unscaled instead of
	// dividing by zero.
	if (dist > 1e-12f)
		dir *= 1.0f / dist;
	if (w.GetShapedWeaponRange(dir, w.range) < dist)
		return false;
	return w.CheckTargetAngleConstraint(dir, w.WorldMainDir());
}

bool CBeamLaser::TestRange(const float3& pos, const SWeaponTarget& target) const
{
	(void)target;
	return BeamTestRange(*this, pos);
}

void CBeamLaser::Update()
{
	// Must come before the base update and the sweep, since shots start from weaponMuzzlePos.
	UpdatePosAndMuzzlePos();
	CWeapon::Update();
	// Losing the target ends the sweep but keeps its goal, so a target found again at that same
	// position does not start a new one.
	if (!HaveTarget())
		sweepFireState.sweepFiring = false;
	else if (weaponDef->sweepFire)
		UpdateSweep();
}

void CBeamLaser::UpdatePosAndMuzzlePos()
{
	SweepFireState& s = sweepFireState;
	if (!s.sweepFiring) {
		UpdateWeaponVectors();
		// Kept current between sweeps because UpdateSweep may start one later in this same frame
		// and reads the heading straight away.
		if (weaponDef->sweepFire)
			s.sweepTempDir = (weaponMuzzlePos - aimFromPos).SafeNormalize();
		return;
	}
	// The sweep's vectors are not those the owner's vector pass makes.
	owner->DropKeptWeaponVectors();
	CUnitScript* script = owner->script;
	// Asked again each frame, since the script's movement of this piece is what drives the sweep.
	const int piece = script->QueryWeapon(weaponNum);
	const LocalModelPiece* lmp = script->PieceExists(piece) ? script->pieces[static_cast<std::size_t>(piece)] : nullptr;
	const CMatrix44f m = (lmp != nullptr) ? lmp->GetModelSpaceMatrix() : CMatrix44f();
	const float3 t = (lmp != nullptr) ? lmp->GetModelSpaceTransform().t : float3();
	const float3 right = owner->rightdir;
	const float3 up = owner->updir;
	const float3 front = owner->frontdir;
	// Turns the piece's direction from model space into the world through the unit's axes.
	s.sweepTempDir = right * m[2] + up * m[6] + front * m[10];
	relWeaponMuzzlePos = float3(-t.x, t.y, t.z);
	aimFromPos = owner->pos + right * -m[12] + up * m[13] + front * -m[14];
	weaponMuzzlePos = owner->pos + right * -t.x + up * t.y + front * t.z;
}

float3 CBeamLaser::GetFireDir(bool sweep, bool scriptCall)
{
	if (sweep) {
		const SweepFireState& s = sweepFireState;
		const float3 flat = float3(s.sweepTempDir.x, 0.0f, s.sweepTempDir.z).SafeNormalize();
		const float dist = s.GetTargetDist2D();
		// Takes the ground height under the point the beam has reached, so the beam follows the
		// terrain. The length of the returned vector is the distance to that point, which
		// UpdateSweep stores.
		const float ground = CGround::GetHeightReal(weaponMuzzlePos.x + flat.x * dist,
		                                           weaponMuzzlePos.z + flat.z * dist, true);
		return float3(flat.x * dist, ground - weaponMuzzlePos.y, flat.z * dist);
	}
	float3 d = currentTargetPos - weaponMuzzlePos;
	// Script calls get the plain direction to the target, without salvo error or the flip at the
	// end.
	if (scriptCall)
		return d.SafeNormalize();

	float3 dir;
	if (onlyForward && OwnerStrafes()) {
		dir = owner->frontdir;
	} else if (salvoLeft == salvoSize - 1) {
		// In a salvo of 15 this is the shot with 14 left. A continuous beam stores the direction
		// here and reuses it for the rest, while a burst beam aims again for each shot.
		oldDir = d.SafeNormalize();
		dir = oldDir;
	} else if (weaponDef->beamburst) {
		dir = d.SafeNormalize();
	} else {
		dir = oldDir;
	}
	const float e = ExperienceErrorScale();
	// The error is added after oldDir is stored, so it does not build up from shot to shot.
	dir = (dir + salvoError * e).SafeNormalize();

	const float3 fromAim = currentTargetPos - owner->aimPos;
	const float3 fromMuzzle = currentTargetPos - weaponMuzzlePos;
	// A target between the aim position and the muzzle would turn the beam back through the unit.
	// With the target 5 ahead and the muzzle 10 ahead, the dot product is 5 * -5 = -25, and the
	// flip sends the beam forward.
	return (fromAim.dot(fromMuzzle) < 0.0f) ? -dir : dir;
}

void CBeamLaser::UpdateSweep()
{
	SweepFireState& s = sweepFireState;
	// Only a moved target starts a sweep; once one has ended, the same position does not repeat
	// it.
	if (!currentTargetPos.equals(s.sweepGoalPos, TargetTolerance))
		s.Init(currentTargetPos, weaponMuzzlePos);
	if (!s.sweepFiring)
		return;

	const float3 v = GetFireDir(true, false);
	s.sweepCurrDst = v.Length();
	s.sweepCurrDir = (s.sweepCurrDst > 1e-12f) ? v / s.sweepCurrDst : v;
	// A cosine of 0.95 is about 18 degrees: the sweep ends that close to the goal, before any shot
	// this frame.
	if (s.sweepCurrDir.dot(s.sweepGoalDir) >= 0.95f) {
		s.sweepFiring = false;
		return;
	}
	// Payment is tested last, so nothing is taken while the weapon still reloads.
	if (reloadStatus > gs->frameNum || !PaySweepShot())
		return;
	FireInternal(s.sweepCurrDir);
	reloadStatus = WeaponFrames::After(gs->frameNum, WeaponFrames::Saturate(reloadTime / owner->reloadSpeed));
}

bool CBeamLaser::PaySweepShot()
{
	CTeam* team = teamHandler.Team(owner->team);
	const SResourcePack& cost = weaponDef->cost;
	// The team must hold the whole cost though only a share is taken: for a cost of 60 and a salvo
	// of 15, it needs 60 and pays 4.
	if (!team->HaveResources(cost))
		return false;
	const SResourcePack share =
	    (salvoSize != 0) ? cost * (1.0f / static_cast<float>(salvoSize)) : SResourcePack(1.0f, 1.0f);
	return team->UseResources(share);
}

void CBeamLaser::FireImpl(bool scriptCall)
{
	// UpdateSweep fires during a sweep; going on here would add a second beam.
	if (sweepFireState.sweepFiring)
		return;
	FireInternal(GetFireDir(false, scriptCall));
}

void CBeamLaser::FireInternal(float3 dir)
{
	float rangeRef = range;
	const float direct = (owner->fpsControlPlayer != nullptr) ? 1.0f : 0.0f;
	// Under a player's direct control the beam is 5% shorter: 380 for a range of 400.
	float maxLength = (1.0f - 0.05f * direct) * range;
	if (sweepFireState.sweepFiring) {
		// Reaches an eighth past the ground point, 225 for 200, because a beam that uses up its
		// full length deals no damage.
		maxLength = std::min(maxLength, sweepFireState.sweepCurrDst * 1.125f);
	} else {
		// Drawn even when the spray is zero. Skipping the draw would shift every later number of
		// the synced generator.
		const float3 r = gsRNG.NextVector(1.0f);
		dir += r * (sprayAngle * ExperienceErrorScale());
		dir.SafeNormalize();
		// Follows the spray, as the shaped range depends on the final direction.
		maxLength = GetShapedWeaponRange(dir, maxLength);
	}

	float3 pos = weaponMuzzlePos;
	float done = 0.0f;
	int projectileID = -1;
	BeamTrace::Hit hit;
	for (int pass = 1;; ++pass) {
		hit = BeamTrace::Hit();
		float len = BeamTrace::TraceSegment(*this, pos, dir, maxLength - done, hit);
		// The first len is passed by value as the search length, the second is shortened in place:
		// only shields in front of what the trace hit can stop the beam.
		BeamTrace::StopAtShield(*this, pos, dir, len, len, salvoDamageMult, hit);

		const float3 hitPos = pos + dir * len;
		float3 next;
		bool again = false;
		if (hit.shield != nullptr && hit.shield->weaponDef->shieldRepulser) {
			const float3 normal = (hitPos - hit.shield->weaponMuzzlePos).SafeNormalize();
			// The fifth segment is not continued even if it meets another repulsing shield. The
			// shield is cleared, so it is not the explosion's hit object.
			again = (pass != MaxBeamSegments);
			hit.shield = nullptr;
			// Mirrors the beam about the shield's surface: (0.6, -0.8, 0) on a normal of (0, 1, 0)
			// becomes (0.6, 0.8, 0).
			next = dir - normal * (2.0f * dir.dot(normal));
		}

		ProjectileParams params = GetProjectileParams();
		params.pos = pos;
		params.end = hitPos;
		params.ttl = weaponDef->beamLaserTTL;
		params.startAlpha = BeamAlpha(weaponDef->intensity, done, maxLength);
		done += len;
		// Each segment starts at the alpha where the last one ended. With intensity 0.8 and a
		// length of 400, the alpha after 100 is 204 * 0.75 = 153.
		params.endAlpha = BeamAlpha(weaponDef->intensity, done, maxLength);
		projectileID = static_cast<int>(WeaponProjectileFactory::LoadProjectile(params));

		pos = hitPos;
		dir = next;
		if (!again)
			break;
	}

	BeamTrace::RecordHitPiece(hit);
	if (hit.unit != nullptr && weaponDef->targetBorder > 0.0f)
		rangeRef += weaponDef->targetBorder * hit.unit->radius;
	// a beam that reached its full length ended on nothing
	if (!(done < maxLength))
		return;

	DamageArray dmg = damages->GetDynamicDamages(weaponMuzzlePos, pos);
	const float travelled = (rangeRef > 0.0f) ? done / (2.0f * rangeRef) : 0.0f;
	// Damage falls to half at full range, but not below minIntensity. At 200 of 400 the factor is
	// 0.75, and a salvo of 15 makes it 0.05 a shot.
	const float k = std::max(1.0f - travelled, weaponDef->minIntensity) * salvoDamageMult;
	for (float& d : dmg.damages)
		d *= k;
	BeamTrace::Explode(*this, dmg, pos, dir, hit, 1.0f, true, projectileID);
}
