/*
 * Carries out the drawing that CCursorIcons asks for, in OpenGL. Draw sets up blending and hands
 * itself to the icon lists, which call back first to project and measure each icon, then to draw
 * the batches, texts and builds. Cursors are looked up by name both when a quad is measured and
 * when its batch is drawn, so both steps must find the same one. Hooks replace or supply the
 * sources of cursors, positions, build models and the outline setting.
 */
#include "Interface/UI/CursorIconsPainter.h"

#include "Interface/UI/MouseCursor.h"
#include "Interface/UI/MouseHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

CCursorIconsPainter::CCursorIconsPainter(SCursorIconsPainterHooks hooks) : hooks(std::move(hooks)) {}

void CCursorIconsPainter::Draw(CCursorIcons& icons, bool useQueueIcons, float queueIconAlpha, float queueIconScale)
{
	// These groups cover the enable flags, the depth mask and the current colour. The blend
	// function and the texture binding are not among them: the former stays as set here, the
	// latter is reset by hand before the pop.
	glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDepthMask(GL_FALSE);
	icons.Draw(*this, useQueueIcons, queueIconAlpha, queueIconScale);
	glBindTexture(GL_TEXTURE_2D, 0);
	glPopAttrib();
}

const CMouseCursor* CCursorIconsPainter::FindCursor(const std::string& name) const
{
	// A set hook replaces the mouse handler entirely: its null is final, with no second look-up.
	if (hooks.findCursor)
		return hooks.findCursor(name);
	if (mouse == nullptr)
		return nullptr;
	const int index = mouse->FindCommandCursor(name);
	const std::vector<CMouseCursor>& loaded = mouse->GetLoadedCursors();
	if (index < 0 || static_cast<size_t>(index) >= loaded.size())
		return nullptr;
	// Points into the mouse handler's own list, so it is used at once and not kept.
	return &loaded[static_cast<size_t>(index)];
}

// The fallback depth of 2 is above 1, the limit past which icons get an empty quad and texts are
// skipped.
CCursorIcons::SScreenPos CCursorIconsPainter::Project(const float3& pos) const
{
	// Without a view everything lies behind it.
	return hooks.project ? hooks.project(pos) : CCursorIcons::SScreenPos{0.0f, 0.0f, 2.0f};
}

bool CCursorIconsPainter::CursorFrame(const std::string& name, const CCursorIcons::SScreenPos& at, float scale,
                                      CCursorIcons::SQuad& outQuad) const
{
	const CMouseCursor* cursor = FindCursor(name);
	if (cursor == nullptr || !cursor->HasFrames())
		return false;
	const std::array<float, 4> p = cursor->CalcFrameMatrixParams(float3(at.x, at.y, at.depth), float2(scale, 1.0f));
	outQuad = {p[0], p[1], p[2], p[3]};
	return true;
}

void CCursorIconsPainter::DrawCursorBatch(const CCursorIcons::SBatch& batch, float alpha)
{
	const CMouseCursor* cursor = FindCursor(batch.cursor);
	if (cursor == nullptr || batch.quads.empty())
		return;
	// An opacity setting outside 0..1 saturates instead of wrapping the byte.
	const auto a = static_cast<uint8_t>(std::clamp(std::trunc(alpha * 255.0f), 0.0f, 255.0f));
	SColor color;
	color.r = color.g = color.b = 255;
	color.a = a;
	TypedRenderBuffer<VA_TYPE_TC>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>();
	for (const CCursorIcons::SQuad& q : batch.quads) {
		const float x2 = q.x + q.width;
		const float y2 = q.y + q.height;
		rb.AddQuadTrianglesImpl({{q.x, q.y, 0.0f}, 0.01f, 0.01f, color}, {{x2, q.y, 0.0f}, 0.99f, 0.01f, color},
		                        {{x2, y2, 0.0f}, 0.99f, 0.99f, color}, {{q.x, y2, 0.0f}, 0.01f, 0.99f, color});
	}

	// With c = 1 the scale and translation below map depth -1..1 to 0..1, so quads at z = 0 land
	// at 0.5; with c = 0 both calls change nothing.
	const float c = (globalRendering != nullptr && globalRendering->supportClipSpaceControl) ? 1.0f : 0.0f;
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glTranslatef(0.0f, 0.0f, c * 0.5f);
	glScalef(1.0f, 1.0f, 1.0f - c * 0.5f);
	glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);

	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_TC>::GetShader();
	shader->Enable();
	shader->SetUniform("alphaCtrl", 0.01f, 1.0f, 0.0f, 0.0f);
	cursor->BindTexture();
	rb.Submit(GL_TRIANGLES);
	// Uniform values stay with the program after it is disabled, so the next user would otherwise
	// inherit the cursors' setting.
	shader->SetUniform("alphaCtrl", 0.0f, 0.0f, 0.0f, 1.0f);
	shader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);

	// The projection matrix is still the selected one, so it is popped first; the modelview mode
	// is left selected.
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

void CCursorIconsPainter::DrawTexts(const std::vector<CCursorIcons::IconText>& texts)
{
	if (texts.empty() || font == nullptr || globalRendering == nullptr)
		return;
	const bool outline = hooks.outlineFonts && hooks.outlineFonts();
	const int options = FONT_TOP | FONT_CENTER | FONT_NORM | FONT_SCALE | (outline ? FONT_OUTLINE : 0);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	font->Begin();
	font->SetColors(nullptr, nullptr);
	for (const CCursorIcons::IconText& t : texts) {
		const CCursorIcons::SScreenPos w = Project(t.pos);
		if (w.depth > 1.0f)
			continue;
		// The label sits 50 pixels above the projected point: with y = 500 and pixelY = 0.001 it
		// is printed at 0.55.
		font->glPrint(w.x * globalRendering->pixelX, (w.y + 50.0f) * globalRendering->pixelY, 1.0f, options, t.text);
	}
	font->End();
}

void CCursorIconsPainter::DrawBuilds(const std::vector<CCursorIcons::BuildIcon>& builds)
{
	if (hooks.drawBuilds)
		hooks.drawBuilds(builds);
}
