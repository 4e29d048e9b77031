/*
 * Forwards the model readers' requests to two global handlers: 3DO lookups by name go to
 * textureHandler3DO, preloading and loading to textureHandlerQ3O.
 */
#include "Rendering/Textures/ModelTextureHandlers.h"

#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"

namespace {
class CModelTextureHandlers final : public IModelTextures {
public:
	const float4* Find3DOTexture(const std::string& name) override { return textureHandler3DO.Get3DOTexture(name); }
	void PreloadTexture(S3DModel* model, bool flipVertically, bool invertAlpha) override
	{
		textureHandlerQ3O.PreloadTexture(model, flipVertically, invertAlpha);
	}
	void LoadTexture(S3DModel* model) override { textureHandlerQ3O.LoadTexture(model); }
};
} // namespace

IModelTextures& ModelTextureHandlers()
{
	// Built once, on the first call, even when several threads make it together.
	static CModelTextureHandlers handlers;
	return handlers;
}
