/*
 * Carries out the library's drawing calls in OpenGL, rendering a frame into off-screen layers and
 * then drawing the result onto framebuffer 0. A frame is SetViewport, BeginFrame, the draw calls,
 * then EndFrame; BeginFrame records the surrounding GL state and EndFrame puts it back. The draw
 * calls rely on cached state, namely the active program, the scissor rectangle and a dirty bit per
 * program for the transform, so GL changes made around these methods leave the caches wrong.
 * Colours are blended as premultiplied alpha. Test the object as a bool before drawing, because a
 * failed shader link leaves it without programs.
 */
#include "Interface/UIDocs/RenderInterfaceGL3.h"

#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/VBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/Log/ILog.h"
#include "lib/uidoc/Log.h"
#include "lib/uidoc/MeshUtilities.h"

#include <algorithm>
#include <cstddef>

namespace Gfx {
namespace VA_TYPE_RML_VERTEX {
	// One row per vertex attribute, used twice: the constructor binds the names to the indices,
	// and CompileGeometry points the same indices at the vertex data. Both must agree, or shaders
	// read the wrong field.
	struct AttributeDef {
		const char* name;
		unsigned index;
		int count;
		GLenum type;
		GLsizei stride;
		std::size_t offset;
		bool normalize;
	};
	const std::array<AttributeDef, 3> attributeDefs = {{
	    {"inPosition", 0, 2, GL_FLOAT, sizeof(Rml::Vertex), offsetof(Rml::Vertex, position), false},
	    {"inColor0", 1, 4, GL_UNSIGNED_BYTE, sizeof(Rml::Vertex), offsetof(Rml::Vertex, colour), true},
	    {"inTexCoord0", 2, 2, GL_FLOAT, sizeof(Rml::Vertex), offsetof(Rml::Vertex, tex_coord), false},
	}};
} // namespace VA_TYPE_RML_VERTEX

namespace {
	// What a geometry handle points to. The handle is this record's address, made by
	// CompileGeometry and valid until ReleaseGeometry.
	struct GeometryRecord {
		VAO vao;
		VBO vbo{GL_ARRAY_BUFFER, false, false};
		VBO ibo{GL_ELEMENT_ARRAY_BUFFER, false, false};
		int draw_count = 0;
	};

	GeometryRecord* AsGeometry(Rml::CompiledGeometryHandle handle)
	{
		return reinterpret_cast<GeometryRecord*>(handle);
	}
} // namespace
} // namespace Gfx

RenderInterface_GL3_Quenor::RenderInterface_GL3_Quenor()
{
	// Filled locally and moved into `programs` only once all programs have linked, so a null
	// `programs` means that construction failed.
	auto table = std::make_unique<std::array<Shader::IProgramObject*, Gfx::PROGRAM_COUNT>>();
	table->fill(nullptr);

	CShaderHandler* shaders = CShaderHandler::GetInstance();
	for (const Gfx::ProgramDefinition& def : Gfx::program_definitions) {
		const Gfx::ShaderDefinition& vert = Gfx::vert_shader_definitions[def.vertShader];
		const Gfx::ShaderDefinition& frag = Gfx::frag_shader_definitions[def.fragShader];
		Shader::IProgramObject* program = shaders->CreateProgramObject(Gfx::PROGRAM_POOL, def.name);
		program->AttachShaderObject(CShaderHandler::CreateShaderObject(vert.source, "", GL_VERTEX_SHADER));
		program->AttachShaderObject(CShaderHandler::CreateShaderObject(frag.source, "", GL_FRAGMENT_SHADER));
		// Attribute locations take effect at link time, so they have to be bound before Link.
		for (const auto& attr : Gfx::VA_TYPE_RML_VERTEX::attributeDefs)
			program->BindAttribLocation(attr.name, attr.index);
		program->Link();
		if (!program->IsValid()) {
			LOG_L(L_ERROR, "RMLUI Shader '%s' (vert: '%s' frag: '%s') compilation error: %s", def.name, vert.name,
			      frag.name, program->GetLog().c_str());
			// Left in the pool, the half-built programs would be handed back by the
			// next construction as if they had linked.
			shaders->ReleaseProgramObjects(Gfx::PROGRAM_POOL);
			return;
		}
		(*table)[def.id] = program;
	}

	Shader::IProgramObject* blendMask = (*table)[7];
	// A uniform is set on the program in use, hence the enable and disable around it. The mask is
	// sampled from texture unit 1, while unit 0 keeps the main image.
	blendMask->Enable();
	blendMask->SetUniform("_texMask", 1);
	blendMask->Disable();
	programs = std::move(table);

	Rml::Mesh mesh;
	// From (-1, -1) with size 2 by 2 the quad spans all of clip space, so it needs no transform.
	Rml::MeshUtilities::GenerateQuad(mesh, Rml::Vector2f(-1.0f, -1.0f), Rml::Vector2f(2.0f, 2.0f),
	                                 Rml::ColourbPremultiplied(0, 0, 0, 255));
	// The class is named in the call because virtual dispatch does not reach derived classes
	// during construction; the destructor does the same.
	fullscreen_quad = RenderInterface_GL3_Quenor::CompileGeometry(mesh.vertices, mesh.indices);
}

RenderInterface_GL3_Quenor::~RenderInterface_GL3_Quenor()
{
	// Zero when the constructor gave up before making the quad.
	if (fullscreen_quad != 0)
		RenderInterface_GL3_Quenor::ReleaseGeometry(fullscreen_quad);
	if (programs != nullptr) {
		CShaderHandler::GetInstance()->ReleaseProgramObjects(Gfx::PROGRAM_POOL);
		programs.reset();
	}
}

RenderInterface_GL3_Quenor::operator bool() const
{
	if (programs == nullptr)
		return false;
	// Starts at 1, since id 0 means "no program" and its slot stays null.
	for (int id = 1; id < Gfx::PROGRAM_COUNT; ++id) {
		const Shader::IProgramObject* program = (*programs)[id];
		if (program == nullptr || !program->IsValid())
			return false;
	}
	return true;
}

void RenderInterface_GL3_Quenor::SetViewport(int width, int height, int offset_x, int offset_y)
{
	// At least 1, as the projection divides by both sizes; a minimized window can report 0.
	viewport_width = std::max(width, 1);
	viewport_height = std::max(height, 1);
	viewport_offset_x = offset_x;
	viewport_offset_y = offset_y;
	const float w = static_cast<float>(viewport_width);
	const float h = static_cast<float>(viewport_height);
	// Maps pixels with the origin at the top left to clip space, flipping y. At 800 by 600, (0, 0)
	// becomes (-1, 1), (400, 300) becomes (0, 0) and (800, 600) becomes (1, -1). It reaches the
	// shaders only through SetTransform, which BeginFrame calls.
	projection = Rml::Matrix4f::FromRows({
	    2.0f / w, 0.0f, 0.0f, -1.0f, //
	    0.0f, -2.0f / h, 0.0f, 1.0f, //
	    0.0f, 0.0f, 0.0001f, 0.0f,   //
	    0.0f, 0.0f, 0.0f, 1.0f,      //
	});
}

void RenderInterface_GL3_Quenor::BeginFrame()
{
	// Everything changed below or by the draw calls and listed here is put back by EndFrame. A new
	// GL state change in this class needs an entry here and a matching restore there.
	GLStateSnapshot& s = gl_state_snapshot;
	s.enable_cull_face = glIsEnabled(GL_CULL_FACE);
	s.enable_blend = glIsEnabled(GL_BLEND);
	s.enable_stencil_test = glIsEnabled(GL_STENCIL_TEST);
	s.enable_scissor_test = glIsEnabled(GL_SCISSOR_TEST);
	s.enable_depth_test = glIsEnabled(GL_DEPTH_TEST);
	glGetIntegerv(GL_VIEWPORT, s.viewport);
	glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
	glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_texture);
	glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &s.stencil_clear_value);
	glGetFloatv(GL_COLOR_CLEAR_VALUE, s.color_clear_value);
	glGetBooleanv(GL_COLOR_WRITEMASK, s.color_writemask);
	glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blend_equation_rgb);
	glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blend_equation_alpha);
	glGetIntegerv(GL_BLEND_SRC_RGB, &s.blend_func_src_rgb);
	glGetIntegerv(GL_BLEND_DST_RGB, &s.blend_func_dst_rgb);
	glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blend_func_src_alpha);
	glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blend_func_dst_alpha);
	// Front and back stencil state can differ outside, while the calls in this class set both
	// faces at once, so each is saved separately.
	glGetIntegerv(GL_STENCIL_FUNC, &s.stencil_front.func);
	glGetIntegerv(GL_STENCIL_REF, &s.stencil_front.ref);
	glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.stencil_front.value_mask);
	glGetIntegerv(GL_STENCIL_WRITEMASK, &s.stencil_front.writemask);
	glGetIntegerv(GL_STENCIL_FAIL, &s.stencil_front.fail);
	glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.stencil_front.pass_depth_fail);
	glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.stencil_front.pass_depth_pass);
	glGetIntegerv(GL_STENCIL_BACK_FUNC, &s.stencil_back.func);
	glGetIntegerv(GL_STENCIL_BACK_REF, &s.stencil_back.ref);
	glGetIntegerv(GL_STENCIL_BACK_VALUE_MASK, &s.stencil_back.value_mask);
	glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &s.stencil_back.writemask);
	glGetIntegerv(GL_STENCIL_BACK_FAIL, &s.stencil_back.fail);
	glGetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_FAIL, &s.stencil_back.pass_depth_fail);
	glGetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_PASS, &s.stencil_back.pass_depth_pass);
	s.enable_framebuffer_srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);

	// Layers are drawn from their own origin; the viewport offset is applied only when EndFrame
	// draws to the screen.
	glViewport(0, 0, viewport_width, viewport_height);
	glClearStencil(0);
	// Fully transparent, so the scene stays visible wherever no document draws when the result is
	// blended over it.
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glActiveTexture(GL_TEXTURE0);
	// Must be off before the clear below, which would otherwise be limited to the caller's scissor
	// box.
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_CULL_FACE);
	glEnable(GL_BLEND);
	glBlendEquation(GL_FUNC_ADD);
	// The blend for premultiplied colour: the source is added as it is and the target is scaled by
	// one minus source alpha.
	glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_FRAMEBUFFER_SRGB);
	glEnable(GL_STENCIL_TEST);
	// The stencil test is on but passes everywhere, so nothing is clipped until RenderToClipMask
	// sets a comparison.
	glStencilFunc(GL_ALWAYS, 1, GLuint(-1));
	glStencilMask(GLuint(-1));
	glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
	glDisable(GL_DEPTH_TEST);

	// Resets to the bare projection, picking up the size last given to SetViewport.
	SetTransform(nullptr);

	layers.BeginFrame(viewport_width, viewport_height);
	glBindFramebuffer(GL_FRAMEBUFFER, layers.GetTopLayer().framebuffer);
	glClear(GL_COLOR_BUFFER_BIT);

	UseProgram(0);
	transform_dirty.set();
	// Agrees with the scissor test being disabled above; with a stale rectangle here SetScissor
	// could skip the enable call.
	scissor = Rml::Rectanglei::MakeInvalid();
}

void RenderInterface_GL3_Quenor::EndFrame()
{
	// Only the layer on top at this point reaches the screen.
	const Gfx::FramebufferData& top = layers.GetTopLayer();
	const Gfx::FramebufferData& primary = layers.GetPostprocessPrimary();
	// Copies the layer into a target whose colour texture the shader below can sample.
	glBindFramebuffer(GL_READ_FRAMEBUFFER, top.framebuffer);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, primary.framebuffer);
	glBlitFramebuffer(0, 0, top.width, top.height, 0, 0, primary.width, primary.height, GL_COLOR_BUFFER_BIT,
	                  GL_NEAREST);

	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	// The only place where the offset counts: it puts the finished image at its position in the
	// window.
	glViewport(viewport_offset_x, viewport_offset_y, viewport_width, viewport_height);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, primary.color_texture);
	UseProgram(5);
	DrawFullscreenQuad();

	layers.EndFrame();
	// Also resets `active_program`, so the cache does not claim a program that other code replaces
	// between frames.
	UseProgram(0);

	const GLStateSnapshot& s = gl_state_snapshot;
	const auto setEnabled = [](GLenum cap, unsigned char on) { on != 0 ? glEnable(cap) : glDisable(cap); };
	setEnabled(GL_CULL_FACE, s.enable_cull_face);
	setEnabled(GL_BLEND, s.enable_blend);
	setEnabled(GL_STENCIL_TEST, s.enable_stencil_test);
	setEnabled(GL_SCISSOR_TEST, s.enable_scissor_test);
	setEnabled(GL_DEPTH_TEST, s.enable_depth_test);
	glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
	glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
	glActiveTexture(static_cast<GLenum>(s.active_texture));
	glClearStencil(s.stencil_clear_value);
	glClearColor(s.color_clear_value[0], s.color_clear_value[1], s.color_clear_value[2], s.color_clear_value[3]);
	glColorMask(s.color_writemask[0], s.color_writemask[1], s.color_writemask[2], s.color_writemask[3]);
	glBlendEquationSeparate(static_cast<GLenum>(s.blend_equation_rgb), static_cast<GLenum>(s.blend_equation_alpha));
	glBlendFuncSeparate(static_cast<GLenum>(s.blend_func_src_rgb), static_cast<GLenum>(s.blend_func_dst_rgb),
	                    static_cast<GLenum>(s.blend_func_src_alpha), static_cast<GLenum>(s.blend_func_dst_alpha));
	const auto restoreStencil = [](GLenum face, const GLStateSnapshot::Stencil& st) {
		glStencilFuncSeparate(face, static_cast<GLenum>(st.func), st.ref, static_cast<GLuint>(st.value_mask));
		glStencilMaskSeparate(face, static_cast<GLuint>(st.writemask));
		glStencilOpSeparate(face, static_cast<GLenum>(st.fail), static_cast<GLenum>(st.pass_depth_fail),
		                    static_cast<GLenum>(st.pass_depth_pass));
	};
	restoreStencil(GL_FRONT, s.stencil_front);
	restoreStencil(GL_BACK, s.stencil_back);
	setEnabled(GL_FRAMEBUFFER_SRGB, s.enable_framebuffer_srgb);
}

// Uploads the mesh into its own buffers and returns an owning handle that must go to
// ReleaseGeometry.
Rml::CompiledGeometryHandle RenderInterface_GL3_Quenor::CompileGeometry(Rml::Span<const Rml::Vertex> vertices,
                                                                        Rml::Span<const int> indices)
{
	auto* geometry = new Gfx::GeometryRecord();
	geometry->vao.Generate();
	geometry->vbo.Generate();
	geometry->ibo.Generate();

	// The vertex array records the attribute pointers and the index buffer bound from here on, so
	// it has to be bound first.
	geometry->vao.Bind();
	geometry->vbo.Bind(GL_ARRAY_BUFFER);
	geometry->vbo.New(static_cast<GLsizeiptr>(sizeof(Rml::Vertex) * vertices.size()), GL_STATIC_DRAW, vertices.data());
	for (const auto& attr : Gfx::VA_TYPE_RML_VERTEX::attributeDefs) {
		glEnableVertexAttribArray(attr.index);
		// Takes its data from the buffer bound to GL_ARRAY_BUFFER at this moment, so the vertex
		// buffer must still be bound.
		glVertexAttribPointer(attr.index, attr.count, attr.type, attr.normalize ? GL_TRUE : GL_FALSE, attr.stride,
		                      geometry->vbo.GetPtr(static_cast<GLintptr>(attr.offset)));
	}
	geometry->ibo.Bind(GL_ELEMENT_ARRAY_BUFFER);
	geometry->ibo.New(static_cast<GLsizeiptr>(sizeof(int) * indices.size()), GL_STATIC_DRAW, indices.data());
	geometry->draw_count = static_cast<int>(indices.size());

	// Unbound before the buffers: clearing the index buffer while the vertex array is bound would
	// remove it from the recorded state.
	geometry->vao.Unbind();
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	// The buffers were not unbound through their wrappers, so the flags are corrected by hand.
	geometry->vbo.isBound = false;
	geometry->ibo.isBound = false;
	return reinterpret_cast<Rml::CompiledGeometryHandle>(geometry);
}

// Picks the program from the texture argument: none draws plain vertex colour, a real handle is
// bound and sampled, and two special values leave some of the binding to the caller.
void RenderInterface_GL3_Quenor::RenderGeometry(Rml::CompiledGeometryHandle handle, Rml::Vector2f translation,
                                                Rml::TextureHandle texture)
{
	const Gfx::GeometryRecord* geometry = Gfx::AsGeometry(handle);
	const auto draw = [geometry]() {
		geometry->vao.Bind();
		glDrawElements(GL_TRIANGLES, geometry->draw_count, GL_UNSIGNED_INT, geometry->ibo.GetPtr());
		geometry->vao.Unbind();
	};

	// The caller has already chosen program and texture, and both stay bound afterwards. No
	// transform is submitted.
	if (texture == TexturePostprocess) {
		draw();
		return;
	}
	if (texture == 0) {
		UseProgram(1);
		glBindTexture(GL_TEXTURE_2D, 0);
		SubmitTransformUniform(translation);
	} else {
		UseProgram(2);
		SubmitTransformUniform(translation);
		// With TextureEnableWithoutBinding the caller has bound its own texture, which must be
		// kept for the draw.
		if (texture != TextureEnableWithoutBinding)
			glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
	}
	draw();
	// Leaves no program or texture bound, so each ordinary draw starts from the same state.
	UseProgram(0);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void RenderInterface_GL3_Quenor::ReleaseGeometry(Rml::CompiledGeometryHandle handle)
{
	Gfx::GeometryRecord* geometry = Gfx::AsGeometry(handle);
	// A null handle is accepted and ignored.
	if (geometry == nullptr)
		return;
	geometry->vao.Delete();
	for (VBO* buffer : {&geometry->vbo, &geometry->ibo}) {
		if (buffer->isMapped) {
			buffer->Bind();
			buffer->UnmapBuffer();
		}
		buffer->Delete();
	}
	delete geometry;
}

Rml::TextureHandle RenderInterface_GL3_Quenor::LoadTexture(Rml::Vector2i& texture_dimensions, const Rml::String& source)
{
	// Images are read by the bitmap reader, not through the file interface: the same check of
	// what content names, so no absolute path or link leads outside the data directories.
	const SContentPath checked = dataDirsAccess.CheckContentPath(source, EContentAccess::Read);
	if (checked.IsRefused()) {
		dataDirsAccess.LogRefusalOnce("RmlUi", source, checked.refusal);
		// 0 is the handle for "no texture", so failures return it.
		return 0;
	}
	CBitmap bitmap;
	if (!bitmap.Load(source, 1.0f, 4, GL_UNSIGNED_BYTE, false))
		return 0;

	// Everything the documents draw is blended as premultiplied colour; a file's
	// straight alpha would brighten every translucent edge.
	std::uint8_t* px = bitmap.GetRawMem();
	const std::size_t count = std::size_t(bitmap.width) * std::size_t(bitmap.height);
	// Other channel counts are left as loaded, as the loop steps four bytes per pixel.
	if (px != nullptr && bitmap.channels == 4) {
		for (std::size_t i = 0; i < count; ++i, px += 4) {
			const unsigned a = px[3];
			// Adding 127 rounds to the nearest value instead of down: 200 at alpha 200 gives
			// (40000 + 127) / 255 = 157, where plain division gives 156. Alpha 255 leaves a colour
			// unchanged and alpha 0 makes it black.
			for (int c = 0; c < 3; ++c)
				px[c] = static_cast<std::uint8_t>((px[c] * a + 127u) / 255u);
		}
	}

	texture_dimensions = Rml::Vector2i(bitmap.width, bitmap.height);
	GL::TextureCreationParams params;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	params.wrapRepeat = true;
	return bitmap.CreateTexture(params);
}

// Uploads the RGBA bytes as given, without the premultiplying that LoadTexture does.
Rml::TextureHandle RenderInterface_GL3_Quenor::GenerateTexture(Rml::Span<const Rml::byte> source,
                                                               Rml::Vector2i source_dimensions)
{
	GLuint texture = 0;
	glGenTextures(1, &texture);
	if (texture == 0) {
		Rml::Log::Message(Rml::Log::LT_ERROR, "Failed to generate texture.");
		return 0;
	}
	glBindTexture(GL_TEXTURE_2D, texture);
	// An empty source allocates storage of the given size with undefined contents.
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, source_dimensions.x, source_dimensions.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             source.empty() ? nullptr : source.data());
	// Without mipmaps the default minifying filter would leave the texture incomplete, so a filter
	// has to be set.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	glBindTexture(GL_TEXTURE_2D, 0);
	return static_cast<Rml::TextureHandle>(texture);
}

void RenderInterface_GL3_Quenor::ReleaseTexture(Rml::TextureHandle texture)
{
	// Serves handles from both LoadTexture and GenerateTexture, as each is a GL texture name; GL
	// ignores 0.
	const GLuint name = static_cast<GLuint>(texture);
	glDeleteTextures(1, &name);
}

// Enabling does nothing by itself: the test comes on when SetScissorRegion supplies a valid
// rectangle.
void RenderInterface_GL3_Quenor::EnableScissorRegion(bool enable)
{
	if (!enable)
		SetScissor(Rml::Rectanglei::MakeInvalid(), false);
}

void RenderInterface_GL3_Quenor::SetScissorRegion(Rml::Rectanglei region)
{
	SetScissor(region);
}

// An invalid rectangle stands for "no scissor". `scissor` remembers the last one, so GL is called
// only on a change.
void RenderInterface_GL3_Quenor::SetScissor(Rml::Rectanglei region, bool vertically_flip)
{
	if (region.Valid() != scissor.Valid()) {
		if (region.Valid())
			glEnable(GL_SCISSOR_TEST);
		else
			glDisable(GL_SCISSOR_TEST);
	}
	// Mirrors the rectangle within the viewport for callers that count y from the other edge: at
	// height 600, rows 100 to 150 become 450 to 500.
	if (region.Valid() && vertically_flip)
		region =
		    Rml::Rectanglei({region.p0.x, viewport_height - region.p1.y}, {region.p1.x, viewport_height - region.p0.y});
	// The region counts y from the top and GL from the bottom, so its lower edge gives the origin:
	// rows 100 to 150 at height 600 give y = 450. After a disable `scissor` is invalid, so the
	// same region is sent again.
	if (region.Valid() && region != scissor) {
		const int x = std::clamp(region.p0.x, 0, viewport_width);
		const int y = std::clamp(viewport_height - region.p1.y, 0, viewport_height);
		glScissor(x, y, region.Width(), region.Height());
	}
	scissor = region;
}

void RenderInterface_GL3_Quenor::EnableClipMask(bool enable)
{
	if (enable)
		glEnable(GL_STENCIL_TEST);
	else
		glDisable(GL_STENCIL_TEST);
}

// Draws the geometry into the stencil buffer only and then sets the comparison that later draws
// must pass. With the depth test off, covered pixels take the third stencil operation.
void RenderInterface_GL3_Quenor::RenderToClipMask(Rml::ClipMaskOperation operation,
                                                  Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation)
{
	GLint write_value = 1;
	GLint test_value = 1;
	switch (operation) {
	case Rml::ClipMaskOperation::Set:
		glClear(GL_STENCIL_BUFFER_BIT);
		glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
		break;
	case Rml::ClipMaskOperation::SetInverse:
		// Starts with 1 everywhere and writes 0 under the geometry, so the test for 1 passes
		// outside it. The clear value goes back to 0 at once because Set relies on it.
		glClearStencil(1);
		glClear(GL_STENCIL_BUFFER_BIT);
		glClearStencil(0);
		glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
		write_value = 0;
		break;
	case Rml::ClipMaskOperation::Intersect: {
		// Counts up where the new shape covers. After Set the reference is 1, so pixels inside
		// both shapes hold 2 and the new test is for 2; pixels in only one shape hold 1 and fail.
		// The reference is read back from GL, so the previous mask's test must still be in force.
		glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
		GLint stencil_ref = 0;
		glGetIntegerv(GL_STENCIL_REF, &stencil_ref);
		test_value = stencil_ref + 1;
		break;
	}
	}

	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	// Passes every fragment while the mask is written, so the earlier mask does not hold back the
	// new one; the reference is the value GL_REPLACE stores.
	glStencilFunc(GL_ALWAYS, write_value, GLuint(-1));
	RenderGeometry(geometry, translation, 0);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	// Later draws must test the mask without altering it.
	glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
	glStencilFunc(GL_EQUAL, test_value, GLuint(-1));
}

void RenderInterface_GL3_Quenor::SetTransform(const Rml::Matrix4f* new_transform)
{
	transform = new_transform != nullptr ? projection * *new_transform : projection;
	// Each program keeps its own uniform, so all are marked stale and each is updated when next
	// used.
	transform_dirty.set();
}

// Switches only when the id differs from the cached one. Id 0 turns shading off and returns null,
// so its result must not be used.
Shader::IProgramObject* RenderInterface_GL3_Quenor::UseProgram(Gfx::ProgramId program_id)
{
	if (program_id == active_program)
		return (*programs)[program_id];
	if (active_program != 0)
		(*programs)[active_program]->Disable();
	if (program_id != 0)
		(*programs)[program_id]->Enable();
	active_program = program_id;
	return (*programs)[program_id];
}

void RenderInterface_GL3_Quenor::SubmitTransformUniform(Rml::Vector2f translation)
{
	Shader::IProgramObject* program = (*programs)[active_program];
	// Uploads the matrix once per program after a change, while the translation differs between
	// draws and is sent each time. The target program must already be active.
	if (transform_dirty.test(static_cast<std::size_t>(active_program))) {
		program->SetUniformMatrix4x4("_transform", false, transform.data());
		transform_dirty.reset(static_cast<std::size_t>(active_program));
	}
	program->SetUniform("_translate", translation.x, translation.y);
}

// The caller chooses the program and binds the texture first, as RenderGeometry does neither for
// TexturePostprocess.
void RenderInterface_GL3_Quenor::DrawFullscreenQuad()
{
	RenderGeometry(fullscreen_quad, Rml::Vector2f(0.0f, 0.0f), TexturePostprocess);
}

void RenderInterface_GL3_Quenor::DrawFullscreenQuad(Rml::Vector2f uv_offset, Rml::Vector2f uv_scaling)
{
	Rml::Mesh mesh;
	Rml::MeshUtilities::GenerateQuad(mesh, Rml::Vector2f(-1.0f, -1.0f), Rml::Vector2f(2.0f, 2.0f),
	                                 Rml::ColourbPremultiplied(0, 0, 0, 255));
	if (uv_offset != Rml::Vector2f(0.0f, 0.0f) || uv_scaling != Rml::Vector2f(1.0f, 1.0f)) {
		for (Rml::Vertex& vertex : mesh.vertices)
			vertex.tex_coord = Rml::Vector2f(vertex.tex_coord.x * uv_scaling.x + uv_offset.x,
			                                 vertex.tex_coord.y * uv_scaling.y + uv_offset.y);
	}
	// Built for this one draw and released right after it, as the coordinates vary from call to
	// call; the shared quad stays untouched.
	const Rml::CompiledGeometryHandle geometry = CompileGeometry(mesh.vertices, mesh.indices);
	RenderGeometry(geometry, Rml::Vector2f(0.0f, 0.0f), TexturePostprocess);
	ReleaseGeometry(geometry);
}
