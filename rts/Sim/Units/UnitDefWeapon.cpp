#include "Sim/Units/UnitDefWeapon.h"

#include "LuaHosting/LuaTable.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {
/// Scales `v` to unit length with the fixed approximate inverse square root, so that every
/// machine gets the same bits; vectors of (almost) no length stay as they are.
float3 NormalizeAimDirection(const float3& v)
{
	const float q = v.x * v.x + v.y * v.y + v.z * v.z;
	if (q <= 1e-12f)
		return v;

	float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(q) >> 1));
	y = y * (1.5f - 0.5f * q * y * y);
	y = y * (1.5f - 0.5f * q * y * y);
	return {v.x * y, v.y * y, v.z * y};
}

/// The weapon name of one "weapons" entry: a string, or a table's "name"; empty otherwise.
std::string WeaponEntryName(const LuaTable& weaponsTable, int index, LuaTable& outEntryTable)
{
	switch (weaponsTable.GetType(index)) {
	case LuaTable::STRING:
		return weaponsTable.Get(index, std::string());
	case LuaTable::TABLE:
		outEntryTable = weaponsTable.SubTable(index);
		return outEntryTable.GetString("name", "");
	default:
		return {};
	}
}
} // namespace

UnitDefWeapon::UnitDefWeapon(const WeaponDef* weaponDef, const LuaTable& weaponTable) : def(weaponDef)
{
	CCategoryHandler* categories = CCategoryHandler::Instance();

	slavedTo = weaponTable.GetInt("slaveTo", 0);
	// the table gives the whole cone in degrees; the check compares against half of it
	maxMainDirAngleDif = math::cos(weaponTable.GetFloat("maxAngleDif", 360.0f) * 0.5f * (math::PI / 180.0f));

	badTargetCat = categories->GetCategories(weaponTable.GetString("badTargetCategory", ""));
	const std::string onlyTargetCategory = weaponTable.GetString("onlyTargetCategory", "");
	onlyTargetCat = onlyTargetCategory.empty() ? 0xFFFFFFFFu : categories->GetCategories(onlyTargetCategory);

	mainDir = NormalizeAimDirection(weaponTable.GetFloat3("mainDir", float3(0.0f, 0.0f, 1.0f)));
	weaponAimAdjustPriority = weaponTable.GetFloat("weaponAimAdjustPriority", 1.0f);
	fastAutoRetargeting = weaponTable.GetBool("fastAutoRetargeting", false);
	fastQueryPointUpdate = weaponTable.GetBool("fastQueryPointUpdate", false);
	burstControlWhenOutOfArc = weaponTable.GetInt("burstControlWhenOutOfArc", 0);
	accurateLeading = weaponTable.GetInt("accurateLeading", 0);
}

void UnitDef::ParseWeaponsTable(const LuaTable& weaponsTable)
{
	const WeaponDef* noWeaponDef = weaponDefHandler->GetWeaponDef("NOWEAPON");

	int filled = 0;
	for (int luaIndex = 1; luaIndex <= MaxWeapons; ++luaIndex) {
		const int wantedSlot = luaIndex - 1;

		LuaTable entryTable;
		const std::string weaponName = WeaponEntryName(weaponsTable, luaIndex, entryTable);
		const WeaponDef* weaponDef = weaponName.empty() ? nullptr : weaponDefHandler->GetWeaponDef(weaponName);

		if (weaponDef == nullptr) {
			// the first slots may be left out on purpose (scripts number their weapons);
			// a hole further down ends the list
			if (luaIndex <= 4)
				continue;
			break;
		}

		int slot = wantedSlot;
		if (filled < wantedSlot) {
			if (noWeaponDef != nullptr) {
				std::fill(weapons.begin() + filled, weapons.begin() + wantedSlot, UnitDefWeapon(noWeaponDef));
			} else {
				LOG_L(L_ERROR, "[%s] missing NOWEAPON for WeaponDef %s (#%d) of UnitDef %s", "ParseWeaponsTable",
				      weaponDef->name.c_str(), wantedSlot, humanName.c_str());
				slot = filled;
			}
		}

		weapons[slot] = UnitDefWeapon(weaponDef, entryTable);
		filled = slot + 1;

		maxWeaponRange = std::max(maxWeaponRange, weaponDef->range);
		if (weaponDef->interceptor != 0)
			maxCoverage = std::max(maxCoverage, weaponDef->coverageRange);

		if (weaponDef->type == "Shield") {
			if (shieldWeaponDef == nullptr || weaponDef->shieldRadius > shieldWeaponDef->shieldRadius)
				shieldWeaponDef = weaponDef;
		}
		if (weaponDef->stockpile) {
			// interceptors win; among equals the last one counts
			if (weaponDef->interceptor != 0 || stockpileWeaponDef == nullptr || stockpileWeaponDef->interceptor == 0)
				stockpileWeaponDef = weaponDef;
		}
	}
}

bool UnitDef::HasBomberWeapon(unsigned int slot) const
{
	const WeaponDef* weaponDef = weapons[slot].def;
	return (weaponDef->type == "AircraftBomb" || weaponDef->type == "TorpedoLauncher");
}
