#include "Sim/Weapons/WeaponDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"
#include "System/StringUtil.h"
#include "System/creg/DefTypes.h"

CWeaponDefHandler gWeaponDefHandler;

namespace {
// How the class registry stores WeaponDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool weaponDefLookupInstalled = [] {
	creg::InstallDefLookupHooks<WeaponDef>({
	    [](const WeaponDef& def) { return def.id; },
	    [](int id) -> const WeaponDef* {
		    return (weaponDefHandler != nullptr) ? weaponDefHandler->GetWeaponDefByID(id) : nullptr;
	    },
	});
	return true;
}();
} // namespace

void CWeaponDefHandler::Init(LuaParser* defsParser)
{
	Kill();

	const LuaTable rootTable = defsParser->GetRoot().SubTable("WeaponDefs");
	if (!rootTable.IsValid())
		throw content_error("Error loading WeaponDefs");

	std::vector<std::string> weaponNames;
	rootTable.GetKeys(weaponNames);

	// Built in place into exactly the room reserved: a definition is never copied
	// (a copy would lose its damage array's marks) and every pointer handed out
	// stays valid until the next Init or Kill.
	weaponDefsVector.reserve(weaponNames.size());
	weaponID.reserve(weaponNames.size());
	for (size_t i = 0; i < weaponNames.size(); ++i) {
		const std::string& name = weaponNames[i];
		weaponDefsVector.emplace_back(rootTable.SubTable(name), name, static_cast<int>(i));
		weaponID[name] = static_cast<int>(i);
	}
}

void CWeaponDefHandler::Kill()
{
	weaponID.clear();
	// swap rather than clear: a later Init reserves exactly its own count again
	std::vector<WeaponDef>().swap(weaponDefsVector);
}

const WeaponDef* CWeaponDefHandler::GetWeaponDef(std::string weaponname) const
{
	const auto it = weaponID.find(StringToLower(std::move(weaponname)));
	return (it != weaponID.end()) ? &weaponDefsVector[it->second] : nullptr;
}
