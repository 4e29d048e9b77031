/*
 * Runs the cycle that the weapon types share. The slow update refreshes the pose, retests the
 * target and picks a new one; the frame update leads the target, aims, and then passes through two
 * stages. UpdateFire only opens a salvo by setting its counters, and UpdateSalvo releases the
 * shots when their frame comes, through the FireImpl of the derived type. Both stages meet in
 * salvoLeft and nextSalvo, and the target fields are changed through SetAttackTarget and
 * DropCurrentTarget so that death dependences stay paired. Random draws come from the synced
 * generator, so their number and order are part of the simulation's state.
 */
#include "Sim/Weapons/Weapon.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/DirectControlHooks.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/Weapons/WeaponMemPool.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

CR_BIND_DERIVED(CWeapon, CObject)
CR_REG_METADATA(CWeapon,
                (CR_MEMBER(owner), CR_MEMBER(slavedTo), CR_MEMBER(weaponDef), CR_MEMBER(damages), CR_MEMBER(weaponNum),
                 CR_MEMBER(aimFromPiece), CR_MEMBER(muzzlePiece), CR_MEMBER(reaimTime), CR_MEMBER(reloadTime),
                 CR_MEMBER(reloadStatus), CR_MEMBER(salvoDelay), CR_MEMBER(salvoSize), CR_MEMBER(projectilesPerShot),
                 CR_MEMBER(nextSalvo), CR_MEMBER(salvoLeft), CR_MEMBER(salvoWindup), CR_MEMBER(ttl), CR_MEMBER(range),
                 CR_MEMBER(projectileSpeed), CR_MEMBER(accuracyError), CR_MEMBER(sprayAngle),
                 CR_MEMBER(predictSpeedMod), CR_MEMBER(hasBlockShot), CR_MEMBER(hasTargetWeight), CR_MEMBER(angleGood),
                 CR_MEMBER(avoidTarget), CR_MEMBER(onlyForward), CR_MEMBER(doTargetGroundPos), CR_MEMBER(noAutoTarget),
                 CR_MEMBER(alreadyWarnedAboutMissingPieces), CR_MEMBER(badTargetCategory),
                 CR_MEMBER(onlyTargetCategory), CR_MEMBER(buildPercent), CR_MEMBER(numStockpiled),
                 CR_MEMBER(numStockpileQued), CR_MEMBER(lastAimedFrame), CR_MEMBER(lastTargetRetry),
                 CR_MEMBER(maxForwardAngleDif), CR_MEMBER(maxMainDirAngleDif), CR_MEMBER(heightBoostFactor),
                 CR_MEMBER(autoTargetRangeBoost), CR_MEMBER(avoidFlags), CR_MEMBER(collisionFlags),
                 CR_MEMBER(relAimFromPos), CR_MEMBER(aimFromPos), CR_MEMBER(relWeaponMuzzlePos),
                 CR_MEMBER(weaponMuzzlePos), CR_MEMBER(weaponDir), CR_MEMBER(mainDir), CR_MEMBER(wantedDir),
                 CR_MEMBER(lastRequestedDir), CR_MEMBER(salvoError), CR_MEMBER(errorVector), CR_MEMBER(errorVectorAdd),
                 CR_MEMBER(muzzleFlareSize), CR_MEMBER(weaponAimAdjustPriority), CR_MEMBER(fastAutoRetargeting),
                 CR_MEMBER(fastQueryPointUpdate), CR_MEMBER(accurateLeading), CR_MEMBER(burstControlWhenOutOfArc),
                 CR_MEMBER(currentTarget), CR_MEMBER(currentTargetPos), CR_IGNORED(aimGround),
                 CR_MEMBER(incomingProjectileIDs), CR_LOADCHECK(CountLoadedDamages)))

void CWeapon::CountLoadedDamages() const
{
	DynDamageArray::CountLoadedHolder(damages);
}

// Answers from the last lookup while both coordinates and the terrain revision match, so a weapon
// at rest needs no new ground query, yet deformed terrain under it still forces one.
float SGroundHeightMemo::HeightReal(float x, float z)
{
	// Bits, not values: -0 and 0, or two NaNs, may look up different squares.
	const uint32_t xb = std::bit_cast<uint32_t>(x);
	const uint32_t zb = std::bit_cast<uint32_t>(z);
	const uint64_t rev = CReadMap::GetSyncedTerrainRevision();
	if (!valid || xb != xBits || zb != zBits || rev != revision) {
		height = CGround::GetHeightReal(x, z);
		xBits = xb;
		zBits = zb;
		revision = rev;
		valid = true;
	}
	return height;
}

namespace {
// Maps x to the unit's right, y to its up and z to its front: (0, 10, 5) is ten up and five ahead.
float3 ToWorldDir(const CUnit* u, const float3& rel)
{
	return u->frontdir * rel.z + u->rightdir * rel.x + u->updir * rel.y;
}

/// The horizontal part of v, normalised when it has a length.
float3 FlatNormalized(const float3& v)
{
	float3 f(v.x, 0.0f, v.z);
	return f.SafeNormalize();
}
} // namespace

CWeapon::CWeapon(CUnit* owner, const WeaponDef* def) : owner(owner), weaponDef(def) {}

CWeapon::~CWeapon()
{
	if (damages != nullptr)
		DynDamageArray::DecRef(damages);
	// Mirrors the test in Init, so the handler is not left with a pointer to a destroyed weapon.
	if (weaponDef != nullptr && weaponDef->interceptor != 0)
		interceptHandler.RemoveInterceptorWeapon(this);
}

void* CWeapon::_Alloc(std::size_t size)
{
	return weaponMemPool.Alloc(size);
}

void CWeapon::_Free(void* mem)
{
	weaponMemPool.Free(mem);
}

void CWeapon::Init()
{
	// Pieces come before vectors, because the vectors are computed from the piece numbers found
	// here.
	UpdateWeaponPieces(true);
	UpdateWeaponVectors();

	if (damages != nullptr) {
		const float defDamage = damages->damages.empty() ? 0.0f : damages->damages[0];
		// The smaller of two sizes wins: an area of 100 and a damage of 400 give min(20, 1.2) =
		// 1.2. Damage above 1500 adds nothing, so the flare never exceeds 4.5.
		muzzleFlareSize = std::min(damages->damageAreaOfEffect * 0.2f, std::min(defDamage, 1500.0f) * 0.003f);
	}
	if (weaponDef->interceptor != 0)
		interceptHandler.AddInterceptorWeapon(this);

	if (weaponDef->stockpile) {
		owner->stockpileWeapon = this;
		owner->commandAI->AddStockpileWeapon(this);
	}
	if (weaponDef->isShield) {
		// The comparison is strict: of two shields with equal radius the one initialised first
		// stays the owner's shield.
		if (owner->shieldWeapon == nullptr || owner->shieldWeapon->weaponDef->shieldRadius < weaponDef->shieldRadius)
			owner->shieldWeapon = this;
	}
}

void CWeapon::Update()
{
	// No target and none to take from the owner: nothing is aimed, and CanFire refuses (that of
	// every weapon type: none fires without a target), so only the stockpile and a salvo under
	// way go on. Most weapons of a frame are idle, and the full cycle costs them four calls (in
	// a position-independent build the compiler inlines none of them).
	if (!HaveTarget() && owner->curTarget.type == NoTarget) {
		if (weaponDef->stockpile && !UpdateStockpile())
			return;
		if (salvoLeft != 0)
			UpdateSalvo();
		return;
	}
	// Replaces a dead target within the frame instead of waiting for the slow update. If the
	// owner's own target is of another kind, the dead one is merely dropped, and the next test
	// takes over the owner's target in the same frame.
	if (fastAutoRetargeting && currentTarget.type == UnitTarget && currentTarget.unit != nullptr &&
	    currentTarget.unit->isDead) {
		const int ownerTargetType = owner->curTarget.type;
		if (ownerTargetType == NoTarget || ownerTargetType == UnitTarget) {
			if (AllowWeaponAutoTarget())
				AutoTarget();
		} else {
			DropCurrentTarget();
		}
	}
	if (!HaveTarget() && owner->curTarget.type != NoTarget)
		Attack(owner->curTarget);

	// Without a target the lead position is the kept one: storing it again would only
	// dirty a line of every idle weapon.
	if (HaveTarget())
		currentTargetPos = GetLeadTargetPos(currentTarget);

	// An empty stockpile with no salvo under way ends the update here, so the weapon does not even
	// aim.
	if (!UpdateStockpile())
		return;
	UpdateAim();
	UpdateFire();
	UpdateSalvo();
}

bool CWeapon::UpdateChangesNothing() const
{
	// Update's first test, with its two ways on: a stockpile and a salvo.
	return !HaveTarget() && owner->curTarget.type == NoTarget && !weaponDef->stockpile && salvoLeft == 0;
}

void CWeapon::UpdateAim()
{
	if (!HaveTarget())
		return;
	UpdateWantedDir();
	CallAimingScript(!weaponDef->allowNonBlockingAim);
}

void CWeapon::UpdateWantedDir()
{
	// Such a weapon wants the owner's heading wherever the target is; turning it is left to the
	// unit.
	if (onlyForward) {
		wantedDir = owner->frontdir;
		return;
	}
	wantedDir = (currentTargetPos - aimFromPos).SafeNormalize();
}

void CWeapon::SlowUpdate()
{
	// Two separate statements: the draws must happen in this order on every compiler.
	const float3 next = gsRNG.NextVector(1.0f);
	// A fifteenth of the way to the new random vector: going from 0 to 0.3 on one axis makes a
	// step of 0.02.
	errorVectorAdd = (next - errorVector) * (1.0f / 15.0f);
	const float r = gsRNG.NextFloat();
	// Spreads the draw evenly around 1: with an error scale of 0.2, a draw of 0.75 gives 1.1 and a
	// draw of 0 gives 0.8.
	predictSpeedMod = 1.0f + (r * 2.0f - 1.0f) * ExperienceErrorScale();

	UpdateWeaponPieces(true);
	UpdateWeaponVectors();

	// Tested only after the vectors are fresh, and before the choice below, so that a target lost
	// here can be replaced in the same call.
	if (HaveTarget() && !TryTarget(currentTarget))
		DropCurrentTarget();

	// The first matching branch decides: a slaved weapon copies its master even when the master
	// has no target, and an interceptor does not take the owner's target here. Returning fire
	// comes last and needs a weapon without a target.
	if (slavedTo != nullptr) {
		if (slavedTo->currentTarget != currentTarget)
			SetAttackTarget(slavedTo->currentTarget);
	} else if (weaponDef->interceptor != 0) {
		UpdateInterceptTarget();
	} else if (owner->curTarget.type != NoTarget) {
		Attack(owner->curTarget);
	} else if (!HaveTarget() && owner->lastAttacker != nullptr &&
	           owner->fireState == CUnit::FIRESTATE_RETURNFIRE) {
		Attack(SWeaponTarget(owner->lastAttacker, false));
	}

	if (AllowWeaponAutoTarget())
		AutoTarget();
}

// Returns whether the weapon may go on to aim and fire. Weapons without a stockpile get true at
// once; the others first advance the round being built.
bool CWeapon::UpdateStockpile()
{
	if (!weaponDef->stockpile)
		return true;

	const float stockpileTime = weaponDef->stockpileTime;
	if (stockpileTime > 0.0f && numStockpileQued > 0) {
		// The cost is paid in equal parts, one for each call: 600 metal over a stockpile time of
		// 300 is 2 metal a call. When the owner cannot pay, progress stands still but is not lost.
		const SResourcePack part(weaponDef->cost.metal / stockpileTime, weaponDef->cost.energy / stockpileTime);
		if (owner->UseResources(part))
			buildPercent += 1.0f / stockpileTime;
		if (buildPercent >= 1.0f) {
			buildPercent = 0.0f;
			numStockpileQued -= 1;
			ChangeStockpile(1);
		}
	}
	// The salvo counts too, because the last round leaves the stockpile when the salvo opens;
	// without it the remaining shots would never be released.
	return numStockpiled > 0 || salvoLeft > 0;
}

void CWeapon::ChangeStockpile(int delta)
{
	const int oldCount = numStockpiled;
	// The count changes before the two notifications, so listeners read the new value from the
	// weapon; the event also carries the old one.
	numStockpiled += delta;
	owner->commandAI->StockpileChanged(this);
	eventHandler.StockpileChanged(owner, this, oldCount);
}

// The three flags waive only the aim state, the need for a target and the requested direction.
// Salvo, reload, stockpile and water tests hold for every caller.
bool CWeapon::CanFire(bool ignoreAngleGood, bool ignoreTargetType, bool ignoreRequestedDir) const
{
	if (!ignoreAngleGood && !angleGood)
		return false;
	if (salvoLeft != 0)
		return false;
	if (gs->frameNum < nextSalvo)
		return false;
	if (!ignoreTargetType && !HaveTarget())
		return false;
	if (gs->frameNum < reloadStatus)
		return false;
	if (weaponDef->stockpile && numStockpiled <= 0)
		return false;
	if (!weaponDef->fireSubmersed && aimFromPos.y <= 0.0f)
		return false;
	// The limit is a cosine: 0.9 allows about 25.8 degrees between the wanted direction and the
	// one last requested. Exactly at the limit is refused, and -1 or less switches the test off.
	if (!ignoreRequestedDir && weaponDef->maxFireAngle > -1.0f && wantedDir.dot(lastRequestedDir) <= weaponDef->maxFireAngle)
		return false;
	// Comes last, so a player's trigger cannot override the tests above; it decides only when they
	// have passed.
	if (owner->fpsControlPlayer != nullptr)
		return InstalledHooks<SDirectControlHooks>().inputs(owner).firing;
	return true;
}

bool CWeapon::PayForShot()
{
	const CUnit* targetUnit = (currentTarget.type == UnitTarget) ? currentTarget.unit : nullptr;
	// Wrapped in a lambda to delay the script call: for a shot paid from resources the script is
	// asked only once the owner is known to afford it.
	const auto blocked = [&] {
		return hasBlockShot && owner->script->BlockShot(weaponNum, targetUnit, currentTarget.isUserTarget);
	};
	if (weaponDef->stockpile) {
		if (blocked())
			return false;
		ChangeStockpile(-1);
		return true;
	}
	const SResourcePack& cost = weaponDef->cost;
	if (!owner->HaveResources(cost) || blocked())
		return false;

	// Paying adds the full cost to the team's pull; a failed payment adds only the share of
	// one frame of the reload on top.
	if (owner->UseResources(cost))
		return true;
	// At least one frame keeps the divisions below away from zero. A cost of 90 metal over 30
	// frames adds 3 to the pull.
	const int reloadFrames = std::max(1, WeaponFrames::Saturate(reloadTime / owner->reloadSpeed));
	teamHandler.Team(owner->team)->resPull += SResourcePack(cost.metal / reloadFrames, cost.energy / reloadFrames);
	return false;
}

void CWeapon::UpdateFire()
{
	if (!CanFire(false, false, false))
		return;
	// Takes the muzzle's present pose before the final target test, which would otherwise judge
	// from the last refresh.
	if (fastQueryPointUpdate) {
		UpdateWeaponPieces(false);
		UpdateWeaponVectors();
	}
	if (!TryTarget(currentTargetPos, currentTarget, true))
		return;
	// Payment is the last step that can refuse: it takes resources or a stockpiled round, and no
	// later test could give them back.
	if (!PayForShot())
		return;

	// Reloading counts from the opening of the salvo, not from its last shot. A reload time of 60
	// at a reload speed of 1.5 takes 40 frames.
	reloadStatus = WeaponFrames::After(gs->frameNum, WeaponFrames::Saturate(reloadTime / owner->reloadSpeed));
	salvoLeft = salvoSize;
	// The salvo must go on even if the target is lost meanwhile, so the owner's weapon update has
	// to be awake.
	owner->WakeWeaponUpdate();
	nextSalvo = WeaponFrames::After(gs->frameNum, salvoWindup);

	const bool moving = (owner->physicalState & CSolidObject::PHYS_MOVING) != 0;
	// Drawn once for the whole salvo, so its shots share this error; ShotError adds a separate
	// spray to each.
	salvoError = gsRNG.NextVector(1.0f) * (moving ? weaponDef->movingAccuracy : accuracyError);

	owner->lastMuzzleFlameSize = muzzleFlareSize;
	owner->lastMuzzleFlameDir = wantedDir;
	owner->script->FireWeapon(weaponNum);
}

bool CWeapon::SalvoShotInArc() const
{
	// Compares horizontal directions only, so a height difference does not put the target out of
	// arc here. The limit is a cosine, and this time a value exactly at it passes.
	if (weaponDef->maxFireAngle > -1.0f) {
		const float3 toTarget = FlatNormalized(currentTargetPos - aimFromPos);
		if (toTarget.dot(FlatNormalized(weaponDir)) < weaponDef->maxFireAngle)
			return false;
	}
	return CheckAimingAngle();
}

void CWeapon::UpdateSalvo()
{
	if (salvoLeft == 0 || gs->frameNum < nextSalvo)
		return;

	// Counted down before firing, since Fire and the end-of-salvo test read the reduced number: a
	// salvo of 3 fires with 2, 1 and 0 left.
	salvoLeft -= 1;
	nextSalvo = WeaponFrames::After(gs->frameNum, salvoDelay);

	const bool attackingOwnerTarget = (currentTarget == owner->curTarget);
	// Mode 1 skips a shot that is out of arc or has no target, yet the shot is still used up. Mode
	// 2 fires it straight along the barrel instead, or at the kept position when there is no
	// target. Other modes fire without this test.
	if (burstControlWhenOutOfArc == 1 || burstControlWhenOutOfArc == 2) {
		const bool inArc = HaveTarget() ? SalvoShotInArc() : (burstControlWhenOutOfArc == 2);
		if (!inArc && burstControlWhenOutOfArc == 1) {
			UpdateWeaponPieces(false);
			UpdateWeaponVectors();
			// A skipped last shot still has to close the burst, or the script and the command AI
			// would not learn that the salvo is over.
			if (salvoLeft == 0) {
				owner->script->EndBurst(weaponNum);
				owner->commandAI->WeaponFired(this, attackingOwnerTarget, false);
			}
			return;
		}
		if (!inArc)
			currentTargetPos = aimFromPos + weaponDir * range;
	}

	if (owner->unitDef->decloakOnFire)
		owner->ScriptDecloak((currentTarget.type == UnitTarget) ? currentTarget.unit : nullptr, this);

	// The script is told before each projectile and the pose is read again after it, so a script
	// that switches barrels moves the next projectile to the new muzzle.
	for (int i = 0; i < projectilesPerShot; ++i) {
		owner->script->Shot(weaponNum);
		UpdateWeaponPieces(false);
		UpdateWeaponVectors();
		Fire(false);
	}

	if (owner->script->hasRockUnit)
		owner->script->WorldRockUnit(FlatNormalized(float3(-wantedDir.x, 0.0f, -wantedDir.z)));

	const bool salvoDone = (salvoLeft == 0);
	// The targets are compared anew, because firing may have killed or changed the target since
	// the comparison above.
	owner->commandAI->WeaponFired(this, salvoDone && (currentTarget == owner->curTarget), true);
	if (salvoDone)
		owner->script->EndBurst(weaponNum);
}

void CWeapon::Fire(bool scriptCall)
{
	owner->lastFireWeapon = gs->frameNum;

	const int projType = weaponDef->projectileType;
	const bool beamType = (projType == 2 || projType == 64 || projType == 256);
	if (beamType && currentTarget.type == UnitTarget && currentTarget.unit != nullptr) {
		CUnit* target = currentTarget.unit;
		// The target is entered in the quad field at its predicted position just for the duration
		// of FireImpl, so that a trace aimed there can meet it. Only an insertion that took place
		// is undone.
		const bool inserted = quadField.InsertUnitIf(target, currentTargetPos);
		FireImpl(scriptCall);
		if (inserted)
			quadField.RemoveUnitIf(target, currentTargetPos);
	} else {
		FireImpl(scriptCall);
	}

	// In a salvo of 3 the first shot leaves 2, which equals salvoSize - 1, so it sounds even with
	// soundTrigger set; the shots leaving 1 and 0 are then silent.
	const bool laterShot = (salvoLeft != salvoSize - 1);
	if (!(laterShot && weaponDef->soundTrigger))
		eventHandler.WeaponSoundRaised(weaponDef->fireSound, owner);
}

void CWeapon::WarnMissingPieces()
{
	// The flag limits the warning to one per weapon, though the pieces are looked up again with
	// every refresh.
	if (owner->script->IsNullScript() || alreadyWarnedAboutMissingPieces || weaponDef->isShield ||
	    weaponDef->isNulled)
		return;
	LOG_L(L_WARNING, "%s: weapon%i: Neither AimFromWeapon nor QueryWeapon defined or returned invalid pieceids",
	      owner->unitDef->name.c_str(), weaponNum + 1);
	alreadyWarnedAboutMissingPieces = true;
}

void CWeapon::UpdateWeaponPieces(bool updateAimFrom)
{
	CUnitScript* script = owner->script;
	hasBlockShot = script->HasBlockShot(weaponNum);
	hasTargetWeight = script->HasTargetWeight(weaponNum);
	muzzlePiece = script->QueryWeapon(weaponNum);
	// With false, the former aiming piece is kept and only the muzzle is asked for again, as is
	// done between shots.
	if (updateAimFrom)
		aimFromPiece = script->AimFromWeapon(weaponNum);

	const bool aimValid = script->PieceExists(aimFromPiece);
	const bool muzzleValid = script->PieceExists(muzzlePiece);
	if (aimValid && muzzleValid)
		return;
	// One valid piece stands in for the other, so from here on both numbers are valid or both are
	// -1.
	if (muzzleValid) {
		aimFromPiece = muzzlePiece;
	} else if (aimValid) {
		muzzlePiece = aimFromPiece;
	} else {
		aimFromPiece = -1;
		muzzlePiece = -1;
		WarnMissingPieces();
	}
}

namespace {
// Compares bits rather than values: 0 and -0 count as a change, while a NaN with unchanged bits
// does not.
bool SameBits(const WeaponVectorsState& a, const WeaponVectorsState& b)
{
	return a.relAimFromPos.binarySame(b.relAimFromPos) && a.relWeaponMuzzlePos.binarySame(b.relWeaponMuzzlePos) &&
	       a.aimFromPos.binarySame(b.aimFromPos) && a.weaponMuzzlePos.binarySame(b.weaponMuzzlePos) &&
	       a.weaponDir.binarySame(b.weaponDir);
}
} // namespace

void CWeapon::MakeWeaponVectors()
{
	const CUnitScript* script = owner->script;
	if (script->PieceExists(aimFromPiece)) {
		const float3 t = script->pieces[aimFromPiece]->GetModelSpaceTransform().t;
		// The sign of x is turned so that positive x points along rightdir, as ToWorldDir expects.
		relAimFromPos = float3(-t.x, t.y, t.z);
	} else {
		relAimFromPos = float3();
	}
	if (script->PieceExists(muzzlePiece)) {
		float3 pos;
		float3 dir;
		if (script->pieces[muzzlePiece]->GetEmitDirPos(pos, dir)) {
			relWeaponMuzzlePos = pos;
			weaponDir = dir;
		}
	}
	aimFromPos = owner->pos + ToWorldDir(owner, relAimFromPos);
	weaponMuzzlePos = owner->pos + ToWorldDir(owner, relWeaponMuzzlePos);
	weaponDir = ToWorldDir(owner, weaponDir).SafeNormalize();

	// An aiming point below the ground would spoil line tests, so a point 10 above the owner's
	// position replaces it. The relative position is left as computed.
	if (aimFromPos.y < aimGround.HeightReal(aimFromPos.x, aimFromPos.z))
		aimFromPos = owner->pos + float3(0.0f, 10.0f, 0.0f);
}

void CWeapon::UpdateWeaponVectors()
{
	// Outside the unit's vector pass (the slow update, a shot, a new target): vectors made
	// anew from new pieces or a borrowed pose are no longer those the pass kept.
	if (!UpdateWeaponVectorsUnchanged())
		owner->DropKeptWeaponVectors();
}

bool CWeapon::UpdateWeaponVectorsUnchanged()
{
	const WeaponVectorsState before = SaveWeaponVectors();
	MakeWeaponVectors();
	return SameBits(before, SaveWeaponVectors());
}

// Neither compares the result nor drops the owner's kept vectors; that remains the caller's
// concern.
void CWeapon::UpdateWeaponVectorsUntold()
{
	MakeWeaponVectors();
}

void CWeapon::CheckKeptWeaponVectors()
{
	// The vectors made again are the kept ones when the check holds; the ground memo checks
	// its own key.
	if (!UpdateWeaponVectorsUnchanged()) {
		LOG_L(L_FATAL,
		      "[Weapon] weapon %d of unit %d keeps its vectors, but its pieces, its unit's place or a vector "
		      "changed: a write did not wake the unit",
		      weaponNum, owner->id);
		std::abort();
	}
}

WeaponVectorsState CWeapon::SaveWeaponVectors() const
{
	return {relAimFromPos, relWeaponMuzzlePos, aimFromPos, weaponMuzzlePos, weaponDir};
}

// Restores all five vectors together, since they describe one pose and a partial restore would mix
// two.
void CWeapon::LoadWeaponVectors(const WeaponVectorsState& state)
{
	relAimFromPos = state.relAimFromPos;
	relWeaponMuzzlePos = state.relWeaponMuzzlePos;
	aimFromPos = state.aimFromPos;
	weaponMuzzlePos = state.weaponMuzzlePos;
	weaponDir = state.weaponDir;
}

// Fills in only what the weapon types share. The caller still sets position, speed, end and
// lifetime, and for a ground position the target object stays at its default.
ProjectileParams CWeapon::GetProjectileParams()
{
	ProjectileParams params;
	params.owner = owner;
	params.weaponDef = weaponDef;
	params.weaponID = static_cast<std::uint32_t>(weaponNum);
	if (currentTarget.type == UnitTarget)
		params.target = currentTarget.unit;
	else if (currentTarget.type == InterceptTarget)
		params.target = currentTarget.intercept;
	return params;
}

float3 CWeapon::AimVector(float& dist) const
{
	const float3 d = currentTargetPos - weaponMuzzlePos;
	dist = d.Length();
	// A muzzle practically on the target returns the tiny difference unscaled instead of dividing
	// by zero. Normally (3, 0, 4) gives a distance of 5 and the direction (0.6, 0, 0.8).
	return (dist > 1e-12f) ? d * (1.0f / dist) : d;
}

float3 CWeapon::ShotError() const
{
	// Although the method is const, it advances the synced generator: an additional call would
	// shift all later draws.
	const float3 r = gsRNG.NextVector(1.0f);
	const float e1 = ExperienceErrorScale();
	const float e2 = ExperienceErrorScale();
	return salvoError * e2 + r * (sprayAngle * e1);
}

bool CWeapon::OwnerStrafes() const
{
	return owner->unitDef->IsStrafingAirUnit();
}

void CWeapon::SetAttackTarget(const SWeaponTarget& target)
{
	// Setting the same target again must not add a second death dependence, so it ends here.
	if (target == currentTarget)
		return;
	DropCurrentTarget();
	currentTarget = target;
	owner->WakeWeaponUpdate();
	if (target.type == UnitTarget && target.unit != nullptr)
		AddDeathDependence(target.unit, DependenceType::WeaponTarget);
	// Lead position and wanted direction are renewed at once, so nothing that runs before the next
	// update works with the old target's values.
	currentTargetPos = GetLeadTargetPos(target);
	UpdateWantedDir();
}

// Leaves currentTargetPos untouched, so a salvo under way can still fire at the last known
// position.
void CWeapon::DropCurrentTarget()
{
	if (currentTarget.type == UnitTarget && currentTarget.unit != nullptr)
		DeleteDeathDependence(currentTarget.unit, DependenceType::WeaponTarget);
	currentTarget = SWeaponTarget();
}

void CWeapon::DependentDied(CObject* o)
{
	// The incoming list is cleaned by the dying projectile itself (ForgetIncoming): by the time
	// the object base calls this, it is no longer a projectile whose id could be read.
	if (o == currentTarget.unit || o == static_cast<CObject*>(currentTarget.intercept))
		DropCurrentTarget();
}

// The last entry fills the gap, so removal moves no other entries but does not keep the order. An
// unknown id is ignored.
void CWeapon::ForgetIncoming(int projectileID)
{
	const auto it = std::find(incomingProjectileIDs.begin(), incomingProjectileIDs.end(), projectileID);
	if (it != incomingProjectileIDs.end()) {
		*it = incomingProjectileIDs.back();
		incomingProjectileIDs.pop_back();
	}
}

bool CWeapon::StopAttackingAllyTeam(int allyTeam)
{
	if (currentTarget.type != UnitTarget || currentTarget.unit == nullptr || currentTarget.unit->allyteam != allyTeam)
		return false;
	DropCurrentTarget();
	return true;
}

// The predicate is also called when there is no target, so it must cope with an empty one.
bool CWeapon::StopAttackingTargetIf(const std::function<bool(const SWeaponTarget&)>& pred)
{
	if (!pred(currentTarget))
		return false;
	DropCurrentTarget();
	return true;
}

// Works from the definition alone, without a live weapon; the projectile type selects how height
// shortens or extends the reach.
float CWeapon::GetStaticRange2D(const CWeapon* w, const WeaponDef* wd, float heightDiff, float gravity)
{
	(void)w;
	const float r = wd->range;
	switch (wd->projectileType) {
	case 8:
		return CCannon::GetStaticRange2D({r, heightDiff}, {wd->projectilespeed, gravity}, {-1.0f, wd->heightBoostFactor});
	case 1024:
		return r + heightDiff;
	case 128: {
		// a laser flies whole frames: at least one
		const float speed = wd->projectilespeed;
		// Range 500 at speed 40 is 12 whole frames, hence a reach of 480; range 200 at speed 300
		// is raised to one frame, hence 300.
		const float frames = (speed > 0.0f) ? std::max(1.0f, math::floor(r / speed)) : 1.0f;
		const float rr = (speed > 0.0f) ? frames * speed : r;
		return math::sqrt(std::max(0.0f, rr * rr - heightDiff * heightDiff));
	}
	default:
		// The level reach inside a sphere: range 500 and a height difference of 300 leave 400.
		// Beyond the range the clamp gives 0 instead of the root of a negative number.
		return math::sqrt(std::max(0.0f, r * r - heightDiff * heightDiff));
	}
}
