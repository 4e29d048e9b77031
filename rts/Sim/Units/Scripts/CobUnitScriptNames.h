// The names of the COB call-ins: 33 fixed ones and 8 per weapon for 32
// weapons, numbered 0 to 288, plus twelve legacy names of the first three
// weapons. Filled once at start-up, read-only afterwards; any thread may read.
#pragma once

#include <array>
#include <map>
#include <string>

class CCobUnitScriptNames {
public:
	static constexpr int FixedCount = 33;
	static constexpr int WeaponKinds = 8;
	static constexpr int MaxWeapons = 32;
	static constexpr int Count = FixedCount + WeaponKinds * MaxWeapons;

	enum Fixed {
		COBFN_Create = 0, COBFN_Destroy, COBFN_StartMoving, COBFN_StopMoving, COBFN_Activate, COBFN_Killed,
		COBFN_Deactivate, COBFN_SetDirection, COBFN_SetSpeed, COBFN_RockUnit, COBFN_HitByWeapon, COBFN_MoveRate0,
		COBFN_MoveRate1, COBFN_MoveRate2, COBFN_MoveRate3, COBFN_SetSFXOccupy, COBFN_HitByWeaponId,
		COBFN_QueryLandingPadCount, COBFN_QueryLandingPad, COBFN_Falling, COBFN_Landed, COBFN_BeginTransport,
		COBFN_QueryTransport, COBFN_TransportPickup, COBFN_StartUnload, COBFN_EndTransport, COBFN_TransportDrop,
		COBFN_SetMaxReloadTime, COBFN_StartBuilding, COBFN_StopBuilding, COBFN_QueryNanoPiece, COBFN_QueryBuildInfo,
		COBFN_Go,
	};
	enum WeaponKind {
		COBFN_QueryPrimary = 0, COBFN_AimPrimary, COBFN_AimFromPrimary, COBFN_FirePrimary, COBFN_EndBurst, COBFN_Shot,
		COBFN_BlockShot, COBFN_TargetWeight,
	};
	/// The call-in number of a weapon kind for a weapon index counted from 0.
	static constexpr int WeaponCallin(WeaponKind kind, int weaponNum) { return FixedCount + WeaponKinds * weaponNum + kind; }

	/// Idempotent.
	static void InitScriptNames();
	static const std::array<std::string, Count>& GetScriptNames();
	/// Every name, legacy ones included, to its number.
	static const std::map<std::string, int>& GetScriptMap();
	/// Exact match; -1 for an unknown name.
	static int GetScriptNumber(const std::string& name);
	/// An empty string past the last number.
	static const std::string& GetScriptName(unsigned number);
};
