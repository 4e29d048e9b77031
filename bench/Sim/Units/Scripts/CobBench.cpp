// Unit scripts: the COB interpreter on an ADD/JUMP loop against a plain switch
// over the same words without checks; a frame of piece animation for 5000
// units against a plain loop stepping the same values and composing the same
// transforms, and that frame on one pool thread against eight; and 5000 COB
// scripts answering four short call-ins a frame.
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobThread.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <vector>

namespace {
enum : int {
	PUSH_CONST = 0x10021001, PUSH_LOCAL = 0x10021002, CREATE_LOCAL = 0x10022000, POP_LOCAL = 0x10023002,
	ADD = 0x10031000, LESS = 0x10051000, JUMP = 0x10064000, RETURN = 0x10065000, JUMP_IF_ZERO = 0x10066000,
	POP_DISCARD = 0x10024000,
};

// i = 0; loop: i = i + 1; if (i < n) goto loop; return i: nine instructions a round.
constexpr int LoopRounds = 100000000 / 9;
std::vector<int> LoopCode()
{
	return {CREATE_LOCAL, PUSH_LOCAL, 0, PUSH_CONST, 1, ADD, POP_LOCAL, 0, PUSH_LOCAL, 0, PUSH_CONST, LoopRounds, LESS,
	        JUMP_IF_ZERO, 20, JUMP, 1, PUSH_CONST, 0, RETURN, PUSH_LOCAL, 0, RETURN};
}

/// The baseline: the same words through one switch, without any check.
int PlainInterpreter(const std::vector<int>& code)
{
	std::vector<int> stack;
	stack.reserve(16);
	int pc = 0;
	for (;;) {
		const int op = code[pc++];
		switch (op) {
			case CREATE_LOCAL: stack.push_back(0); break;
			case PUSH_LOCAL: stack.push_back(stack[code[pc++]]); break;
			case PUSH_CONST: stack.push_back(code[pc++]); break;
			case POP_LOCAL: {
				const int v = stack.back();
				stack.pop_back();
				stack[code[pc++]] = v;
				break;
			}
			case ADD:
			case LESS: {
				const int r = stack.back();
				stack.pop_back();
				const int l = stack.back();
				stack.back() = (op == ADD) ? static_cast<int>(unsigned(l) + unsigned(r)) : (l < r);
				break;
			}
			case JUMP_IF_ZERO: {
				const int v = stack.back();
				stack.pop_back();
				pc = (v == 0) ? code[pc] : pc + 1;
				break;
			}
			case JUMP: pc = code[pc]; break;
			default: return stack.back();
		}
	}
}

struct SCobWorld {
	SCobWorld(const SCobWriter& writer, int units)
	{
		CUnitScriptEngine::InitStatic();
		def.name = "bench";
		file = std::make_unique<CCobFile>(writer.Bytes(), "bench.cob");
		unitObjs = std::make_unique<CUnit[]>(static_cast<std::size_t>(units));
		for (int i = 0; i < units; ++i) {
			unitObjs[i].unitDef = &def;
			scripts.push_back(std::make_unique<CCobInstance>(&unitObjs[i], file.get()));
			scripts.back()->Init();
		}
	}
	~SCobWorld()
	{
		scripts.clear();
		unitObjs.reset();
		CUnitScriptEngine::KillStatic();
	}
	UnitDef def;
	std::unique_ptr<CCobFile> file;
	std::unique_ptr<CUnit[]> unitObjs;
	std::vector<std::unique_ptr<CCobInstance>> scripts;
};

void BM_CobLoop(benchmark::State& state)
{
	SCobWriter writer;
	writer.Func("Loop", LoopCode());
	SCobWorld world(writer, 1);
	CCobThread::instructionBudget = INT_MAX;
	int ret = 0;
	for (auto _ : state) {
		CCobInstance::CallArgs args = {};
		world.scripts[0]->RealCall(0, args, CCobInstance::CallbackNone, 0, &ret);
		benchmark::DoNotOptimize(ret);
	}
	CCobThread::instructionBudget = 10000000;
	if (ret != LoopRounds)
		state.SkipWithError("the loop ended early");
	state.counters["instructions"] = benchmark::Counter(9.0 * LoopRounds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CobLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainSwitchLoop(benchmark::State& state)
{
	const std::vector<int> code = LoopCode();
	for (auto _ : state) {
		const int r = PlainInterpreter(code);
		benchmark::DoNotOptimize(r);
	}
	state.counters["instructions"] = benchmark::Counter(9.0 * LoopRounds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainSwitchLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int AnimUnits = 5000;
constexpr int ModelPieces = 12;

/// 5000 scripts over 12-piece models (a root with two chains of five and one leaf),
/// each spinning four pieces for ever.
struct SAnimWorld {
	SAnimWorld()
	{
		CUnitScriptEngine::InitStatic();
		models = std::make_unique<S3DModelPiece[]>(ModelPieces);
		for (int i = 0; i < ModelPieces; ++i)
			models[i].offset = float3(0.0f, 1.0f, 0.0f);
		lms.resize(AnimUnits);
		scripts.reserve(AnimUnits);
		for (int u = 0; u < AnimUnits; ++u) {
			std::vector<LocalModelPiece>& lm = lms[u];
			lm.reserve(ModelPieces);
			for (int i = 0; i < ModelPieces; ++i)
				lm.emplace_back(&models[i]);
			for (int i = 1; i < ModelPieces; ++i) {
				const int parent = (i <= 2 || i == 11) ? 0 : i - 2;
				lm[i].parent = &lm[parent];
				lm[parent].EditChildren().push_back(&lm[i]);
			}
			scripts.push_back(std::make_unique<CNullUnitScript>());
			CUnitScript& s = *scripts.back();
			for (LocalModelPiece& p : lm)
				s.pieces.push_back(&p);
			s.rootPiece = &lm[0];
			for (int k = 0; k < 4; ++k)
				s.Spin(1 + 3 * k, k % 3, 1.0f + 0.1f * k, 0.0f);
		}
	}
	~SAnimWorld()
	{
		for (auto& s : scripts)
			s->anims.clear();
		scripts.clear();
		CUnitScriptEngine::KillStatic();
	}
	std::unique_ptr<S3DModelPiece[]> models;
	std::vector<std::vector<LocalModelPiece>> lms;
	std::vector<std::unique_ptr<CNullUnitScript>> scripts;
};

void BM_AnimationFrame(benchmark::State& state)
{
	SAnimWorld world;
	for (auto _ : state)
		unitScriptEngine->Tick(33);
	state.counters["units"] = AnimUnits;
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMillisecond);

/// The engine's frame with the animation pass on 1 and on 8 pool threads (the main
/// thread counted): the ratio of the two is the pass's parallel speed-up.
void BM_AnimationFrameThreads(benchmark::State& state)
{
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	{
		SAnimWorld world;
		for (auto _ : state)
			unitScriptEngine->Tick(33);
	}
	ThreadPool::SetThreadCount(1);
	state.counters["units"] = AnimUnits;
	state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AnimationFrameThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The baseline: the same angles stepped and the same transforms composed, parents first.
void BM_PlainAnimationLoop(benchmark::State& state)
{
	SAnimWorld world;
	for (auto _ : state) {
		for (std::size_t u = 0; u < world.lms.size(); ++u) {
			std::vector<LocalModelPiece>& lm = world.lms[u];
			for (int k = 0; k < 4; ++k) {
				LocalModelPiece& p = lm[static_cast<std::size_t>(1 + 3 * k)];
				float3 rot = p.rot;
				rot[k % 3] = CUnitScript::WrapTwoPi(rot[k % 3] + (1.0f + 0.1f * k) / 30);
				p.SetFloat3(rot, p.rot);
			}
			for (LocalModelPiece& p : lm) {
				if (!p.dirty)
					continue;
				p.dirty = false;
				p.UpdatePieceSpaceTransform();
				p.UpdateModelSpaceTransform((p.parent != nullptr) ? p.parent->modelSpaceTra : Transform());
			}
		}
		benchmark::ClobberMemory();
	}
	state.counters["units"] = AnimUnits;
}
BENCHMARK(BM_PlainAnimationLoop)->Unit(benchmark::kMillisecond);

void BM_CallinFrame(benchmark::State& state)
{
	// Four call-ins of five instructions each: set the first parameter, return.
	const std::vector<int> answer = {CREATE_LOCAL, PUSH_CONST, 1, POP_LOCAL, 0, PUSH_CONST, 0, RETURN};
	SCobWriter writer;
	writer.Func("QueryWeapon1", answer).Func("AimFromWeapon1", answer).Func("QueryNanoPiece", answer);
	writer.Func("QueryBuildInfo", answer);
	SCobWorld world(writer, AnimUnits);
	const auto frame = [&world] {
		int sum = 0;
		for (auto& s : world.scripts)
			sum += s->QueryWeapon(0) + s->AimFromWeapon(0) + s->QueryNanoPiece() + s->QueryBuildInfo();
		return sum;
	};
	frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(frame());
	state.counters["units"] = AnimUnits;
}
BENCHMARK(BM_CallinFrame)->Unit(benchmark::kMillisecond);
} // namespace
