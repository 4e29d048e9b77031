/*
 * Builds two lookups between call-in names and numbers: an array from number to name and a map
 * from name to number. InitScriptNames fills both and must run before the other methods, which
 * only read them. Legacy names are extra map keys, so looking up a legacy name's number and then
 * its name gives the modern spelling.
 */
#include "Sim/Units/Scripts/CobUnitScriptNames.h"

namespace {
std::array<std::string, CCobUnitScriptNames::Count> scriptNames;
std::map<std::string, int> scriptMap;

// The order must match enum Fixed, as the position is the call-in number.
constexpr const char* FixedNames[CCobUnitScriptNames::FixedCount] = {
    "Create",         "Destroy",       "StartMoving",    "StopMoving",           "Activate",        "Killed",
    "Deactivate",     "SetDirection",  "SetSpeed",       "RockUnit",             "HitByWeapon",     "MoveRate0",
    "MoveRate1",      "MoveRate2",     "MoveRate3",      "setSFXoccupy",         "HitByWeaponId",   "QueryLandingPadCount",
    "QueryLandingPad", "Falling",      "Landed",         "BeginTransport",       "QueryTransport",  "TransportPickup",
    "StartUnload",    "EndTransport",  "TransportDrop",  "SetMaxReloadTime",     "StartBuilding",   "StopBuilding",
    "QueryNanoPiece", "QueryBuildInfo", "Go",
};
// Indexed by WeaponKind, so the order must match that enum.
constexpr const char* WeaponPrefixes[CCobUnitScriptNames::WeaponKinds] = {
    "QueryWeapon", "AimWeapon", "AimFromWeapon", "FireWeapon", "EndBurst", "Shot", "BlockShot", "TargetWeight",
};
// These line up with the first four weapon kinds.
constexpr const char* LegacyPrefixes[4] = {"Query", "Aim", "AimFrom", "Fire"};
constexpr const char* LegacyOrdinals[3] = {"Primary", "Secondary", "Tertiary"};
} // namespace

void CCobUnitScriptNames::InitScriptNames()
{
	// Slot 0 is filled first and doubles as the mark that the tables exist.
	if (!scriptNames[0].empty())
		return;
	for (int i = 0; i < FixedCount; ++i)
		scriptNames[i] = FixedNames[i];
	for (int w = 0; w < MaxWeapons; ++w) {
		// Names count weapons from 1: kind 1 of weapon index 1 is "AimWeapon2", number 33 + 8 + 1
		// = 42.
		for (int k = 0; k < WeaponKinds; ++k)
			scriptNames[WeaponCallin(static_cast<WeaponKind>(k), w)] = WeaponPrefixes[k] + std::to_string(w + 1);
	}
	for (int i = 0; i < Count; ++i)
		scriptMap.emplace(scriptNames[i], i);
	// "AimSecondary" also maps to 42.
	for (int k = 0; k < 4; ++k) {
		for (int w = 0; w < 3; ++w)
			scriptMap.emplace(std::string(LegacyPrefixes[k]) + LegacyOrdinals[w], WeaponCallin(static_cast<WeaponKind>(k), w));
	}
}

const std::array<std::string, CCobUnitScriptNames::Count>& CCobUnitScriptNames::GetScriptNames()
{
	return scriptNames;
}

const std::map<std::string, int>& CCobUnitScriptNames::GetScriptMap()
{
	return scriptMap;
}

int CCobUnitScriptNames::GetScriptNumber(const std::string& name)
{
	const auto it = scriptMap.find(name);
	return (it == scriptMap.end()) ? -1 : it->second;
}

const std::string& CCobUnitScriptNames::GetScriptName(unsigned number)
{
	// Static, so the returned reference stays valid.
	static const std::string empty;
	return (number < static_cast<unsigned>(Count)) ? scriptNames[number] : empty;
}
