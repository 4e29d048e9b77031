/*
 * Loads an SVG document from a file or inline markup, rasterises it at the element's size and
 * draws it on a tinted quad. Changes only set dirty flags; the work happens later, with the source
 * loaded when layout asks for the intrinsic size, and the quad and texture renewed in OnRender.
 * The quad comes before the texture because it sets the size the texture uses. The texture's
 * callback holds a raw pointer to the parsed document, so the texture must be dropped or replaced
 * before that document is freed.
 */
#include "Interface/UIDocs/SVGElement.h"

#include "Rendering/GL/myGL.h"
#include "lib/uidoc/ComputedValues.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/Factory.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/MeshUtilities.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>
#include <utility>

namespace RmlGui {
namespace {
	// Folds image-color and opacity into one premultiplied vertex colour, to match the
	// premultiplied texture. Alpha 128 at opacity 0.5 gives 64, and a red of 255 then becomes 255
	// * 64 / 255 = 64.
	Rml::ColourbPremultiplied SVGImageColour(const Rml::ComputedValues& computed)
	{
		const Rml::Colourb c = computed.imageColor;
		const float alpha = static_cast<float>(c.alpha) * computed.opacity;
		const auto channel = [alpha](Rml::byte v) {
			return static_cast<Rml::byte>(static_cast<float>(v) * alpha / 255.0f);
		};
		return {channel(c.red), channel(c.green), channel(c.blue), static_cast<Rml::byte>(alpha)};
	}

	int MaxTextureSize()
	{
		GLint size = 0;
		if (GL::fn.GetIntegerv != nullptr)
			glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
		// Without an answer (no context) a size every GL 3.3 driver must take.
		return size > 0 ? size : 1024;
	}
} // namespace

ElementSVG::ElementSVG(const Rml::String& tag) : Rml::Element(tag) {}

ElementSVG::~ElementSVG()
{
	// The texture's callback refers to the document, so it goes first.
	texture.Release();
	geometry.Release(Rml::Geometry::ReleaseMode::ClearMesh);
	svg_document.reset();
}

bool ElementSVG::LoadSource()
{
	// Cleared before anything can fail, so a bad source is tried and logged once rather than at
	// every layout, until "src" changes again.
	source_dirty = false;
	texture_dirty = true;
	intrinsic_dimensions = Rml::Vector2f(0.0f, 0.0f);
	// Dropped ahead of the document, because the old callback still points into it.
	texture = Rml::CallbackTexture();
	svg_document.reset();

	const Rml::String source = GetAttribute<Rml::String>("src", "");
	if (source.empty())
		return false;

	Rml::String data;
	Rml::String path = source;
	// A first character of '<' marks inline markup; anything else, even markup after a leading
	// space, is taken as a path.
	if (source.front() == '<') {
		data = source;
	} else {
		if (const Rml::ElementDocument* document = GetOwnerDocument()) {
			Rml::String url = document->GetSourceURL();
			// Document URLs may carry '|' in place of the drive colon; it is turned back before
			// the paths are joined.
			std::replace(url.begin(), url.end(), '|', ':');
			Rml::String joined;
			Rml::GetSystemInterface()->JoinPath(joined, url, source);
			path = joined;
		}
		Rml::FileInterface* files = Rml::GetFileInterface();
		if (path.empty() || files == nullptr || !files->LoadFile(path, data)) {
			Rml::Log::Message(Rml::Log::LT_WARNING, "Could not load SVG file %s", path.c_str());
			return false;
		}
	}

	svg_document = SVG::LoadSVGFromData(data);
	if (svg_document == nullptr) {
		Rml::Log::Message(Rml::Log::LT_WARNING, "Could not load SVG data from file %s", path.c_str());
		return false;
	}
	// Each side is at least 1, so a document that gives no size still has a usable shape and the
	// ratio below never divides by zero on its account.
	intrinsic_dimensions = Rml::Vector2f(static_cast<float>(std::max(svg_document->Width(), 1.0)),
	                                     static_cast<float>(std::max(svg_document->Height(), 1.0)));
	return true;
}

bool ElementSVG::GetIntrinsicDimensions(Rml::Vector2f& dimensions, float& ratio)
{
	// This is the only place that loads the source, which is why a new "src" has to dirty the
	// layout.
	if (source_dirty)
		LoadSource();
	dimensions = intrinsic_dimensions;
	if (HasAttribute("width"))
		dimensions.x = GetAttribute<float>("width", -1.0f);
	if (HasAttribute("height"))
		dimensions.y = GetAttribute<float>("height", -1.0f);
	// Worked out after the attributes have replaced the document's own sides: a 200 x 100 document
	// with width="50" gives 50 / 100 = 0.5. With no positive height the caller's ratio is left as
	// it was.
	if (dimensions.y > 0.0f)
		ratio = dimensions.x / dimensions.y;
	return true;
}

void ElementSVG::GenerateGeometry()
{
	++geometryBuilds;
	const Rml::ColourbPremultiplied colour = SVGImageColour(GetComputedValues());
	// Rounded to whole pixels so that quad and raster agree: a box of 100.4 x 50.6 becomes 100 x
	// 51.
	const Rml::Vector2f size = Rml::Math::Round(GetRenderBox(Rml::BoxArea::Content).GetFillSize());
	render_dimensions = Rml::Vector2i(static_cast<int>(size.x), static_cast<int>(size.y));

	// Takes the old mesh back so its buffers can be refilled. The quad starts at the origin;
	// OnRender supplies the position, so moving the element needs no rebuild.
	Rml::Mesh mesh = geometry.Release();
	mesh.vertices.clear();
	mesh.indices.clear();
	Rml::MeshUtilities::GenerateQuad(mesh, Rml::Vector2f(0.0f, 0.0f), size, colour);
	if (Rml::RenderManager* manager = GetRenderManager())
		geometry = manager->MakeGeometry(std::move(mesh));
	geometry_dirty = false;
}

void ElementSVG::UpdateTexture()
{
	if (svg_document == nullptr || !texture_dirty)
		return;
	Rml::RenderManager* manager = GetRenderManager();
	// The dirty flag stays set here, so a later frame tries again once there is a render manager.
	if (manager == nullptr)
		return;
	const SVG::ISVGImage* document = svg_document.get();
	const Rml::Vector2i size = SVG::ClampRasterSize(render_dimensions, MaxTextureSize());
	int* counter = &rasterisations;
	// Runs when the library needs the pixels, which can be after this method has returned. The
	// size is therefore captured by value, while the document and counter pointers rely on the
	// element outliving the texture.
	texture = manager->MakeCallbackTexture([document, size, counter](const Rml::CallbackTextureInterface& out) {
		if (size.x <= 0 || size.y <= 0)
			return false;
		++*counter;
		SVG::Bitmap bitmap = document->Render(size.x, size.y);
		if (bitmap.Empty())
			return false;
		// Blue, green, red, alpha to red, green, blue, alpha; still premultiplied.
		for (std::size_t i = 0; i + 3 < bitmap.bgra.size(); i += 4)
			std::swap(bitmap.bgra[i], bitmap.bgra[i + 2]);
		return out.GenerateTexture(bitmap.bgra, Rml::Vector2i(bitmap.width, bitmap.height));
	});
	texture_dirty = false;
}

void ElementSVG::OnRender()
{
	if (svg_document == nullptr)
		return;
	if (geometry_dirty)
		GenerateGeometry();
	UpdateTexture();
	geometry.Render(GetAbsoluteOffset(Rml::BoxArea::Content), texture);
}

void ElementSVG::OnResize()
{
	// The quad carries the size in its vertices and the raster was made for the old size, so both
	// are renewed.
	geometry_dirty = true;
	texture_dirty = true;
}

void ElementSVG::OnAttributeChange(const Rml::ElementAttributes& changed_attributes)
{
	Rml::Element::OnAttributeChange(changed_attributes);
	if (changed_attributes.count("src") != 0) {
		source_dirty = true;
		DirtyLayout();
	}
	if (changed_attributes.count("width") != 0 || changed_attributes.count("height") != 0)
		DirtyLayout();
}

void ElementSVG::OnPropertyChange(const Rml::PropertyIdSet& changed_properties)
{
	Rml::Element::OnPropertyChange(changed_properties);
	// Both properties live only in the vertex colours, so a fade rebuilds the quad and keeps the
	// costly raster.
	if (changed_properties.Contains(Rml::PropertyId::ImageColor) ||
	    changed_properties.Contains(Rml::PropertyId::Opacity))
		geometry_dirty = true;
}

namespace SVG {
	DynamicSVGPlugin::~DynamicSVGPlugin()
	{
		// Unregisters only its own instancer, leaving one that someone else registered under "svg"
		// since then in place.
		if (instancer != nullptr && Rml::Factory::GetElementInstancer("svg") == instancer.get())
			Rml::Factory::RegisterElementInstancer("svg", nullptr);
	}

	void DynamicSVGPlugin::OnInitialise()
	{
		// On a repeated initialisation the assignment below frees the old instancer, so the
		// factory must let go of it first.
		if (instancer != nullptr && Rml::Factory::GetElementInstancer("svg") == instancer.get())
			Rml::Factory::RegisterElementInstancer("svg", nullptr);
		instancer = std::make_unique<Rml::ElementInstancerGeneric<ElementSVG>>();
		Rml::Factory::RegisterElementInstancer("svg", instancer.get());
		Rml::Log::Message(Rml::Log::LT_INFO, "SVG plugin initialised.");
	}

	void DynamicSVGPlugin::OnShutdown()
	{
		// Needs the object to come from new, as in Initialise. The pointer returned there is dead
		// after this call.
		delete this;
	}

	DynamicSVGPlugin* Initialise()
	{
		auto* plugin = new DynamicSVGPlugin();
		Rml::RegisterPlugin(plugin);
		return plugin;
	}

	Rml::Vector2i ClampRasterSize(Rml::Vector2i size, int maxTextureSize)
	{
		if (size.x <= 0 || size.y <= 0)
			return {0, 0};
		// Each side is limited by itself: 3000 x 500 with a limit of 2048 gives 2048 x 500. The
		// quad keeps the full size, so the texture is stretched back over it.
		return {std::min(size.x, maxTextureSize), std::min(size.y, maxTextureSize)};
	}
} // namespace SVG
} // namespace RmlGui
