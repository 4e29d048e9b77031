// Per-frame model work of a large game: 5,000 objects of 24 pieces each get
// every piece's rotation written, their transforms refreshed and both the
// previous and current transforms stored into their transform blocks, as the
// simulation and the drawers do each frame; against a plain loop that
// composes the same transforms from flat arrays. And allocating the blocks of
// 5,000 new objects in a transform store that already holds 500,000 elements.
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int ObjectCount = 5000;
constexpr int PiecesPerObject = 24;
constexpr std::size_t BlockSize = 2 * (PiecesPerObject + 1);

/// A model of 24 pieces: a root with three chains of seven and two extra leaves.
struct BenchModel {
	BenchModel()
	{
		for (int i = 0; i < PiecesPerObject; ++i) {
			auto& p = pieces.emplace_back(std::make_unique<S3DModelPiece>());
			p->name = "p" + std::to_string(i);
			p->offset = float3(0.5f * i, 1.0f, 0.25f);
			p->model = &model;
			if (i > 0) {
				const int parent = (i <= 3 || i >= 22) ? 0 : i - 3;
				p->parent = pieces[parent].get();
				pieces[parent]->children.push_back(p.get());
				parents.push_back(parent);
			} else {
				parents.push_back(-1);
			}
		}
		model.numPieces = PiecesPerObject;
		model.FlattenPieceTree(pieces[0].get());
		model.SetPieceMatrices();
		// parent index in flattened order, for the plain loop
		for (int i = 0; i < PiecesPerObject; ++i) {
			const S3DModelPiece* p = model.pieceObjects[i];
			flatParents.push_back(p->parent == nullptr ? -1 : static_cast<int>(model.FindPieceOffset(p->parent->name)));
		}
	}
	std::vector<std::unique_ptr<S3DModelPiece>> pieces;
	std::vector<int> parents;
	std::vector<int> flatParents;
	S3DModel model;
};

BenchModel& Model()
{
	static BenchModel m;
	return m;
}

float Angle(int frame, int obj, int piece)
{
	return 0.001f * static_cast<float>((frame + obj * 7 + piece * 13) % 6283);
}

void BM_LocalModelsWrittenAndRefreshed(benchmark::State& state)
{
	BenchModel& bm = Model();
	std::vector<std::unique_ptr<LocalModel>> objects;
	std::vector<std::size_t> blocks;
	for (int i = 0; i < ObjectCount; ++i) {
		objects.push_back(std::make_unique<LocalModel>());
		objects.back()->SetModel(&bm.model);
		blocks.push_back(transformsMemStorage.Allocate(BlockSize));
	}
	// after preloading the models lock is in its no-op form for the rest of the game
	CModelsLock::lock.SetActive(CModelsLock::LockType::NoopIndex);
	int frame = 0;
	for (auto _ : state) {
		++frame;
		for (int o = 0; o < ObjectCount; ++o) {
			LocalModel& lm = *objects[o];
			for (LocalModelPiece& p : lm.pieces) {
				p.SavePrevModelSpaceTransform();
				p.SetRotation(float3(0.0f, Angle(frame, o, p.lmodelPieceIndex), 0.0f));
			}
			lm.pieces[0].UpdateChildTransformRec(false);
			const auto lock = CModelsLock::GetScopedLock();
			for (const LocalModelPiece& p : lm.pieces) {
				const std::size_t at = blocks[o] + 2 + 2 * p.lmodelPieceIndex;
				transformsMemStorage.Set(at, p.GetEffectivePrevModelSpaceTransform());
				transformsMemStorage.Set(at + 1, p.GetModelSpaceTransform());
				p.ResetWasUpdated();
			}
		}
		benchmark::ClobberMemory();
	}
	CModelsLock::lock.SetActive(CModelsLock::LockType::RealIndex);
	for (std::size_t b : blocks)
		transformsMemStorage.Free(b, BlockSize);
	state.SetItemsProcessed(state.iterations() * ObjectCount * PiecesPerObject);
}
BENCHMARK(BM_LocalModelsWrittenAndRefreshed)->Unit(benchmark::kMillisecond);

void BM_PlainComposingLoop(benchmark::State& state)
{
	BenchModel& bm = Model();
	std::vector<S3DModelPiece*>& mp = bm.model.pieceObjects;
	std::vector<Transform> current(static_cast<std::size_t>(ObjectCount) * PiecesPerObject);
	std::vector<Transform> out(static_cast<std::size_t>(ObjectCount) * BlockSize);
	int frame = 0;
	for (auto _ : state) {
		++frame;
		for (int o = 0; o < ObjectCount; ++o) {
			Transform* cur = &current[static_cast<std::size_t>(o) * PiecesPerObject];
			Transform* block = &out[static_cast<std::size_t>(o) * BlockSize];
			for (int i = 0; i < PiecesPerObject; ++i) {
				const Transform pst =
				    mp[i]->ComposeTransform(mp[i]->offset, float3(0.0f, Angle(frame, o, i), 0.0f), mp[i]->scale);
				const int parent = bm.flatParents[i];
				block[2 + 2 * i] = cur[i];
				cur[i] = (parent < 0) ? pst : cur[parent] * pst;
				block[3 + 2 * i] = cur[i];
			}
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * ObjectCount * PiecesPerObject);
}
BENCHMARK(BM_PlainComposingLoop)->Unit(benchmark::kMillisecond);

void BM_AllocateObjectsInLargeStore(benchmark::State& state)
{
	for (auto _ : state) {
		state.PauseTiming();
		auto store = std::make_unique<TransformsMemStorage>();
		// 10,000 live blocks of 50 elements, every tenth one freed: 500,000
		// elements with gaps of several sizes, few enough not to merge
		std::vector<std::size_t> blocks;
		for (int i = 0; i < 10000; ++i)
			blocks.push_back(store->Allocate(BlockSize));
		for (int i = 0; i < 10000; i += 97)
			store->Free(blocks[i], BlockSize);
		// grow the arrays once beforehand (freeing the tail keeps their
		// capacity): the first touch of a doubled array is the kernel's page
		// faults, which a running game pays once, not per allocation
		const std::size_t tail = store->Allocate(ObjectCount * BlockSize);
		store->Free(tail, ObjectCount * BlockSize);
		state.ResumeTiming();

		for (int i = 0; i < ObjectCount; ++i)
			benchmark::DoNotOptimize(store->Allocate(BlockSize));

		state.PauseTiming();
		store.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_AllocateObjectsInLargeStore)->Unit(benchmark::kMillisecond);
} // namespace
