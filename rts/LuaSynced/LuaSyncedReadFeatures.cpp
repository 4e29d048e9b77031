// The feature reads of the synced Lua API. Every feature argument passes the
// read-side parser (the feature must be seen); the shared object reads answer
// for features as they do for units.
#include "LuaSynced/LuaSyncedReadFeatures.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedObjectPieces.h"
#include "LuaSynced/LuaSyncedObjectReads.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/World/QuadField.h"
#include "streflop/streflop_math.h"

#include <vector>

namespace {
namespace Pieces = LuaSyncedObjectPieces;
namespace Reads = LuaSyncedObjectReads;
using LuaSyncedArgs::CheckFloat;

// Callers must test for null, which they answer with no result or, in ValidFeatureID, with false.
// The caller name ends up in the error raised for a non-number.
const CFeature* FeatureArg(lua_State* L, const char* caller, int index = 1)
{
	return LuaSyncedRead::ParseFeature(L, caller, index);
}

// Pushes the values in list order and returns their number, so a read that gains or loses a value
// keeps its result count right by itself.
int PushFeatureFloats(lua_State* L, std::initializer_list<float> values)
{
	for (const float v : values)
		lua_pushnumber(L, v);
	return static_cast<int>(values.size());
}

/// The candidates the reader sees, as an array of ids in their order.
template <typename Range> int PushVisibleFeatures(lua_State* L, const Range& candidates, size_t count)
{
	const luaContextData& access = LuaSyncedArgs::Access(L);
	// The count only sizes the table in advance; it is an upper limit, since hidden candidates are
	// left out below.
	lua_createtable(L, static_cast<int>(count), 0);
	// A reader with neither an ally team nor full read gets an empty table rather than no result,
	// so scripts can loop over it without a nil test.
	if (access.readAllyTeam < 0 && !access.fullRead)
		return 1;
	int n = 0;
	for (const CFeature* f : candidates) {
		// A negative readAllyTeam that gets this far has full read, so the visibility test applies
		// only to readers with an ally team.
		if (access.readAllyTeam >= 0 && !LuaUtils::IsFeatureVisible(L, f))
			continue;
		lua_pushnumber(L, static_cast<float>(f->id));
		// The index grows only for features that are pushed, which keeps the array free of holes:
		// candidates 5, 8 and 9 with 8 hidden give 5 at index 1 and 9 at index 2.
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

int PushQueried(lua_State* L, const QuadFieldQuery& qfq)
{
	// Stands in for a query that holds no feature list, so the reference below always has a vector
	// to bind to. It is const and shared by all calls.
	static const std::vector<CFeature*> none;
	const std::vector<CFeature*>& found = (qfq.features != nullptr) ? *qfq.features : none;
	return PushVisibleFeatures(L, found, found.size());
}

int ValidFeatureID(lua_State* L)
{
	// The number test has to come first: FeatureArg raises an error for a non-number, while this
	// function should answer false. A feature the caller does not see is also reported as false.
	const bool valid = lua_isnumber(L, 1) && FeatureArg(L, __func__) != nullptr;
	lua_pushboolean(L, valid ? 1 : 0);
	return 1;
}

int GetAllFeatures(lua_State* L)
{
	// Turns the active ids into pointers first, because PushVisibleFeatures works on features. Ids
	// without a feature are skipped, so the reserved size may not be filled.
	std::vector<const CFeature*> all;
	all.reserve(featureHandler->GetActiveFeatureIDs().size());
	for (const int id : featureHandler->GetActiveFeatureIDs()) {
		if (const CFeature* f = featureHandler->GetFeature(id))
			all.push_back(f);
	}
	return PushVisibleFeatures(L, all, all.size());
}

int GetFeaturesInRectangle(lua_State* L)
{
	// Arguments are x and z of the lower corner, then x and z of the upper one. They are passed on
	// in that order without sorting, and height is set to 0.
	const float3 mins(CheckFloat(L, 1), 0.0f, CheckFloat(L, 2));
	const float3 maxs(CheckFloat(L, 3), 0.0f, CheckFloat(L, 4));
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, mins, maxs);
	return PushQueried(L, qfq);
}

int GetFeaturesInSphere(lua_State* L)
{
	const float3 centre(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3));
	const float radius = CheckFloat(L, 4);
	QuadFieldQuery qfq;
	// The last argument separates this query from the cylinder one, which passes false and sets
	// the height of its centre to 0. Here the y of argument 2 is part of the centre.
	quadField.GetFeaturesExact(qfq, centre, radius, true);
	return PushQueried(L, qfq);
}

int GetFeaturesInCylinder(lua_State* L)
{
	// Takes x, z and radius, one argument fewer than the sphere query, so the radius is argument
	// 3.
	const float3 centre(CheckFloat(L, 1), 0.0f, CheckFloat(L, 2));
	const float radius = CheckFloat(L, 3);
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, centre, radius, false);
	return PushQueried(L, qfq);
}

/// A read of one feature that pushes what `push` gives.
template <typename Push> int Read(lua_State* L, const char* caller, Push push)
{
	// The readers pass their own __func__, so an argument error names the function the script
	// called. It has to be taken outside the lambda, where __func__ would name the lambda's call
	// operator instead.
	const CFeature* f = FeatureArg(L, caller);
	return (f == nullptr) ? 0 : push(*f);
}

int GetFeatureDefID(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {static_cast<float>(f.def->id)}); });
}
int GetFeatureTeam(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) {
		// A feature without an ally team reports team -1, whatever its team field holds.
		return PushFeatureFloats(L, {static_cast<float>((f.allyteam < 0) ? -1 : f.team)});
	});
}
int GetFeatureAllyTeam(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {static_cast<float>(f.allyteam)}); });
}
int GetFeatureHealth(lua_State* L)
{
	// Current health, then the definition's health, then the resurrect progress.
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.health, f.def->health, f.resurrectProgress}); });
}
int GetFeatureHeight(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.height}); });
}
int GetFeatureRadius(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.radius}); });
}
int GetFeatureMass(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.mass}); });
}
int GetFeaturePosition(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return Reads::GetSolidObjectPosition(L, &f, float3()); });
}
int GetFeatureRotation(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return Reads::GetSolidObjectRotation(L, &f); });
}
int GetFeatureDirection(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) {
		const CMatrix44f m = f.GetTransformMatrix();
		// The matrix axes are returned as front (Z), right (X) and up (Y), nine numbers in all;
		// scripts depend on this order, which is not the x, y, z order of the matrix.
		const float3 front = m.GetZ();
		const float3 right = m.GetX();
		const float3 up = m.GetY();
		return PushFeatureFloats(L, {front.x, front.y, front.z, right.x, right.y, right.z, up.x, up.y, up.z});
	});
}
int GetFeatureVelocity(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.speed.x, f.speed.y, f.speed.z, f.speed.w}); });
}
int GetFeatureHeading(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {static_cast<float>(f.heading)}); });
}
int GetFeatureResources(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) {
		// Each current amount is followed by its defResources counterpart, metal before energy, so
		// a script can compare the two; the reclaim values come last.
		return PushFeatureFloats(L, {f.resources.metal, f.defResources.metal, f.resources.energy, f.defResources.energy,
		                      f.reclaimLeft, f.reclaimTime});
	});
}
int GetFeatureBlocking(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return Reads::GetSolidObjectBlocking(L, &f); });
}
int GetFeatureNoSelect(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) {
		lua_pushboolean(L, f.noSelect ? 1 : 0);
		return 1;
	});
}
int GetFeatureResurrect(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) {
		// A string is pushed in both cases, so buildFacing is the second result even for a feature
		// without a udef.
		if (f.udef != nullptr)
			lua_pushlstring(L, f.udef->name.data(), f.udef->name.size());
		else
			lua_pushliteral(L, "");
		// The 1 counts the string pushed above; together with the facing this makes two results.
		return 1 + PushFeatureFloats(L, {static_cast<float>(f.buildFacing)});
	});
}
int GetFeatureCollisionVolumeData(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return LuaUtils::PushColVolData(L, &f.collisionVolume); });
}
int GetFeatureFireTime(lua_State* L)
{
	// The stored fireTime is not returned as it is but multiplied by INV_GAME_SPEED, as is
	// smokeTime in the next read.
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.fireTime * INV_GAME_SPEED}); });
}
int GetFeatureSmokeTime(lua_State* L)
{
	return Read(L, __func__, [&](const CFeature& f) { return PushFeatureFloats(L, {f.smokeTime * INV_GAME_SPEED}); });
}

int GetFeatureSeparation(lua_State* L)
{
	// Both arguments are parsed before either is tested, so a non-number in second place raises an
	// error even when the first feature is not seen.
	const CFeature* a = FeatureArg(L, __func__, 1);
	const CFeature* b = FeatureArg(L, __func__, 2);
	if (a == nullptr || b == nullptr)
		return 0;
	const float3 d = float3(a->pos) - float3(b->pos);
	// Only a real boolean true selects the flat distance; a number or a string in third place
	// leaves the full distance.
	const bool flat = lua_isboolean(L, 3) && lua_toboolean(L, 3) != 0;
	// The flat form ignores height: a difference of (3, 12, 4) gives sqrt(9 + 16) = 5 when flat
	// and sqrt(9 + 144 + 16) = 13 otherwise.
	return PushFeatureFloats(L, {math::sqrt(flat ? d.x * d.x + d.z * d.z : d.SqLength())});
}

using ObjectRead = int (*)(lua_State* L, const CSolidObject* object);
// The shared read is a template argument, so each wrapper below only names its function. The stack
// is passed on untouched, which is why the shared reads still find the piece number or flag at
// argument 2.
template <ObjectRead Shared> int PieceRead(lua_State* L, const char* caller)
{
	const CFeature* f = FeatureArg(L, caller);
	return (f == nullptr) ? 0 : Shared(L, f);
}
int GetFeatureRootPiece(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectRootPiece>(L, __func__);
}
int GetFeaturePieceMap(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceMap>(L, __func__);
}
int GetFeaturePieceList(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceList>(L, __func__);
}
int GetFeaturePieceInfo(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceInfo>(L, __func__);
}
int GetFeaturePiecePosition(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPiecePosition>(L, __func__);
}
int GetFeaturePieceDirection(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceDirection>(L, __func__);
}
int GetFeaturePiecePosDir(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPiecePosDir>(L, __func__);
}
int GetFeaturePieceMatrix(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceMatrix>(L, __func__);
}
int GetFeaturePieceCollisionVolumeData(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectPieceCollisionVolumeData>(L, __func__);
}
// Here the script name and the shared read differ in wording: the answer is the piece last hit,
// with argument 2 choosing between name and number.
int GetFeatureLastAttackedPiece(lua_State* L)
{
	return PieceRead<Pieces::GetSolidObjectLastHitPiece>(L, __func__);
}
} // namespace

namespace LuaSyncedReadFeatures {
void PushEntries(lua_State* L)
{
	// The strings are the names scripts use. The functions above have internal linkage, so one
	// that is not listed here cannot be reached from Lua.
	const LuaSyncedArgs::SFunction entries[] = {
	    {"ValidFeatureID", ValidFeatureID},
	    {"GetFeaturesInRectangle", GetFeaturesInRectangle},
	    {"GetFeaturesInSphere", GetFeaturesInSphere},
	    {"GetFeaturesInCylinder", GetFeaturesInCylinder},
	    {"GetAllFeatures", GetAllFeatures},
	    {"GetFeatureDefID", GetFeatureDefID},
	    {"GetFeatureTeam", GetFeatureTeam},
	    {"GetFeatureAllyTeam", GetFeatureAllyTeam},
	    {"GetFeatureHealth", GetFeatureHealth},
	    {"GetFeatureHeight", GetFeatureHeight},
	    {"GetFeatureRadius", GetFeatureRadius},
	    {"GetFeaturePosition", GetFeaturePosition},
	    {"GetFeatureMass", GetFeatureMass},
	    {"GetFeatureRotation", GetFeatureRotation},
	    {"GetFeatureDirection", GetFeatureDirection},
	    {"GetFeatureVelocity", GetFeatureVelocity},
	    {"GetFeatureHeading", GetFeatureHeading},
	    {"GetFeatureResources", GetFeatureResources},
	    {"GetFeatureBlocking", GetFeatureBlocking},
	    {"GetFeatureNoSelect", GetFeatureNoSelect},
	    {"GetFeatureResurrect", GetFeatureResurrect},
	    {"GetFeatureLastAttackedPiece", GetFeatureLastAttackedPiece},
	    {"GetFeatureCollisionVolumeData", GetFeatureCollisionVolumeData},
	    {"GetFeaturePieceCollisionVolumeData", GetFeaturePieceCollisionVolumeData},
	    {"GetFeatureSeparation", GetFeatureSeparation},
	    {"GetFeatureFireTime", GetFeatureFireTime},
	    {"GetFeatureSmokeTime", GetFeatureSmokeTime},
	    {"GetFeatureRootPiece", GetFeatureRootPiece},
	    {"GetFeaturePieceMap", GetFeaturePieceMap},
	    {"GetFeaturePieceList", GetFeaturePieceList},
	    {"GetFeaturePieceInfo", GetFeaturePieceInfo},
	    {"GetFeaturePiecePosition", GetFeaturePiecePosition},
	    {"GetFeaturePieceDirection", GetFeaturePieceDirection},
	    {"GetFeaturePiecePosDir", GetFeaturePiecePosDir},
	    {"GetFeaturePieceMatrix", GetFeaturePieceMatrix},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadFeatures
