// The menu on the screen, with immediate-mode GL in normalised view units: the
// frame, the icons of the shown page with their textures, labels, corner texts,
// tints and lights, the page number, the title, the selection summary and the
// number slider. Called with the other receivers in the screen pass.
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
// Sizes passed with these flags are factors on the font's own size, which is why the fitting code
// multiplies text measures by GetSize().
constexpr int NormScaled = FONT_NORM | FONT_SCALE;

// Draws with whatever colour, blend function and texture state are current, so callers set these
// first and switch texturing off.
void FillRect(float x1, float y1, float x2, float y2)
{
	glBeginBatch(GL_QUADS);
	glVertex2f(x1, y1);
	glVertex2f(x2, y1);
	glVertex2f(x2, y2);
	glVertex2f(x1, y2);
	glEnd();
}

/// The textured quad over an icon rectangle, texture (0, 0) at its first corner.
void TexturedRect(float x1, float y1, float x2, float y2)
{
	glBeginBatch(GL_QUADS);
	// In icon rectangles y1 is the upper edge and y2 the lower, so the texture's first row ends up
	// at the top.
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(x1, y1);
	glTexCoord2f(1.0f, 0.0f);
	glVertex2f(x2, y1);
	glTexCoord2f(1.0f, 1.0f);
	glVertex2f(x2, y2);
	glTexCoord2f(0.0f, 1.0f);
	glVertex2f(x1, y2);
	glEnd();
}

// Pulls each side in by 0.001 so that the line falls inside the rectangle. Since y1 is the upper
// edge, it is lowered and y2 is raised.
void InsetLoop(const TRectangle<float>& r)
{
	glBeginBatch(GL_LINE_LOOP);
	glVertex2f(r.x1 + 0.001f, r.y1 - 0.001f);
	glVertex2f(r.x2 - 0.001f, r.y1 - 0.001f);
	glVertex2f(r.x2 - 0.001f, r.y2 + 0.001f);
	glVertex2f(r.x1 + 0.001f, r.y2 + 0.001f);
	glEnd();
}

/// Width and height of one pixel in normalised units; 1 without a view.
std::pair<float, float> PixelSize(const SReceiverViewGeometry& view)
{
	return {(view.sizeX > 0) ? 1.0f / static_cast<float>(view.sizeX) : 1.0f,
	        (view.sizeY > 0) ? 1.0f / static_cast<float>(view.sizeY) : 1.0f};
}
} // namespace

void CGuiHandler::Draw()
{
	if (iconsCount < 1 && !peers.LuaUIExists())
		return;
	// GL_ENABLE_BIT covers the enable flags but not the blend or alpha functions. Helpers that
	// change the blend function therefore set it back to the one chosen below.
	glPushAttrib(GL_ENABLE_BIT);
	glDisable(GL_FOG);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_LIGHTING);
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnable(GL_ALPHA_TEST);
	glAlphaFunc(GL_GREATER, 0.01f);
	if (iconsCount > 0)
		DrawButtons();
	glPopAttrib();
}

// Paints back to front: frame, icons, page number, title. The main font's Begin/End pair surrounds
// all of these, so the helpers called inside it print without opening the font themselves.
void CGuiHandler::DrawButtons()
{
	glLineWidth(1.0f);
	if (font != nullptr)
		font->Begin();
	if (const float alpha = GetFrameAlpha(); alpha > 0.0f) {
		glColor4f(0.2f, 0.2f, 0.2f, alpha);
		glBeginBatch(GL_QUADS);
		glVertex2f(buttonBox.x1, buttonBox.y1);
		glVertex2f(buttonBox.x1, buttonBox.y2);
		glVertex2f(buttonBox.x2, buttonBox.y2);
		glVertex2f(buttonBox.x2, buttonBox.y1);
		glEnd();
	}
	// With 8 icons per page, page 2 and 20 icons, this gives first = 16 and last = 20. A page past
	// the end gives first == last and draws no icons.
	const int first = std::clamp(iconsPerPage * activePage, 0, iconsCount);
	const int last = std::clamp(first + iconsPerPage, 0, iconsCount);
	if (first < last) {
		const SPointerRay pointer = peers.GetPointerRay();
		const int mouseIcon = IconAtPos(pointer.x, pointer.y);
		// The second bound keeps DrawIcon's index inside the vector even if iconsCount is larger
		// than it.
		for (int i = first; i < last && i < static_cast<int>(icons.size()); ++i)
			DrawIcon(i, i == mouseIcon);
	}
	// A negative x position means that the page number is not shown. activePage counts from 0, so
	// 1 is added for display.
	if (!peers.LuaUIExists() && font != nullptr && pageNumberPos.first >= 0.0f) {
		const CCommandColors::Color& b = cmdColors.build;
		const float4 color =
		    peers.GetSelection().buildIconsFirst ? float4(b[0], b[1], b[2], b[3]) : float4(0.7f, 0.7f, 0.7f, 1.0f);
		font->SetColors(&color, nullptr);
		font->glPrint(pageNumberPos.first, pageNumberPos.second, 1.2f, NormScaled | FONT_CENTER | FONT_VCENTER,
		              std::to_string(activePage + 1));
	}
	DrawMenuName();
	if (font != nullptr)
		font->End();
	// These two run after End() because they open and close a font themselves; DrawNumberInput
	// reuses the main font, and its Begin would otherwise nest.
	if (!peers.LuaUIExists() || drawSelectionInfo)
		DrawSelectionInfo();
	DrawNumberInput();
}

// Works in layers: picture, tint, corner texts, decoration, label, lights, disabled shade and
// highlight frame. The shade comes late so that it darkens what lies beneath, and the frame comes
// last so that it keeps its full colour. An icon whose command index is invalid draws nothing.
void CGuiHandler::DrawIcon(int i, bool underPointer)
{
	const IconInfo& icon = icons[static_cast<size_t>(i)];
	if (!IsValidIndex(icon.commandsID))
		return;
	const SCommandDescription& cd = commands[static_cast<size_t>(icon.commandsID)];
	const bool armed = icon.commandsID == inCommand;
	if (cd.id == CMD_INTERNAL && cd.type == SCommandDescription::CUSTOM) {
		// Custom buttons take their own path. Without params they get neither tint nor frame, even
		// under the pointer or when armed.
		if (!underPointer && !armed) {
			DrawCustomButton(icon, false);
			DrawDisabledShade(icon, cd);
			return;
		}
		const bool hasParams = !cd.params.empty();
		DrawCustomButton(icon, hasParams);
		DrawDisabledShade(icon, cd);
		if (hasParams)
			DrawHighlightFrame(icon);
		return;
	}

	const bool highlight = underPointer || armed;
	const bool leds = useOptionLEDs && cd.type == SCommandDescription::ICON_MODE;
	bool textured = DrawTexture(icon, cd.iconname);
	if (textured && highlight)
		DrawHilightQuad(icon);
	bool skipLabel = false;
	// Negative ids are build commands, with the unit type in the negated id: -42 draws the image
	// of type 42 when the command has no usable texture of its own.
	if (cd.id < 0) {
		bool pictured = false;
		if (!textured) {
			pictured = DrawUnitBuildIcon(icon, -cd.id);
			// Build icons without a texture get their tint here, and DrawIconDecoration leaves out
			// negative ids for that reason. The tint is additive, so a second pass would double
			// it.
			if (highlight)
				DrawHilightQuad(icon);
		}
		// Missing params read as empty strings, which DrawCornerText ignores, so a build command
		// may carry fewer than four.
		const auto param = [&](size_t k) { return (k < cd.params.size()) ? cd.params[k] : std::string(); };
		DrawSWtext(icon, param(0));
		DrawNEtext(icon, param(1));
		DrawNWtext(icon, param(2));
		DrawSEtext(icon, param(3));
		// A unit type's image always hides the name, while the command's own texture hides it only
		// with onlyTexture set. Skipping the label also skips the decoration, so such icons get no
		// faint outline.
		skipLabel = (textured || pictured) && (cd.onlyTexture || pictured);
	}
	if (!skipLabel)
		skipLabel = DrawIconDecoration(icon, cd, textured, highlight);
	if (!skipLabel)
		DrawName(icon, GetIconLabel(cd), leds);
	if (leds)
		DrawOptionLEDs(icon);
	DrawDisabledShade(icon, cd);
	if (highlight)
		DrawHighlightFrame(icon);
}

// Adds the arrow or the faint outline and returns true when the label must be left out, which
// happens for a texture marked onlyTexture. In that case a paging icon gets no arrow either.
bool CGuiHandler::DrawIconDecoration(const IconInfo& icon, const SCommandDescription& cd, bool textured, bool highlight)
{
	const bool arrow = cd.type == SCommandDescription::NEXT || cd.type == SCommandDescription::PREV;
	const auto drawArrow = [&] {
		if (highlight)
			glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
		else
			glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
		if (cd.type == SCommandDescription::PREV)
			DrawPrevArrow(icon);
		else
			DrawNextArrow(icon);
	};
	if (!textured) {
		if (cd.id >= 0 && highlight)
			DrawHilightQuad(icon);
		if (arrow) {
			drawArrow();
		} else {
			glColor4f(1.0f, 1.0f, 1.0f, 0.1f);
			DrawIconFrame(icon);
		}
		return false;
	}
	if (cd.onlyTexture && cd.id >= 0)
		return true;
	if (arrow)
		drawArrow();
	return false;
}

void CGuiHandler::DrawDisabledShade(const IconInfo& icon, const SCommandDescription& cd)
{
	if (!cd.disabled)
		return;
	glDisable(GL_TEXTURE_2D);
	// Multiplies what is already on the screen by the colour below, so a channel at 0.8 drops to
	// 0.4. This has to follow the icon's other layers, and the usual blending is restored
	// afterwards.
	glBlendFunc(GL_DST_COLOR, GL_ZERO);
	glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
	FillRect(icon.visual.x1, icon.visual.y1, icon.visual.x2, icon.visual.y2);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Yellow marks the armed command. Otherwise the frame is white while buttons 1 and 3 are both up,
// and red while either is held.
void CGuiHandler::DrawHighlightFrame(const IconInfo& icon)
{
	if (icon.commandsID == inCommand)
		glColor4f(1.0f, 1.0f, 0.0f, 0.75f);
	else if (!peers.GetButtonPress(1).pressed && !peers.GetButtonPress(3).pressed)
		glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
	else
		glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
	glLineWidth(1.49f);
	DrawIconFrame(icon);
	// Back to the width DrawButtons set, which the faint outlines of later icons rely on.
	glLineWidth(1.0f);
}

// Selects the texture source by the first character and returns whether a texture is now bound.
// "#42" means the image of unit type 42, and names without a special prefix go to
// BindNamedTexture.
bool CGuiHandler::BindTextureString(const std::string& name)
{
	if (name.empty())
		return false;
	switch (name[0]) {
	case '#': {
		const char* begin = name.c_str() + 1;
		char* end = nullptr;
		const long id = std::strtol(begin, &end, 10);
		// Refuses a '#' without digits, ids outside the positive int range and unknown types. The
		// range test comes before the cast to int, which could otherwise change the id.
		if (end == begin || id < 1 || id > 0x7fffffff || peers.GetUnitDef(id) == nullptr)
			return false;
		return peers.BindUnitDefImage(static_cast<int>(id));
	}
	case '^':
		// Textures of the Lua environments are not bound here: the icon is drawn untextured.
	case '!':
		return false;
	default:
		return peers.BindNamedTexture(name);
	}
}

// Binds and draws in one pass, the background first and the overlay on top of it. After drawing,
// texturing stays enabled, so untextured drawing that follows must disable it.
bool CGuiHandler::DrawTexture(const IconInfo& icon, const std::string& name)
{
	const std::optional<STextureSpec> spec = ParseTextureName(name);
	if (!spec)
		return false;
	std::string overlay = spec->overlay;
	if (!BindTextureString(spec->background)) {
		if (overlay.empty() || !BindTextureString(overlay))
			return false;
		// The overlay has already taken the background's place; clearing the copy stops it from
		// being drawn a second time, inset.
		overlay.clear();
	}
	const TRectangle<float>& v = icon.visual;
	glEnable(GL_TEXTURE_2D);
	glColor4f(1.0f, 1.0f, 1.0f, textureAlpha);
	TexturedRect(v.x1, v.y1, v.x2, v.y2);
	if (overlay.empty())
		return true;
	// The background is already on the screen at this point, but false makes the caller treat the
	// icon as untextured and add a label or outline over it.
	if (!BindTextureString(overlay))
		return false;
	// The scales are margins per side, as fractions of the icon size, not the overlay's size: 0.1
	// with an icon 0.06 wide cuts 0.006 from the left and right, leaving 0.048.
	const float dx = spec->xScale * xIconSize;
	const float dy = spec->yScale * yIconSize;
	TexturedRect(v.x1 + dx, v.y1 - dy, v.x2 - dx, v.y2 + dy);
	return true;
}

// Returns false for an id that isn't positive, an unknown type or an image that can't be bound,
// and then leaves texturing off. On success texturing stays enabled.
bool CGuiHandler::DrawUnitBuildIcon(const IconInfo& icon, int unitDefID)
{
	if (unitDefID <= 0 || peers.GetUnitDef(unitDefID) == nullptr)
		return false;
	glEnable(GL_TEXTURE_2D);
	glColor4f(1.0f, 1.0f, 1.0f, textureAlpha);
	if (!peers.BindUnitDefImage(unitDefID)) {
		glDisable(GL_TEXTURE_2D);
		return false;
	}
	TexturedRect(icon.visual.x1, icon.visual.y1, icon.visual.x2, icon.visual.y2);
	return true;
}

// Indexes commands without a check, so the caller must have validated commandsID, as DrawIcon
// does. The name is left out only when a texture was drawn and onlyTexture is set.
void CGuiHandler::DrawCustomButton(const IconInfo& icon, bool highlight)
{
	const SCommandDescription& cd = commands[static_cast<size_t>(icon.commandsID)];
	const bool textured = DrawTexture(icon, cd.iconname);
	if (!textured || !cd.onlyTexture) {
		if (highlight)
			DrawHilightQuad(icon);
		DrawName(icon, cd.name, false);
	} else if (highlight) {
		DrawHilightQuad(icon);
	}
	// Corner texts are found by tag here, so their order in params doesn't matter, unlike the
	// fixed positions used for build commands.
	DrawNWtext(icon, FindCornerText("$nw$", cd.params));
	DrawSWtext(icon, FindCornerText("$sw$", cd.params));
	DrawNEtext(icon, FindCornerText("$ne$", cd.params));
	DrawSEtext(icon, FindCornerText("$se$", cd.params));
	if (!textured) {
		glColor4f(1.0f, 1.0f, 1.0f, 0.1f);
		glDisable(GL_TEXTURE_2D);
		InsetLoop(icon.visual);
	}
}

void CGuiHandler::DrawName(const IconInfo& icon, const std::string& text, bool offsetForLEDs)
{
	if (text.empty() || font == nullptr)
		return;
	const auto [px, py] = PixelSize(peers.GetViewGeometry());
	const float s = static_cast<float>(font->GetSize());
	// Reserves the bottom eighth of the icon for the option lights; the text's centre moves up by
	// half of that.
	const float lift = offsetForLEDs ? 0.125f * yIconSize : 0.0f;
	// Available width divided by the text's width at scale 1. With font size 20, text width 4 and
	// px 0.001 the text takes 0.08; 0.054 of room gives 0.675. The 0.01 floor avoids dividing by
	// zero for blank text and limits how far tiny text is enlarged. The smaller of the two scales
	// is used, so the text fits both ways.
	const float xScale = (xIconSize - 2.0f * textBorder) / std::max(s * font->GetTextWidth(text) * px, 0.01f);
	const float yScale = (yIconSize - 2.0f * textBorder - lift) / std::max(s * font->GetTextHeight(text) * py, 0.01f);
	const TRectangle<float>& v = icon.visual;
	const float4 white(1.0f, 1.0f, 1.0f, 1.0f);
	font->SetColors(&white, nullptr);
	const int options = NormScaled | FONT_CENTER | FONT_VCENTER | (dropShadows ? FONT_SHADOW : 0);
	font->glPrint((v.x1 + v.x2) * 0.5f, (v.y1 + v.y2 + lift) * 0.5f, std::min(xScale, yScale), options, text);
}

void CGuiHandler::DrawCornerText(const IconInfo& icon, const std::string& text, bool top, bool right)
{
	if (text.empty() || font == nullptr)
		return;
	const auto [px, py] = PixelSize(peers.GetViewGeometry());
	const float height = static_cast<float>(font->GetSize()) * font->GetTextHeight(text) * py;
	// A text of no height (blanks) has no size to fit the icon with.
	if (!(height > 0.0f))
		return;
	// Makes the text a fifth of the icon's height: for an icon 0.06 high the target is 0.012, so a
	// text 0.02 high at scale 1 gets 0.6. The width isn't checked, so a long text can run past the
	// icon.
	const float size = 0.2f * yIconSize / height;
	const float t = textBorder;
	const TRectangle<float>& v = icon.visual;
	const float x = right ? v.x2 - t - 0.002f : v.x1 + t + 0.002f;
	const float y = top ? v.y1 - t - 0.006f : v.y2 + t + 0.002f;
	const int options = NormScaled | (top ? FONT_TOP : 0) | (right ? FONT_RIGHT : 0);
	font->glPrint(x, y, size, options, text);
}

// The caller sets colour and line width. Texturing is switched off because this often follows a
// textured quad.
void CGuiHandler::DrawIconFrame(const IconInfo& icon)
{
	glDisable(GL_TEXTURE_2D);
	InsetLoop(icon.visual);
}

void CGuiHandler::DrawHilightQuad(const IconInfo& icon)
{
	if (icon.commandsID == inCommand)
		glColor4f(0.3f, 0.0f, 0.0f, 1.0f);
	else if (peers.GetButtonPress(1).pressed)
		glColor4f(0.2f, 0.0f, 0.0f, 1.0f);
	else
		glColor4f(0.0f, 0.0f, 0.2f, 1.0f);
	glDisable(GL_TEXTURE_2D);
	// Additive blending: the colour is added to the picture beneath, which stays visible and is
	// tinted red or blue. Normal blending is restored for the code that follows.
	glBlendFunc(GL_ONE, GL_ONE);
	FillRect(icon.visual.x1, icon.visual.y1, icon.visual.x2, icon.visual.y2);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CGuiHandler::DrawArrow(const IconInfo& icon, bool next)
{
	const TRectangle<float>& v = icon.visual;
	// Offsets are shares of the icon: the arrow keeps about a sixth of the width free on either
	// side, its head is another sixth long, and it reaches an eighth of the height above and below
	// the centre. abs is needed for the height because y1 lies above y2.
	const float w = 0.166f * std::abs(v.x2 - v.x1);
	const float h = 0.125f * std::abs(v.y2 - v.y1);
	const float yc = (v.y1 + v.y2) * 0.5f;
	glDisable(GL_TEXTURE_2D);
	// GL_POLYGON requires a convex outline, and this five-cornered shape is one; a narrower shaft
	// behind the head would break that.
	glBeginBatch(GL_POLYGON);
	if (next) {
		glVertex2f(v.x1 + w, yc - h);
		glVertex2f(v.x2 - 2.0f * w, yc - h);
		glVertex2f(v.x2 - w, yc);
		glVertex2f(v.x2 - 2.0f * w, yc + h);
		glVertex2f(v.x1 + w, yc + h);
	} else {
		glVertex2f(v.x2 - w, yc - h);
		glVertex2f(v.x1 + 2.0f * w, yc - h);
		glVertex2f(v.x1 + w, yc);
		glVertex2f(v.x1 + 2.0f * w, yc + h);
		glVertex2f(v.x2 - w, yc + h);
	}
	glEnd();
}

void CGuiHandler::DrawOptionLEDs(const IconInfo& icon)
{
	const SCommandDescription& cd = commands[static_cast<size_t>(icon.commandsID)];
	const std::vector<std::array<float, 4>> lights = GetOptionLEDColors(cd);
	// The list is empty for commands with fewer than two modes.
	if (lights.size() < 2)
		return;
	glLoadIdentity();
	glDisable(GL_TEXTURE_2D);
	const int n = static_cast<int>(lights.size());
	// Splits the width into 2n + 1 equal slots, with gaps and lights alternating and a gap at both
	// ends. Three lights in a width of 0.07 give d = 0.01 and left edges at 0.01, 0.03 and 0.05.
	const float d = xIconSize / static_cast<float>(2 * n + 1);
	const auto [px, py] = PixelSize(peers.GetViewGeometry());
	(void)px;
	const float y1 = icon.visual.y2 + textBorder + 3.0f * py;
	// The same eighth of the icon height that DrawName keeps free; change both together or the
	// label and lights may overlap.
	const float y2 = y1 + 0.125f * yIconSize;
	for (int j = 0; j < n; ++j) {
		const float x1 = icon.visual.x1 + static_cast<float>(2 * j + 1) * d;
		const float x2 = icon.visual.x1 + static_cast<float>(2 * j + 2) * d;
		const std::array<float, 4>& c = lights[static_cast<size_t>(j)];
		glColor4f(c[0], c[1], c[2], c[3]);
		FillRect(x1, y1, x2, y2);
		glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
		glBeginBatch(GL_LINE_LOOP);
		glVertex2f(x1, y1);
		glVertex2f(x2, y1);
		glVertex2f(x2, y2);
		glVertex2f(x1, y2);
		glEnd();
	}
}

// Runs between the main font's Begin and End in DrawButtons, so it must not open the font itself.
void CGuiHandler::DrawMenuName()
{
	if (menuName.empty() || iconsCount == 0 || font == nullptr)
		return;
	const float x = (buttonBox.x1 + buttonBox.x2) * 0.5f;
	const float y = buttonBox.y2 + 0.125f * yIconSize;
	if (outlineFonts) {
		font->SetColors(nullptr, nullptr);
		font->glPrint(x, y, 1.0f, NormScaled | FONT_CENTER | FONT_OUTLINE, menuName);
		return;
	}
	const auto [px, py] = PixelSize(peers.GetViewGeometry());
	(void)px;
	const float height = font->GetTextHeight(menuName) * static_cast<float>(font->GetSize()) * py;
	glDisable(GL_TEXTURE_2D);
	glColor4f(0.2f, 0.2f, 0.2f, guiAlpha);
	// The strip sits directly on top of the button frame. Its extra quarter of an icon height
	// leaves an eighth below the text, matching the offset in y, and an eighth above.
	FillRect(buttonBox.x1, buttonBox.y2, buttonBox.x2, buttonBox.y2 + height + 0.25f * yIconSize);
	font->glPrint(x, y, 1.0f, NormScaled | FONT_CENTER, menuName);
}

// Shows nothing for an empty selection. It uses smallFont with its own Begin and End, so it
// doesn't depend on the main font being present.
void CGuiHandler::DrawSelectionInfo()
{
	const SMenuSelection selection = peers.GetSelection();
	const std::string text = GetSelectionInfoText(selection.count, selection.group);
	if (text.empty() || smallFont == nullptr)
		return;
	smallFont->Begin();
	if (outlineFonts) {
		smallFont->SetColors(nullptr, nullptr);
		smallFont->glPrint(xSelectionPos, ySelectionPos, 1.0f, FONT_NORM | FONT_OUTLINE, text);
		smallFont->End();
		return;
	}
	const auto [px, py] = PixelSize(peers.GetViewGeometry());
	const float s = static_cast<float>(smallFont->GetSize());
	float descender = 0.0f;
	const float w = s * smallFont->GetTextWidth(text) * px;
	const float h = s * smallFont->GetTextHeight(text, &descender) * py;
	const float d = s * descender * py;
	const float b = frameBorder;
	glDisable(GL_TEXTURE_2D);
	glColor4f(0.2f, 0.2f, 0.2f, guiAlpha);
	// Subtracting a negative descender makes the box taller, and the same shift raises the
	// baseline below, so letters that hang under the line stay inside the box.
	FillRect(xSelectionPos - b, ySelectionPos - b, xSelectionPos + b + w, ySelectionPos + b + h - d);
	const float4 ink(1.0f, 1.0f, 1.0f, 0.8f);
	smallFont->SetColors(&ink, nullptr);
	smallFont->glPrint(xSelectionPos, ySelectionPos - d, 1.0f, FONT_NORM | FONT_BASELINE, text);
	smallFont->End();
}

// Draws the slider while the armed command is of type NUMBER. The marker follows the pointer,
// while the printed number comes from GetNumberInput.
void CGuiHandler::DrawNumberInput()
{
	if (!IsValidIndex(inCommand))
		return;
	const SCommandDescription& cd = commands[static_cast<size_t>(inCommand)];
	if (cd.type != SCommandDescription::NUMBER)
		return;
	const float value = GetNumberInput(cd);
	glDisable(GL_TEXTURE_2D);
	const SReceiverViewGeometry view = peers.GetViewGeometry();
	const float width = static_cast<float>(std::max(view.sizeX, 1));
	// Clamped to the ends of the track: at a view width of 1920, x = 960 gives 0.5 and x = 100
	// gives 0.25. The minimum width of 1 avoids dividing by zero without a view.
	const float x = std::clamp(static_cast<float>(peers.GetPointerRay().x) / width, 0.25f, 0.75f);
	glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
	FillRect(0.235f, 0.45f, 0.25f, 0.55f);
	FillRect(0.75f, 0.45f, 0.765f, 0.55f);
	glColor4f(0.0f, 0.0f, 1.0f, 0.8f);
	FillRect(0.25f, 0.49f, 0.75f, 0.51f);
	glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
	// Two triangles whose tips meet on the track's centre line at y = 0.5, pointing at the chosen
	// position from above and below.
	glBeginBatch(GL_TRIANGLES);
	glVertex2f(x + 0.015f, 0.55f);
	glVertex2f(x - 0.015f, 0.55f);
	glVertex2f(x, 0.5f);
	glVertex2f(x - 0.015f, 0.45f);
	glVertex2f(x + 0.015f, 0.45f);
	glVertex2f(x, 0.5f);
	glEnd();
	if (font == nullptr)
		return;
	const float4 ink(1.0f, 1.0f, 1.0f, 0.9f);
	font->Begin();
	font->SetColors(&ink, nullptr);
	// The cast drops the fraction, so 7.9 is shown as 7.
	font->glPrint(x, 0.56f, 2.0f, NormScaled | FONT_CENTER, std::to_string(static_cast<int>(value)));
	font->End();
}
