// The command AI of mobile builders as far as the base command AI and the
// builder unit need it: its set of build-option command ids, its entry in the
// unit handler's builder registry for as long as it exists, and the reach test
// of build and repair work. Lives in its unit's command-AI storage. Synced;
// main thread only.
#pragma once

#include "Sim/Units/CommandAI/MobileCAI.h"

#include "System/HashSet.h"
#include "System/SyncedHash.h"

class CWorldObject;

class CBuilderCAI : public CMobileCAI {
	CR_DECLARE_DERIVED(CBuilderCAI)
public:
	CBuilderCAI() = default;
	/// Registers with the unit handler.
	explicit CBuilderCAI(CUnit* owner);
	~CBuilderCAI() override;

	/// The reach for a target of that radius: the radius plus the builder's build distance.
	float GetBuildRange(float targetRadius) const;
	/// Whether the position lies within GetBuildRange(radius) of the owner, in three dimensions
	/// or on the ground plane as the builder's range3D says.
	bool IsInBuildRange(const float3& objPos, float objRadius) const;
	/// The object's position and build radius.
	bool IsInBuildRange(const CWorldObject* obj) const;

	/// The (negative) command ids of the build options in the menu.
	emilib::HashSet<int32_t, tarnel::synced_hash<int32_t>> buildOptions;
};
