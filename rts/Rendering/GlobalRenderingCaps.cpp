// Capability detection: driver identity, extensions, vendor class, support
// flags (with their Force settings and the measuring probes) and limits.
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "Sim/Models/MeshLimits.h"
#include "Rendering/SDLCalls.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Set by GL debugging tools that hook the driver (GL_EXT_debug_tool); the system headers lack them.
#ifndef GL_DEBUG_TOOL_EXT
#define GL_DEBUG_TOOL_EXT 0x6789
#define GL_DEBUG_TOOL_NAME_EXT 0x678A
#endif

namespace {
// Turns the null that glGetString returns on error into "unknown", so callers can compare and
// print the result directly. QueryVersionInfo relies on that exact word to detect missing shader
// support.
const char* GetGLString(GLenum name)
{
	const GLubyte* text = glGetString(name);
	return text != nullptr ? reinterpret_cast<const char*>(text) : "unknown";
}

bool HaveFBO()
{
	return GL::ext.ARB_framebuffer_object;
}

/// Copies `text` up to its first blank into `out` and returns the two numbers of "%d.%d", or -1 each.
void ParseVersion(const char* text, char (&out)[256], int& major, int& minor)
{
	std::snprintf(out, sizeof(out), "%s", text);
	if (char* blank = std::strchr(out, ' '))
		*blank = '\0';
	// For example "4.6.0 driver" leaves "4.6.0" in out and gives 4 and 6; the third number is
	// ignored. sscanf can fill major alone, as for "4", so a partial match resets both.
	major = minor = -1;
	if (std::sscanf(out, "%d.%d", &major, &minor) != 2)
		major = minor = -1;
}

/// A linked program of the two stages, with the driver's log silenced; 0 when a stage does not compile.
GLuint BuildProbeProgram(const char* vertexSrc, const char* fragmentSrc)
{
	// Compile results are not checked here: a stage that fails makes the link fail, and callers
	// ask IsLinked. The program is theirs to delete whether it linked or not.
	const GLuint program = glCreateProgram();
	for (const auto& [type, src] :
	     {std::pair{GL_VERTEX_SHADER, vertexSrc}, std::pair{GL_FRAGMENT_SHADER, fragmentSrc}}) {
		const GLuint shader = glCreateShader(type);
		glShaderSource(shader, 1, &src, nullptr);
		glCompileShader(shader);
		glAttachShader(program, shader);
		// Flagged for deletion; freed with the program.
		glDeleteShader(shader);
	}
	glLinkProgram(program);
	return program;
}

bool IsLinked(GLuint program)
{
	GLint linked = GL_FALSE;
	glGetProgramiv(program, GL_LINK_STATUS, &linked);
	return linked == GL_TRUE;
}

/// A framebuffer with one colour render buffer (and a depth one when `depthFormat` is not 0), bound.
struct SProbeFramebuffer {
	GLuint fbo = 0;
	GLuint colour = 0;
	GLuint depth = 0;

	// Needs framebuffer object support, which callers test through HaveFBO first. The new
	// framebuffer stays bound, so drawing, glReadPixels and IsComplete act on it; only the render
	// buffer binding is reset.
	SProbeFramebuffer(int size, GLenum depthFormat)
	{
		glGenFramebuffers(1, &fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, fbo);
		glGenRenderbuffers(1, &colour);
		glBindRenderbuffer(GL_RENDERBUFFER, colour);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
		if (depthFormat != 0) {
			glGenRenderbuffers(1, &depth);
			glBindRenderbuffer(GL_RENDERBUFFER, depth);
			glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, size, size);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
		}
		glBindRenderbuffer(GL_RENDERBUFFER, 0);
	}
	// Returns to framebuffer 0, not to one bound earlier, so an instance must not be created while
	// the caller still needs a binding of its own.
	~SProbeFramebuffer()
	{
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glDeleteRenderbuffers(1, &colour);
		if (depth != 0)
			glDeleteRenderbuffers(1, &depth);
		glDeleteFramebuffers(1, &fbo);
	}
	SProbeFramebuffer(const SProbeFramebuffer&) = delete;
	SProbeFramebuffer& operator=(const SProbeFramebuffer&) = delete;

	bool IsComplete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

constexpr const char* gl4TestVS = R"(#version 430 core
layout(location = 0) in vec3 pos;
layout(location = 6) in uvec4 instData;
layout(std140, binding = 0) readonly buffer MatrixBuffer {
	mat4 mat[];
};
out Data {
	float vFloat;
};
void main() {
	vFloat = float(instData.y);
	gl_Position = mat[instData.x] * vec4(pos, 1.0);
}
)";
constexpr const char* gl4TestFS = R"(#version 430 core
in Data {
	float vFloat;
};
out vec4 fragColor;
void main() {
	fragColor = vec4(1.0, 1.0, 1.0, vFloat);
}
)";
// Positions come from gl_VertexID, so the probe needs no vertex buffer. The triangle spans 0.9 of
// the target each way: on 32 pixels that is 28.8 by 28.8 / 2, about 415 pixels when filled.
constexpr const char* lineProbeVS = R"(#version 150
const vec2 verts[3] = vec2[3](vec2(-0.9, -0.9), vec2(0.9, -0.9), vec2(0.0, 0.9));
void main() {
	gl_Position = vec4(verts[gl_VertexID], 0.0, 1.0);
}
)";
constexpr const char* lineProbeFS = R"(#version 150
out vec4 fragColor;
void main() {
	fragColor = vec4(1.0);
}
)";

constexpr int BatchProbeSize = 256;
// With these sizes the quads start at 6, 48, 90, 132, 174 and 216 in both directions, and the last
// ends at 246, inside the 256 target. Between neighbours lie 12 dark pixels, where wrongly joined
// batches can show up.
constexpr int BatchCellStride = 42;
constexpr int BatchQuadOffset = 6;
constexpr int BatchQuadSize = 30;
} // namespace

// Fills globalRenderingInfo, which CheckGLExtensions and SetGLSupportFlags read, so it runs before
// them with the context current. glVidMemStr is written only when a memory size is reported;
// otherwise it keeps the caller's content.
void CGlobalRendering::QueryVersionInfo(char (&sdlVersionStr)[64], char (&glVidMemStr)[64])
{
	GlobalRenderingInfo& info = globalRenderingInfo;
	SDL_version compiled;
	SDL_version linked;
	SDL_VERSION(&compiled);
	sdlCalls.GetVersion(&linked);
	info.sdlVersionCompiled = {compiled.major, compiled.minor, compiled.patch};
	info.sdlVersionLinked = {linked.major, linked.minor, linked.patch};
	info.gladVersion = "0.1.36";

	info.glVersion = GetGLString(GL_VERSION);
	info.glVendor = GetGLString(GL_VENDOR);
	info.glRenderer = GetGLString(GL_RENDERER);
	info.glslVersion = GetGLString(GL_SHADING_LANGUAGE_VERSION);
	const char* driver = sdlCalls.GetCurrentVideoDriver();
	info.sdlDriverName = driver != nullptr ? driver : "unknown";

	if (std::strcmp(info.glslVersion, "unknown") == 0)
		throw unsupported_error("OpenGL shaders not supported, aborting");
	if (!ShowDriverWarning(info.glVendor))
		throw unsupported_error("OpenGL drivers not installed, aborting");

	std::snprintf(sdlVersionStr, sizeof(sdlVersionStr), "%d.%d.%d (linked) / %d.%d.%d (compiled)", linked.major,
	              linked.minor, linked.patch, compiled.major, compiled.minor, compiled.patch);
	if (GetAvailableVideoRAM(info.gpuMemorySize, info.glVendor)) {
		std::snprintf(glVidMemStr, sizeof(glVidMemStr), "%iMB (total) / %iMB (available)", info.gpuMemorySize[0] / 1024,
		              info.gpuMemorySize[1] / 1024);
	}
}

bool CGlobalRendering::CheckGLExtensions()
{
	GLint numExtensions = 0;
	glGetIntegerv(GL_NUM_EXTENSIONS, &numExtensions);
	// Names are fetched by index because a core context rejects GL_EXTENSIONS in glGetString.
	// IsExtensionSupported searches the set filled here.
	for (GLint i = 0; i < numExtensions; i++) {
		if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
			glExtensions.insert(reinterpret_cast<const char*>(name));
	}

	// Without such a tool the driver does not know this enum and the query gives false. With one,
	// the required list is skipped, and SetGLSupportFlags later does not throw over missing shader
	// support.
	if (glIsEnabled(GL_DEBUG_TOOL_EXT)) {
		LOG_L(L_NOTICE, "[GR::%s] Detected external GL debug tool %s, enabling compatibility mode", "CheckGLExtensions",
		      GetGLString(GL_DEBUG_TOOL_NAME_EXT));
		underExternalDebug = true;
		return true;
	}
	// A core context need not advertise these older ARB names, so testing for them could turn away
	// working drivers.
	if (underExternalDebug || globalRenderingInfo.glContextIsCore)
		return true;

	const std::pair<bool, const char*> required[] = {
	    {GL::ext.ARB_multitexture, "multitexture"},
	    {GL::ext.ARB_texture_env_combine, "texture_env_combine"},
	    {GL::ext.ARB_texture_compression, "texture_compression"},
	    {GL::ext.ARB_texture_float, "texture_float"},
	    {GL::ext.ARB_texture_non_power_of_two, "texture_non_power_of_two"},
	    {GL::ext.ARB_framebuffer_object, "framebuffer_object"},
	};
	char missing[128] = {};
	// Each missing name is appended at the end found by strlen. All six with their blanks take 117
	// characters and fit the 128; a longer list needs a larger buffer, or snprintf cuts it.
	for (const auto& [present, name] : required) {
		if (!present)
			std::snprintf(missing + std::strlen(missing), sizeof(missing) - std::strlen(missing), " %s ", name);
	}
	if (missing[0] == '\0')
		return false;

	char message[2048];
	std::snprintf(message, sizeof(message),
	              "OpenGL extension(s) GL_ARB_{%s} not found; update your GPU drivers!\n  GL renderer: %s\n  GL  "
	              "version: %s\n",
	              missing, globalRenderingInfo.glRenderer, globalRenderingInfo.glVersion);
	throw unsupported_error(message);
}

// Run after QueryVersionInfo, whose strings it matches, and CheckGLExtensions, which may set
// underExternalDebug. The probes it calls draw and change GL state, so the context has to be
// current.
void CGlobalRendering::SetGLSupportFlags()
{
	GlobalRenderingInfo& info = globalRenderingInfo;
	const std::string vendor = StringToLower(info.glVendor);
	const std::string renderer = StringToLower(info.glRenderer);
	const std::string version = StringToLower(info.glVersion);
	const auto has = [](const std::string& text, const char* pattern) {
		return text.find(pattern) != std::string::npos;
	};

	const bool haveShaders = GL::ext.ARB_vertex_shader && GL::ext.VERSION_2_0 && GL::ext.ARB_fragment_shader &&
	                         glGetString(GL_SHADING_LANGUAGE_VERSION) != nullptr;
	if (!underExternalDebug && !haveShaders)
		throw unsupported_error("OpenGL shaders not supported, aborting");

	// The trailing blanks are part of the patterns: "amd " must not match "amdgpu".
	haveAMD = has(vendor, "ati ") || has(vendor, "amd ") || has(renderer, "radeon ") || has(renderer, "amd ");
	haveIntel = has(vendor, "intel");
	haveNvidia = has(vendor, "nvidia ");
	haveMesa = has(renderer, "mesa ") || has(renderer, "gallium ") || has(version, " mesa ");

	// The vendor flags are not exclusive: Mesa on an AMD card can set both haveAMD and haveMesa.
	// The first match names the GPU, so that case reports AMD; Mesa's own vendor string is used
	// only when none of the three matched.
	if (haveAMD) {
		info.gpuName = info.glRenderer;
		info.gpuVendor = "AMD";
	} else if (haveIntel) {
		info.gpuName = info.glRenderer;
		info.gpuVendor = "Intel";
	} else if (haveNvidia) {
		info.gpuName = info.glRenderer;
		info.gpuVendor = "Nvidia";
	} else if (haveMesa) {
		info.gpuName = info.glRenderer;
		info.gpuVendor = info.glVendor;
	} else {
		info.gpuName = "Unknown";
		info.gpuVendor = "Unknown";
	}

	supportPersistentMapping =
	    GL::ext.ARB_buffer_storage && configHandler->Get<int>("ForceDisablePersistentMapping") == 0;
	supportExplicitAttribLoc =
	    GL::ext.ARB_explicit_attrib_location && configHandler->Get<int>("ForceDisableExplicitAttribLocs") == 0;
	supportTextureQueryLOD = GL::ext.ARB_texture_query_lod;

	int major;
	int minor;
	ParseVersion(info.glVersion, info.glVersionShort, major, minor);
	// GL versions are scaled by 10 and GLSL by 100, as their minor parts have one and two digits:
	// "4.6" gives 46, "4.60" gives 460. An unreadable version leaves the number as it was.
	if (major >= 0)
		info.glVersionNum = major * 10 + minor;
	ParseVersion(info.glslVersion, info.glslVersionShort, major, minor);
	if (major >= 0)
		info.glslVersionNum = major * 100 + minor;

	// The probe runs whatever the extensions say, so its result is always logged alike.
	const bool shaderGL4 = CheckShaderGL4();
	// All five conditions must hold; reported extensions are not enough when the probe program
	// fails to link or validate.
	haveGL4 = GL::ext.ARB_multi_draw_indirect && GL::ext.ARB_uniform_buffer_object &&
	          GL::ext.ARB_shader_storage_buffer_object && forceDisableGL4 == 0 && shaderGL4;

	const int atiHacks = configHandler->Get<int>("AtiHacks");
	// Has to be settled before the depth probe further down, whose result it overrides.
	amdHacks = atiHacks > 0 || (atiHacks < 0 && haveAMD && !haveMesa);
	if (GL::ext.ARB_texture_compression)
		compressTextures = configHandler->Get<bool>("CompressTextures");

	supportRestartPrimitive = GL::ext.NV_primitive_restart;
	supportClipSpaceControl = GL::ext.ARB_clip_control && configHandler->Get<int>("ForceDisableClipCtrl") == 0;
	supportSeamlessCubeMaps = GL::ext.ARB_seamless_cube_map;
	supportMSAAFrameBuffer = GL::ext.EXT_framebuffer_multisample;
	supportFragDepthLayout = GL::ext.ARB_conservative_depth;

	if (HaveFBO()) {
		// Ascending order makes the largest complete format win: if 16 and 24 work but 32 does
		// not, 24 is kept. If none does, the constructor's 16 stands. Each test framebuffer is
		// destroyed before the next is made.
		for (const int bits : {16, 24, 32}) {
			SProbeFramebuffer fb(16, DepthBitsToFormat(bits));
			if (fb.IsComplete())
				supportDepthBufferBitDepth = bits;
		}
	}
	if (amdHacks)
		supportDepthBufferBitDepth = 24;

	supportPolygonModeLine = ProbePolygonModeLine();
	const int forceFlush = configHandler->Get<int>("ForceImmediateModeFlush");
	supportImmediateModeBatching = forceFlush < 0 ? ProbeImmediateModeBatching() : forceFlush == 0;
}

bool CGlobalRendering::CheckShaderGL4() const
{
	const GLuint program = BuildProbeProgram(gl4TestVS, gl4TestFS);
	bool valid = false;
	if (IsLinked(program)) {
		glUseProgram(program);
		glUseProgram(0);
		// Linking checks the stages against each other; validation asks whether the program can
		// run in the present GL state. Both must succeed.
		glValidateProgram(program);
		GLint status = GL_FALSE;
		glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
		valid = status == GL_TRUE;
	}
	glDeleteProgram(program);
	return valid;
}

bool CGlobalRendering::ProbePolygonModeLine() const
{
	// What cannot be measured counts as working, matching the constructor's default. The same
	// holds below for a failed link or an incomplete framebuffer.
	if (!HaveFBO() || !GL::ext.ARB_vertex_array_object)
		return true;
	const GLuint program = BuildProbeProgram(lineProbeVS, lineProbeFS);
	if (!IsLinked(program)) {
		glDeleteProgram(program);
		return true;
	}

	bool lineModeWorks = true;
	{
		SProbeFramebuffer fb(32, 0);
		if (fb.IsComplete()) {
			GLuint vao = 0;
			glGenVertexArrays(1, &vao);
			glBindVertexArray(vao);
			glViewport(0, 0, 32, 32);
			glDisable(GL_DEPTH_TEST);
			glDisable(GL_BLEND);
			glDisable(GL_CULL_FACE);
			glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
			glClear(GL_COLOR_BUFFER_BIT);
			glUseProgram(program);
			glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
			glDrawArrays(GL_TRIANGLES, 0, 3);
			// Back to filled polygons, the GL default, so that line mode does not leak into later
			// drawing. Viewport, clear colour and the disabled tests stay as set here.
			glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
			glUseProgram(0);

			std::vector<GLubyte> pixels(32 * 32 * 4);
			glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
			glBindVertexArray(0);
			glDeleteVertexArrays(1, &vao);

			// The background is black, so a nonzero red byte means drawn. The limit is 1024 / 4 =
			// 256 pixels: an outline of three sides of about 30 pixels stays near 90 and passes,
			// while a filled triangle of about 415 fails.
			unsigned lit = 0;
			for (std::size_t i = 0; i < pixels.size(); i += 4)
				lit += pixels[i] != 0;
			// An outline lights far fewer than a quarter of the pixels; a filled triangle about half.
			lineModeWorks = lit * 4 <= 1024;
		}
	}
	glDeleteProgram(program);
	return lineModeWorks;
}

// Draws a grid whose lit and dark pixels are known in advance and compares the read-back with it.
// Only the matrix stacks are restored afterwards; viewport, clear colour and disabled states stay
// changed.
bool CGlobalRendering::ProbeImmediateModeBatching() const
{
	if (!HaveFBO())
		return true;
	SProbeFramebuffer fb(BatchProbeSize, 0);
	if (!fb.IsComplete())
		return true;

	glUseProgram(0);
	glViewport(0, 0, BatchProbeSize, BatchProbeSize);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glDisable(GL_CULL_FACE);
	glDisable(GL_TEXTURE_2D);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);

	// Two degenerate batches first: drivers that merge batches wrongly do it from the start.
	for (int i = 0; i < 2; i++) {
		glColor3f(1.0f, 1.0f, 1.0f);
		glBegin(GL_QUADS);
		for (int v = 0; v < 4; v++)
			glVertex2f(-1.0f, -1.0f);
		glEnd();
	}
	// Maps pixel edges to clip coordinates: 6 gives 6 / 256 * 2 - 1 = -0.953125 and 36 gives
	// -0.71875. Edges fall on pixel borders, so a quad must light exactly 30 by 30 pixels.
	const auto ndc = [](int p) { return float(p) / float(BatchProbeSize) * 2.0f - 1.0f; };
	for (int row = 0; row < 6; row++) {
		for (int col = 0; col < 6; col++) {
			const float x0 = ndc(BatchQuadOffset + col * BatchCellStride);
			const float y0 = ndc(BatchQuadOffset + row * BatchCellStride);
			const float x1 = ndc(BatchQuadOffset + col * BatchCellStride + BatchQuadSize);
			const float y1 = ndc(BatchQuadOffset + row * BatchCellStride + BatchQuadSize);
			glColor3f(1.0f, 1.0f, 1.0f);
			glBegin(GL_QUADS);
			glVertex2f(x0, y0);
			// Attributes are set again between vertices, so changes inside a batch are exercised
			// too. The colour stays white throughout, which leaves the expected picture unchanged.
			glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
			glVertex2f(x1, y0);
			glTexCoord2f(0.0f, 0.0f);
			glVertex2f(x1, y1);
			glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
			glVertex3f(x0, y1, 0.0f);
			glEnd();
		}
	}

	static std::vector<GLubyte> pixels(BatchProbeSize * BatchProbeSize * 4);
	glReadPixels(0, 0, BatchProbeSize, BatchProbeSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();

	unsigned stray = 0;
	unsigned unlit = 0;
	for (int r = 0; r < BatchProbeSize; r++) {
		for (int c = 0; c < BatchProbeSize; c++) {
			// Position inside the cell, measured from the quad's corner. Row 50 gives 50 % 42 - 6
			// = 2, inside; row 40 gives 34, past the quad's 30; rows 252 to 255 give -6 to -3 and
			// count as margin.
			const int dr = r % BatchCellStride - BatchQuadOffset;
			const int dc = c % BatchCellStride - BatchQuadOffset;
			const bool inside = dr >= 0 && dr < BatchQuadSize && dc >= 0 && dc < BatchQuadSize;
			const bool lit = pixels[(std::size_t(r) * BatchProbeSize + c) * 4] > 32;
			stray += lit && !inside;
			unlit += inside && !lit;
		}
	}
	if (stray == 0 && unlit == 0)
		return true;
	LOG_L(L_WARNING, "[GR::%s] immediate-mode batches render wrongly (%u stray, %u unlit of %u)",
	      "ProbeImmediateModeBatching", stray, unlit, 65536u);
	return false;
}

void CGlobalRendering::QueryGLMaxVals()
{
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
	// A core context does not accept GL_MAX_TEXTURE_COORDS. The failed query writes nothing, so
	// the constructor's 2 stays. In the same way, limits behind an absent extension below keep
	// their initial 0.
	glGetIntegerv(GL_MAX_TEXTURE_COORDS, &maxTexSlots);
	glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxFragShSlots);
	glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxCombShSlots);
	if (GL::ext.EXT_texture_filter_anisotropic)
		glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxTexAnisoLvl);
	if (GL::ext.ARB_uniform_buffer_object) {
		glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &glslMaxUniformBufferBindings);
		glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &glslMaxUniformBufferSize);
	}
	if (GL::ext.ARB_shader_storage_buffer_object) {
		glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &glslMaxStorageBufferBindings);
		glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &glslMaxStorageBufferSize);
	}
	glGetIntegerv(GL_MAX_VARYING_FLOATS, &glslMaxVaryings);
	// GL counts single floats, the member whole four-component vectors: 124 becomes 31.
	glslMaxVaryings /= 4;
	glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &glslMaxAttributes);
	glGetIntegerv(GL_MAX_DRAW_BUFFERS, &glslMaxDrawBuffers);
	glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &glslMaxRecommendedIndices);
	glGetIntegerv(GL_MAX_ELEMENTS_VERTICES, &glslMaxRecommendedVertices);
	// ModelMeshLimits holds its own copies, so changing the two members elsewhere without storing
	// them here as well would leave it behind.
	ModelMeshLimits::recommendedIndices.store(glslMaxRecommendedIndices);
	ModelMeshLimits::recommendedVertices.store(glslMaxRecommendedVertices);
}

bool CGlobalRendering::IsExtensionSupported(const char* ext) const
{
	// Matches the full name exactly, prefix included, as in "GL_ARB_clip_control". Until
	// CheckGLExtensions has filled the set the answer is false for every name. The argument must
	// not be null, since it is looked up as a std::string.
	return glExtensions.find(ext) != glExtensions.end();
}
