#include "Sim/Units/UnitDefHandler.h"

#include "System/creg/DefTypes.h"

namespace {
// How the class registry stores UnitDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool unitDefLookupInstalled = [] {
	creg::UnitDefType::SetLookup({
	    [](const UnitDef& def) { return def.id; },
	    [](int id) -> const UnitDef* {
		    return (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
	    },
	});
	return true;
}();
} // namespace
