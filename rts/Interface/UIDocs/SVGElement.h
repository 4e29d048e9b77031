// The "svg" element of documents: an SVG file next to the document, or markup
// written into "src" itself, rasterised at the element's size and drawn as a
// texture. The plugin registers its maker; the document library owns both.
// Main thread only. Unsynced.
#pragma once

#include "Interface/UIDocs/SVGImage.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementInstancer.h"
#include "lib/uidoc/Plugin.h"
#include "lib/uidoc/RenderManager.h"

#include <memory>

namespace RmlGui {
class ElementSVG : public Rml::Element {
public:
	explicit ElementSVG(const Rml::String& tag);
	~ElementSVG() override;

	bool GetIntrinsicDimensions(Rml::Vector2f& dimensions, float& ratio) override;

	// Read by tests.
	Rml::Vector2i GetRenderDimensions() const { return render_dimensions; }
	int GetRasterisations() const { return rasterisations; }
	int GetGeometryBuilds() const { return geometryBuilds; }
	bool HasDocument() const { return svg_document != nullptr; }

protected:
	void OnRender() override;
	void OnResize() override;
	void OnAttributeChange(const Rml::ElementAttributes& changed_attributes) override;
	void OnPropertyChange(const Rml::PropertyIdSet& changed_properties) override;

private:
	bool LoadSource();
	void GenerateGeometry();
	void UpdateTexture();

	bool source_dirty = false;
	bool geometry_dirty = false;
	bool texture_dirty = false;
	Rml::CallbackTexture texture;
	Rml::Vector2f intrinsic_dimensions;
	Rml::Vector2i render_dimensions;
	Rml::Geometry geometry;
	std::unique_ptr<SVG::ISVGImage> svg_document;
	int rasterisations = 0;
	int geometryBuilds = 0;
};

namespace SVG {
	class DynamicSVGPlugin : public Rml::Plugin {
	public:
		~DynamicSVGPlugin() override;
		int GetEventClasses() override { return EVT_BASIC; }
		void OnInitialise() override;
		void OnShutdown() override;

	private:
		std::unique_ptr<Rml::ElementInstancerGeneric<ElementSVG>> instancer;
	};

	/// Creates and registers the plugin; the library owns it from then on.
	DynamicSVGPlugin* Initialise();

	/// The size an element is rasterised at: the largest texture GL takes, and
	/// nothing for an empty side.
	Rml::Vector2i ClampRasterSize(Rml::Vector2i size, int maxTextureSize);
} // namespace SVG
} // namespace RmlGui
