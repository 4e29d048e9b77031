#include "Rendering/Models/IModelParser.h"

CModelLoader modelLoader;

namespace {
// Made on first use: a model takes a transform block, and the transform store
// and the models lock are globals of other files.
S3DModel& ReplacementModel()
{
	static S3DModel replacement;
	return replacement;
}
} // namespace

void CModelLoader::PreloadModel(const std::string&) {}

S3DModel* CModelLoader::LoadModel(std::string, bool)
{
	// No model format can be read yet: every name fails, and a failed load gives the
	// replacement model.
	return &ReplacementModel();
}
