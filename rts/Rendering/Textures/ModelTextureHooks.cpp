// The texture handlers answer the model readers through these.
#include "Sim/Models/ModelTextureHooks.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"

namespace {
// Installed while the program starts, so every program with the texture
// handlers reads its models through them.
const bool modelTextureHooksInstalled = [] {
	SModelTextureHooks hooks;
	hooks.find3DOTexture = [](const std::string& name) { return textureHandler3DO.Get3DOTexture(name); };
	hooks.preloadTexture = [](S3DModel* model, bool flipVertically, bool invertAlpha) {
		textureHandlerQ3O.PreloadTexture(model, flipVertically, invertAlpha);
	};
	hooks.loadTexture = [](S3DModel* model) { textureHandlerQ3O.LoadTexture(model); };
	InstallHooks(hooks);
	return true;
}();
} // namespace
