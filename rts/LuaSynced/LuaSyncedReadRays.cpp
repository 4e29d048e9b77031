// The ray traces of the synced read table: against the ground (and water),
// and against the units and features the reader sees along the quads a ray
// crosses, each object tested once however many quads it spans, the hits
// sorted by distance with a stable sort.
#include "LuaSynced/LuaSyncedReadGround.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Map/Ground.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/QuadField.h"
#include "System/HashSet.h"
#include "lib/lua/src/LuaGC.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

float3 CheckFloat3(lua_State* L, int index)
{
	return {LuaSyncedStack::CheckFloat(L, index), LuaSyncedStack::CheckFloat(L, index + 1),
	        LuaSyncedStack::CheckFloat(L, index + 2)};
}

/// The difference b - a as a unit direction (unchanged when not longer than 1e-12) and its length.
std::pair<float3, float> Segment(const float3& a, const float3& b)
{
	const float3 d = b - a;
	const float length = math::sqrt(d.SqLength());
	return {(length > 1e-12f) ? d / length : d, length};
}

int PushGroundHit(lua_State* L, const float3& start, const float3& dir, float length, bool testWater)
{
	const float d = CGround::LineGroundWaterCol(start, dir, length, testWater, LuaSyncedArgs::Access(L).synced);
	if (d < 0.0f)
		return 0;
	const float3 hit = start + dir * d;
	lua_pushnumber(L, d);
	lua_pushnumber(L, hit.x);
	lua_pushnumber(L, hit.y);
	lua_pushnumber(L, hit.z);
	return 4;
}

int TraceRayGroundInDirection(lua_State* L)
{
	const float3 start = CheckFloat3(L, 1);
	const float3 dir = ApproxNormalized(CheckFloat3(L, 4));
	const float length = LuaSyncedArgs::OptFiniteFloat(L, 7, 999999.0f, __func__);
	const bool testWater = luaL_TarnelOpt<bool>(L, 8, true, __func__);
	return PushGroundHit(L, start, dir, length, testWater);
}

int TraceRayGroundBetweenPositions(lua_State* L)
{
	const float3 start = CheckFloat3(L, 1);
	const auto [dir, length] = Segment(start, CheckFloat3(L, 4));
	const bool testWater = luaL_TarnelOpt<bool>(L, 7, true, __func__);
	return PushGroundHit(L, start, dir, length, testWater);
}

struct SRayHit {
	float distance;
	int id;
	bool isFeature;
};

/// What an object trace visits, with the sets that let every object be tested once.
class CRayTrace {
public:
	CRayTrace(lua_State* L, const float3& start, const float3& dir, float length)
	    : L(L), reader(LuaUtils::ObjectReader(L)), start(start), dir(dir), length(length), end(start + dir * length)
	{
	}

	void Run(bool units, bool features)
	{
		QuadFieldQuery qfq;
		quadField.GetQuadsOnRay(qfq, start, dir, length);
		if (qfq.quads == nullptr)
			return;
		for (const int qi : *qfq.quads) {
			const CQuadField::Quad& quad = quadField.GetQuad(qi);
			if (units) {
				for (const CUnit* u : quad.units) {
					if (Eligible(u, seenUnits) && reader.IsUnitInLos(u))
						Test(u, u->GetTransformMatrix(), false);
				}
			}
			if (features) {
				for (const CFeature* f : quad.features) {
					if (Eligible(f, seenFeatures) && LuaUtils::IsFeatureVisible(L, f))
						Test(f, f->GetTransformMatrix(), true);
				}
			}
		}
		std::stable_sort(hits.begin(), hits.end(),
		                 [](const SRayHit& a, const SRayHit& b) { return a.distance < b.distance; });
	}

	const std::vector<SRayHit>& Hits() const { return hits; }

private:
	static bool Eligible(const CSolidObject* o, emilib::HashSet<int>& seen)
	{
		return (o->collidableState & CSolidObject::COLL_RAY_TRACES) != 0 && seen.insert(o->id).second;
	}

	void Test(const CSolidObject* o, const CMatrix44f& m, bool isFeature)
	{
		CollisionQuery cq;
		if (!CCollisionHandler::DetectHit(o, m, start, end, &cq, true))
			return;
		// The entry point, else the exit point, else (wholly inside) the start itself.
		float3 hit;
		float fromStart = 1.0f;
		if (cq.entryCode == 1) {
			hit = cq.entryPos;
		} else if (cq.exitCode == 1) {
			hit = cq.exitPos;
		} else if (cq.entryCode == 2 && cq.exitCode == 2) {
			hit = cq.entryPos;
			fromStart = 0.0f;
		}
		const float distance = std::max(0.0f, (hit - start * fromStart).dot(dir));
		if (distance <= length)
			hits.push_back({distance, o->id, isFeature});
	}

	lua_State* L;
	// taken once: no Lua runs during the walk
	LuaUtils::SObjectReader reader;
	float3 start;
	float3 dir;
	float length;
	float3 end;
	emilib::HashSet<int> seenUnits;
	emilib::HashSet<int> seenFeatures;
	std::vector<SRayHit> hits;
};

int TraceObjects(lua_State* L, const float3& start, const float3& dir, float length, int typeIndex)
{
	const char* type = luaL_checkstring(L, typeIndex);
	const bool units = std::strcmp(type, "unit") == 0;
	const bool features = std::strcmp(type, "feature") == 0;
	const bool both = std::strcmp(type, "both") == 0;
	if (!units && !features && !both)
		luaL_error(L, "invalid type '%s', expected 'unit', 'feature', or 'both'", type);

	CRayTrace trace(L, start, dir, length);
	trace.Run(units || both, features || both);
	const std::vector<SRayHit>& hits = trace.Hits();
	// The two kind names are interned once, not once per hit.
	lua_pushliteral(L, "unit");
	const int unitName = lua_gettop(L);
	lua_pushliteral(L, "feature");
	const int featureName = unitName + 1;
	lua_createtable(L, static_cast<int>(hits.size()), 0);
	// the list's array holds every entry from the start, and a table never moves: each
	// entry goes straight to its slot, with the barrier, since a step made while the
	// entries are made may have marked the list
	Table* list = hvalue(L->top - 1);
	for (size_t i = 0; i < hits.size(); ++i) {
		lua_createtable(L, 3, 0);
		TValue* entry = LuaSyncedStack::FreshArray(L);
		setnvalue(&entry[0], hits[i].distance);
		setnvalue(&entry[1], static_cast<float>(hits[i].id));
		setobj2t(L, &entry[2], LuaSyncedStack::Slot(L, hits[i].isFeature ? featureName : unitName));
		const TValue* made = L->top - 1;
		setobj2t(L, &list->array[i], made);
		luaC_barriert(L, list, made);
		L->top--;
	}
	lua_replace(L, unitName);
	lua_settop(L, unitName);
	return 1;
}

int TraceRayInDirection(lua_State* L)
{
	// The direction is taken as given: a longer one scales every distance.
	const float3 start = CheckFloat3(L, 1);
	const float3 dir = CheckFloat3(L, 4);
	const float length = LuaSyncedArgs::OptFiniteFloat(L, 7, 999999.0f, __func__);
	return TraceObjects(L, start, dir, length, 8);
}

int TraceRayBetweenPositions(lua_State* L)
{
	const float3 start = CheckFloat3(L, 1);
	const auto [dir, length] = Segment(start, CheckFloat3(L, 4));
	return TraceObjects(L, start, dir, length, 7);
}
} // namespace

void LuaSyncedReadGround::PushRayEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"TraceRayGroundInDirection", TraceRayGroundInDirection},
	    {"TraceRayGroundBetweenPositions", TraceRayGroundBetweenPositions},
	    {"TraceRayInDirection", TraceRayInDirection},
	    {"TraceRayBetweenPositions", TraceRayBetweenPositions},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
