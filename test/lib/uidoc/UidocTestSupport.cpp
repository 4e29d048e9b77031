/*
 * Records what the library asks of its host and turns handle mistakes into test failures. Each
 * render call is appended to one list in call order, while a separate map tracks the resources
 * still alive, so tests can ask both what was drawn and what was left behind. The fixture installs
 * the doubles, starts the library, loads a font and opens a context. A test then loads a document,
 * drives it with updates or frames, and reads the recordings. Teardown shuts the library down
 * before it judges the handles.
 */
#include "UidocTestSupport.h"

#include <fstream>
#include <sstream>

namespace uidoctest {
// Returns the number of translations made, 0 or 1. Text without an entry is passed through
// unchanged.
int TestSystemInterface::TranslateString(std::string& out, const std::string& in)
{
	const auto it = translations.find(in);
	out = it == translations.end() ? in : it->second;
	return it == translations.end() ? 0 : 1;
}

std::vector<std::string> TestSystemInterface::LinesAtLeast(Rml::Log::Type type) const
{
	std::vector<std::string> out;
	// A lower type value is more severe, so "at least" is written as t <= type. LT_ALWAYS and
	// LT_ASSERT lines are left out at whatever level is asked for.
	for (const auto& [t, m] : logs)
		if (t != Rml::Log::LT_ALWAYS && t <= type && t != Rml::Log::LT_ASSERT)
			out.push_back(m);
	return out;
}

// One counter serves all resource kinds and handles are not reused, so a stale handle cannot match
// a newer resource. It starts at 100, which leaves 0 free to mean failure.
uintptr_t RecordingRenderInterface::Make(const std::string& kind)
{
	const uintptr_t h = nextHandle++;
	live[h] = kind;
	return h;
}

void RecordingRenderInterface::Release(uintptr_t handle, const std::string& kind)
{
	const auto it = live.find(handle);
	// A release must name the kind the handle was made as. If 101 was made as a texture, releasing
	// it as geometry notes "geometry 101" and leaves 101 live, so it also counts as a leak unless
	// it is released properly later.
	if (it == live.end() || it->second != kind) {
		badReleases.push_back(kind + " " + std::to_string(handle));
		return;
	}
	live.erase(it);
}

Rml::CompiledGeometryHandle RecordingRenderInterface::CompileGeometry(Rml::Span<const Rml::Vertex> vertices,
																	  Rml::Span<const int> indices)
{
	RenderCall c{"CompileGeometry"};
	c.handle = Make("geometry");
	c.vertices = vertices.size();
	// Valid indices run from 0 to the vertex count less one. The sign is tested before the cast,
	// since a negative int would turn into a huge size_t.
	for (int i : indices)
		EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < vertices.size()) << "index " << i << " past the vertices";
	calls.push_back(c);
	return c.handle;
}

void RecordingRenderInterface::RenderGeometry(Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
											  Rml::TextureHandle texture)
{
	RenderCall c{"RenderGeometry"};
	c.handle = geometry;
	c.translation = translation;
	c.texture = texture;
	EXPECT_TRUE(live.count(geometry)) << "drawing geometry " << geometry << " that is not live";
	calls.push_back(c);
}

void RecordingRenderInterface::ReleaseGeometry(Rml::CompiledGeometryHandle geometry)
{
	// The call is logged before the handle is checked, so a bad release still shows in the
	// sequence.
	calls.push_back({"ReleaseGeometry", geometry});
	Release(geometry, "geometry");
}

Rml::TextureHandle RecordingRenderInterface::LoadTexture(Rml::Vector2i& dimensions, const std::string& source)
{
	RenderCall c{"LoadTexture"};
	c.text = source;
	// Loading succeeds only for sources a test has entered in textureSizes. For others the handle
	// stays 0 and dimensions is left untouched, but the attempt is still recorded.
	const auto it = textureSizes.find(source);
	if (it != textureSizes.end()) {
		dimensions = it->second;
		c.handle = Make("texture");
	}
	calls.push_back(c);
	return c.handle;
}

Rml::TextureHandle RecordingRenderInterface::GenerateTexture(Rml::Span<const Rml::byte> source, Rml::Vector2i dimensions)
{
	RenderCall c{"GenerateTexture"};
	c.handle = Make("texture");
	c.rect = {{0, 0}, dimensions};
	// Pixels take four bytes each, so a 2 by 3 texture must arrive with 24. The casts come first
	// so that the product is not computed in int.
	EXPECT_EQ(source.size(), size_t(dimensions.x) * size_t(dimensions.y) * 4);
	calls.push_back(c);
	return c.handle;
}

void RecordingRenderInterface::ReleaseTexture(Rml::TextureHandle texture)
{
	calls.push_back({"ReleaseTexture", texture});
	Release(texture, "texture");
}

void RecordingRenderInterface::EnableScissorRegion(bool enable)
{
	RenderCall c{"EnableScissorRegion"};
	c.flag = enable;
	calls.push_back(c);
}

void RecordingRenderInterface::SetScissorRegion(Rml::Rectanglei region)
{
	RenderCall c{"SetScissorRegion"};
	c.rect = region;
	calls.push_back(c);
}

void RecordingRenderInterface::EnableClipMask(bool enable)
{
	RenderCall c{"EnableClipMask"};
	c.flag = enable;
	calls.push_back(c);
}

void RecordingRenderInterface::RenderToClipMask(Rml::ClipMaskOperation operation, Rml::CompiledGeometryHandle geometry,
												Rml::Vector2f translation)
{
	RenderCall c{"RenderToClipMask"};
	c.operation = static_cast<int>(operation);
	c.handle = geometry;
	c.translation = translation;
	EXPECT_TRUE(live.count(geometry)) << "clip mask from geometry that is not live";
	calls.push_back(c);
}

void RecordingRenderInterface::SetTransform(const Rml::Matrix4f* transform)
{
	RenderCall c{"SetTransform"};
	// Only whether a matrix was given is kept; false stands for a call with null.
	c.flag = transform != nullptr;
	calls.push_back(c);
}

Rml::LayerHandle RecordingRenderInterface::PushLayer()
{
	RenderCall c{"PushLayer"};
	// Layer numbers follow stack depth rather than being unique: two pushes give 1 and 2, and
	// after one pop the next push gives 2 again. Layers are not in the live map, so an unpopped
	// one is not counted as a leak.
	c.handle = nextLayer++;
	calls.push_back(c);
	return c.handle;
}

void RecordingRenderInterface::CompositeLayers(Rml::LayerHandle source, Rml::LayerHandle destination, Rml::BlendMode mode,
											   Rml::Span<const Rml::CompiledFilterHandle> filters)
{
	RenderCall c{"CompositeLayers"};
	c.handle = source;
	// The record has no field of its own for the destination layer or the blend mode, so they are
	// read back from texture and operation.
	c.texture = destination;
	c.operation = static_cast<int>(mode);
	c.filters.assign(filters.begin(), filters.end());
	for (uintptr_t f : filters)
		EXPECT_TRUE(live.count(f)) << "compositing with filter " << f << " that is not live";
	calls.push_back(c);
}

void RecordingRenderInterface::PopLayer()
{
	calls.push_back({"PopLayer"});
	--nextLayer;
}

Rml::TextureHandle RecordingRenderInterface::SaveLayerAsTexture()
{
	RenderCall c{"SaveLayerAsTexture"};
	c.handle = Make("texture");
	calls.push_back(c);
	return c.handle;
}

Rml::CompiledFilterHandle RecordingRenderInterface::SaveLayerAsMaskImage()
{
	RenderCall c{"SaveLayerAsMaskImage"};
	// The mask is filed as a filter, so it has to be given back through ReleaseFilter, unlike the
	// texture made by SaveLayerAsTexture.
	c.handle = Make("filter");
	calls.push_back(c);
	return c.handle;
}

Rml::CompiledFilterHandle RecordingRenderInterface::CompileFilter(const std::string& name, const Rml::Dictionary& parameters)
{
	RenderCall c{"CompileFilter"};
	c.text = name;
	c.parameters = parameters;
	c.handle = Make("filter");
	calls.push_back(c);
	return c.handle;
}

void RecordingRenderInterface::ReleaseFilter(Rml::CompiledFilterHandle filter)
{
	calls.push_back({"ReleaseFilter", filter});
	Release(filter, "filter");
}

Rml::CompiledShaderHandle RecordingRenderInterface::CompileShader(const std::string& name, const Rml::Dictionary& parameters)
{
	RenderCall c{"CompileShader"};
	c.text = name;
	c.parameters = parameters;
	c.handle = Make("shader");
	calls.push_back(c);
	return c.handle;
}

void RecordingRenderInterface::RenderShader(Rml::CompiledShaderHandle shader, Rml::CompiledGeometryHandle geometry,
											Rml::Vector2f translation, Rml::TextureHandle)
{
	RenderCall c{"RenderShader"};
	c.handle = shader;
	// The geometry handle is stored in the texture field, because handle already holds the shader;
	// the texture argument is not recorded.
	c.texture = geometry;
	c.translation = translation;
	EXPECT_TRUE(live.count(shader) && live.count(geometry)) << "shader or geometry not live";
	calls.push_back(c);
}

void RecordingRenderInterface::ReleaseShader(Rml::CompiledShaderHandle shader)
{
	calls.push_back({"ReleaseShader", shader});
	Release(shader, "shader");
}

std::vector<RenderCall> RecordingRenderInterface::Calls(const std::string& name) const
{
	std::vector<RenderCall> out;
	for (const RenderCall& c : calls)
		if (c.name == name)
			out.push_back(c);
	return out;
}

std::string RecordingRenderInterface::Sequence(const std::set<std::string>& names) const
{
	std::string out;
	for (const RenderCall& c : calls) {
		// An empty set means no filtering, so calling without arguments lists every call.
		if (!names.empty() && !names.count(c.name))
			continue;
		if (!out.empty())
			out += ' ';
		out += c.name;
	}
	return out;
}

std::string UidocFixture::FontBytes(const std::string& file)
{
	// Binary mode keeps the font bytes unaltered. A file that cannot be opened yields an empty
	// string, which SetUp turns into a failure.
	std::ifstream in(std::string(TARNEL_UIDOC_FONT_DIR) + "/" + file, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

void UidocFixture::SetUp()
{
	// The interfaces go in before Initialise, and the font is added to the memory files before
	// LoadFontFace asks for it by that path. If an ASSERT here fails, the test body is skipped but
	// TearDown still runs.
	Rml::SetSystemInterface(&system);
	Rml::SetFileInterface(&files);
	Rml::SetRenderInterface(&render);
	ASSERT_TRUE(Rml::Initialise());
	const std::string font = FontBytes("DejaVuSans.ttf");
	ASSERT_FALSE(font.empty()) << "the build copies DejaVuSans.ttf from fonts-dejavu-core";
	files.Add("fonts/DejaVuSans.ttf", font);
	ASSERT_TRUE(Rml::LoadFontFace("fonts/DejaVuSans.ttf", true));
	context = Rml::CreateContext("main", {800, 600});
	ASSERT_NE(context, nullptr);
}

void UidocFixture::TearDown()
{
	// Shutdown comes first so that the library can give back what it still holds; counting earlier
	// would report live resources as leaks. The call to front() is evaluated only when the list is
	// not empty.
	Rml::Shutdown();
	EXPECT_TRUE(render.badReleases.empty()) << render.badReleases.front();
	EXPECT_EQ(render.LiveHandles(), 0u) << "handles left unreleased after shutdown";
}

Rml::ElementDocument* UidocFixture::Load(const std::string& rml, const std::string& path)
{
	files.Add(path, rml);
	Rml::ElementDocument* doc = context->LoadDocument(path);
	// A failed load returns null without an Update, so callers check the result. Nothing is
	// rendered here; tests that need draw calls go on to Frame.
	if (doc) {
		doc->Show();
		context->Update();
	}
	return doc;
}

void UidocFixture::Frame()
{
	context->Update();
	context->Render();
}

void RecordingListener::ProcessEvent(Rml::Event& event)
{
	// The event is counted and logged before the action runs, so an action that looks at this
	// listener already sees the current event. A journal line reads name:type:phase, and listeners
	// sharing one journal show their relative order.
	++heard;
	phases.push_back(static_cast<int>(event.GetPhase()));
	if (log)
		log->push_back(name + ":" + event.GetType() + ":" + std::to_string(static_cast<int>(event.GetPhase())));
	if (action)
		action(event);
}
} // namespace uidoctest
