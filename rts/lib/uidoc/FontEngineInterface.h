// The font engine interface: faces, their metrics, string widths with
// kerning, and text meshes over a glyph atlas that reaches the render
// interface through GenerateTexture. The library uses the host's engine when
// one is set, else its own over FreeType and the file interface. The host
// keeps ownership of its engine. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/RenderManager.h"

namespace Rml {
struct FontMetrics {
	/// Pixels; ascent above and descent below the baseline, both positive.
	float size = 0.0f;
	float ascent = 0.0f;
	float descent = 0.0f;
	float lineSpacing = 0.0f;
	float xHeight = 0.0f;
};

struct TexturedMesh {
	Mesh mesh;
	Texture texture;
};
using TexturedMeshList = std::vector<TexturedMesh>;

class FontEngineInterface {
public:
	virtual ~FontEngineInterface();
	/// A face from a file read through the file interface. `weight` Auto takes the face's own.
	virtual bool LoadFontFace(const String& file_name, int face_index, bool fallback_face, Style::FontWeight weight) = 0;
	/// A face from bytes; an empty family takes the face's own name.
	virtual bool LoadFontFace(Span<const byte> data, int face_index, const String& family, Style::FontStyle style,
							  Style::FontWeight weight, bool fallback_face) = 0;
	/// The face of that family nearest the style and weight, at a pixel size; a fallback
	/// face when the family is unknown; 0 when there is none.
	virtual FontFaceHandle GetFontFaceHandle(const String& family, Style::FontStyle style, Style::FontWeight weight,
											 int size) = 0;
	virtual const FontMetrics& GetFontMetrics(FontFaceHandle handle) = 0;
	/// The advance of the text in pixels, kerned, and against `prior_character` when given.
	virtual float GetStringWidth(FontFaceHandle handle, const String& text, Character prior_character = 0) = 0;
	/// Appends the text's meshes with the baseline's left end at `position`.
	virtual void GenerateString(RenderManager& render_manager, FontFaceHandle handle, const String& text,
								Vector2f position, ColourbPremultiplied colour, TexturedMeshList& out) = 0;
	/// Changes whenever text of the face must be generated anew (its atlas grew).
	virtual int GetVersion(FontFaceHandle handle) = 0;
	/// Drops the textures made for render managers (their contexts are going).
	virtual void ReleaseFontResources() = 0;
};

/// The library's own engine (FreeType over the file interface); Initialise makes it
/// the engine in use unless the host set one.
UniquePtr<FontEngineInterface> CreateDefaultFontEngine();
} // namespace Rml
