// A unit's control group as the group handlers hold it (one per team, unit id to
// group; saved with the game): the simulation asks and sets it through these, the
// selection library installs them while the program starts. Without it (the
// simulation's own tests) no unit is in a group. Groups are the local machine's:
// they decide only what the AIs hosted here hear. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

class CGroup;
class CUnit;

struct SUnitGroupHooks {
	CGroup* (*groupOf)(const CUnit* unit) = [](const CUnit*) -> CGroup* { return nullptr; };
	/// Leaves the unit's group and joins `group` (none to leave only); see CUnit::SetGroup.
	bool (*setGroup)(CUnit* unit, CGroup* group, bool fromFactory, bool autoSelect) =
	    [](CUnit*, CGroup* group, bool, bool) { return group == nullptr; };
};
