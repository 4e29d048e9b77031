/*
 * Maps texture names to GL textures through two tables: texInfoMap gives a name's slot index and
 * texInfoVec holds the slot's data. On a miss, Bind and a forced GetInfo send the name through
 * Load, which parses it, processes the image and registers the result. While a display list is
 * being compiled they register a bare id instead and queue the name in waitingTextures for Update.
 * Slots emptied by Free or Kill go to freeIndices for reuse, so an index belongs to a name only
 * while that name is registered.
 */
#include "Rendering/Textures/NamedTextures.h"

#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace CNamedTextures {
namespace {
	// Recursive because Reload and Update hold it while Load locks it again on the same thread; a
	// plain mutex would deadlock there.
	std::recursive_mutex mutex;
	std::unordered_map<std::string, std::size_t> texInfoMap;
	std::vector<TexInfo> texInfoVec;
	std::vector<std::size_t> freeIndices;
	std::vector<std::string> waitingTextures;

	using SOptions = STexNameOptions;

	/// A decimal count at pos, advanced past its digits; false without a digit.
	bool ReadCount(const std::string& s, std::size_t& pos, int& out)
	{
		// At most nine digits are taken, so the largest value, 999999999, still fits an int. A
		// tenth digit in a width stays unread and makes the resize fail at the missing comma.
		std::size_t end = pos;
		long long v = 0;
		while (end < s.size() && s[end] >= '0' && s[end] <= '9' && end - pos < 9)
			v = v * 10 + (s[end++] - '0');
		if (end == pos)
			return false;
		out = int(v);
		pos = end;
		return true;
	}

	bool ReadFloat(const std::string& s, std::size_t& pos, float& out)
	{
		const char* begin = s.c_str() + pos;
		char* end = nullptr;
		out = std::strtof(begin, &end);
		if (end == begin)
			return false;
		pos += std::size_t(end - begin);
		return true;
	}

	/// After 'r': width,height; pos moves past them only when both were read.
	void ReadResize(const std::string& opts, std::size_t& pos, SOptions& o)
	{
		std::size_t p = pos;
		int w = 0, h = 0;
		if (!ReadCount(opts, p, w) || p >= opts.size() || opts[p] != ',')
			return;
		++p;
		if (!ReadCount(opts, p, h))
			return;
		// a size the driver cannot take, or none at all, would only fail later in GL
		const int limit = (globalRendering != nullptr && globalRendering->maxTextureSize > 0)
		                      ? globalRendering->maxTextureSize
		                      : 16384;
		pos = p;
		if (w < 1 || h < 1 || w > limit || h > limit) {
			LOG_L(L_WARNING, "[NamedTextures] resize to %ix%i ignored: sides go from 1 to %i", w, h, limit);
			return;
		}
		o.resize = true;
		o.resizeX = w;
		o.resizeY = h;
	}

	void ReadTint(const std::string& opts, std::size_t& pos, SOptions& o)
	{
		// Parsed into locals first, so an incomplete tint changes nothing. In "t0.5,0.5g" the
		// third number is missing: pos stays just behind the 't', and the loop in ParseTexName
		// steps over the digits and still honours the 'g'.
		std::size_t p = pos;
		float c[3];
		for (int i = 0; i < 3; ++i) {
			if (i > 0) {
				if (p >= opts.size() || opts[p] != ',')
					return;
				++p;
			}
			if (!ReadFloat(opts, p, c[i]))
				return;
		}
		pos = p;
		o.tint = true;
		std::copy(c, c + 3, o.tintColor);
	}

} // namespace

STexNameOptions ParseTexName(const std::string& texName)
{
	SOptions o;
	if (texName.empty() || texName[0] != ':') {
		o.fileName = texName;
		return o;
	}
	const std::size_t close = texName.find(':', 1);
	if (close == std::string::npos)
		return o;
	// For ":lr256,128:a.png" the second colon is at index 10, so opts is the nine characters
	// "lr256,128": 'l' sets linear and 'r' leaves "256,128" to ReadResize.
	const std::string opts = texName.substr(1, close - 1);
	o.fileName = texName.substr(close + 1);
	for (std::size_t pos = 0; pos < opts.size();) {
		switch (opts[pos++]) {
		case 'a':
			o.aniso = true;
			break;
		case 'b':
			o.border = true;
			break;
		case 'c':
			o.clamped = true;
			break;
		case 'g':
			o.grey = true;
			break;
		case 'i':
			o.invert = true;
			break;
		case 'l':
			o.linear = true;
			break;
		case 'm':
			o.mipnear = true;
			break;
		case 'n':
			o.nearest = true;
			break;
		case 'r':
			ReadResize(opts, pos, o);
			break;
		case 't':
			ReadTint(opts, pos, o);
			break;
		default:
			break;
		}
	}
	return o;
}

namespace {
	bool IsCompilingDisplayList()
	{
		GLboolean inList = GL_FALSE;
		glGetBooleanv(GL_LIST_INDEX, &inList);
		return inList != GL_FALSE;
	}

	int NextPowerOfTwo(int v)
	{
		// 100 gives 128, 128 stays 128, and 0 or less gives 1. The bound at 2^30 keeps the shift
		// from overflowing an int.
		int p = 1;
		while (p < v && p < (1 << 30))
			p <<= 1;
		return p;
	}

	/// Registers under the lock the caller holds; a name already registered keeps its slot.
	void InsertTex(const std::string& texName, const TexInfo& texInfo, bool loaded)
	{
		if (!loaded)
			waitingTextures.push_back(texName);
		if (const auto it = texInfoMap.find(texName); it != texInfoMap.end()) {
			texInfoVec[it->second] = texInfo;
			return;
		}
		if (!freeIndices.empty()) {
			texInfoMap[texName] = freeIndices.back();
			texInfoVec[freeIndices.back()] = texInfo;
			freeIndices.pop_back();
			return;
		}
		texInfoMap[texName] = texInfoVec.size();
		texInfoVec.push_back(texInfo);
	}

	void GenInsertTex(const std::string& texName, const TexInfo& texInfo, bool gen, bool bind, bool loaded,
	                  bool persist)
	{
		std::scoped_lock lock(mutex);
		if (!gen) {
			InsertTex(texName, texInfo, loaded);
			return;
		}
		// Only an id exists so far: the sizes stay -1 and the target 0 until Update has loaded the
		// image.
		TexInfo fresh;
		glGenTextures(1, &fresh.id);
		if (bind)
			glBindTexture(GL_TEXTURE_2D, fresh.id);
		fresh.persist = persist;
		InsertTex(texName, fresh, loaded);
	}

	std::uint32_t TargetOf(const CBitmap& bmp)
	{
		if (bmp.texTarget == GL_TEXTURE_CUBE_MAP || bmp.texTarget == GL_TEXTURE_2D_ARRAY ||
		    bmp.texTarget == GL_TEXTURE_3D)
			return bmp.texTarget;
		return GL_TEXTURE_2D;
	}

	void Process(CBitmap& bmp, const SOptions& o)
	{
		// The steps run in this order whatever order the letters had. Grey comes before tint, so
		// that the two together give a tinted grey image.
		if (o.resize)
			bmp = bmp.CreateRescaled(o.resizeX, o.resizeY);
		if (o.invert)
			bmp.InvertColors();
		if (o.grey)
			bmp.MakeGrayScale();
		if (o.tint)
			bmp.Tint(o.tintColor);
		if (o.nearest && globalRendering != nullptr && globalRendering->amdHacks)
			bmp = bmp.CreateRescaled(NextPowerOfTwo(bmp.width), NextPowerOfTwo(bmp.height));
	}

	/// Loads the name's image into texture id. A file not found registers the name
	/// with id 0, unless the name already has a slot (a reload or a deferred load),
	/// whose texture then stays.
	bool Load(const std::string& texName, std::uint32_t texID, bool insert, bool keepSlotOnFailure)
	{
		const SOptions o = ParseTexName(texName);
		CBitmap bmp;
		// Content names these files: an absolute path or ".." reads nothing outside the data directories.
		const SContentPath checked = dataDirsAccess.CheckContentPath(o.fileName, EContentAccess::Read);
		if (checked.IsRefused())
			dataDirsAccess.LogRefusalOnce("CNamedTextures", o.fileName, checked.refusal);
		if (checked.IsRefused() || !bmp.Load(o.fileName, 1.0f, 4, 0, false)) {
			LOG_L(L_WARNING, "Couldn't find texture \"%s\"!", o.fileName.c_str());
			std::scoped_lock lock(mutex);
			if (!keepSlotOnFailure)
				InsertTex(texName, TexInfo{}, true);
			return false;
		}

		GL::TextureCreationParams tcp;
		tcp.aniso = (o.aniso && globalRendering != nullptr) ? globalRendering->maxTexAnisoLvl : 0.0f;
		tcp.texID = texID;
		// One level is asked for when 'n' or 'l' comes without 'm': ":n:" gives 1, while ":nm:"
		// and a name without options give 0.
		tcp.reqNumLevels = ((o.nearest || o.linear) && !o.mipnear) ? 1 : 0;
		tcp.linearMipMapFilter = !o.mipnear;
		tcp.linearTextureFilter = !o.nearest;
		tcp.wrapRepeat = true;

		TexInfo texInfo;
		// Compressed images skip Process and the clamp and border settings, so those options have
		// no effect on them.
		if (bmp.compressed) {
			texInfo.id = bmp.CreateDDSTexture(tcp);
		} else {
			Process(bmp, o);
			texInfo.id = bmp.CreateTexture(tcp);
			glBindTexture(GL_TEXTURE_2D, texInfo.id);
			if (o.clamped) {
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			}
			if (o.border) {
				const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
				glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
			}
			glBindTexture(GL_TEXTURE_2D, 0);
		}
		// Read after Process, so an uncompressed image named with "r256,128" reports 256 by 128
		// and not the size in its file.
		texInfo.xsize = bmp.width;
		texInfo.ysize = bmp.height;
		texInfo.target = TargetOf(bmp);
		// Reload passes false: its slots keep their recorded data, and the map it is walking is
		// not touched.
		if (insert) {
			std::scoped_lock lock(mutex);
			const auto it = texInfoMap.find(texName);
			// a deferred or reloaded name keeps the persistence it was asked with
			texInfo.persist = (it != texInfoMap.end()) && texInfoVec[it->second].persist;
			InsertTex(texName, texInfo, true);
		}
		return true;
	}
} // namespace

// Only empties the tables and deletes no GL texture, so textures still registered have to go
// through Kill first.
void Init()
{
	std::scoped_lock lock(mutex);
	texInfoMap.clear();
	texInfoMap.reserve(128);
	texInfoVec.clear();
	texInfoVec.reserve(128);
	freeIndices.clear();
	waitingTextures.clear();
	waitingTextures.reserve(16);
}

void Kill(bool shutdown)
{
	std::scoped_lock lock(mutex);
	std::unordered_map<std::string, std::size_t> kept;
	for (const auto& [name, index] : texInfoMap) {
		TexInfo& info = texInfoVec[index];
		if (!shutdown && info.persist) {
			kept.emplace(name, index);
			continue;
		}
		// GL ignores id 0, so a name whose file was not found needs no check. The slot itself
		// stays in the vector, which keeps the indices of persistent textures unchanged.
		glDeleteTextures(1, &info.id);
		info.id = 0;
		freeIndices.push_back(index);
	}
	texInfoMap = std::move(kept);
	waitingTextures.clear();
}

void Reload()
{
	std::scoped_lock lock(mutex);
	for (const auto& [name, index] : texInfoMap) {
		const std::uint32_t id = texInfoVec[index].id;
		if (id != 0)
			Load(name, id, false, true);
	}
}

void Update()
{
	if (waitingTextures.empty())
		return;
	std::scoped_lock lock(mutex);
	// Load changes the GL_TEXTURE_2D binding; the attribute stack gives the caller its own back.
	glPushAttrib(GL_TEXTURE_BIT);
	// Load may register, which must not disturb the walk
	const std::vector<std::string> waiting = std::move(waitingTextures);
	waitingTextures.clear();
	for (const std::string& name : waiting) {
		const auto it = texInfoMap.find(name);
		if (it == texInfoMap.end())
			continue;
		Load(name, texInfoVec[it->second].id, true, true);
	}
	glPopAttrib();
}

bool Bind(const std::string& texName)
{
	TARNEL_ASSERT(GL::IsContextThread());
	if (texName.empty())
		return false;
	// A name whose load failed before is found here too: it binds texture 0 and returns false
	// without reading the file again, for as long as it stays registered.
	if (const auto it = texInfoMap.find(texName); it != texInfoMap.end()) {
		glBindTexture(GL_TEXTURE_2D, texInfoVec[it->second].id);
		return texInfoVec[it->second].id != 0;
	}
	// Loading now would compile GL calls into the caller's list. glGenTextures runs at once even
	// while compiling, so the list can record a binding to the fresh id, which Update fills later.
	if (IsCompilingDisplayList()) {
		GenInsertTex(texName, TexInfo{}, true, true, false, false);
		return true;
	}
	GLuint texID = 0;
	glGenTextures(1, &texID);
	const bool loaded = Load(texName, texID, true, false);
	if (loaded)
		glBindTexture(GL_TEXTURE_2D, texID);
	else
		glDeleteTextures(1, &texID);
	return loaded;
}

bool Free(const std::string& texName)
{
	if (texName.empty())
		return false;
	std::scoped_lock lock(mutex);
	const auto it = texInfoMap.find(texName);
	if (it == texInfoMap.end())
		return false;
	glDeleteTextures(1, &texInfoVec[it->second].id);
	// An index still held by a caller reads id 0 from here on, until another name takes the slot.
	texInfoVec[it->second].id = 0;
	freeIndices.push_back(it->second);
	texInfoMap.erase(it);
	return true;
}

std::size_t GetInfoIndex(const std::string& texName)
{
	TARNEL_ASSERT(GL::IsContextThread());
	const auto it = texInfoMap.find(texName);
	return (it == texInfoMap.end()) ? ~std::size_t(0) : it->second;
}

const TexInfo* GetInfo(std::size_t texIdx)
{
	TARNEL_ASSERT(GL::IsContextThread());
	// Lua material textures keep slots, and the all-ones slot of a name never registered.
	return texIdx < texInfoVec.size() ? &texInfoVec[texIdx] : nullptr;
}

const TexInfo* GetInfo(const std::string& texName, bool forceLoad, bool persist, bool secContext)
{
	TARNEL_ASSERT(GL::IsContextThread());
	if (texName.empty())
		return nullptr;
	if (const auto it = texInfoMap.find(texName); it != texInfoMap.end()) {
		if (persist)
			texInfoVec[it->second].persist = true;
		return &texInfoVec[it->second];
	}
	if (!forceLoad)
		return nullptr;
	if (IsCompilingDisplayList()) {
		GenInsertTex(texName, TexInfo{}, true, secContext, false, persist);
	} else {
		GLuint texID = 0;
		glGenTextures(1, &texID);
		// A failed load has still registered the name, with id 0, so the caller gets a non-null
		// pointer and has to check the id.
		if (!Load(texName, texID, true, false))
			glDeleteTextures(1, &texID);
		if (persist)
			texInfoVec[texInfoMap[texName]].persist = true;
	}
	// The name is registered on both paths above. For an unknown name, operator[] would add an
	// entry pointing at slot 0, whoever owns that.
	return &texInfoVec[texInfoMap[texName]];
}
} // namespace CNamedTextures
