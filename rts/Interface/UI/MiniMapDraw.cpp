// The minimap on the screen: frame, buttons, the cached map picture with the
// camera outline, the selection rectangle and the notes over it; and the
// picture itself (map image, unit icons, overlays, selection ranges), rendered
// into the cache at the refresh rate, or straight onto the screen where frame
// buffers cannot be had.
#include "Interface/CommandDrawer.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseEnv.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"

#include <algorithm>
#include <cmath>

using namespace ui_env;

namespace {
// World size along x, eight units per map square: mapx 512 gives 4096. The clamp to 1 keeps the
// result at 8 or more, so the transforms and CircleSegments can divide by it even when no map has
// set mapDims.
float WorldX()
{
	return 8.0f * float(std::max(mapDims.mapx, 1));
}
float WorldZ()
{
	return 8.0f * float(std::max(mapDims.mapy, 1));
}
SColor ByteColor(const std::array<float, 4>& c)
{
	return SColor(c[0], c[1], c[2], c[3]);
}
/// The parabolic sine of the notes.
float NoteSin(float x)
{
	constexpr float TwoPi = 6.2831855f;
	constexpr float HalfPi = 1.5707964f;
	constexpr float Pi = 3.1415927f;
	// The cast truncates toward zero, so the remainder keeps the sign of x. For example 7.0
	// becomes about 0.717.
	x -= float(int(x / TwoPi)) * TwoPi;
	// Folds the angle by the symmetry of the sine, so the parabola below gets a value between -Pi
	// and Pi. An angle of 3/2 Pi becomes -Pi/2, which has the same sine, -1.
	if (x > HalfPi)
		x = Pi - x;
	else if (x < -HalfPi)
		x = -x - Pi;
	// The parabola is exact at 0, a quarter turn and a half turn, and the next line bends it
	// closer in between. For Pi/4 it gives 0.75, refined to about 0.708, where the true sine is
	// 0.707.
	float y = 1.2732395f * x - 0.40528473f * x * std::fabs(x);
	return y + 0.225f * (y * std::fabs(y) - y);
}
// Submits the vertices under whatever matrices are current, so the caller must have the transform
// that fits them loaded: notes come as (x, z, 0), unit ranges as full world positions. An empty
// list returns before the shader is touched.
void DrawColoredLines(const std::vector<CMiniMap::LineVertex>& verts, GLenum mode)
{
	if (verts.empty())
		return;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	for (const CMiniMap::LineVertex& v : verts)
		rb.AddVertex({v.pos, v.color});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	shader->Enable();
	rb.DrawArrays(mode);
	shader->Disable();
}
/// The 2D coloured buffer in normalised view coordinates.
void Draw2DC(const std::vector<VA_TYPE_2DC>& verts, GLenum mode)
{
	if (verts.empty())
		return;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DC>();
	for (const VA_TYPE_2DC& v : verts)
		rb.AddVertex(v);
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DC>::GetShader();
	shader->Enable();
	rb.DrawArrays(mode);
	shader->Disable();
}
// Box bounds are inclusive, so one is added to the maxima: xmin 10 and xmax 19 span ten pixels,
// from 10 to 20. Box y runs down from the top while view coordinates run up, hence the subtraction
// from 1; with a PixelY() of 0.001, ymin 10 lands at 0.99. The result is two triangles for
// GL_TRIANGLES.
void AddBoxQuad(std::vector<VA_TYPE_2DC>& out, const CMiniMap::IntBox& b, const SColor& c)
{
	const float px = PixelX();
	const float py = PixelY();
	const float x0 = float(b.xmin) * px;
	const float x1 = float(b.xmax + 1) * px;
	const float y0 = 1.0f - float(b.ymin) * py;
	const float y1 = 1.0f - float(b.ymax + 1) * py;
	out.insert(out.end(), {{x0, y1, c}, {x0, y0, c}, {x1, y0, c}, {x0, y1, c}, {x1, y0, c}, {x1, y1, c}});
}
// Appends four corners in loop order, for GL_LINE_LOOP. Unlike AddBoxQuad it adds nothing to the
// maxima, so the caller passes the exact line positions, half pixels included.
void LineLoopPixels(std::vector<VA_TYPE_2DC>& out, float x0, float y0, float x1, float y1, const SColor& c)
{
	// corners in mouse pixels (y from the top)
	const float px = PixelX();
	const float py = PixelY();
	out.insert(out.end(), {{x0 * px, 1.0f - y0 * py, c},
	                       {x0 * px, 1.0f - y1 * py, c},
	                       {x1 * px, 1.0f - y1 * py, c},
	                       {x1 * px, 1.0f - y0 * py, c}});
}
} // namespace

// GL names of 0 mean the object was not made. The function pointers are tested first because the
// loader may have filled in none of them, as in a client without graphics. The global is cleared
// only if it still points here, so destroying one instance leaves a different one registered.
CMiniMap::~CMiniMap()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	if (bgShaderTried)
		CShaderHandler::GetInstance()->ReleaseProgramObjects("[MiniMap]");
	if (GL::fn.DeleteTextures != nullptr) {
		if (buttonsTexture != 0)
			glDeleteTextures(1, &buttonsTexture);
		if (minimapTex != 0)
			glDeleteTextures(1, &minimapTex);
	}
	if (GL::fn.DeleteFramebuffers != nullptr) {
		if (fbo != 0)
			glDeleteFramebuffers(1, &fbo);
		if (fboResolve != 0)
			glDeleteFramebuffers(1, &fboResolve);
		if (msaaRenderBuffer != 0)
			glDeleteRenderbuffers(1, &msaaRenderBuffer);
	}
	notes.clear();
	if (minimap == this)
		minimap = nullptr;
}

void CMiniMap::LoadButtonsTexture()
{
	if (buttonsTextureLoaded)
		return;
	// Set before the file is read, so a missing image costs one attempt and not one per frame.
	// buttonsTexture then stays 0 and DrawButtons paints plain coloured boxes instead.
	buttonsTextureLoaded = true;
	CBitmap bitmap;
	if (!bitmap.Load("bitmaps/minimapbuttons.png", 1.0f, 4, GL_UNSIGNED_BYTE))
		return;
	// The image holds four square faces side by side. With a buttonSize of 16 only a 64 by 16
	// image maps texel to pixel and can use nearest filtering; other sizes are scaled linearly.
	const bool exact = bitmap.height == buttonSize && bitmap.width == 4 * buttonSize;
	glGenTextures(1, &buttonsTexture);
	glBindTexture(GL_TEXTURE_2D, buttonsTexture);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             bitmap.GetRawMem());
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, exact ? GL_NEAREST : GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, exact ? GL_NEAREST : GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_2D, 0);

	// When the image is scaled, each face is pulled in by half a texel so that linear filtering
	// does not blend in its neighbour. For a width of 128 the second face runs from about 0.2539
	// to 0.4961 instead of 0.25 to 0.5.
	const float dx = exact ? 0.0f : 0.5f / float(bitmap.width);
	const float dy = exact ? 0.0f : 0.5f / float(bitmap.height);
	// This is the left to right order of the faces in the image. DrawButtons walks the boxes in
	// another order, which is harmless because each box carries its own texture corners.
	IntBox* boxes[4] = {&minimizeBox, &maximizeBox, &moveBox, &resizeBox};
	for (int i = 0; i < 4; ++i) {
		boxes[i]->xminTx = float(i) / 4.0f + dx;
		boxes[i]->xmaxTx = float(i + 1) / 4.0f - dx;
		boxes[i]->yminTx = 1.0f - dy;
		boxes[i]->ymaxTx = dy;
	}
}

// Works with a memory: hidden buttons appear only when the pointer enters the map box, but once
// shown they also stay while it is over the button strip or while a move or resize drag has
// carried it elsewhere. Without that, the buttons would vanish as the pointer left the map to
// reach them.
void CMiniMap::UpdateShowButtons(int x, int y)
{
	if (!showButtons) {
		showButtons = mapBox.Inside(x, y) && buttonSize > 0 && !DualScreen();
		return;
	}
	showButtons = mouseMove || mouseResize || mapBox.Inside(x, y) || buttonBox.Inside(x, y);
}

// Draws the frame and buttons first, then the picture with its live overlays. In slave mode it
// does nothing, since Lua decides where the minimap is drawn, and the same holds when the GL
// functions were not loaded.
void CMiniMap::Draw()
{
	if (slaveDrawMode || GL::fn.Enable == nullptr)
		return;
	LoadButtonsTexture();

	// The depth state is read here and put back by hand after the frame and buttons, before the
	// early return for the minimised state, so both paths leave it as it was.
	GLboolean depthTest = GL_FALSE;
	GLboolean depthMask = GL_TRUE;
	GLint depthFunc = GL_LESS;
	glGetBooleanv(GL_DEPTH_TEST, &depthTest);
	glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
	glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glDepthMask(GL_FALSE);
	glDisable(GL_TEXTURE_2D);
	glMatrixMode(GL_MODELVIEW);

	if (minimized) {
		DrawMinimizedButtonQuad();
		DrawMinimizedButtonLoop();
		glEnable(GL_TEXTURE_2D);
	} else if (!DualScreen()) {
		DrawFrame();
		DrawButtons();
	}
	if (depthTest != GL_FALSE)
		glEnable(GL_DEPTH_TEST);
	glDepthFunc(static_cast<GLenum>(depthFunc));
	glDepthMask(depthMask);
	if (minimized)
		return;

	glActiveTexture(GL_TEXTURE0);
	if (renderToTexture) {
		// The cached path draws the camera outline and notes itself, so nothing has to follow it
		// here.
		RenderCachedTexture(true);
	} else {
		// without a cache the picture is drawn where it shows, every frame, with the same
		// overlays as over the cached one
		DrawContent(true);
		// DrawContent has popped its own placement by now, so the same move and scale is pushed
		// again: the unit square then covers the minimap's pixels, as the overlays expect.
		glMatrixMode(GL_MODELVIEW);
		glPushMatrix();
		glTranslatef(float(pos.x) * PixelX(), float(pos.y) * PixelY(), 0.0f);
		glScalef(float(size.x) * PixelX(), float(size.y) * PixelY(), 1.0f);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		DrawCameraFrustumAndMouseSelection();
		glPopMatrix();
		glDisable(GL_TEXTURE_2D);
	}
}

void CMiniMap::DrawFrame()
{
	const float x = float(pos.x);
	const float y = float(pos.y);
	const float w = float(size.x);
	const float h = float(size.y);
	const float px = PixelX();
	const float py = PixelY();
	std::vector<VA_TYPE_2DC> verts;
	// Builds a rectangle d pixels outside the picture, on pixel centres. With pos.x 100 and size.x
	// 200 the picture covers columns 100 to 299; d = 1 puts the lines at 99.5 and 300.5, d = 2 at
	// 98.5 and 301.5. So the white line hugs the picture and the black one surrounds it. pos.y
	// counts from the bottom, so there is no flip.
	const auto loop = [&](float d, const SColor& c) {
		verts.clear();
		verts.insert(verts.end(), {{(x - d + 0.5f) * px, (y - d + 0.5f) * py, c},
		                           {(x - d + 0.5f) * px, (y + h + d - 0.5f) * py, c},
		                           {(x + w + d - 0.5f) * px, (y + h + d - 0.5f) * py, c},
		                           {(x + w + d - 0.5f) * px, (y - d + 0.5f) * py, c}});
		Draw2DC(verts, GL_LINE_LOOP);
	};
	loop(2.0f, ColorBytes(0, 0, 0, 255));
	loop(1.0f, ColorBytes(255, 255, 255, 255));
}

void CMiniMap::DrawButtons()
{
	// Without a mouse handler the pointer is taken as (-1, -1), outside the view.
	const int mx = (mouse != nullptr) ? mouse->lastX : -1;
	const int my = (mouse != nullptr) ? mouse->lastY : -1;
	// The visibility is settled here, on each draw, before anything is painted; other code that
	// reads showButtons sees the result of the last draw.
	UpdateShowButtons(mx, my);
	if (!showButtons)
		return;

	const IntBox* faces[4] = {&resizeBox, &moveBox, &maximizeBox, &minimizeBox};
	if (buttonsTexture != 0) {
		glEnable(GL_TEXTURE_2D);
		glBindTexture(GL_TEXTURE_2D, buttonsTexture);
		auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DT>();
		const float px = PixelX();
		const float py = PixelY();
		for (const IntBox* b : faces) {
			const float x0 = float(b->xmin) * px;
			const float x1 = float(b->xmax + 1) * px;
			const float y0 = 1.0f - float(b->ymin) * py;
			const float y1 = 1.0f - float(b->ymax + 1) * py;
			rb.AddVertices({{x0, y0, b->xminTx, b->yminTx},
			                {x1, y0, b->xmaxTx, b->yminTx},
			                {x1, y1, b->xmaxTx, b->ymaxTx},
			                {x0, y0, b->xminTx, b->yminTx},
			                {x1, y1, b->xmaxTx, b->ymaxTx},
			                {x0, y1, b->xminTx, b->ymaxTx}});
		}
		Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DT>::GetShader();
		shader->Enable();
		shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
		rb.DrawArrays(GL_TRIANGLES);
		shader->Disable();
		glBindTexture(GL_TEXTURE_2D, 0);
		glDisable(GL_TEXTURE_2D);
	} else {
		std::vector<VA_TYPE_2DC> quads;
		const SColor colors[4] = {ColorBytes(25, 25, 204, 204), ColorBytes(0, 204, 0, 204),
		                          ColorBytes(204, 204, 0, 204), ColorBytes(204, 0, 0, 204)};
		for (int i = 0; i < 4; ++i)
			AddBoxQuad(quads, *faces[i], colors[i]);
		Draw2DC(quads, GL_TRIANGLES);
	}

	const bool tex = buttonsTexture != 0;
	const IntBox* lit = nullptr;
	SColor litColor;
	// A drag takes precedence over hovering. While resizing, the resize button stays lit wherever
	// the pointer is; while moving, crossing the resize button does not light it. The tints are
	// translucent, since the quad is blended over the face already drawn.
	if (mouseResize || (!mouseMove && resizeBox.Inside(mx, my))) {
		lit = &resizeBox;
		litColor = tex ? ColorBytes(255, 255, 255, 102) : ColorBytes(76, 102, 255, 229);
	} else if (mouseMove || moveBox.Inside(mx, my)) {
		lit = &moveBox;
		litColor = tex ? ColorBytes(255, 255, 255, 102) : ColorBytes(255, 255, 255, 76);
	} else if (minimizeBox.Inside(mx, my)) {
		lit = &minimizeBox;
		litColor = tex ? ColorBytes(255, 255, 255, 102) : ColorBytes(255, 51, 51, 153);
	} else if (maximizeBox.Inside(mx, my)) {
		lit = &maximizeBox;
		litColor = tex ? ColorBytes(255, 255, 255, 102) : ColorBytes(255, 255, 255, 76);
	}
	if (lit != nullptr) {
		std::vector<VA_TYPE_2DC> quad;
		AddBoxQuad(quad, *lit, litColor);
		Draw2DC(quad, GL_TRIANGLES);
	}

	const IntBox& b = buttonBox;
	std::vector<VA_TYPE_2DC> loop;
	// Two loops around the strip, black and then white, the white one a pixel further in on each
	// side: the left edges lie at xmin - 1.5 and xmin - 0.5, the right ones at xmax + 2.5 and xmax
	// + 1.5.
	LineLoopPixels(loop, float(b.xmin) - 1.0f - 0.5f, float(b.ymin) + 2.0f - 0.5f, float(b.xmax) + 2.0f + 0.5f,
	               float(b.ymax) + 2.0f + 0.5f, ColorBytes(0, 0, 0, 255));
	Draw2DC(loop, GL_LINE_LOOP);
	loop.clear();
	LineLoopPixels(loop, float(b.xmin) - 0.5f, float(b.ymin) + 3.0f - 0.5f, float(b.xmax) + 1.0f + 0.5f,
	               float(b.ymax) + 1.0f + 0.5f, ColorBytes(255, 255, 255, 255));
	Draw2DC(loop, GL_LINE_LOOP);
}

void CMiniMap::DrawMinimizedButtonQuad()
{
	const float px = PixelX();
	const float py = PixelY();
	const float vx = (globalRendering != nullptr) ? float(globalRendering->viewPosX) : 0.0f;
	const float b = float(buttonSize);
	// The square starts one pixel in from the left and top edges of the view; viewPosX shifts it
	// when the view does not begin at the window's left. DrawMinimizedButtonLoop computes the same
	// corners and InRestoreSquare tests the same place, so the three must change together.
	const float x0 = (vx + 1.0f) * px;
	const float x1 = (vx + b + 1.0f) * px;
	const float y1 = 1.0f - py;
	const float y0 = 1.0f - (b + 1.0f) * py;
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, buttonsTexture);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DTC>();
	const SColor w = ColorBytes(255, 255, 255, 255);
	const IntBox& m = minimizeBox;
	rb.AddVertices({{x0, y0, m.xminTx, m.yminTx, w},
	                {x1, y0, m.xmaxTx, m.yminTx, w},
	                {x1, y1, m.xmaxTx, m.ymaxTx, w},
	                {x0, y0, m.xminTx, m.yminTx, w},
	                {x1, y1, m.xmaxTx, m.ymaxTx, w},
	                {x0, y1, m.xminTx, m.ymaxTx, w}});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DTC>::GetShader();
	shader->Enable();
	rb.DrawArrays(GL_TRIANGLES);
	shader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_TEXTURE_2D);
}

void CMiniMap::DrawMinimizedButtonLoop()
{
	const float px = PixelX();
	const float py = PixelY();
	const float vx = (globalRendering != nullptr) ? float(globalRendering->viewPosX) : 0.0f;
	const float b = float(buttonSize);
	const float x0 = (vx + 1.0f) * px;
	const float x1 = (vx + b + 1.0f) * px;
	const float y1 = 1.0f - py;
	const float y0 = 1.0f - (b + 1.0f) * py;
	const int mx = (mouse != nullptr) ? mouse->lastX : -1;
	const int my = (mouse != nullptr) ? mouse->lastY : -1;
	if (InRestoreSquare(mx, my)) {
		const SColor c = ColorBytes(255, 255, 255, 102);
		Draw2DC({{x0, y0, c}, {x1, y0, c}, {x1, y1, c}, {x0, y0, c}, {x1, y1, c}, {x0, y1, c}}, GL_TRIANGLES);
	}
	const SColor k = ColorBytes(0, 0, 0, 255);
	// Half a pixel outwards on each side, so the black outline runs around the button and not over
	// its edge. The eight vertices are four separate lines.
	const float l = x0 - 0.5f * px;
	const float r = x1 + 0.5f * px;
	const float t = y1 + 0.5f * py;
	const float bo = y0 - 0.5f * py;
	Draw2DC({{l, t, k}, {r, t, k}, {r, t, k}, {r, bo, k}, {r, bo, k}, {l, bo, k}, {l, bo, k}, {l, t, k}}, GL_LINES);
}

// Puts the cached texture on the unit square and draws the overlays over it. With
// useNormalizedCoors the square is first moved to the minimap's place; without it the caller's
// matrix decides the place. Returns false, with nothing drawn, when there is no cache in use. It
// pushes onto the current matrix stack, which Draw has set to modelview.
bool CMiniMap::RenderCachedTexture(bool useNormalizedCoors)
{
	if (!renderToTexture)
		return false;
	// The colour buffer group covers the blend switch and function, so the changes below end at
	// glPopAttrib.
	glPushAttrib(GL_COLOR_BUFFER_BIT);
	glBindTexture(GL_TEXTURE_2D, minimapTex);
	glEnable(GL_TEXTURE_2D);
	// The cache is a finished picture whose alpha may have been altered by what was blended into
	// it, so it is copied over the screen without blending.
	glDisable(GL_BLEND);
	if (useNormalizedCoors) {
		glPushMatrix();
		if (DualScreen()) {
			LoadDualViewport();
		} else {
			glTranslatef(float(pos.x) * PixelX(), float(pos.y) * PixelY(), 0.0f);
			glScalef(float(size.x) * PixelX(), float(size.y) * PixelY(), 1.0f);
		}
	}
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DT>();
	rb.AddVertices({{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DT>::GetShader();
	shader->Enable();
	shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
	rb.DrawArrays(GL_TRIANGLES);
	shader->Disable();

	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// The outline, selection box and notes are not part of the cache. Drawn here, they follow the
	// camera and mouse on every frame even when the picture beneath is refreshed less often.
	DrawCameraFrustumAndMouseSelection();
	if (useNormalizedCoors) {
		// LoadDualViewport narrowed the viewport to the minimap; the main view's is put back for
		// whatever is drawn next.
		if (DualScreen() && globalRendering != nullptr)
			glViewport(globalRendering->viewPosX, globalRendering->viewPosY, globalRendering->viewSizeX,
			           globalRendering->viewSizeY);
		glPopMatrix();
	}
	glDisable(GL_TEXTURE_2D);
	glPopAttrib();
	return true;
}

// Remakes the texture at the current size and attaches it to a frame buffer. With multisampling
// the picture goes into a render buffer on fbo and is resolved into the texture on fboResolve;
// otherwise the texture hangs on fbo directly. It has to run before UpdateTextureCache, which uses
// the frame buffers, the texture and minimapTexSize set here.
void CMiniMap::ResizeTextureCache()
{
	// whatever frame buffer the frame draws into stays bound afterwards
	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
	if (fbo == 0)
		glGenFramebuffers(1, &fbo);
	minimapTexSize = size;
	multisampledFBO = globalRendering != nullptr && globalRendering->msaaLevel > 1;
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	if (multisampledFBO) {
		if (fboResolve == 0)
			glGenFramebuffers(1, &fboResolve);
		if (msaaRenderBuffer == 0)
			glGenRenderbuffers(1, &msaaRenderBuffer);
		glBindRenderbuffer(GL_RENDERBUFFER, msaaRenderBuffer);
		glRenderbufferStorageMultisample(GL_RENDERBUFFER, globalRendering->msaaLevel, GL_RGBA8, size.x, size.y);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaRenderBuffer);
		// If the driver refuses the multisampled buffer, it is detached and fbo takes the texture
		// itself below, so the minimap keeps its cache and loses only the smoothing.
		if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
			multisampledFBO = false;
		}
	}
	if (minimapTex != 0)
		glDeleteTextures(1, &minimapTex);
	glGenTextures(1, &minimapTex);
	glBindTexture(GL_TEXTURE_2D, minimapTex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
	// The texture has as many texels as the minimap has pixels, so it is shown one to one and
	// needs no filtering.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	glBindTexture(GL_TEXTURE_2D, 0);

	const GLuint target = multisampledFBO ? fboResolve : fbo;
	glBindFramebuffer(GL_FRAMEBUFFER, target);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, minimapTex, 0);
	// Without a complete frame buffer the cache is given up, and Draw then takes its direct path
	// on every frame.
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
		renderToTexture = false;
	glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Renders the picture into the cache. The viewport, frame buffer and both matrix stacks are saved
// and put back, so it can run in the middle of a frame.
void CMiniMap::UpdateTextureCache()
{
	GLint viewport[4] = {0, 0, 0, 0};
	glGetIntegerv(GL_VIEWPORT, viewport);
	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(projMats[0].m);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();

	// Inside the texture the picture begins at (0, 0), and the scissor rectangle in DrawUnitIcons
	// is built from pos. With the screen position left in, icons would be cut off by that offset.
	pos = {0, 0};
	glViewport(0, 0, minimapTexSize.x, minimapTexSize.y);
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	if (!minimized) {
		glActiveTexture(GL_TEXTURE0);
		DrawContent(false);
	}
	// The position is restored from curPos, not from a saved copy, so curPos must hold the
	// minimap's true position whenever this runs.
	pos = curPos;
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();

	// Resolves the samples into the texture. GL requires equal source and target rectangles when
	// the source is multisampled, so this step cannot scale.
	if (multisampledFBO) {
		glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fboResolve);
		glBlitFramebuffer(0, 0, minimapTexSize.x, minimapTexSize.y, 0, 0, minimapTexSize.x, minimapTexSize.y,
		                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
	}
	// Binding GL_FRAMEBUFFER sets the read and draw targets together, which also undoes the split
	// made for the blit.
	glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Draws the content anew when asked to or when there is no cache, otherwise shows the cached
// picture. Only the cached path adds the camera outline, selection box and notes; DrawContent
// leaves them out.
void CMiniMap::DrawForReal(bool useNormalizedCoors, bool updateTex, bool /*luaCall*/)
{
	if (minimized)
		return;
	glActiveTexture(GL_TEXTURE0);
	if (updateTex || !renderToTexture)
		DrawContent(useNormalizedCoors);
	else
		RenderCachedTexture(useNormalizedCoors);
}

// Maps world (x, z), passed as a vertex's x and y, to the unit square and leaves the matrix
// pushed: the caller must pop it. With u = x/X and v = z/Z the four cases give (u, 1 - v), (v, u),
// (1 - u, v) and (1 - v, 1 - u). So the map's origin sits top left, bottom left, bottom right and
// top right in turn. DrawWorldStuff and the Quads table follow the same mapping and must stay in
// step.
void CMiniMap::PushRotationTransform() const
{
	const float X = WorldX();
	const float Z = WorldZ();
	glPushMatrix();
	switch (rotation) {
	case ROTATION_0:
		glTranslatef(0.0f, 1.0f, 0.0f);
		glScalef(1.0f / X, -1.0f / Z, 1.0f);
		break;
	case ROTATION_90:
		glScalef(-1.0f / Z, 1.0f / X, 1.0f);
		glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
		break;
	case ROTATION_180:
		glTranslatef(1.0f, 0.0f, 0.0f);
		glScalef(1.0f / X, 1.0f / Z, 1.0f);
		glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
		break;
	case ROTATION_270:
		glTranslatef(1.0f, 1.0f, 0.0f);
		glScalef(-1.0f / Z, 1.0f / X, 1.0f);
		glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
		break;
	}
}

// Runs a line from the camera through each side point and takes where it meets a level plane at
// height h, in world x and z. The corners keep the order of the side points, so they can be drawn
// as a loop.
bool CMiniMap::GetCameraFrustumCorners(float2 corners[4]) const
{
	if (maximized)
		return false;
	float3 camPos;
	float3 forward;
	float farDist = 0.0f;
	float3 sides[4];
	if (!DrawHooks().playerCamera(camPos, forward, farDist, sides))
		return false;
	const float L = 1.4f * farDist;
	float h = 0.0f;
	const float d = DrawHooks().groundDistance(camPos, forward, L);
	// The plane lies at the height of the ground on the view axis: a camera at 1500 with d = 2000
	// and forward.y = -0.6 gives 300. A miss, or a hit within the last 300 units of the ray, falls
	// back to the middle of the map's height range, or to 0 without a map.
	if (d >= 0.0f && d <= L - 300.0f) {
		h = camPos.y + d * forward.y;
	} else if (readMap != nullptr) {
		h = (readMap->GetCurrMinHeight() + readMap->GetCurrMaxHeight()) * 0.5f;
	}
	int above = 0;
	for (int i = 0; i < 4; ++i) {
		const float3 v = sides[i] - camPos;
		// A level line does not meet the plane, and t would divide by zero; the corner becomes the
		// map's origin instead.
		if (v.y == 0.0f) {
			corners[i] = float2(0.0f, 0.0f);
			continue;
		}
		float t = (h - camPos.y) / v.y;
		// The line leads away from the plane, as when the upper edge of the view is over the
		// horizon. Mirroring t keeps the corner on the side the line points to. With the camera
		// 1000 above the plane, v.y = -500 gives t = 2, while v.y = 500 gives -2, turned into 3.
		if (t < 0.0f) {
			++above;
			t = 1.0f - t;
		}
		corners[i] = float2(camPos.x + t * v.x, camPos.z + t * v.z);
	}
	// With no side meeting the plane there is no outline to show, so a square of 32 units around
	// the camera marks its place.
	if (above == 4) {
		corners[0] = float2(camPos.x - 16.0f, camPos.z + 16.0f);
		corners[1] = float2(camPos.x + 16.0f, camPos.z + 16.0f);
		corners[2] = float2(camPos.x + 16.0f, camPos.z - 16.0f);
		corners[3] = float2(camPos.x - 16.0f, camPos.z - 16.0f);
	}
	return true;
}

// Draws in world x and z over the unit square its caller has set up. The scissor works in window
// pixels, whatever the matrices are, and cuts off outlines that reach past the map's edge. On
// return the scissor test is off and texturing is on.
void CMiniMap::DrawCameraFrustumAndMouseSelection()
{
	glEnable(GL_SCISSOR_TEST);
	glScissor(pos.x, pos.y, size.x, size.y);
	PushRotationTransform();

	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2D0>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2D0>::GetShader();
	float2 corners[4];
	if (GetCameraFrustumCorners(corners)) {
		// Two passes over the same corners: a wide, half transparent black line and a narrower
		// white one on top, so the outline is visible on light and dark ground alike.
		shader->Enable();
		for (const auto& [width, r, g, b, a] :
		     {std::tuple{2.5f, 0.0f, 0.0f, 0.0f, 0.5f}, std::tuple{1.5f, 1.0f, 1.0f, 1.0f, 0.75f}}) {
			glLineWidth(width);
			shader->SetUniform("ucolor", r, g, b, a);
			for (const float2& c : corners)
				rb.AddVertex({c.x, c.y});
			rb.DrawArrays(GL_LINE_LOOP);
		}
		shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
		shader->Disable();
		glLineWidth(1.0f);
	}

	// The drag box is shown only once the left button has moved further than the selection
	// threshold, so a plain click draws none. Its corners become map positions first; since the
	// rotations are quarter turns, a box aligned to the map is also aligned to the screen.
	if (selecting && fullProxy && mouse != nullptr) {
		const MouseButtonState& left = mouse->buttons[CMouseHandler::LeftButton];
		if (left.movement > mouse->dragSelectionThreshold) {
			const float3 p1 = GetMapPosition(left.pressX, left.pressY);
			const float3 p2 = GetMapPosition(mouse->lastX, mouse->lastY);
			glLineWidth(cmdColors.mouseBoxLineWidth);
			shader->Enable();
			const auto& c = cmdColors.mouseBox;
			shader->SetUniform("ucolor", c[0], c[1], c[2], c[3]);
			rb.AddVertices({{p1.x, p1.z}, {p2.x, p1.z}, {p2.x, p2.z}, {p1.x, p2.z}});
			rb.DrawArrays(GL_LINE_LOOP);
			shader->SetUniform("ucolor", 1.0f, 1.0f, 1.0f, 1.0f);
			shader->Disable();
			glLineWidth(1.0f);
		}
	}

	if (!notes.empty() && drawPings)
		DrawNotes();
	glPopMatrix();
	glDisable(GL_SCISSOR_TEST);
	glEnable(GL_TEXTURE_2D);
}

void CMiniMap::GetNoteVertices(std::vector<LineVertex>& out)
{
	const float now = (gu != nullptr) ? gu->gameTime : 0.0f;
	// expired notes go before the walk, so the walk never erases under itself
	while (!notes.empty() && now - notes.front().creationTime > 2.0f)
		notes.pop_front();
	// The loop above stops at the first live note. This pass also removes expired ones further
	// back, so the result does not depend on the notes being in order of creation.
	notes.erase(std::remove_if(notes.begin(), notes.end(),
	                           [now](const Notification& n) { return now - n.creationTime > 2.0f; }),
	            notes.end());

	const float a = WorldX();
	for (const Notification& note : notes) {
		const float age = now - note.creationTime;
		// Three squares per note, each 0.1 s ahead of the one before. Their alpha is divided by 3,
		// 2 and 1, so a fully opaque note gives 85, 127 and 255: the one furthest ahead is the
		// strongest.
		for (int j = 0; j < 3; ++j) {
			const float b = age + 0.1f * float(j);
			const float c = a * b * 0.9f;
			// The size starts at the map's width a and falls to 0 at b = 1.11 s. Then it bounces:
			// it grows to 0.2a at 1.33 s and shrinks to 0 at 1.56 s, after which the square is
			// skipped. On a map 4096 wide, b = 0.5 gives about 2253 and b = 1.5 gives about 205.
			float f = a - c;
			if (f < 0.0f) {
				if (f < -0.4f * a)
					continue;
				f = (f > -0.2f * a) ? (c - a) : (1.4f * a - c);
			}
			// The square turns at three radians a second. s and k are the sine and cosine, and the
			// four points in q are quarter turns of one another, so f is the distance from the
			// centre to a corner.
			const float theta = 3.0f * b;
			const float s = NoteSin(theta);
			const float k = NoteSin(theta + 1.5707964f);
			const SColor color = ColorBytes(int(note.color.x * 255.0f), int(note.color.y * 255.0f),
			                                int(note.color.z * 255.0f), int(note.color.w * 255.0f / float(3 - j)));
			const float2 q[4] = {{s, k}, {k, -s}, {-s, -k}, {-k, s}};
			for (int e = 0; e < 4; ++e) {
				const float2& p0 = q[e];
				const float2& p1 = q[(e + 1) % 4];
				out.push_back({float3(note.pos.x + p0.x * f, note.pos.z + p0.y * f, 0.0f), color});
				out.push_back({float3(note.pos.x + p1.x * f, note.pos.z + p1.y * f, 0.0f), color});
			}
		}
	}
}

void CMiniMap::DrawNotes()
{
	std::vector<LineVertex> verts;
	GetNoteVertices(verts);
	DrawColoredLines(verts, GL_LINES);
}

// Draws the whole picture in layers: map image, Lua's background, unit icons, overlays and ranges,
// then Lua's foreground. With useNormalizedCoors it places itself on the screen; without it the
// caller's matrices must already be right, as in UpdateTextureCache.
void CMiniMap::DrawContent(bool useNormalizedCoors)
{
	glPushAttrib(GL_DEPTH_BUFFER_BIT);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glDepthMask(GL_FALSE);
	glDisable(GL_TEXTURE_2D);
	glMatrixMode(GL_MODELVIEW);
	if (useNormalizedCoors) {
		glPushMatrix();
		if (DualScreen()) {
			LoadDualViewport();
		} else {
			glTranslatef(float(pos.x) * PixelX(), float(pos.y) * PixelY(), 0.0f);
			glScalef(float(size.x) * PixelX(), float(size.y) * PixelY(), 1.0f);
		}
	}
	// Cursor icons are off while the picture is drawn and on again in the last line. An early
	// return added between the two would leave them off for the rest of the game view.
	cursorIcons.enabled = false;
	DrawBackground();
	eventHandler.DrawInMiniMapBackground();
	DrawUnitIcons();
	DrawWorldStuff();
	if (useNormalizedCoors)
		glPopMatrix();
	glPopAttrib();
	glEnable(GL_TEXTURE_2D);

	// The planes are only defined here, not enabled. It has to come after the pops above, so that
	// Lua's drawing starts from the caller's matrix and state.
	SetClipPlanes(true);
	eventHandler.DrawInMiniMap();
	// Done after Lua's call-in, which still has to draw within the minimap's viewport on the
	// second screen.
	if (useNormalizedCoors && DualScreen() && globalRendering != nullptr)
		glViewport(globalRendering->viewPosX, globalRendering->viewPosY, globalRendering->viewSizeX,
		           globalRendering->viewSizeY);
	cursorIcons.enabled = true;
}

void CMiniMap::DrawBackground()
{
	// One row for each rotation, in the order of RotationOptions, with x, y, s, t per corner. t
	// grows with the map's z, so in the first row t = 1 is at the bottom and north is at the top.
	static constexpr float Quads[4][4][4] = {
	    {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}},
	    {{1, 0, 0, 1}, {1, 1, 1, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}},
	    {{1, 1, 0, 1}, {0, 1, 1, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}},
	    {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}, {1, 1, 0, 0}},
	};
	// without a map there is no picture to draw
	if (readMap == nullptr)
		return;
	// The program is built on the first draw and tried once; if it is not valid, bgShader stays
	// null and later frames skip the map image without compiling again.
	if (!bgShaderTried) {
		bgShaderTried = true;
		Shader::IProgramObject* po = CShaderHandler::GetInstance()->CreateProgramObject("[MiniMap]", "Background");
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/MiniMapVertProg.glsl", "", GL_VERTEX_SHADER));
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/MiniMapFragProg.glsl", "", GL_FRAGMENT_SHADER));
		po->BindAttribLocation("vertexPos", 0);
		po->BindAttribLocation("texCoords", 1);
		po->Link();
		po->Enable();
		po->SetUniform("shadingTex", 0);
		po->SetUniform("minimapTex", 1);
		po->SetUniform("infomapTex", 2);
		// The share of the texture that the map fills: mapx 640 with pwr2mapx 1024 gives 0.625. It
		// is set when the program is built, while infotexMul is set on every draw.
		const float ux = (mapDims.pwr2mapx > 0) ? float(mapDims.mapx) / float(mapDims.pwr2mapx) : 1.0f;
		const float uy = (mapDims.pwr2mapy > 0) ? float(mapDims.mapy) / float(mapDims.pwr2mapy) : 1.0f;
		po->SetUniform("uvMult", ux, uy);
		po->SetUniform("infotexMul", 0.0f);
		po->Disable();
		po->Validate();
		bgShader = po->IsValid() ? po : nullptr;
	}
	if (bgShader == nullptr)
		return;

	const auto& q = Quads[rotation];
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DT>();
	const int order[6] = {0, 1, 2, 0, 2, 3};
	for (const int i : order)
		rb.AddVertex({q[i][0], q[i][1], q[i][2], q[i][3]});

	// Both matrices are replaced, so the quad ignores the transform that DrawContent has loaded
	// and is placed by projMats[0] alone.
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(projMats[0].m);
	const GLboolean blend = glIsEnabled(GL_BLEND);
	glDisable(GL_BLEND);
	DrawHooks().bindMapTextures();
	bgShader->Enable();
	bgShader->SetUniform("infotexMul", DrawHooks().infoTextureEnabled() ? 1.0f : 0.0f);
	rb.DrawArrays(GL_TRIANGLES);
	bgShader->Disable();
	if (blend != GL_FALSE)
		glEnable(GL_BLEND);
	// The hook binds textures to several units, so unit 0 is made active again for the drawing
	// that follows.
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

// The hook gets the unrotated transform, map units with north at the top, whatever the rotation
// is; the rotation reaches it through the minimap passed along. The scissor keeps icons near the
// map's edge from spilling over the frame.
void CMiniMap::DrawUnitIcons()
{
	glEnable(GL_SCISSOR_TEST);
	glScissor(pos.x, pos.y, size.x, size.y);
	glPushMatrix();
	glTranslatef(0.0f, 1.0f, 0.0f);
	glScalef(1.0f / WorldX(), -1.0f / WorldZ(), 1.0f);
	DrawHooks().drawUnitIcons(*this);
	glDisable(GL_TEXTURE_2D);
	glPopMatrix();
	glDisable(GL_SCISSOR_TEST);
}

void CMiniMap::DrawWorldStuff()
{
	const float X = WorldX();
	const float Z = WorldZ();
	glPushMatrix();
	// A quarter turn that takes the map's z to the picture's -y, so that north is at the top
	// as in the icons' transform; turned the other way the overlays fell below the picture.
	glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
	// These cases take full 3D positions, unlike PushRotationTransform, but reach the same places.
	// Without rotation x = X/4, z = Z/4 lands at (0.25, 0.75). The y scale of 0 flattens heights,
	// so a unit on a hill is not shifted.
	switch (rotation) {
	case ROTATION_0:
		glTranslatef(0.0f, 0.0f, -1.0f);
		glScalef(1.0f / X, 0.0f, 1.0f / Z);
		break;
	case ROTATION_90:
		glScalef(1.0f / Z, 0.0f, 1.0f / X);
		glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
		break;
	case ROTATION_180:
		glTranslatef(1.0f, 0.0f, 0.0f);
		glScalef(1.0f / X, 0.0f, 1.0f / Z);
		glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
		break;
	case ROTATION_270:
		glTranslatef(1.0f, 0.0f, -1.0f);
		glScalef(1.0f / Z, 0.0f, 1.0f / X);
		glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
		break;
	}
	if (drawProjectiles)
		DrawHooks().drawProjectiles();
	// The debug outlines and the queues Lua asked for, over the map, under the selection's.
	shadowHandler.DrawFrustumDebug();
	DrawHooks().drawDebugOverlays();
	CommandDrawer::GetInstance()->DrawLuaQueuedUnitSetCommands();
	const SMouseMenuHooks& menu = Menu();
	// The selection's queues need both the setting and the queue key held, while drawMapStuff
	// below needs the setting alone.
	if (drawCommands > 0 && menu.queueKeystate())
		selectedUnitsHandler.DrawCommands();
	// The queues just collected, in one batch under the minimap's transform.
	glLineWidth(2.5f);
	// Must come after the calls that collect queue lines and before the matrix is popped, or the
	// lines would miss this frame's picture or be drawn under another transform.
	lineDrawer.DrawAll();
	glLineWidth(1.0f);
	if (drawCommands > 0)
		menu.drawMapStuff(true);
	DrawUnitRanges();
	glPopMatrix();
}

// The product is the circle's radius in pixels along x times that along y. Each fourfold growth in
// radius doubles the segments: 16 pixels gives log2(257) / 4, so k = 2 and 32 segments. The added
// 1 keeps the logarithm from going below 0 for tiny circles.
int CMiniMap::CircleSegments(float r) const
{
	const float area = 1.0f + (float(size.x) * r / WorldX()) * (float(size.y) * r / WorldZ());
	const int k = std::clamp(int(0.25f * std::log2(area)), 0, 5);
	return 1 << (3 + k);
}

// Writes two vertices per segment, 2n in all, for GL_LINES, so that circles of many units can
// share one list without being joined. The last segment ends at a full turn, which closes the
// circle.
void CMiniMap::DrawCircle(std::vector<LineVertex>& out, const float3& c, const SColor& color, float r) const
{
	const int n = CircleSegments(r);
	constexpr float TwoPi = 6.2831855f;
	for (int i = 0; i < n; ++i) {
		const float a0 = TwoPi * float(i) / float(n);
		const float a1 = TwoPi * float(i + 1) / float(n);
		out.push_back({float3(c.x + std::sin(a0) * r, c.y, c.z + std::cos(a0) * r), color});
		out.push_back({float3(c.x + std::sin(a1) * r, c.y, c.z + std::cos(a1) * r), color});
	}
}

void CMiniMap::GetUnitRangeVertices(std::vector<LineVertex>& out) const
{
	if (unitHandler == nullptr)
		return;
	for (const int id : selectedUnitsHandler.selectedUnits) {
		const CUnit* u = unitHandler->GetUnit(id);
		// An id in the selection may have no unit behind it and is then passed over.
		if (u == nullptr)
			continue;
		// Sensor ranges show only for a finished, activated unit. The interceptor ranges below do
		// not ask for either, so they also show while the unit is being built or switched off.
		if (!u->beingBuilt && u->activated) {
			if (u->radarRadius != 0)
				DrawCircle(out, u->pos, ByteColor(cmdColors.rangeRadar), float(u->radarRadius));
			if (u->sonarRadius != 0)
				DrawCircle(out, u->pos, ByteColor(cmdColors.rangeSonar), float(u->sonarRadius));
			if (u->jammerRadius != 0)
				DrawCircle(out, u->pos, ByteColor(cmdColors.rangeJammer), float(u->jammerRadius));
		}
		for (const CWeapon* w : u->weapons) {
			const WeaponDef* wd = w->weaponDef;
			// Only interceptors with a range above 300 get a circle, and its radius is
			// coverageRange, not the range tested here. A stockpiling weapon with nothing in stock
			// takes the off colour.
			if (wd == nullptr || w->range <= 300.0f || wd->interceptor == 0)
				continue;
			const bool off = wd->stockpile && w->numStockpiled == 0;
			DrawCircle(out, u->pos, ByteColor(off ? cmdColors.rangeInterceptorOff : cmdColors.rangeInterceptorOn),
			           wd->coverageRange);
		}
	}
}

void CMiniMap::DrawUnitRanges()
{
	std::vector<LineVertex> verts;
	GetUnitRangeVertices(verts);
	DrawColoredLines(verts, GL_LINES);
}

void CMiniMap::SetClipPlanes(bool lua) const
{
	const float w = float(size.x);
	const float h = float(size.y);
	// GL transforms a plane by the modelview matrix current at the moment of the call, so the
	// scale must be loaded first. Here the planes are given in pixels, 0 to w and 0 to h, and end
	// up bounding the unit square whatever matrix the caller had. The clamps avoid dividing by a
	// zero size.
	if (lua) {
		glPushMatrix();
		glLoadIdentity();
		glScalef(1.0f / std::max(w, 1.0f), 1.0f / std::max(h, 1.0f), 1.0f);
		const double planes[4][4] = {{0, -1, 0, h}, {0, 1, 0, 0}, {-1, 0, 0, w}, {1, 0, 0, 0}};
		for (int i = 0; i < 4; ++i)
			glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
		glPopMatrix();
		return;
	}
	// Without lua the planes bound the unit square of the caller's own matrix, so they follow
	// whatever placement is loaded.
	const double planes[4][4] = {{0, -1, 0, 1}, {0, 1, 0, 0}, {-1, 0, 0, 1}, {1, 0, 0, 0}};
	for (int i = 0; i < 4; ++i)
		glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
}

void CMiniMap::ApplyConstraintsMatrix() const
{
	// With a cache the picture fills its own texture from the origin, so there is no placement to
	// apply.
	if (renderToTexture)
		return;
	if (DualScreen())
		glTranslatef(float(pos.x), float(pos.y), 0.0f);
	else
		glTranslatef(float(pos.x) * PixelX(), float(pos.y) * PixelY(), 0.0f);
	glScalef(float(size.x) * PixelX(), float(size.y) * PixelY(), 1.0f);
}

// Clears the second screen's view and sets the viewport to the minimap. Callers must put the main
// viewport back themselves, as RenderCachedTexture and DrawContent do.
void CMiniMap::LoadDualViewport() const
{
	if (globalRendering == nullptr)
		return;
	// glClear ignores the viewport but obeys the scissor; without the scissor it would wipe the
	// main view as well.
	glEnable(GL_SCISSOR_TEST);
	glScissor(globalRendering->dualViewPosX, globalRendering->dualViewPosY, globalRendering->dualViewSizeX,
	          globalRendering->dualViewSizeY);
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
	glViewport(pos.x, pos.y, size.x, size.y);
}
