// What the model readers ask of the texture handlers, which sit above them: the
// atlas rectangle of a 3DO texture name, and caching and uploading the images of
// every other model type. Whoever builds the model loader hands it the handlers'
// answers (Rendering/Textures/ModelTextureHandlers.h), and the loader hands them
// to its readers; without them (None) the atlas holds only its dummy entry and
// images are not loaded. The lookup and the preload may come from several
// loading threads; the upload from the thread holding the GL context.
#pragma once

#include "System/float4.h"

#include <string>

struct S3DModel;

namespace model_textures {
/// The entry every atlas holds: the whole atlas, for names it lacks.
inline constexpr const char* DummyName = "___dummy___";
inline constexpr float4 WholeAtlas{0.0f, 0.0f, 1.0f, 1.0f};
} // namespace model_textures

class IModelTextures {
public:
	virtual ~IModelTextures() = default;
	/// The rectangle (left, top, right, bottom) of a 3DO texture name, or null
	/// when the atlas has none; valid while the atlas is not rebuilt.
	virtual const float4* Find3DOTexture(const std::string& name)
	{
		return (name == model_textures::DummyName) ? &model_textures::WholeAtlas : nullptr;
	}
	/// Caches a model's two images; never throws for a missing image.
	virtual void PreloadTexture(S3DModel* /*model*/, bool /*flipVertically*/, bool /*invertAlpha*/) {}
	/// Uploads a model's textures and sets its texture type.
	virtual void LoadTexture(S3DModel* /*model*/) {}

	/// The answers of a program without texture handlers; keeps nothing.
	static IModelTextures& None();
};
