// One unit of the simulation. This form carries only the solid-object fields
// the event bus reads; the units subsystem fills in the rest. Synced; main
// thread only; owned by the unit handler.
#pragma once

#include "Sim/Objects/SolidObject.h"

class CUnit : public CSolidObject {};
