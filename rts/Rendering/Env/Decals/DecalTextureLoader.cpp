/*
 * Turns a picture name into a loaded bitmap with a result code, so the caller decides which
 * failures are worth a warning. LoadTexture resolves the path and applies ConvertOldScar to .bmp
 * files on request.
 */
#include "Rendering/Env/Decals/DecalTextureLoader.h"

#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/StringUtil.h"

#include <array>
#include <cstdint>

namespace GroundDecalTextures {
DecalTextureLoadResult LoadTexture(const std::string& fileName, bool convertOldBMP)
{
	DecalTextureLoadResult result;
	std::string name = StringToLower(fileName);
	if (FileSystem::GetExtensionLowerCase(name).empty())
		name += ".bmp";

	// The first existing path wins: "Dirt" becomes "dirt.bmp" and is tried as given, then under
	// bitmaps/, then under unittextures/.
	const std::array<std::string, 3> candidates = {name, "bitmaps/" + name, "unittextures/" + name};
	std::string resolved;
	for (const std::string& candidate : candidates) {
		if (CFileHandler::FileExists(candidate, "rMmeb")) {
			resolved = candidate;
			break;
		}
	}
	if (resolved.empty()) {
		result.fileName = name;
		return result;
	}
	result.fileName = resolved;
	if (!result.bitmap.Load(resolved, 1.0f, 4, 0x1401)) {
		// Drops whatever a failed load may have left, so a NotLoadable result carries an empty
		// bitmap.
		result.bitmap = CBitmap();
		result.code = LoadCode::NotLoadable;
		return result;
	}
	if (convertOldBMP && FileSystem::GetExtensionLowerCase(resolved) == "bmp")
		ConvertOldScar(result.bitmap);
	result.code = LoadCode::Loaded;
	return result;
}

std::string GetExtraTextureName(const std::string& fileName)
{
	const std::size_t dot = fileName.rfind('.');
	if (dot == std::string::npos)
		return fileName + "_normal";
	return fileName.substr(0, dot) + "_normal" + fileName.substr(dot);
}

void ConvertOldScar(CBitmap& bitmap)
{
	if (bitmap.Empty() || bitmap.channels != 4 || bitmap.dataType != 0x1401)
		return;
	std::uint8_t* mem = bitmap.GetRawMem();
	const std::size_t bytes = bitmap.GetMemSize();
	for (std::size_t i = 0; i + 3 < bytes; i += 4) {
		// Both inputs are read before the pixel is overwritten. Red 200 and green 50 become (70,
		// 47, 23, 50); the old blue and alpha are discarded.
		const unsigned red = mem[i];
		const unsigned green = mem[i + 1];
		mem[i] = static_cast<std::uint8_t>(red * 90 / 255);
		mem[i + 1] = static_cast<std::uint8_t>(red * 60 / 255);
		mem[i + 2] = static_cast<std::uint8_t>(red * 30 / 255);
		mem[i + 3] = static_cast<std::uint8_t>(green);
	}
}
} // namespace GroundDecalTextures
