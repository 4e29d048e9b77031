// The documents' renderer over GL 3.3: geometry, textures, scissor and stencil
// clip masks, transforms, an off-screen multisampled layer stack with filters
// and gradient shaders, composited onto the default framebuffer at the end of
// each frame. Owned by the document backend; render thread only, with the GL
// context current. Unsynced.
#pragma once

#include "Interface/UIDocs/ShaderPrograms.h"
#include "lib/uidoc/RenderInterface.h"

#include <array>
#include <bitset>
#include <memory>
#include <vector>

namespace Shader {
class IProgramObject;
}

namespace Gfx {
struct FramebufferData {
	int width = 0;
	int height = 0;
	unsigned framebuffer = 0;
	unsigned color_texture = 0;
	unsigned color_renderbuffer = 0;
	unsigned depth_stencil_renderbuffer = 0;
	bool owns_depth_stencil = false;
};

enum class FramebufferAttachment { None = 0, DepthStencil = 1 };

/// False (and `out` untouched, every name made on the way deleted, framebuffer 0
/// bound) when the framebuffer is incomplete.
bool CreateFramebuffer(FramebufferData& out, int width, int height, int samples, FramebufferAttachment attachment,
                       unsigned shared_depth_stencil_buffer);
void DestroyFramebuffer(FramebufferData& fb);

enum class FilterType { Invalid = 0, Passthrough = 1, Blur = 2, DropShadow = 3, ColorMatrix = 4, MaskImage = 5 };

struct FilterRecord {
	FilterType type = FilterType::Invalid;
	float blend_factor = 0.0f;
	float sigma = 0.0f;
	Rml::Vector2f offset;
	Rml::ColourbPremultiplied color{0, 0, 0, 255};
	Rml::Matrix4f color_matrix;
};

enum class ShaderType { Invalid = 0, Gradient = 1, Creation = 2 };

struct CompiledShader {
	ShaderType type = ShaderType::Invalid;
	int gradient_function = 0;
	Rml::Vector2f p;
	Rml::Vector2f v;
	std::vector<float> stop_positions;
	std::vector<Rml::Colourf> stop_colors;
	Rml::Vector2f dimensions;
};

/// The blur's halving passes and the sigma left for the 7-tap kernel.
struct BlurPlan {
	int passLevel = 0;
	float passSigma = 0.0f;
};
BlurPlan PlanBlur(float sigma);
/// The kernel weights of a pass: centre first, normalised over all seven taps.
std::array<float, 4> BlurWeights(float passSigma);
} // namespace Gfx

struct GLStateSnapshot {
	unsigned char enable_cull_face = 0;
	unsigned char enable_blend = 0;
	unsigned char enable_stencil_test = 0;
	unsigned char enable_scissor_test = 0;
	unsigned char enable_depth_test = 0;
	int viewport[4] = {};
	int scissor[4] = {};
	int active_texture = 0;
	int stencil_clear_value = 0;
	float color_clear_value[4] = {};
	unsigned char color_writemask[4] = {};
	int blend_equation_rgb = 0;
	int blend_equation_alpha = 0;
	int blend_func_src_rgb = 0;
	int blend_func_dst_rgb = 0;
	int blend_func_src_alpha = 0;
	int blend_func_dst_alpha = 0;
	struct Stencil {
		int func = 0;
		int ref = 0;
		int value_mask = 0;
		int writemask = 0;
		int fail = 0;
		int pass_depth_fail = 0;
		int pass_depth_pass = 0;
	};
	Stencil stencil_front;
	Stencil stencil_back;
	/// Not among the restored fields of the frame's contract, but the composite
	/// must not leave the game drawing in linear space when it found sRGB on.
	unsigned char enable_framebuffer_srgb = 0;
};

class RenderInterface_GL3_Quenor : public Rml::RenderInterface {
public:
	RenderInterface_GL3_Quenor();
	~RenderInterface_GL3_Quenor() override;
	RenderInterface_GL3_Quenor(const RenderInterface_GL3_Quenor&) = delete;
	RenderInterface_GL3_Quenor& operator=(const RenderInterface_GL3_Quenor&) = delete;

	/// Whether all nine programs linked; the object is unusable otherwise.
	explicit operator bool() const;

	void SetViewport(int width, int height, int offset_x, int offset_y);
	void BeginFrame();
	void EndFrame();

	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> vertices,
	                                            Rml::Span<const int> indices) override;
	/// Texture -1: one is bound already; -2: a postprocess draw with whatever is bound.
	void RenderGeometry(Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
	                    Rml::TextureHandle texture) override;
	void ReleaseGeometry(Rml::CompiledGeometryHandle geometry) override;

	Rml::TextureHandle LoadTexture(Rml::Vector2i& texture_dimensions, const Rml::String& source) override;
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte> source, Rml::Vector2i source_dimensions) override;
	void ReleaseTexture(Rml::TextureHandle texture) override;

	void EnableScissorRegion(bool enable) override;
	void SetScissorRegion(Rml::Rectanglei region) override;

	void EnableClipMask(bool enable) override;
	void RenderToClipMask(Rml::ClipMaskOperation operation, Rml::CompiledGeometryHandle geometry,
	                      Rml::Vector2f translation) override;
	void SetTransform(const Rml::Matrix4f* new_transform) override;

	Rml::LayerHandle PushLayer() override;
	void CompositeLayers(Rml::LayerHandle source, Rml::LayerHandle destination, Rml::BlendMode blend_mode,
	                     Rml::Span<const Rml::CompiledFilterHandle> filters) override;
	void PopLayer() override;
	Rml::TextureHandle SaveLayerAsTexture() override;
	Rml::CompiledFilterHandle SaveLayerAsMaskImage() override;

	Rml::CompiledFilterHandle CompileFilter(const Rml::String& name, const Rml::Dictionary& parameters) override;
	void ReleaseFilter(Rml::CompiledFilterHandle filter) override;
	Rml::CompiledShaderHandle CompileShader(const Rml::String& name, const Rml::Dictionary& parameters) override;
	void RenderShader(Rml::CompiledShaderHandle shader, Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
	                  Rml::TextureHandle texture) override;
	void ReleaseShader(Rml::CompiledShaderHandle shader) override;

	static constexpr Rml::TextureHandle TextureEnableWithoutBinding = Rml::TextureHandle(-1);
	static constexpr Rml::TextureHandle TexturePostprocess = Rml::TextureHandle(-2);

	class RenderLayerStack {
	public:
		RenderLayerStack();
		~RenderLayerStack();
		RenderLayerStack(const RenderLayerStack&) = delete;
		RenderLayerStack& operator=(const RenderLayerStack&) = delete;

		Rml::LayerHandle PushLayer();
		void PopLayer();

		const Gfx::FramebufferData& GetLayer(Rml::LayerHandle layer) const;
		const Gfx::FramebufferData& GetTopLayer() const;
		Rml::LayerHandle GetTopLayerHandle() const;
		int LayersInUse() const { return layers_in_use; }

		const Gfx::FramebufferData& GetPostprocessPrimary() { return EnsureFramebufferPostprocess(0); }
		const Gfx::FramebufferData& GetPostprocessSecondary() { return EnsureFramebufferPostprocess(1); }
		const Gfx::FramebufferData& GetPostprocessTertiary() { return EnsureFramebufferPostprocess(2); }
		const Gfx::FramebufferData& GetBlendMask() { return EnsureFramebufferPostprocess(3); }
		void SwapPostprocessPrimarySecondary();

		void BeginFrame(int new_width, int new_height);
		void EndFrame();

	private:
		void DestroyFramebuffers();
		const Gfx::FramebufferData& EnsureFramebufferPostprocess(int index);

		int width = 0;
		int height = 0;
		int layers_in_use = 0;
		std::vector<Gfx::FramebufferData> layer_framebuffers;
		std::array<Gfx::FramebufferData, 4> postprocess_framebuffers;
	};

	// Read by tests and the backend's diagnostics.
	int GetViewportWidth() const { return viewport_width; }
	int GetViewportHeight() const { return viewport_height; }
	const Rml::Matrix4f& GetProjection() const { return projection; }
	Rml::Rectanglei GetScissor() const { return scissor; }
	const RenderLayerStack& GetLayers() const { return layers; }
	Gfx::ProgramId GetActiveProgram() const { return active_program; }

private:
	Shader::IProgramObject* UseProgram(Gfx::ProgramId program_id);
	void SubmitTransformUniform(Rml::Vector2f translation);
	void SetScissor(Rml::Rectanglei region, bool vertically_flip = false);
	void DrawFullscreenQuad();
	void DrawFullscreenQuad(Rml::Vector2f uv_offset, Rml::Vector2f uv_scaling = Rml::Vector2f(1.0f, 1.0f));
	void BlitLayerToPostprocessPrimary(Rml::LayerHandle layer_handle);
	void RenderBlur(float sigma, const Gfx::FramebufferData& source_destination, const Gfx::FramebufferData& temp,
	                Rml::Rectanglei window_flipped);
	void RenderFilters(Rml::Span<const Rml::CompiledFilterHandle> filter_handles);
	/// The window the blur and shadow work in: the scissor region, or the whole viewport without one.
	Rml::Rectanglei FilterRegion() const;
	void SetTexCoordLimits(Shader::IProgramObject* program, Rml::Rectanglei rectangle_flipped,
	                       Rml::Vector2i framebuffer_size);

	std::bitset<32> transform_dirty;
	Rml::Matrix4f transform;
	Rml::Matrix4f projection;
	Gfx::ProgramId active_program = 0;
	Rml::Rectanglei scissor;
	int viewport_width = 0;
	int viewport_height = 0;
	int viewport_offset_x = 0;
	int viewport_offset_y = 0;
	Rml::CompiledGeometryHandle fullscreen_quad = 0;
	std::unique_ptr<std::array<Shader::IProgramObject*, Gfx::PROGRAM_COUNT>> programs;
	RenderLayerStack layers;
	GLStateSnapshot gl_state_snapshot;
};
