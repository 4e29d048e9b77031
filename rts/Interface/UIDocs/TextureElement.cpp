/*
 * Shows a named texture as a textured mesh that is rebuilt when its inputs change. Attribute and
 * pixel ratio changes mark the texture stale or request a new layout; the layout then asks for the
 * intrinsic size, which loads a stale texture first. Loading or a new rect marks the mesh stale
 * for the next render, while resizes and certain style changes rebuild it at once. Rendering
 * itself never loads a texture, so a change of source depends on the layout request that goes with
 * it.
 */
#include "Interface/UIDocs/TextureElement.h"

#include "Rendering/GL/myGL.h"
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "lib/uidoc/ComputedValues.h"
#include "lib/uidoc/ElementUtilities.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/MeshUtilities.h"
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>
#include <cstdlib>

namespace RmlGui {
namespace {
	// Shared by all elements and empty until set, which LoadTexture checks before calling it.
	// Replacing it does not reload textures already loaded.
	TextureNameParser textureNameParser;

	// The properties whose values are baked into the mesh: colour and opacity into the vertex
	// colours, border widths and radii into the outline. A new style input of GenerateGeometry
	// must be added here, or its changes will not trigger a rebuild.
	const Rml::PropertyIdSet& CheckedProperties()
	{
		static const Rml::PropertyIdSet set = [] {
			Rml::PropertyIdSet s;
			for (Rml::PropertyId id :
			     {Rml::PropertyId::BorderTopWidth, Rml::PropertyId::BorderRightWidth,
			      Rml::PropertyId::BorderBottomWidth, Rml::PropertyId::BorderLeftWidth,
			      Rml::PropertyId::BorderTopLeftRadius, Rml::PropertyId::BorderTopRightRadius,
			      Rml::PropertyId::BorderBottomRightRadius, Rml::PropertyId::BorderBottomLeftRadius,
			      Rml::PropertyId::ImageColor, Rml::PropertyId::Opacity})
				s.Insert(id);
			return s;
		}();
		return set;
	}

	// Scales the colour by its alpha and the opacity. With channel 200, alpha 255 and opacity 0.5,
	// alpha becomes 127.5, the channel 200 * 127.5 / 255 = 100, and the stored alpha is cut to
	// 127.
	Rml::ColourbPremultiplied ImageColour(const Rml::ComputedValues& computed)
	{
		const Rml::Colourb c = computed.imageColor;
		const float alpha = static_cast<float>(c.alpha) * computed.opacity;
		const auto channel = [alpha](Rml::byte v) {
			return static_cast<Rml::byte>(static_cast<float>(v) * alpha / 255.0f);
		};
		return {channel(c.red), channel(c.green), channel(c.blue), static_cast<Rml::byte>(alpha)};
	}
} // namespace

void SetTextureNameParser(TextureNameParser parser)
{
	textureNameParser = std::move(parser);
}

ElementLuaTexture::ElementLuaTexture(const Rml::String& tag) : Rml::Element(tag) {}

ElementLuaTexture::~ElementLuaTexture()
{
	// The handle belongs to the renderer, which is only asked to release it while the library is
	// initialized.
	if (geometry != 0 && RmlInitialized())
		GetRenderInterface()->ReleaseGeometry(geometry);
}

bool ElementLuaTexture::LoadTexture()
{
	// Cleared before the attempt, so a name that fails is not looked up again until something
	// marks the texture stale.
	texture_dirty = false;
	geometry_dirty = true;
	dimensions_scale = Rml::ElementUtilities::GetDensityIndependentPixelRatio(this);
	const Rml::String source = GetAttribute<Rml::String>("src", "");
	if (source.empty())
		rect_source = 0;
	texture = LuaTextureRef{};
	// Names are looked up in a Lua state; without one (no LuaUI) nothing can be named,
	// except by an image, whose files and build pictures need no state.
	lua_State* L = GetLuaState();
	const bool named = L != nullptr || GetTagName() == "img";
	texture_loaded = (named && textureNameParser) ? textureNameParser(L, texture, source) : false;
	// Drops whatever a failed parse left behind, so the size reads 0 x 0 and the texture id 0.
	if (!texture_loaded)
		texture = LuaTextureRef{};
	return texture_loaded;
}

// Turns "x y width height" into two corners: "10 20 30 40" is stored as 10, 20, 40, 60. Only the
// number of parts is checked; atof reads a part that is not a number as 0. A missing or malformed
// value selects the whole texture again.
void ElementLuaTexture::UpdateRect()
{
	const Rml::String value = GetAttribute<Rml::String>("rect", "");
	bool valid = false;
	if (!value.empty()) {
		Rml::StringList parts;
		Rml::StringUtilities::ExpandString(parts, value, ' ');
		if (parts.size() == 4) {
			const float x = static_cast<float>(std::atof(parts[0].c_str()));
			const float y = static_cast<float>(std::atof(parts[1].c_str()));
			const float w = static_cast<float>(std::atof(parts[2].c_str()));
			const float h = static_cast<float>(std::atof(parts[3].c_str()));
			rect[0] = x;
			rect[1] = y;
			rect[2] = x + w;
			rect[3] = y + h;
			rect_source = 1;
			valid = true;
		} else {
			Rml::Log::Message(Rml::Log::LT_WARNING,
			                  "Element '%s' has an invalid 'rect' attribute; rect requires 4 space-separated values, "
			                  "found %zu.",
			                  GetAddress().c_str(), parts.size());
		}
	}
	if (!valid) {
		std::fill(std::begin(rect), std::end(rect), 0.0f);
		rect_source = 0;
	}
	geometry_dirty = true;
}

bool ElementLuaTexture::GetIntrinsicDimensions(Rml::Vector2f& out_dimensions, float& ratio)
{
	if (texture_dirty)
		LoadTexture();
	const Rml::Vector2i size = GetTextureDimensions();
	// Each side is chosen on its own: the attribute first, then the rect, then the texture. A 200
	// x 100 texture with only width 50 set gives 50 x 100 before scaling, a ratio of 0.5.
	const auto side = [&](const char* attribute, float fromRect, int fromTexture) {
		if (HasAttribute(attribute))
			return GetAttribute<float>(attribute, -1.0f);
		return rect_source == 1 ? fromRect : static_cast<float>(fromTexture);
	};
	const float width = side("width", rect[2] - rect[0], size.x);
	const float height = side("height", rect[3] - rect[1], size.y);
	dimensions = Rml::Vector2f(width * dimensions_scale, height * dimensions_scale);
	out_dimensions = dimensions;
	// A 0 x 0 texture (nothing named) has no shape; a NaN ratio would poison the layout.
	if (dimensions.y != 0.0f)
		ratio = dimensions.x / dimensions.y;
	return true;
}

// Callers check RmlInitialized first, as the renderer is used here without a test. The old mesh is
// released before its handle is overwritten, since nothing else holds it.
void ElementLuaTexture::GenerateGeometry()
{
	RenderInterface_GL3_Quenor* renderer = GetRenderInterface();
	if (geometry != 0) {
		renderer->ReleaseGeometry(geometry);
		geometry = 0;
	}
	++geometryBuilds;

	uv0 = Rml::Vector2f(0.0f, 0.0f);
	uv1 = Rml::Vector2f(1.0f, 1.0f);
	if (rect_source == 1) {
		const Rml::Vector2i size = GetTextureDimensions();
		// At least 1, so that a rect set while no texture is loaded does not divide by zero. For a
		// 100 x 200 texture the corners 10, 20, 40, 60 become (0.1, 0.1) and (0.4, 0.3).
		const float w = static_cast<float>(std::max(size.x, 1));
		const float h = static_cast<float>(std::max(size.y, 1));
		uv0 = Rml::Vector2f(rect[0] / w, rect[1] / h);
		uv1 = Rml::Vector2f(rect[2] / w, rect[3] / h);
	}

	const Rml::ComputedValues& computed = GetComputedValues();
	const Rml::ColourbPremultiplied colour = ImageColour(computed);
	const Rml::RenderBox box = GetRenderBox(Rml::BoxArea::Content);
	const Rml::Vector2f size = Rml::Math::Round(box.GetFillSize());

	Rml::Mesh mesh;
	const float* radius = computed.borderRadius;
	if (radius[0] > 0.0f || radius[1] > 0.0f || radius[2] > 0.0f || radius[3] > 0.0f) {
		const Rml::ColourbPremultiplied transparent[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
		Rml::MeshUtilities::GenerateBackgroundBorder(mesh, box, colour, transparent);
		// The background mesh is given no texture coordinates here, so they are interpolated from
		// each vertex's place in the box. At x = 50 of 200, with u running from 0.1 to 0.4, u is
		// 0.75 * 0.1 + 0.25 * 0.4 = 0.175.
		for (Rml::Vertex& vertex : mesh.vertices) {
			const float fx = size.x > 0.0f ? vertex.position.x / size.x : 0.0f;
			const float fy = size.y > 0.0f ? vertex.position.y / size.y : 0.0f;
			vertex.tex_coord = Rml::Vector2f((1.0f - fx) * uv0.x + fx * uv1.x, (1.0f - fy) * uv0.y + fy * uv1.y);
		}
	} else {
		Rml::MeshUtilities::GenerateQuad(mesh, Rml::Vector2f(0.0f, 0.0f), size, colour, uv0, uv1);
	}
	geometry = renderer->CompileGeometry(mesh.vertices, mesh.indices);
	geometry_dirty = false;
}

void ElementLuaTexture::OnRender()
{
	if (!RmlInitialized())
		return;
	if (geometry_dirty)
		GenerateGeometry();
	// Nothing to show for a name that did not parse: drawing texture 0 would be a black box.
	if (!texture_loaded || texture.textureID == 0)
		return;
	// Bound before the draw call, because the flag passed below tells the renderer to texture
	// without binding anything itself.
	glBindTexture(GL_TEXTURE_2D, texture.textureID);
	const Rml::Vector2f offset = Rml::Math::Round(GetAbsoluteOffset(Rml::BoxArea::Content));
	GetRenderInterface()->RenderGeometry(geometry, offset, RenderInterface_GL3_Quenor::TextureEnableWithoutBinding);
}

void ElementLuaTexture::OnResize()
{
	if (RmlInitialized())
		GenerateGeometry();
}

void ElementLuaTexture::OnDpRatioChange()
{
	// The texture is marked stale because LoadTexture is also where dimensions_scale is read
	// again.
	texture_dirty = true;
	DirtyLayout();
}

void ElementLuaTexture::OnAttributeChange(const Rml::ElementAttributes& changed_attributes)
{
	Rml::Element::OnAttributeChange(changed_attributes);
	if (changed_attributes.count("src") != 0) {
		texture_dirty = true;
		DirtyLayout();
	}
	if (changed_attributes.count("width") != 0 || changed_attributes.count("height") != 0)
		DirtyLayout();
	if (changed_attributes.count("rect") != 0) {
		// Updated at once, so the layout requested next already measures the new rect.
		UpdateRect();
		DirtyLayout();
	}
}

void ElementLuaTexture::OnPropertyChange(const Rml::PropertyIdSet& changed_properties)
{
	Rml::Element::OnPropertyChange(changed_properties);
	if (!(changed_properties & CheckedProperties()).Empty() && RmlInitialized())
		GenerateGeometry();
}

void ElementLuaTexture::OnChildAdd(Rml::Element* child)
{
	Rml::Element::OnChildAdd(child);
	// Acts only when the added element is this one, not a child of it, and loads the texture once
	// there is a context.
	if (child == this && texture_dirty && GetContext() != nullptr)
		LoadTexture();
}
} // namespace RmlGui
