// Runs arbitrary bytes as a list of build-site operations on a small flat map
// with builders, buildings and a factory of two ally teams: build orders of any
// definition, position (NaN, infinities, huge values) and facing through the
// snapping, the footprint tests (synced and as a preview with queued builds of
// any kind), the site search, StartBuild, restores and job targets, factory
// orders, frames of the units' updates, and a saved status map with its bytes
// changed. Nothing may crash, heights and positions stay numbers, and every
// answer is one the tests can give.
#include "FuzzUnitWorld.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"
#include "streflop/streflop_math.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {
// BuildFuzzUnitWorld multiplies this by 8, so the map spans 512 units and float3::maxxpos is 64 *
// 8 - 1 = 511. The start positions must stay below that.
constexpr int MapSquares = 64;

// Units are spawned by these names, so renaming one breaks the start list. Each yardMap has one
// letter per footprint square: 2 for gate, 4 * 4 = 16 for plant. The tank is not placed at the
// start; it is there as the plant's build option.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		mason = {builder = true, workerTime = 300, buildDistance = 120, speed = 20, turnRate = 1200, canMove = true,
			movementClass = 'tank2', buildOptions = {'tower', 'plant'}, objectName = 'm.q3o', buildCostMetal = 20,
			canCapture = true, canResurrect = true},
		tower = {footprintX = 2, footprintZ = 2, yardMap = 'oooo', maxSlope = 20, buildTime = 50, buildCostMetal = 50,
			objectName = 'm.q3o'},
		gate = {footprintX = 2, footprintZ = 1, yardMap = 'ue', maxSlope = 20, objectName = 'm.q3o'},
		pad = {footprintX = 2, footprintZ = 2, yardMap = 'bbbb', objectName = 'm.q3o'},
		plant = {builder = true, workerTime = 300, buildDistance = 100, footprintX = 4, footprintZ = 4,
			yardMap = 'oooo cccc cccc cccc', maxSlope = 20, buildOptions = {'tank'}, objectName = 'm.q3o',
			buildTime = 60, buildCostMetal = 60},
		tank = {speed = 30, turnRate = 1200, canMove = true, movementClass = 'tank2', buildCostMetal = 10,
			buildTime = 20, objectName = 'm.q3o'},
	},
})";

/// Terrain damage that levels: builders only terraform where the map may change.
class CLevellingMapDamage : public IMapDamage {
public:
	void Explosion(const float3&, float, float, float&) override {}
	// Aborts on a rectangle that leaves the map. The far edge itself is allowed: x2 ==
	// mapDims.mapx passes, one more does not.
	void RecalcArea(int x1, int x2, int z1, int z2) override
	{
		if (x1 < 0 || z1 < 0 || x2 > mapDims.mapx || z2 > mapDims.mapy)
			std::abort();
	}
	void Init() override {}
	void Update() override {}
	bool Disabled() const override { return false; }
};
CLevellingMapDamage levellingDamage;

// State of one input, shared by its operations. Units are kept as ids and looked up at each use,
// because frames in between may delete them.
struct SInputWorld {
	std::vector<int> units;
	CFactory* plant = nullptr;
	std::vector<Command> queued;
};

const UnitDef* PickDef(uint8_t b)
{
	// index 0 of the table holds no definition: a build order of nothing
	const int count = static_cast<int>(unitDefHandler->GetUnitDefsVec().size());
	const int id = b % count;
	return (id == 0) ? nullptr : unitDefHandler->GetUnitDefByID(id);
}

CUnit* PickUnit(const SInputWorld& w, uint8_t b)
{
	// The empty test guards the modulo against zero. Null is a normal answer that callers must
	// handle.
	return w.units.empty() ? nullptr : unitHandler->GetUnit(w.units[b % w.units.size()]);
}

// The definition may be null and the position is unfiltered; only the facing is normalised, from
// any 32-bit value.
BuildInfo ReadBuildInfo(CFuzzReader& in)
{
	BuildInfo bi;
	bi.def = PickDef(in.Byte());
	bi.pos = in.Vec();
	bi.buildFacing = BuildInfo::NormalizeFacing(static_cast<int32_t>(in.Word()));
	return bi;
}

/// Any command, build order or not, with up to five parameters read from the bytes.
Command ReadCommand(CFuzzReader& in)
{
	const uint8_t kind = in.Byte();
	const UnitDef* def = PickDef(in.Byte());
	// A build order is the negated definition id: kind 4 with definition 2 gives -2, while kind 6
	// takes the next word as the id, whatever it is.
	Command c((kind % 3 == 0 || def == nullptr) ? static_cast<int32_t>(in.Word()) : -def->id);
	for (int i = in.Byte() % 6; i > 0; --i)
		c.PushParam(in.Float());
	return c;
}

// Aborts by itself instead of through assert, so it also works in builds with NDEBUG.
void Check(bool ok)
{
	if (!ok)
		std::abort();
}

void TestSite(CFuzzReader& in, SInputWorld& w)
{
	BuildInfo bi = ReadBuildInfo(in);
	// Bit 0 picks the synced test, bit 1 passes the queued commands, bit 2 adds a command
	// afterwards. A value of 6 is an unsynced test with the queue that then extends it.
	const uint8_t flags = in.Byte();
	const bool synced = (flags & 1) != 0;
	// Only snapping and height need a definition; a null one goes on to the footprint test with
	// its raw position.
	if (bi.def != nullptr) {
		bi.pos = CGameHelper::Pos2BuildPos(bi, synced);
		(void)CGameHelper::GetBuildHeight(bi.pos, bi.def, synced);
	}
	std::vector<uint8_t> map;
	CFeature* feature = nullptr;
	// Gives -1, 0 or 1, so a test without a valid ally team is covered too.
	const int allyTeam = static_cast<int>(in.Byte() % 3) - 1;
	const std::vector<Command>* queued = ((flags & 2) != 0) ? &w.queued : nullptr;
	const int status = CGameHelper::TestUnitBuildSquare(bi, feature, allyTeam, synced, &map, queued);
	Check(status >= CGameHelper::SQUARE_BLOCKED && status <= CGameHelper::SQUARE_OPEN);
	for (const uint8_t s : map)
		Check(s <= CGameHelper::SQUARE_OPEN);
	// Added after the test, so the command only counts for later site tests of this input. The cap
	// of 16 bounds their cost.
	if ((flags & 4) != 0 && w.queued.size() < 16)
		w.queued.push_back(ReadCommand(in));
}

void Search(CFuzzReader& in)
{
	const int team = in.Byte() % 3;
	const UnitDef* def = PickDef(in.Byte());
	const float3 middle = in.Vec();
	// within a search of 32 steps: enough for every path of the walk, few enough per input
	const float radius = in.Float();
	// The comparison is false for NaN, so NaN and negative radii reach the search unchanged, while
	// positive infinity becomes 512.
	const float cut = (radius > 512.0f) ? 512.0f : radius;
	const int minDist = static_cast<int32_t>(in.Word());
	const int facing = static_cast<int32_t>(in.Word());
	const float3 site = CGameHelper::ClosestBuildPos(team, def, middle, cut, minDist, facing, (in.Byte() & 1) != 0);
	// An x of exactly -1 is the answer for no site found; anything else must lie on the map at a
	// finite height.
	Check(site.x == -1.0f || (site.IsInBounds() && math::isfinite(site.y)));
}

// All three bytes are read before the early return, so an operation without a builder still uses
// them up.
void Work(CFuzzReader& in, SInputWorld& w)
{
	CBuilder* b = dynamic_cast<CBuilder*>(PickUnit(w, in.Byte()));
	CUnit* target = PickUnit(w, in.Byte());
	const uint8_t job = in.Byte();
	if (b == nullptr)
		return;
	switch (job % 6) {
	case 0: {
		BuildInfo bi = ReadBuildInfo(in);
		CFeature* feature = nullptr;
		bool wait = false;
		bool limit = false;
		// A refusal is a valid answer; only success must leave a current build.
		if (b->StartBuild(bi, feature, wait, limit))
			Check(b->curBuild != nullptr);
		break;
	}
	case 1: {
		// Read in its own statement: C++ does not fix the order in which arguments are evaluated,
		// so two reads inside the call could decode the same input differently between compilers.
		const float3 centre = in.Vec();
		b->StartRestore(centre, in.Float());
		break;
	}
	case 2:
		if (target != nullptr)
			b->SetRepairTarget(target);
		break;
	case 3:
		if (target != nullptr)
			b->SetReclaimTarget(target);
		break;
	case 4:
		if (target != nullptr)
			b->SetCaptureTarget(target);
		break;
	default:
		// The cast turns a null target into null, and a builder is never told to help itself.
		if (CBuilder* other = dynamic_cast<CBuilder*>(target); other != nullptr && other != b)
			b->HelpTerraform(other);
		break;
	}
}

// The frame number advances before the handlers run, so both see the new one.
void Frames(int n)
{
	for (int i = 0; i < n; ++i) {
		++gs->frameNum;
		unitHandler->Update();
		featureHandler->Update();
	}
}

/// A package of the status map with some of its bytes replaced by the input's.
void LoadDamagedStatusMap(CFuzzReader& in)
{
	std::stringstream out;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&out, &yardmapStatusEffectsMap, &YardmapStatusEffectsMap::creg_class);
	std::string bytes = out.str();
	const std::size_t at = in.Word() % bytes.size();
	// Writes up to 15 bytes after the start, wrapping at the end: with 100 bytes, at = 98 and n =
	// 3 it changes 1, 0 and 99. Zero leaves the package intact, a plain save and load.
	for (int n = in.Byte() % 16; n > 0; --n)
		bytes[(at + n) % bytes.size()] = static_cast<char>(in.Byte());

	std::stringstream stream(bytes);
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	// A content_error is the accepted way to refuse a damaged package; any other exception escapes
	// and ends the run.
	try {
		reader.LoadPackage(&stream, root, rootClass);
	} catch (const content_error&) {
		return;
	}
	if (rootClass != nullptr && root != nullptr)
		rootClass->DeleteInstance(root);
}

// The first byte picks the operation by its remainder: 13 % 8 = 5 runs frames. Site tests hold two
// of the eight values, and 7 falls to the status map.
void RunOne(CFuzzReader& in, SInputWorld& w)
{
	switch (in.Byte() % 8) {
	case 0:
	case 1:
		TestSite(in, w);
		break;
	case 2:
		Search(in);
		break;
	case 3:
		Work(in, w);
		break;
	case 4: {
		const UnitDef* def = PickDef(in.Byte());
		const Command c = ReadCommand(in);
		// Definition and command are read independently, so the command's id need not match the
		// definition.
		w.plant->QueueBuild(def, c);
		break;
	}
	case 5:
		Frames(1 + in.Byte() % 8);
		break;
	case 6: {
		const int team = in.Byte() % 3;
		const float3 start = in.Vec();
		const float3 dir = in.Vec();
		(void)CGameHelper::GetBuildCommand(team, start, dir);
		break;
	}
	default:
		LoadDamagedStatusMap(in);
		break;
	}
}

void CheckWorld()
{
	for (const CUnit* u : unitHandler->GetActiveUnits())
		Check(math::isfinite(u->pos.x) && math::isfinite(u->pos.y) && math::isfinite(u->pos.z));
	const float* heights = readMap->GetCornerHeightMapSynced();
	// Heights sit on corners, one more than squares each way: 65 * 65 = 4225 values here.
	for (int i = 0; i < mapDims.mapxp1 * (mapDims.mapy + 1); ++i)
		Check(math::isfinite(heights[i]));
}

// The height of 5 matches the flat map that BuildFuzzUnitWorld creates. The result may be null.
CUnit* Spawn(const char* name, float x, float z, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName(name);
	p.pos = float3(x, 5.0f, z);
	p.teamID = team;
	return CUnitLoader::GetInstance()->LoadUnit(p);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.mapSquares = MapSquares;
	// Teams are dealt out by t % allyTeams, so with two ally teams 0 and 2 are allies and 1 is
	// their enemy.
	spec.teams = 3;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	mapDamage = &levellingDamage;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 2048)
		return 0;
	// Also reseeds the synced random generator, so an input replays the same way on its own.
	RebuildFuzzObjects(FuzzInputServices());
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
	gs->frameNum = 0;
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		teamHandler.Team(t)->res = SResourcePack(5000.0f, 5000.0f);
		teamHandler.Team(t)->resStorage = SResourcePack(10000.0f, 10000.0f);
	}

	SInputWorld w;
	// The plant must stay last, because the factory is taken from the back of the unit list.
	const struct {
		const char* name;
		float x, z;
		int team;
	} start[] = {{"mason", 100, 100, 0}, {"mason", 300, 300, 1}, {"mason", 200, 120, 2}, {"tower", 160, 160, 0},
	             {"gate", 240, 200, 1},  {"pad", 120, 240, 0},    {"plant", 320, 120, 0}};
	for (const auto& s : start) {
		if (CUnit* u = Spawn(s.name, s.x, s.z, s.team); u != nullptr)
			w.units.push_back(u->id);
	}
	w.plant = dynamic_cast<CFactory*>(unitHandler->GetUnit(w.units.back()));
	if (w.plant == nullptr)
		std::abort();

	CFuzzReader in(data, size);
	for (int steps = 0; in.More() && steps < 48; ++steps) {
		RunOne(in, w);
		CheckWorld();
	}
	// Lets jobs started by the last operations run on before the final check.
	Frames(20);
	CheckWorld();

	ClearFuzzInput();
	// the height map goes back to the loaded one for the next input
	const float* loaded = readMap->GetOriginalHeightMapSynced();
	// Terraforming may have changed any corner, so all of them are restored.
	for (int i = 0; i < mapDims.mapxp1 * (mapDims.mapy + 1); ++i)
		readMap->SetCornerHeightSynced(i, loaded[i]);
	return 0;
}
