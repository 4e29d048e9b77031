/*
 * Turns strings with embedded colour codes into glyph and outline quads, which the font renderer
 * collects until a draw call flushes them. Printing works out position and alignment first, then
 * walks the text once, changing the current colours as codes appear and emitting quads at a moving
 * pen. An unbuffered print outside Begin and End opens and closes its own batch, while buffered
 * prints wait for DrawBuffered or DrawWorldBuffered. The colours, the depths and the batch flag
 * are shared state of the font, and sync must be re-entrant because the colour setters lock it
 * again while a batch holds it.
 */
#include "Rendering/Fonts/FontRenderer.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/FontHandler.h"
#include "System/Log/ILog.h"
#include "System/UTF8.h"

#include <cmath>
#include <mutex>

#define LOG_FONT(level, ...) LOG_SL("Font", level, __VA_ARGS__)

namespace {
SColor PackColor(const float4& c)
{
	SColor s;
	s.r = PackColorChannel(c.x);
	s.g = PackColorChannel(c.y);
	s.b = PackColorChannel(c.z);
	s.a = PackColorChannel(c.w);
	return s;
}

// Weights the linearised channels by how bright they look; the added 0.05 keeps the result above
// zero, so it can serve as a divisor. White gives 1.0 + 0.05 = 1.05 and black gives 0.05.
float OutlineLuminance(const float4& c)
{
	return 0.2126f * std::pow(c.x, 2.2f) + 0.7152f * std::pow(c.y, 2.2f) + 0.0722f * std::pow(c.z, 2.2f) + 0.05f;
}

// Does no bounds check: the caller must make sure that three bytes, or four with alpha, exist from
// first on. Going through unsigned char keeps bytes above 127 from turning negative.
float4 ColorFromBytes(const std::string& text, int first, bool withAlpha)
{
	const auto byte = [&](int i) { return static_cast<float>(static_cast<unsigned char>(text[first + i])) / 255.0f; };
	return float4(byte(0), byte(1), byte(2), withAlpha ? byte(3) : 1.0f);
}

// The entry is null in a context without the fixed-function matrix stack; callers then skip the
// push, multiply and pop together.
bool HaveMatrixStack()
{
	return GL::fn.PushMatrix != nullptr;
}
} // namespace

const float4& CglFont::ChooseOutlineColor(const float4& color)
{
	const float lum = OutlineLuminance(color);
	// Larger over smaller makes the ratio at least 1 whichever of the two is brighter, so a single
	// threshold serves both directions.
	const float contrast = std::max(lum, FontColors::darkLuminosity) / std::min(lum, FontColors::darkLuminosity);
	return contrast > 5.0f ? FontColors::darkOutline : FontColors::lightOutline;
}

void CglFont::SetTextColor(const float4* color)
{
	std::scoped_lock lock(sync);
	textColor = color != nullptr ? *color : FontColors::white;
}

void CglFont::SetOutlineColor(const float4* color)
{
	// Null derives the outline from the current text colour, so a new text colour has to be set
	// before this call, as SetColors does.
	const float4 chosen = color != nullptr ? *color : ChooseOutlineColor(textColor);
	std::scoped_lock lock(sync);
	outlineColor = chosen;
}

void CglFont::SetColors(const float4* text, const float4* outline)
{
	SetTextColor(text);
	SetOutlineColor(outline);
}

void CglFont::SetAutoOutlineColor(bool enable)
{
	std::scoped_lock lock(sync);
	autoOutlineColor = enable;
}

// Leaves sync locked on return when it opens a batch; End releases it, so both must run on the
// same thread. A nested call gives back its own lock and joins the open batch, which keeps one
// lock per batch.
void CglFont::Begin(bool userDefinedBlending)
{
	sync.lock();
	fontRenderer->userDefinedBlending = userDefinedBlending;
	if (inBeginEnd) {
		sync.unlock();
		return;
	}
	inBeginEnd = true;
}

void CglFont::End()
{
	if (!inBeginEnd) {
		LOG_FONT(L_ERROR, "called End() without Begin()");
		return;
	}
	inBeginEnd = false;
	// The atlas has to be current before the quads that sample it are drawn.
	fontRenderer->HandleTextureUpdate(*this, false);
	fontRenderer->PushGLState(*this);
	fontRenderer->DrawTraingleElements();
	fontRenderer->PopGLState();
	fontRenderer->userDefinedBlending = false;
	sync.unlock();
}

// Draws what buffered prints have queued. Unlike End it needs no open batch, and it takes the lock
// for the length of the draw.
void CglFont::DrawBuffered(bool userDefinedBlending)
{
	std::scoped_lock lock(sync);
	UpdateGlyphAtlasTexture();
	UploadGlyphAtlasTexture();
	fontRenderer->userDefinedBlending = userDefinedBlending;
	fontRenderer->PushGLState(*this);
	fontRenderer->DrawTraingleElements();
	fontRenderer->PopGLState();
	fontRenderer->userDefinedBlending = false;
}

CMatrix44f CglFont::BillboardMatrix()
{
	return billboardMatrix ? billboardMatrix() : CMatrix44f();
}

// Buffered world text is stored in billboard space by glWorldPrint, so the same billboard matrix
// must be in force here to bring it back to its world position.
void CglFont::DrawWorldBuffered(bool userDefinedBlending)
{
	const bool gl = HaveMatrixStack();
	if (gl) {
		glPushMatrix();
		glMultMatrixf(BillboardMatrix().m);
	}
	DrawBuffered(userDefinedBlending);
	if (gl)
		glPopMatrix();
}

void CglFont::GetStats(std::array<std::uint64_t, 8>& stats) const
{
	fontRenderer->GetStats(stats);
}

CMatrix44f CglFont::DefViewMatrix()
{
	return CMatrix44f();
}
CMatrix44f CglFont::DefProjMatrix()
{
	return CMatrix44f::ClipOrthoProj01();
}

// Scales the size, shifts the origin for alignment, then emits the text into a batch. Text widths
// and heights are in units of the font size, so they are multiplied by sizeX or sizeY. Colour
// codes in the text do not outlast the call, since the colours are put back at the end.
void CglFont::glPrint(float x, float y, float size, int options, const std::string& text)
{
	if (options & FONT_SCALE)
		size *= static_cast<float>(fontSize);
	float sizeX = size;
	float sizeY = size;
	if ((options & FONT_NORM) && globalRendering != nullptr) {
		sizeX *= globalRendering->pixelX;
		sizeY *= globalRendering->pixelY;
	}

	if (options & FONT_CENTER)
		x -= sizeX * 0.5f * GetTextWidth(text);
	else if (options & FONT_RIGHT)
		x -= sizeX * GetTextWidth(text);

	const float d = sizeY * fontDescender;
	// The descender is added up front and each vertical mode corrects from there. FONT_DESCENDER
	// takes it out again and leaves y as passed; FONT_ASCENDER subtracts sizeY * (fontDescender +
	// 1), which nets to y - sizeY. FONT_BASELINE is tested first and so overrides the other
	// vertical flags.
	y += d;
	if (options & FONT_BASELINE) {
	} else if (options & FONT_DESCENDER) {
		y -= d;
	} else if (options & FONT_VCENTER) {
		float textDescender = 0.0f;
		const float height = GetTextHeight(text, &textDescender);
		y -= 0.5f * sizeY * height;
		y -= 0.5f * sizeY * textDescender;
	} else if (options & FONT_TOP) {
		y -= sizeY * GetTextHeight(text);
	} else if (options & FONT_ASCENDER) {
		y -= sizeY * (fontDescender + 1.0f);
	} else if (options & FONT_BOTTOM) {
		float textDescender = 0.0f;
		GetTextHeight(text, &textDescender);
		y -= sizeY * textDescender;
	}

	if (options & FONT_NEAREST) {
		x = std::trunc(x);
		y = std::trunc(y);
	}

	// The colours that a reset code (0x08) returns to and that are restored after printing; they
	// must be saved before RenderString changes the current ones.
	baseTextColor = textColor;
	baseOutlineColor = outlineColor;

	const bool buffered = (options & FONT_BUFFERED) != 0;
	// Inside Begin and End neither flag is set, because the lock is already held and the quads
	// join the open batch. A buffered print outside a batch needs the lock but must not draw.
	const bool ownBatch = !inBeginEnd && !buffered;
	const bool lockOnly = !inBeginEnd && buffered;
	if (ownBatch)
		Begin(false);
	else if (lockOnly)
		sync.lock();

	RenderString(x, y, sizeX, sizeY, text, (options & FONT_OUTLINE) ? 2 : ((options & FONT_SHADOW) ? 1 : 0));

	if (ownBatch)
		End();
	else if (lockOnly)
		sync.unlock();

	const float4 restoreText = baseTextColor;
	const float4 restoreOutline = baseOutlineColor;
	SetTextColor(&restoreText);
	SetOutlineColor(&restoreOutline);
}

// Consumes codes and line breaks from pos up to the next printable character, applying colours on
// the way and adding the breaks to lines. CRLF counts as one break, so "\r\n\n" adds 2. A colour
// code with nothing after it ends the text without being applied.
CglFont::CodeStop CglFont::SkipColorCodesAndNewLines(const std::string& text, int& pos, int& lines)
{
	const int size = static_cast<int>(text.size());
	while (pos < size) {
		const auto c = static_cast<unsigned char>(text[pos]);
		if (c == 0x08) {
			++pos;
			const float4 t = baseTextColor;
			const float4 o = baseOutlineColor;
			SetTextColor(&t);
			SetOutlineColor(&o);
		} else if (c == '\r' || c == '\n') {
			pos += (c == '\r' && pos + 1 < size && text[pos + 1] == '\n') ? 2 : 1;
			++lines;
		} else if (IsColorCode9(c)) {
			pos += 9;
			if (pos >= size)
				return CodeStop::End;
			// pos is already past the code, so its eight colour bytes start at pos - 8: four for
			// the text, then four for the outline. The check above guarantees that they lie inside
			// the string.
			const float4 t = ColorFromBytes(text, pos - 8, true);
			const float4 o = ColorFromBytes(text, pos - 4, true);
			SetTextColor(&t);
			SetOutlineColor(&o);
		} else if (IsColorCode4(c)) {
			pos += 4;
			if (pos >= size)
				return CodeStop::End;
			const float4 t = ColorFromBytes(text, pos - 3, false);
			SetTextColor(&t);
			if (autoOutlineColor)
				SetOutlineColor(nullptr);
		} else {
			return CodeStop::Printable;
		}
	}
	return CodeStop::End;
}

void CglFont::EmitGlyphQuad(float penX, float y, float sx, float sy, const GlyphInfo& g)
{
	const SColor col = PackColor(textColor);
	const float z = textDepth[0];
	const GlyphRect& q = g.size;
	const GlyphRect& t = g.texCoords;
	fontRenderer->AddQuadTrianglesPB({{penX + sx * q.x, y + sy * q.y, z}, t.x, t.y, col},
	                                 {{penX + sx * (q.x + q.w), y + sy * q.y, z}, t.x + t.w, t.y, col},
	                                 {{penX + sx * (q.x + q.w), y + sy * (q.y + q.h), z}, t.x + t.w, t.y + t.h, col},
	                                 {{penX + sx * q.x, y + sy * (q.y + q.h), z}, t.x, t.y + t.h, col});
}

void CglFont::EmitOutlineQuad(float penX, float y, float sx, float sy, const GlyphInfo& g, float shift)
{
	const SColor col = PackColor(outlineColor);
	const float z = textDepth[1];
	// Widens the quad by the outline width, rescaled from the font's pixel size to the print size:
	// with fontSize 20, outlineWidth 3 and sx 40 the margin is 6. The signs at the vertical edges
	// enlarge the quad when q.h is negative, that is, when the glyph box runs downward from q.y.
	const float ox = sx / static_cast<float>(fontSize) * static_cast<float>(outlineWidth);
	const float oy = sy / static_cast<float>(fontSize) * static_cast<float>(outlineWidth);
	// A shadow is the outline moved right and down by a fraction of the size; shift 0 leaves it
	// centred as a true outline.
	const float dx = shift * sx;
	const float dy = -shift * sy;
	const GlyphRect& q = g.size;
	const GlyphRect& u = g.shadowTexCoords;
	fontRenderer->AddQuadTrianglesOB(
	    {{penX + sx * q.x - ox + dx, y + sy * q.y + oy + dy, z}, u.x, u.y, col},
	    {{penX + sx * (q.x + q.w) + ox + dx, y + sy * q.y + oy + dy, z}, u.x + u.w, u.y, col},
	    {{penX + sx * (q.x + q.w) + ox + dx, y + sy * (q.y + q.h) - oy + dy, z}, u.x + u.w, u.y + u.h, col},
	    {{penX + sx * q.x - ox + dx, y + sy * (q.y + q.h) - oy + dy, z}, u.x, u.y + u.h, col});
}

void CglFont::RenderString(float x, float y, float sx, float sy, const std::string& text, int style)
{
	// Runs over the whole text before the first GetGlyph, ahead of any quad being emitted.
	ScanForWantedGlyphs(text);
	float penX = x;
	// Points at the glyph returned by the previous GetGlyph call, so that reference has to stay
	// valid across the next one.
	const GlyphInfo* prev = nullptr;
	for (int pos = 0;;) {
		int lines = 0;
		if (SkipColorCodesAndNewLines(text, pos, lines) == CodeStop::End)
			break;
		const char32_t c = utf8::GetNextChar(text, pos, true);
		const GlyphInfo& g = GetGlyph(c);
		if (lines > 0) {
			penX = x;
			y -= sy * lineHeight * static_cast<float>(lines);
		} else if (prev != nullptr) {
			// This is the sole horizontal movement of the pen, so the kerning value must include
			// the previous glyph's advance. After a line break it is skipped and the pen returns
			// to x.
			penX += sx * GetKerning(*prev, g);
		}
		if (style == 2)
			EmitOutlineQuad(penX, y, sx, sy, g, 0.0f);
		else if (style == 1)
			EmitOutlineQuad(penX, y, sx, sy, g, 0.1f);
		EmitGlyphQuad(penX, y, sx, sy, g);
		prev = &g;
	}
}

void CglFont::glWorldPrint(const float3& pos, float size, const std::string& text, int options)
{
	const CMatrix44f bb = BillboardMatrix();
	CMatrix44f inv = bb;
	// A transpose equals the inverse for a pure rotation, so the billboard matrix must carry no
	// scale or translation. Multiplying p by bb then gives pos again.
	inv.Transpose();
	const float4 p = inv * float4(pos.x, pos.y, pos.z, 1.0f);

	if (options & FONT_BUFFERED) {
		textDepth = {p.z, p.z};
		glPrint(p.x, p.y, size, options, text);
		textDepth = {0.0f, 0.0f};
		return;
	}
	const bool gl = HaveMatrixStack();
	if (gl) {
		glPushMatrix();
		glMultMatrixf(bb.m);
	}
	// Opening the batch here keeps glPrint from drawing on its own. End does the drawing, so it
	// must come before the matrix is popped.
	Begin(false);
	textDepth = {p.z, p.z};
	glPrint(p.x, p.y, size, options, text);
	textDepth = {0.0f, 0.0f};
	End();
	if (gl)
		glPopMatrix();
}

// Splits the text at tabs into one multi-line string per column and prints the columns side by
// side. With C as the current colour code, "a\tb\nc\td" becomes "a\nCc" and "Cb\nCd".
void CglFont::glPrintTable(float x, float y, float size, int options, const std::string& text)
{
	std::vector<std::string> columns(1);
	std::string colorCode(4, '\0');
	colorCode[0] = fontHandler.disableOldColorIndicators ? '\x11' : '\xFF';
	colorCode[1] = static_cast<char>(PackColorChannel(textColor.x));
	colorCode[2] = static_cast<char>(PackColorChannel(textColor.y));
	colorCode[3] = static_cast<char>(PackColorChannel(textColor.z));
	// Follows the last colour in reading order and is repeated at each new cell, because glPrint
	// starts every column with the font's own text colour.
	std::string currentCode = colorCode;
	std::size_t column = 0;
	std::size_t row = 0;
	const std::size_t n = text.size();
	for (std::size_t pos = 0; pos < n; ++pos) {
		const auto c = static_cast<unsigned char>(text[pos]);
		if (IsColorCode4(c)) {
			const std::size_t len = std::min<std::size_t>(4, n - pos);
			columns[column] += text.substr(pos, len);
			currentCode = text.substr(pos, len);
			pos += len - 1;
		} else if (IsColorCode9(c)) {
			// only the 4-byte colour is tracked; the indicator alone is dropped
		} else if (c == '\t') {
			if (++column >= columns.size())
				columns.emplace_back(row, '\n');
			columns[column] += currentCode;
		} else if (c == '\r' || c == '\n') {
			if (c == '\r' && pos + 1 < n && text[pos + 1] == '\n')
				++pos;
			for (std::string& col : columns)
				col += '\n';
			columns[0] += currentCode;
			column = 0;
			++row;
		} else {
			columns[column] += text[pos];
		}
	}

	std::vector<float> widths;
	float totalWidth = 0.0f;
	float maxHeight = 0.0f;
	float minDescender = 0.0f;
	for (const std::string& col : columns) {
		widths.push_back(GetTextWidth(col));
		totalWidth += widths.back();
		float desc = 0.0f;
		maxHeight = std::max(maxHeight, GetTextHeight(col, &desc));
		minDescender = std::min(minDescender, desc);
	}

	float ss = size;
	if (options & FONT_SCALE)
		ss *= static_cast<float>(fontSize);
	float sizeX = ss;
	float sizeY = ss;
	if ((options & FONT_NORM) && globalRendering != nullptr) {
		sizeX *= globalRendering->pixelX;
		sizeY *= globalRendering->pixelY;
	}
	// Aligns the table as a whole. With widths 2 and 3, sizeX 10 and FONT_CENTER, x moves left by
	// 25 and the columns start at x - 25 and x - 5.
	if (options & FONT_CENTER)
		x -= sizeX * 0.5f * totalWidth;
	else if (options & FONT_RIGHT)
		x -= sizeX * totalWidth;

	// These offsets leave out the descender that glPrint adds itself, so FONT_DESCENDER subtracts
	// it here to cancel that.
	if (options & FONT_BASELINE) {
	} else if (options & FONT_DESCENDER) {
		y -= sizeY * fontDescender;
	} else if (options & FONT_VCENTER) {
		y -= 0.5f * sizeY * maxHeight;
		y -= 0.5f * sizeY * minDescender;
	} else if (options & FONT_TOP) {
		y -= sizeY * maxHeight;
	} else if (options & FONT_ASCENDER) {
		y -= sizeY * (fontDescender + 1.0f);
	} else if (options & FONT_BOTTOM) {
		y -= sizeY * minDescender;
	}

	// Alignment is already done, so the horizontal flags are removed and FONT_BASELINE disables
	// the remaining vertical ones. Scale flags stay, which is why glPrint gets the raw size rather
	// than ss.
	const int columnOptions = (options & ~(FONT_RIGHT | FONT_CENTER)) | FONT_BASELINE;
	for (std::size_t i = 0; i < columns.size(); ++i) {
		glPrint(x, y, size, columnOptions, columns[i]);
		x += sizeX * widths[i];
	}
}
