// The render interface: the drawing calls the library makes, implemented by the
// host. Geometry, textures, filters and shaders are compiled once and drawn by
// handle; every handle the host returns is given back through its matching
// release call. Colours and textures are premultiplied. A layer handle of 0 is
// the base layer the host's frame begins with. Main thread only; unsynced.
#pragma once

#include "lib/uidoc/Matrix4.h"
#include "lib/uidoc/Variant.h"

namespace Rml {
class RenderInterface {
public:
	virtual ~RenderInterface();

	virtual CompiledGeometryHandle CompileGeometry(Span<const Vertex> vertices, Span<const int> indices) = 0;
	virtual void RenderGeometry(CompiledGeometryHandle geometry, Vector2f translation, TextureHandle texture) = 0;
	virtual void ReleaseGeometry(CompiledGeometryHandle geometry) = 0;

	/// Loads an image file; fills its size in pixels. 0 when it cannot be loaded.
	virtual TextureHandle LoadTexture(Vector2i& texture_dimensions, const String& source) = 0;
	/// A texture from premultiplied RGBA bytes, row by row from the top.
	virtual TextureHandle GenerateTexture(Span<const byte> source, Vector2i source_dimensions) = 0;
	virtual void ReleaseTexture(TextureHandle texture) = 0;

	virtual void EnableScissorRegion(bool enable) = 0;
	virtual void SetScissorRegion(Rectanglei region) = 0;

	virtual void EnableClipMask(bool enable);
	virtual void RenderToClipMask(ClipMaskOperation operation, CompiledGeometryHandle geometry, Vector2f translation);
	/// The transform of what follows; null for none.
	virtual void SetTransform(const Matrix4f* transform);

	virtual LayerHandle PushLayer();
	virtual void CompositeLayers(LayerHandle source, LayerHandle destination, BlendMode blend_mode,
								 Span<const CompiledFilterHandle> filters);
	virtual void PopLayer();
	/// The scissor region of the top layer as a texture.
	virtual TextureHandle SaveLayerAsTexture();
	/// The top layer as a mask filter for a later composite.
	virtual CompiledFilterHandle SaveLayerAsMaskImage();

	virtual CompiledFilterHandle CompileFilter(const String& name, const Dictionary& parameters);
	virtual void ReleaseFilter(CompiledFilterHandle filter);
	virtual CompiledShaderHandle CompileShader(const String& name, const Dictionary& parameters);
	virtual void RenderShader(CompiledShaderHandle shader, CompiledGeometryHandle geometry, Vector2f translation,
							  TextureHandle texture);
	virtual void ReleaseShader(CompiledShaderHandle shader);
};
} // namespace Rml
