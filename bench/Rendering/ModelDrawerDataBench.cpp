// The drawer data's per-frame transform writes for 10,000 objects of 20 pieces,
// every object and piece moved since the last frame: UpdateObjectTrasform
// against a plain copy of the same transforms into the same store slots, marks
// included. The models lock is in its no-op form, as in a game after preload.
#include "Rendering/Common/ModelDrawerData.h"

#include "Sim/Models/ModelTestTree.h"
#include "Sim/Models/ModelsLock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int ObjectCount = 10000;
constexpr int PiecesPerObject = 20;

struct SBenchObj {
	S3DModel* model = nullptr;
	LocalModel localModel;
	Transform preFrameTra;
	CMatrix44f matrix;
	CMatrix44f GetTransformMatrix() const { return matrix; }
};

struct SScene {
	SScene()
	{
		CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
		S3DModelPiece* parent = nullptr;
		for (int i = 0; i < PiecesPerObject; ++i)
			parent = tree.Add("p" + std::to_string(i), (i % 4 == 0) ? tree.root : parent, {0.1f * i, 1.0f, 0.0f});
		tree.Finish();
		objs.reserve(ObjectCount);
		for (int i = 0; i < ObjectCount; ++i) {
			auto& o = objs.emplace_back(std::make_unique<SBenchObj>());
			o->model = &tree.model;
			o->localModel.SetModel(&tree.model);
			o->matrix.SetPos(float3(float(i), 0.0f, 0.0f));
			for (const LocalModelPiece& p : o->localModel.pieces)
				p.GetModelSpaceTransform();
			data.AddObject(o.get(), true);
		}
	}
	/// Every object and piece a little further on, outside the timed part.
	void Move()
	{
		step += 1.0f;
		for (auto& o : objs) {
			o->preFrameTra = Transform::FromMatrix(o->matrix);
			o->matrix.SetPos(o->matrix.GetPos() + float3(0.0f, 0.0f, 1.0f));
			for (LocalModelPiece& p : o->localModel.pieces) {
				p.prevModelSpaceTra = p.modelSpaceTra;
				p.modelSpaceTra.t.y = step;
			}
		}
	}

	model_test::ModelTree tree;
	std::vector<std::unique_ptr<SBenchObj>> objs;
	CModelDrawerDataBase<SBenchObj> data;
	float step = 0.0f;
	int frame = 0;
};

SScene& Scene()
{
	static SScene scene;
	return scene;
}

void BM_UpdateObjectTrasform(benchmark::State& state)
{
	SScene& scene = Scene();
	for (auto _ : state) {
		state.PauseTiming();
		scene.Move();
		// the simulation frame goes on across runs: an object is written once per frame
		++scene.frame;
		state.ResumeTiming();
		for (const auto& o : scene.objs)
			scene.data.UpdateObjectTrasform(o.get(), scene.frame);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_UpdateObjectTrasform)->Unit(benchmark::kMillisecond);

void BM_PlainCopyBaseline(benchmark::State& state)
{
	SScene& scene = Scene();
	for (auto _ : state) {
		state.PauseTiming();
		scene.Move();
		state.ResumeTiming();
		for (const auto& o : scene.objs) {
			const std::size_t s = scene.data.GetObjectTransformAlloc(o.get()).GetOffset();
			transformsMemStorage.Set(s + 0, o->preFrameTra);
			transformsMemStorage.Set(s + 1, Transform::FromMatrix(o->matrix));
			for (std::size_t i = 0; i < o->localModel.pieces.size(); ++i) {
				const LocalModelPiece& p = o->localModel.pieces[i];
				transformsMemStorage.Set(s + 2 + 2 * i, p.GetEffectivePrevModelSpaceTransform());
				transformsMemStorage.Set(s + 3 + 2 * i, p.GetModelSpaceTransform());
			}
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_PlainCopyBaseline)->Unit(benchmark::kMillisecond);
} // namespace
