// Choosing the reader for a map file. Kept apart from ReadMap.cpp so that the
// map's base knows none of its readers: each reader includes the base, and only
// this file includes a reader.
#include "Map/QMF/QMFReadMap.h"
#include "Map/ReadMap.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"

CReadMap* CReadMap::LoadMap(const std::string& mapName, IMapDrawing* drawing)
{
	if (FileSystem::GetExtensionLowerCase(mapName) == "qm3")
		throw content_error("[CReadMap::LoadMap] QM3 maps are no longer supported as of Tarnel 95.0");

	CReadMap* rm = new CQMFReadMap(mapName, drawing);
	LoadInfoMaps(rm, mapName);
	return rm;
}
