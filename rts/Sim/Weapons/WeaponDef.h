// Read-only definition of one weapon type, owned by the weapon definition
// handler. Synced; read from the main thread.
#pragma once

#include <string>

struct WeaponDef {
	/// Index in the handler's array.
	int id = 0;
	std::string name;
};
