// The GL side of the CPU-packed atlas, installed while the program starts.
#include "Rendering/GL/Texture.h"
#include "Rendering/GL/TextureDump.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/TextureAtlas.h"

#include <climits>

namespace {
// Before the renderer exists, or while its limit is not positive, the answer is UINT_MAX, so that
// clamping a size to it changes nothing.
unsigned MaxTextureSize()
{
	if (globalRendering == nullptr || globalRendering->maxTextureSize <= 0)
		return UINT_MAX;
	return static_cast<unsigned>(globalRendering->maxTextureSize);
}

// The args go unchanged to the constructor of Tex, so the caller picks the texture class together
// with its matching argument list. In the array branch a page's index is its layer. Each page must
// hold size.x * size.y texels, and pages must not be empty, because the 2D branch reads pages[0].
template <typename Tex, typename... Args>
std::uint32_t Upload(const std::vector<std::vector<std::uint8_t>>& pages, int2 size, Args... args)
{
	Tex tex(args...);
	const GL::TexBind bind = tex.ScopedBind();
	if constexpr (std::is_same_v<Tex, GL::Texture2D>) {
		tex.UploadSubImage(pages[0].data(), 0, 0, size.x, size.y);
	} else {
		for (std::size_t p = 0; p < pages.size(); ++p)
			tex.UploadSubImage(pages[p].data(), static_cast<int>(p), 0, 0, size.x, size.y);
	}
	// The smaller levels are derived from level 0, so every page has to be uploaded by now.
	tex.ProduceMipmaps();
	// the atlas keeps the name; the wrapper only made it complete
	tex.Disown();
	return tex.GetId();
}

// One page becomes a 2D texture and several become an array with a layer for each: three pages of
// 512 x 256 give a 512 x 256 array of 3 layers.
std::uint32_t CreateTexture(const std::vector<std::vector<std::uint8_t>>& pages, int2 size, int numLevels,
                            std::uint32_t prevTexID)
{
	if (pages.empty())
		return 0;
	GL::TextureCreationParams params;
	params.texID = prevTexID;
	params.reqNumLevels = numLevels;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	// per-level storage, so that compressed formats may stand in when asked for
	if (pages.size() == 1)
		return Upload<GL::Texture2D>(pages, size, size.x, size.y, GLenum(GL_RGBA8), params, true);
	return Upload<GL::Texture2DArray>(pages, size, size.x, size.y, static_cast<int>(pages.size()), GLenum(GL_RGBA8),
	                                  params, true);
}

const bool textureAtlasHooksInstalled = [] {
	STextureAtlasHooks hooks;
	hooks.maxTextureSize = MaxTextureSize;
	hooks.createTexture = CreateTexture;
	hooks.bindTexture = [](std::uint32_t target, std::uint32_t id) { glBindTexture(target, id); };
	hooks.deleteTexture = [](std::uint32_t id) { glDeleteTextures(1, &id); };
	hooks.saveTexture = [](std::uint32_t id, const std::string& fileName, int layer) {
		if (layer < 0)
			glSaveTexture(id, fileName, 0);
		else
			glSaveTextureArray(id, fileName, 0, layer);
	};
	InstallHooks(hooks);
	return true;
}();
} // namespace
