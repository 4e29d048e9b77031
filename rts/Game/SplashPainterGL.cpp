/*
 * Draws the splash screen with OpenGL: a textured quad for the picture, then the text lines over
 * it. Begin creates the texture and saves the enable state, DrawFrame paints and swaps, and End
 * restores the state and frees the texture, so Begin and End must be paired. Coordinates run from
 * 0 to 1 across the window.
 */
#include "Game/SplashPainterGL.h"

#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Color.h"
#include "System/float4.h"

#include <SDL2/SDL.h>

#include <string>

namespace {
// Prints only the texts whose outline flag matches, since the options and colours are set for a
// whole pass; Paint therefore calls it twice, and outlined texts come last.
void PrintLines(const Splash::Frame& frame, bool outlined)
{
	const float4 textColor(1.0f, 1.0f, 1.0f, 1.0f);
	const float4 outlineColor(0.0f, 0.0f, 0.0f, 0.65f);
	font->Begin();
	if (outlined)
		font->SetOutlineColor(&outlineColor);
	font->SetTextColor(&textColor);
	const int options = FONT_SCALE | FONT_NORM | (outlined ? FONT_OUTLINE : 0);
	for (const Splash::Text& text : frame.texts) {
		if (text.outlined == outlined)
			font->glPrint(text.x, text.y, text.size, options, text.text);
	}
	font->End();
}
} // namespace

bool CSplashPainterGL::Begin(const std::string& imageFile)
{
	CBitmap bitmap;
	const bool loaded = !imageFile.empty() && bitmap.Load(imageFile, 1.0f, 4, GL_UNSIGNED_BYTE);
	// A missing or unreadable picture is replaced by an opaque black one, so the painting code
	// always has a texture; the return value tells the caller which it was.
	if (!loaded)
		bitmap.AllocDummy(SColor(0.0f, 0.0f, 0.0f, 1.0f));

	GL::TextureCreationParams params;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	params.wrapRepeat = true;
	texture = bitmap.CreateTexture(params);

	// Saves the enable switches that are changed below; End pops them.
	glPushAttrib(GL_ENABLE_BIT);
	glEnable(GL_TEXTURE_2D);
	// Inside the saved state: whatever depth the context starts with must not hide the quad.
	glDisable(GL_DEPTH_TEST);
	return loaded;
}

float CSplashPainterGL::Aspect() const
{
	// Guards the division while no window size is known yet.
	if (globalRendering == nullptr || globalRendering->viewSizeY <= 0)
		return 1.0f;
	return float(globalRendering->viewSizeX) / float(globalRendering->viewSizeY);
}

Splash::TextWidth CSplashPainterGL::Width() const
{
	return [](const std::string& text) {
		if (font == nullptr || globalRendering == nullptr)
			return 0.0f;
		// Scales the font's relative width to pixels, then to a fraction of the window width.
		// Without a font, texts measure 0.
		return font->GetTextWidth(text) * float(font->GetSize()) * globalRendering->pixelX;
	};
}

void CSplashPainterGL::Paint(const Splash::Frame& frame)
{
	glClear(GL_COLOR_BUFFER_BIT);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();

	glBindTexture(GL_TEXTURE_2D, texture);
	const Splash::Quad& q = frame.quad;
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DT>();
	// The indices count from the vertices already in the shared buffer: with 4 present, the two
	// triangles use 7, 4, 5 and 7, 5, 6.
	const auto n = static_cast<std::uint32_t>(rb.SumElems());
	rb.AddVertices({{q.left, q.top, 0.0f, 0.0f},
	                {q.left, q.bottom, 0.0f, 1.0f},
	                {q.right, q.bottom, 1.0f, 1.0f},
	                {q.right, q.top, 1.0f, 0.0f}});
	rb.AddIndices({n + 3, n, n + 1, n + 3, n + 1, n + 2});
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_2DT>::GetShader();
	shader->Enable();
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);

	// The fonts are read through the file system the splash waits for: the
	// first start of a data directory may have none yet.
	if (font == nullptr)
		return;
	PrintLines(frame, false);
	PrintLines(frame, true);
}

void CSplashPainterGL::DrawFrame(const Splash::Frame& frame)
{
	Paint(frame);
	// Unlike Aspect and Width, this needs globalRendering to exist.
	globalRendering->SwapBuffers(true, true);
}

void CSplashPainterGL::DiscardEvents()
{
	// Pumping first moves the system's waiting input into SDL's queue, so that the flush discards
	// it too.
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void CSplashPainterGL::End()
{
	glPopAttrib();
	glDeleteTextures(1, &texture);
	// Zero is no texture name, so the freed one cannot be used again by mistake.
	texture = 0;
}
