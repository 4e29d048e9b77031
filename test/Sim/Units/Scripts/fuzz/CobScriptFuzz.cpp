// Any bytes as a COB file: the loader must neither read outside them nor
// accept a function that reaches outside its code; then a unit runs every
// function of the file as a script for a few ticks. Nothing may crash, hang
// or leak threads past the script's end.
#include "World/SimWorld.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobThread.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "Sim/World/GlobalSynced.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Caps how many functions are started per input, so a file listing very many does not slow the
// run.
constexpr int MaxFunctions = 32;
constexpr int Ticks = 4;

// The tank can move, has a weapon and can carry units, which gives scripts something to act on in
// each of these areas.
constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}, gun = {range = 300}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', weapons = {'gun'}, transportCapacity = 2, transportMass = 500},
	},
})";

// Aborts, which the fuzzer records as a failure, if a function's range leaves the code or a
// call-in points past the function list. A negative call-in id is let through.
void CheckFile(const CCobFile& file)
{
	for (std::size_t i = 0; i < file.functionNames.size(); ++i) {
		// Added in 64 bits, because an offset and a length near the 32-bit maximum would overflow
		// and could slip past the check.
		const std::int64_t end = std::int64_t(file.functionOffsets[i]) + file.functionLengths[i];
		if (file.functionOffsets[i] < 0 || file.functionLengths[i] < 0 || end > std::int64_t(file.code.size()))
			std::abort();
	}
	for (int id : file.callinFunctionIds) {
		if (id >= static_cast<int>(file.functionNames.size()))
			std::abort();
	}
}

CUnit* Spawn(float x, int team)
{
	UnitLoadParams p;
	p.unitDef = unitDefHandler->GetUnitDefByName("tank");
	p.pos = float3(x, 5.0f, 200.0f);
	p.teamID = team;
	return CUnitLoader::GetInstance()->LoadUnit(p);
}
} // namespace

// Runs once before the first input and builds what the inputs share; the objects are rebuilt for
// each input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	CCobThread::instructionBudget = 100000;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The script keeps a pointer to this file, so the file must outlive it.
	CCobFile file(std::vector<std::uint8_t>(data, data + size), "fuzz.cob");
	CheckFile(file);

	RebuildFuzzObjects(FuzzInputServices());
	// Starting from frame 0 keeps an input's result from depending on the inputs run before it.
	gs->frameNum = 0;
	CUnit* unit = Spawn(100.0f, 0);
	if (unit == nullptr || Spawn(200.0f, 1) == nullptr)
		std::abort();
	// The spawned unit's script must go first, because the COB script is built in the unit's own
	// storage.
	unit->DeleteScript();
	static_assert(sizeof(CCobInstance) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
	CCobInstance* script = new (unit->usMemBuffer.data()) CCobInstance(unit, &file);
	unit->script = script;
	script->Init();

	const int functions = std::min<int>(static_cast<int>(file.functionNames.size()), MaxFunctions);
	for (int fn = 0; fn < functions; ++fn) {
		// The leading 2 is followed by two values, the function's index and 65536.
		CCobInstance::CallArgs args = {2, fn, 1 << 16};
		script->RawCall(fn, args);
	}
	script->Create();
	for (int t = 0; t < Ticks; ++t) {
		++gs->frameNum;
		unitScriptEngine->Tick(33);
	}
	// Ends the script while the file and the world it uses still exist.
	unit->DeleteScript();
	ClearFuzzInput();
	return 0;
}
