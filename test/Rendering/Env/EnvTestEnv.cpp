/*
 * Gives the environment tests the shader files, a movable camera and a log of the drawing hooks,
 * so passes can run without drawing real models or projectiles. The constructor sets up the global
 * rendering state, fills env with recording hooks and saves the map, sun and water settings, which
 * the destructor puts back. The hooks share static state: they append to SEnvHookLog and move
 * STestCamera::view. activateCamera puts the view aside and restoreCamera brings it back from a
 * single slot, so a second borrow before the restore loses the first view.
 */
#include "EnvTestEnv.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {
// Keys are paths as the VFS names them, such as "shaders/ARB/" plus the file name, joined with a
// forward slash on every platform. A missing directory adds nothing, and the walk does not descend
// into subdirectories.
std::map<std::string, std::string> BaseShaders()
{
	const std::filesystem::path root =
	    std::filesystem::path(TARNEL_TEST_DATA_DIR) / ".." / ".." / "cont" / "base" / "tarnelcontent";
	std::map<std::string, std::string> files;
	for (const char* dir : {"shaders/GLSL", "shaders/ARB"}) {
		if (!std::filesystem::is_directory(root / dir))
			continue;
		for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
			std::ifstream in(entry.path(), std::ios::binary);
			std::stringstream text;
			text << in.rdbuf();
			files[std::string(dir) + "/" + entry.path().filename().string()] = text.str();
		}
	}
	return files;
}

SEnvDrawHooks RecordingHooks()
{
	SEnvDrawHooks hooks;
	hooks.gameDrawMode = [] { return SEnvHookLog::drawMode; };
	hooks.setGameDrawMode = [](int mode) {
		SEnvHookLog::drawMode = mode;
		SEnvHookLog::calls.push_back("mode " + std::to_string(mode));
	};
	// The previous slot is returned for the caller to hand to restoreCamera, which writes it back
	// as the active one.
	hooks.activateCamera = [](std::uint32_t slot) {
		SEnvHookLog::savedView = STestCamera::view;
		const int previous = SEnvHookLog::activeSlot;
		SEnvHookLog::activeSlot = int(slot);
		SEnvHookLog::calls.push_back("camera " + std::to_string(slot));
		return previous;
	};
	hooks.restoreCamera = [](int slot) {
		STestCamera::view = SEnvHookLog::savedView;
		SEnvHookLog::activeSlot = slot;
		if (STestCamera::view.has_value()) {
			// The mirror and face hooks shrink the viewport to their texture's size, so the full
			// view must come back along with the matrices.
			glViewport(0, 0, globalRendering->viewSizeX, globalRendering->viewSizeY);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(STestCamera::view->projectionMatrix.m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(STestCamera::view->viewMatrix.m);
		}
		SEnvHookLog::calls.push_back("restore " + std::to_string(slot));
	};
	hooks.mirrorCamera = [](int, int size) {
		SEnvHookLog::calls.push_back("mirror " + std::to_string(size));
		if (!STestCamera::view.has_value())
			return;
		// the camera below the water looking up, as the reflection camera does
		const float3 eye(STestCamera::view->pos.x, -STestCamera::view->pos.y, STestCamera::view->pos.z);
		const float3 f(STestCamera::view->forward.x, -STestCamera::view->forward.y, STestCamera::view->forward.z);
		// The projection is copied first because Place sets the view anew. Eye and direction are
		// flipped about y = 0 while up stays +y, so this is an ordinary view from below, not a
		// mirroring matrix that would reverse the winding of triangles.
		const CMatrix44f proj = STestCamera::view->projectionMatrix;
		STestCamera::Place(eye, f, STestCamera::view->farDist, 1);
		STestCamera::view->viewMatrix = CMatrix44f::LookAtView(eye, eye + f, float3(0.0f, 1.0f, 0.0f));
		STestCamera::view->projectionMatrix = proj;
		SetPlanes(*STestCamera::view, proj * STestCamera::view->viewMatrix);
		glViewport(0, 0, size, size);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(STestCamera::view->viewMatrix.m);
	};
	hooks.pixelDir = [](int x, int y) {
		if (!STestCamera::view.has_value())
			return float3(0.0f, -1.0f, 0.0f);
		// The rows of the column-major view matrix are the camera's axes in world space. The third
		// is negated because a GL camera looks along its own -z.
		const float* m = STestCamera::view->viewMatrix.m;
		const float3 right(m[0], m[4], m[8]);
		const float3 up(m[1], m[5], m[9]);
		const float3 forward(-m[2], -m[6], -m[10]);
		const float w = float(globalRendering->viewSizeX);
		const float h = float(globalRendering->viewSizeY);
		const float t = SEnvHookLog::tanHalfFov;
		// Pixel (0, 0) is the top left. In a 256 by 256 view with tangent 1 it gives forward -
		// right + up, and (128, 128) gives forward alone. The result is not normalized.
		return forward + right * ((2.0f * float(x) / w - 1.0f) * t * w / h) + up * ((1.0f - 2.0f * float(y) / h) * t);
	};
	hooks.faceCamera = [](int, const float3& f, const float3&, const float3& up, int size) {
		// the face's square 90-degree view from where the camera stands
		const float3 eye = STestCamera::view.has_value() ? STestCamera::view->pos : float3();
		const float farDist = STestCamera::view.has_value() ? STestCamera::view->farDist : 8000.0f;
		// This replaces the view, so a caller that wants the old one back must borrow a camera
		// slot first. Without a view the face is seen from the origin.
		STestCamera::Place(eye, f, farDist, 3);
		STestCamera::view->viewMatrix = CMatrix44f::LookAtView(eye, eye + f, up);
		STestCamera::view->projectionMatrix = CMatrix44f::PerspProj(1.0f, 1.0f, 1.0f, farDist);
		SetPlanes(*STestCamera::view, STestCamera::view->projectionMatrix * STestCamera::view->viewMatrix);
		glViewport(0, 0, size, size);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(STestCamera::view->projectionMatrix.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(STestCamera::view->viewMatrix.m);
		SEnvHookLog::calls.push_back("face " + std::to_string(int(f.x)) + "," + std::to_string(int(f.y)) + "," +
		                             std::to_string(int(f.z)));
	};
	// The model and projectile hooks draw nothing. Each flag becomes a letter or a dash, so a
	// reflection pass logs "opaque models R-".
	hooks.drawOpaqueModels = [](bool refl, bool refr) {
		SEnvHookLog::calls.push_back(std::string("opaque models ") + (refl ? "R" : "-") + (refr ? "F" : "-"));
	};
	hooks.drawAlphaModels = [](bool refl, bool refr) {
		SEnvHookLog::calls.push_back(std::string("alpha models ") + (refl ? "R" : "-") + (refr ? "F" : "-"));
	};
	hooks.drawOpaqueProjectiles = [](bool refl, bool refr) {
		SEnvHookLog::calls.push_back(std::string("opaque projectiles ") + (refl ? "R" : "-") + (refr ? "F" : "-"));
	};
	hooks.drawAlphaProjectiles = [](bool above, bool below, bool refl, bool refr) {
		SEnvHookLog::calls.push_back(std::string("alpha projectiles ") + (above ? "A" : "-") + (below ? "B" : "-") +
		                             (refl ? "R" : "-") + (refr ? "F" : "-"));
	};
	return hooks;
}
} // namespace

CEnvTest::CEnvTest()
{
	baseFiles = BaseShaders();
	SetBaseFiles(baseFiles);
	CGlobalRendering::InitStatic();
	globalRendering->viewSizeX = 256;
	globalRendering->viewSizeY = 256;
	// The log is static and outlives a test, so it is emptied before the next one starts.
	SEnvHookLog::calls.clear();
	SEnvHookLog::drawMode = 1;
	SEnvHookLog::activeSlot = 0;
	env = RecordingHooks();
	savedRendering = *mapRenderingInst;
	savedSun = *sunLightingInst;
	savedWater = *waterRenderingInst;
	// The target is one unit off the vertical: looking straight down would be parallel to the up
	// vector and leave the view matrix undefined.
	LookAt({100.0f, 500.0f, 100.0f}, {100.0f, 0.0f, 101.0f});
}

CEnvTest::~CEnvTest()
{
	// GL objects are freed here because the context belongs to the base class, which is destroyed
	// after this body.
	IWater::water.reset();
	IWater::ResetAllowedModes();
	ISky::sky.reset();
	cubeMapHandler.Free();
	DebugCubeMapTexture::FreeInstance();
	*mapRenderingInst = savedRendering;
	*sunLightingInst = savedSun;
	*waterRenderingInst = savedWater;
	CGlobalRendering::KillStatic();
}

// The tangent goes to both the projection and pixelDir, so they agree: 1 at 90 degrees, about
// 0.577 at 60. The eye must differ from the target and not stand straight above or below it. The
// planes come last, from the finished matrices.
void CEnvTest::LookAt(const float3& eye, const float3& target, float farDist, float fovDeg)
{
	const CMatrix44f view = CMatrix44f::LookAtView(eye, target, float3(0.0f, 1.0f, 0.0f));
	const CMatrix44f proj = CMatrix44f::PerspProj(1.0f, std::tan(0.5f * fovDeg * 3.14159265f / 180.0f), 1.0f, farDist);
	SEnvHookLog::tanHalfFov = std::tan(0.5f * fovDeg * 3.14159265f / 180.0f);
	STestCamera::Place(eye, (target - eye).SafeNormalize(), farDist);
	STestCamera::view->viewMatrix = view;
	STestCamera::view->projectionMatrix = proj;
	SetPlanes(*STestCamera::view, proj * view);
}

// Raw height 0 everywhere means the lowest height, h. The top of h + 1 just keeps the range from
// being empty.
void CEnvTest::LoadEnvMap(int mapx, int mapy, int h, const std::string& config)
{
	LoadMap(MakeMapSpec(
	            mapx, mapy, [](int, int) { return uint16_t(0); }, float(h), float(h) + 1.0f),
	        config);
	mapRenderingInst->Init();
	sunLightingInst->Init();
	waterRenderingInst->Init();
}

void CEnvTest::WithoutBaseFile(const std::string& name)
{
	baseFiles.erase(name);
	SetBaseFiles(baseFiles);
}

// The texture is bound as a whole cube, but the read names a single face such as
// GL_TEXTURE_CUBE_MAP_POSITIVE_X. The face must be size by size.
std::vector<std::uint8_t> CEnvTest::ReadCubeFace(std::uint32_t tex, std::uint32_t glFace, int size)
{
	std::vector<std::uint8_t> texels(size_t(size) * size * 4);
	glBindTexture(GL_TEXTURE_CUBE_MAP, tex);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(glFace, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	return texels;
}
