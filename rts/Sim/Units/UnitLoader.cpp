/*
 * Turns a definition and a position into a live unit, and handles the levelling of ground and the
 * give command built on top of that. A give command's text is parsed into a count, a name, a team
 * and a position, then spread over a square grid whose units each go through LoadUnit. LoadUnit
 * makes its refusals before it touches shared state, then takes a slot from unitHandler, creates
 * the registry entry and runs the unit's two creation phases in order. Flattening comes last,
 * since it reads the finished unit's position, facing and physical state. Restoring works out the
 * same rectangle from the unit again, as no record of the flattening is kept.
 */
#include "Sim/Units/UnitLoader.h"

#include "Map/Ground.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/AirCAI.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>

namespace {
constexpr const char* GiveUsage = "\"/give [amount] <objectName | 'all'> [team] [@x,y,z]\"";
/// Grid spacing, in world units, of the "all" form.
constexpr int AllSpacing = 80;

// Also true for an empty text. A sign or a blank makes it false, so "-1" is not a count.
bool IsDigits(const std::string& s)
{
	return s.find_first_not_of("0123456789") == std::string::npos;
}

/// A non-negative decimal that fits in an int; nothing for other text (an empty text reads 0).
std::optional<int> ParseCount(const std::string& s)
{
	if (!IsDigits(s))
		return std::nullopt;
	long long v = 0;
	for (const char c : s) {
		v = v * 10 + (c - '0');
		// Tested after each digit, so v is at most the int maximum before the next multiplication
		// and the long long cannot overflow, however long the text.
		if (v > std::numeric_limits<int>::max())
			return std::nullopt;
	}
	return static_cast<int>(v);
}

/// "@x,y,z" with three finite numbers, read in the "C" conventions whatever the process
/// locale: every client reads the same position from the same text.
std::optional<float3> ParsePosition(const std::string& s)
{
	if (s.empty() || s[0] != '@')
		return std::nullopt;
	const char* at = s.data() + 1;
	const char* end = s.data() + s.size();
	float v[3] = {};
	for (int i = 0; i < 3; ++i) {
		// Blanks are skipped only in front of a number: "@1, 2,3" is read, "@1 ,2,3" is refused at
		// the comma test.
		while (at != end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
			++at;
		// std::from_chars takes no leading plus, so the sign is consumed here and applied
		// afterwards. A second sign is refused below, otherwise "+-5" would be read as -5.
		const bool negative = (at != end && *at == '-');
		if (at != end && (*at == '+' || *at == '-'))
			++at;
		if (at == end || *at == '+' || *at == '-')
			return std::nullopt;
		const std::from_chars_result r = std::from_chars(at, end, v[i], std::chars_format::general);
		if (r.ec != std::errc())
			return std::nullopt;
		v[i] = negative ? -v[i] : v[i];
		at = r.ptr;
		// The first two numbers must be followed directly by a comma, which this test also steps
		// over. After the third, the text must end.
		if (i < 2 && (at == end || *at++ != ','))
			return std::nullopt;
	}
	// std::from_chars accepts "inf" and "nan", hence the finite test.
	if (at != end || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
		return std::nullopt;
	return float3(v[0], v[1], v[2]);
}

/// ceil(sqrt(n)) in integers, exact for every int.
int CeilSqrt(int n)
{
	// The float root is only a first guess, since large ints are rounded as floats; the two loops
	// correct it in long long. For 10 the guess is 3, and as 9 < 10 the result is 4.
	int side = static_cast<int>(math::sqrt(static_cast<float>(n)));
	while (static_cast<long long>(side) * side > n)
		--side;
	while (static_cast<long long>(side) * side < n)
		++side;
	return side;
}

/// The rectangle of height-map vertices under an immobile unit's build position.
struct GroundRect {
	float3 buildPos;
	int x1, z1, x2, z2;
};

// Nothing when the ground must stay as it is: map damage is off, the definition does not level or
// can move, or a floating unit stands in water. FlattenGround and RestoreGround both rely on it,
// so a changed condition affects both.
std::optional<GroundRect> LevelledRect(const CUnit* unit)
{
	const UnitDef* ud = unit->unitDef;
	if (mapDamage->Disabled() || !ud->levelGround || !ud->IsImmobileUnit())
		return std::nullopt;
	if (unit->FloatOnWater() && (unit->physicalState & CSolidObject::PHYS_IN_WATER) != 0)
		return std::nullopt;

	const BuildInfo bi(ud, unit->pos, unit->buildFacing);
	GroundRect r;
	r.buildPos = CGameHelper::Pos2BuildPos(bi, true);
	// Half the footprint is taken off the centre, 4 being half a square of 8 units. A footprint of
	// 4 squares centred at 96 gives (96 - 16) / 8 = 10, and x2 becomes 14.
	r.x1 = std::max(0, static_cast<int>((r.buildPos.x - bi.GetXSize() * 4.0f) / SQUARE_SIZE));
	r.z1 = std::max(0, static_cast<int>((r.buildPos.z - bi.GetZSize() * 4.0f) / SQUARE_SIZE));
	r.x2 = std::min(r.x1 + bi.GetXSize(), mapDims.mapx);
	r.z2 = std::min(r.z1 + bi.GetZSize(), mapDims.mapy);
	return r;
}

template <typename F> void ForEachVertex(const GroundRect& r, F&& f)
{
	// Both ends are included, as a footprint of 4 squares has 5 vertices a side. The upper bounds
	// may equal mapx and mapy, because a row holds mapxp1 vertices.
	for (int z = r.z1; z <= r.z2; ++z) {
		for (int x = r.x1; x <= r.x2; ++x)
			f(z * mapDims.mapxp1 + x);
	}
}
} // namespace

CUnitLoader* CUnitLoader::GetInstance()
{
	static CUnitLoader instance;
	return &instance;
}

CUnit* CUnitLoader::LoadUnit(const std::string& name, UnitLoadParams params)
{
	// Overwrites any definition the caller put in params. An unknown name throws, while the other
	// overload reports its failures by returning null.
	params.unitDef = unitDefHandler->GetUnitDefByName(name);
	if (params.unitDef == nullptr)
		throw content_error("Couldn't find unittype " + name);
	return LoadUnit(params);
}

CUnit* CUnitLoader::LoadUnit(const UnitLoadParams& cparams)
{
	if (cparams.unitDef == nullptr)
		return nullptr;

	const SimObjectIDPool& ids = unitHandler->GetIDPool();
	// A requested id must be below the unit limit, unused by a unit and still in the id pool.
	// Without a request, one free id is enough.
	if (cparams.unitID >= 0) {
		if (cparams.unitID >= unitHandler->MaxUnits() || unitHandler->GetUnit(cparams.unitID) != nullptr ||
		    !ids.HasID(static_cast<uint32_t>(cparams.unitID)))
			return nullptr;
	} else if (ids.IsEmpty()) {
		return nullptr;
	}

	// A copy, so that the Gaia team can replace a negative team without changing the caller's
	// record.
	UnitLoadParams params = cparams;
	if (params.teamID < 0) {
		params.teamID = teamHandler.GaiaTeamID();
		if (params.teamID < 0) {
			LOG_L(L_WARNING, "[%s] invalid team %d and no Gaia-team", "LoadUnit", cparams.teamID);
			return nullptr;
		}
	}
	// A team the game does not have would index past the team tables.
	if (!teamHandler.ValidTeam(params.teamID))
		return nullptr;

	CUnit* unit = unitHandler->NewUnit(params.unitDef);
	if (unit == nullptr)
		return nullptr;

	// The registry entry is made before PreInit, so both creation phases find the reference set.
	unit->entityReference = Sim::registry.Create();
	unit->PreInit(params);
	unit->PostInit(params.builder);

	if (params.flattenGround)
		FlattenGround(unit);
	return unit;
}

// Builds the command AI inside the unit's own buffer, so it must be ended by a destructor call,
// not by delete, and cannot outlive the unit. A new class returned here needs its own size
// assertion.
CCommandAI* CUnitLoader::NewCommandAI(CUnit* unit, const UnitDef* ud)
{
	static_assert(sizeof(CFactoryCAI) <= CUnit::CommandAIBytes, "the command AI storage is too small");
	static_assert(sizeof(CBuilderCAI) <= CUnit::CommandAIBytes, "the command AI storage is too small");
	static_assert(sizeof(CMobileCAI) <= CUnit::CommandAIBytes, "the command AI storage is too small");
	static_assert(sizeof(CAirCAI) <= CUnit::CommandAIBytes, "the command AI storage is too small");
	void* mem = unit->caiMemBuffer.data();

	// The order of the tests decides where a definition fits several: a flying builder gets the
	// builder AI and an air transport the mobile one. Only other aircraft without hoverAttack
	// reach CAirCAI.
	if (ud->IsBuilderUnit()) {
		if (ud->IsFactoryUnit())
			return new (mem) CFactoryCAI(unit);
		return new (mem) CBuilderCAI(unit);
	}
	if (ud->IsGroundUnit() || ud->IsTransportUnit())
		return new (mem) CMobileCAI(unit);
	if (ud->IsAirUnit()) {
		if (ud->hoverAttack)
			return new (mem) CMobileCAI(unit);
		return new (mem) CAirCAI(unit);
	}
	return new (mem) CCommandAI(unit);
}

void CUnitLoader::FlattenGround(const CUnit* unit)
{
	const std::optional<GroundRect> r = LevelledRect(unit);
	if (!r)
		return;

	ForEachVertex(*r, [&](int i) { readMap->SetCornerHeightSynced(i, r->buildPos.y); });
	// Takes both x bounds first, then both z bounds, unlike the field order of GroundRect.
	mapDamage->RecalcArea(r->x1, r->x2, r->z1, r->z2);
}

// Gives the ground its loaded shape back at about its present mean height, rather than its loaded
// height. Loaded heights 10 and 20, flattened to 18, differ by 8 and -2, on average 3, and become
// 13 and 23 when the unit is at build height.
void CUnitLoader::RestoreGround(const CUnit* unit)
{
	const std::optional<GroundRect> r = LevelledRect(unit);
	if (!r)
		return;

	const float* heights = readMap->GetCornerHeightMapSynced();
	const float* loaded = readMap->GetOriginalHeightMapSynced();
	float sumDiff = 0.0f;
	int count = 0;
	ForEachVertex(*r, [&](int i) {
		sumDiff += heights[i] - loaded[i];
		++count;
	});
	const float avgDiff = sumDiff / static_cast<float>(count);
	ForEachVertex(
	    *r, [&](int i) { readMap->SetCornerHeightSynced(i, loaded[i] + (unit->pos.y - r->buildPos.y) + avgDiff); });

	// Keep the build position's height on the changed terrain.
	const float3 bp2 = CGameHelper::Pos2BuildPos(BuildInfo(unit->unitDef, unit->pos, unit->buildFacing), true);
	// Measured after the first rewrite, as the build height follows the terrain. If it was 18 and
	// is now 17, every vertex rises by 1.
	const float raise = r->buildPos.y - bp2.y;
	ForEachVertex(*r, [&](int i) { readMap->SetCornerHeightSynced(i, heights[i] + raise); });
	mapDamage->RecalcArea(r->x1, r->x2, r->z1, r->z2);
}

void CUnitLoader::GiveUnits(const std::string& objectName, float3 pos, int amount, int team, int featureAllyTeam)
{
	if (!teamHandler.ValidTeam(team))
		return;
	const CTeam* receiver = teamHandler.Team(team);
	// Compared before subtracting, because the counts are unsigned and a team over its limit would
	// wrap to a huge room.
	const int room =
	    (receiver->numUnits < receiver->maxUnits) ? static_cast<int>(receiver->maxUnits - receiver->numUnits) : 0;

	const auto spawnUnit = [team](const UnitDef* ud, float x, float z) {
		// Cleared for each unit, since a large give can keep the thread busy for long.
		Watchdog::ClearTimers(false, true);
		UnitLoadParams p;
		p.unitDef = ud;
		// The height is read at each spawn, so it includes ground that earlier units of the same
		// command levelled.
		p.pos = float3(x, CGround::GetHeightReal(x, z, true), z);
		p.teamID = team;
		p.flattenGround = true;
		CUnitLoader::GetInstance()->LoadUnit(p);
	};

	if (objectName == "all") {
		// One unit of each definition, ignoring amount. A team with less room gets only the lowest
		// ids.
		const int count = std::min(static_cast<int>(unitDefHandler->NumUnitDefs()), room);
		if (count <= 0)
			return;
		const int side = CeilSqrt(count);
		const int half = side / 2;
		// A map narrower than the grid puts the grid's centre in the middle rather than
		// inverting the clamp range.
		const auto clampCentre = [half](float v, float maxPos) {
			const float lo = static_cast<float>(half * AllSpacing);
			const float hi = maxPos - static_cast<float>(half * AllSpacing) - 1.0f;
			return (lo <= hi) ? std::clamp(v, lo, hi) : maxPos * 0.5f;
		};
		const float cx = clampCentre(pos.x, float3::maxxpos);
		const float cz = clampCentre(pos.z, float3::maxzpos);
		for (int a = 1; a <= count; ++a) {
			// Column is the remainder, row the quotient, both shifted by half. With 9 definitions
			// side is 3 and half 1, so definition 5 lands at column 2, row 1: 80 units right of
			// the centre, on its row.
			const float x = cx + static_cast<float>((a % side - half) * AllSpacing);
			const float z = cz + static_cast<float>((a / side - half) * AllSpacing);
			spawnUnit(unitDefHandler->GetUnitDefByID(a), x, z);
		}
		return;
	}

	if (room <= 0) {
		LOG_L(L_WARNING, "[%s] unable to give more units to team %d (current: %u, team limit: %u, global limit: %u)",
		      "GiveUnits", team, receiver->numUnits, receiver->maxUnits,
		      static_cast<unsigned>(unitHandler->MaxUnits()));
		return;
	}
	// An amount of 0 makes side 0 too, but then neither loop runs and nothing is divided by it.
	const int count = std::min(amount, room);
	const UnitDef* ud = unitDefHandler->GetUnitDefByName(objectName);
	const FeatureDef* fd = featureDefHandler->GetFeatureDef(objectName, false);
	if (ud == nullptr && fd == nullptr) {
		LOG_L(L_WARNING, "[%s] %s is not a valid object-name", "GiveUnits", objectName.c_str());
		return;
	}

	const int side = CeilSqrt(count);
	if (ud != nullptr) {
		const float ox = pos.x - (side - 1) * ud->xsize * 4.0f;
		const float oz = pos.z - (side - 1) * ud->zsize * 4.0f;
		for (int i = 0; i < count; ++i)
			spawnUnit(ud, ox + (i % side) * ud->xsize * SQUARE_SIZE, oz + (i / side) * ud->zsize * SQUARE_SIZE);
		LOG_L(L_NOTICE, "[%s] spawned %i %s unit(s) for team %i", "GiveUnits", count, objectName.c_str(), team);
	}
	// Not an else: a name that is both a unit and a feature spawns both.
	if (fd != nullptr) {
		const int featureTeam = (featureAllyTeam < 0) ? -1 : team;
		// Features do not count against the unit limit, but the grid sized for the units bounds
		// them. With amount 10 and room 5, side is 3 and 9 features appear.
		const int numFeatures = std::min(amount, side * side);
		const float ox = pos.x - (side - 1) * fd->xsize * 4.0f;
		const float oz = pos.z - (side - 1) * fd->zsize * 4.0f;
		for (int i = 0; i < numFeatures; ++i) {
			Watchdog::ClearTimers(false, true);
			FeatureLoadParams p;
			p.featureDef = fd;
			p.pos.x = ox + (i % side) * fd->xsize * SQUARE_SIZE;
			p.pos.z = oz + (i / side) * fd->zsize * SQUARE_SIZE;
			p.pos.y = CGround::GetHeightReal(p.pos.x, p.pos.z, true);
			p.teamID = featureTeam;
			p.allyTeamID = featureAllyTeam;
			featureHandler->LoadFeature(p);
		}
		LOG_L(L_NOTICE, "[%s] spawned %i %s feature(s) for team %i", "GiveUnits", numFeatures, objectName.c_str(),
		      featureTeam);
	}
}

void CUnitLoader::ParseAndExecuteGiveUnitsCommand(const std::vector<std::string>& args, int team)
{
	constexpr const char* Func = "ParseAndExecuteGiveUnitsCommand";
	if (args.size() < 2) {
		LOG_L(L_WARNING, "[%s] not enough arguments (%s)", Func, GiveUsage);
		return;
	}
	const std::optional<float3> pos = ParsePosition(args.back());
	if (!pos) {
		LOG_L(L_WARNING, "[%s] invalid position argument (%s)", Func, GiveUsage);
		return;
	}

	int amount = 1;
	const std::string* name = &args[0];
	const std::string* teamArg = nullptr;
	if (args.size() == 4) {
		const std::optional<int> a = ParseCount(args[0]);
		if (!a) {
			LOG_L(L_WARNING, "[%s] invalid amount argument: %s", Func, args[0].c_str());
			return;
		}
		amount = *a;
		name = &args[1];
		teamArg = &args[2];
	} else if (args.size() == 3) {
		// Three arguments are either amount and name or name and team; a first one made only of
		// digits is taken as the amount. Digits too large for an int are an error, not a name.
		if (IsDigits(args[0])) {
			const std::optional<int> a = ParseCount(args[0]);
			if (!a) {
				LOG_L(L_WARNING, "[%s] invalid amount argument: %s", Func, args[0].c_str());
				return;
			}
			amount = *a;
			name = &args[1];
		} else {
			teamArg = &args[1];
		}
	}

	// Stays -1 unless the command names a team, and GiveUnits then creates features with team -1
	// instead of the caller's team.
	int featureAllyTeam = -1;
	if (teamArg != nullptr) {
		const std::optional<int> t = ParseCount(*teamArg);
		if (!t || !teamHandler.ValidTeam(*t)) {
			LOG_L(L_WARNING, "[%s] invalid team argument: %s", Func, teamArg->c_str());
			return;
		}
		team = *t;
		featureAllyTeam = teamHandler.AllyTeamOf(team);
	}
	if (!teamHandler.ValidTeam(team)) {
		LOG_L(L_WARNING, "[%s] invalid team argument: %d", Func, team);
		return;
	}
	if (name->empty()) {
		LOG_L(L_WARNING, "[%s] invalid object-name argument", Func);
		return;
	}
	GiveUnits(*name, *pos, amount, team, featureAllyTeam);
}
