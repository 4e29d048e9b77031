// The draw modes: what the event bus does to the GL state before the first
// client of a draw call-in, between clients and after the last one.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaFonts.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/InstalledHooks.h"

namespace {
// The hooks are fetched again on each call, so no mode keeps a reference to them between call-ins.
const SLuaOpenGLWorldHooks& World()
{
	return InstalledHooks<SLuaOpenGLWorldHooks>();
}

// Picks the depth convention for the projections built below. Without a globalRendering object it
// answers false, so the matrices can still be set up.
bool ClipControl()
{
	return globalRendering != nullptr && globalRendering->supportClipSpaceControl;
}

void LoadIdentityOf(GLenum mode)
{
	glMatrixMode(mode);
	glLoadIdentity();
}

// A kind without a matrix falls back to identity, so the stack's top is replaced either way and
// nothing from the last client remains.
void LoadNamedMatrix(GLenum mode, LuaOpenGLUtils::MatrixKind kind)
{
	glMatrixMode(mode);
	if (const float* m = LuaOpenGLUtils::GetNamedMatrix(kind))
		glLoadMatrixf(m);
	else
		glLoadIdentity();
}

// Modelview comes last, so it is the current matrix mode when this returns. PopAll walks the
// stacks in the same order, and the two must be paired or the GL stacks drift.
void PushAll()
{
	for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
		glMatrixMode(mode);
		glPushMatrix();
	}
}

void PopAll()
{
	for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
		glMatrixMode(mode);
		glPopMatrix();
	}
}

void PushSafeAttribs()
{
	glPushAttrib(LuaOpenGL::SafeModeAttribBits);
}
} // namespace

void LuaOpenGL::ResetGenesisMatrices()
{
	LoadIdentityOf(GL_TEXTURE);
	LoadIdentityOf(GL_PROJECTION);
	LoadIdentityOf(GL_MODELVIEW);
}

void LuaOpenGL::ResetWorldMatrices()
{
	LoadIdentityOf(GL_TEXTURE);
	LoadNamedMatrix(GL_PROJECTION, LuaOpenGLUtils::MATRIX_PROJECTION);
	LoadNamedMatrix(GL_MODELVIEW, LuaOpenGLUtils::MATRIX_VIEW);
}

// The projection is a plain unit square, because the shadow matrix loaded as the modelview does
// the rest of the mapping.
void LuaOpenGL::ResetWorldShadowMatrices()
{
	LoadIdentityOf(GL_TEXTURE);
	LoadIdentityOf(GL_PROJECTION);
	LuaOpenGLUtils::Ortho(ClipControl(), 0.0, 1.0, 0.0, 1.0, 0.0, -1.0);
	LoadNamedMatrix(GL_MODELVIEW, LuaOpenGLUtils::MATRIX_SHADOW);
}

void LuaOpenGL::ResetMiniMapMatrices()
{
	// The preset is what the last scale falls back on if the hook leaves the rectangle alone: a
	// size of 1 by 1 scales by one.
	int rect[4] = {0, 0, 1, 1};
	const bool placed = World().miniMapGeometry(rect);
	LoadIdentityOf(GL_TEXTURE);
	LoadIdentityOf(GL_PROJECTION);
	LuaOpenGLUtils::Ortho(ClipControl(), 0.0, 1.0, 0.0, 1.0, 0.0, -1.0);
	if (placed && globalRendering != nullptr && globalRendering->viewSizeX > 0 && globalRendering->viewSizeY > 0) {
		// From the whole view's unit square to the minimap's part of it.
		const float sx = float(globalRendering->viewSizeX);
		const float sy = float(globalRendering->viewSizeY);
		// With a 1000 by 500 view and a minimap at (100, 50) sized 200 by 100, this moves by (0.1,
		// 0.1) and scales by (0.2, 0.2). The check above also keeps a zero view size out of these
		// divisions.
		glTranslatef(float(rect[0]) / sx, float(rect[1]) / sy, 0.0f);
		glScalef(float(rect[2]) / sx, float(rect[3]) / sy, 1.0f);
	}
	LoadIdentityOf(GL_MODELVIEW);
	// Lets clients draw in minimap pixels. In the example above, (200, 100) becomes (1, 1) here
	// and (0.3, 0.3) in the view, which is pixel (300, 150), the far corner of the minimap. The
	// max keeps an empty rectangle from dividing by zero.
	glScalef(1.0f / float(std::max(rect[2], 1)), 1.0f / float(std::max(rect[3], 1)), 1.0f);
}

// Leaves the texture matrix alone; ResetScreenMatrices clears that one first and then calls this.
void LuaOpenGL::SetupScreenMatrices()
{
	glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
	glMatrixMode(GL_PROJECTION);
	if (globalRendering != nullptr)
		glLoadMatrixf(globalRendering->screenProjMatrix.m);
	else
		glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	if (globalRendering != nullptr)
		glLoadMatrixf(globalRendering->screenViewMatrix.m);
	else
		glLoadIdentity();
}

void LuaOpenGL::ResetScreenMatrices()
{
	LoadIdentityOf(GL_TEXTURE);
	LoadIdentityOf(GL_PROJECTION);
	LoadIdentityOf(GL_MODELVIEW);
	SetupScreenMatrices();
}

// Does not bring back the matrices from before the screen mode: it leaves a unit-square projection
// and an identity modelview, with depth handling chosen by clip control.
void LuaOpenGL::RevertScreenMatrices()
{
	LoadIdentityOf(GL_TEXTURE);
	LoadIdentityOf(GL_PROJECTION);
	if (ClipControl())
		__tarnel_gluOrtho2D(0.0, 1.0, 0.0, 1.0);
	else
		__tarnel_gluOrtho2D_noCC(0.0, 1.0, 0.0, 1.0);
	LoadIdentityOf(GL_MODELVIEW);
}

void LuaOpenGL::SetupWorldLighting()
{
	float4 dir;
	if (!World().skyLightDir(&dir))
		return;
	glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
	// GL transforms a light position by the modelview matrix current at this call, so the mode's
	// modelview must be in place before the lighting is set up.
	glLightfv(GL_LIGHT1, GL_POSITION, &dir.x);
	glEnable(GL_LIGHT1);
}

// Runs even when the setup returned early for want of a sky light; disabling a light that is off
// does no harm.
void LuaOpenGL::RevertWorldLighting()
{
	glDisable(GL_LIGHT1);
	glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
}

void LuaOpenGL::SetupScreenLighting()
{
	float4 dir;
	if (!World().skyLightDir(&dir))
		return;
	// The fourth component is zero, which makes this a directional light rather than one at a
	// point.
	const GLfloat pos0[4] = {1.0f, 2.0f, 2.0f, 0.0f};
	const GLfloat ambient0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	const GLfloat diffuse0[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	const GLfloat specular0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	glLightfv(GL_LIGHT0, GL_POSITION, pos0);
	glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
	glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
	glLightfv(GL_LIGHT0, GL_SPECULAR, specular0);

	// The sky direction has to be transformed by the camera's view, not by the screen matrix. The
	// view is loaded just for the GL_LIGHT1 position, and the pop hands the screen modelview back
	// to the clients.
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	if (const float* view = LuaOpenGLUtils::GetNamedMatrix(LuaOpenGLUtils::MATRIX_VIEW))
		glLoadMatrixf(view);
	float4 ambient = {0.0f, 0.0f, 0.0f, 1.0f};
	float4 diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
	World().sunColours(&ambient, &diffuse);
	glLightfv(GL_LIGHT1, GL_POSITION, &dir.x);
	glLightfv(GL_LIGHT1, GL_AMBIENT, &ambient.x);
	glLightfv(GL_LIGHT1, GL_DIFFUSE, &diffuse.x);
	glLightfv(GL_LIGHT1, GL_SPECULAR, &ambient.x);
	glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
	glPopMatrix();
	glEnable(GL_LIGHT0);
	glEnable(GL_LIGHT1);
	glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
}

void LuaOpenGL::RevertScreenLighting()
{
	glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
	glDisable(GL_LIGHT1);
	glDisable(GL_LIGHT0);
}

// Safe mode is read once per enter and kept in the attribute record: toggling it
// inside a mode must not pop attributes that were never pushed.
namespace {
// One entry for each open mode, used as a stack because a minimap mode can open inside the screen
// mode. If safe mode is on for the screen and is then switched off before the minimap, this holds
// true, false; the minimap's leave takes false and the screen's leave takes true.
std::vector<bool> pushedAttribs;

void EnterCommonSteps()
{
	pushedAttribs.push_back(LuaOpenGL::safeMode);
	if (LuaOpenGL::safeMode) {
		// The push must come before the reset, so that the matching pop brings back the state from
		// before the mode.
		PushSafeAttribs();
		LuaOpenGL::ResetGLState();
	}
	glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

/// Whether the enter that this leave closes pushed the attribute groups.
bool TakePushed()
{
	// A leave without a matching enter pops nothing, which keeps the GL attribute stack from
	// underflowing.
	if (pushedAttribs.empty())
		return false;
	const bool pushed = pushedAttribs.back();
	pushedAttribs.pop_back();
	return pushed;
}
} // namespace

void LuaOpenGL::EnableCommon(DrawMode mode)
{
	drawMode = mode;
	EnterCommonSteps();
}

void LuaOpenGL::DisableCommon(DrawMode /*mode*/)
{
	// A Lua error between a batch's Begin and End would leave the batch open and its font locked.
	LuaFonts::EndOpenBatches();
	glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
	drawMode = DRAW_NONE;
	// Asks the record rather than safeMode, which a script may have changed since the enter.
	if (TakePushed())
		glPopAttrib();
	// A client's shader must not stay bound for the drawing that follows. The pointer is tested
	// first because the function may not have been loaded.
	if (GL::fn.UseProgram != nullptr)
		glUseProgram(0);
}

void LuaOpenGL::EnableDrawGenesis()
{
	EnableCommon(DRAW_GENESIS);
	// Stored so that the current mode's matrices can be rebuilt without knowing which mode it is.
	resetMatrixFunc = ResetGenesisMatrices;
	ResetGenesisMatrices();
	SetupWorldLighting();
}

// Runs between clients. Outside safe mode it does nothing, so one client's state carries over to
// the next.
void LuaOpenGL::ResetDrawGenesis()
{
	if (!safeMode)
		return;
	ResetGenesisMatrices();
	ResetGLState();
}

void LuaOpenGL::DisableDrawGenesis()
{
	if (safeMode)
		ResetGenesisMatrices();
	RevertWorldLighting();
	DisableCommon(DRAW_GENESIS);
}

// Shared by the plain, pre-unit, reflection and refraction passes, which differ just in the draw
// mode they record.
void LuaOpenGL::EnableWorldMode(DrawMode mode)
{
	EnableCommon(mode);
	// The engine's camera matrices are already loaded.
	resetMatrixFunc = ResetWorldMatrices;
	SetupWorldLighting();
}

void LuaOpenGL::ResetWorldMode()
{
	if (!safeMode)
		return;
	ResetWorldMatrices();
	ResetGLState();
}

void LuaOpenGL::DisableWorldMode()
{
	if (safeMode)
		ResetWorldMatrices();
	RevertWorldLighting();
	DisableCommon(DRAW_WORLD);
}

void LuaOpenGL::EnableDrawWorld()
{
	EnableWorldMode(DRAW_WORLD);
}
void LuaOpenGL::ResetDrawWorld()
{
	ResetWorldMode();
}
void LuaOpenGL::DisableDrawWorld()
{
	DisableWorldMode();
}
void LuaOpenGL::EnableDrawWorldPreUnit()
{
	EnableWorldMode(DRAW_WORLD);
}
void LuaOpenGL::ResetDrawWorldPreUnit()
{
	ResetWorldMode();
}
void LuaOpenGL::DisableDrawWorldPreUnit()
{
	DisableWorldMode();
}
void LuaOpenGL::EnableDrawWorldReflection()
{
	EnableWorldMode(DRAW_WORLD_REFLECTION);
}
void LuaOpenGL::ResetDrawWorldReflection()
{
	ResetWorldMode();
}
void LuaOpenGL::DisableDrawWorldReflection()
{
	DisableWorldMode();
}
void LuaOpenGL::EnableDrawWorldRefraction()
{
	EnableWorldMode(DRAW_WORLD_REFRACTION);
}
void LuaOpenGL::ResetDrawWorldRefraction()
{
	ResetWorldMode();
}
void LuaOpenGL::DisableDrawWorldRefraction()
{
	DisableWorldMode();
}

void LuaOpenGL::EnableDrawWorldShadow()
{
	EnableCommon(DRAW_WORLD_SHADOW);
	resetMatrixFunc = ResetWorldShadowMatrices;
	// The pass writes no colour, and the polygon offset pushes filled faces back in depth, the
	// usual guard against surfaces shadowing themselves.
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	glPolygonOffset(1.0f, 1.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);
}

void LuaOpenGL::ResetDrawWorldShadow()
{
	if (!safeMode)
		return;
	ResetWorldShadowMatrices();
	ResetGLState();
	// Repeated after ResetGLState so that the shadow pass's own settings have the last word for
	// the next client.
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	glPolygonOffset(1.0f, 1.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);
}

void LuaOpenGL::DisableDrawWorldShadow()
{
	glDisable(GL_POLYGON_OFFSET_FILL);
	ResetWorldShadowMatrices();
	DisableCommon(DRAW_WORLD_SHADOW);
}

void LuaOpenGL::EnableDrawScreenCommon()
{
	EnableCommon(DRAW_SCREEN);
	resetMatrixFunc = ResetScreenMatrices;
	SetupScreenMatrices();
	SetupScreenLighting();
	ResetGLState();
}

void LuaOpenGL::ResetDrawScreenCommon()
{
	if (!safeMode)
		return;
	ResetScreenMatrices();
	ResetGLState();
}

void LuaOpenGL::DisableDrawScreenCommon()
{
	RevertScreenLighting();
	RevertScreenMatrices();
	DisableCommon(DRAW_SCREEN);
}

void LuaOpenGL::EnableMiniMapMode(DrawMode mode)
{
	// Saved before the first matrix change, since the minimap can be drawn in the middle of the
	// screen mode, whose matrices are needed again afterwards.
	PushAll();
	// Must be read before drawMode is overwritten; it is what tells the leave that it returns to
	// the screen mode.
	if (drawMode == DRAW_SCREEN)
		prevDrawMode = DRAW_SCREEN;
	drawMode = mode;
	EnterCommonSteps();
	resetMatrixFunc = ResetMiniMapMatrices;
	ResetMiniMapMatrices();
}

void LuaOpenGL::DisableMiniMapMode()
{
	if (prevDrawMode == DRAW_SCREEN) {
		// Going back to the screen mode, which is still open, so DisableCommon is not used: it
		// would set the mode to DRAW_NONE. If nothing was pushed there is nothing to pop, and the
		// state is reset instead.
		if (TakePushed())
			glPopAttrib();
		else
			ResetGLState();
		resetMatrixFunc = ResetScreenMatrices;
		ResetScreenMatrices();
		prevDrawMode = DRAW_NONE;
		drawMode = DRAW_SCREEN;
	} else {
		DisableCommon(drawMode);
	}
	// Comes last so that the matrices saved on entry win over those set in either branch.
	PopAll();
}

void LuaOpenGL::EnableDrawInMiniMap()
{
	EnableMiniMapMode(DRAW_MINIMAP);
}

void LuaOpenGL::ResetDrawInMiniMap()
{
	if (!safeMode)
		return;
	ResetMiniMapMatrices();
	ResetGLState();
}

void LuaOpenGL::DisableDrawInMiniMap()
{
	DisableMiniMapMode();
}

void LuaOpenGL::EnableDrawInMiniMapBackground()
{
	EnableMiniMapMode(DRAW_MINIMAP_BACKGROUND);
}

void LuaOpenGL::ResetDrawInMiniMapBackground()
{
	ResetDrawInMiniMap();
}

void LuaOpenGL::DisableDrawInMiniMapBackground()
{
	DisableMiniMapMode();
}
