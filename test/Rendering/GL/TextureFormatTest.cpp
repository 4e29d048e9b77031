// The texture format tables and the filter and wrap rules of texture creation,
// row by row.
#include "Rendering/GL/TextureFormat.h"

#include "GLTestFixture.h"
#include "Rendering/GL/TextureCreationParams.h"

#include <gtest/gtest.h>

namespace {
// Plain integers rather than GLenum names, since some tables hold channel counts, byte sizes or
// the old component counts 3 and 4.
struct SRow {
	std::uint32_t in;
	std::uint32_t out;
};

// Takes the function under test as a pointer, so one loop serves all the tables. The checks are
// not fatal: a wrong row is reported with its input in hex, as GL headers write it, and the rows
// after it still run.
void ExpectRows(std::uint32_t (*f)(std::uint32_t), const std::vector<SRow>& rows)
{
	for (const SRow& r : rows)
		EXPECT_EQ(f(r.in), r.out) << "for 0x" << std::hex << r.in;
}
} // namespace

// The bits per channel play no part: GL_R8 and GL_R32F both give GL_RED, and the depth formats
// share GL_DEPTH_COMPONENT. Unsigned integer formats need the _INTEGER variants, because GL
// refuses to mix integer and non-integer formats in an upload.
TEST(TextureFormat, DataFormats)
{
	ExpectRows(&GL::GetDataFormatFromInternalFormat, {{GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT},
	                                                  {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT},
	                                                  {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT},
	                                                  {GL_R8, GL_RED},
	                                                  {GL_R32F, GL_RED},
	                                                  {GL_RG16F, GL_RG},
	                                                  {GL_R16UI, GL_RED_INTEGER},
	                                                  {GL_RG32UI, GL_RG_INTEGER},
	                                                  {GL_RGBA8UI, GL_RGBA_INTEGER},
	                                                  {GL_RGB10_A2UI, GL_RGB_INTEGER},
	                                                  {GL_RGB10_A2, GL_RGB},
	                                                  {GL_R11F_G11F_B10F, GL_RGB},
	                                                  {GL_RGB8, GL_RGBA},
	                                                  {GL_RGBA8, GL_RGBA},
	                                                  {GL_RGBA8I, GL_RGBA}});
}

// The type describes the data handed to GL, not the storage: GL has no 24-bit type, so
// GL_DEPTH_COMPONENT24 goes with GL_UNSIGNED_INT. For GL_RGB10_A2 and GL_R11F_G11F_B10F it is a
// packed type, where one 32-bit word holds a whole texel.
TEST(TextureFormat, DataTypes)
{
	ExpectRows(&GL::GetDataTypeFromInternalFormat, {{GL_RGBA16, GL_UNSIGNED_SHORT},
	                                                {GL_DEPTH_COMPONENT16, GL_UNSIGNED_SHORT},
	                                                {GL_RGBA16UI, GL_UNSIGNED_SHORT},
	                                                {GL_DEPTH_COMPONENT24, GL_UNSIGNED_INT},
	                                                {GL_R32UI, GL_UNSIGNED_INT},
	                                                {GL_R32F, GL_FLOAT},
	                                                {GL_DEPTH_COMPONENT32F, GL_FLOAT},
	                                                {GL_RGBA16F, GL_HALF_FLOAT},
	                                                {GL_RGB10_A2, GL_UNSIGNED_INT_2_10_10_10_REV},
	                                                {GL_R11F_G11F_B10F, GL_UNSIGNED_INT_10F_11F_11F_REV},
	                                                {GL_RGB16F, GL_UNSIGNED_BYTE},
	                                                {GL_RGB32F, GL_UNSIGNED_BYTE},
	                                                {GL_RGBA8, GL_UNSIGNED_BYTE}});
}

TEST(TextureFormat, ChannelCountsAndExternalFormats)
{
	// Stencil counts as a channel of its own, so GL_DEPTH24_STENCIL8 has 2. A result of 0 means
	// the table does not know the format, as with GL_RGB16 or the compressed ones, and a caller
	// has to check for it before using the count as a size or divisor.
	ExpectRows(&GL::GetNumChannelsFromInternalFormat, {{GL_STENCIL_INDEX8, 1},
	                                                   {GL_DEPTH_COMPONENT24, 1},
	                                                   {GL_R16_SNORM, 1},
	                                                   {GL_RG8, 2},
	                                                   {GL_DEPTH24_STENCIL8, 2},
	                                                   {GL_BGR, 3},
	                                                   {GL_RGB9_E5, 3},
	                                                   {GL_SRGB8, 3},
	                                                   {GL_BGRA, 4},
	                                                   {GL_RGB10_A2UI, 4},
	                                                   {GL_RGBA8_SNORM, 4},
	                                                   {GL_RGB16, 0},
	                                                   {GL_DEPTH_COMPONENT32, 0},
	                                                   {GL_RGBA16_SNORM, 0},
	                                                   {GL_LUMINANCE, 0},
	                                                   {GL_COMPRESSED_RGBA, 0}});
	// Only 1 to 4 channels have a format; 0 and 5 on either side give 0.
	ExpectRows(&GL::GetExternalFormatFromNumChannels,
	           {{0, 0}, {1, GL_RED}, {2, GL_RG}, {3, GL_RGB}, {4, GL_RGBA}, {5, 0}});
	// These answers agree with the two tables above taken in turn: GL_DEPTH24_STENCIL8 has 2
	// channels, and 2 gives GL_RG. An unknown format stays 0 all the way, as GL_RGB16 does. Depth
	// comes out as GL_RED here, whereas the data format function gives GL_DEPTH_COMPONENT, so the
	// two cannot be swapped.
	ExpectRows(&GL::GetExternalFormatFromInternalFormat,
	           {{GL_DEPTH_COMPONENT16, GL_RED}, {GL_DEPTH24_STENCIL8, GL_RG}, {GL_RGBA8UI, GL_RGBA}, {GL_RGB16, 0}});
	// Sizes are in bytes for one component. Half floats and packed types give 0, so a buffer size
	// computed from them would be 0 too.
	ExpectRows(&GL::GetDataTypeSize, {{GL_BYTE, 1},
	                                  {GL_UNSIGNED_BYTE, 1},
	                                  {GL_SHORT, 2},
	                                  {GL_UNSIGNED_SHORT, 2},
	                                  {GL_INT, 4},
	                                  {GL_UNSIGNED_INT, 4},
	                                  {GL_FLOAT, 4},
	                                  {GL_HALF_FLOAT, 0},
	                                  {GL_UNSIGNED_INT_2_10_10_10_REV, 0}});
	// The result is the name to pass to glGetIntegerv to learn what is bound to a target. A target
	// outside the table gives 0, which is no valid query.
	ExpectRows(&GL::GetBindingQueryFromTarget,
	           {{GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D},
	            {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
	            {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
	            {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE},
	            {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
	            {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY},
	            {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY},
	            {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER},
	            {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE},
	            {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY},
	            {GL_TEXTURE_CUBE_MAP_ARRAY, 0}});
}

// A plain TEST has no fixture to set up the renderer object, so this one creates it and destroys
// it itself.
TEST(TextureFormat, CompressedFormatsFollowTheRenderersSetting)
{
	// Both helpers are locals of the test, so they are still in place when KillStatic runs at the
	// end.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	CGlobalRendering::InitStatic();
	// The old component counts 3 and 4, the unsized names and the 8-bit sized names all lead to
	// the same compressed format. A format without a compressed partner, such as GL_RGBA16F, comes
	// back unchanged.
	const std::vector<SRow> compressed = {{3, GL_COMPRESSED_RGB},
	                                      {GL_RGB, GL_COMPRESSED_RGB},
	                                      {GL_RGB8, GL_COMPRESSED_RGB},
	                                      {4, GL_COMPRESSED_RGBA},
	                                      {GL_RGBA, GL_COMPRESSED_RGBA},
	                                      {GL_RGBA8, GL_COMPRESSED_RGBA},
	                                      {GL_LUMINANCE, GL_COMPRESSED_LUMINANCE},
	                                      {GL_RGBA16F, GL_RGBA16F}};
	globalRendering->compressTextures = true;
	ExpectRows(&GL::GetCompressedInternalFormat, compressed);
	// The setting is read at each call, so flipping it takes effect at once. With it off the input
	// is returned as it came: 4 stays 4 and is not turned into GL_RGBA.
	globalRendering->compressTextures = false;
	ExpectRows(&GL::GetCompressedInternalFormat, {{GL_RGB8, GL_RGB8}, {4, 4}});
	// Reached even when rows fail, because ExpectRows never returns early from the test.
	CGlobalRendering::KillStatic();
}

TEST(TextureCreationParams, FilterAndWrapRules)
{
	struct Case {
		bool mipLinear;
		bool texLinear;
		int levels;
		std::uint32_t minFilter;
		std::uint32_t magFilter;
	};
	// Linear filtering between levels needs both flags: with only the mipmap flag set, two levels
	// still give GL_NEAREST_MIPMAP_NEAREST. With a single level the mipmap flag is ignored and the
	// plain filter is chosen. Magnification follows the texture flag alone.
	const Case cases[] = {
	    {false, false, 2, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
	    {false, true, 2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
	    {true, false, 2, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
	    {true, true, 5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
	    {true, true, 1, GL_LINEAR, GL_LINEAR},
	    {true, false, 1, GL_NEAREST, GL_NEAREST},
	};
	for (const Case& c : cases) {
		// The trace joins the three inputs as digits, so the row with both flags and 5 levels
		// reads 115.
		SCOPED_TRACE(std::to_string(c.mipLinear) + std::to_string(c.texLinear) + std::to_string(c.levels));
		GL::TextureCreationParams p{};
		p.linearMipMapFilter = c.mipLinear;
		p.linearTextureFilter = c.texLinear;
		EXPECT_EQ(p.GetMinFilter(c.levels), c.minFilter);
		EXPECT_EQ(p.GetMagFilter(), c.magFilter);
	}
	// Starts from fresh parameters with neither flag set, so GL_NEAREST below comes from the
	// defaults.
	GL::TextureCreationParams p{};
	p.magFilter = GL_LINEAR;
	EXPECT_EQ(p.GetMinFilter(1), static_cast<std::uint32_t>(GL_NEAREST))
	    << "an explicit magnification filter plays no part";
	// An explicit minification filter is returned as it is, even for one level, where the derived
	// filter would have no mipmap part.
	p.minFilter = GL_NEAREST_MIPMAP_LINEAR;
	EXPECT_EQ(p.GetMinFilter(1), static_cast<std::uint32_t>(GL_NEAREST_MIPMAP_LINEAR));
	EXPECT_EQ(p.GetMagFilter(), static_cast<std::uint32_t>(GL_LINEAR));

	struct Wrap {
		bool repeat;
		bool mirror;
		bool border;
		std::uint32_t mode;
	};
	// Repeat is decided first: it wins over a border colour, and mirror only picks its variant.
	// Without repeat the mirror flag does nothing, and the border colour chooses between the
	// border and the edge.
	const Wrap wraps[] = {{true, false, false, GL_REPEAT},
	                      {true, true, false, GL_MIRRORED_REPEAT},
	                      {false, true, false, GL_CLAMP_TO_EDGE},
	                      {false, false, true, GL_CLAMP_TO_BORDER},
	                      {true, false, true, GL_REPEAT}};
	for (const Wrap& w : wraps) {
		// A new object for each row, since the border colour is set only in some and would
		// otherwise carry over to the next.
		GL::TextureCreationParams q{};
		q.wrapRepeat = w.repeat;
		q.wrapMirror = w.mirror;
		if (w.border)
			q.borderColor = float4(1, 0, 0, 1);
		EXPECT_EQ(q.GetWrapMode(), w.mode) << w.repeat << w.mirror << w.border;
	}
}
