// The model loader with the glTF and Assimp readers registered: which reader
// each extension reaches, and whole models loaded by name.
#include "GLTFTestWriter.h"
#include "ModelFormatsTestEnv.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/AssParser.h"
#include "Sim/Models/GLTFParser.h"
#include "Sim/Models/IModelParser.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

namespace {
class ModelFormatsLoaderTest : public CModelFormatsTest {
protected:
	// The geometry store is set up before the loader and torn down after it, because loaded models
	// append their vertices and indices to that store.
	ModelFormatsLoaderTest()
	{
		S3DModelVAO::Init();
		modelLoader.Init();
	}
	~ModelFormatsLoaderTest() override
	{
		modelLoader.Kill();
		S3DModelVAO::Kill();
	}
};

/// Runs the pool with n threads for a scope.
class CFormatScopedThreads {
public:
	explicit CFormatScopedThreads(int n)
	{
		// The maximum is set before the count that depends on it, and the destructor undoes the
		// two in the opposite order.
		ThreadPool::SetMaxThreadsOverride(n);
		ThreadPool::SetThreadCount(n);
	}
	~CFormatScopedThreads()
	{
		ThreadPool::SetThreadCount(1);
		ThreadPool::SetMaxThreadsOverride(0);
	}
	CFormatScopedThreads(const CFormatScopedThreads&) = delete;
	CFormatScopedThreads& operator=(const CFormatScopedThreads&) = delete;
};

TEST_F(ModelFormatsLoaderTest, ExtensionsReachTheirReaders)
{
	// The pointer is fetched once so that "GLB" can be compared with it: both glTF extensions must
	// reach one reader object, and the look-up must ignore case.
	IModelParser* gltf = modelLoader.GetFormatParser("gltf");
	ASSERT_NE(dynamic_cast<CGLTFParser*>(gltf), nullptr);
	const std::pair<const char*, IModelParser*> cases[] = {
	    {"GLB", gltf},        {"obj", &gAssParser}, {"dae", &gAssParser}, {"3ds", &gAssParser},
	    {"lwo", &gAssParser}, {"fbx", nullptr},     {"ply", nullptr},
	};
	for (const auto& [ext, reader] : cases)
		EXPECT_EQ(modelLoader.GetFormatParser(ext), reader) << ext;
}

TEST_F(ModelFormatsLoaderTest, ModelsLoadByNameThroughTheRegistry)
{
	Mount({{"objects3d/tri.glb", OneTriangleWriter().Glb()},
	       {"objects3d/box.obj", "o box\nv 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n"},
	       {"objects3d/bad.gltf", "{"}});
	const S3DModel* tri = modelLoader.LoadModel("objects3d/tri.glb");
	const S3DModel* box = modelLoader.LoadModel("objects3d/box.obj");
	ASSERT_NE(tri, nullptr);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(tri->modelType, MODELTYPE_ASS);
	EXPECT_EQ(tri->numPieces, 2);
	EXPECT_EQ(box->modelType, MODELTYPE_ASS);
	EXPECT_NE(box->FindPiece("box"), nullptr);

	// a broken file becomes the dummy model with its error collected
	const S3DModel* bad = modelLoader.LoadModel("objects3d/bad.gltf");
	// The good models have type MODELTYPE_ASS, so MODELTYPE_3DO tells the dummy apart from them.
	EXPECT_EQ(bad->modelType, MODELTYPE_3DO);
	const auto errors = modelLoader.GetErrors();
	// A count of one also proves that the two good loads recorded nothing.
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].second, "Error loading GLTF file objects3d/bad.gltf");
}
TEST_F(ModelFormatsLoaderTest, ConcurrentPreloadsOfBothReadersLoadEveryModel)
{
	std::map<std::string, std::string> files;
	for (int i = 0; i < 6; ++i) {
		files["objects3d/g" + std::to_string(i) + ".glb"] = SkinnedWriter().Glb();
		// The last line of the text is malformed on purpose. The reader must pass over it, since
		// the test expects no errors at the end.
		files["objects3d/o" + std::to_string(i) + ".obj"] =
		    "o part\nv 0 0 0\nv 1 0 0\nv 0 0 1\nvt 0 0\nf 1 2 3\nbad line\n";
	}
	Mount(files);
	// This lives in the test body, so the pool is back to one thread before the fixture kills the
	// loader.
	const CFormatScopedThreads threads(4);
	for (const auto& [name, bytes] : files)
		modelLoader.PreloadModel(name);
	// The preloads are drained before the models are asked for by name.
	modelLoader.DrainPreloadFutures(0);

	for (const auto& [name, bytes] : files) {
		const S3DModel* m = modelLoader.LoadModel(name);
		EXPECT_EQ(m->modelType, MODELTYPE_ASS) << name;
	}
	EXPECT_TRUE(modelLoader.GetErrors().empty());
}
} // namespace
