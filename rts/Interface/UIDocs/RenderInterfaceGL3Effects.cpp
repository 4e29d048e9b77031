/*
 * Runs the layer, filter and gradient half of the renderer. Effects pass through the shared
 * postprocess slots: a layer is copied into the primary slot, each filter leaves its result in
 * primary again, often by drawing into secondary and swapping the two, and CompositeLayers draws
 * primary onto the destination layer. Filters and shaders are heap records handed out as opaque
 * handles, so whatever a compile or mask call returns has to go back through the matching release
 * call. Rectangles come in two forms, top-down as the document library gives them and flipped to
 * GL's bottom-up rows. Code here expects blending on with premultiplied factors and puts that
 * state back after changing it.
 */
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>
#include <cmath>

namespace Gfx {
namespace {
	// T is deduced from the default, so the literal picks the type that is read: 1.0f asks for a
	// float where 1 would ask for an int. A missing key gives the default.
	template <typename T> T Param(const Rml::Dictionary& parameters, const char* key, T default_value)
	{
		const auto it = parameters.find(key);
		return it == parameters.end() ? default_value : it->second.Get<T>(default_value);
	}

	constexpr int MAX_NUM_STOPS = 16;
	constexpr int BLUR_SIZE = 7;
	// The kernel is symmetric, so only the centre and one side are stored: 7 taps need 4 weights.
	// The literal 4 in BlurWeights' return type and in RenderBlur's uniform upload must agree with
	// this.
	constexpr int BLUR_NUM_WEIGHTS = (BLUR_SIZE + 1) / 2;

	// Takes the three colour rows, each with its constant offset in the fourth place. The fixed
	// last row passes alpha through unchanged.
	Rml::Matrix4f ColorMatrixRows(const std::array<float, 12>& rows)
	{
		return Rml::Matrix4f::FromRows({
		    rows[0], rows[1], rows[2], rows[3],   //
		    rows[4], rows[5], rows[6], rows[7],   //
		    rows[8], rows[9], rows[10], rows[11], //
		    0.0f, 0.0f, 0.0f, 1.0f,               //
		});
	}
} // namespace

// Each halving of the image halves the sigma still to be applied, so large blurs are done on a
// small image. Sigma 10 scales to 6, which halves twice before falling below 2, so level is 2 and
// the kernel gets 10 / 4 = 2.5. Sigma 2.9 scales to 1 and needs no halving.
BlurPlan PlanBlur(float sigma)
{
	const int scaled = static_cast<int>(sigma * (2.0f / 3.0f));
	int level = 0;
	for (int v = scaled; v >= 2; v >>= 1)
		++level;
	level = std::clamp(level, 0, 10);
	// The level choice already keeps the quotient below 3, about what three taps a side can carry.
	// The upper bound matters only once level has hit its cap of 10, and the lower one turns a
	// negative sigma into no blur.
	const float pass_sigma = std::clamp(sigma / static_cast<float>(1 << level), 0.0f, 3.0f);
	return {level, pass_sigma};
}

std::array<float, 4> BlurWeights(float passSigma)
{
	std::array<float, BLUR_NUM_WEIGHTS> weights{};
	// Near zero the Gaussian would divide by almost nothing, so the kernel becomes a plain copy of
	// the centre texel.
	if (std::abs(passSigma) < 0.1f) {
		weights = {1.0f, 0.0f, 0.0f, 0.0f};
		return weights;
	}
	float normalization = 0.0f;
	for (int i = 0; i < BLUR_NUM_WEIGHTS; ++i) {
		const float fi = static_cast<float>(i);
		weights[i] = std::exp(-fi * fi / (2.0f * passSigma * passSigma)) / (std::sqrt(2.0f * 3.14159265f) * passSigma);
		// Side weights count twice because each serves a tap on both sides. Dividing by this sum
		// keeps brightness constant: for sigma 1 the weights come to about 0.399, 0.242, 0.054 and
		// 0.004, and the first plus twice the rest is 1.
		normalization += (i == 0 ? 1.0f : 2.0f) * weights[i];
	}
	for (float& w : weights)
		w /= normalization;
	return weights;
}
} // namespace Gfx

namespace {
// Converts between top-down and bottom-up rows; applying it twice gives the input back. With vh
// 600, rows 20 to 70 become 530 to 580. The two y edges trade places so that p0 stays the smaller
// corner.
Rml::Rectanglei Flipped(Rml::Rectanglei r, int vh)
{
	return Rml::Rectanglei({r.p0.x, vh - r.p1.y}, {r.p1.x, vh - r.p0.y});
}
} // namespace

// Leaves the new layer bound, so later drawing lands in it. The clear obeys the scissor test, so
// with a region active only that part of the layer is cleared.
Rml::LayerHandle RenderInterface_GL3_Quenor::PushLayer()
{
	const Rml::LayerHandle handle = layers.PushLayer();
	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetLayer(handle).framebuffer);
	glClear(GL_COLOR_BUFFER_BIT);
	return handle;
}

// Drawing resumes in the layer beneath, so one must remain after the pop.
void RenderInterface_GL3_Quenor::PopLayer()
{
	layers.PopLayer();
	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetTopLayer().framebuffer);
}

// Resolves the multisampled layer into a texture that the filter programs can sample. An active
// scissor limits what is copied. Read and draw framebuffers are left bound to different objects,
// so callers must bind their own target before drawing.
void RenderInterface_GL3_Quenor::BlitLayerToPostprocessPrimary(Rml::LayerHandle layer_handle)
{
	const Gfx::FramebufferData& source = layers.GetLayer(layer_handle);
	const Gfx::FramebufferData& destination = layers.GetPostprocessPrimary();
	glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.framebuffer);
	glBlitFramebuffer(0, 0, source.width, source.height, 0, 0, destination.width, destination.height,
	                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The source is copied out before anything is drawn, so the destination is never sampled while it
// is being written, even if both handles name the same layer.
void RenderInterface_GL3_Quenor::CompositeLayers(Rml::LayerHandle source, Rml::LayerHandle destination,
                                                 Rml::BlendMode blend_mode,
                                                 Rml::Span<const Rml::CompiledFilterHandle> filters)
{
	BlitLayerToPostprocessPrimary(source);
	RenderFilters(filters);

	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetLayer(destination).framebuffer);
	// Primary has to be asked for after RenderFilters, since the swaps there change which
	// framebuffer holds the result.
	glBindTexture(GL_TEXTURE_2D, layers.GetPostprocessPrimary().color_texture);
	UseProgram(5);
	// With blending off, transparent source pixels overwrite the destination too, instead of
	// leaving it visible.
	if (blend_mode == Rml::BlendMode::Replace) {
		glDisable(GL_BLEND);
		DrawFullscreenQuad();
		glEnable(GL_BLEND);
	} else {
		DrawFullscreenQuad();
	}
	// Callers go on drawing into the top layer, so it must be bound again when the destination was
	// a lower one.
	if (destination != layers.GetTopLayerHandle())
		glBindFramebuffer(GL_FRAMEBUFFER, layers.GetTopLayer().framebuffer);
}

// Copies the scissor region of the top layer into a new texture, which the caller then owns. The
// copy takes two steps because glCopyTexSubImage2D can't mirror rows: a blit into secondary flips
// them, then the texture is filled from there.
Rml::TextureHandle RenderInterface_GL3_Quenor::SaveLayerAsTexture()
{
	// Taken by value, because the scissor is switched off below and set again from this copy at
	// the end.
	const Rml::Rectanglei bounds = scissor;
	// The region is the scissor RmlUi set; without one there is nothing to size a texture by.
	if (!bounds.Valid())
		return 0;
	const Rml::Vector2i size = bounds.Size();
	const Rml::TextureHandle texture = GenerateTexture({}, size);
	if (texture == 0)
		return 0;

	BlitLayerToPostprocessPrimary(layers.GetTopLayerHandle());
	// The flipped copy goes to the corner at 0,0 of secondary, which the old scissor would cut
	// off. It can stay on for the blit above, which needs just that region.
	EnableScissorRegion(false);

	const Gfx::FramebufferData& source = layers.GetPostprocessPrimary();
	const Gfx::FramebufferData& destination = layers.GetPostprocessSecondary();
	glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.framebuffer);
	// Flipped on the way: textures store their top row first.
	const int h = source.height;
	// Swapped destination rows do the mirroring. For a 600-high layer and bounds (10,20)-(110,70),
	// rows 530 to 580 are read, and the upper edge at 580 lands at row 0 of a 100 by 50 area.
	glBlitFramebuffer(bounds.p0.x, h - bounds.p1.y, bounds.p1.x, h - bounds.p0.y, 0, size.y, size.x, 0,
	                  GL_COLOR_BUFFER_BIT, GL_NEAREST);

	// Bound only now, after both slots have been fetched, since creating a slot unbinds the
	// texture.
	glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
	// glCopyTexSubImage2D reads from the read framebuffer, and secondary was bound only for
	// drawing until here.
	glBindFramebuffer(GL_READ_FRAMEBUFFER, destination.framebuffer);
	glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size.x, size.y);

	SetScissor(bounds);
	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetTopLayer().framebuffer);
	return texture;
}

// The returned record holds no texture. The mask stays in the single blend mask slot, which
// RenderFilters reads when it meets a MaskImage record, so a later call replaces the mask for
// every such record.
Rml::CompiledFilterHandle RenderInterface_GL3_Quenor::SaveLayerAsMaskImage()
{
	BlitLayerToPostprocessPrimary(layers.GetTopLayerHandle());
	const Gfx::FramebufferData& source = layers.GetPostprocessPrimary();
	const Gfx::FramebufferData& destination = layers.GetBlendMask();
	glBindFramebuffer(GL_FRAMEBUFFER, destination.framebuffer);
	glBindTexture(GL_TEXTURE_2D, source.color_texture);
	UseProgram(5);
	// Blending would mix the new mask with what the slot held before.
	glDisable(GL_BLEND);
	DrawFullscreenQuad();
	glEnable(GL_BLEND);
	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetTopLayer().framebuffer);

	auto* filter = new Gfx::FilterRecord();
	filter->type = Gfx::FilterType::MaskImage;
	return reinterpret_cast<Rml::CompiledFilterHandle>(filter);
}

// Turns a filter name and its parameters into a heap record that the caller must give to
// ReleaseFilter. An unknown name logs a warning and returns 0, which RenderFilters skips. The
// colour matrices are built so that a neutral amount yields the identity.
Rml::CompiledFilterHandle RenderInterface_GL3_Quenor::CompileFilter(const Rml::String& name,
                                                                    const Rml::Dictionary& parameters)
{
	using Gfx::Param;
	Gfx::FilterRecord filter;
	if (name == "opacity") {
		filter.type = Gfx::FilterType::Passthrough;
		filter.blend_factor = Param(parameters, "value", 1.0f);
	} else if (name == "blur") {
		filter.type = Gfx::FilterType::Blur;
		filter.sigma = Param(parameters, "sigma", 1.0f);
	} else if (name == "drop-shadow") {
		filter.type = Gfx::FilterType::DropShadow;
		filter.sigma = Param(parameters, "sigma", 0.0f);
		const Rml::Colourb c = Param(parameters, "color", Rml::Colourb(0, 0, 0, 255));
		// Computed in int and truncated: a channel of 200 at alpha 128 gives 25600 / 255 = 100.
		const auto premultiply = [&c](Rml::byte channel) { return static_cast<Rml::byte>(channel * c.alpha / 255); };
		filter.color =
		    Rml::ColourbPremultiplied(premultiply(c.red), premultiply(c.green), premultiply(c.blue), c.alpha);
		filter.offset = Param(parameters, "offset", Rml::Vector2f(0.0f, 0.0f));
	} else if (name == "brightness") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = Param(parameters, "value", 1.0f);
		filter.color_matrix = Rml::Matrix4f::Scale(v, v, v);
	} else if (name == "contrast") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = Param(parameters, "value", 1.0f);
		// The offset keeps mid grey fixed. With v = 2 it is -0.5, so 0.5 maps to 1.0 - 0.5 = 0.5
		// while 0.75 maps to 1.0.
		const float g = 0.5f - 0.5f * v;
		filter.color_matrix = Gfx::ColorMatrixRows({v, 0, 0, g, 0, v, 0, g, 0, 0, v, g});
	} else if (name == "invert") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = std::clamp(Param(parameters, "value", 1.0f), 0.0f, 1.0f);
		// Blends between x and 1 - x. At v = 1 the factor is -1 with offset 1, a full inversion;
		// at v = 0.5 the factor is 0 and every channel becomes 0.5. Values beyond 0 to 1 would
		// overshoot, hence the clamp.
		const float i = 1.0f - 2.0f * v;
		filter.color_matrix = Gfx::ColorMatrixRows({i, 0, 0, v, 0, i, 0, v, 0, 0, i, v});
	} else if (name == "grayscale") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = Param(parameters, "value", 1.0f);
		const float r = 1.0f - v;
		// At v = 1 all three rows are the same luminance sum, at v = 0 the matrix is the identity.
		// Each row adds up to 1, so greys keep their value.
		filter.color_matrix = Gfx::ColorMatrixRows({
		    0.2126f * v + r, 0.7152f * v, 0.0722f * v, 0.0f, //
		    0.2126f * v, 0.7152f * v + r, 0.0722f * v, 0.0f, //
		    0.2126f * v, 0.7152f * v, 0.0722f * v + r, 0.0f, //
		});
	} else if (name == "sepia") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = Param(parameters, "value", 1.0f);
		const float r = 1.0f - v;
		// Unlike the grayscale rows, these don't add up to 1 at v = 1 (the first gives 1.351), so
		// white is tinted rather than kept.
		filter.color_matrix = Gfx::ColorMatrixRows({
		    0.393f * v + r, 0.769f * v, 0.189f * v, 0.0f, //
		    0.349f * v, 0.686f * v + r, 0.168f * v, 0.0f, //
		    0.272f * v, 0.534f * v, 0.131f * v + r, 0.0f, //
		});
	} else if (name == "hue-rotate") {
		filter.type = Gfx::FilterType::ColorMatrix;
		// The angle is in radians, as std::sin and std::cos take it. In each row the cosine terms
		// cancel and so do the sine terms, leaving a sum of 1, so greys don't shift at any angle.
		const float a = Param(parameters, "value", 1.0f);
		const float s = std::sin(a);
		const float c = std::cos(a);
		filter.color_matrix = Gfx::ColorMatrixRows({
		    0.213f + 0.787f * c - 0.213f * s,
		    0.715f - 0.715f * c - 0.715f * s,
		    0.072f - 0.072f * c + 0.928f * s,
		    0.0f,
		    0.213f - 0.213f * c + 0.143f * s,
		    0.715f + 0.285f * c + 0.140f * s,
		    0.072f - 0.072f * c - 0.283f * s,
		    0.0f,
		    0.213f - 0.213f * c - 0.787f * s,
		    0.715f - 0.715f * c + 0.715f * s,
		    0.072f + 0.928f * c + 0.072f * s,
		    0.0f,
		});
	} else if (name == "saturate") {
		filter.type = Gfx::FilterType::ColorMatrix;
		const float v = Param(parameters, "value", 1.0f);
		// v = 1 gives the identity, v = 0 collapses to grey and larger values push channels apart.
		// Rows add up to 1 for every v.
		filter.color_matrix = Gfx::ColorMatrixRows({
		    0.213f + 0.787f * v, 0.715f - 0.715f * v, 0.072f - 0.072f * v, 0.0f, //
		    0.213f - 0.213f * v, 0.715f + 0.285f * v, 0.072f - 0.072f * v, 0.0f, //
		    0.213f - 0.213f * v, 0.715f - 0.715f * v, 0.072f + 0.928f * v, 0.0f, //
		});
	} else {
		Rml::Log::Message(Rml::Log::LT_WARNING, "Unsupported filter type '%s'.", name.c_str());
		return 0;
	}
	return reinterpret_cast<Rml::CompiledFilterHandle>(new Gfx::FilterRecord(filter));
}

void RenderInterface_GL3_Quenor::ReleaseFilter(Rml::CompiledFilterHandle filter)
{
	delete reinterpret_cast<Gfx::FilterRecord*>(filter);
}

// Insets the rectangle by half a texel, so that linear sampling clamped to these limits doesn't
// blend in texels from outside. For x from 100 to 300 in a width of 800 the limits are 100.5 / 800
// and 299.5 / 800. The rectangle must already be bottom-up.
void RenderInterface_GL3_Quenor::SetTexCoordLimits(Shader::IProgramObject* program, Rml::Rectanglei rectangle_flipped,
                                                   Rml::Vector2i framebuffer_size)
{
	const float w = static_cast<float>(framebuffer_size.x);
	const float h = static_cast<float>(framebuffer_size.y);
	program->SetUniform("_texCoordMin", (static_cast<float>(rectangle_flipped.p0.x) + 0.5f) / w,
	                    (static_cast<float>(rectangle_flipped.p0.y) + 0.5f) / h);
	program->SetUniform("_texCoordMax", (static_cast<float>(rectangle_flipped.p1.x) - 0.5f) / w,
	                    (static_cast<float>(rectangle_flipped.p1.y) - 0.5f) / h);
}

// Blurs the window in place and overwrites temp. The image is halved repeatedly between the two
// buffers, blurred vertically and then horizontally at the small size, and stretched back. Both
// buffers must be the same size and blending must be off, which the callers see to.
void RenderInterface_GL3_Quenor::RenderBlur(float sigma, const Gfx::FramebufferData& source_destination,
                                            const Gfx::FramebufferData& temp, Rml::Rectanglei window_flipped)
{
	const Rml::Rectanglei original_scissor = scissor;
	const Gfx::BlurPlan plan = Gfx::PlanBlur(sigma);
	const int pass_level = plan.passLevel;

	Rml::Rectanglei scissor_region = window_flipped;
	UseProgram(5);
	// The second argument marks the rectangle as bottom-up; calls without it pass top-down
	// rectangles.
	SetScissor(scissor_region, true);

	// A half-size viewport showing the whole texture shrinks the picture by two on each pass, so
	// it collects in the lower left corner of the buffers.
	glViewport(0, 0, source_destination.width / 2, source_destination.height / 2);
	// For odd sizes the last row or column is left out to keep an exact 2:1 ratio: at width 801
	// the viewport is 400 wide and the scale 800 / 801, so 800 texels feed 400 pixels.
	const Rml::Vector2f uv_scaling = {
	    (source_destination.width % 2 == 1) ? (1.0f - 1.0f / static_cast<float>(source_destination.width)) : 1.0f,
	    (source_destination.height % 2 == 1) ? (1.0f - 1.0f / static_cast<float>(source_destination.height)) : 1.0f};

	for (int i = 0; i < pass_level; ++i) {
		// The near edge rounds up and the far edge down, so each output pixel draws only on texels
		// inside the old region: 5 to 12 becomes 3 to 6, which reads 6 to 12. The max turns a
		// region that shrinks away into an empty one, not an inverted one.
		scissor_region.p0 = Rml::Vector2i((scissor_region.p0.x + 1) / 2, (scissor_region.p0.y + 1) / 2);
		scissor_region.p1 = Rml::Vector2i(std::max(scissor_region.p1.x / 2, scissor_region.p0.x),
		                                  std::max(scissor_region.p1.y / 2, scissor_region.p0.y));
		// The buffers trade roles each pass, because a texture can't be sampled while it is the
		// render target.
		const bool from_source = (i % 2 == 0);
		glBindTexture(GL_TEXTURE_2D, (from_source ? source_destination : temp).color_texture);
		glBindFramebuffer(GL_FRAMEBUFFER, (from_source ? temp : source_destination).framebuffer);
		SetScissor(scissor_region, true);
		DrawFullscreenQuad(Rml::Vector2f(0.0f, 0.0f), uv_scaling);
	}

	glViewport(0, 0, source_destination.width, source_destination.height);
	// An even number of passes, zero included, ends in source_destination. The vertical pass reads
	// temp, so the image is copied over at full viewport size, one to one.
	if (pass_level % 2 == 0) {
		glBindTexture(GL_TEXTURE_2D, source_destination.color_texture);
		glBindFramebuffer(GL_FRAMEBUFFER, temp.framebuffer);
		DrawFullscreenQuad();
	}

	Shader::IProgramObject* blur = UseProgram(8);
	const std::array<float, 4> weights = Gfx::BlurWeights(plan.passSigma);
	blur->SetUniform1v(blur->GetUniformState("_weights"), 4, weights.data());
	// The limits come from the shrunken region, where the image now sits, so the outer taps can't
	// pick up leftovers around it.
	SetTexCoordLimits(blur, scissor_region, {source_destination.width, source_destination.height});

	glBindTexture(GL_TEXTURE_2D, temp.color_texture);
	glBindFramebuffer(GL_FRAMEBUFFER, source_destination.framebuffer);
	// One texel step in y only makes this the vertical pass. The horizontal one below goes back
	// into temp, so that the final upscale reads one buffer and writes the other.
	blur->SetUniform("_texelOffset", 0.0f, 1.0f / static_cast<float>(temp.height));
	DrawFullscreenQuad();

	glBindTexture(GL_TEXTURE_2D, source_destination.color_texture);
	glBindFramebuffer(GL_FRAMEBUFFER, temp.framebuffer);
	// A one-pixel transparent border, so that the upscale below samples nothing
	// left from earlier passes at the region's edge.
	SetScissor(Rml::Rectanglei({scissor_region.p0.x - 1, scissor_region.p0.y - 1},
	                           {scissor_region.p1.x + 1, scissor_region.p1.y + 1}),
	           true);
	glClear(GL_COLOR_BUFFER_BIT);
	SetScissor(scissor_region, true);
	blur->SetUniform("_texelOffset", 1.0f / static_cast<float>(source_destination.width), 0.0f);
	DrawFullscreenQuad();

	SetScissor(window_flipped, true);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, temp.framebuffer);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, source_destination.framebuffer);
	const Rml::Rectanglei& r = scissor_region;
	const Rml::Rectanglei& w = window_flipped;
	// Stretches the small region over the whole window, so that the edge strips lost to rounding
	// get filled as well.
	glBlitFramebuffer(r.p0.x, r.p0.y, r.p1.x, r.p1.y, w.p0.x, w.p0.y, w.p1.x, w.p1.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
	// The region scaled back by the exact power of two. With window x from 5 to 203 and level 2,
	// the region is 2 to 50 and the target 8 to 200; the second blit then replaces the slightly
	// stretched middle with a correctly aligned one, and only the outer strips keep the first
	// result.
	const Rml::Rectanglei target({r.p0.x << pass_level, r.p0.y << pass_level},
	                             {r.p1.x << pass_level, r.p1.y << pass_level});
	if (target != window_flipped)
		glBlitFramebuffer(r.p0.x, r.p0.y, r.p1.x, r.p1.y, target.p0.x, target.p0.y, target.p1.x, target.p1.y,
		                  GL_COLOR_BUFFER_BIT, GL_LINEAR);

	SetScissor(original_scissor);
}

Rml::Rectanglei RenderInterface_GL3_Quenor::FilterRegion() const
{
	// The document library composites an element without a scissor region when it
	// is not clipped; the filters then work on the whole layer instead of on an
	// empty window, which would leave a blur undone and a shadow empty.
	return scissor.Valid() ? scissor : Rml::Rectanglei({0, 0}, {viewport_width, viewport_height});
}

// Applies the filters in order. Each expects its input in primary and leaves its output there, by
// working in place or by swapping, so the next filter and CompositeLayers need not know what ran
// before. Null handles are skipped.
void RenderInterface_GL3_Quenor::RenderFilters(Rml::Span<const Rml::CompiledFilterHandle> filter_handles)
{
	for (const Rml::CompiledFilterHandle handle : filter_handles) {
		const auto* filter = reinterpret_cast<const Gfx::FilterRecord*>(handle);
		if (filter == nullptr)
			continue;
		switch (filter->type) {
		case Gfx::FilterType::Passthrough: {
			UseProgram(5);
			// Blending does the scaling: the source is multiplied by the constant alpha and the
			// old target contents by zero. As colours are premultiplied, all four channels scale
			// together, so a factor of 0.5 turns (0.8, 0.4, 0, 0.8) into (0.4, 0.2, 0, 0.4).
			glBlendFunc(GL_CONSTANT_ALPHA, GL_ZERO);
			glBlendColor(0.0f, 0.0f, 0.0f, filter->blend_factor);
			// Both slots are taken before either is bound: making one unbinds the texture.
			const Gfx::FramebufferData& source = layers.GetPostprocessPrimary();
			const Gfx::FramebufferData& destination = layers.GetPostprocessSecondary();
			glBindTexture(GL_TEXTURE_2D, source.color_texture);
			glBindFramebuffer(GL_FRAMEBUFFER, destination.framebuffer);
			DrawFullscreenQuad();
			layers.SwapPostprocessPrimarySecondary();
			// Back to premultiplied blending, which the final composite relies on.
			glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			break;
		}
		case Gfx::FilterType::Blur: {
			glDisable(GL_BLEND);
			const Gfx::FramebufferData& source_destination = layers.GetPostprocessPrimary();
			const Gfx::FramebufferData& temp = layers.GetPostprocessSecondary();
			// No swap follows, because RenderBlur leaves its result in the buffer it was given.
			RenderBlur(filter->sigma, source_destination, temp, Flipped(FilterRegion(), viewport_height));
			glEnable(GL_BLEND);
			break;
		}
		case Gfx::FilterType::DropShadow: {
			Shader::IProgramObject* program = UseProgram(9);
			glDisable(GL_BLEND);
			const Rml::ColourbPremultiplied& c = filter->color;
			program->SetUniform("_color", c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
			const Gfx::FramebufferData& primary = layers.GetPostprocessPrimary();
			const Gfx::FramebufferData& secondary = layers.GetPostprocessSecondary();
			glBindTexture(GL_TEXTURE_2D, primary.color_texture);
			glBindFramebuffer(GL_FRAMEBUFFER, secondary.framebuffer);
			const Rml::Rectanglei window_flipped = Flipped(FilterRegion(), viewport_height);
			SetTexCoordLimits(program, window_flipped, {primary.width, primary.height});
			// Sampling to the left moves the picture right, hence the minus in x. In y the offset
			// counts downwards and texture rows upwards, so the sign is already right: (8, 6) in
			// an 800 by 600 viewport gives (-0.01, 0.01).
			const Rml::Vector2f uv_offset = {-filter->offset.x / static_cast<float>(viewport_width),
			                                 filter->offset.y / static_cast<float>(viewport_height)};
			DrawFullscreenQuad(uv_offset);
			// Below this the shadow keeps its hard edge and the blur passes are saved.
			if (filter->sigma >= 0.5f) {
				const Gfx::FramebufferData& tertiary = layers.GetPostprocessTertiary();
				RenderBlur(filter->sigma, secondary, tertiary, window_flipped);
			}
			// Draws the untouched element over its shadow. Secondary is still the draw target on
			// both paths, since RenderBlur ends with its first buffer bound for drawing, but
			// program and texture must be set again after it.
			UseProgram(5);
			glBindTexture(GL_TEXTURE_2D, primary.color_texture);
			glEnable(GL_BLEND);
			DrawFullscreenQuad();
			layers.SwapPostprocessPrimarySecondary();
			break;
		}
		case Gfx::FilterType::ColorMatrix: {
			Shader::IProgramObject* program = UseProgram(6);
			glDisable(GL_BLEND);
			program->SetUniformMatrix4x4("_color_matrix", false, filter->color_matrix.data());
			const Gfx::FramebufferData& source = layers.GetPostprocessPrimary();
			const Gfx::FramebufferData& destination = layers.GetPostprocessSecondary();
			glBindTexture(GL_TEXTURE_2D, source.color_texture);
			glBindFramebuffer(GL_FRAMEBUFFER, destination.framebuffer);
			DrawFullscreenQuad();
			layers.SwapPostprocessPrimarySecondary();
			glEnable(GL_BLEND);
			break;
		}
		case Gfx::FilterType::MaskImage: {
			UseProgram(7);
			glDisable(GL_BLEND);
			const Gfx::FramebufferData& source = layers.GetPostprocessPrimary();
			const Gfx::FramebufferData& blend_mask = layers.GetBlendMask();
			const Gfx::FramebufferData& destination = layers.GetPostprocessSecondary();
			glBindTexture(GL_TEXTURE_2D, source.color_texture);
			glActiveTexture(GL_TEXTURE1);
			glBindTexture(GL_TEXTURE_2D, blend_mask.color_texture);
			// Later binds don't choose a unit themselves, so unit 0 has to be active again.
			glActiveTexture(GL_TEXTURE0);
			glBindFramebuffer(GL_FRAMEBUFFER, destination.framebuffer);
			DrawFullscreenQuad();
			layers.SwapPostprocessPrimarySecondary();
			glEnable(GL_BLEND);
			break;
		}
		case Gfx::FilterType::Invalid:
			Rml::Log::Message(Rml::Log::LT_WARNING, "Unhandled render filter %d.", static_cast<int>(filter->type));
			break;
		}
	}
}

// Builds a heap record to be freed by ReleaseShader, or logs a warning and returns 0 for an
// unsupported name or value. The meaning of p and v depends on the gradient kind, and a repeating
// gradient uses the plain kind's function number plus 3.
Rml::CompiledShaderHandle RenderInterface_GL3_Quenor::CompileShader(const Rml::String& name,
                                                                    const Rml::Dictionary& parameters)
{
	using Gfx::Param;
	Gfx::CompiledShader shader;
	const auto readStops = [&]() {
		const Rml::ColorStopList stops = Param(parameters, "color_stop_list", Rml::ColorStopList());
		// Stops beyond the 16th are dropped, which also bounds the array lengths RenderShader
		// uploads.
		const std::size_t count = std::min<std::size_t>(stops.size(), Gfx::MAX_NUM_STOPS);
		for (std::size_t i = 0; i < count; ++i) {
			const Rml::ColourbPremultiplied& c = stops[i].color;
			// Only the number is kept and its unit ignored, so positions must arrive already
			// resolved to one common scale.
			shader.stop_positions.push_back(stops[i].position.number);
			shader.stop_colors.push_back(Rml::Colourf(c.red * (1.0f / 255.0f), c.green * (1.0f / 255.0f),
			                                          c.blue * (1.0f / 255.0f), c.alpha * (1.0f / 255.0f)));
		}
	};
	const bool repeating = Param(parameters, "repeating", false);

	if (name == "linear-gradient") {
		shader.type = Gfx::ShaderType::Gradient;
		shader.gradient_function = repeating ? 3 : 0;
		shader.p = Param(parameters, "p0", Rml::Vector2f(0.0f, 0.0f));
		shader.v = Param(parameters, "p1", Rml::Vector2f(0.0f, 0.0f)) - shader.p;
		readStops();
	} else if (name == "radial-gradient") {
		shader.type = Gfx::ShaderType::Gradient;
		shader.gradient_function = repeating ? 4 : 1;
		shader.p = Param(parameters, "center", Rml::Vector2f(0.0f, 0.0f));
		const Rml::Vector2f radius = Param(parameters, "radius", Rml::Vector2f(1.0f, 1.0f));
		// Stored as reciprocals, so a radius of (50, 25) becomes (0.02, 0.04).
		shader.v = Rml::Vector2f(1.0f / radius.x, 1.0f / radius.y);
		readStops();
	} else if (name == "conic-gradient") {
		shader.type = Gfx::ShaderType::Gradient;
		shader.gradient_function = repeating ? 5 : 2;
		shader.p = Param(parameters, "center", Rml::Vector2f(0.0f, 0.0f));
		const float angle = Param(parameters, "angle", 0.0f);
		// The start angle, in radians, is kept as a unit direction; angle 0 gives (1, 0).
		shader.v = Rml::Vector2f(std::cos(angle), std::sin(angle));
		readStops();
	} else if (name == "shader") {
		const Rml::String value = Param(parameters, "value", Rml::String());
		if (value != "creation") {
			Rml::Log::Message(Rml::Log::LT_WARNING, "Unsupported shader type '%s'.", name.c_str());
			return 0;
		}
		shader.type = Gfx::ShaderType::Creation;
		shader.dimensions = Param(parameters, "dimensions", Rml::Vector2f(0.0f, 0.0f));
	} else {
		Rml::Log::Message(Rml::Log::LT_WARNING, "Unsupported shader type '%s'.", name.c_str());
		return 0;
	}
	return reinterpret_cast<Rml::CompiledShaderHandle>(new Gfx::CompiledShader(std::move(shader)));
}

// Sets up the record's program and uniforms, then draws the geometry with them. A null handle or
// an invalid record draws nothing.
void RenderInterface_GL3_Quenor::RenderShader(Rml::CompiledShaderHandle shader_handle,
                                              Rml::CompiledGeometryHandle geometry_handle, Rml::Vector2f translation,
                                              Rml::TextureHandle /*texture*/)
{
	const auto* shader = reinterpret_cast<const Gfx::CompiledShader*>(shader_handle);
	if (shader == nullptr)
		return;
	switch (shader->type) {
	case Gfx::ShaderType::Gradient: {
		Shader::IProgramObject* program = UseProgram(3);
		const int num_stops = static_cast<int>(shader->stop_positions.size());
		program->SetUniform("_func", shader->gradient_function);
		program->SetUniform("_p", shader->p.x, shader->p.y);
		program->SetUniform("_v", shader->v.x, shader->v.y);
		program->SetUniform("_num_stops", num_stops);
		// front() on an empty vector is undefined, so a gradient without stops uploads only its
		// count of 0.
		if (num_stops > 0) {
			program->SetUniform1v(program->GetUniformState("_stop_positions"), num_stops,
			                      shader->stop_positions.data());
			// Passes the colours as one flat float array, which relies on each colour being four
			// adjacent floats starting at red.
			program->SetUniform4v(program->GetUniformState("_stop_colors"), num_stops,
			                      &shader->stop_colors.front().red);
		}
		break;
	}
	case Gfx::ShaderType::Creation: {
		Rml::SystemInterface* system = Rml::GetSystemInterface();
		const float t = system != nullptr ? static_cast<float>(system->GetElapsedTime()) : 0.0f;
		Shader::IProgramObject* program = UseProgram(4);
		program->SetUniform("_value", t);
		program->SetUniform("_dimensions", shader->dimensions.x, shader->dimensions.y);
		break;
	}
	case Gfx::ShaderType::Invalid:
		Rml::Log::Message(Rml::Log::LT_WARNING, "Unhandled render shader %d.", static_cast<int>(shader->type));
		return;
	default:
		return;
	}

	// Comes after UseProgram, because the transform has to reach the program that is about to
	// draw.
	SubmitTransformUniform(translation);
	// The postprocess form draws with the program just set up and changes nothing else.
	RenderGeometry(geometry_handle, translation, TexturePostprocess);
}

void RenderInterface_GL3_Quenor::ReleaseShader(Rml::CompiledShaderHandle shader)
{
	delete reinterpret_cast<Gfx::CompiledShader*>(shader);
}
