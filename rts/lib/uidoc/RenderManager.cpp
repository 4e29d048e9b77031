/*
 * Keeps the host's resources and hands out small objects that refer to them. Geometry,
 * CallbackTexture, CompiledShader and CompiledFilter own what they refer to and release it when
 * destroyed, while Texture only refers. They reach the manager through an observer pointer and
 * turn empty once it is gone. Meshes and textures go to the host when their handle is first asked
 * for, not when they are made. State calls are passed on only when they change something, so host
 * state has to be changed through the manager for its record to stay right.
 */
#include "lib/uidoc/RenderManager.h"

#include "lib/uidoc/Log.h"

namespace Rml {
Texture::Texture(RenderManager* m, int i, bool cb) : manager(m->GetObserverPtr()), index(i), callback(cb) {}

TextureHandle Texture::GetHandle() const
{
	// Gives 0 for a texture without an index and after the manager is gone. Otherwise the call may
	// load the file or run the callback.
	RenderManager* m = manager.get();
	return m && index >= 0 ? m->GetTextureHandle(index, callback) : 0;
}

Vector2i Texture::GetDimensions() const
{
	RenderManager* m = manager.get();
	return m && index >= 0 ? m->GetTextureDimensions(index, callback) : Vector2i();
}

Geometry::Geometry(RenderManager* m, int i) : manager(m->GetObserverPtr()), index(i) {}

Geometry::Geometry(Geometry&& o) noexcept : manager(std::move(o.manager)), index(o.index)
{
	// The source is emptied so that its destructor finds no index; otherwise the same slot would
	// be released twice.
	o.index = -1;
	o.manager.reset();
}

Geometry& Geometry::operator=(Geometry&& o) noexcept
{
	// The slot held so far is released before the new one is taken over; the check keeps a
	// self-move from releasing its own mesh.
	if (this != &o) {
		Release(ReleaseMode::ClearMesh);
		manager = std::move(o.manager);
		index = o.index;
		o.index = -1;
		o.manager.reset();
	}
	return *this;
}

Geometry::~Geometry()
{
	Release(ReleaseMode::ClearMesh);
}

void Geometry::Render(Vector2f translation, Texture texture, const CompiledShader* shader) const
{
	if (RenderManager* m = manager.get(); m && index >= 0)
		m->RenderGeometry(index, translation, texture, shader);
}

Mesh Geometry::Release(ReleaseMode mode)
{
	// Stays empty when nothing is held or the mode does not ask for the mesh. The object is empty
	// afterwards in both modes, so a second call does nothing.
	Mesh mesh;
	if (RenderManager* m = manager.get(); m && index >= 0)
		mesh = m->ReleaseGeometry(index, mode == ReleaseMode::ReturnMesh);
	manager.reset();
	index = -1;
	return mesh;
}

CompiledGeometryHandle Geometry::GetHandle() const
{
	RenderManager* m = manager.get();
	return m && index >= 0 ? m->GetGeometryHandle(index) : 0;
}

// Holds references to the caller's handle and size, which GetTextureHandle keeps as locals, so it
// must not be kept beyond the callback.
CallbackTextureInterface::CallbackTextureInterface(RenderManager& m, TextureHandle& h, Vector2i& d)
	: manager(m), handle(h), dimensions(d)
{
}

bool CallbackTextureInterface::GenerateTexture(Span<const byte> source, Vector2i source_dimensions) const
{
	if (handle != 0) {
		Log::Message(Log::LT_WARNING, "a callback texture generated its pixels twice; the first are kept");
		return false;
	}
	// Four bytes per pixel: 64 by 32 needs at least 8192 bytes. The product is taken in size_t, as
	// int could overflow for large images.
	if (source_dimensions.x <= 0 || source_dimensions.y <= 0 ||
		source.size() < size_t(source_dimensions.x) * size_t(source_dimensions.y) * 4)
		return false;
	// If the host returns 0 the handle stays empty, and the callback may try again.
	handle = manager.GetRenderInterface()->GenerateTexture(source, source_dimensions);
	dimensions = source_dimensions;
	return handle != 0;
}

CallbackTexture::CallbackTexture(RenderManager* m, int i) : manager(m->GetObserverPtr()), index(i) {}

CallbackTexture::CallbackTexture(CallbackTexture&& o) noexcept : manager(std::move(o.manager)), index(o.index)
{
	o.index = -1;
	o.manager.reset();
}

CallbackTexture& CallbackTexture::operator=(CallbackTexture&& o) noexcept
{
	if (this != &o) {
		Release();
		manager = std::move(o.manager);
		index = o.index;
		o.index = -1;
		o.manager.reset();
	}
	return *this;
}

CallbackTexture::~CallbackTexture()
{
	Release();
}

CallbackTexture::operator Texture() const
{
	RenderManager* m = manager.get();
	// The result does not keep the texture alive and should not outlive this object: after Release
	// the index can go to another texture.
	return m && index >= 0 ? Texture(m, index, true) : Texture();
}

void CallbackTexture::Release()
{
	if (RenderManager* m = manager.get(); m && index >= 0)
		m->ReleaseCallbackTexture(index);
	manager.reset();
	index = -1;
}

CompiledShader::CompiledShader(CompiledShader&& o) noexcept : manager(std::move(o.manager)), handle(o.handle)
{
	// The host's handle is held directly rather than by index, so clearing it is what keeps the
	// source from releasing it.
	o.handle = 0;
	o.manager.reset();
}

CompiledShader& CompiledShader::operator=(CompiledShader&& o) noexcept
{
	if (this != &o) {
		Release();
		manager = std::move(o.manager);
		handle = o.handle;
		o.handle = 0;
		o.manager.reset();
	}
	return *this;
}

CompiledShader::~CompiledShader()
{
	Release();
}

void CompiledShader::Release()
{
	// Goes through the manager, which drops the handle from its live set, so its destructor will
	// not return it again.
	if (RenderManager* m = manager.get(); m && handle)
		m->ReleaseShader(handle);
	manager.reset();
	handle = 0;
}

CompiledFilter::CompiledFilter(CompiledFilter&& o) noexcept : manager(std::move(o.manager)), handle(o.handle)
{
	o.handle = 0;
	o.manager.reset();
}

CompiledFilter& CompiledFilter::operator=(CompiledFilter&& o) noexcept
{
	if (this != &o) {
		Release();
		manager = std::move(o.manager);
		handle = o.handle;
		o.handle = 0;
		o.manager.reset();
	}
	return *this;
}

CompiledFilter::~CompiledFilter()
{
	Release();
}

void CompiledFilter::Release()
{
	if (RenderManager* m = manager.get(); m && handle)
		m->ReleaseFilter(handle);
	manager.reset();
	handle = 0;
}

RenderManager::RenderManager(RenderInterface* render_interface) : renderInterface(render_interface) {}

RenderManager::~RenderManager()
{
	// Handles still out there become empty; their resources go back now, once each.
	ExpireObservers();
	for (GeometryData& g : geometries)
		if (g.live && g.handle)
			renderInterface->ReleaseGeometry(g.handle);
	for (FileTexture& t : fileTextures)
		if (t.handle)
			renderInterface->ReleaseTexture(t.handle);
	for (CallbackTextureData& t : callbackTextures)
		if (t.live && t.handle)
			renderInterface->ReleaseTexture(t.handle);
	for (CompiledShaderHandle s : liveShaders)
		renderInterface->ReleaseShader(s);
	for (CompiledFilterHandle f : liveFilters)
		renderInterface->ReleaseFilter(f);
}

Geometry RenderManager::MakeGeometry(Mesh&& mesh)
{
	int index;
	// Released slots are used again before the list grows; the indices held by other Geometry
	// objects stay the same.
	if (!freeGeometries.empty()) {
		index = freeGeometries.back();
		freeGeometries.pop_back();
	} else {
		index = static_cast<int>(geometries.size());
		geometries.emplace_back();
	}
	GeometryData& g = geometries[static_cast<size_t>(index)];
	g.mesh = std::move(mesh);
	// Nothing is sent to the host yet; 0 makes GetGeometryHandle compile the mesh on first use.
	g.handle = 0;
	g.live = true;
	return Geometry(this, index);
}

CompiledGeometryHandle RenderManager::GetGeometryHandle(int index)
{
	GeometryData& g = geometries[static_cast<size_t>(index)];
	// A mesh without indices is never compiled and keeps giving 0. The mesh is kept after
	// compiling so that Release can hand it back. If the host returns 0, the next request tries
	// again.
	if (!g.handle && !g.mesh.indices.empty())
		g.handle = renderInterface->CompileGeometry(g.mesh.vertices, g.mesh.indices);
	return g.handle;
}

void RenderManager::RenderGeometry(int index, Vector2f translation, Texture texture, const CompiledShader* shader)
{
	const CompiledGeometryHandle handle = GetGeometryHandle(index);
	if (!handle)
		return;
	// Falls back to plain drawing when no shader is given or its handle is 0.
	if (shader && shader->GetHandle())
		renderInterface->RenderShader(shader->GetHandle(), handle, translation, texture.GetHandle());
	else
		renderInterface->RenderGeometry(handle, translation, texture.GetHandle());
}

Mesh RenderManager::ReleaseGeometry(int index, bool return_mesh)
{
	GeometryData& g = geometries[static_cast<size_t>(index)];
	// Without this check a second release would put the index on the free list twice, and two
	// owners could then share one slot.
	if (!g.live)
		return {};
	if (g.handle)
		renderInterface->ReleaseGeometry(g.handle);
	Mesh mesh;
	if (return_mesh)
		mesh = std::move(g.mesh);
	// The mesh has to be moved out before this, as the reset clears the slot.
	g = GeometryData();
	freeGeometries.push_back(index);
	return mesh;
}

Texture RenderManager::LoadTexture(const String& source)
{
	// Each path is registered once, and later calls share its index. Nothing is read here, so a
	// missing file shows up only when the handle or size is asked for. File textures stay until
	// the manager is destroyed.
	const auto it = fileTextureIndex.find(source);
	if (it != fileTextureIndex.end())
		return Texture(this, it->second, false);
	const int index = static_cast<int>(fileTextures.size());
	fileTextures.push_back({source, 0, {}, false});
	fileTextureIndex[source] = index;
	return Texture(this, index, false);
}

CallbackTexture RenderManager::MakeCallbackTexture(CallbackTextureFunction callback)
{
	int index;
	if (!freeCallbackTextures.empty()) {
		index = freeCallbackTextures.back();
		freeCallbackTextures.pop_back();
	} else {
		index = static_cast<int>(callbackTextures.size());
		callbackTextures.emplace_back();
	}
	CallbackTextureData& t = callbackTextures[static_cast<size_t>(index)];
	// Clears what a reused slot may still hold, so that the new callback runs on first use.
	t = CallbackTextureData();
	t.callback = std::move(callback);
	t.live = true;
	return CallbackTexture(this, index);
}

TextureHandle RenderManager::GetTextureHandle(int index, bool callback)
{
	if (!callback) {
		FileTexture& t = fileTextures[static_cast<size_t>(index)];
		if (!t.tried) {
			// Set before the result is known, so a file that cannot be loaded is tried and warned
			// about once and not in every frame.
			t.tried = true;
			t.handle = renderInterface->LoadTexture(t.dimensions, t.source);
			if (!t.handle)
				Log::Message(Log::LT_WARNING, "Could not load texture '%s'", t.source.c_str());
		}
		return t.handle;
	}
	CallbackTextureData& t = callbackTextures[static_cast<size_t>(index)];
	if (!t.live)
		return 0;
	if (!t.generated) {
		// Set before the callback runs: a callback that asks for its own texture gets 0 instead of
		// running itself again.
		t.generated = true;
		// The callback may make other textures; work on copies so it can grow the list.
		CallbackTextureFunction fn = t.callback;
		TextureHandle handle = 0;
		Vector2i dimensions;
		if (fn)
			fn(CallbackTextureInterface(*this, handle, dimensions));
		// Looked up again, since `t` may no longer be valid if the callback added textures.
		CallbackTextureData& again = callbackTextures[static_cast<size_t>(index)];
		again.handle = handle;
		again.dimensions = dimensions;
		return handle;
	}
	return t.handle;
}

Vector2i RenderManager::GetTextureDimensions(int index, bool callback)
{
	// Called for its side effect, as the size is filled in only by loading or generating.
	GetTextureHandle(index, callback);
	return callback ? callbackTextures[static_cast<size_t>(index)].dimensions
					: fileTextures[static_cast<size_t>(index)].dimensions;
}

void RenderManager::ReleaseCallbackTexture(int index)
{
	CallbackTextureData& t = callbackTextures[static_cast<size_t>(index)];
	if (!t.live)
		return;
	if (t.handle)
		renderInterface->ReleaseTexture(t.handle);
	// Also drops the callback and whatever it captured. The index becomes free for the next
	// MakeCallbackTexture.
	t = CallbackTextureData();
	freeCallbackTextures.push_back(index);
}

CompiledShader RenderManager::CompileShader(const String& name, const Dictionary& parameters)
{
	CompiledShader shader;
	shader.handle = renderInterface->CompileShader(name, parameters);
	// With 0 the object has no manager and releases nothing. Other handles are noted in
	// liveShaders, so that the manager's destructor can return those still held.
	if (shader.handle) {
		shader.manager = GetObserverPtr();
		liveShaders.insert(shader.handle);
	}
	return shader;
}

CompiledFilter RenderManager::CompileFilter(const String& name, const Dictionary& parameters)
{
	CompiledFilter filter;
	filter.handle = renderInterface->CompileFilter(name, parameters);
	if (filter.handle) {
		filter.manager = GetObserverPtr();
		liveFilters.insert(filter.handle);
	}
	return filter;
}

void RenderManager::ReleaseShader(CompiledShaderHandle handle)
{
	// Only a handle that is still in the set goes to the host, so releasing it again does nothing.
	if (liveShaders.erase(handle))
		renderInterface->ReleaseShader(handle);
}

void RenderManager::ReleaseFilter(CompiledFilterHandle handle)
{
	// Mask filters from SaveLayerAsMaskImage never enter this set and are ignored here; whoever
	// took one returns it to the interface.
	if (liveFilters.erase(handle))
		renderInterface->ReleaseFilter(handle);
}

void RenderManager::SetScissorRegion(Rectanglei region)
{
	if (!scissorEnabled) {
		renderInterface->EnableScissorRegion(true);
		scissorEnabled = true;
		// What the host kept while scissoring was off is not relied on: an invalid rectangle
		// differs from a real region, so the region is sent again.
		scissor = Rectanglei::MakeInvalid();
	}
	if (!(region == scissor)) {
		renderInterface->SetScissorRegion(region);
		scissor = region;
	}
}

void RenderManager::DisableScissorRegion()
{
	if (scissorEnabled) {
		renderInterface->EnableScissorRegion(false);
		scissorEnabled = false;
	}
}

void RenderManager::EnableClipMask(bool enable)
{
	if (enable != clipMaskEnabled) {
		renderInterface->EnableClipMask(enable);
		clipMaskEnabled = enable;
	}
}

void RenderManager::RenderToClipMask(ClipMaskOperation operation, CompiledGeometryHandle geometry, Vector2f translation)
{
	// A shape without a handle leaves the mask as it was.
	if (geometry)
		renderInterface->RenderToClipMask(operation, geometry, translation);
}

void RenderManager::SetTransform(const Matrix4f* m)
{
	// Null and identity both count as no transform, and the host is told only if one was active.
	if (!m || m->IsIdentity()) {
		if (transformActive) {
			renderInterface->SetTransform(nullptr);
			transformActive = false;
		}
		return;
	}
	if (transformActive && *m == transform)
		return;
	// Copied, so that the pointer given to the host does not depend on the caller's matrix and the
	// next call has something to compare with.
	transform = *m;
	transformActive = true;
	renderInterface->SetTransform(&transform);
}

LayerHandle RenderManager::PushLayer()
{
	const LayerHandle layer = renderInterface->PushLayer();
	// Kept in step with the host's own stack, so each push needs its PopLayer.
	layers.push_back(layer);
	return layer;
}

void RenderManager::PopLayer()
{
	// The base layer belongs to the host's frame and is never popped here.
	if (layers.size() <= 1)
		return;
	layers.pop_back();
	renderInterface->PopLayer();
}

LayerHandle RenderManager::GetTopLayer() const
{
	// Needs at least one entry, which PopLayer keeps by leaving the first in place.
	return layers.back();
}

LayerHandle RenderManager::GetNextLayer() const
{
	// With layers {0, 1, 2} this is 1; with only the base layer it is the base itself, so source
	// and destination of a composite can then be the same.
	return layers.size() >= 2 ? layers[layers.size() - 2] : layers.back();
}

void RenderManager::CompositeLayers(LayerHandle source, LayerHandle destination, BlendMode mode,
									Span<const CompiledFilterHandle> filters)
{
	renderInterface->CompositeLayers(source, destination, mode, filters);
}

void RenderManager::ResetState()
{
	// Ends because PopLayer removes one entry whenever more than one is left. The calls after it
	// reach the host only for state that is still on, and leave what RenderBuilder's walker
	// assumes at its start.
	while (layers.size() > 1)
		PopLayer();
	DisableScissorRegion();
	EnableClipMask(false);
	SetTransform(nullptr);
}
} // namespace Rml
