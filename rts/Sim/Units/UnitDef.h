// Read-only definition of one unit type, owned by the unit definition handler
// and shared by every unit of that type. Synced; read from the main thread.
#pragma once

#include <string>

struct UnitDef {
	/// Index in the handler's array; 0 is the reserved empty entry.
	int id = 0;
	std::string name;
};
