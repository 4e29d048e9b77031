/*
 * Sets up and tears down what the bump-mapped water draws with. ResolveOptions merges the
 * settings, the driver's capabilities and the map's water parameters into opts, and the later
 * steps make the optional resources that opts asks for. Order matters in InitResources: textures
 * come before the framebuffers that attach them, and the shader program comes after
 * SetupFramebuffers, which can still switch features off.
 */
#include "Rendering/Env/BumpWater.h"

#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/TextureAtlas.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdlib>

LOG_REGISTER_SECTION_GLOBAL("BumpWater")

CONFIG(int, BumpWaterTexSizeReflection)
    .defaultValue(512)
    .minimumValue(32)
    .headlessValue(32)
    .description("Sets the size of the framebuffer texture used to store the reflection in Bumpmapped water.");
CONFIG(int, BumpWaterReflection)
    .defaultValue(1)
    .minimumValue(0)
    .maximumValue(2)
    .headlessValue(0)
    .description("Determines the amount of objects reflected in Bumpmapped water.\n0:=off, 1:=fast (skip terrain), "
                 "2:=full");
CONFIG(int, BumpWaterRefraction)
    .defaultValue(1)
    .minimumValue(0)
    .maximumValue(1)
    .headlessValue(0)
    .description("Determines the method of refraction with Bumpmapped water.\n0:=off, 1:=screencopy, 2:=own "
                 "rendering cycle (disabled)");
CONFIG(float, BumpWaterAnisotropy).defaultValue(0.0f).minimumValue(0.0f);
CONFIG(bool, BumpWaterUseDepthTexture).defaultValue(true).headlessValue(false);
CONFIG(int, BumpWaterDepthBits).defaultValue(24).minimumValue(16).maximumValue(32);
CONFIG(bool, BumpWaterBlurReflection).defaultValue(false);
CONFIG(bool, BumpWaterShoreWaves)
    .defaultValue(true)
    .headlessValue(false)
    .safemodeValue(false)
    .description("Enables rendering of shorewaves.");
CONFIG(bool, BumpWaterEndlessOcean)
    .defaultValue(true)
    .description("Sets whether Bumpmapped water will be drawn beyond the map edge.");
CONFIG(bool, BumpWaterDynamicWaves).defaultValue(true);
CONFIG(bool, BumpWaterUseUniforms).deprecated(true);
CONFIG(bool, BumpWaterOcclusionQuery).deprecated(true);

namespace {
// Reserves storage only: with a null pointer the texels stay undefined until something is drawn or
// copied in. Just one level is made, so filter must not be a mipmap filter, or the texture would
// be incomplete.
GLuint MakeTexture(GLenum target, GLint internalFormat, int w, int h, GLenum format, GLenum type, GLint filter,
                   bool clamp)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(target, tex);
	glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
	glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
	if (clamp) {
		glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
	glTexImage2D(target, 0, internalFormat, w, h, 0, format, type, nullptr);
	return tex;
}

// Takes the name by reference and zeroes it, so a second FreeResources skips it.
void DeleteTexture(std::uint32_t& tex)
{
	if (tex != 0)
		glDeleteTextures(1, &tex);
	tex = 0;
}
} // namespace

// The sizes are written only after a successful load, and either pointer may be null. The caller
// has to delete the returned texture.
std::uint32_t CBumpWater::LoadTexture(const std::string& filename, float anisotropy, int* sizeX, int* sizeY)
{
	CBitmap bm;
	if (!bm.Load(filename, 1.0f, 4, GL_UNSIGNED_BYTE, false))
		throw content_error("[BumpWater] Could not load texture from file " + filename);
	const GLuint tex = bm.CreateMipMapTexture(anisotropy, 0.0f, 0, 0);
	if (sizeX != nullptr)
		*sizeX = bm.width;
	if (sizeY != nullptr)
		*sizeY = bm.height;
	return tex;
}

CBumpWater::SSettings CBumpWater::SSettings::Read()
{
	SSettings s;
	s.texSizeReflection = configHandler->Get<int>("BumpWaterTexSizeReflection");
	s.reflection = configHandler->Get<int>("BumpWaterReflection");
	s.refraction = configHandler->Get<int>("BumpWaterRefraction");
	// strtof gives 0, the default, for text that is not a number.
	s.anisotropy = std::strtof(configHandler->GetString("BumpWaterAnisotropy").c_str(), nullptr);
	s.useDepthTexture = configHandler->Get("BumpWaterUseDepthTexture");
	s.depthBits = configHandler->Get<int>("BumpWaterDepthBits");
	s.blurReflection = configHandler->Get("BumpWaterBlurReflection");
	s.shoreWaves = configHandler->Get("BumpWaterShoreWaves");
	s.endlessOcean = configHandler->Get("BumpWaterEndlessOcean");
	s.dynamicWaves = configHandler->Get("BumpWaterDynamicWaves");
	return s;
}

// Needs a current GL context. Without globalRendering, 24 depth bits are assumed.
CBumpWater::SCapabilities CBumpWater::SCapabilities::Query()
{
	SCapabilities caps;
	caps.fbo = FBO::IsSupported();
	// the constant blend colour is core since 1.4; drivers without the imaging subset still have it
	caps.blendColor = GL::ext.VERSION_1_4 || GL::ext.ARB_imaging;
	caps.depthBufferBits = (globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24;
	return caps;
}

// Works from its arguments alone. A feature stays on only when the setting and whichever map and
// driver conditions apply to it agree.
CBumpWater::SOptions CBumpWater::ResolveOptions(const SSettings& s, const SCapabilities& caps,
                                                const CWaterRendering& params, bool hasVisibleWater)
{
	SOptions o;
	// the configuration layer clamps values read from a settings file; these guard injected ones
	o.reflTexSize = NextPowerOfTwo(std::max(s.texSizeReflection, 32));
	o.reflection = std::clamp(s.reflection, 0, 2);
	o.refraction = std::clamp(s.refraction, 0, 1);
	o.anisotropy = std::max(s.anisotropy, 0.0f);
	o.depthCopy = s.useDepthTexture;
	// The smaller of request and driver limit wins: 32 asked with 24 offered gives 24.
	o.depthBits =
	    std::min<std::int8_t>(std::int8_t(std::clamp(s.depthBits, 16, 32)), std::int8_t(caps.depthBufferBits));
	o.blurReflection = s.blurReflection;
	o.shoreWaves = s.shoreWaves && params.shoreWaves && caps.fbo;
	o.endlessOcean = s.endlessOcean && params.hasWaterPlane && (hasVisibleWater || params.forceRendering);
	// ReshuffleTiles gives every entry a tile other than its own, which a single tile cannot
	// satisfy; the blending step also needs the constant blend colour.
	o.dynamicWaves = s.dynamicWaves && params.numTiles > 1 && caps.fbo && caps.blendColor;
	if (!caps.fbo) {
		// without framebuffers both passes would draw into whatever framebuffer is bound
		o.reflection = 0;
		o.refraction = 0;
	}
	return o;
}

// The screen texture size is taken from the view here, or 1 x 1 without globalRendering.
// Registration comes last, once the members are in place for incoming events.
CBumpWater::CBumpWater()
    : CEventClient("[CBumpWater]", EventOrder, false), screenTextureTarget(GL_TEXTURE_2D),
      screenTextureX(globalRendering != nullptr ? globalRendering->viewSizeX : 1),
      screenTextureY(globalRendering != nullptr ? globalRendering->viewSizeY : 1),
      waterPlaneBuffer(std::make_unique<TypedRenderBuffer<VA_TYPE_0>>(MaxSurfaceVertices, 0,
                                                                      IStreamBufferConcept::SB_BUFFERSUBDATA, false))
{
	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);
}

CBumpWater::~CBumpWater()
{
	CBumpWater::FreeResources();
	// The handler was given a pointer to this object and must drop it before the members go.
	eventHandler.RemoveClient(this);
	coastUpdateAtlas.reset();
	caustTextures.clear();
	waterPlaneBuffer.reset();
	dynWavesFBO.Kill();
	coastFBO.Kill();
	refractFBO.Kill();
	reflectFBO.Kill();
}

bool CBumpWater::IsDrawable() const
{
	return waterRenderingInst->forceRendering || (readMap != nullptr && readMap->HasVisibleWater());
}

void CBumpWater::InitResources(bool)
{
	const CWaterRendering& params = *waterRenderingInst;
	const SCapabilities caps = SCapabilities::Query();
	opts = ResolveOptions(SSettings::Read(), caps, params, readMap != nullptr && readMap->HasVisibleWater());

	// Names go straight into members, so after a throw further down FreeResources still finds the
	// textures already loaded.
	foamTexture = LoadTexture(params.foamTexture, 0.0f);
	normalTexture = LoadTexture(params.normalTexture, opts.anisotropy, &normalTextureX, &normalTextureY);
	// An empty list would leave no caustic to show at any frame.
	if (params.causticTextures.empty())
		throw content_error("[BumpWater] no caustic textures");
	for (const std::string& name : params.causticTextures)
		caustTextures.push_back(LoadTexture(name, 0.0f));

	if (opts.shoreWaves)
		CreateCoastResources();
	CreateScreenTextures();
	if (opts.dynamicWaves)
		CreateDynWaveTextures();
	// Without framebuffer support ResolveOptions has already cleared reflection, refraction, shore
	// waves and dynamic waves, so skipping this leaves no enabled feature without its target.
	if (caps.fbo)
		SetupFramebuffers();

	CreateWaterProgram();
	std::vector<float3> surface;
	BuildSurface(opts.endlessOcean, mapDims.mapx, mapDims.mapy, surface);
	for (const float3& p : surface)
		waterPlaneBuffer->AddVertex({p});
	waterPlaneBuffer->frozen = true;
}

// The refraction copy has the view's size, one texel per pixel, so nearest filtering is enough.
// The reflection has a size of its own and is stretched, hence the linear filter.
void CBumpWater::CreateScreenTextures()
{
	if (opts.refraction > 0)
		refractTexture = MakeTexture(screenTextureTarget, GL_RGBA8, screenTextureX, screenTextureY, GL_RGBA,
		                             GL_UNSIGNED_BYTE, GL_NEAREST, true);
	if (opts.reflection > 0)
		reflectTexture = MakeTexture(GL_TEXTURE_2D, GL_RGBA8, opts.reflTexSize, opts.reflTexSize, GL_RGBA,
		                             GL_UNSIGNED_BYTE, GL_LINEAR, true);
	if (opts.depthCopy) {
		// The depth copy takes the driver's depth size, not opts.depthBits, which
		// SetupFramebuffers uses for the renderbuffers.
		const int bits = (globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24;
		depthTexture = MakeTexture(screenTextureTarget, GLint(CGlobalRendering::DepthBitsToFormat(bits)),
		                           screenTextureX, screenTextureY, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST, false);
	}
	glBindTexture(GL_TEXTURE_2D, 0);
}

// Makes the loaded normal map the source, normalTexture2, and gives normalTexture an empty map of
// the same size to be drawn into. The normal map must therefore be loaded first, as that sets the
// size. With numTiles 4, tileOffsets gets 16 entries.
void CBumpWater::CreateDynWaveTextures()
{
	tileOffsets.assign(size_t(waterRenderingInst->numTiles) * size_t(waterRenderingInst->numTiles), 0);
	normalTexture2 = normalTexture;
	glBindTexture(GL_TEXTURE_2D, normalTexture2);
	// Nearest filtering keeps texels of a neighbouring source tile from bleeding in when tiles are
	// rearranged.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

	glGenTextures(1, &normalTexture);
	glBindTexture(GL_TEXTURE_2D, normalTexture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	if (opts.anisotropy > 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, opts.anisotropy);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, normalTextureX, normalTextureY, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	// Allocates the smaller levels, without which the mipmap filter would leave the texture
	// incomplete.
	glGenerateMipmap(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, 0);
}

// A failed check lowers opts instead of throwing, so the water still loads with fewer effects. The
// reflection or refraction texture of a failed pass stays in its member until FreeResources.
void CBumpWater::SetupFramebuffers()
{
	const GLenum depthFormat = CGlobalRendering::DepthBitsToFormat(opts.depthBits);
	if (opts.reflection > 0) {
		reflectFBO.Bind();
		reflectFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, depthFormat, opts.reflTexSize, opts.reflTexSize);
		reflectFBO.AttachTexture(reflectTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
		if (!reflectFBO.CheckStatus("BUMPWATER(reflection)"))
			opts.reflection = 0;
	}
	if (opts.refraction > 0) {
		refractFBO.Bind();
		refractFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, depthFormat, screenTextureX, screenTextureY);
		refractFBO.AttachTexture(refractTexture, screenTextureTarget, GL_COLOR_ATTACHMENT0);
		if (!refractFBO.CheckStatus("BUMPWATER(refraction)"))
			opts.refraction = 0;
	}
	if (opts.dynamicWaves) {
		dynWavesFBO.saveOnContextLoss = true;
		dynWavesFBO.Bind();
		dynWavesFBO.AttachTexture(normalTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0);
		if (dynWavesFBO.CheckStatus("BUMPWATER(DynWaves)")) {
			// The first step has full weight, as the new map holds nothing to blend with.
			UpdateDynWaves(true);
		} else {
			// an unfilled dynamic map would show as flat black water: keep the loaded one
			opts.dynamicWaves = false;
			// The empty map is deleted before its name is overwritten, and normalTexture2 is
			// zeroed so that the loaded map is not held under two names. The filters return to
			// linear and mipmapped because CreateDynWaveTextures had set this map to nearest.
			DeleteTexture(normalTexture);
			normalTexture = normalTexture2;
			normalTexture2 = 0;
			tileOffsets.clear();
			glBindTexture(GL_TEXTURE_2D, normalTexture);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
			glBindTexture(GL_TEXTURE_2D, 0);
		}
	}
	FBO::Unbind();
}

void CBumpWater::FreeResources()
{
	for (std::uint32_t* tex : {&reflectTexture, &refractTexture, &depthTexture, &foamTexture, &normalTexture,
	                           &normalTexture2, &coastTexture, &waveRandTexture})
		DeleteTexture(*tex);
	for (std::uint32_t& tex : caustTextures)
		DeleteTexture(tex);
	// InitResources appends to this list, so leftover zeros would otherwise stand before the new
	// names.
	caustTextures.clear();
	tileOffsets.clear();
	CShaderHandler::GetInstance()->ReleaseProgramObjects("[BumpWater]");
	// The programs were released by group name just above, so the pointers must not be used again.
	waterShader = nullptr;
	blurShader = nullptr;
}

std::uint32_t CBumpWater::GetCoastUpdateTexture() const
{
	// Gives 0 while no update atlas exists, which is the state outside an upload and the coast-map
	// update that uses it.
	return (coastUpdateAtlas != nullptr) ? coastUpdateAtlas->GetTexID() : 0;
}
