// The feature setters of placement, physics, collision and pieces. They run the
// routines the unit setters run (LuaSyncedSolidObject); a feature keeps its
// transform matrix apart, so every turn brings that up to date after it.
#include "LuaSynced/LuaSyncedCtrlFeatures.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedSolidObject.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "Sim/Features/Feature.h"
#include "Sim/World/QuadField.h"

namespace {
namespace SO = LuaSyncedSolidObject;

// Fixes the feature at argument 1 for the setters below. Each one passes its own __func__, so the
// parser gets the Lua-visible name and not this helper's. Null means there is no such feature or
// the caller may not control it; the setters test for that before they read their remaining
// arguments.
CFeature* PlacedFeature(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseFeature(L, caller, 1);
}

// This pair is handed to the shared routines as plain function pointers, because those know the
// object only as a CSolidObject. The downcast holds because both setters that pass the pair also
// pass a CFeature as the object; do not hand it to code that works on units.
void FeatureLeaveQuadField(CSolidObject* object)
{
	quadField.RemoveFeature(static_cast<CFeature*>(object));
}
void FeatureEnterQuadField(CSolidObject* object)
{
	quadField.AddFeature(static_cast<CFeature*>(object));
}

// The coordinates are read only once the feature is accepted, so a refused feature returns quietly
// even when arguments 2 to 4 are malformed.
int SetFeaturePosition(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		f->ForcedMove(LuaSyncedUnitArgs::CheckFloat3(L, 2));
	return 0;
}

int SetFeatureVelocity(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetWorldObjectVelocity(L, f, 2);
	return 0;
}

int SetFeatureRotation(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__)) {
		SO::SetSolidObjectRotation(L, f);
		f->UpdateTransform();
	}
	return 0;
}

int SetFeatureDirection(lua_State* L)
{
	// The feature's spin brings its transform up to date itself.
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetSolidObjectDirection(L, f, __func__);
	return 0;
}

int SetFeatureHeadingAndUpDir(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__)) {
		// The order matters: the matrix must be refreshed from the new heading and up direction,
		// and refreshing it first would leave it one turn behind.
		SO::SetSolidObjectHeadingAndUpDir(L, f, __func__);
		f->UpdateTransform();
	}
	return 0;
}

int SetFeaturePhysics(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetSolidObjectPhysicalState(L, f);
	return 0;
}

int SetFeatureMass(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		f->SetMass(LuaSyncedArgs::CheckFloat(L, 2));
	return 0;
}

// The boolean is the shared routine's own answer. A refused feature yields no result at all, so a
// script sees nil there and not false.
int SetFeatureBlocking(lua_State* L)
{
	CFeature* f = PlacedFeature(L, __func__);
	if (f == nullptr)
		return 0;
	lua_pushboolean(L, SO::SetSolidObjectBlocking(L, f) ? 1 : 0);
	return 1;
}

// Always yields one boolean, unlike its neighbours. True says only that the feature was found and
// may be controlled; it does not report what the shared routine did with the arguments.
int SetFeatureMidAndAimPos(lua_State* L)
{
	CFeature* f = PlacedFeature(L, __func__);
	if (f != nullptr)
		SO::SetSolidObjectMidAndAimPos(L, f, FeatureLeaveQuadField, FeatureEnterQuadField);
	lua_pushboolean(L, (f != nullptr) ? 1 : 0);
	return 1;
}

// Follows the same result rule as SetFeatureMidAndAimPos: false for a refused feature, otherwise
// true.
int SetFeatureRadiusAndHeight(lua_State* L)
{
	CFeature* f = PlacedFeature(L, __func__);
	if (f != nullptr)
		SO::SetSolidObjectRadiusAndHeight(L, f, FeatureLeaveQuadField, FeatureEnterQuadField);
	lua_pushboolean(L, (f != nullptr) ? 1 : 0);
	return 1;
}

int SetFeatureCollisionVolumeData(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetSolidObjectCollisionVolumeData(L, f);
	return 0;
}

int SetFeaturePieceCollisionVolumeData(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetSolidObjectPieceCollisionVolumeData(L, f, __func__);
	return 0;
}

int SetFeaturePieceVisible(lua_State* L)
{
	if (CFeature* f = PlacedFeature(L, __func__))
		SO::SetSolidObjectPieceVisible(L, f);
	return 0;
}

// The shared routine returns the count of Lua results it pushed, so its value must be passed on
// unchanged.
int SetFeaturePieceMatrix(lua_State* L)
{
	CFeature* f = PlacedFeature(L, __func__);
	return (f == nullptr) ? 0 : SO::SetSolidObjectPieceMatrix(L, f);
}
} // namespace

// Each table name equals the name of its C function. Since the functions report themselves through
// __func__, renaming one side alone would make error messages name a function that scripts cannot
// find.
void LuaSyncedCtrlFeatures::PushPlacementEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"SetFeaturePhysics", SetFeaturePhysics},
	    {"SetFeatureMass", SetFeatureMass},
	    {"SetFeaturePosition", SetFeaturePosition},
	    {"SetFeatureVelocity", SetFeatureVelocity},
	    {"SetFeatureRotation", SetFeatureRotation},
	    {"SetFeatureDirection", SetFeatureDirection},
	    {"SetFeatureHeadingAndUpDir", SetFeatureHeadingAndUpDir},
	    {"SetFeatureBlocking", SetFeatureBlocking},
	    {"SetFeatureMidAndAimPos", SetFeatureMidAndAimPos},
	    {"SetFeatureRadiusAndHeight", SetFeatureRadiusAndHeight},
	    {"SetFeatureCollisionVolumeData", SetFeatureCollisionVolumeData},
	    {"SetFeaturePieceCollisionVolumeData", SetFeaturePieceCollisionVolumeData},
	    {"SetFeaturePieceVisible", SetFeaturePieceVisible},
	    {"SetFeaturePieceMatrix", SetFeaturePieceMatrix},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
