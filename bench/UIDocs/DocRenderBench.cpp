// The documents' renderer on Mesa's software renderer (surfaceless EGL), each
// beside the plain GL work it must stay close to (the *_Plain* baselines, in
// the same run): a blur of sigma 30 over 512 x 512 against one direct
// separable Gaussian of that sigma at full size, and 10,000 textured draws
// alternating two textures against the bare GL calls those draws need.
#include "BenchSmoke.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"
#include "lib/uidoc/MeshUtilities.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Owns the GL context of one benchmark. Declare it before anything that uses GL: locals are
// destroyed in reverse order, so the renderer declared after it goes while the context still
// exists. Creation can fail, so test `ok` before the first GL call.
class CBenchContext {
public:
	explicit CBenchContext(int2 size)
	{
		ok = OffscreenEGL::CreateContext({3, 0}, size);
		// The function pointers are looked up through EGL, which is done only once there is a
		// context to look them up for.
		if (ok)
			GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
	}
	~CBenchContext()
	{
		// The shader handler goes first, while there is still a context to release GL objects in;
		// the function pointers are dropped last, after the context's own teardown.
		CShaderHandler::FreeInstance();
		OffscreenEGL::DestroyContext(false);
		GL::UnloadFunctions();
	}
	// A copy would tear the same context down a second time.
	CBenchContext(const CBenchContext&) = delete;
	CBenchContext& operator=(const CBenchContext&) = delete;
	bool ok = false;
};

// Both blur benchmarks take their side from here, so they work on the same number of pixels and
// their times can be compared.
int Side()
{
	return tarnel::bench::Size(512, 32);
}

// In pixels. The baseline derives its kernel from the same value, so a change here moves both
// blurs together.
constexpr float Sigma = 30.0f;

// Builds an opaque white rectangle with its corner at (x, y) and compiles it in `r`. The caller
// owns the handle and must give it back to the same renderer with ReleaseGeometry.
Rml::CompiledGeometryHandle Quad(RenderInterface_GL3_Quenor& r, float x, float y, float w, float h)
{
	Rml::Mesh mesh;
	Rml::MeshUtilities::GenerateQuad(mesh, {x, y}, {w, h}, {255, 255, 255, 255});
	return r.CompileGeometry(mesh.vertices, mesh.indices);
}

// Draws a square once into one layer, then times only the blur of that layer into a second one.
void BM_RenderBlur(benchmark::State& state)
{
	const int side = Side();
	CBenchContext context({side, side});
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	RenderInterface_GL3_Quenor renderer;
	renderer.SetViewport(side, side, 0, 0);
	renderer.BeginFrame();
	const Rml::LayerHandle layer = renderer.PushLayer();
	// The square fills the middle of the layer: for a side of 512 it starts at 128 and is 256
	// wide, which leaves a margin of 128 pixels, more than three sigmas (90), for the blur to
	// spread into.
	const Rml::CompiledGeometryHandle quad = Quad(renderer, side / 4.0f, side / 4.0f, side / 2.0f, side / 2.0f);
	renderer.RenderGeometry(quad, {0.0f, 0.0f}, 0);
	const Rml::CompiledFilterHandle blur = renderer.CompileFilter("blur", {{"sigma", Sigma}});
	const Rml::CompiledFilterHandle filters[] = {blur};
	// The scissor spans the whole viewport, so the composite is not clipped to a smaller area than
	// the baseline covers.
	renderer.SetScissorRegion(Rml::Rectanglei({0, 0}, {side, side}));
	// A separate destination keeps the source layer as drawn. With Replace the old result is
	// overwritten, so every iteration does the same work.
	const Rml::LayerHandle target = renderer.PushLayer();
	for (auto _ : state) {
		renderer.CompositeLayers(layer, target, Rml::BlendMode::Replace, filters);
		// GL calls may return before the drawing is done. Without this wait the loop would time
		// little more than the submission.
		glFinish();
	}
	// One pop for each of the two pushes, before the frame ends.
	renderer.PopLayer();
	renderer.PopLayer();
	renderer.ReleaseFilter(blur);
	renderer.ReleaseGeometry(quad);
	renderer.EndFrame();
}
// Wall time, since a software renderer may rasterise on threads whose work the CPU time of this
// thread would leave out.
BENCHMARK(BM_RenderBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint Compile(GLenum type, const std::string& source)
{
	const GLuint shader = glCreateShader(type);
	const char* text = source.c_str();
	// The null length array below tells GL that the text ends at its NUL, which c_str() provides.
	glShaderSource(shader, 1, &text, nullptr);
	glCompileShader(shader);
	return shader;
}

// The floor: one separable Gaussian straight at full size, with all the taps
// three sigmas reach (181 per pass).
void BM_RenderBlur_PlainSeparableGaussian(benchmark::State& state)
{
	const int side = Side();
	CBenchContext context({side, side});
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	// 3 * 30 gives a radius of 90. The kernel is symmetric, so only the centre and one side are
	// stored: 91 weights for 1 + 2 * 90 = 181 taps.
	const int radius = static_cast<int>(std::ceil(3.0f * Sigma));
	std::vector<float> weights(std::size_t(radius) + 1);
	float sum = 0.0f;
	for (int i = 0; i <= radius; ++i) {
		weights[std::size_t(i)] = std::exp(-float(i * i) / (2.0f * Sigma * Sigma));
		// The centre is sampled once and every other weight twice, once on each side. Dividing by
		// this sum makes the 181 taps add up to 1, so the blur keeps the overall brightness.
		sum += (i == 0 ? 1.0f : 2.0f) * weights[std::size_t(i)];
	}
	for (float& w : weights)
		w /= sum;

	const std::string vert = "#version 330\nin vec2 p; out vec2 uv; void main(){ uv = p * 0.5 + 0.5; "
	                         "gl_Position = vec4(p, 0.0, 1.0); }";
	// The radius is written into the source as a literal, because a GLSL 3.30 array needs a
	// constant size: w[91], with the loop running from 1 to 90. It must agree with the count
	// passed to glUniform1fv.
	const std::string frag =
	    "#version 330\nuniform sampler2D tex; uniform vec2 step; uniform float w[" + std::to_string(radius + 1) +
	    "]; in vec2 uv; out vec4 c; void main(){ vec4 s = texture(tex, uv) * w[0]; for (int i = 1; "
	    "i <= " +
	    std::to_string(radius) +
	    "; i++) { s += (texture(tex, uv + step * float(i)) + texture(tex, uv - step * float(i))) * "
	    "w[i]; } c = s; }";
	const GLuint program = glCreateProgram();
	glAttachShader(program, Compile(GL_VERTEX_SHADER, vert));
	glAttachShader(program, Compile(GL_FRAGMENT_SHADER, frag));
	// An attribute binding takes effect at the next link, so it has to come before glLinkProgram.
	// Location 0 is the one the vertex array enables below.
	glBindAttribLocation(program, 0, "p");
	glLinkProgram(program);
	glUseProgram(program);
	// glUniform* writes to the program in use, hence glUseProgram first.
	glUniform1fv(glGetUniformLocation(program, "w"), radius + 1, weights.data());
	glUniform1i(glGetUniformLocation(program, "tex"), 0);

	// A pair to pass the image back and forth: each pass reads one texture and writes the other,
	// as sampling the texture being drawn to is undefined in GL.
	GLuint textures[2];
	GLuint fbos[2];
	glGenTextures(2, textures);
	glGenFramebuffers(2, fbos);
	for (int i = 0; i < 2; ++i) {
		glBindTexture(GL_TEXTURE_2D, textures[i]);
		// Storage only, with no image uploaded: the number of taps does not depend on what the
		// pixels hold.
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		// The default minifying filter expects mipmaps, and without them the texture would be
		// incomplete. Nearest is enough, as the taps lie whole texels apart.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glBindFramebuffer(GL_FRAMEBUFFER, fbos[i]);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
	}
	// Two triangles in clip coordinates that cover the whole viewport, so the fragment shader runs
	// once for every pixel.
	const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
	GLuint vao = 0;
	GLuint vbo = 0;
	glGenVertexArrays(1, &vao);
	glBindVertexArray(vao);
	glGenBuffers(1, &vbo);
	glBindBuffer(GL_ARRAY_BUFFER, vbo);
	glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
	glEnableVertexAttribArray(0);
	// Records the buffer bound to GL_ARRAY_BUFFER at this moment in the bound vertex array, so
	// both must be bound before this call.
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
	glViewport(0, 0, side, side);
	const GLint stepLoc = glGetUniformLocation(program, "step");
	for (auto _ : state) {
		// The vertical pass goes from texture 0 to texture 1 and the horizontal one back again, so
		// texture 0 is ready as the next iteration's input. A step is one texel, 1/512 for a side
		// of 512.
		glBindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
		glBindTexture(GL_TEXTURE_2D, textures[0]);
		glUniform2f(stepLoc, 0.0f, 1.0f / float(side));
		glDrawArrays(GL_TRIANGLES, 0, 6);
		glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
		glBindTexture(GL_TEXTURE_2D, textures[1]);
		glUniform2f(stepLoc, 1.0f / float(side), 0.0f);
		glDrawArrays(GL_TRIANGLES, 0, 6);
		glFinish();
	}
	glDeleteBuffers(1, &vbo);
	glDeleteVertexArrays(1, &vao);
	glDeleteFramebuffers(2, fbos);
	glDeleteTextures(2, textures);
	glDeleteProgram(program);
}
BENCHMARK(BM_RenderBlur_PlainSeparableGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shared by both draw benchmarks, so their times stand for the same number of draws.
int Draws()
{
	return tarnel::bench::Size(10000, 20);
}

void BM_RenderGeometryTwoTextures(benchmark::State& state)
{
	CBenchContext context({64, 64});
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	RenderInterface_GL3_Quenor renderer;
	renderer.SetViewport(64, 64, 0, 0);
	renderer.BeginFrame();
	const Rml::CompiledGeometryHandle quad = Quad(renderer, 0, 0, 4, 4);
	const Rml::byte pixel[4] = {255, 255, 255, 255};
	// Two textures with the same content: alternating them forces a texture change at every draw
	// while the pixels drawn stay alike.
	const Rml::TextureHandle textures[2] = {renderer.GenerateTexture(pixel, {1, 1}),
	                                        renderer.GenerateTexture(pixel, {1, 1})};
	const int draws = Draws();
	for (auto _ : state) {
		// `i & 1` switches the texture at each draw. `i % 60` shifts the quad by 0 to 59 pixels,
		// so with its width of 4 it ends at 63 at most and stays inside the viewport of 64.
		for (int i = 0; i < draws; ++i)
			renderer.RenderGeometry(quad, {float(i % 60), 0.0f}, textures[i & 1]);
	}
	// Outside the loop, unlike in the blur benchmarks: here the cost of issuing the draws is
	// measured, without a forced wait for their completion.
	glFinish();
	renderer.ReleaseTexture(textures[0]);
	renderer.ReleaseTexture(textures[1]);
	renderer.ReleaseGeometry(quad);
	renderer.EndFrame();
	state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_RenderGeometryTwoTextures)->Unit(benchmark::kMillisecond);

// The floor: per draw, the program, the translation, the texture, the vertex
// array and the indexed draw, then the program and texture put back.
void BM_RenderGeometryTwoTextures_PlainGL(benchmark::State& state)
{
	CBenchContext context({64, 64});
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	RenderInterface_GL3_Quenor renderer; // for a linked texture program and the same geometry
	renderer.SetViewport(64, 64, 0, 0);
	renderer.BeginFrame();
	// Dividing by 64 maps the largest x, 59 + 4 = 63, to just under 1 in clip space, so no draw
	// falls outside the viewport.
	const std::string vert = "#version 330\nuniform vec2 _translate; in vec2 inPosition; void main(){ gl_Position = "
	                         "vec4((inPosition + _translate) / 64.0, 0.0, 1.0); }";
	const std::string frag = "#version 330\nuniform sampler2D _tex; out vec4 c; void main(){ c = texture(_tex, "
	                         "vec2(0.5)); }";
	const GLuint program = glCreateProgram();
	glAttachShader(program, Compile(GL_VERTEX_SHADER, vert));
	glAttachShader(program, Compile(GL_FRAGMENT_SHADER, frag));
	glBindAttribLocation(program, 0, "inPosition");
	glLinkProgram(program);
	const GLint translate = glGetUniformLocation(program, "_translate");

	Rml::Mesh mesh;
	Rml::MeshUtilities::GenerateQuad(mesh, {0, 0}, {4, 4}, {255, 255, 255, 255});
	GLuint vao = 0;
	GLuint buffers[2];
	glGenVertexArrays(1, &vao);
	glBindVertexArray(vao);
	glGenBuffers(2, buffers);
	glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(Rml::Vertex)), mesh.vertices.data(),
	             GL_STATIC_DRAW);
	glEnableVertexAttribArray(0);
	// Only the position is read, from the start of each Rml::Vertex; the stride steps over the
	// other fields.
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Rml::Vertex), nullptr);
	// The element buffer binding is part of the vertex array's state. It is made while `vao` is
	// bound, so binding `vao` in the loop is enough to bring the indices back.
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(int)), mesh.indices.data(),
	             GL_STATIC_DRAW);
	glBindVertexArray(0);
	GLuint textures[2];
	glGenTextures(2, textures);
	const GLubyte pixel[4] = {255, 255, 255, 255};
	for (GLuint t : textures) {
		glBindTexture(GL_TEXTURE_2D, t);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
	}
	const int draws = Draws();
	const GLsizei count = GLsizei(mesh.indices.size());
	for (auto _ : state) {
		for (int i = 0; i < draws; ++i) {
			glUseProgram(program);
			glUniform2f(translate, float(i % 60), 0.0f);
			glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
			glBindVertexArray(vao);
			// With an element buffer bound, the null pointer is an offset: the indices are read
			// from its start.
			glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
			glBindVertexArray(0);
			glUseProgram(0);
			glBindTexture(GL_TEXTURE_2D, 0);
		}
	}
	glFinish();
	glDeleteTextures(2, textures);
	glDeleteBuffers(2, buffers);
	glDeleteVertexArrays(1, &vao);
	glDeleteProgram(program);
	renderer.EndFrame();
	state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_RenderGeometryTwoTextures_PlainGL)->Unit(benchmark::kMillisecond);
} // namespace
