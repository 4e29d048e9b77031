#include "Rendering/Models/IModelParser.h"

CModelLoader modelLoader;

void CModelLoader::PreloadModel(const std::string&) {}

S3DModel* CModelLoader::LoadModel(std::string, bool)
{
	// No model format can be read yet: every name fails, and a failed load gives the
	// replacement model.
	return &replacement;
}
