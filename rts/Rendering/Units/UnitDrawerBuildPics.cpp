// The build pictures of CUnitDrawerData: one texture per unit definition, from
// its "unitpics/" file, a file Lua names or a texture Lua hands over, owned from
// then on and deleted when replaced or when the drawer data goes.
#include "Rendering/Units/UnitDrawerData.h"

#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"
#include "Sim/Units/UnitDef.h"
#include "System/FileSystem/FileHandler.h"

#include <array>

namespace {
/// The 1x1 opaque red of a definition without any picture file.
CBitmap MissingPicture()
{
	const std::array<std::uint8_t, 4> red = {255, 0, 0, 255};
	return CBitmap(red.data(), 1, 1, 4);
}

CBitmap LoadPicture(const UnitDef& def, const std::string& fileName)
{
	CBitmap bitmap;
	if (!fileName.empty()) {
		// a file that does not load leaves the loader's placeholder
		bitmap.Load("unitpics/" + fileName, 1.0f, 4, GL_UNSIGNED_BYTE);
		return bitmap;
	}
	for (const char* ext : {".dds", ".png", ".pcx", ".bmp"}) {
		const std::string path = "unitpics/" + def.name + ext;
		if (CFileHandler::FileExists(path, "rMmeb")) {
			bitmap.Load(path, 1.0f, 4, GL_UNSIGNED_BYTE);
			return bitmap;
		}
	}
	return MissingPicture();
}
} // namespace

CUnitDrawerData::SUnitDefImage* CUnitDrawerData::ImageRecordOf(const UnitDef* def)
{
	if (def == nullptr || def->id < 0)
		return nullptr;
	const std::size_t id = static_cast<std::size_t>(def->id);
	if (id >= unitDefImages.size())
		unitDefImages.resize(id + 1);
	SUnitDefImage& image = unitDefImages[id];
	if (image.textureID != 0)
		glDeleteTextures(1, &image.textureID);
	image.textureID = 0;
	return &image;
}

void CUnitDrawerData::SetUnitDefImage(const UnitDef* def, unsigned int texture, int sizeX, int sizeY)
{
	SUnitDefImage* image = ImageRecordOf(def);
	if (image == nullptr)
		return;
	image->textureID = texture;
	image->imageSizeX = sizeX;
	image->imageSizeY = sizeY;
}

void CUnitDrawerData::SetUnitDefImage(const UnitDef* def, const std::string& fileName)
{
	SUnitDefImage* image = ImageRecordOf(def);
	if (image == nullptr)
		return;
	const CBitmap bitmap = LoadPicture(*def, fileName);
	GL::TextureCreationParams params;
	params.reqNumLevels = 1;
	params.linearTextureFilter = true;
	image->textureID = bitmap.CreateTexture(params);
	image->imageSizeX = bitmap.width;
	image->imageSizeY = bitmap.height;
}

unsigned int CUnitDrawerData::GetUnitDefImage(const UnitDef* def)
{
	if (def == nullptr || def->id < 0)
		return 0;
	const std::size_t id = static_cast<std::size_t>(def->id);
	if (id >= unitDefImages.size() || unitDefImages[id].imageSizeX < 0)
		SetUnitDefImage(def, def->buildPic);
	return (id < unitDefImages.size()) ? unitDefImages[id].textureID : 0;
}

const CUnitDrawerData::SUnitDefImage* CUnitDrawerData::GetUnitDefImageRecord(const UnitDef* def) const
{
	if (def == nullptr || def->id < 0 || static_cast<std::size_t>(def->id) >= unitDefImages.size())
		return nullptr;
	return &unitDefImages[static_cast<std::size_t>(def->id)];
}

void CUnitDrawerData::DeleteUnitDefImages()
{
	for (SUnitDefImage& image : unitDefImages) {
		if (image.textureID != 0)
			glDeleteTextures(1, &image.textureID);
		image = SUnitDefImage{};
	}
}
