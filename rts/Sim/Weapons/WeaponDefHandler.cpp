#include "Sim/Weapons/WeaponDefHandler.h"

#include "System/creg/DefTypes.h"

namespace {
// How the class registry stores WeaponDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool weaponDefLookupInstalled = [] {
	creg::WeaponDefType::SetLookup({
	    [](const WeaponDef& def) { return def.id; },
	    [](int id) -> const WeaponDef* {
		    return (weaponDefHandler != nullptr) ? weaponDefHandler->GetWeaponDefByID(id) : nullptr;
	    },
	});
	return true;
}();
} // namespace
