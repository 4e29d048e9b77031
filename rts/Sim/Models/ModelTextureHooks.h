// What the model readers ask of the texture handlers, which sit above them: the
// atlas rectangle of a 3DO texture name, and caching and uploading the images of
// every other model type. The texture handlers install these while the program
// starts (Rendering/Textures/ModelTextureHooks.cpp); until then, and in programs
// without them, the atlas holds only its dummy entry and images are not loaded.
// The lookup and the preload may come from several loading threads; the upload
// from the thread holding the GL context.
#pragma once

#include "System/InstalledHooks.h"
#include "System/float4.h"

#include <string>

struct S3DModel;

namespace model_textures {
/// The entry every atlas holds: the whole atlas, for names it lacks.
inline constexpr const char* DummyName = "___dummy___";
inline constexpr float4 WholeAtlas{0.0f, 0.0f, 1.0f, 1.0f};
} // namespace model_textures

struct SModelTextureHooks {
	/// The rectangle (left, top, right, bottom) of a 3DO texture name, or null
	/// when the atlas has none; valid while the atlas is not rebuilt.
	const float4* (*find3DOTexture)(const std::string& name) = [](const std::string& name) -> const float4* {
		return (name == model_textures::DummyName) ? &model_textures::WholeAtlas : nullptr;
	};
	/// Caches a model's two images; never throws for a missing image.
	void (*preloadTexture)(S3DModel* model, bool flipVertically, bool invertAlpha) = [](S3DModel*, bool, bool) {};
	/// Uploads a model's textures and sets its texture type.
	void (*loadTexture)(S3DModel* model) = [](S3DModel*) {};
};
