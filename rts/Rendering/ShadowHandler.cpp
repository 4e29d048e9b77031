/*
 * Renders depth, and colour for translucent casters, as seen from the sun into a pair of textures
 * that serve as the shadow map. Init stores the hooks in `peers`, reads the settings and builds
 * the framebuffer, textures and generation programs. Update fits the light's matrices to the
 * player camera and passes them to the shadow camera, and CreateShadows draws the passes with the
 * matrices last computed. Init must therefore come before the other two. Reload saves new
 * settings, then runs Kill before Init, because Init forgets the old texture names without
 * deleting them.
 */
#include "Rendering/ShadowHandler.h"

#include "LuaHosting/EventHandler.h"
#include "Map/BaseGroundDrawer.h"
#include "Map/MapInfo.h"
#include "Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/TextureDump.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

CONFIG(int, Shadows)
    .defaultValue(2)
    .headlessValue(-1)
    .minimumValue(-1)
    .safemodeValue(-1)
    .description("Sets whether shadows are rendered.\n-1:=forceoff, 0:=off, 1:=full, 2:=fast (skip terrain)");
CONFIG(int, ShadowMapSize)
    .defaultValue(2048)
    .minimumValue(32)
    .description("Sets the resolution of shadows. Higher numbers increase quality at the cost of performance.");
// No range is declared here; Init replaces a value outside the known modes with the frustum mode.
CONFIG(int, ShadowProjectionMode).defaultValue(1);
CONFIG(bool, ShadowColorMode)
    .defaultValue(true)
    .description("Whether the colorbuffer of shadowmap FBO is RGB vs greyscale(to conserve some VRAM)");

CShadowHandler shadowHandler;

namespace {
constexpr const char* ProgramClass = "[ShadowHandler]";
/// The largest map size the textures may have; a larger setting (only from a hand-edited file) is cut down to it.
constexpr int MaxTextureSize = 16384;

// Vectors of length 1e-6 or less come back unchanged, which avoids dividing by zero. Callers can
// thus receive a vector that is not of unit length.
float3 NormalizedIfLong(const float3& v)
{
	return (v.SqLength() > 1e-12f) ? v / std::sqrt(v.SqLength()) : v;
}

/// The same clip-space correction the cameras put in front of their projections.
CMatrix44f ClipControlMatrix()
{
	// With clip control, z becomes 0.5 * z + 0.5, so -1 maps to 0 and 1 stays 1. Without it c is 0
	// and the matrix is the identity.
	const float c = (globalRendering != nullptr && globalRendering->supportClipSpaceControl) ? 1.0f : 0.0f;
	CMatrix44f m;
	m.Translate(0.0f, 0.0f, 0.5f * c);
	m.Scale(float3(1.0f, 1.0f, 1.0f - 0.5f * c));
	return m;
}

float MapWidth()
{
	// Map dimensions count squares of 8 world units: 1024 squares give a width of 8192.
	return static_cast<float>(mapDims.mapx * 8);
}

float MapHeight()
{
	return static_cast<float>(mapDims.mapy * 8);
}

float MapBoundingRadius()
{
	return (readMap != nullptr) ? readMap->GetBoundingRadius() : 0.0f;
}
} // namespace

// Turns the setting into the set of passes to draw. Zero and negative values draw nothing and 1
// draws all four kinds. From 2 up, the set bits of the value name passes to leave out: 2 gives
// 0x1C and 6 gives 0x18, since only bits 1 to 4 are kept.
std::uint32_t CShadowHandler::PassMaskOf(int v)
{
	if (v <= 0)
		return 0;
	if (v == 1)
		return SHADOWPASS_TERRAIN | SHADOWPASS_MODELS | SHADOWPASS_PROJECTILES | SHADOWPASS_GRASS;
	return ~static_cast<std::uint32_t>(v) & 0x1Eu;
}

// Asks the hook first, then the map's sun, and falls back to a light straight overhead. The w
// component decides in CreateShadows whether anything is cast: it must be above zero.
float4 CShadowHandler::SkyLightDir() const
{
	if (const auto hook = peers.skyLightDir; hook != nullptr)
		return hook();
	return (mapInfo != nullptr) ? mapInfo->light.sunDir : float4(0.0f, 1.0f, 0.0f, 1.0f);
}

void CShadowHandler::Init(const SShadowHandlerHooks& handed)
{
	peers = handed;
	const bool isFirstInit = firstInit;
	firstInit = false;

	shadowsSetting = configHandler->Get<int>("Shadows");
	// the size becomes a texture's side: a hand-edited value below the minimum or above
	// what any texture can hold would fail the allocation
	textureSize = std::clamp(configHandler->Get<int>("ShadowMapSize"), 32, MaxTextureSize);
	projectionMode = configHandler->Get<int>("ShadowProjectionMode");
	// outside the three modes the extents would be 0 and the drawing matrix divide by them
	if (projectionMode < SHADOWPROJ_MAP || projectionMode > SHADOWPROJ_MIXED)
		projectionMode = SHADOWPROJ_FRUSTUM;
	colorMode = configHandler->Get<bool>("ShadowColorMode") ? 1 : 0;

	passMask = 0;
	// Stays false until LoadShadowGenShaders finishes, so an early return below leaves shadows
	// marked as not ready.
	shadowsReady = false;
	// The texture names below are overwritten, not deleted, so a repeated Init needs a Kill before
	// it.
	drawingShadows = false;
	depthTexture = 0;
	colorTexture = 0;
	// another map may be loaded now: its extent is computed afresh
	mapExtentValid = false;

	// shadowsSupported is set further down, only when a first Init completes its framebuffer.
	// Later calls rely on that result instead of trying again.
	if (!isFirstInit && !shadowsSupported)
		return;
	if (shadowsSetting < 0) {
		LOG("[%s] shadow rendering is disabled (config-value %d)", "Init", shadowsSetting);
		return;
	}
	passMask = PassMaskOf(shadowsSetting);

	// This also runs for setting 0, which gets 1x1 textures but no programs, so there are still
	// texture objects to bind.
	if (!InitFBOAndTextures()) {
		FreeFBOAndTextures();
		LOG_L(L_ERROR, "[%s] failed to initialize depth-texture FBO", "Init");
		return;
	}
	if (isFirstInit)
		shadowsSupported = true;

	LoadProjectionMatrix();
	if (shadowsSetting > 0)
		LoadShadowGenShaders();
}

void CShadowHandler::Kill()
{
	FreeFBOAndTextures();
	if (CShaderHandler* sh = CShaderHandler::GetInstance(); sh != nullptr)
		sh->ReleaseProgramObjects(ProgramClass);
	// The programs were deleted with their class, so the old pointers must not stay behind.
	genPrograms.fill(nullptr);
}

// Without arguments, steps to the next shadow setting, wrapping after 15, and keeps the rest. With
// arguments, up to four integers replace the values in order, and those not given keep their
// defaults: "1 4096" changes the setting and size only. Nothing is rebuilt when all four equal the
// current values.
void CShadowHandler::Reload(const char* argv)
{
	int next[4] = {(shadowsSetting + 1) & 0xF, textureSize, projectionMode, colorMode};
	if (argv != nullptr) {
		std::sscanf(argv, "%i %i %i %i", &next[0], &next[1], &next[2], &next[3]);
		// a negative value would wrap to the far end of its range
		for (int& v : next)
			v = std::max(v, 0);
	}
	if (next[0] == shadowsSetting && next[1] == textureSize && next[2] == projectionMode && next[3] == colorMode)
		return;

	configHandler->Set("Shadows", next[0] & 0xF);
	// Sizes set here are raised to at least 512, although Init accepts 32 and up from the
	// settings.
	configHandler->Set("ShadowMapSize", std::clamp(next[1], 512, MaxTextureSize));
	configHandler->Set("ShadowProjectionMode", std::clamp(next[2], 0, 2));
	configHandler->SetString("ShadowColorMode", (next[3] != 0) ? "1" : "0");

	// Init reads the values just stored, so they must be written before this point.
	Kill();
	Init(peers);
}

// Creates both textures and attaches them to the framebuffer, trying the presets in order until
// one is complete. Returns false when the framebuffer is invalid or neither preset works; the
// caller then frees what was made.
bool CShadowHandler::InitFBOAndTextures()
{
	struct SPreset {
		const char* name;
		GLint wrap;
		GLint filter;
	};
	static constexpr SPreset Presets[] = {
	    {"SHADOW-BEST", GL_CLAMP_TO_BORDER, GL_LINEAR},
	    {"SHADOW-COMPAT", GL_CLAMP_TO_EDGE, GL_NEAREST},
	};
	static constexpr float One[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	// In greyscale mode the texture has only a red channel, so green and blue read red too. Alpha
	// reads as one in both modes, whatever was written.
	const GLint swizzle[4] = {GL_RED, colorMode != 0 ? GL_GREEN : GL_RED, colorMode != 0 ? GL_BLUE : GL_RED, GL_ONE};

	const int size = (shadowsSetting > 0) ? textureSize : 1;
	shadowMapFbo.Init(false);
	if (!shadowMapFbo.IsValid()) {
		LOG_L(L_ERROR, "[%s] framebuffer not valid", "InitFBOAndTextures");
		return false;
	}

	const int depthBits = (globalRendering != nullptr) ? globalRendering->supportDepthBufferBitDepth : 24;
	// Depth precision is capped at 24 bits, so a context offering 32 still gets the 24-bit format.
	const GLint depthFormat = static_cast<GLint>(CGlobalRendering::DepthBitsToFormat(std::min(depthBits, 24)));

	bool complete = false;
	for (const SPreset& preset : Presets) {
		// On a second round the framebuffer is still bound, with the first preset's textures
		// attached. They are detached before being deleted and replaced.
		if (FBO::GetCurrentBoundFBO() == static_cast<int>(shadowMapFbo.GetId()))
			shadowMapFbo.DetachAll();

		const auto setParams = [&] {
			// The white border matters with GL_CLAMP_TO_BORDER: a lookup outside the map reads
			// depth 1, the farthest value, and so counts as lit. The fallback preset repeats the
			// edge texels instead.
			glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, One);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, preset.wrap);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, preset.wrap);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, preset.filter);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, preset.filter);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		};

		// Deleting name 0 is ignored by GL, so the first round needs no special case.
		glDeleteTextures(1, &depthTexture);
		glGenTextures(1, &depthTexture);
		glBindTexture(GL_TEXTURE_2D, depthTexture);
		setParams();
		glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
		glTexImage2D(GL_TEXTURE_2D, 0, depthFormat, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
		glBindTexture(GL_TEXTURE_2D, 0);

		glDeleteTextures(1, &colorTexture);
		glGenTextures(1, &colorTexture);
		glBindTexture(GL_TEXTURE_2D, colorTexture);
		setParams();
		if (colorMode != 0)
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
		else
			glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
		glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
		glBindTexture(GL_TEXTURE_2D, 0);

		shadowMapFbo.Bind();
		shadowMapFbo.AttachTexture(depthTexture, GL_TEXTURE_2D, GL_DEPTH_ATTACHMENT, 0);
		shadowMapFbo.AttachTexture(colorTexture, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, 0);
		glDrawBuffer(GL_COLOR_ATTACHMENT0);
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		if ((complete = shadowMapFbo.CheckStatus(preset.name)))
			break;
	}

	// Starts the map out as empty, with the farthest depth and white, so that sampling it before
	// the first CreateShadows shows no shadow.
	glClearDepth(1.0);
	glClear(GL_DEPTH_BUFFER_BIT);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
	glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	FBO::Unbind();
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	return complete;
}

void CShadowHandler::FreeFBOAndTextures()
{
	// Attachments come off before the framebuffer and textures are deleted.
	if (shadowMapFbo.IsValid()) {
		shadowMapFbo.Bind();
		shadowMapFbo.DetachAll();
		FBO::Unbind();
	}
	shadowMapFbo.Kill();
	// The entry point is null when no GL functions were loaded; there is then nothing to delete
	// and only the names are reset.
	if (GL::fn.DeleteTextures != nullptr) {
		glDeleteTextures(1, &depthTexture);
		glDeleteTextures(1, &colorTexture);
	}
	depthTexture = 0;
	colorTexture = 0;
}

// Builds one program per slot and keeps the pointers in genPrograms, while the shader handler owns
// them. Kill has to release the class before this runs again: otherwise CreateProgramObject
// returns the existing programs and the stages would be attached to them a second time.
void CShadowHandler::LoadShadowGenShaders()
{
	struct SSlot {
		ShadowGenProgram slot;
		const char* handle;
		const char* vert;
		const char* frag;
		const char* define;
	};
	static constexpr SSlot Slots[] = {
	    {SHADOWGEN_PROGRAM_MODEL, "ShadowGenShaderProgModel", "GLSL/ShadowGenVertProg.glsl",
	     "GLSL/ShadowGenFragProg.glsl", "#define SHADOWGEN_PROGRAM_MODEL\n"},
	    {SHADOWGEN_PROGRAM_PROJ_OPAQ, "ShadowGenshaderProgProjectileOpaque", "GLSL/ShadowGenVertProg.glsl",
	     "GLSL/ShadowGenFragProg.glsl", "#define SHADOWGEN_PROGRAM_PROJ_OPAQ\n"},
	    {SHADOWGEN_PROGRAM_MAP, "ShadowGenshaderProgMap", "GLSL/ShadowGenVertMapProg.glsl",
	     "GLSL/ShadowGenFragProg.glsl", "#define SHADOWGEN_PROGRAM_MAP\n"},
	};
	// read from the context each time rather than kept from the first one: a later
	// context (another game, another test) may differ
	const bool depthLayout = globalRendering != nullptr && globalRendering->supportFragDepthLayout;
	const bool clipControl = globalRendering != nullptr && globalRendering->supportClipSpaceControl;
	// Index 0 serves the vertex stage and the fallback fragment stage, index 1 the first fragment
	// attempt, which asks for version 420 when the depth layout is supported.
	const std::string versionDefs[3] = {"#version 130\n", depthLayout ? "#version 420\n" : "#version 130\n", ""};
	const std::string extraDefs = std::string("#define SUPPORT_CLIP_CONTROL ") + (clipControl ? "1" : "0") +
	                              "\n#define SUPPORT_DEPTH_LAYOUT " + (depthLayout ? "1" : "0") + "\n";

	CShaderHandler* sh = CShaderHandler::GetInstance();
	const float voidAlphaMin = (mapInfo != nullptr) ? mapInfo->map.voidAlphaMin : 0.0f;
	for (const SSlot& s : Slots) {
		Shader::IProgramObject* po = sh->CreateProgramObject(ProgramClass, std::string(s.handle) + "GLSL");
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject(s.vert, versionDefs[0] + s.define + extraDefs, GL_VERTEX_SHADER));
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject(s.frag, versionDefs[1] + s.define + extraDefs, GL_FRAGMENT_SHADER));
		const bool isMap = (s.slot == SHADOWGEN_PROGRAM_MAP);
		// Attribute locations take effect at link time, so this must precede linkAndSet.
		if (isMap)
			po->BindAttribLocation("vertexPos", 0);
		const auto linkAndSet = [&](bool again) {
			// a program that was built once relinks only when asked outright
			if (again)
				po->Reload(false, false);
			else
				po->Link();
			// Uniforms are set after each link, since linking resets a program's uniforms, and
			// while the program is enabled.
			po->Enable();
			po->SetUniform("alphaMaskTex", 0);
			po->SetUniform("alphaParams", voidAlphaMin, 0.0f);
			if (isMap) {
				const float w = MapWidth();
				const float h = MapHeight();
				po->SetUniform("heightMapTex", 1);
				// The last two components are reciprocals of the map size, for example 1/8192, or
				// 0 for an empty map rather than a division by zero.
				po->SetUniform("mapSize", w, h, (w > 0.0f) ? 1.0f / w : 0.0f, (h > 0.0f) ? 1.0f / h : 0.0f);
				po->SetUniform("texSquare", 0, 0);
			}
			po->Disable();
			po->Validate();
		};
		linkAndSet(false);
		// When the first build is invalid, only the fragment stage is replaced, by one with
		// version 130, and the program is linked again.
		if (!po->IsValid()) {
			po->RemoveShaderObject(GL_FRAGMENT_SHADER);
			po->AttachShaderObject(
			    CShaderHandler::CreateShaderObject(s.frag, versionDefs[0] + s.define + extraDefs, GL_FRAGMENT_SHADER));
			linkAndSet(true);
		}
		genPrograms[s.slot] = po;
	}

	if (globalRendering != nullptr && globalRendering->haveGL4) {
		const std::string defs = std::string("#define SHADOWGEN_PROGRAM_MODEL_GL4\n") + extraDefs;
		Shader::IProgramObject* po = sh->CreateProgramObject(ProgramClass, "ShadowGenShaderProgModelGL4GLSL");
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/ShadowGenVertProgGL4.glsl", defs, GL_VERTEX_SHADER));
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/ShadowGenFragProgGL4.glsl", defs, GL_FRAGMENT_SHADER));
		po->Link();
		po->Enable();
		po->SetUniform("alphaCtrl", 0.5f, 1.0f, 0.0f, 0.0f);
		po->Disable();
		po->Validate();
		genPrograms[SHADOWGEN_PROGRAM_MODEL_GL4] = po;
	}
	shadowsReady = true;
}

// Does nothing when the hook has no player camera to offer; the matrices of the last successful
// call then stay in use.
void CShadowHandler::Update()
{
	float3 dirs[3];
	float3 corners[8];
	if (!peers.playerCamera(dirs, corners))
		return;
	SetShadowMatrix(dirs, corners);
	peers.loadShadowCamera(ShadowCameraState());
}

// Builds an orthogonal basis whose z axis runs along the light, then two matrices from it: one for
// culling that holds the basis and centre as they are, and one for drawing that takes world
// positions into scaled light space.
void CShadowHandler::SetShadowMatrix(const float3 (&playerDirs)[3], const float3 (&playerCorners)[8])
{
	const float4 light = SkyLightDir();
	const float3 z = -float3(light.x, light.y, light.z);

	float3 candidate;
	// Picks the camera axis closest to perpendicular to the light, since an axis nearly parallel
	// to it would leave almost nothing after the projection below. With dot products -0.2, 0.9 and
	// 0.4 the first axis wins, and it is negated because its product is negative.
	float threshold = 1.0f;
	for (const float3& v : playerDirs) {
		const float d = z.dot(v);
		if (std::fabs(d) < threshold) {
			threshold = std::fabs(d);
			candidate = v * ((d < 0.0f) ? -1.0f : 1.0f);
		}
	}
	// Removing the part of the candidate that lies along z makes x perpendicular to the light.
	const float3 x = NormalizedIfLong(candidate - z * z.dot(candidate));
	const float3 y = NormalizedIfLong(x.cross(z));

	CMatrix44f basis;
	basis.SetCol(0, float4(x, 0.0f));
	basis.SetCol(1, float4(y, 0.0f));
	basis.SetCol(2, float4(z, 0.0f));
	basis.SetCol(3, float4(0.0f, 0.0f, 0.0f, 1.0f));

	// This call also writes projCenters[2], so it has to come before the centre is used.
	projScales = GetShadowProjectionScales(playerCorners, basis);
	const float3& c = projCenters[2];

	viewMats[MATRIX_CULL] = basis;
	viewMats[MATRIX_CULL].SetPos(c);

	CMatrix44f draw;
	// An extent of zero, as without a loaded map, gives a zero scale instead of infinity.
	const float sx = (projScales.x != 0.0f) ? 1.0f / projScales.x : 0.0f;
	const float sy = (projScales.y != 0.0f) ? 1.0f / projScales.y : 0.0f;
	const float sw = (projScales.w != 0.0f) ? 1.0f / projScales.w : 0.0f;
	draw.SetCol(0, float4(x * sx, 0.0f));
	draw.SetCol(1, float4(y * sy, 0.0f));
	draw.SetCol(2, float4(z * sw, 0.0f));
	draw.SetCol(3, float4(0.0f, 0.0f, 0.0f, 1.0f));
	// The scaled axes were stored as columns; transposed they become rows, so that multiplying by
	// a position yields its dot product with each axis.
	draw.Transpose();
	const float4 t = draw * float4(-c.x, -c.y, -c.z, 1.0f);
	// The translation moves the centre to the origin, and z gets another 0.5. As z is divided by
	// twice the bounding radius R, a point R behind the centre lands at 0, the centre at 0.5 and a
	// point R in front at 1.
	draw.SetPos(float3(t.x, t.y, t.z + 0.5f));
	viewMats[MATRIX_DRAW] = draw;
}

// Returns the covered width in x and y, and the depth range in w, and stores the matching centre
// in projCenters[2]. Both widths are equal, so the covered area is square.
float4 CShadowHandler::GetShadowProjectionScales(const float3 (&playerCorners)[8], const CMatrix44f& basis)
{
	float e = 0.0f;
	switch (projectionMode) {
	case SHADOWPROJ_MAP:
		e = GetOrthoProjectedMapRadius(-basis.GetZ(), projCenters[2]);
		break;
	case SHADOWPROJ_FRUSTUM:
		e = GetOrthoProjectedFrustumRadius(playerCorners, basis, projCenters[2]);
		break;
	case SHADOWPROJ_MIXED: {
		// Takes the smaller of the two extents together with its own centre. With 3000 for the
		// frustum and 5000 for the map, the result is 3000 around projCenters[0]; on a tie the
		// map's centre is used.
		const float f = GetOrthoProjectedFrustumRadius(playerCorners, basis, projCenters[0]);
		const float m = GetOrthoProjectedMapRadius(-basis.GetZ(), projCenters[1]);
		e = (f > m) ? m : f;
		projCenters[2] = (f >= m) ? projCenters[1] : projCenters[0];
	} break;
	default:
		break;
	}
	return {e, e, 0.0f, 2.0f * MapBoundingRadius()};
}

// Returns a full width, not a radius, despite the name. The result is cached until the sun
// direction changes or Init clears mapExtentValid, so the ground height in the centre is sampled
// just as rarely.
float CShadowHandler::GetOrthoProjectedMapRadius(const float3& sunDir, float3& center)
{
	if (mapExtentValid && sunDir.equals(lastSunDir, float3(1e-4f, 1e-4f, 1e-4f))) {
		// the cached centre too: the caller's entry may hold another mode's centre meanwhile
		center = mapCenter;
		return curMapDiameter;
	}
	lastSunDir = sunDir;
	mapExtentValid = true;

	const float3 s = NormalizedIfLong(float3(sunDir.x, 0.0f, sunDir.z));
	const float w = MapWidth();
	const float h = MapHeight();
	// The diagonal's signs follow the sun's quadrant so that the product below is never negative.
	// For a sun along +x on a square map, s is (1, 0, 0), d is about (-0.707, 0, 0.707) and the
	// width is 0.707 * 2 * radius.
	const float3 d = NormalizedIfLong(float3((s.z < 0.0f) ? w : -w, 0.0f, (s.x >= 0.0f) ? h : -h));
	const float radius = MapBoundingRadius();
	// a sun straight overhead has no horizontal direction: the map's whole extent
	if (s.SqLength() <= 1e-12f)
		curMapDiameter = 2.0f * radius;
	else
		curMapDiameter = 2.0f * radius * (s.x * d.z - s.z * d.x);

	const float groundY = (readMap != nullptr) ? ViewGround::GetHeightReal(w * 0.5f, h * 0.5f) : 0.0f;
	mapCenter = float3(w * 0.5f, groundY, h * 0.5f);
	center = mapCenter;
	return curMapDiameter;
}

// Fills `corners` with the player frustum, cut to the heights and area where the map lies, and
// returns their average as the centre. Without this, a view towards the horizon would stretch the
// shadow map over empty space.
float3 CShadowHandler::CalcShadowProjectionPos(const float3 (&playerCorners)[8], float3 (&corners)[8])
{
	std::copy(std::begin(playerCorners), std::end(playerCorners), std::begin(corners));
	const float maxH = (readMap != nullptr) ? readMap->GetCurrMaxHeight() : 0.0f;
	const float minH = (readMap != nullptr) ? readMap->GetCurrMinHeight() : 0.0f;
	clipPlanes.resize(2);
	// The planes bound y to 100 units above the highest and below the lowest ground. With a
	// maximum of 300, the first gives -y + 400, which is negative above 400.
	clipPlanes[0] = float4(0.0f, -1.0f, 0.0f, maxH + 100.0f);
	clipPlanes[1] = float4(0.0f, 1.0f, 0.0f, -(minH - 100.0f));

	// Corners i and i + 4 are the two ends of one frustum edge, so each edge is clipped from both
	// ends.
	for (int i = 0; i < 4; ++i) {
		ClipRayByPlanes(corners[i + 4], corners[i], clipPlanes);
		ClipRayByPlanes(corners[i], corners[i + 4], clipPlanes);
	}
	const float w = MapWidth();
	const float h = MapHeight();
	float3 mean;
	for (float3& v : corners) {
		// A margin of 200 units around the map is kept.
		v.x = std::clamp(v.x, -200.0f, w + 200.0f);
		v.z = std::clamp(v.z, -200.0f, h + 200.0f);
		mean += v;
	}
	return mean * 0.125f;
}

float CShadowHandler::GetOrthoProjectedFrustumRadius(const float3 (&playerCorners)[8], const CMatrix44f& basis,
                                                     float3& center)
{
	float3 corners[8];
	center = CalcShadowProjectionPos(playerCorners, corners);
	CMatrix44f p = basis;
	p.SetPos(center);

	const float big = std::numeric_limits<float>::max();
	float3 mins(big, big, big);
	float3 maxs(-big, -big, -big);
	for (const float3& v : corners) {
		const float3 t = p * v;
		mins = float3(std::min(mins.x, t.x), std::min(mins.y, t.y), std::min(mins.z, t.z));
		maxs = float3(std::max(maxs.x, t.x), std::max(maxs.y, t.y), std::max(maxs.z, t.z));
	}
	// The centre added to every point cancels out in these differences. With spreads of 3000 in x
	// and 4500 in z the extent is 4500, unless twice the bounding radius is smaller.
	const float extent = std::max(maxs.x - mins.x, maxs.z - mins.z);
	return std::min(extent, 2.0f * MapBoundingRadius());
}

// Maps 0..1 to -1..1 on each axis, so 0.5 goes to 0, and then applies the clip-space correction.
// It depends on no camera, so Init computes it once.
void CShadowHandler::LoadProjectionMatrix()
{
	CMatrix44f unitCube;
	unitCube.Translate(-1.0f, -1.0f, -1.0f);
	unitCube.Scale(float3(2.0f, 2.0f, 2.0f));
	projectionMats[MATRIX_DRAW] = ClipControlMatrix() * unitCube;
}

// Collects what the shadow camera needs. The frustum scales are halved because projScales holds
// full widths, and the viewport follows the size InitFBOAndTextures chose, 1 when shadows are off.
SShadowCameraState CShadowHandler::ShadowCameraState() const
{
	SShadowCameraState s;
	s.drawProjection = projectionMats[MATRIX_DRAW];
	s.drawView = viewMats[MATRIX_DRAW];
	s.cullProjection = projectionMats[MATRIX_CULL];
	s.cullView = viewMats[MATRIX_CULL];
	s.aspect = (projScales.y != 0.0f) ? projScales.x / projScales.y : 1.0f;
	s.frustumScales = float4(projScales.x * 0.5f, projScales.y * 0.5f, projScales.z, projScales.w);
	s.viewportSize = (shadowsSetting > 0) ? textureSize : 1;
	return s;
}

// Draws the whole shadow map with the matrices from the latest Update. The framebuffer is bound
// here but not unbound here, so a caller binds its own target before drawing on.
void CShadowHandler::CreateShadows(CBaseGroundDrawer* terrain)
{
	const SShadowHandlerHooks& hooks = peers;
	shadowMapFbo.Bind();

	glDisable(GL_BLEND);
	glDisable(GL_LIGHTING);
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_TEXTURE_2D);
	glShadeModel(GL_FLAT);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
	glClear(GL_DEPTH_BUFFER_BIT);

	hooks.loadShadowCamera(ShadowCameraState());
	// The returned value identifies the camera that was active and must go back to restoreCamera
	// after the passes.
	const int previous = hooks.activateShadowCamera();
	if (SkyLightDir().w > 0.0f) {
		DrawShadowPasses(terrain);
	} else {
		// a sun below the horizon casts nothing: no translucent shadow of an earlier frame stays
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
		glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	hooks.restoreCamera(previous);

	glShadeModel(GL_SMOOTH);
	// DrawShadowPasses leaves colour writes off, and its glPopAttrib does not cover the mask, so
	// it is reopened here.
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void CShadowHandler::DrawShadowPasses(CBaseGroundDrawer* terrain)
{
	const SShadowHandlerHooks& hooks = peers;
	drawingShadows = true;
	glPushAttrib(GL_POLYGON_BIT | GL_ENABLE_BIT);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);

	// Runs before the colour clear, so depth drawn by event handlers stays in the map while their
	// colour is wiped.
	eventHandler.DrawWorldShadow();

	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
	glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	// The opaque passes start with colour writes off and need only leave depth.
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

	if ((passMask & SHADOWPASS_GRASS) != 0)
		hooks.drawGrassShadow();
	if ((passMask & SHADOWPASS_PROJECTILES) != 0)
		hooks.drawProjectilesOpaque();
	if ((passMask & SHADOWPASS_MODELS) != 0)
		hooks.drawModelShadows();

	// Earlier passes may have changed the culled face, so it is set again for the terrain.
	glCullFace(GL_BACK);
	if ((passMask & SHADOWPASS_TERRAIN) != 0 && terrain != nullptr)
		terrain->DrawShadowPass();
	// Translucent casters come last, when the opaque depth they are tested against is complete.
	// Colour writes are still masked at this point unless a pass opened them, which is what
	// EnableColorOutput is for.
	if ((passMask & SHADOWPASS_PROJECTILES) != 0) {
		hooks.drawProjectilesTransparent();
		eventHandler.DrawShadowPassTransparent();
	}

	glPopAttrib();
	drawingShadows = false;
}

void CShadowHandler::DrawFrustumDebug() const
{
	if (!frustumDebugOn || !shadowsReady)
		return;
	float3 p[8];
	if (!peers.shadowCameraCorners(p))
		return;
	// The edges join two rings of corners, 0 to 3 and 4 to 7, with each corner i linked to i + 4.
	static constexpr int Segments[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 7}, {2, 6},
	                                        {0, 4}, {1, 5}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_0>();
	for (const auto& seg : Segments) {
		rb.AddVertex({p[seg[0]]});
		rb.AddVertex({p[seg[1]]});
	}
	glLineWidth(2.0f);
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_0>::GetShader();
	shader->Enable();
	shader->SetUniform("ucolor", 0.0f, 0.0f, 1.0f, 1.0f);
	rb.DrawArrays(GL_LINES);
	// The colour goes back to white because the shader is shared and keeps its uniform values.
	shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	shader->Disable();
	glLineWidth(1.0f);
}

// The draw frame in the file names keeps captures from different frames apart.
void CShadowHandler::SaveShadowMapTextures() const
{
	const unsigned int frame = (globalRendering != nullptr) ? globalRendering->drawFrame : 0;
	glSaveTexture(depthTexture, fmt::format("smDepth_{}.png", frame), 0);
	glSaveTexture(colorTexture, fmt::format("smColor_{}.png", frame), 0);
}

// Acts on whatever texture is bound to the active unit. Lookups then return the result of a
// comparison: a reference depth of 0.4 against a stored 0.5 passes and means lit.
void CShadowHandler::SetupShadowTexSamplerRaw() const
{
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
	glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
}

// `texUnit` is the full GL enum, such as GL_TEXTURE0 + 2, not a bare index. That unit is still the
// active one on return.
void CShadowHandler::SetupShadowTexSampler(unsigned int texUnit, bool enable) const
{
	glActiveTexture(texUnit);
	glBindTexture(GL_TEXTURE_2D, depthTexture);
	if (enable)
		glEnable(GL_TEXTURE_2D);
	SetupShadowTexSamplerRaw();
}

void CShadowHandler::ResetShadowTexSampler(unsigned int texUnit, bool disable) const
{
	glActiveTexture(texUnit);
	glBindTexture(GL_TEXTURE_2D, 0);
	if (disable)
		glDisable(GL_TEXTURE_2D);
	ResetShadowTexSamplerRaw();
}

void CShadowHandler::ResetShadowTexSamplerRaw() const
{
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
	glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
}

// Alpha stays masked in both cases, in line with the clears above.
void CShadowHandler::EnableColorOutput(bool enable) const
{
	const GLboolean b = enable ? GL_TRUE : GL_FALSE;
	glColorMask(b, b, b, GL_FALSE);
}
