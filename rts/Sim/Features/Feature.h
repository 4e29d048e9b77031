// One map feature or wreck. This form carries only the solid-object fields the
// event bus reads; the simulation world fills in the rest. Synced; main thread
// only; owned by the feature handler.
#pragma once

#include "Sim/Objects/SolidObject.h"

class CFeature : public CSolidObject {};
