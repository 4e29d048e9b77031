/*
 * Packs pictures into one GL texture by drawing them on the GPU. Adding a picture uploads its
 * source bitmap and enters the wanted region with the allocator; CalculateAtlas then places the
 * entries, and CreateAtlasTexture draws each region into its page at every mip level through a
 * framebuffer. The calls must come in that order: a successful placement ends the adding, and
 * coordinate lookups give the default record until then. A picture's name leads to a unique name
 * made of source and region, so equal regions share one place. The source textures are freed once
 * the drawing has succeeded.
 */
#include "Rendering/Textures/TextureRenderAtlas.h"

#include "Rendering/GL/FBO.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/Texture.h"
#include "Rendering/GL/TextureDump.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {
constexpr const char* ShaderClass = "[TextureRenderAtlas]";

constexpr const char* VertexSource = "\n"
                                     "#version 130\n"
                                     "\n"
                                     "in vec2 pos;\n"
                                     "in vec2 uv;\n"
                                     "\n"
                                     "out vec2 vUV;\n"
                                     "\n"
                                     "void main() {\n"
                                     "\tvUV  = uv;\n"
                                     "\tgl_Position = vec4(pos, 0.0, 1.0);\n"
                                     "}\n";
// Quads reach past their entry into the padding, where vUV leaves the source region. The clamp
// holds it at the region's border, so the padding repeats the edge. The source level is named by
// lod instead of being derived from the size of the quad.
constexpr const char* FragmentSource = "\n"
                                       "#version 130\n"
                                       "\n"
                                       "uniform sampler2D tex;\n"
                                       "uniform float lod;\n"
                                       "uniform vec4 srcClamp;\n"
                                       "\n"
                                       "in vec2 vUV;\n"
                                       "out vec4 outColor;\n"
                                       "\n"
                                       "void main() {\n"
                                       "\toutColor = textureLod(tex, clamp(vUV, srcClamp.xy, srcClamp.zw), lod);\n"
                                       "}\n";

// Gives the shortest text that reads back as the same float, whatever the locale: 1.0 gives 1 and
// 0.5 gives 0.5. Different values therefore get different texts, which the unique names depend on.
std::string ShortFloat(float f)
{
	char buf[32];
	const auto r = std::to_chars(buf, buf + sizeof(buf), f);
	return std::string(buf, r.ptr);
}

// A request of 0 or less takes the setting named by key, and the GL limit caps either one: with a
// limit of 8192, a request of 16384 gives 8192. A negative setting passes through, which is why
// the constructor raises the result to at least 0.
int MaxSide(int requested, const char* key)
{
	const int glMax =
	    (globalRendering != nullptr && globalRendering->maxTextureSize > 0) ? globalRendering->maxTextureSize : INT_MAX;
	return std::min(requested > 0 ? requested : configHandler->Get<int>(key), glMax);
}

/// A region side in texels; regions from content may be reversed, NaN or huge.
int RegionTexels(float from, float to, int size)
{
	// From 0.25 to 0.75 of a 256 texel side gives 128; a fraction of a texel is dropped by the
	// cast below.
	const float texels = (to - from) * static_cast<float>(size);
	// The comparison is negated so that NaN, which compares false with everything, gives 0 as
	// well.
	if (!(texels > 0.0f))
		return 0;
	// The cap has to come before the cast, because converting a float beyond the range of int is
	// undefined.
	return static_cast<int>(std::min(texels, 32768.0f));
}
} // namespace

// The left half of source 2 gives 2;0,0,0.5,1. This text is the key in both the allocator and
// uniqueSubTextures, so the two must be filled with the same string.
std::string CTextureRenderAtlas::UniqueSubTexture::GetName() const
{
	return fmt::format("{};{},{},{},{}", sourceIndex, ShortFloat(region.x), ShortFloat(region.y), ShortFloat(region.z),
	                   ShortFloat(region.w));
}

CTextureRenderAtlas::CTextureRenderAtlas(CTextureAtlas::AllocatorType allocType, int maxWidth, int maxHeight,
                                         int maxLevels, std::uint32_t intFormat, std::string name)
    : allocatorType(allocType), internalFormat(intFormat), atlasName(std::move(name))
{
	allocator = CTextureAtlas::MakeAllocator(allocType);
	allocator->SetMaxSize(static_cast<unsigned>(std::max(MaxSide(maxWidth, "MaxTextureAtlasSizeX"), 0)),
	                      static_cast<unsigned>(std::max(MaxSide(maxHeight, "MaxTextureAtlasSizeY"), 0)));
	allocator->SetMaxTexLevel(maxLevels);

	// All atlases share one program and shaderRef counts them: the first builds it and later ones
	// leave here. Setup that each atlas needs for itself must stand above this line.
	if (shaderRef++ > 0)
		return;
	shader = CShaderHandler::GetInstance()->CreateProgramObject(ShaderClass, "TextureRenderAtlas");
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject(VertexSource, "", GL_VERTEX_SHADER));
	shader->AttachShaderObject(CShaderHandler::CreateShaderObject(FragmentSource, "", GL_FRAGMENT_SHADER));
	// Attribute locations take effect at linking, so they are bound before Link; the uniforms in
	// turn need the linked program enabled.
	shader->BindAttribLocation("pos", 0);
	shader->BindAttribLocation("uv", 1);
	shader->Link();
	shader->Enable();
	shader->SetUniform("tex", 0);
	shader->SetUniform("lod", 0.0f);
	shader->SetUniform("srcClamp", 0.0f, 0.0f, 1.0f, 1.0f);
	shader->Disable();
	shader->Validate();
}

CTextureRenderAtlas::~CTextureRenderAtlas()
{
	// The last atlas to go releases the shared program. Source ids that are still not 0 below
	// belong to an atlas that was not drawn successfully.
	if (--shaderRef == 0) {
		CShaderHandler::GetInstance()->ReleaseProgramObjects(ShaderClass);
		shader = nullptr;
	}
	for (auto& [name, source] : sourceTextures) {
		if (source.texId != 0)
			glDeleteTextures(1, &source.texId);
	}
}

// All ways of adding end here, after their own check that the atlas is still open. Sources are
// keyed by sourceName: for a known one the bitmap is not uploaded and only its width and height
// count, so it must be the same picture as before.
bool CTextureRenderAtlas::AddTexFromBitmapRaw(const std::string& name, const CBitmap& bitmap, const float4& region,
                                              const std::string& sourceName)
{
	// a known name changes nothing: no upload, no allocator entry that nothing refers to
	if (nameToUnique.find(name) != nameToUnique.end())
		return false;

	auto source = sourceTextures.find(sourceName);
	if (source == sourceTextures.end()) {
		// The index is the number of sources before the insertion, so the first source gets 0.
		// Entries are not erased from the map, which keeps each index unique.
		const FileTexEntry entry{bitmap.CreateMipMapTexture(0.0f, 0.0f, 0, 0),
		                         static_cast<std::uint32_t>(sourceTextures.size())};
		source = sourceTextures.emplace(sourceName, entry).first;
	}
	const UniqueSubTexture sub{source->second.texId, source->second.sourceIndex, region};
	const std::string uniqueName = sub.GetName();
	// A second name for the same region of the same source becomes an alias of the existing entry
	// and takes no further room in the atlas.
	if (!allocator->contains(uniqueName)) {
		allocator->AddEntry(uniqueName, {RegionTexels(region.x, region.z, bitmap.width),
		                                 RegionTexels(region.y, region.w, bitmap.height)});
		uniqueSubTextures[uniqueName] = sub;
	}
	nameToUnique.emplace(name, uniqueName);
	return true;
}

bool CTextureRenderAtlas::AddTexFromBitmap(const std::string& name, const CBitmap& bitmap,
                                           const std::string& sourceName, const float4& region)
{
	if (atlasFinalized)
		return false;
	return AddTexFromBitmapRaw(name, bitmap, region, sourceName);
}

bool CTextureRenderAtlas::AddTexFromFile(const std::string& name, const std::string& fileName, const float4& region)
{
	if (atlasFinalized || nameToUnique.find(name) != nameToUnique.end())
		return false;
	// A known source skips the existence test, yet the file is still loaded below, because the
	// texel size of the new entry is computed from the bitmap.
	if (sourceTextures.find(fileName) == sourceTextures.end() && !CFileHandler::FileExists(fileName, "rMmeb"))
		return false;
	CBitmap bmp;
	if (!bmp.Load(fileName, 1.0f, 4, GL_UNSIGNED_BYTE))
		return false;
	return AddTexFromBitmapRaw(name, bmp, region, fileName);
}

bool CTextureRenderAtlas::AddTex(const std::string& name, int width, int height, const SColor& color,
                                 const std::string& sourceName)
{
	if (atlasFinalized || nameToUnique.find(name) != nameToUnique.end())
		return false;
	CBitmap dot;
	dot.AllocDummy(color);
	const CBitmap bmp = dot.CreateRescaled(std::max(width, 1), std::max(height, 1));
	// The region from 0 to 1 covers the whole picture. Since a known sourceName reuses its earlier
	// texture, each colour needs a source name of its own.
	return AddTexFromBitmapRaw(name, bmp, float4(0.0f, 0.0f, 1.0f, 1.0f), sourceName);
}

// Answers as soon as a picture has been added, whereas GetTexture needs the placement first.
bool CTextureRenderAtlas::TextureExists(const std::string& name) const
{
	const auto it = nameToUnique.find(name);
	return it != nameToUnique.end() && allocator->contains(it->second);
}

bool CTextureRenderAtlas::TextureExists(const std::string& name, const std::string& backupName) const
{
	return TextureExists(name) || TextureExists(backupName);
}

AtlasedTexture CTextureRenderAtlas::GetTexture(const std::string& name) const
{
	if (!atlasFinalized)
		return AtlasedTexture::DefaultAtlasTexture;
	const auto it = nameToUnique.find(name);
	if (it == nameToUnique.end())
		return AtlasedTexture::DefaultAtlasTexture;
	return allocator->GetTexCoordsEdge(it->second);
}

// The backup is consulted only when the name is unknown, and an unknown backup ends in the default
// record as well.
AtlasedTexture CTextureRenderAtlas::GetTexture(const std::string& name, const std::string& backupName) const
{
	if (!atlasFinalized)
		return AtlasedTexture::DefaultAtlasTexture;
	if (nameToUnique.find(name) != nameToUnique.end())
		return GetTexture(name);
	if (!backupName.empty())
		return GetTexture(backupName);
	return AtlasedTexture::DefaultAtlasTexture;
}

std::vector<std::string> CTextureRenderAtlas::GetAllFileNames() const
{
	std::vector<std::string> names;
	names.reserve(sourceTextures.size());
	for (const auto& [name, source] : sourceTextures)
		names.push_back(name);
	return names;
}

// A success is remembered, so later calls do not run the allocator again. After a failure the
// atlas stays open to additions and the call may be repeated.
bool CTextureRenderAtlas::CalculateAtlas()
{
	if (atlasFinalized)
		return true;
	atlasFinalized = allocator->Allocate();
	LOG_L(L_INFO, "CTextureRenderAtlas::%s() atlas=%s atlasFinalized=%d", "CalculateAtlas", atlasName.c_str(),
	      int(atlasFinalized));
	return atlasFinalized;
}

// Draws the entries of one page into the framebuffer that is bound. The caller must have attached
// that page and level, set the viewport to the level's size and enabled the shader, since uniforms
// are set here.
void CTextureRenderAtlas::DrawEntries(int page, int level, int numLevels)
{
	const int2 size = allocator->GetAtlasSize();
	const int vw = std::max(1, size.x >> level);
	const int vh = std::max(1, size.y >> level);
	// Half the padding on each side is filled along with the entry, so that filtering near its
	// border meets its own edge colours. The width is in level 0 texels, and the last level gets
	// none.
	const int pad = (level < numLevels - 1) ? allocator->GetPadding() / 2 : 0;
	const float s = static_cast<float>(1 << level);
	auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_2DT>();

	// placements from a sorted walk: the draw order never follows the hash map
	std::vector<const IAtlasAllocator::SAtlasEntry*> ordered;
	for (const auto& [name, entry] : allocator->GetEntries())
		ordered.push_back(&entry);
	std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->name < b->name; });

	for (const IAtlasAllocator::SAtlasEntry* entry : ordered) {
		const AtlasedTexture& t = entry->texCoords;
		if (t.pageNum != page)
			continue;
		// An entry without a source texture is passed over and its place keeps the transparent
		// clear colour.
		const auto sub = uniqueSubTextures.find(entry->name);
		if (sub == uniqueSubTextures.end() || sub->second.texId == 0)
			continue;
		const float4& region = sub->second.region;
		const int x1 = static_cast<int>(t.x), y1 = static_cast<int>(t.y);
		const int x2 = static_cast<int>(t.z), y2 = static_cast<int>(t.w);
		// The corners are inclusive texel indices, hence the + 1: x1 = 8 and x2 = 23 make a width
		// of 16.
		const float ew = static_cast<float>(x2 - x1 + 1);
		const float eh = static_cast<float>(y2 - y1 + 1);

		// The active unit and its 2D binding are put back after each entry, so the caller's
		// texture stays bound.
		GLint prevUnit = 0, prevTex = 0;
		glGetIntegerv(GL_ACTIVE_TEXTURE, &prevUnit);
		glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
		glBindTexture(GL_TEXTURE_2D, sub->second.texId);
		shader->SetUniform("srcClamp", region.x, region.y, region.z, region.w);
		// These parameters belong to the source texture itself and are not restored; the sources
		// serve only this drawing.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

		// Level 0 texels are divided by s and rounded outward, so the quad covers every texel of
		// this level that the entry touches, and the result is kept inside the level. With x1 = 8,
		// x2 = 23 and pad = 2, level 1 gives px0 = floor(6 / 2) = 3 and px1 = ceil(26 / 2) = 13.
		const int px0 = std::max(0, static_cast<int>(std::floor(static_cast<float>(x1 - pad) / s)));
		const int py0 = std::max(0, static_cast<int>(std::floor(static_cast<float>(y1 - pad) / s)));
		const int px1 = std::min(vw, static_cast<int>(std::ceil(static_cast<float>(x2 + 1 + pad) / s)));
		const int py1 = std::min(vh, static_cast<int>(std::ceil(static_cast<float>(y2 + 1 + pad) / s)));
		// Takes a texel corner of this level back to level 0 and from there into the source
		// region, and also into clip space. In the example above px = 3 lies at texel 6, so u is 2
		// / 16 of the region's width left of region.x and the shader clamps it. On a level 32
		// texels wide its position is 2 * 3 / 32 - 1 = -0.8125.
		const auto corner = [&](int px, int py) {
			const float u =
			    region.x + (static_cast<float>(px) * s - static_cast<float>(x1)) / ew * (region.z - region.x);
			const float v =
			    region.y + (static_cast<float>(py) * s - static_cast<float>(y1)) / eh * (region.w - region.y);
			return VA_TYPE_2DT{2.0f * static_cast<float>(px) / static_cast<float>(vw) - 1.0f,
			                   2.0f * static_cast<float>(py) / static_cast<float>(vh) - 1.0f, u, v};
		};
		rb.AddQuadTrianglesImpl(corner(px0, py0), corner(px1, py0), corner(px1, py1), corner(px0, py1));
		rb.DrawElements(GL_TRIANGLES);

		glActiveTexture(static_cast<GLenum>(prevUnit));
		glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTex));
	}
}

bool CTextureRenderAtlas::CreateAtlasTexture()
{
	// nothing placed, nothing to draw: reported as the failure it is
	if (!atlasFinalized)
		return false;
	// The sources are gone after a successful drawing, so a repeated call must not draw again.
	if (atlasRendered)
		return true;
	LOG_L(L_INFO, "CTextureRenderAtlas::%s()[0] atlas=%s FBO::ready=%d", "CreateAtlasTexture", atlasName.c_str(),
	      int(FBO::IsReady()));
	if (!FBO::IsReady())
		return false;

	const int numLevels = allocator->GetNumTexLevels();
	const int numPages = allocator->GetNumPages();
	const int2 size = allocator->GetAtlasSize();
	if (size.x <= 0 || size.y <= 0 || numPages <= 0)
		return false;

	GL::TextureCreationParams params;
	// This is 0 on the first attempt; after an attempt that failed its framebuffer check, that
	// attempt's texture is offered for reuse.
	params.texID = GetTexID();
	params.reqNumLevels = numLevels;
	params.linearMipMapFilter = true;
	params.linearTextureFilter = true;
	std::unique_ptr<GL::TextureBase> texture;
	if (numPages < 2)
		texture = std::make_unique<GL::Texture2D>(size.x, size.y, internalFormat, params, true);
	else
		texture = std::make_unique<GL::Texture2DArray>(size.x, size.y, numPages, internalFormat, params, true);
	// The new wrapper may hold the same GL name as the old one. The old one must give it up before
	// the assignment destroys it, or the name would be deleted under the new wrapper.
	if (atlasTexture != nullptr && atlasTexture->GetId() == texture->GetId())
		atlasTexture->Disown();
	atlasTexture = std::move(texture);
	const GLuint texId = atlasTexture->GetId();
	const bool isArray = numPages >= 2;
	const int levels = std::max(1, numLevels);

	{
		// Blending is off so that colour and alpha land in the atlas exactly as sampled.
		auto state = GL::SubState(GL::DepthTest(false), GL::Blending(false), GL::DepthMask(false));
		FBO fbo;
		fbo.Bind();
		// Level 0 of the first page is attached up front because a framebuffer's completeness is
		// judged by its attachments.
		if (isArray)
			fbo.AttachTextureLayer(texId, GL_COLOR_ATTACHMENT0, 0, 0);
		else
			fbo.AttachTexture(texId, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, 0);
		if (fbo.CheckStatus("TEXTURE-RENDER-ATLAS") && texId != 0) {
			atlasRendered = true;
			for (int p = 0; p < numPages; ++p) {
				for (int l = 0; l < levels; ++l) {
					// Each level is drawn at its own size, with sides of at least 1: a 1024 x 256
					// atlas gives 128 x 32 at level 3 and 2 x 1 at level 9.
					glViewport(0, 0, std::max(1, size.x >> l), std::max(1, size.y >> l));
					if (isArray)
						fbo.AttachTextureLayer(texId, GL_COLOR_ATTACHMENT0, l, p);
					else
						fbo.AttachTexture(texId, GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, l);
					glDrawBuffer(GL_COLOR_ATTACHMENT0);
					glReadBuffer(GL_COLOR_ATTACHMENT0);
					// the texture's storage is undefined: texels that no entry covers read transparent
					glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
					glClear(GL_COLOR_BUFFER_BIT);
					// The program is enabled before the uniforms are set, and DrawEntries relies
					// on it for srcClamp.
					Shader::ShaderEnabledToken enabled(shader);
					shader->SetUniform("lod", 0.0f);
					DrawEntries(p, l, levels);
				}
			}
		}
		fbo.DetachAll();
		FBO::Unbind();
		// The loop has changed the viewport for each level, so the renderer's own is loaded again.
		if (globalRendering != nullptr)
			globalRendering->LoadViewport();
		fbo.Kill();
	}
	LOG_L(L_INFO, "CTextureRenderAtlas::%s()[1] atlas=%s atlasRendered=%d", "CreateAtlasTexture", atlasName.c_str(),
	      int(atlasRendered));
	if (atlasRendered) {
		// The atlas now holds the pixels. The ids are cleared in both maps, because
		// uniqueSubTextures has copies of them, and the destructor must not delete a name that GL
		// may have given out again.
		for (auto& [name, source] : sourceTextures) {
			if (source.texId != 0)
				glDeleteTextures(1, &source.texId);
			source.texId = 0;
		}
		for (auto& [name, sub] : uniqueSubTextures)
			sub.texId = 0;
	}
	return atlasRendered;
}

bool CTextureRenderAtlas::DumpTexture(const std::string& ext) const
{
	if (!atlasFinalized || !atlasRendered) {
		LOG_L(L_ERROR, "[CTextureRenderAtlas::%s] Can't dump invalid %s atlas", "DumpTexture", atlasName.c_str());
		return false;
	}
	const int levels = std::max(1, allocator->GetNumTexLevels());
	const int pages = allocator->GetNumPages();
	// The file name carries the page only when there are several: a single page ends in _level,
	// while level 0 of the third of three pages ends in _2_0.
	for (int p = 0; p < std::max(pages, 1); ++p) {
		for (int l = 0; l < levels; ++l) {
			if (pages < 2)
				glSaveTexture(atlasTexture->GetId(), fmt::format("{}_{}.{}", atlasName, l, ext), l);
			else
				glSaveTextureArray(atlasTexture->GetId(), fmt::format("{}_{}_{}.{}", atlasName, p, l, ext), l, p);
		}
	}
	return true;
}

// The wrapper gives up deleting the texture but still knows its id, so GetTexID keeps answering
// and the caller becomes responsible for deletion. Before a successful drawing there is nothing to
// hand over and the result is 0.
std::uint32_t CTextureRenderAtlas::DisownTexture()
{
	if (!atlasRendered)
		return 0;
	atlasTexture->Disown();
	return atlasTexture->GetId();
}

std::uint32_t CTextureRenderAtlas::GetTexID() const
{
	return atlasTexture != nullptr ? atlasTexture->GetId() : 0;
}

// Follows the same page count as the choice of texture class in CreateAtlasTexture; the two must
// agree, or the texture would be bound to the wrong target.
std::uint32_t CTextureRenderAtlas::GetTexTarget() const
{
	return allocator->GetNumPages() < 2 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
}
