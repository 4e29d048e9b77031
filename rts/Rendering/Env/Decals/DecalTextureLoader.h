// Reading one decal picture from the VFS for the decal atlas: the file's name made
// lower case, given ".bmp" when it has no extension and looked up beside the game's
// bitmaps, with the old scar format (grey intensity in red, alpha in green) turned
// into colour. Also the naming rule of a picture's normal-map companion. Stateless;
// main thread (the VFS and the image library). Unsynced.
#pragma once

#include "Rendering/Textures/Bitmap.h"

#include <string>

namespace GroundDecalTextures {
enum class LoadCode { Loaded = 0, NotFound = 1, NotLoadable = 2 };

struct DecalTextureLoadResult {
	/// The resolved path, or the lower-cased name when nothing was found.
	std::string fileName;
	CBitmap bitmap;
	LoadCode code = LoadCode::NotFound;
};

DecalTextureLoadResult LoadTexture(const std::string& fileName, bool convertOldBMP);
/// "dirt.png" gives "dirt_normal.png"; a name without "." gets "_normal" appended.
std::string GetExtraTextureName(const std::string& fileName);
/// Red R and green G of each pixel become (R*90/255, R*60/255, R*30/255, G).
void ConvertOldScar(CBitmap& bitmap);
} // namespace GroundDecalTextures
