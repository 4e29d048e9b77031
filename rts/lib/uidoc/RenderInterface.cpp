/*
 * Gives the optional calls defaults that do nothing, so a host can implement just geometry,
 * textures and scissoring; a returned 0 means no resource.
 */
#include "lib/uidoc/RenderInterface.h"

namespace Rml {
RenderInterface::~RenderInterface() = default;

void RenderInterface::EnableClipMask(bool) {}

void RenderInterface::RenderToClipMask(ClipMaskOperation, CompiledGeometryHandle, Vector2f) {}

void RenderInterface::SetTransform(const Matrix4f*) {}

// 0 is also the base layer, so layers then add nothing.
LayerHandle RenderInterface::PushLayer()
{
	return 0;
}

void RenderInterface::CompositeLayers(LayerHandle, LayerHandle, BlendMode, Span<const CompiledFilterHandle>) {}

void RenderInterface::PopLayer() {}

TextureHandle RenderInterface::SaveLayerAsTexture()
{
	return 0;
}

// With 0 a masked composite runs without its mask.
CompiledFilterHandle RenderInterface::SaveLayerAsMaskImage()
{
	return 0;
}

CompiledFilterHandle RenderInterface::CompileFilter(const String&, const Dictionary&)
{
	return 0;
}

void RenderInterface::ReleaseFilter(CompiledFilterHandle) {}

// With 0 the CompiledShader stays empty.
CompiledShaderHandle RenderInterface::CompileShader(const String&, const Dictionary&)
{
	return 0;
}

void RenderInterface::RenderShader(CompiledShaderHandle, CompiledGeometryHandle, Vector2f, TextureHandle) {}

void RenderInterface::ReleaseShader(CompiledShaderHandle) {}
} // namespace Rml
