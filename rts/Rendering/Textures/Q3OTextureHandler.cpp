/*
 * Turns a model's two texture names into one material index. LoadAndCacheTexture serves both
 * steps: a preload leaves the decoded image in bitmapCache and an entry with id 0 in textureCache,
 * and a later load uploads that image, stores its id and drops the pixels. LoadTexture then looks
 * up the pair of ids in textureTable or appends a material to textures. That vector being
 * non-empty is also the sign that Init has run.
 */
#include "Rendering/Textures/Q3OTextureHandler.h"

#include "Rendering/GL/myGL.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/ModelsLock.h"
#include "System/Log/ILog.h"

#include <set>

LOG_REGISTER_SECTION_GLOBAL("Texture")

CQ3OTextureHandler textureHandlerQ3O;

namespace {
std::uint64_t MaterialKey(std::uint32_t tex1, std::uint32_t tex2)
{
	// Widening before the shift keeps the bits of tex1. Order counts: (3, 5) gives 12884901893,
	// while (5, 3) gives a different key.
	return (std::uint64_t(tex1) << 32) | tex2;
}

/// The file by its own name, else under "unittextures/".
bool LoadModelTexture(CBitmap& bmp, const std::string& name)
{
	return bmp.Load(name, 1.0f, 4, GL_UNSIGNED_BYTE, false) ||
	       bmp.Load("unittextures/" + name, 1.0f, 4, GL_UNSIGNED_BYTE, false);
}
} // namespace

void CQ3OTextureHandler::Init()
{
	textures.reserve(128);
	textures.emplace_back();
	textures.emplace_back();
}

void CQ3OTextureHandler::Kill()
{
	// a texture shared by two materials is one GL name: deleting it twice could take
	// a name GL has handed out again meanwhile
	std::set<std::uint32_t> ids;
	for (const Q3OTexMat& mat : textures) {
		if (mat.tex1 != 0)
			ids.insert(mat.tex1);
		if (mat.tex2 != 0)
			ids.insert(mat.tex2);
	}
	for (std::uint32_t id : ids)
		glDeleteTextures(1, &id);
	textures.clear();
	textureCache.clear();
	textureTable.clear();
	bitmapCache.clear();
}

std::uint32_t CQ3OTextureHandler::LoadAndCacheTexture(const S3DModel* model, int num, bool invertAxis, bool invertAlpha,
                                                      bool preloadCall)
{
	const std::string& name = model->texs[static_cast<std::size_t>(num)];
	const auto cached = textureCache.find(name);
	if (cached != textureCache.end() && cached->second.texID != 0)
		return cached->second.texID;

	// An image found here was flipped and inverted when it was decoded, which is why LoadTexture
	// can pass false for both flags.
	auto bmpIt = bitmapCache.find(name);
	if (bmpIt == bitmapCache.end()) {
		bmpIt = bitmapCache.emplace(name, CBitmap()).first;
		CBitmap& bmp = bmpIt->second;
		if (!LoadModelTexture(bmp, name)) {
			if (num == 0)
				LOG_SL("Texture", L_WARNING, "[%s] could not load primary texture \"%s\" from model \"%s\"",
				       "LoadAndCacheTexture", name.c_str(), model->name.c_str());
			// opaque once the alpha inversion below has run
			bmp.AllocDummy(SColor(num == 0 ? 1.0f : 0.0f, 0.0f, 0.0f, invertAlpha ? 0.0f : 1.0f));
		}
		if (invertAxis)
			bmp.ReverseYAxis();
		if (invertAlpha)
			bmp.InvertAlpha();
	}
	CBitmap& bmp = bmpIt->second;

	if (preloadCall) {
		textureCache[name] = {0, bmp.width, bmp.height, invertAxis, invertAlpha};
		return 0;
	}
	const std::uint32_t texID = bmp.CreateMipMapTexture(0.0f, 0.0f, 0, 0);
	// The preload's entry stays and only gets its id: it holds the flags given for decoding, which
	// Reload needs, whereas LoadTexture's calls pass false for both.
	if (const auto it = textureCache.find(name); it != textureCache.end() && texID != 0)
		it->second.texID = texID;
	else
		textureCache[name] = {texID, bmp.width, bmp.height, invertAxis, invertAlpha};
	// bmp refers into this entry, so the erase has to come after its last use.
	bitmapCache.erase(bmpIt);
	return texID;
}

void CQ3OTextureHandler::PreloadTexture(S3DModel* model, bool invertAxis, bool invertAlpha)
{
	const auto lock = CModelsLock::GetScopedLock();
	// models read by programs and tools that draw nothing (no Init) keep their texture names only
	if (textures.empty())
		return;
	LoadAndCacheTexture(model, 0, invertAxis, invertAlpha, true);
	// the secondary texture's alpha is never inverted
	LoadAndCacheTexture(model, 1, invertAxis, false, true);
}

void CQ3OTextureHandler::LoadTexture(S3DModel* model)
{
	const auto lock = CModelsLock::GetScopedLock();
	if (textures.empty())
		return;
	const std::uint32_t t1 = LoadAndCacheTexture(model, 0, false, false, false);
	const std::uint32_t t2 = LoadAndCacheTexture(model, 1, false, false, false);
	// After Init the first pair becomes material 2; a second model with the same two textures
	// finds 2 here and adds nothing.
	const auto it = textureTable.find(MaterialKey(t1, t2));
	model->textureType = (it != textureTable.end()) ? it->second : InsertTextureMat(model);
}

int CQ3OTextureHandler::InsertTextureMat(const S3DModel* model)
{
	const CachedQ3OTex& c1 = textureCache[model->texs[0]];
	const CachedQ3OTex& c2 = textureCache[model->texs[1]];
	// Taken before the push_back, so it equals the index the new material gets.
	const int num = static_cast<int>(textures.size());
	textures.push_back({num, c1.texID, c2.texID, c1.xsize, c1.ysize, c2.xsize, c2.ysize});
	textureTable[MaterialKey(c1.texID, c2.texID)] = num;
	return num;
}

void CQ3OTextureHandler::Reload()
{
	const auto lock = CModelsLock::GetScopedLock();
	for (const auto& [name, cached] : textureCache) {
		// Id 0 means nothing has been uploaded under this name, so there is no texture to refill.
		if (cached.texID == 0)
			continue;
		CBitmap bmp;
		if (!LoadModelTexture(bmp, name))
			continue;
		if (cached.invertAlpha)
			bmp.InvertAlpha();
		if (cached.invertAxis)
			bmp.ReverseYAxis();
		// Uploading into the existing id keeps the materials and the models' texture types valid.
		bmp.CreateMipMapTexture(0.0f, 0.0f, 0, cached.texID);
	}
}

const CQ3OTextureHandler::Q3OTexMat* CQ3OTextureHandler::GetTexture(int textureType) const
{
	if (textureType < 0 || static_cast<std::size_t>(textureType) >= textures.size())
		return nullptr;
	// The pointer holds only until a material is added, since the vector may move its elements
	// when it grows.
	return &textures[static_cast<std::size_t>(textureType)];
}
