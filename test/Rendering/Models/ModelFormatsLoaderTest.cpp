// The model loader with the glTF and Assimp readers registered: which reader
// each extension reaches, and whole models loaded by name.
#include "GLTFTestWriter.h"
#include "ModelFormatsTestEnv.h"
#include "Rendering/Models/3DModelVAO.h"
#include "Rendering/Models/AssParser.h"
#include "Rendering/Models/GLTFParser.h"
#include "Rendering/Models/IModelParser.h"

#include <gtest/gtest.h>

namespace {
class ModelFormatsLoaderTest : public CModelFormatsTest {
protected:
	// The vertex store is set up before the loader and torn down after it, so it exists for the
	// loader's whole life.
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

// "GLB" in capitals shows that the lookup ignores case, and "fbx" and "ply" show that an extension
// without a reader gives null instead of falling back to Assimp.
TEST_F(ModelFormatsLoaderTest, ExtensionsReachTheirReaders)
{
	const std::pair<const char*, IModelParser*> cases[] = {
	    {"gltf", &gGLTFParser}, {"GLB", &gGLTFParser}, {"obj", &gAssParser}, {"dae", &gAssParser},
	    {"3ds", &gAssParser},   {"lwo", &gAssParser},  {"fbx", nullptr},     {"ply", nullptr},
	};
	for (const auto& [ext, reader] : cases)
		EXPECT_EQ(modelLoader.GetFormatParser(ext), reader) << ext;
}

TEST_F(ModelFormatsLoaderTest, ModelsLoadByNameThroughTheRegistry)
{
	// The glTF entry is cut off after its opening brace, so its reader is reached but has to fail.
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
	// The OBJ object name "box" becomes the piece name.
	EXPECT_NE(box->FindPiece("box"), nullptr);

	// a broken file becomes the dummy model with its error collected
	const S3DModel* bad = modelLoader.LoadModel("objects3d/bad.gltf");
	// Callers get a usable model even on failure, so the type and the error list tell the failure,
	// not a null pointer.
	EXPECT_EQ(bad->modelType, MODELTYPE_3DO);
	const auto errors = modelLoader.GetErrors();
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].second, "Error loading GLTF file objects3d/bad.gltf");
}
} // namespace
