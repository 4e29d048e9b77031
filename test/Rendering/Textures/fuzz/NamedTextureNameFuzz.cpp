// Reads arbitrary bytes as a texture name with option letters, as Lua and the
// interface pass them. Nothing may crash or hang; the file name is always the
// name's tail and a rescale is only taken inside the allowed sizes.
#include "Rendering/Textures/NamedTextures.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string name(reinterpret_cast<const char*>(data), size);
	const CNamedTextures::STexNameOptions o = CNamedTextures::ParseTexName(name);
	if (o.fileName.size() > name.size() ||
	    name.compare(name.size() - o.fileName.size(), o.fileName.size(), o.fileName) != 0)
		std::abort();
	if (o.resize && (o.resizeX < 1 || o.resizeY < 1 || o.resizeX > 16384 || o.resizeY > 16384))
		std::abort();
	return 0;
}
