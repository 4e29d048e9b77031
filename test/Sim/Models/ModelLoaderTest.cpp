/*
 * Runs the model loader against files held in memory and checks its cache, its probing of names,
 * its handling of failures, its use of worker threads and its upload step. The fixture starts the
 * geometry store and then the loader for each test, and small writers build the Q3O and 3DO bytes.
 * A failed load usually shows up as a dummy model plus an entry in the error list, so many tests
 * check both. Tests that need an empty cache, fresh piece pools or another texture source call
 * Kill and then Init again in their body.
 */
#include "Sim/Models/IModelParser.h"

#include "Model3DOAtlas.h"
#include "ModelFileWriters.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/3DOParser.h"
#include "Sim/Models/Q3OParser.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/LoadLock.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using model_files::C3DOWriter;
using model_files::CQ3OWriter;
using model_files::Q3OTrianglePiece;

namespace {
/// A reader that fails with an error that is not a content error.
class CThrowingParser : public IModelParser {
public:
	// The error is a plain runtime_error, so it takes a different way through the loader than a
	// content_error. No file is opened, so "x.boom" needs no entry in the file source.
	void Load(S3DModel&, const std::string&, IModelTextures&) override { throw std::runtime_error("reader broke"); }
};
CThrowingParser throwingParser;
// Registration happens during static initialisation, before a fixture calls Init. The probe order
// expected further down places "boom" behind 3do and q3o.
const CModelLoader::FormatRegistration throwingFormat(100, [](CModelLoader::FormatList& formats) {
	formats.emplace_back("boom", &throwingParser);
});

// Two pieces of one triangle, the second a child of the first: 6 vertices and 6 indices in all,
// which the geometry tests count on.
std::vector<std::uint8_t> TwoPieceQ3O()
{
	CQ3OWriter w;
	w.pieces = {Q3OTrianglePiece("base"), Q3OTrianglePiece("turret", {0, 5, 0})};
	w.pieces[0].children = {1};
	return w.Write();
}

// One root object with a single triangle. Its primitive makes the 3DO reader look up "ta_color0",
// which the texture test relies on.
std::vector<std::uint8_t> One3DO()
{
	C3DOWriter w;
	model_files::S3DOObjectSpec o;
	o.name = "hull";
	o.vertices = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}};
	o.primitives = {{0, {0, 1, 2}, ""}};
	w.objects = {o};
	return w.Write();
}

class ModelLoaderTest : public testing::Test {
protected:
	// Loads append to the geometry store, so it must exist before the loader starts; TearDown goes
	// the other way round.
	void SetUp() override
	{
		S3DModelVAO::Init();
		modelLoader.Init();
	}
	void TearDown() override
	{
		modelLoader.Kill();
		S3DModelVAO::Kill();
	}

	std::vector<std::pair<std::string, std::string>> Errors() const { return modelLoader.GetErrors(); }
	// The dummy is known by its shape: one loaded 3DO piece without vertices. The model from
	// One3DO also has one piece of that type, but its vertices keep it from being mistaken for the
	// dummy.
	static bool IsDummy(const S3DModel* m)
	{
		return m->numPieces == 1 && m->modelType == MODELTYPE_3DO && m->loadStatus == LOADED &&
		       m->GetRootPiece()->vertices.empty();
	}

	model_files::CMemoryFileSource files;
	// It is built from files, so it must be declared after files; members are destroyed in reverse
	// order, which ends the redirection before the memory behind it goes.
	model_files::CScopedFileSource scopedSource{files};
};

/// The atlas of the model tests, counting what the readers and the loader ask of it.
class CCountingTextures final : public IModelTextures {
public:
	const float4* Find3DOTexture(const std::string& name) override
	{
		// The name is recorded before the atlas answers, so a failed look-up counts too. The lists
		// have no lock, so this class is for loads that stay on one thread.
		lookups.push_back(name);
		return atlas.Find3DOTexture(name);
	}
	void PreloadTexture(S3DModel* model, bool, bool) override { preloaded.push_back(model->name); }
	void LoadTexture(S3DModel* model) override { loaded.push_back(model->name); }

	model_files::C3DOAtlas atlas;
	std::vector<std::string> lookups;
	std::vector<std::string> preloaded;
	std::vector<std::string> loaded;
};

/// Runs the pool with n threads for a scope.
class CScopedThreads {
public:
	// Declare it in the test body: it then ends before TearDown, and the pool has one thread again
	// when the loader is killed.
	explicit CScopedThreads(int n)
	{
		ThreadPool::SetMaxThreadsOverride(n);
		ThreadPool::SetThreadCount(n);
	}
	~CScopedThreads()
	{
		ThreadPool::SetThreadCount(1);
		ThreadPool::SetMaxThreadsOverride(0);
	}
	CScopedThreads(const CScopedThreads&) = delete;
	CScopedThreads& operator=(const CScopedThreads&) = delete;
};
} // namespace

TEST_F(ModelLoaderTest, EveryNameOfAModelGivesTheCachedModelWithoutOpeningFiles)
{
	files.Add("objects3d/tank.q3o", TwoPieceQ3O());
	S3DModel* tank = modelLoader.LoadModel("Objects3D/Tank.Q3O");
	ASSERT_NE(tank, nullptr);
	EXPECT_EQ(tank->modelType, MODELTYPE_Q3O);
	EXPECT_EQ(tank->name, "objects3d/tank.q3o");
	EXPECT_EQ(files.Reads("objects3d/tank.q3o"), 1);

	// The counters are taken after the first load, so whatever the next three names add would be
	// due to a missed cache hit.
	const std::size_t probes = files.Probes().size();
	const int reads = files.TotalReads();
	// The extension differs from the file that was read, yet the cached Q3O model comes back:
	// directory, case and extension do not separate these names.
	EXPECT_EQ(modelLoader.LoadModel("tank.3do"), tank);
	EXPECT_EQ(modelLoader.LoadModel("TANK"), tank);
	EXPECT_EQ(modelLoader.LoadModel("objects3d/tank.q3o"), tank);
	EXPECT_EQ(files.Probes().size(), probes) << "cached names probe nothing";
	EXPECT_EQ(files.TotalReads(), reads);
	EXPECT_EQ(modelLoader.GetNumModels(), 1u);
	// An empty name gives null instead of the dummy and takes no slot, as the unchanged model
	// count shows.
	EXPECT_EQ(modelLoader.LoadModel(""), nullptr);
	EXPECT_EQ(modelLoader.GetNumModels(), 1u);
}

TEST_F(ModelLoaderTest, NamesWithoutExtensionTryEveryFormatInRegistrationOrder)
{
	// Both files exist, so the order of the probes alone decides which one is loaded.
	files.Add("objects3d/tank.q3o", TwoPieceQ3O());
	files.Add("objects3d/tank.3do", One3DO());
	const S3DModel* tank = modelLoader.LoadModel("tank");
	EXPECT_EQ(tank->modelType, MODELTYPE_3DO);
	const std::vector<std::string> probes = files.Probes();
	// Five probes are needed before the slice below may be taken. They are the three registered
	// extensions, then the bare name, then the same round begun again under objects3d/, where the
	// .3do file ends the search.
	ASSERT_GE(probes.size(), 5u);
	EXPECT_EQ(std::vector<std::string>(probes.begin(), probes.begin() + 5),
	          (std::vector<std::string>{"tank.3do", "tank.q3o", "tank.boom", "tank", "objects3d/tank.3do"}));
	EXPECT_EQ(files.Reads("objects3d/tank.q3o"), 0);
}

TEST_F(ModelLoaderTest, AnUnknownFormatGivesTheDummyAndTheReportThrows)
{
	const S3DModel* m = modelLoader.LoadModel("tank.xyz");
	EXPECT_TRUE(IsDummy(m));
	const float3 scales = m->GetRootPiece()->colvol.GetScales();
	EXPECT_GT(scales.x, 0.0f) << "the dummy's box is raised to its least size";
	EXPECT_GT(scales.y, 0.0f);
	EXPECT_GT(scales.z, 0.0f);

	// The capture starts after the load, so the line looked for below must come from LogErrors
	// itself.
	CLogCapture log;
	try {
		// LogErrors writes a line for the collected failure, empties the list and then throws one
		// general content_error. The second call finds an empty list and returns normally.
		modelLoader.LogErrors();
		ADD_FAILURE() << "no throw";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[CModelLoader] couldn't load one or many models");
	}
	const std::string line =
	    "[FATAL ERROR]: could not load model \"tank.xyz\" (reason: could not find a parser for model \"tank.xyz\" "
	    "(unknown format?))";
	EXPECT_NE(log.AllText().find(line), std::string::npos) << log.AllText();
	EXPECT_NO_THROW(modelLoader.LogErrors()) << "reported errors are gone";
	EXPECT_EQ(modelLoader.LoadModel("tank.xyz"), m) << "the failed name keeps its slot";
}

TEST_F(ModelLoaderTest, NamesThatLeaveTheContentAreRefusedWithoutTouchingFiles)
{
	const int reads = files.TotalReads();
	// The names cover a leading parent part, an absolute path, a climb from inside and a drive
	// letter. In the third, objects3d/ goes down one level and the two parent parts go up two,
	// which ends one level above the content.
	for (const char* name : {"../secret.q3o", "/etc/tank.q3o", "objects3d/../../tank.q3o", "c:\\tank.q3o"}) {
		const S3DModel* m = modelLoader.LoadModel(name);
		EXPECT_TRUE(IsDummy(m)) << name;
	}
	EXPECT_TRUE(files.Probes().empty());
	EXPECT_EQ(files.TotalReads(), reads);
	// Each refused name leaves its own error, so four names give four entries.
	ASSERT_EQ(Errors().size(), 4u);
	EXPECT_NE(Errors()[0].second.find("climbs out"), std::string::npos);
}

TEST_F(ModelLoaderTest, ConcurrentPreloadsOfOneNameReadTheFileOnceAndShareTheModel)
{
	files.Add("objects3d/tank.q3o", TwoPieceQ3O());
	const CScopedThreads threads(4);
	// Two spellings of one model are queued before the direct loads, so the preloads and the eight
	// tasks below compete for one slot.
	modelLoader.PreloadModel("tank");
	modelLoader.PreloadModel("tank.q3o");
	std::vector<std::future<S3DModel*>> loads;
	for (int i = 0; i < 8; ++i)
		loads.push_back(
		    ThreadPool::SubmitAsync([i]() { return modelLoader.LoadModel((i % 2) ? "TANK" : "tank", true); }));
	// The set keeps distinct pointers, so a size of one means that all eight loads returned the
	// same model. Each get also waits for its task to end.
	std::set<S3DModel*> seen;
	for (auto& f : loads)
		seen.insert(f.get());
	modelLoader.DrainPreloadFutures(0);

	EXPECT_EQ(files.Reads("objects3d/tank.q3o"), 1);
	ASSERT_EQ(seen.size(), 1u);
	S3DModel* tank = *seen.begin();
	EXPECT_EQ(tank->loadStatus, LOADED);
	EXPECT_FALSE(tank->uploaded) << "preloads never upload";
	// The same model is now loaded the ordinary way on the test's own thread, and this is the call
	// that uploads it.
	EXPECT_EQ(modelLoader.LoadModel("tank"), tank);
	EXPECT_TRUE(tank->uploaded);
	EXPECT_TRUE(Errors().empty());
}

TEST_F(ModelLoaderTest, ManyModelsPreloadOnWorkersWithOneSlotEach)
{
	for (int i = 0; i < 40; ++i) {
		// every model's vertices differ, so a copy at the wrong place shows
		CQ3OWriter w;
		w.pieces = {Q3OTrianglePiece("base"), Q3OTrianglePiece("turret", {0, 5, 0})};
		w.pieces[0].children = {1};
		// Model i is lifted by i, so no two models share the same vertex list.
		for (auto& piece : w.pieces) {
			for (auto& v : piece.vertices)
				v.pos.y += static_cast<float>(i);
		}
		files.Add("objects3d/m" + std::to_string(i) + ".q3o", w.Write());
	}
	const CScopedThreads threads(4);
	for (int i = 0; i < 40; ++i)
		modelLoader.PreloadModel("m" + std::to_string(i));
	modelLoader.DrainPreloadFutures(0);
	std::set<int> ids;
	// Both lists are taken after the drain, when no worker appends any more.
	const std::vector<SVertexData> allVerts = S3DModelVAO::GetInstance().GetVertices();
	const std::vector<std::uint32_t> allIndices = S3DModelVAO::GetInstance().GetIndices();
	// 40 models of two triangle pieces make 240 vertices; a model appended twice would raise the
	// number.
	EXPECT_EQ(allVerts.size(), 40u * 6u) << "each model's vertices appended once";
	for (int i = 0; i < 40; ++i) {
		const S3DModel* m = modelLoader.LoadModel("m" + std::to_string(i));
		EXPECT_EQ(m->numPieces, 2);
		ids.insert(m->id);
		// models appended from different threads each find their own data at their positions
		std::size_t k = static_cast<std::size_t>(m->indxStart);
		for (const S3DModelPiece* p : m->pieceObjects) {
			ASSERT_LE(p->vertStart + p->vertices.size(), allVerts.size());
			for (std::size_t v = 0; v < p->vertices.size(); ++v)
				EXPECT_EQ(allVerts[p->vertStart + v].pos, p->vertices[v].pos);
			// Stored indices count from the start of the whole vertex list. With a vertStart of 3,
			// the piece's own index 1 is stored as 4.
			for (const std::uint32_t index : p->indices)
				EXPECT_EQ(allIndices[k++], index + p->vertStart);
		}
	}
	// A repeated id would shrink the set, so 40 entries mean that no two models share a slot.
	EXPECT_EQ(ids.size(), 40u);
}

TEST_F(ModelLoaderTest, AFailureOnThePreloadPathStoresTheDummyAndNeverHangs)
{
	{
		// The inner scope ends the worker threads, so the later part of the test runs without
		// them.
		const CScopedThreads threads(4);
		modelLoader.PreloadModel("x.boom");
		modelLoader.DrainPreloadFutures(0);
	}
	const S3DModel* m = modelLoader.LoadModel("x.boom");
	EXPECT_TRUE(IsDummy(m));
	// On a worker the exception does not escape; its text is kept under the name that was asked
	// for.
	ASSERT_EQ(Errors().size(), 1u);
	EXPECT_EQ(Errors()[0], std::make_pair(std::string("x.boom"), std::string("reader broke")));

	// without workers the failure reaches the caller, and the slot is settled all the same
	EXPECT_THROW(modelLoader.LoadModel("y.boom"), std::runtime_error);
	// The second load does not throw: the first one stored the dummy under this name before its
	// exception got out.
	EXPECT_TRUE(IsDummy(modelLoader.LoadModel("y.boom")));
	EXPECT_THROW(modelLoader.LogErrors(), content_error);
}

TEST_F(ModelLoaderTest, AModelLargerThanItsReadersPoolIsAContentError)
{
	CQ3OWriter q;
	q.pieces.push_back(Q3OTrianglePiece("root"));
	C3DOWriter d;
	d.objects.push_back({});
	// The root and 61440 children make 61441 pieces, one more than the pool holds. The children
	// are empty, so the piece count is what fails the load.
	for (int i = 1; i <= 61440; ++i) {
		q.pieces.push_back({"", {}, {}, 0, {}, {}});
		q.pieces[0].children.push_back(i);
		model_files::S3DOObjectSpec o;
		// The 3DO form links its children as a chain: object 1 names 2 as its sibling, and so on
		// until object 61440 ends the chain with -1. The Q3O form lists them all in the root
		// instead.
		o.sibling = (i < 61440) ? i + 1 : -1;
		d.objects.push_back(o);
	}
	d.objects[0].child = 1;
	files.Add("huge.q3o", q.Write());
	files.Add("wide.3do", d.Write());

	EXPECT_TRUE(IsDummy(modelLoader.LoadModel("huge.q3o")));
	// the 3DO pool is the dummy's own: the dummy must still be made when it is used up
	EXPECT_TRUE(IsDummy(modelLoader.LoadModel("wide.3do")));
	const auto errors = Errors();
	ASSERT_EQ(errors.size(), 2u) << errors[0].first << ": " << errors[0].second;
	for (const auto& e : errors)
		EXPECT_NE(e.second.find("pool of 61440 pieces is exhausted"), std::string::npos) << e.second;

	// A two-piece model would fit easily, so this failure shows that the pieces taken by the huge
	// model were not given back.
	files.Add("small.q3o", TwoPieceQ3O());
	EXPECT_TRUE(IsDummy(modelLoader.LoadModel("small.q3o"))) << "the Q3O pool stays used up until Kill";
	// Restarting the loader empties the pools, after which the same file loads with both of its
	// pieces.
	modelLoader.Kill();
	modelLoader.Init();
	EXPECT_EQ(modelLoader.LoadModel("small.q3o")->numPieces, 2);
}

TEST_F(ModelLoaderTest, AFullModelPoolGivesSlotZeroAndLogsEachTime)
{
	// Names of an unknown format fill the pool without needing files, as each failed name keeps a
	// slot. Together with m0, the loop makes MaxModels - 1 of them; slot 0 is left for names that
	// no longer fit.
	const S3DModel* first = modelLoader.LoadModel("m0.xyz");
	for (std::uint32_t i = 1; i < CModelLoader::MaxModels - 1; ++i)
		modelLoader.LoadModel("m" + std::to_string(i) + ".xyz");
	EXPECT_EQ(modelLoader.GetNumModels(), CModelLoader::MaxModels - 1);

	CLogCapture log;
	const S3DModel* extra = modelLoader.LoadModel("extra.q3o");
	EXPECT_EQ(extra->id, 0);
	// The name was not cached in slot 0, so asking again goes through the full pool again and logs
	// a second line.
	modelLoader.LoadModel("extra.q3o");
	std::size_t lines = 0;
	for (const std::string& t : log.Texts())
		lines += (t.find("Model pool of size 3840 is exhausted. Cannot load model extra.q3o") != std::string::npos);
	EXPECT_EQ(lines, 2u);
	EXPECT_EQ(modelLoader.LoadModel("m0.xyz"), first);
}

TEST_F(ModelLoaderTest, LoadedGeometryIsAppendedAndUploadedOnce)
{
	files.Add("tank.q3o", TwoPieceQ3O());
	const std::size_t uploadedBefore = S3DModelVAO::GetInstance().gpuVertCount;
	const S3DModel* tank = modelLoader.LoadModel("tank.q3o");

	EXPECT_EQ(tank->indxStart, 0);
	// Each of the two pieces brings 3 vertices and 3 indices, so the second piece starts at vertex
	// 3. Its first index, 0 within the piece, is stored as 0 + 3 = 3 at position 3 of the list.
	EXPECT_EQ(tank->indxCount, 6);
	EXPECT_EQ(tank->pieceObjects[1]->vertStart, 3u);
	EXPECT_EQ(uploadedBefore, 0u);
	EXPECT_EQ(S3DModelVAO::GetInstance().gpuVertCount, 6u);
	EXPECT_TRUE(tank->pieceObjects[0]->shatterIndices.empty()) << "released after the upload";
	EXPECT_FALSE(tank->pieceObjects[0]->shatterGroups[0].empty());
	EXPECT_EQ(S3DModelVAO::GetInstance().GetIndices()[3], 3u) << "indices include the piece's first vertex";
}

TEST_F(ModelLoaderTest, AnUploadWaitsForTheLoadLockThatDrawingHolds)
{
	// the one lock drawing and the load screen switch, in its threaded form
	CLoadLock::loadLockImpl.SetActive(tarnel::WrappedSync<CLoadLockMtx>::RealIndex);
	files.Add("tank.q3o", TwoPieceQ3O());
	// The future is declared outside the lock's scope because a future from std::async waits in
	// its destructor. If the ASSERT below returns early, the lock is released first and the load
	// can finish.
	std::future<S3DModel*> load;
	{
		const auto held = CLoadLock::GetScopedLock();
		load = std::async(std::launch::async, [] { return modelLoader.LoadModel("tank.q3o"); });
		// A timeout is the wanted result: the load is still waiting because this thread holds the
		// lock.
		ASSERT_EQ(load.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
		    << "the upload went ahead while another thread held the load lock";
		EXPECT_EQ(S3DModelVAO::GetInstance().gpuVertCount, 0u);
	}
	// The lock is released by now, so the load can go on to its upload, and get returns when that
	// is done.
	const S3DModel* tank = load.get();
	EXPECT_TRUE(tank->uploaded);
	EXPECT_EQ(S3DModelVAO::GetInstance().gpuVertCount, 6u);
}

TEST_F(ModelLoaderTest, TheTexturesTheLoaderStartsWithAnswerEveryReadUntilItStops)
{
	files.Add("hull.3do", One3DO());
	files.Add("tank.q3o", TwoPieceQ3O());
	files.Add("other.q3o", TwoPieceQ3O());
	CCountingTextures textures;
	const float4 rect(0.25f, 0.25f, 0.5f, 0.5f);
	textures.atlas.SetTexture("ta_color0", rect);
	// The fixture has already started the loader without textures, so it is stopped and started
	// again with the counting ones.
	modelLoader.Kill();
	modelLoader.Init(&textures);

	const S3DModel* hull = modelLoader.LoadModel("hull.3do");
	ASSERT_FALSE(IsDummy(hull));
	EXPECT_EQ(textures.lookups, std::vector<std::string>{"ta_color0"}) << "the 3DO reader asks the loader's atlas";
	const S3DModel* tank = modelLoader.LoadModel("tank.q3o");
	ASSERT_FALSE(IsDummy(tank));
	// The 3DO model appears in neither list, so its textures come from the atlas look-up alone.
	EXPECT_EQ(textures.preloaded, std::vector<std::string>{"tank.q3o"});
	EXPECT_EQ(textures.loaded, std::vector<std::string>{"tank.q3o"}) << "only models of the other formats upload";

	// a loader started again without textures reads through none of the old ones
	modelLoader.Kill();
	// textures belongs to this test body and is gone before TearDown runs, so the loader has to
	// let go of it here.
	modelLoader.Init();
	ASSERT_FALSE(IsDummy(modelLoader.LoadModel("other.q3o")));
	ASSERT_FALSE(IsDummy(modelLoader.LoadModel("hull.3do")));
	// All three counts stay at the one entry made before the restart.
	EXPECT_EQ(textures.lookups.size(), 1u);
	EXPECT_EQ(textures.preloaded.size(), 1u);
	EXPECT_EQ(textures.loaded.size(), 1u);
}

// A 3DO piece makes its triangles while the loader post-processes it, so its
// shatter directions must be drawn after that: counted before, a 3DO model first
// on its thread split along no directions at all, and one after another model
// along what that model left behind.
TEST_F(ModelLoaderTest, A3DOModelSplitsAlongDirectionsDrawnForItself)
{
	files.Add("hull.3do", One3DO());
	files.Add("twin.3do", One3DO());
	files.Add("tank.q3o", TwoPieceQ3O());
	// Flattens the shatter directions of the root piece into three floats per group, so that two
	// models can be compared as plain lists.
	const auto directions = [](const S3DModel* m) {
		std::vector<float> dirs;
		for (const auto& variation : m->GetRootPiece()->shatterGroups)
			for (const ShatterGroup& group : variation)
				dirs.insert(dirs.end(), {group.dir.x, group.dir.y, group.dir.z});
		return dirs;
	};
	const S3DModel* hull = nullptr;
	// A new thread gives the 3DO model the first load on that thread, with no earlier model to
	// leave directions behind. It is joined at once, so the captured reference stays valid.
	std::thread([&] { hull = modelLoader.LoadModel("hull.3do"); }).join();
	ASSERT_FALSE(IsDummy(hull));
	const std::vector<float> first = directions(hull);
	ASSERT_FALSE(first.empty());
	// A step of three floats takes one direction at a time, and each must have unit length.
	for (std::size_t i = 0; i < first.size(); i += 3)
		EXPECT_NEAR(float3(first[i], first[i + 1], first[i + 2]).Length(), 1.0f, 1e-4f);

	// two models of the same geometry, after another one: each draws its own
	modelLoader.Kill();
	modelLoader.Init();
	const S3DModel* twin = nullptr;
	std::thread([&] {
		// The Q3O model goes first so that neither 3DO model is the first one on this thread.
		ASSERT_FALSE(IsDummy(modelLoader.LoadModel("tank.q3o")));
		hull = modelLoader.LoadModel("hull.3do");
		twin = modelLoader.LoadModel("twin.3do");
	}).join();
	ASSERT_FALSE(IsDummy(hull));
	ASSERT_FALSE(IsDummy(twin));
	// The two files hold the same bytes, so the geometry cannot explain a difference; it must come
	// from separate draws.
	EXPECT_NE(directions(hull), directions(twin)) << "both split along what the model before left behind";
}
