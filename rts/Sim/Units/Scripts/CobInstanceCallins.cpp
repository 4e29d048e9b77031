// The call-ins of CCobInstance: each runs the COB function of its call-in
// number with its arguments converted to COB integers and reads the results
// back from the argument array.

#include "Sim/Models/3DModel.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"

#include <algorithm>
#include <cstdint>

using Names = CCobUnitScriptNames;
using namespace CobConv;

namespace {
int ModelHeight(const CUnit* u)
{
	return (u != nullptr && u->model != nullptr) ? ToLinear(u->model->height) : 0;
}

/// A world direction in unit space, times 500.
float3 UnitSpace(const CUnit* u, const float3& d)
{
	return (static_cast<float3>(u->rightdir) * d.x + static_cast<float3>(u->updir) * d.y +
	        static_cast<float3>(u->frontdir) * d.z) *
	       500.0f;
}
} // namespace

// Takes a weapon number outside the range through RealCall with -1 and not by an early return, so
// that a callback asked for still runs.
int CCobInstance::WeaponCall(int kind, int weaponNum, CallArgs& args, int cbType, int cbParam)
{
	if (weaponNum < 0 || weaponNum >= Names::MaxWeapons)
		return RealCall(-1, args, cbType, cbParam, nullptr);
	return Call(Names::WeaponCallin(static_cast<Names::WeaponKind>(kind), weaponNum), args, cbType, cbParam, nullptr);
}

bool CCobInstance::HasBlockShot(int weaponNum) const
{
	// The fixed call-ins come first, then a block of WeaponKinds entries for each weapon. For
	// weapon 2 the index is FixedCount + 6 + 2 * WeaponKinds.
	return HasFunction(Names::FixedCount + 6 + Names::WeaponKinds * weaponNum);
}

bool CCobInstance::HasTargetWeight(int weaponNum) const
{
	return HasFunction(Names::FixedCount + 7 + Names::WeaponKinds * weaponNum);
}

void CCobInstance::Create()
{
	int maxReload = 0;
	// Null weapon slots count as 0, so a unit without weapons reports 0.
	for (const CWeapon* w : unit->weapons)
		maxReload = std::max(maxReload, (w != nullptr) ? w->reloadTime : 0);
	Call(Names::COBFN_Create);
	// Sent after Create has had its first tick. The multiplication comes first to keep the
	// precision of the integer division: a longest reload of 90 gives 3000, and 100 gives 3333.
	Call(Names::COBFN_SetMaxReloadTime, maxReload * 1000 / 30);
}

void CCobInstance::Killed()
{
	// The first parameter is the recent damage in percent of the maximum health: 300 damage on a
	// unit with 200 health gives 150, so it can pass 100.
	CallArgs args = {2, FloatToInt(unit->GetRecentDamage() / unit->maxHealth * 100.0f), 0};
	// DeathScriptFinished is reached through the callback when the thread ends, which may be later
	// than this call. A unit without the function gets it at once, with code -1.
	Call(Names::COBFN_Killed, args, CallbackKilled, 0, nullptr);
}

void CCobInstance::WindChanged(float heading, float speed)
{
	// COB code works in integers, so the speed is scaled up first: 0.5 arrives as 1500.
	Call(Names::COBFN_SetSpeed, FloatToInt(speed * 3000.0f));
	Call(Names::COBFN_SetDirection, ToShortAngle(heading));
}

void CCobInstance::ExtractionRateChanged(float rate)
{
	// Uses the same function as the wind but another scale: a rate of 2 arrives as 1000.
	Call(Names::COBFN_SetSpeed, FloatToInt(rate * 500.0f));
	if (unit->activated)
		Call(Names::COBFN_Go);
}

void CCobInstance::WorldRockUnit(const float3& rockDir)
{
	RockUnit(UnitSpace(unit, rockDir));
}

void CCobInstance::RockUnit(const float3& rockDir)
{
	// The z part goes first, then x; y is not passed on.
	CallArgs args = {2, FloatToInt(rockDir.z), FloatToInt(rockDir.x)};
	Call(Names::COBFN_RockUnit, args);
}

void CCobInstance::WorldHitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage)
{
	HitByWeapon(UnitSpace(unit, hitDir), weaponDefId, inoutDamage);
}

void CCobInstance::HitByWeapon(const float3& hitDir, int weaponDefId, float& inoutDamage)
{
	CallArgs args = {2, FloatToInt(hitDir.z), FloatToInt(hitDir.x)};
	// Without the id variant the plain function is told of the hit, and the damage stays as it
	// was.
	if (!HasFunction(Names::COBFN_HitByWeaponId)) {
		Call(Names::COBFN_HitByWeapon, args);
		return;
	}
	const WeaponDef* wd = weaponDefHandler->GetWeaponDefByID(weaponDefId);
	// The two direction values stay in place, and the count grows to cover the weapon id and the
	// damage. The damage travels in hundredths, so 12.5 becomes 1250.
	args[0] = 4;
	args[3] = (wd != nullptr) ? wd->id : -1;
	args[4] = FloatToInt(inoutDamage * 100.0f);
	// A thread that sleeps leaves the code at 1: one percent of the damage.
	int retCode = 1;
	Call(Names::COBFN_HitByWeaponId, args, CallbackNone, 0, &retCode);
	// The return code is a percentage: 80 leaves 40 of 50 damage, and 0 cancels it.
	inoutDamage *= static_cast<float>(retCode) * 0.01f;
}

void CCobInstance::SetSFXOccupy(int curTerrainType)
{
	Call(Names::COBFN_SetSFXOccupy, curTerrainType);
}

void CCobInstance::QueryLandingPads(std::vector<int>& outPieces)
{
	int count = MaxArgs;
	if (HasFunction(Names::COBFN_QueryLandingPadCount)) {
		CallArgs args = {1, MaxArgs};
		Call(Names::COBFN_QueryLandingPadCount, args);
		// The script's answer sets how far the array is filled and copied below, so it is held
		// within what the array can carry. Without the count function the full 16 are asked for.
		count = std::clamp(args[0], 0, MaxArgs);
	}
	CallArgs args = {};
	args[0] = count;
	// The slots begin at -1, so a pad that the script leaves alone reads as no piece.
	std::fill(args.begin() + 1, args.begin() + 1 + count, -1);
	Call(Names::COBFN_QueryLandingPad, args);
	// The results start at entry 0, where the count was, and not at entry 1. With a count of 3,
	// entries 0 to 2 are the pads.
	outPieces.assign(args.begin(), args.begin() + count);
}

void CCobInstance::BeginTransport(const CUnit* passenger)
{
	Call(Names::COBFN_BeginTransport, ModelHeight(passenger));
}

int CCobInstance::QueryTransport(const CUnit* passenger)
{
	// The first parameter is a slot for the answer, which starts at 0; the second is the
	// passenger's height. After the call the slot is found in args[0].
	CallArgs args = {2, 0, ModelHeight(passenger)};
	Call(Names::COBFN_QueryTransport, args);
	return args[0];
}

void CCobInstance::TransportPickup(const CUnit* passenger)
{
	// The passenger must not be null here, unlike in BeginTransport, where ModelHeight turns null
	// into 0.
	Call(Names::COBFN_TransportPickup, passenger->id);
}

void CCobInstance::TransportDrop(const CUnit* passenger, const float3& pos)
{
	// Both ground coordinates share one integer, so the function gets two parameters; the height
	// is not passed.
	CallArgs args = {2, passenger->id, PackXZ(pos.x, pos.z)};
	Call(Names::COBFN_TransportDrop, args);
}

void CCobInstance::StartBuilding(float heading, float pitch)
{
	CallArgs args = {2, ToShortAngle(heading), ToShortAngle(pitch)};
	Call(Names::COBFN_StartBuilding, args);
}

int CCobInstance::QueryNanoPiece()
{
	// The function answers by writing its one parameter, which comes back as args[0]; a function
	// that leaves it alone answers -1.
	CallArgs args = {1, -1};
	Call(Names::COBFN_QueryNanoPiece, args);
	return args[0];
}

int CCobInstance::QueryBuildInfo()
{
	CallArgs args = {1, -1};
	Call(Names::COBFN_QueryBuildInfo, args);
	return args[0];
}

void CCobInstance::Destroy() { Call(Names::COBFN_Destroy); }
void CCobInstance::StartMoving(bool reversing) { Call(Names::COBFN_StartMoving, reversing ? 1 : 0); }
void CCobInstance::StopMoving() { Call(Names::COBFN_StopMoving); }
void CCobInstance::StartUnload() { Call(Names::COBFN_StartUnload); }
void CCobInstance::EndTransport() { Call(Names::COBFN_EndTransport); }
void CCobInstance::StartBuilding() { Call(Names::COBFN_StartBuilding); }
void CCobInstance::StopBuilding() { Call(Names::COBFN_StopBuilding); }
void CCobInstance::Falling() { Call(Names::COBFN_Falling); }
void CCobInstance::Landed() { Call(Names::COBFN_Landed); }
void CCobInstance::Activate() { Call(Names::COBFN_Activate); }
void CCobInstance::Deactivate() { Call(Names::COBFN_Deactivate); }

void CCobInstance::MoveRate(int curRate)
{
	CallArgs args = {};
	// The four rates have consecutive call-in numbers, so rate 2 is COBFN_MoveRate0 + 2. The check
	// keeps other rates from reaching a neighbouring call-in.
	if (curRate < 0 || curRate > 3)
		RealCall(-1, args, CallbackNone, 0, nullptr);
	else
		Call(Names::COBFN_MoveRate0 + curRate, args);
}

void CCobInstance::FireWeapon(int weaponNum)
{
	CallArgs args = {};
	WeaponCall(Names::COBFN_FirePrimary, weaponNum, args);
}

void CCobInstance::EndBurst(int weaponNum)
{
	CallArgs args = {};
	WeaponCall(Names::COBFN_EndBurst, weaponNum, args);
}

int CCobInstance::QueryWeapon(int weaponNum)
{
	CallArgs args = {1, -1};
	WeaponCall(Names::COBFN_QueryPrimary, weaponNum, args);
	return args[0];
}

void CCobInstance::AimWeapon(int weaponNum, float heading, float pitch)
{
	CallArgs args = {2, ToShortAngle(heading), ToShortAngle(pitch)};
	// The answer arrives through the callback, as the function may wait for its turns first. The
	// weapon number goes along so that ThreadCallback can find the weapon.
	WeaponCall(Names::COBFN_AimPrimary, weaponNum, args, CallbackAimWeapon, weaponNum);
}

void CCobInstance::AimShieldWeapon(CPlasmaRepulser* shield)
{
	// Null gives -1, which matches no function; the callback then also finds no weapon for -1 and
	// changes nothing.
	const int weaponNum = (shield != nullptr) ? shield->weaponNum : -1;
	CallArgs args = {2, 0, 0};
	WeaponCall(Names::COBFN_AimPrimary, weaponNum, args, CallbackAimShield, weaponNum);
}

int CCobInstance::AimFromWeapon(int weaponNum)
{
	CallArgs args = {1, -1};
	WeaponCall(Names::COBFN_AimFromPrimary, weaponNum, args);
	return args[0];
}

void CCobInstance::Shot(int weaponNum)
{
	CallArgs args = {1, 0};
	WeaponCall(Names::COBFN_Shot, weaponNum, args);
}

bool CCobInstance::BlockShot(int weaponNum, const CUnit* targetUnit, bool userTarget)
{
	CallArgs args = {3, (targetUnit != nullptr) ? targetUnit->id : 0, 0, userTarget ? 1 : 0};
	WeaponCall(Names::COBFN_BlockShot, weaponNum, args);
	// The parameters move down by one on return: args[0] is the target's id and args[1] the second
	// parameter, which went in as 0 and which the script sets to block the shot.
	return args[1] != 0;
}

float CCobInstance::TargetWeight(int weaponNum, const CUnit* targetUnit)
{
	// The weight is a fixed-point number and 65536 stands for 1.0, so a function that leaves it
	// alone returns a neutral weight. A script value of 32768 gives 0.5.
	CallArgs args = {2, (targetUnit != nullptr) ? targetUnit->id : 0, 65536};
	WeaponCall(Names::COBFN_TargetWeight, weaponNum, args);
	return static_cast<float>(args[1]) / 65536.0f;
}
