// Finds the ground units that an object which just started to block may have
// trapped: every such object registers itself (a push-resistant unit coming to a
// stop, a feature being placed), and once per frame every ground unit whose
// footprint overlaps a registered object's footprint (with a margin for units
// whose quad-field position lags) is told to test its own position against the
// static blocking map in its next collision detection. The tagging runs on the
// thread pool into per-thread lists; the flags are set afterwards on the main
// thread. Synced; registrations and Update on the main thread only.
#pragma once

#include "System/Threading/ThreadSlots.h"

#include <array>
#include <vector>

class CFeature;
class CSolidObject;
class CUnit;

namespace MoveTypes {
/// The trap check's scratch lists, one per thread number (every slot a thread number may
/// select, not only the pool's 32 workers); on the system entity.
struct YardmapTrapCheckSystemComponent {
	static constexpr int NumLists = ThreadPool::MaxThreadSlots;
	std::array<std::vector<CUnit*>, NumLists> lists;
};

/// Nothing before the game starts (negative frame numbers).
void RegisterUnitForUnitTrapCheck(CUnit* unit);
void RegisterFeatureForUnitTrapCheck(CFeature* feature);
} // namespace MoveTypes

class UnitTrapCheckSystem {
public:
	/// Creates the system component and re-creates it after every load.
	static void Init();
	static void Shutdown();
	/// Tags the units the registered objects may trap, then drops every registration.
	static void Update();
	/// The objects the last Update examined.
	static int LastExamined();
};

namespace MoveTypes {
/// Creates the system component afresh (replacing one).
void SystemInit();
/// Appends to `outUnits` the ground units whose footprint overlaps the object's footprint,
/// searching the quad field with thread number `thread`'s buffers.
void TagUnitsThatMayBeStuck(std::vector<CUnit*>& outUnits, const CSolidObject* object, int thread);
} // namespace MoveTypes
