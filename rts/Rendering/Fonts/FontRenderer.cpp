/*
 * Collects glyph quads in an outline batch and a primary batch and draws them with GLSL programs
 * or with fixed-function client arrays; CreateInstance picks the variant for each font. Quads
 * carry texture coordinates in texels, and both variants divide by the atlas size at draw time, so
 * a quad can be queued before that size is final. HandleTextureUpdate has to run before
 * PushGLState, because the upload ends by binding texture 0; drawing belongs between PushGLState
 * and PopGLState. The GLSL programs are static, shared by the shader renderers through a plain,
 * unlocked reference count.
 */
#include "Rendering/Fonts/FontRenderer.h"

#include "Rendering/Fonts/FontTexture.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"

#include <string>
#include <vector>

namespace {
// A function-local static is built on first use, so SetFactory also works when called from another
// file's static initialiser.
CglFontRenderer::Factory& InstalledFactory()
{
	static CglFontRenderer::Factory factory;
	return factory;
}

// GL functions are loaded pointers, so null here means that programs cannot be created.
// CreateInstance then picks the null renderer, and DrawChunks drops its batch without drawing.
bool HaveGLPrograms()
{
	return GL::fn.CreateProgram != nullptr;
}

// GL_LIST_INDEX is the name of the list under construction, or 0 when there is none. Queries are
// executed at once and not recorded, so the answer is right between glNewList and glEndList.
bool CompilingDisplayList()
{
	GLint list = 0;
	glGetIntegerv(GL_LIST_INDEX, &list);
	return list != 0;
}

// GLSL 1.50 with explicit attribute locations, else 1.30 with names bound before linking
constexpr const char* VertexShader150 = R"(#version 150 compatibility
#extension GL_ARB_explicit_attrib_location : enable
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 col;
out Data { vec4 vCol; vec2 vUV; };
void main() {
	vCol = col;
	vUV = uv;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 1.0);
}
)";
// Plain fonts swizzle alpha into all four channels of the atlas texture (see
// CFontTexture::CreateTexture), so .r is the glyph's coverage and scales just the alpha of the
// vertex colour. On an atlas 256 texels wide, a u of 64 becomes 64 / 256 = 0.25.
constexpr const char* FragmentShader150 = R"(#version 150
uniform sampler2D tex;
in Data { vec4 vCol; vec2 vUV; };
out vec4 outColor;
void main() {
	vec2 texSize = vec2(textureSize(tex, 0));
	float alpha = texture(tex, vUV / texSize).r;
	outColor = vec4(vCol.r, vCol.g, vCol.b, vCol.a * alpha);
}
)";
// Colour glyphs use the whole texel, tinted by the vertex colour; opaque white leaves them as
// stored in the atlas.
constexpr const char* FragmentShaderColor150 = R"(#version 150
uniform sampler2D tex;
in Data { vec4 vCol; vec2 vUV; };
out vec4 outColor;
void main() {
	vec2 texSize = vec2(textureSize(tex, 0));
	outColor = texture(tex, vUV / texSize) * vCol;
}
)";
// Without location qualifiers the linker may number the attributes freely, so this source needs
// bindNames = true to get 0 for pos, 1 for uv and 2 for col.
constexpr const char* VertexShader130 = R"(#version 130
in vec3 pos;
in vec2 uv;
in vec4 col;
out vec4 vCol;
out vec2 vUV;
void main() {
	vCol = col;
	vUV = uv;
	gl_Position = gl_ModelViewProjectionMatrix * vec4(pos, 1.0);
}
)";
constexpr const char* FragmentShader130 = R"(#version 130
uniform sampler2D tex;
in vec4 vCol;
in vec2 vUV;
void main() {
	vec2 texSize = vec2(textureSize(tex, 0));
	gl_FragColor = vec4(vCol.r, vCol.g, vCol.b, vCol.a * texture(tex, vUV / texSize).r);
}
)";
constexpr const char* FragmentShaderColor130 = R"(#version 130
uniform sampler2D tex;
in vec4 vCol;
in vec2 vUV;
void main() {
	vec2 texSize = vec2(textureSize(tex, 0));
	gl_FragColor = vCol * texture(tex, vUV / texSize);
}
)";

/// A linked GLSL program named "[GL-Font]"; invalid when a stage or the link fails.
class FontProgram {
public:
	// Needs a current GL context. Compile does not report errors itself: a stage that failed to
	// compile makes the link fail too, so the link status covers both stages.
	FontProgram(const char* vertex, const char* fragment, bool bindNames)
	{
		id = glCreateProgram();
		const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
		const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
		glAttachShader(id, vs);
		glAttachShader(id, fs);
		if (bindNames) {
			// Bindings take effect at the next link, so they must come before glLinkProgram.
			glBindAttribLocation(id, 0, "pos");
			glBindAttribLocation(id, 1, "uv");
			glBindAttribLocation(id, 2, "col");
		}
		glLinkProgram(id);
		GLint linked = 0;
		glGetProgramiv(id, GL_LINK_STATUS, &linked);
		valid = linked != 0;
		if (!valid)
			LOG_L(L_ERROR, "[GL-Font] %s", InfoLog().c_str());
		// The linked program keeps its own code. Detaching first lets glDeleteShader free the
		// stages at once instead of marking them for later.
		glDetachShader(id, vs);
		glDetachShader(id, fs);
		glDeleteShader(vs);
		glDeleteShader(fs);
		if (!valid)
			return;
		// glUniform1i writes to the program in use, hence the short bind. The sampler reads
		// texture unit 0, so unit 0 must be active when PushGLState binds the atlas.
		glUseProgram(id);
		glUniform1i(glGetUniformLocation(id, "tex"), 0);
		glUseProgram(0);
		glValidateProgram(id);
	}
	~FontProgram() { glDeleteProgram(id); }
	// The object owns the GL name; a copy would delete the same program twice.
	FontProgram(const FontProgram&) = delete;
	FontProgram& operator=(const FontProgram&) = delete;

	GLuint id = 0;
	bool valid = false;

private:
	static GLuint Compile(GLenum type, const char* source)
	{
		const GLuint shader = glCreateShader(type);
		glShaderSource(shader, 1, &source, nullptr);
		glCompileShader(shader);
		return shader;
	}
	std::string InfoLog() const
	{
		GLint length = 0;
		glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
		// GL reports length 0 when there is no log, so at least one byte is kept.
		std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
		glGetProgramInfoLog(id, length, nullptr, log.data());
		return log;
	}
};

class CglShaderFontRenderer final : public CglFontRenderer {
public:
	// The first live instance compiles both programs and later ones reuse them. If the link fails,
	// CreateInstance destroys that instance, the count returns to 0 and the next font tries again.
	CglShaderFontRenderer()
	    : primaryBuffer(65536, 98304, IStreamBufferConcept::SB_BUFFERSUBDATA, true),
	      outlineBuffer(65536, 98304, IStreamBufferConcept::SB_BUFFERSUBDATA, true)
	{
		if (++fontShaderRefs > 1)
			return;
		const bool explicitLocations = globalRendering != nullptr && globalRendering->supportExplicitAttribLoc;
		LOG_L(L_NOTICE, "[CglFont::%s] Creating Font shaders: GLAD_GL_ARB_explicit_attrib_location = %s",
		      "CglShaderFontRenderer", explicitLocations ? "true" : "false");
		if (explicitLocations) {
			fontShader = std::make_unique<FontProgram>(VertexShader150, FragmentShader150, false);
			fontShaderColor = std::make_unique<FontProgram>(VertexShader150, FragmentShaderColor150, false);
		} else {
			fontShader = std::make_unique<FontProgram>(VertexShader130, FragmentShader130, true);
			fontShaderColor = std::make_unique<FontProgram>(VertexShader130, FragmentShaderColor130, true);
		}
	}
	~CglShaderFontRenderer() override
	{
		if (--fontShaderRefs == 0) {
			fontShader.reset();
			fontShaderColor.reset();
		}
	}

	void AddQuadTrianglesPB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) override
	{
		primaryBuffer.AddQuadTrianglesImpl(tl, tr, br, bl);
	}
	void AddQuadTrianglesOB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) override
	{
		outlineBuffer.AddQuadTrianglesImpl(tl, tr, br, bl);
	}
	void DrawTraingleElements() override
	{
		// Depth testing is off, so drawing order alone decides what lies on top: glyphs must
		// follow their outlines.
		outlineBuffer.DrawElements(GL_TRIANGLES);
		primaryBuffer.DrawElements(GL_TRIANGLES);
	}
	void HandleTextureUpdate(CFontTexture& font, bool onlyUpload) override
	{
		if (!onlyUpload)
			font.UpdateGlyphAtlasTexture();
		// Inside a list the upload would be recorded instead of taking effect as usual. The bitmap
		// is already updated and needsTextureUpload stays set, so a later call outside the list
		// does the upload.
		if (CompilingDisplayList())
			return;
		font.UploadGlyphAtlasTextureImpl();
	}
	void PushGLState(const CglFont& font) override
	{
		// These groups cover the enables and the blend function, but neither the program nor the
		// texture binding. The program is kept in currProgID, which holds one value, so a second
		// push before the pop would overwrite it.
		glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_ALPHA_TEST);
		glEnable(GL_BLEND);
		if (!userDefinedBlending)
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glBindTexture(GL_TEXTURE_2D, font.GetTexture());
		glGetIntegerv(GL_CURRENT_PROGRAM, &currProgID);
		glUseProgram(font.HasColorGlyphs() ? fontShaderColor->id : fontShader->id);
	}
	void PopGLState() override
	{
		glUseProgram(currProgID > 0 ? static_cast<GLuint>(currProgID) : 0);
		glBindTexture(GL_TEXTURE_2D, 0);
		glPopAttrib();
	}
	bool IsLegacy() const override { return false; }
	bool IsValid() const override { return fontShader != nullptr && fontShader->valid; }
	void GetStats(std::array<std::uint64_t, 8>& stats) const override
	{
		// Four primary counters come first, then the same four for the outline buffer.
		stats = {primaryBuffer.SumElems(),        primaryBuffer.SumIndcs(),      primaryBuffer.NumSubmits(false),
		         primaryBuffer.NumSubmits(true),  outlineBuffer.SumElems(),      outlineBuffer.SumIndcs(),
		         outlineBuffer.NumSubmits(false), outlineBuffer.NumSubmits(true)};
	}

	static inline std::unique_ptr<FontProgram> fontShader;
	static inline std::unique_ptr<FontProgram> fontShaderColor;
	static inline int fontShaderRefs = 0;

private:
	TypedRenderBuffer<VA_TYPE_TC> primaryBuffer;
	TypedRenderBuffer<VA_TYPE_TC> outlineBuffer;
};

class CglNoShaderFontRenderer final : public CglFontRenderer {
public:
	CglNoShaderFontRenderer()
	{
		// Both lists keep at least one chunk at all times, since AddQuad calls back() and
		// DrawChunks calls front() unchecked. 65536 vertices make 16384 quads, which at 6 indices
		// each need 98304.
		for (Chunks* chunks : {&outline, &primary}) {
			chunks->resize(1);
			chunks->front().verts.reserve(MaxVertices);
			chunks->front().indices.reserve(98304);
		}
		textureScaleList = glGenLists(1);
	}
	~CglNoShaderFontRenderer() override { glDeleteLists(textureScaleList, 1); }

	void AddQuadTrianglesPB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) override
	{
		AddQuad(true, tl, tr, br, bl);
	}
	void AddQuadTrianglesOB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) override
	{
		AddQuad(false, tl, tr, br, bl);
	}
	void DrawTraingleElements() override
	{
		DrawChunks(outline);
		DrawChunks(primary);
	}
	void HandleTextureUpdate(CFontTexture& font, bool onlyUpload) override
	{
		if (!onlyUpload)
			font.UpdateGlyphAtlasTexture();
		// glNewList cannot be nested, so rebuilding the scale list also has to wait until the
		// outer list is closed.
		if (CompilingDisplayList())
			return;
		font.UploadGlyphAtlasTextureImpl();
		const int2 size = font.GetTextureSize();
		// Replaces the list under its old name. Text recorded in another display list stores just
		// the call to this one, so replaying it uses the current scale. For a 256 x 128 atlas,
		// texel (64, 64) becomes (0.25, 0.5).
		glNewList(textureScaleList, GL_COMPILE);
		glScalef(1.0f / static_cast<float>(std::max(size.x, 1)), 1.0f / static_cast<float>(std::max(size.y, 1)), 1.0f);
		glEndList();
	}
	void PushGLState(const CglFont& font) override
	{
		// GL_CURRENT_BIT is saved because drawing with a colour array leaves the current colour
		// undefined.
		glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
		glDisable(GL_LIGHTING);
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_ALPHA_TEST);
		glEnable(GL_BLEND);
		glEnable(GL_TEXTURE_2D);
		if (!userDefinedBlending)
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glMatrixMode(GL_TEXTURE);
		glPushMatrix();
		glCallList(textureScaleList);
		glEnableClientState(GL_VERTEX_ARRAY);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glEnableClientState(GL_COLOR_ARRAY);
		glBindTexture(GL_TEXTURE_2D, font.GetTexture());
	}
	void PopGLState() override
	{
		glBindTexture(GL_TEXTURE_2D, 0);
		glDisableClientState(GL_VERTEX_ARRAY);
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glDisableClientState(GL_COLOR_ARRAY);
		// Selects the texture stack again in case the mode changed since the push; otherwise
		// glPopMatrix would pop the wrong stack. Modelview is left selected, whatever mode was
		// current before the push.
		glMatrixMode(GL_TEXTURE);
		glPopMatrix();
		glMatrixMode(GL_MODELVIEW);
		glDisable(GL_TEXTURE_2D);
		glPopAttrib();
	}
	bool IsLegacy() const override { return true; }
	bool IsValid() const override { return true; }
	void GetStats(std::array<std::uint64_t, 8>& stats) const override { stats.fill(0); }

private:
	struct Chunk {
		std::vector<VA_TYPE_TC> verts;
		std::vector<std::uint16_t> indices;
	};
	using Chunks = std::vector<Chunk>;
	// 16-bit indices address 65536 vertices: past that a batch continues in a
	// further chunk, drawn in order, so outlines still come before all glyphs
	static constexpr std::size_t MaxVertices = 65536;

	void AddQuad(bool isPrimary, const VA_TYPE_TC& tl, const VA_TYPE_TC& tr, const VA_TYPE_TC& br, const VA_TYPE_TC& bl)
	{
		Chunks& chunks = isPrimary ? primary : outline;
		if (chunks.back().verts.size() + 4 > MaxVertices)
			chunks.emplace_back();
		Chunk& chunk = chunks.back();
		// A chunk accepts its last quad at 65532 vertices, so base + 3 is at most 65535 and the
		// 16-bit casts cannot wrap.
		const auto base = static_cast<std::uint16_t>(chunk.verts.size());
		chunk.verts.insert(chunk.verts.end(), {tl, tr, br, bl});
		const auto at = [base](int k) { return static_cast<std::uint16_t>(base + k); };
		// The second quad has base 4 and yields 7, 4, 5 and 7, 5, 6.
		chunk.indices.insert(chunk.indices.end(), {at(3), at(0), at(1), at(3), at(1), at(2)});
	}
	static void DrawChunks(Chunks& chunks)
	{
		for (Chunk& chunk : chunks) {
			if (chunk.verts.empty() || !HaveGLPrograms())
				continue;
			// With a buffer bound, the pointers below would be read as offsets into it instead of
			// client addresses.
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
			const auto* base = reinterpret_cast<const std::uint8_t*>(chunk.verts.data());
			glVertexPointer(3, GL_FLOAT, sizeof(VA_TYPE_TC), base);
			// Three position floats fill bytes 0 to 11, two texture floats bytes 12 to 19, and the
			// four colour bytes start at 20.
			glTexCoordPointer(2, GL_FLOAT, sizeof(VA_TYPE_TC), base + 12);
			glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(VA_TYPE_TC), base + 20);
			glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(chunk.verts.size() - 1),
			                    static_cast<GLsizei>(chunk.indices.size()), GL_UNSIGNED_SHORT, chunk.indices.data());
		}
		// Runs for skipped draws too, so no quad carries over into the next batch. Extra chunks
		// are freed, while the first keeps its capacity.
		chunks.resize(1);
		chunks.front().verts.clear();
		chunks.front().indices.clear();
	}

	Chunks outline;
	Chunks primary;
	GLuint textureScaleList = 0;
};
} // namespace

void CglFontRenderer::SetFactory(Factory factory)
{
	InstalledFactory() = std::move(factory);
}

std::unique_ptr<CglFontRenderer> CglFontRenderer::CreateInstance()
{
	if (const Factory& factory = InstalledFactory(); factory)
		return factory();
	// Tested before either GL renderer is built, because their constructors already call GL.
	if (!HaveGLPrograms())
		return std::make_unique<CglNullFontRenderer>();
	if (globalRendering != nullptr && globalRendering->amdHacks)
		return std::make_unique<CglNoShaderFontRenderer>();
	auto shaderRenderer = std::make_unique<CglShaderFontRenderer>();
	if (shaderRenderer->IsValid())
		return shaderRenderer;
	shaderRenderer.reset();
	return std::make_unique<CglNoShaderFontRenderer>();
}
