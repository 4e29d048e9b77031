// What an element has compiled to draw itself: background and border,
// decorators with their shaders and textures, box shadows, filters, text
// meshes, and the shapes its clips and shadows need. Rebuilt when the element's
// paint is dirty or its size or effective opacity changed; every resource goes
// back to the render manager when it is rebuilt or dropped. Owned by its
// element; main thread only; unsynced.
#pragma once

#include "lib/uidoc/RenderManager.h"

namespace Rml {
class Element;
class ElementText;

struct ElementPaint {
	struct Decoration {
		Geometry geometry;
		CompiledShader shader;
		Texture texture;
	};
	struct Shadow {
		Geometry geometry;
		/// Where the shadow's geometry is drawn, relative to the border area's top-left
		/// (an inset one: to the padding area's).
		Vector2f offset;
		CompiledFilter blur;
		bool inset = false;
	};
	struct TextMesh {
		Geometry geometry;
		Texture texture;
	};

	bool dirty = true;
	Vector2f builtSize;
	float builtOpacity = -1.0f;
	int builtFontVersion = -1;

	Geometry backgroundBorder;
	std::vector<Decoration> decorations;
	std::vector<Decoration> maskDecorations;
	std::vector<Shadow> shadows;
	/// The border area's shape (outer shadows are clipped outside it).
	Geometry borderShape;
	/// The padding area's shape (rounded or transformed overflow clips, inset shadows).
	Geometry paddingShape;
	std::vector<CompiledFilter> filters;
	std::vector<CompiledFilter> backdropFilters;
	std::vector<TextMesh> text;

	/// Brings the paint up to date for the element's current box and opacity.
	void Update(Element& element, RenderManager& manager, float opacity);
	/// The font version the text was built with, to see when glyphs moved.
	static int CurrentFontVersion(ElementText& text);
};
} // namespace Rml
