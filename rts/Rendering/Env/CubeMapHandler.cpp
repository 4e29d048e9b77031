/*
 * Keeps three cube maps up to date by spreading the work over many calls. Init reads the sizes,
 * fills the specular cube completely and allocates the reflection cubes; after that an
 * UpdateReflectionTexture call renders one face, and an UpdateSpecularTexture call recomputes one
 * texel row on two opposite faces. Two step counters hold the position in these cycles, and the
 * ready flag turns both updates into no-ops until Init has succeeded. The debug cube is a separate
 * object, made on first use, which CreateReflectionFace draws in place of sky and terrain.
 */
#include "Rendering/Env/CubeMapHandler.h"

#include "Map/MapInfo.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Matrix44f.h"

#include <algorithm>
#include <cmath>
#include <memory>

CONFIG(int, CubeTexSizeSpecular)
    .defaultValue(128)
    .minimumValue(1)
    .description("The square resolution of each face of the specular cubemap.");
CONFIG(int, CubeTexSizeReflection)
    .defaultValue(128)
    .minimumValue(1)
    .description("The square resolution of each face of the environment reflection cubemap.");
CONFIG(bool, CubeTexGenerateMipMaps)
    .defaultValue(false)
    .description("Generate mipmaps for the reflection and specular cubemap textures, useful for efficient subsampling "
                 "and blurring.");

CubeMapHandler cubeMapHandler;

// Indexed by face target minus GL_TEXTURE_CUBE_MAP_POSITIVE_X, so the order must stay +X, -X, +Y,
// -Y, +Z, -Z. The signs follow GL's cube face layout: for +X the camera looks along (1,0,0) with
// right (0,0,-1) and up (0,-1,0), which makes the rendered image match the way the face is
// sampled.
const std::array<CubeMapHandler::SFaceDirs, 6> CubeMapHandler::faceDirs = {{
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
}};

// Same face order as faceDirs. The steps have length 2 because a face of the unit cube spans -1 to
// 1: for +X, the corner (1,1,1) plus half of each step gives the face centre (1,0,0).
const std::array<CubeMapHandler::SSpecularFace, 6> CubeMapHandler::specularFaces = {{
    {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -2.0f}, {0.0f, -2.0f, 0.0f}},
    {{-1.0f, 1.0f, -1.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, -2.0f, 0.0f}},
    {{-1.0f, 1.0f, -1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}},
    {{-1.0f, -1.0f, 1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -2.0f}},
    {{-1.0f, 1.0f, 1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}},
    {{1.0f, 1.0f, -1.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}},
}};

namespace {
// Truncates towards zero and clamps at both ends: 127.5 becomes 127, 306 becomes 255 and a
// negative value becomes 0.
std::uint8_t ColourByte(float v)
{
	// colours above 1 would wrap when stored as a byte
	return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}
} // namespace

// The handler is a global, constructed before a GL context exists, so the framebuffer is only set
// up later, in Init.
CubeMapHandler::CubeMapHandler() : reflectionCubeFBO(true) {}

CubeMapHandler::~CubeMapHandler()
{
	reflectionCubeFBO.Kill();
}

// Allocates six RGBA8 faces without contents, so a face is undefined until its turn in the
// reflection schedule has come. Reads reflectionTexSize, which Init must have set before, and
// leaves the new cube bound.
void CubeMapHandler::MakeReflectionCube(std::uint32_t& texID, bool mipmaps) const
{
	glGenTextures(1, &texID);
	glBindTexture(GL_TEXTURE_CUBE_MAP, texID);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	for (GLenum face = 0; face < 6; ++face)
		glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, GLsizei(reflectionTexSize),
		             GLsizei(reflectionTexSize), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	// The mipmapping min filter needs a full chain of levels for the texture to be complete, so
	// the chain is created at once, even though there is nothing to filter yet.
	if (mipmaps)
		glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
}

bool CubeMapHandler::Init()
{
	// The ids are overwritten without deleting the textures, so Free has to run before Init is
	// called again. The zeros also tell Free which textures were never made, such as the sky cube
	// on a map without sky reflections.
	envReflectionTexID = 0;
	skyReflectionTexID = 0;
	specularTexID = 0;
	// A size of at least 1 is required further on: CreateSpecularFacePart divides by it and
	// UpdateSpecularTexture takes a remainder by three times it.
	specularTexSize = std::uint32_t(std::max(1, configHandler->Get<int>("CubeTexSizeSpecular")));
	reflectionTexSize = std::uint32_t(std::max(1, configHandler->Get<int>("CubeTexSizeReflection")));
	// Scratch memory sized once here, one row for the running updates and one whole face for the
	// initial fill, so that the updates do not allocate. Both must exist before the
	// CreateSpecularFace calls below.
	specularTexRow.assign(size_t(specularTexSize) * 4, 0);
	specularTexFace.assign(size_t(specularTexSize) * specularTexSize * 4, 0);
	reflectionStep = 0;
	specularStep = 0;
	// Decided once per Init; it fixes both whether the sky cube exists and whether the reflection
	// schedule has 6 or 12 steps, and the two must agree.
	mapSkyReflections = (mapInfo != nullptr) && !mapInfo->qmf.skyReflectModTex.empty();
	generateMipMaps = configHandler->Get<bool>("CubeTexGenerateMipMaps");

	glGenTextures(1, &specularTexID);
	glBindTexture(GL_TEXTURE_CUBE_MAP, specularTexID);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	// All six faces are filled here, so the specular cube is usable before the first incremental
	// update.
	for (std::uint32_t f = 0; f < 6; ++f)
		CreateSpecularFace(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, specularTexSize, specularFaces[f].c, specularFaces[f].x,
		                   specularFaces[f].y);

	MakeReflectionCube(envReflectionTexID, generateMipMaps);
	if (mapSkyReflections)
		MakeReflectionCube(skyReflectionTexID, false);
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

	reflectionCubeFBO.Init(false);
	// Without a usable framebuffer the textures made above are given back too, and ready stays
	// false.
	if (!reflectionCubeFBO.IsValid()) {
		Free();
		return false;
	}
	// The depth buffer has the same size as the colour faces and is shared by all of them, since
	// only one face is attached at a time.
	reflectionCubeFBO.Bind();
	reflectionCubeFBO.CreateRenderBuffer(GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT, int(reflectionTexSize),
	                                     int(reflectionTexSize));
	FBO::Unbind();
	ready = true;
	return true;
}

void CubeMapHandler::Free()
{
	// Zeroing each id after deletion makes a repeated Free harmless and lets the getters report 0
	// instead of a deleted name.
	for (std::uint32_t* tex : {&specularTexID, &envReflectionTexID, &skyReflectionTexID}) {
		if (*tex != 0)
			glDeleteTextures(1, tex);
		*tex = 0;
	}
	reflectionCubeFBO.Kill();
	ready = false;
}

void CubeMapHandler::UpdateReflectionTexture(const SEnvDrawHooks& env)
{
	// after a failed Init there is no framebuffer to draw into, and drawing would land in the current one
	if (!ready)
		return;
	// Steps 0 to 5 render the environment faces and steps 6 to 11 the sky faces. With sky
	// reflections on, step 8 renders face 8 - 6 = 2, which is +Y, of the sky cube.
	reflectionCubeFBO.Bind();
	if (reflectionStep < 6)
		CreateReflectionFace(env, GL_TEXTURE_CUBE_MAP_POSITIVE_X + reflectionStep, false);
	else if (mapSkyReflections)
		CreateReflectionFace(env, GL_TEXTURE_CUBE_MAP_POSITIVE_X + reflectionStep - 6, true);
	reflectionStep = (reflectionStep + 1) % (mapSkyReflections ? 12 : 6);
	// Mipmaps are rebuilt only when the schedule wraps to 0, once per full cycle, rather than
	// after each face. The sky cube is made without mipmaps and needs no such step.
	if (generateMipMaps && reflectionStep == 0) {
		glBindTexture(GL_TEXTURE_CUBE_MAP, envReflectionTexID);
		glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
		glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	}
}

// Renders the scene as seen through one cube face into that face of the sky or environment cube.
// The caller must have bound reflectionCubeFBO, because the texture is attached to it here.
void CubeMapHandler::CreateReflectionFace(const SEnvDrawHooks& hooks, std::uint32_t glFace, bool skyOnly)
{
	const std::uint32_t tex = skyOnly ? skyReflectionTexID : envReflectionTexID;
	reflectionCubeFBO.AttachTexture(tex, glFace, GL_COLOR_ATTACHMENT0);

	// Saves the depth test, mask and function, which the code below and the debug cube's Draw
	// change; glPopAttrib at the end restores them.
	glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_FOG_BIT);
	const float4 fog = (ISky::sky != nullptr) ? ISky::sky->fogColor : float4();
	glClearColor(fog.x, fog.y, fog.z, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	if (skyOnly) {
		glDepthMask(GL_FALSE);
		glDisable(GL_DEPTH_TEST);
	} else {
		glDepthMask(GL_TRUE);
		glEnable(GL_DEPTH_TEST);
	}

	const SFaceDirs& dirs = faceDirs[glFace - GL_TEXTURE_CUBE_MAP_POSITIVE_X];
	// The slot that was active is kept so it can be restored at the end. The switch has to come
	// before the drawing, as the debug cube takes its matrices from the active view.
	const int previous = hooks.activateCamera(EnvCameraSlot::EnvMap);
	hooks.faceCamera(previous, dirs.d, -dirs.a, -dirs.b, int(reflectionTexSize));
	hooks.setGameDrawMode(EnvDrawMode::Reflection);

	if (globalRendering != nullptr && globalRendering->drawDebugCubeMap) {
		DebugCubeMapTexture::GetInstance().Draw(glFace);
	} else {
		// The sky goes first as background and the terrain is drawn over it; a sky-only face
		// leaves the terrain out.
		if (ISky::sky != nullptr)
			ISky::sky->Draw();
		if (!skyOnly && CMapRenderer::Get() != nullptr && CMapRenderer::Get()->GetGroundDrawer() != nullptr)
			CMapRenderer::Get()->GetGroundDrawer()->Draw(DrawPass::TerrainReflection);
	}

	hooks.setGameDrawMode(EnvDrawMode::Normal);
	hooks.restoreCamera(previous);
	glPopAttrib();
}

// One call handles one row of one opposite pair of faces. Step 7 gives pair 1 and row 2, so row 2
// of faces 2 and 3 (+Y and -Y) is rewritten. With size 128 a full refresh takes 384 calls, and
// until then the cube mixes rows computed for older and newer light.
void CubeMapHandler::UpdateSpecularTexture()
{
	if (!ready)
		return;
	glBindTexture(GL_TEXTURE_CUBE_MAP, specularTexID);
	const std::uint32_t pair = specularStep % 3;
	const std::uint32_t row = specularStep / 3;
	for (std::uint32_t f = pair * 2; f < pair * 2 + 2; ++f)
		UpdateSpecularFace(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, specularTexSize, specularFaces[f].c, specularFaces[f].x,
		                   specularFaces[f].y, row, specularTexRow.data());
	specularStep = (specularStep + 1) % (3 * specularTexSize);
}

// Builds the face row by row in specularTexFace and then defines the texture level of the
// currently bound cube. The buffer holds specularTexSize squared texels, so size must not exceed
// that.
void CubeMapHandler::CreateSpecularFace(std::uint32_t glFace, std::uint32_t size, const float3& cdir,
                                        const float3& xdif, const float3& ydif)
{
	for (std::uint32_t y = 0; y < size; ++y)
		CreateSpecularFacePart(glFace, size, cdir, xdif, ydif, y, specularTexFace.data() + size_t(y) * size * 4);
	glTexImage2D(glFace, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             specularTexFace.data());
}

// Replaces row y of a face that CreateSpecularFace has already defined. The specular cube must be
// bound, and buf needs room for size * 4 bytes.
void CubeMapHandler::UpdateSpecularFace(std::uint32_t glFace, std::uint32_t size, const float3& cdir,
                                        const float3& xdif, const float3& ydif, std::uint32_t y, std::uint8_t* buf)
{
	CreateSpecularFacePart(glFace, size, cdir, xdif, ydif, y, buf);
	glTexSubImage2D(glFace, 0, 0, GLint(y), GLsizei(size), 1, GL_RGBA, GL_UNSIGNED_BYTE, buf);
}

void CubeMapHandler::CreateSpecularFacePart(std::uint32_t, std::uint32_t size, const float3& cdir, const float3& xdif,
                                            const float3& ydif, std::uint32_t y, std::uint8_t* buf) const
{
	// Light direction, exponent and colour are read anew for each row, which is how sun changes
	// reach the cube. Without a sky the light comes from straight above.
	const float4 light = (ISky::sky != nullptr) ? ISky::sky->GetLight()->GetLightDir() : float4(0, 1, 0, 1);
	const float3 lightDir(light.x, light.y, light.z);
	const float exponent = sunLightingInst->specularExponent;
	const float4& colour = sunLightingInst->modelSpecularColor;
	const float inv = 1.0f / float(size);
	// Samples lie at texel centres. With size 2 on the +X face, texel (0, 0) gives (1,1,1) +
	// (0,-2,0) * 0.25 + (0,0,-2) * 0.25 = (1, 0.5, 0.5), which is then normalised.
	const float3 rowStart = cdir + ydif * ((float(y) + 0.5f) * inv);
	for (std::uint32_t x = 0; x < size; ++x) {
		float3 v = rowStart + xdif * ((float(x) + 0.5f) * inv);
		const float sq = v.dot(v);
		if (sq > 1e-12f)
			v /= std::sqrt(sq);
		// Directions facing away from the light are cut to 0, which also keeps std::pow from a
		// negative base, a NaN for fractional exponents.
		const float d = std::max(v.dot(lightDir), 0.0f);
		// The cubic term adds a broad, faint glow around the sharp lobe. At d = 1 the sum is 1.25
		// and is capped to 1; at d = 0.5 the cubic term adds about 0.03.
		const float s = std::min(std::pow(d, exponent) + 0.25f * d * d * d, 1.0f);
		std::uint8_t* texel = buf + size_t(x) * 4;
		texel[0] = ColourByte(s * colour.x * 255.0f);
		texel[1] = ColourByte(s * colour.y * 255.0f);
		texel[2] = ColourByte(s * colour.z * 255.0f);
		texel[3] = 255;
	}
}

namespace {
// A pointer, not a static object: the texture must go while the context exists.
DebugCubeMapTexture* debugCubeInstance = nullptr;
constexpr const char* DebugCubeFile = "bitmaps/testsky.dds";
} // namespace

// Builds the cube on the first call and again on the first call after FreeInstance. References
// obtained earlier are dangling once FreeInstance has run.
DebugCubeMapTexture& DebugCubeMapTexture::GetInstance()
{
	if (debugCubeInstance == nullptr)
		debugCubeInstance = new DebugCubeMapTexture();
	return *debugCubeInstance;
}

void DebugCubeMapTexture::FreeInstance()
{
	delete debugCubeInstance;
	debugCubeInstance = nullptr;
}

DebugCubeMapTexture::DebugCubeMapTexture()
{
	glGenTextures(1, &id);
	CBitmap bitmap;
	// A file that loads but is not a cube map also takes the fallback path, since the rest of the
	// class binds id as a cube.
	if (bitmap.Load(DebugCubeFile, 1.0f, 4, GL_UNSIGNED_BYTE, false) && bitmap.texTarget == GL_TEXTURE_CUBE_MAP) {
		sizeX = std::uint32_t(bitmap.width);
		sizeY = std::uint32_t(bitmap.height);
		GL::TextureCreationParams tcp;
		tcp.texID = id;
		tcp.linearMipMapFilter = true;
		tcp.linearTextureFilter = true;
		tcp.wrapRepeat = true;
		bitmap.CreateTexture(tcp);
	} else {
		LOG_L(L_WARNING,
		      "[DebugCubeMapTexture] could not load debug skybox texture from file %s, using fallback colors",
		      DebugCubeFile);
		sizeX = 16;
		sizeY = 16;
		// One colour per face in GL order: +X yellow, -X green, +Y white, -Y black, +Z cyan, -Z
		// red.
		static constexpr std::uint8_t Colours[6][4] = {{255, 255, 0, 255}, {0, 255, 0, 255},   {255, 255, 255, 255},
		                                               {0, 0, 0, 255},     {0, 255, 255, 255}, {255, 0, 0, 255}};
		std::vector<std::uint8_t> face(16 * 16 * 4);
		glBindTexture(GL_TEXTURE_CUBE_MAP, id);
		for (GLenum f = 0; f < 6; ++f) {
			for (size_t i = 0; i < face.size(); i += 4)
				std::copy(Colours[f], Colours[f] + 4, face.begin() + std::ptrdiff_t(i));
			glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
			             face.data());
		}
	}
	// Applied to both branches. The plain-colour cube has only level 0, so it needs a min filter
	// without mipmaps to be complete; for a loaded file these values replace the filter and wrap
	// settings requested through tcp.
	glBindTexture(GL_TEXTURE_CUBE_MAP, id);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

	vao.Generate();
	shader = CShaderHandler::GetInstance()->CreateProgramObject("[DebugCubeMap]", "DebugCubeMap");
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/CubeMapVS.glsl", "", GL_VERTEX_SHADER));
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/CubeMapFS.glsl", "", GL_FRAGMENT_SHADER));
	shader->Link();
	// Uniforms are set on the program in use, hence the Enable first. The sampler value 0 matches
	// GL_TEXTURE0, where Draw binds the cube.
	shader->Enable();
	shader->SetUniform("uvFlip", 1.0f, -1.0f, 1.0f);
	shader->SetUniform("skybox", 0);
	shader->Disable();
	shader->Validate();
}

DebugCubeMapTexture::~DebugCubeMapTexture()
{
	glDeleteTextures(1, &id);
	CShaderHandler::GetInstance()->ReleaseProgramObject("[DebugCubeMap]", "DebugCubeMap");
	vao.Delete();
}

void DebugCubeMapTexture::Draw(std::uint32_t glFace) const
{
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_BLEND);
	// the cube lies on the far plane, where a cleared depth buffer holds exactly 1
	glDepthFunc(GL_LEQUAL);
	glEnable(GL_TEXTURE_CUBE_MAP);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_CUBE_MAP, id);

	const std::optional<STerrainView> cam = ActiveTerrainView();
	CMatrix44f view = cam.has_value() ? cam->viewMatrix : CMatrix44f();
	// Clearing the translation keeps only the camera's rotation, so the cube stays centred on the
	// viewer wherever the camera is.
	view.m[12] = view.m[13] = view.m[14] = 0.0f;
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadMatrixf(view.m);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(cam.has_value() ? cam->projectionMatrix.m : CMatrix44f().m);

	vao.Bind();
	shader->Enable();
	// The 36 vertices are six per face in GL face order, so +Y, index 2, starts at vertex 12. No
	// vertex buffer is attached here, which leaves the positions to the vertex shader.
	if (glFace == 0)
		glDrawArrays(GL_TRIANGLES, 0, 36);
	else
		glDrawArrays(GL_TRIANGLES, GLint((glFace - GL_TEXTURE_CUBE_MAP_POSITIVE_X) * 6), 6);
	shader->Disable();
	vao.Unbind();

	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	glDisable(GL_TEXTURE_CUBE_MAP);
}
