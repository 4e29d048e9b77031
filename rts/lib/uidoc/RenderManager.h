// The render manager of a context: it owns everything compiled through the
// render interface (geometry, file and callback textures, shaders, filters),
// hands out small move-only handles to them, compiles lazily on first use and
// releases each resource exactly once through its matching call; and it keeps
// the scissor, clip-mask, transform and layer state of a frame so that no call
// is repeated needlessly. Handles outliving their manager become empty. Main
// thread only; unsynced.
#pragma once

#include "lib/uidoc/Matrix4.h"
#include "lib/uidoc/ObserverPtr.h"
#include "lib/uidoc/RenderInterface.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace Rml {
class RenderManager;
class CompiledShader;

/// A reference to a texture of a render manager (a file texture or a callback texture).
class Texture {
public:
	Texture() = default;
	explicit operator bool() const { return manager && index >= 0; }
	/// Loads or generates the texture when needed; 0 when it cannot be made.
	TextureHandle GetHandle() const;
	Vector2i GetDimensions() const;
	bool operator==(const Texture& o) const { return manager == o.manager && index == o.index && callback == o.callback; }

private:
	friend class RenderManager;
	friend class CallbackTexture;
	Texture(RenderManager* m, int i, bool cb);
	ObserverPtr<RenderManager> manager;
	int index = -1;
	bool callback = false;
};

class Geometry {
public:
	enum class ReleaseMode { ReturnMesh, ClearMesh };
	Geometry() = default;
	Geometry(Geometry&& o) noexcept;
	Geometry& operator=(Geometry&& o) noexcept;
	~Geometry();
	explicit operator bool() const { return manager && index >= 0; }

	/// Draws at `translation`, with the texture or through the shader when given.
	void Render(Vector2f translation, Texture texture = {}, const CompiledShader* shader = nullptr) const;
	/// Gives the geometry up (its compiled form is released) and returns its mesh.
	Mesh Release(ReleaseMode mode = ReleaseMode::ReturnMesh);
	/// The compiled handle, compiling on first use; 0 for empty geometry.
	CompiledGeometryHandle GetHandle() const;

private:
	friend class RenderManager;
	Geometry(RenderManager* m, int i);
	ObserverPtr<RenderManager> manager;
	int index = -1;
};

/// What a texture callback receives to make its pixels.
class CallbackTextureInterface {
public:
	CallbackTextureInterface(RenderManager& manager, TextureHandle& handle, Vector2i& dimensions);
	/// Makes the texture from premultiplied RGBA bytes; false when the interface refused.
	bool GenerateTexture(Span<const byte> source, Vector2i dimensions) const;
	RenderManager& GetRenderManager() const { return manager; }

private:
	RenderManager& manager;
	TextureHandle& handle;
	Vector2i& dimensions;
};
using CallbackTextureFunction = std::function<bool(const CallbackTextureInterface& texture_interface)>;

/// An owned texture whose pixels come from a callback, run when it is first drawn.
class CallbackTexture {
public:
	CallbackTexture() = default;
	CallbackTexture(CallbackTexture&& o) noexcept;
	CallbackTexture& operator=(CallbackTexture&& o) noexcept;
	~CallbackTexture();
	explicit operator bool() const { return manager && index >= 0; }
	operator Texture() const;
	void Release();

private:
	friend class RenderManager;
	CallbackTexture(RenderManager* m, int i);
	ObserverPtr<RenderManager> manager;
	int index = -1;
};

class CompiledShader {
public:
	CompiledShader() = default;
	CompiledShader(CompiledShader&& o) noexcept;
	CompiledShader& operator=(CompiledShader&& o) noexcept;
	~CompiledShader();
	explicit operator bool() const { return manager && handle != 0; }
	CompiledShaderHandle GetHandle() const { return manager ? handle : 0; }
	void Release();

private:
	friend class RenderManager;
	ObserverPtr<RenderManager> manager;
	CompiledShaderHandle handle = 0;
};

class CompiledFilter {
public:
	CompiledFilter() = default;
	CompiledFilter(CompiledFilter&& o) noexcept;
	CompiledFilter& operator=(CompiledFilter&& o) noexcept;
	~CompiledFilter();
	explicit operator bool() const { return manager && handle != 0; }
	CompiledFilterHandle GetHandle() const { return manager ? handle : 0; }
	void Release();

private:
	friend class RenderManager;
	ObserverPtr<RenderManager> manager;
	CompiledFilterHandle handle = 0;
};

class RenderManager : public EnableObserverPtr<RenderManager> {
public:
	explicit RenderManager(RenderInterface* render_interface);
	~RenderManager();
	RenderManager(const RenderManager&) = delete;
	RenderManager& operator=(const RenderManager&) = delete;

	RenderInterface* GetRenderInterface() const { return renderInterface; }

	Geometry MakeGeometry(Mesh&& mesh);
	/// A texture from an image file, loaded on first use and kept while the manager lives.
	Texture LoadTexture(const String& source);
	CallbackTexture MakeCallbackTexture(CallbackTextureFunction callback);
	CompiledShader CompileShader(const String& name, const Dictionary& parameters);
	CompiledFilter CompileFilter(const String& name, const Dictionary& parameters);

	// Frame state; each call reaches the interface only when the state changes.
	void SetScissorRegion(Rectanglei region);
	void DisableScissorRegion();
	/// Clip masks: the geometry drawn with its translation (and the transform in force).
	void EnableClipMask(bool enable);
	void RenderToClipMask(ClipMaskOperation operation, CompiledGeometryHandle geometry, Vector2f translation);
	void SetTransform(const Matrix4f* transform);
	LayerHandle PushLayer();
	void PopLayer();
	/// The layer under the top one (the base layer, 0, when only one is pushed).
	LayerHandle GetTopLayer() const;
	LayerHandle GetNextLayer() const;
	void CompositeLayers(LayerHandle source, LayerHandle destination, BlendMode mode,
						 Span<const CompiledFilterHandle> filters);
	/// Back to no scissor, no clip mask, no transform, only the base layer.
	void ResetState();

	// Used by the handles.
	void RenderGeometry(int index, Vector2f translation, Texture texture, const CompiledShader* shader);
	CompiledGeometryHandle GetGeometryHandle(int index);
	Mesh ReleaseGeometry(int index, bool return_mesh);
	TextureHandle GetTextureHandle(int index, bool callback);
	Vector2i GetTextureDimensions(int index, bool callback);
	void ReleaseCallbackTexture(int index);
	void ReleaseShader(CompiledShaderHandle handle);
	void ReleaseFilter(CompiledFilterHandle handle);

private:
	struct GeometryData {
		Mesh mesh;
		CompiledGeometryHandle handle = 0;
		bool live = false;
	};
	struct FileTexture {
		String source;
		TextureHandle handle = 0;
		Vector2i dimensions;
		bool tried = false;
	};
	struct CallbackTextureData {
		CallbackTextureFunction callback;
		TextureHandle handle = 0;
		Vector2i dimensions;
		bool generated = false;
		bool live = false;
	};

	RenderInterface* renderInterface;
	std::vector<GeometryData> geometries;
	std::vector<int> freeGeometries;
	std::vector<FileTexture> fileTextures;
	std::unordered_map<String, int> fileTextureIndex;
	std::vector<CallbackTextureData> callbackTextures;
	std::vector<int> freeCallbackTextures;
	std::unordered_set<CompiledShaderHandle> liveShaders;
	std::unordered_set<CompiledFilterHandle> liveFilters;

	bool scissorEnabled = false;
	Rectanglei scissor = Rectanglei::MakeInvalid();
	bool clipMaskEnabled = false;
	bool transformActive = false;
	Matrix4f transform;
	std::vector<LayerHandle> layers{0};
};
} // namespace Rml
