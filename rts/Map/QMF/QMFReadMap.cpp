#include "Map/QMF/QMFReadMap.h"

#include "LuaHosting/EventClient.h"
#include "Map/MapDrawing.h"
#include "Map/MapInfo.h"
#include "Records/GlobalConstants.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Image/ImageFileCheck.h"
#include "System/Image/ImageLibrary.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

// Saved games restore the map through CReadMap's serializer; the map file's own
// state is rebuilt when the map is opened, so its bytes are only accounted for. The
// event-client part and the pointer to the drawing half left the map for its renderer;
// they keep their places as retired ignored members.
#define CR_RETIRED_IGNORED_BYTES(name, size)                                                                           \
	cregClass->AddMember(name, creg::IType::CreateRetiredType(creg::IType::CreateIgnoredType(size)), 0, 0,             \
	                     creg::CM_None)
CR_BIND_DERIVED_ABSTRACT(CQMFReadMap, CReadMap)
CR_REG_METADATA(CQMFReadMap,
                (CR_RETIRED_IGNORED_BYTES("CEventClient", sizeof(CEventClient)), CR_IGNORED(patchCountX),
                 CR_IGNORED(patchCountZ), CR_IGNORED(tileCountX), CR_IGNORED(tileCountZ), CR_IGNORED(tileTotal),
                 CR_IGNORED(worldSizeX), CR_IGNORED(worldSizeZ), CR_IGNORED(lastHeightIndex),
                 CR_IGNORED(heightRowLength), CR_RETIRED_IGNORED_BYTES("gl", sizeof(void*))))

CQMFMapFile CQMFReadMap::mapFile;
std::vector<float> CQMFReadMap::cornerHeightMapSynced;

namespace {
/// An info map's override image, decoded as one byte of luminance a pixel. The image
/// is synced data (the metal and type maps come from it), so every program reads it
/// here, through the same checks and decoder. A file that declares another size than
/// the info map's is not decoded: its declared size is what the warning gives.
enum class EOverride { Loaded, Unreadable, WrongSize };
EOverride LoadOverride(const std::string& name, const MapBitmapInfo& info, unsigned char* out, int& outWidth,
                       int& outHeight)
{
	CFileHandler file(name, "rMmeb");
	if (!file.FileExists() || file.FileSize() <= 0)
		return EOverride::Unreadable;
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.FileSize()));
	if (file.Read(bytes.data(), file.FileSize()) != file.FileSize())
		return EOverride::Unreadable;
	const ImageFileCheck::SHeader header = ImageFileCheck::Inspect(bytes, FileSystem::GetExtensionLowerCase(name));
	if (header.type == 0)
		return EOverride::Unreadable;
	if (header.width != std::uint64_t(info.width) || header.height != std::uint64_t(info.height)) {
		outWidth = int(std::min<std::uint64_t>(header.width, INT32_MAX));
		outHeight = int(std::min<std::uint64_t>(header.height, INT32_MAX));
		return EOverride::WrongSize;
	}
	std::optional<ImageLibrary::SGrayImage> image;
	{
		const std::unique_lock library = ImageLibrary::Lock();
		image = ImageLibrary::DecodeGray(bytes, header.type);
	}
	if (!image)
		return EOverride::Unreadable;
	outWidth = image->width;
	outHeight = image->height;
	if (image->width != info.width || image->height != info.height ||
	    image->data.size() != std::size_t(info.width) * std::size_t(info.height))
		return EOverride::WrongSize;
	std::memcpy(out, image->data.data(), image->data.size());
	return EOverride::Loaded;
}

constexpr uint32_t Djb2(const char* s)
{
	uint32_t h = 5381;
	for (; *s != 0; ++s)
		h = h * 33 + static_cast<uint8_t>(*s);
	return h;
}
} // namespace

CQMFReadMap::CQMFReadMap(const std::string& mapName, IMapDrawing* mapDrawing)
{
	drawing = mapDrawing;
	LOG("Loading QMF");

	try {
		mapFile.Close();
		mapFile.Open(mapName);
		ParseHeader();
		LoadHeightMap();
		CReadMap::Initialize();

		// the rendering side builds its half here, under the load lock the caller holds
		if (drawing != nullptr)
			drawing->MapRead(*this);
		mapFile.ReadFeatureInfo();
	} catch (...) {
		if (drawing != nullptr)
			drawing->MapClosing(*this);
		mapFile.Close();
		throw;
	}
}

CQMFReadMap::~CQMFReadMap()
{
	if (drawing != nullptr)
		drawing->MapClosing(*this);
	mapFile.Close();
	if (readMap == this)
		readMap = nullptr;
}

void CQMFReadMap::ParseHeader()
{
	const QMFHeader& header = mapFile.GetHeader();
	mapDims.mapx = header.mapx;
	mapDims.mapy = header.mapy;

	patchCountX = header.mapx / PatchSquares;
	patchCountZ = header.mapy / PatchSquares;
	tileCountX = header.mapx / 4;
	tileCountZ = header.mapy / 4;
	tileTotal = static_cast<int>(int64_t(header.mapx) * header.mapy / 16);
	worldSizeX = header.mapx * SQUARE_SIZE;
	worldSizeZ = header.mapy * SQUARE_SIZE;
	lastHeightIndex = (header.mapx + 1) * (header.mapy + 1) - 1;
	heightRowLength = header.mapx + 1;
}

void CQMFReadMap::LoadHeightMap()
{
	const QMFHeader& header = mapFile.GetHeader();
	const size_t corners = size_t(header.mapx + 1) * size_t(header.mapy + 1);
	cornerHeightMapSynced.clear();
	cornerHeightMapSynced.resize(corners);
	heightMapSyncedPtr = &cornerHeightMapSynced;

	float base = header.minHeight;
	float top = header.maxHeight;
	if (mapInfo != nullptr && mapInfo->qmf.minHeightOverride)
		base = mapInfo->qmf.minHeight;
	if (mapInfo != nullptr && mapInfo->qmf.maxHeightOverride)
		top = mapInfo->qmf.maxHeight;
	// The map's configuration may move the bounds the file's header was checked for.
	if (!std::isfinite(base) || !std::isfinite(top) || !std::isfinite(top - base)) {
		throw content_error(fmt::format("[QMFReadMap::{}] non-finite height range for \"{}\" (minHeight={} "
		                                "maxHeight={})",
		                                "LoadHeightMap", mapFile.GetFileName(), base, top));
	}

	mapFile.ReadHeightmap(cornerHeightMapSynced.data(), nullptr, base, (top - base) / 65536.0f);
}

unsigned char* CQMFReadMap::GetInfoMap(const char* name, MapBitmapInfo* info)
{
	*info = {};
	mapFile.GetInfoMapSize(name, info);
	if (info->width < 1 || info->height < 1)
		return nullptr;

	const size_t cells = size_t(info->width) * size_t(info->height);
	unsigned char* data = new unsigned char[cells]();

	std::string overrideName;
	switch (Djb2(name)) {
	case Djb2("metal"):
		overrideName = (mapInfo != nullptr) ? mapInfo->qmf.metalmapTex : "";
		break;
	case Djb2("type"):
		overrideName = (mapInfo != nullptr) ? mapInfo->qmf.typemapTex : "";
		break;
	case Djb2("grass"):
		overrideName = (mapInfo != nullptr) ? mapInfo->qmf.grassmapTex : "";
		break;
	default:
		LOG_L(L_WARNING, "[QMFReadMap::%s] unknown texture-name \"%s\"", "GetInfoMap", name);
		break;
	}

	if (!overrideName.empty()) {
		int imageWidth = 0;
		int imageHeight = 0;
		switch (LoadOverride(overrideName, *info, data, imageWidth, imageHeight)) {
		case EOverride::Loaded:
			return data;
		case EOverride::Unreadable:
			LOG_L(L_WARNING, "[QMFReadMap::%s] cannot load override-texture \"%s\"", "GetInfoMap",
			      overrideName.c_str());
			break;
		case EOverride::WrongSize:
			LOG_L(L_WARNING, "[QMFReadMap::%s] invalid dimensions for override-texture \"%s\": %ix%i != %ix%i",
			      "GetInfoMap", overrideName.c_str(), imageWidth, imageHeight, info->width, info->height);
			break;
		}
	}

	if (!mapFile.ReadInfoMap(name, data)) {
		delete[] data;
		return nullptr;
	}
	return data;
}

void CQMFReadMap::FreeInfoMap(const char* /*name*/, unsigned char* data)
{
	delete[] data;
}

int2 CQMFReadMap::GetPatch(int x, int z) const
{
	return int2(std::clamp(x, 0, std::max(patchCountX - 1, 0)), std::clamp(z, 0, std::max(patchCountZ - 1, 0)));
}
