// Reads arbitrary bytes as a DDS file, flipped and not, decodes every surface on
// the CPU and writes the image back. Nothing may crash, leak or hang, and a
// written image must read back as the same surfaces.
#include "Rendering/Textures/DDSImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	for (bool flip : {false, true}) {
		CDDSImage img;
		if (!img.LoadFromMemory(data, size, flip))
			continue;
		for (const CDDSImage::Texture& tex : img.GetImages()) {
			if (img.DecodeRGBA(tex).empty())
				std::abort();
			for (const CDDSImage::Surface& mip : tex.mipmaps)
				img.DecodeRGBA(mip);
		}
		std::vector<std::uint8_t> bytes;
		if (!img.Encode(bytes, flip))
			std::abort();
		CDDSImage back;
		if (!back.LoadFromMemory(bytes.data(), bytes.size(), flip) || back.GetImages().size() != img.GetImages().size())
			std::abort();
		for (std::size_t i = 0; i < img.GetImages().size(); ++i) {
			if (back.GetImages()[i].pixels != img.GetImages()[i].pixels)
				std::abort();
		}
	}
	return 0;
}
