// Read-only definition of one map feature type, owned by the feature
// definition handler. Synced; read from the main thread.
#pragma once

#include <string>

struct FeatureDef {
	/// Index in the handler's array; 0 is the reserved empty entry.
	int id = 0;
	std::string name;
};
