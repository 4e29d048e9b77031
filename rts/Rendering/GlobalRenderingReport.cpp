// The driver report written once after capability detection.
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "Rendering/SDLCalls.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {
// Builds the start-up report of driver, context and capability facts and writes it to the log at
// notice level. CGlobalRendering::LogVersionInfo mixes three sources: strings and context version
// from globalRenderingInfo, limits and support flags from its own members, and a few live GL
// queries. It detects none of the member values itself, so PostInit calls it only after its query
// and detection steps. The report ends with the compressed texture formats: LogCompressedFormats
// fetches the driver's list, and CompressedFormatsText turns it into one line by looking each
// value up in a table of name pairs.
struct SFormatName {
	GLenum format;
	const char* name;
};

// The operand of # is not macro-expanded, so the text stays the GL token as written while the same
// argument, used plainly, expands to its numeric value. Value and name therefore cannot drift
// apart.
#define TARNEL_FORMAT_NAME(f)                                                                                          \
	SFormatName                                                                                                        \
	{                                                                                                                  \
		f, #f                                                                                                          \
	}
// Only the printed text depends on this table: a format missing here is still reported, as a hex
// number. A new entry needs a token that the GL headers define.
constexpr SFormatName compressedFormatNames[] = {
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RED_RGTC1),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SIGNED_RED_RGTC1),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RG_RGTC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SIGNED_RG_RGTC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_BPTC_UNORM),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGB8_ETC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ETC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA8_ETC2_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_R11_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SIGNED_R11_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RG11_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SIGNED_RG11_EAC),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGB_S3TC_DXT1_EXT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_4x4_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_5x4_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_5x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_6x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_6x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_8x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_8x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_8x8_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_10x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_10x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_10x8_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_10x10_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_12x10_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_RGBA_ASTC_12x12_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR),
    TARNEL_FORMAT_NAME(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR),
    TARNEL_FORMAT_NAME(GL_PALETTE4_RGB8_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE4_RGBA8_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE4_R5_G6_B5_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE4_RGBA4_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE4_RGB5_A1_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE8_RGB8_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE8_RGBA8_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE8_R5_G6_B5_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE8_RGBA4_OES),
    TARNEL_FORMAT_NAME(GL_PALETTE8_RGB5_A1_OES),
};
#undef TARNEL_FORMAT_NAME

// Names each format in the driver's order and joins them on one line. An empty list gives an empty
// string, and the check before the full stop keeps the index size() - 2 from wrapping around.
std::string CompressedFormatsText(const std::vector<GLint>& formats)
{
	std::string text;
	for (const GLint format : formats) {
		// Null after the scan means the value has no table entry. The scan does not stop at a hit,
		// so if two entries shared a value, the later name would be used.
		const SFormatName* known = nullptr;
		for (const SFormatName& f : compressedFormatNames) {
			// GL hands the list out as signed GLint while the table holds unsigned GLenum; the
			// cast makes both sides the same type.
			if (f.format == static_cast<GLenum>(format))
				known = &f;
		}
		// An unknown value such as 4660 is printed as "0x1234", so it can still be looked up in
		// the GL headers.
		text += known != nullptr ? std::string(known->name) : fmt::format("0x{:x}", format);
		text += ", ";
	}
	// The last separator's comma becomes the full stop: "a, b. ".
	if (!text.empty())
		text[text.size() - 2] = '.';
	return text;
}

// Follows GL's two-step pattern: ask for the number of formats, size a buffer to it, then let the
// driver fill that buffer. Needs a current context and loaded GL functions.
void LogCompressedFormats()
{
	// Starts at 0 so that a query that writes nothing reads as "no formats".
	GLint count = 0;
	glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
	// A negative count cast straight to size_t would become a huge allocation; clamping turns it
	// into an empty vector, which also skips the second query.
	std::vector<GLint> formats(static_cast<std::size_t>(std::max(count, 0)));
	if (!formats.empty())
		glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
	LOG_L(L_NOTICE, "\tNumber of compressed texture formats: %i", count);
	LOG_L(L_NOTICE, "\tCompressed texture formats: %s", CompressedFormatsText(formats).c_str());
}
} // namespace

// The two strings come from the caller's buffers, which PostInit has QueryVersionInfo fill first.
// The pointers in globalRenderingInfo start as null and go straight to %s, so they too must be set
// before this runs.
void CGlobalRendering::LogVersionInfo(const char* sdlVersionStr, const char* glVidMemStr) const
{
	const GlobalRenderingInfo& info = globalRenderingInfo;
	// Asks for an extension by its name and widens the answer to int, matching the %i conversions
	// below.
	const auto ext = [this](const char* name) { return int(IsExtensionSupported(name)); };
	const bool haveFBO = GL::ext.ARB_framebuffer_object;
	// GL_MAX_SAMPLES belongs to framebuffer objects. Without them the query would raise a GL
	// error, so it is skipped and the report shows 0.
	GLint maxFBOSamples = 0;
	if (haveFBO)
		glGetIntegerv(GL_MAX_SAMPLES, &maxFBOSamples);

	LOG_L(L_NOTICE, "[GR::%s]", "LogVersionInfo");
	LOG_L(L_NOTICE, "\tSDL version : %s", sdlVersionStr);
	LOG_L(L_NOTICE, "\tGL version  : %s", info.glVersion);
	LOG_L(L_NOTICE, "\tGL vendor   : %s", info.glVendor);
	LOG_L(L_NOTICE, "\tGL renderer : %s", info.glRenderer);
	LOG_L(L_NOTICE, "\tGLSL version: %s", info.glslVersion);
	LOG_L(L_NOTICE, "\tGLAD version: %s", info.gladVersion);
	LOG_L(L_NOTICE, "\tGPU memory  : %s", glVidMemStr);
	LOG_L(L_NOTICE, "\tSDL swap-int: %d", sdlCalls.GL_GetSwapInterval());
	LOG_L(L_NOTICE, "\tSDL driver  : %s", info.sdlDriverName);
	LOG_L(L_NOTICE, "\t");
	LOG_L(L_NOTICE, "\tInitialized OpenGL Context: %i.%i (%s)", info.glContextVersion.x, info.glContextVersion.y,
	      info.glContextIsCore ? "Core" : "Compat");
	// A constant rather than a detected value: the line prints 1 on every run.
	LOG_L(L_NOTICE, "\tGLSL shader support       : %i", 1);
	LOG_L(L_NOTICE, "\tGL4 support               : %i", int(haveGL4));
	LOG_L(L_NOTICE, "\tFBO extension support     : %i", int(haveFBO));
	LOG_L(L_NOTICE, "\tNVX GPU mem-info support  : %i", int(GL::ext.NVX_gpu_memory_info));
	LOG_L(L_NOTICE, "\tATI GPU mem-info support  : %i", int(GL::ext.ATI_meminfo));
	LOG_L(L_NOTICE, "\tTexture clamping to edge  : %i", ext("GL_EXT_texture_edge_clamp"));
	// Two separate lookups share this line: the first number comes from the GL::ext table, the
	// second from a search by extension name.
	LOG_L(L_NOTICE, "\tS3TC/DXT1 texture support : %i/%i", int(GL::ext.EXT_texture_compression_s3tc),
	      ext("GL_EXT_texture_compression_dxt1"));
	// In lines of the form "a (b)", a is the flag kept in this class and b tells whether the named
	// extension is found. They can differ: "1 (0)" means the flag is on although the extension is
	// not listed. "(-)" marks lines with no second value to compare.
	LOG_L(L_NOTICE, "\ttexture query-LOD support : %i (%i)", int(supportTextureQueryLOD),
	      ext("GL_ARB_texture_query_lod"));
	LOG_L(L_NOTICE, "\tMSAA frame-buffer support : %i (%i)", int(supportMSAAFrameBuffer),
	      ext("GL_EXT_framebuffer_multisample"));
	// Prints a number of bits, not a 0/1 flag like its neighbours.
	LOG_L(L_NOTICE, "\tZ-buffer depth            : %i (-)", supportDepthBufferBitDepth);
	LOG_L(L_NOTICE, "\tprimitive-restart support : %i (%i)", int(supportRestartPrimitive),
	      ext("GL_NV_primitive_restart"));
	LOG_L(L_NOTICE, "\tclip-space control support: %i (%i)", int(supportClipSpaceControl), ext("GL_ARB_clip_control"));
	LOG_L(L_NOTICE, "\tseamless cube-map support : %i (%i)", int(supportSeamlessCubeMaps),
	      ext("GL_ARB_seamless_cube_map"));
	LOG_L(L_NOTICE, "\tfrag-depth layout support : %i (%i)", int(supportFragDepthLayout),
	      ext("GL_ARB_conservative_depth"));
	LOG_L(L_NOTICE, "\twireframe polygon mode    : %i (-)", int(supportPolygonModeLine));
	LOG_L(L_NOTICE, "\timmediate-mode batching   : %i (-)", int(supportImmediateModeBatching));
	LOG_L(L_NOTICE, "\tpersistent maps support   : %i (%i)", int(supportPersistentMapping),
	      ext("GL_ARB_buffer_storage"));
	LOG_L(L_NOTICE, "\texplicit attribs location : %i (%i)", int(supportExplicitAttribLoc),
	      ext("GL_ARB_explicit_attrib_location"));
	// For this line and the four after it the number itself is the extension lookup, since no
	// member flag is printed for them.
	LOG_L(L_NOTICE, "\tmulti draw indirect       : %i (-)", ext("GL_ARB_multi_draw_indirect"));
	LOG_L(L_NOTICE, "\tarray textures            : %i (-)", ext("GL_EXT_texture_array"));
	LOG_L(L_NOTICE, "\tbuffer copy support       : %i (-)", ext("GL_ARB_copy_buffer"));
	LOG_L(L_NOTICE, "\tindirect draw             : %i (-)", ext("GL_ARB_draw_indirect"));
	LOG_L(L_NOTICE, "\tbase instance             : %i (-)", ext("GL_ARB_base_instance"));
	LOG_L(L_NOTICE, "\t");
	LOG_L(L_NOTICE, "\tmax. FBO samples              : %i", maxFBOSamples);
	LOG_L(L_NOTICE, "\tmax. texture slots            : %i", maxTexSlots);
	LOG_L(L_NOTICE, "\tmax. FS/program texture slots : %i/%i", maxFragShSlots, maxCombShSlots);
	LOG_L(L_NOTICE, "\tmax. texture size             : %i", maxTextureSize);
	// The only floating-point limit in the list, hence %f; an integer conversion here would
	// misread the argument.
	LOG_L(L_NOTICE, "\tmax. texture anisotropy level : %f", maxTexAnisoLvl);
	LOG_L(L_NOTICE, "\tmax. vec4 varyings/attributes : %i/%i", glslMaxVaryings, glslMaxAttributes);
	LOG_L(L_NOTICE, "\tmax. draw-buffers             : %i", glslMaxDrawBuffers);
	LOG_L(L_NOTICE, "\tmax. rec. indices/vertices    : %i/%i", glslMaxRecommendedIndices, glslMaxRecommendedVertices);
	LOG_L(L_NOTICE, "\tmax. uniform buffer-bindings  : %i", glslMaxUniformBufferBindings);
	// Held in bytes and printed in whole KB: 65536 becomes 64KB. The division drops any remainder.
	LOG_L(L_NOTICE, "\tmax. uniform block-size       : %iKB", glslMaxUniformBufferSize / 1024);
	LOG_L(L_NOTICE, "\tmax. storage buffer-bindings  : %i", glslMaxStorageBufferBindings);
	// Same idea in MB: 134217728 / 1048576 gives 128MB, and a limit below 1 MB would print as 0.
	LOG_L(L_NOTICE, "\tmax. storage block-size       : %iMB", glslMaxStorageBufferSize / (1024 * 1024));
	LOG_L(L_NOTICE, "\t");
	LOG_L(L_NOTICE, "\tenable AMD-hacks : %i", int(amdHacks));
	LOG_L(L_NOTICE, "\tcompress MIP-maps: %i", int(compressTextures));
	LogCompressedFormats();
}
