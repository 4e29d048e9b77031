// Model loading at game start: 400 Q3O models of 40 pieces preloaded on 1 and
// on 8 threads, from memory, through the whole loader (reading, triangles,
// tangents, shatter groups), with and without the geometry store (second argument);
// the demo game's models with those 400, on 8 workers against one in the same
// iteration (the ratio of their times). And the model utilities on
// large inputs: tangents for a million vertices, and re-parenting 30,000
// skinned vertices onto 20 bone pieces, per triangle and per mesh.
#include "BenchProcessors.h"
#include "BenchSmoke.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/ModelFileWriters.h"
#include "Sim/Models/ModelUtils.h"
#include "System/Log/ILog.h"
#include "System/Threading/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
const int ModelCount = tarnel::bench::Size(400, 20);
constexpr int PiecesPerModel = 40;

/// A piece of 48 vertices and 64 triangles: a ring strip around the y axis.
model_files::Q3OPieceSpec RingPiece(int i)
{
	model_files::Q3OPieceSpec p;
	p.name = "p" + std::to_string(i);
	p.offset = float3(0.1f * i, 1.0f, 0.0f);
	for (int k = 0; k < 24; ++k) {
		const float a = k * 0.2618f;
		for (const float y : {0.0f, 2.0f}) {
			const float3 pos(std::cos(a) * 3, y, std::sin(a) * 3);
			p.vertices.push_back({pos, float3(pos.x, 0, pos.z), k / 24.0f, y / 2});
		}
	}
	for (int k = 0; k < 32; ++k) {
		const int a = (2 * k) % 48, b = (2 * k + 1) % 48, c = (2 * k + 2) % 48, d = (2 * k + 3) % 48;
		p.indices.insert(p.indices.end(), {a, b, c, c, b, d});
	}
	return p;
}

model_files::CMemoryFileSource& Files()
{
	static model_files::CMemoryFileSource* files = [] {
		auto* f = new model_files::CMemoryFileSource();
		model_files::CQ3OWriter w;
		for (int i = 0; i < PiecesPerModel; ++i) {
			w.pieces.push_back(RingPiece(i));
			if (i > 0)
				w.pieces[(i - 1) / 3].children.push_back(i);
		}
		const std::vector<std::uint8_t> bytes = w.Write();
		for (int m = 0; m < ModelCount; ++m)
			f->Add("objects3d/unit" + std::to_string(m) + ".q3o", bytes);
		return f;
	}();
	return *files;
}

void BM_PreloadQ3OModels(benchmark::State& state)
{
	log_enable_and_disable(false);
	ModelRead::SetFileSource(&Files());
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(static_cast<int>(state.range(0)));
	const auto preloadAll = [] {
		for (int m = 0; m < ModelCount; ++m)
			modelLoader.PreloadModel("unit" + std::to_string(m));
		modelLoader.DrainPreloadFutures(0);
	};
	// one untimed round first: the readers' pools are made once per run of a game
	S3DModelVAO::Init();
	modelLoader.Init();
	preloadAll();
	modelLoader.Kill();
	double processors = 0.0;
	for (auto _ : state) {
		state.PauseTiming();
		if (state.range(1) != 0)
			S3DModelVAO::Init();
		modelLoader.Init();
		state.ResumeTiming();
		const tarnel::bench::CProcessorsGot got;
		preloadAll();
		processors += got.Read();
		state.PauseTiming();
		modelLoader.Kill();
		S3DModelVAO::Kill();
		state.ResumeTiming();
	}
	state.counters["processors"] = processors / double(state.iterations());
	state.counters["workers"] = ThreadPool::GetNumThreads();
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	ModelRead::SetFileSource(nullptr);
	log_enable_and_disable(true);
	state.counters["models/s"] = benchmark::Counter(ModelCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PreloadQ3OModels)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(8));

/// The demo game's models (written by the demo content's build) beside the generated
/// ones, by the names the loader is asked for.
std::vector<std::string> DemoAndGeneratedModelNames()
{
	std::vector<std::string> names;
	for (int m = 0; m < ModelCount; ++m)
		names.push_back("unit" + std::to_string(m));
	std::error_code ec;
	for (const auto& entry : std::filesystem::directory_iterator(TARNEL_DEMO_MODELS_DIR "/objects3d", ec)) {
		std::ifstream in(entry.path(), std::ios::binary);
		std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		Files().Add("objects3d/" + entry.path().filename().string(), std::move(bytes));
		names.push_back(entry.path().stem().string());
	}
	return names;
}

/// Seconds to preload every named model into an empty loader on that many workers.
double TimedPreload(const std::vector<std::string>& names, int threads)
{
	ThreadPool::SetThreadCount(threads);
	S3DModelVAO::Init();
	modelLoader.Init();
	const auto start = std::chrono::steady_clock::now();
	for (const std::string& name : names)
		modelLoader.PreloadModel(name);
	modelLoader.DrainPreloadFutures(0);
	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	benchmark::DoNotOptimize(modelLoader.GetErrors().size());
	modelLoader.Kill();
	S3DModelVAO::Kill();
	return took.count();
}

void BM_PreloadDemoAndGeneratedModels(benchmark::State& state)
{
	log_enable_and_disable(false);
	static const std::vector<std::string> names = DemoAndGeneratedModelNames();
	ModelRead::SetFileSource(&Files());
	ThreadPool::SetMaxThreadsOverride(8);
	// one untimed round first: the readers' pools are made once per run of a game
	TimedPreload(names, 8);
	double one = 0.0;
	double eight = 0.0;
	double eightProcessors = 0.0;
	for (auto _ : state) {
		one += TimedPreload(names, 1);
		const tarnel::bench::CProcessorsGot processors;
		eight += TimedPreload(names, 8);
		eightProcessors += processors.Read();
	}
	state.counters["processors8"] = eightProcessors / double(state.iterations());
	state.counters["workers"] = 8;
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	ModelRead::SetFileSource(nullptr);
	log_enable_and_disable(true);
	state.counters["models"] = static_cast<double>(names.size());
	// 8 workers' time against one worker's: a third or less is the budget
	state.counters["ratio"] = (one > 0.0) ? eight / one : 0.0;
}
BENCHMARK(BM_PreloadDemoAndGeneratedModels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(tarnel::bench::Iterations(6));

void BM_TangentsMillionVertices(benchmark::State& state)
{
	const int Side = tarnel::bench::Size(1000, 100);
	std::vector<SVertexData> base(Side * Side);
	for (int z = 0; z < Side; ++z) {
		for (int x = 0; x < Side; ++x) {
			SVertexData& v = base[z * Side + x];
			v.pos = float3(x, std::sin(x * 0.1f) * std::cos(z * 0.1f), z);
			v.normal = float3(0, 1, 0);
			v.texCoords[0] = float2(x / float(Side), z / float(Side));
			v.sTangent = float3(1, 0, 0);
			v.tTangent = float3(0, 0, 0);
		}
	}
	std::vector<std::uint32_t> indices;
	indices.reserve((Side - 1) * (Side - 1) * 6);
	for (int z = 0; z + 1 < Side; ++z) {
		for (int x = 0; x + 1 < Side; ++x) {
			const auto i = static_cast<std::uint32_t>(z * Side + x);
			indices.insert(indices.end(), {i, i + Side, i + 1, i + 1, i + Side, i + Side + 1});
		}
	}
	std::vector<SVertexData> verts;
	for (auto _ : state) {
		state.PauseTiming();
		verts = base;
		state.ResumeTiming();
		ModelUtils::CalculateTangents(verts, indices);
		benchmark::DoNotOptimize(verts.data());
	}
	state.SetItemsProcessed(state.iterations() * Side * Side);
}
BENCHMARK(BM_TangentsMillionVertices)->Unit(benchmark::kMillisecond);

/// 30,000 vertices in a 200 x 150 grid; each vertex weighs on two of 20 bones
/// by its column band, so triangles on band edges split between pieces.
struct SkinnedGrid {
	static constexpr int Bones = 20;
	SkinnedGrid()
	{
		constexpr int W = 200, H = 150;
		for (int z = 0; z < H; ++z) {
			for (int x = 0; x < W; ++x) {
				SVertexData v;
				v.pos = float3(x, 0, z);
				v.normal = float3(0, 1, 0);
				const int band = x * Bones / W;
				v.boneIDsLow = {static_cast<std::uint8_t>(band), static_cast<std::uint8_t>((band + 1) % Bones), 255,
				                255};
				v.boneIDsHigh = {0, 0, 255, 255};
				v.boneWeights = {static_cast<std::uint8_t>(200 - (x % 10) * 10),
				                 static_cast<std::uint8_t>(55 + (x % 10) * 10), 0, 0};
				mesh.verts.push_back(v);
			}
		}
		for (int z = 0; z + 1 < H; ++z) {
			for (int x = 0; x + 1 < W; ++x) {
				const auto i = static_cast<std::uint32_t>(z * W + x);
				mesh.indices.insert(mesh.indices.end(), {i, i + W, i + 1, i + 1, i + W, i + W + 1});
			}
		}
	}
	Skinning::SkinnedMesh mesh;
};

struct BoneModel {
	BoneModel()
	{
		for (int i = 0; i < SkinnedGrid::Bones; ++i) {
			auto& p = pieces.emplace_back(std::make_unique<S3DModelPiece>());
			p->name = "bone" + std::to_string(i);
			p->offset = float3(0, 1, 0);
			p->model = &model;
			if (i > 0) {
				p->parent = pieces[i - 1].get();
				pieces[i - 1]->children.push_back(p.get());
			}
		}
		model.numPieces = SkinnedGrid::Bones;
		model.FlattenPieceTree(pieces[0].get());
		model.SetPieceMatrices();
	}
	void Reset()
	{
		for (auto& p : pieces) {
			p->vertices.clear();
			p->indices.clear();
		}
	}
	std::vector<std::unique_ptr<S3DModelPiece>> pieces;
	S3DModel model;
};

void BM_Reparent30kVertices(benchmark::State& state)
{
	static const SkinnedGrid grid;
	BoneModel bones;
	const bool wholeMeshes = state.range(0) != 0;
	for (auto _ : state) {
		state.PauseTiming();
		bones.Reset();
		state.ResumeTiming();
		if (wholeMeshes)
			Skinning::ReparentCompleteMeshesToBones(bones.model, {grid.mesh});
		else
			Skinning::ReparentMeshesTrianglesToBones(bones.model, {grid.mesh});
	}
	state.SetItemsProcessed(state.iterations() * std::int64_t(grid.mesh.verts.size()));
}
BENCHMARK(BM_Reparent30kVertices)->ArgName("wholeMeshes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
