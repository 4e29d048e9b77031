#include "Sim/Features/FeatureDefHandler.h"

#include "System/creg/DefTypes.h"

namespace {
// How the class registry stores FeatureDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool featureDefLookupInstalled = [] {
	creg::FeatureDefType::SetLookup({
	    [](const FeatureDef& def) { return def.id; },
	    [](int id) -> const FeatureDef* {
		    return (featureDefHandler != nullptr) ? featureDefHandler->GetFeatureDefByID(id) : nullptr;
	    },
	});
	return true;
}();
} // namespace
