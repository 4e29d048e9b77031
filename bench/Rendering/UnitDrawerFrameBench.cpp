// One drawn frame of the modern unit path over 1,000 visible units of 10 pieces
// each, moved since the last frame: the drawer data's update (draw flags,
// transform slots, uniform records) and the opaque and shadow bin passes that
// collect every unit into one instanced submission, on one thread. Its baseline
// is a plain loop writing the same per-instance transforms, uniform records and
// instance records into plain arrays. There is no GL context: the passes' few
// texture binds go to empty entries and the submissions stop at their CPU side.
// The models lock is in its no-op form.
#include "BenchSmoke.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/GL/myGL.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/ModelTestTree.h"
#include "Sim/Models/ModelsLock.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/Units/UnitDrawer.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
const int UnitCount = tarnel::bench::IsSmokeRun() ? 50 : 1000;
constexpr int PiecesPerUnit = 10;

/// Records nothing and accepts every team: the passes' state calls cost what a real state's cost
/// before they reach GL.
class CBenchState final : public IModelDrawerState {
public:
	bool CanEnable() const override { return true; }
	bool IsLegacy() const override { return false; }
	void Enable(bool, bool) const override {}
	void Disable(bool) const override {}
	void EnableTextures() const override {}
	void DisableTextures() const override {}
	bool SetTeamColor(int, float) const override { return true; }
	void SetNanoColor(const float4&) const override {}
};

const ScopedTransformMemAlloc& UnitAlloc(const CSolidObject* obj)
{
	return CUnitDrawer::GetDrawerData()->GetObjectTransformAlloc(static_cast<const CUnit*>(obj));
}

struct SScene {
	SScene()
	{
		CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
		// no context: the binds of a bin's textures do nothing
		GL::fn.ActiveTexture = [](GLenum) {};
		GL::fn.BindTexture = [](GLenum, GLuint) {};
		GL::fn.Enable = [](GLenum) {};
		GL::fn.Disable = [](GLenum) {};
		S3DModelVAO::Init();
		modelUniformsStorage.Init();
		S3DModelPiece* parent = nullptr;
		for (int i = 0; i < PiecesPerUnit; ++i)
			parent = tree.Add("p" + std::to_string(i), (i % 4 == 0) ? tree.root : parent, {0.1f * i, 1.0f, 0.0f});
		tree.Finish();
		tree.model.modelType = 1;
		tree.model.indxStart = 0;
		tree.model.indxCount = 900;
		CUnitDrawer::modelDrawerData = std::make_unique<CUnitDrawerData>(CUnitDrawer::mtModelDrawer);
		CUnitDrawer::modelDrawerState = &state;
		TransformsUploader::unitAllocLookup = &UnitAlloc;
		units.reserve(UnitCount);
		for (int i = 0; i < UnitCount; ++i) {
			CUnit* u = units.emplace_back(std::make_unique<CUnit>()).get();
			u->id = i;
			u->team = i % 2;
			u->model = &tree.model;
			u->localModel.SetModel(&tree.model);
			u->pos = float3(float(i % 40) * 20.0f, 10.0f, float(i / 40) * 20.0f);
			u->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
			CUnitDrawer::GetDrawerData()->RenderUnitPreCreated(u);
		}
		slots.resize(std::size_t(UnitCount) * (2 + 2 * PiecesPerUnit));
		uniforms.resize(std::size_t(UnitCount));
		instances.reserve(2 * std::size_t(UnitCount));
	}
	void Move()
	{
		++frame;
		for (auto& u : units) {
			u->preFrameTra = Transform::FromMatrix(u->GetTransformMatrix());
			u->pos = float3(u->pos) + float3(0.0f, 0.0f, 1.0f);
			for (LocalModelPiece& p : u->localModel.pieces) {
				p.prevModelSpaceTra = p.modelSpaceTra;
				p.modelSpaceTra.t.y = static_cast<float>(frame);
			}
		}
	}

	model_test::ModelTree tree;
	CBenchState state;
	CUnitDrawerGL4 drawer;
	std::vector<std::unique_ptr<CUnit>> units;
	int frame = 0;
	/// The baseline's plain stores.
	std::vector<Transform> slots;
	std::vector<ModelUniformData> uniforms;
	std::vector<SInstanceData> instances;
};

SScene& Scene()
{
	// never destroyed: the units would leave through handlers a benchmark does not have
	static SScene* scene = new SScene();
	return *scene;
}

SUnitDrawFrame Frame(const SScene& scene)
{
	SUnitDrawFrame frame;
	frame.viewer = {0, false};
	frame.drawShadows = true;
	frame.frameNum = scene.frame;
	frame.cameraPos = float3(400.0f, 500.0f, 250.0f);
	return frame;
}

void BM_UnitDrawFrameGL4(benchmark::State& state)
{
	ThreadPool::SetThreadCount(1);
	SScene& scene = Scene();
	for (auto _ : state) {
		state.PauseTiming();
		scene.Move();
		state.ResumeTiming();
		CUnitDrawer::GetDrawerData()->Update(Frame(scene));
		scene.drawer.DrawOpaqueObjects(1, false, false);
		scene.drawer.DrawObjectsShadow(1);
	}
	state.SetItemsProcessed(state.iterations() * UnitCount);
}
BENCHMARK(BM_UnitDrawFrameGL4)->Unit(benchmark::kMicrosecond);

/// The same transforms, uniform records and two instance records per unit, written straight.
void BM_UnitDrawFramePlainBaseline(benchmark::State& state)
{
	SScene& scene = Scene();
	constexpr std::size_t perUnit = 2 + 2 * PiecesPerUnit;
	for (auto _ : state) {
		state.PauseTiming();
		scene.Move();
		state.ResumeTiming();
		scene.instances.clear();
		for (std::size_t i = 0; i < scene.units.size(); ++i) {
			const CUnit* u = scene.units[i].get();
			Transform* s = &scene.slots[i * perUnit];
			s[0] = u->preFrameTra;
			s[1] = Transform::FromMatrix(u->GetTransformMatrix());
			const auto& pieces = u->localModel.pieces;
			for (std::size_t p = 0; p < pieces.size(); ++p) {
				s[2 + 2 * p] = pieces[p].prevModelSpaceTra;
				s[3 + 2 * p] = pieces[p].modelSpaceTra;
			}
			ModelUniformData& uni = scene.uniforms[i];
			uni.drawPos = float4(u->pos.x, u->pos.y, u->pos.z, 0.0f);
			uni.speed = float4(u->speed.x, u->speed.y, u->speed.z, 0.0f);
			uni.health = u->health;
			uni.maxHealth = u->maxHealth;
			const SInstanceData inst{static_cast<std::uint32_t>(i * perUnit), static_cast<std::uint32_t>(i),
			                         static_cast<std::uint16_t>(u->team), PiecesPerUnit, 0};
			scene.instances.push_back(inst);
			scene.instances.push_back(inst);
		}
		benchmark::DoNotOptimize(scene.slots.data());
		benchmark::DoNotOptimize(scene.instances.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * UnitCount);
}
BENCHMARK(BM_UnitDrawFramePlainBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
