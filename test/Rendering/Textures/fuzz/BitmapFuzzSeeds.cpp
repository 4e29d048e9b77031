// Writes the seeds of the image fuzz programs: small images of each format that
// bitmaps decode, written by the image library (ilSaveImage picks the format from
// the extension), and DDS files of every kind our reader takes (DXT blocks from
// libsquish). Usage: bitmap_fuzz_seeds SEED_ROOT
#include "Rendering/Textures/DDSImage.h"

#include <IL/il.h>
#include <squish.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
// The stream is a temporary, so the file is flushed and closed when the statement ends. An
// existing file of that name is replaced.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool WriteImage(const std::string& path, int w, int h, int ch)
{
	// Rows are tightly packed. The byte pattern wraps at 256, so i = 6 gives 233 and i = 7 gives
	// 270 - 256 = 14.
	std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * std::size_t(ch));
	for (std::size_t i = 0; i < px.size(); ++i)
		px[i] = std::uint8_t(i * 37u + 11u);
	ILuint id = 0;
	// The image library works on the bound image: the upload and the save below both act on this
	// id, and it is deleted on success and failure alike.
	ilGenImages(1, &id);
	ilBindImage(id);
	const ILenum format = (ch == 4) ? IL_RGBA : (ch == 3) ? IL_RGB : IL_LUMINANCE;
	bool ok = ilTexImage(ILuint(w), ILuint(h), 1, ILubyte(ch), format, IL_UNSIGNED_BYTE, px.data()) == IL_TRUE;
	ok = ok && ilSaveImage(path.c_str()) == IL_TRUE;
	ilDeleteImages(1, &id);
	return ok;
}

// Builds one mip level of d slices. Each slice repeats the same pixels, so a volume differs from a
// flat image only in its amount of data.
CDDSImage::Surface Surface(std::uint32_t format, int w, int h, int d)
{
	CDDSImage::Surface s;
	s.width = w;
	s.height = h;
	s.depth = d;
	// Four bytes a pixel is the largest case; narrower formats take a prefix, so a 2x3 image at 3
	// bytes uses 18 of the 24.
	std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
	for (std::size_t i = 0; i < rgba.size(); ++i)
		rgba[i] = std::uint8_t(i * 13u);
	const int flags = (format == 0x83F1) ? squish::kDxt1 : (format == 0x83F2) ? squish::kDxt3 : squish::kDxt5;
	const bool dxt = format >= 0x83F1 && format <= 0x83F3;
	for (int z = 0; z < d; ++z) {
		if (dxt) {
			// Blocks cover 4x4 pixels and partial ones count whole: 6x6 in DXT3 needs 2x2 blocks
			// of 16 bytes, 64 in all.
			std::vector<std::uint8_t> blocks(std::size_t(squish::GetStorageRequirements(w, h, flags)));
			squish::CompressImage(rgba.data(), w, h, blocks.data(), flags);
			s.pixels.insert(s.pixels.end(), blocks.begin(), blocks.end());
		} else {
			const int bpp = (format == 0x1909) ? 1 : (format == 0x80E0) ? 3 : 4;
			s.pixels.insert(s.pixels.end(), rgba.begin(), rgba.begin() + std::ptrdiff_t(w) * h * bpp);
		}
	}
	return s;
}

void WriteDDS(const std::string& path, std::uint32_t format, int components, CDDSImage::TextureType type, int w, int h,
              int d, int faces, bool mips)
{
	std::vector<CDDSImage::Texture> images;
	for (int f = 0; f < faces; ++f) {
		CDDSImage::Texture tex;
		static_cast<CDDSImage::Surface&>(tex) = Surface(format, w, h, d);
		// Sides halve until both reach 0, and a side that gets there first is held at 1: 8x4 gives
		// mips 4x2, 2x1 and 1x1.
		for (int mw = w / 2, mh = h / 2, md = std::max(d / 2, 1); mips && (mw > 0 || mh > 0);
		     mw /= 2, mh /= 2, md = std::max(md / 2, 1))
			tex.mipmaps.push_back(Surface(format, std::max(mw, 1), std::max(mh, 1), md));
		images.push_back(std::move(tex));
	}
	std::vector<std::uint8_t> bytes;
	if (CDDSImage::FromSurfaces(format, components, type, std::move(images)).Encode(bytes, false))
		WriteBytes(path, bytes);
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const std::string root = argv[1];
	ilInit();
	// Without this the library refuses to save over an existing file, and a second run into the
	// same root would fail.
	ilEnable(IL_FILE_OVERWRITE);
	struct Seed {
		const char* ext;
		int w, h, ch;
	};
	const Seed seeds[] = {{"bmp", 5, 3, 3}, {"bmp", 2, 2, 4}, {"jpg", 8, 8, 3}, {"jpg", 4, 4, 1}, {"png", 3, 2, 4},
	                      {"png", 4, 4, 1}, {"png", 2, 3, 3}, {"tga", 3, 3, 4}, {"tga", 4, 2, 3}, {"tga", 2, 2, 1}};
	int index = 0;
	for (const Seed& s : seeds) {
		// The index runs on across formats (bmp 0-1, jpg 2-3, png 4-6, tga 7-9). The per-format
		// directories must already exist, as nothing here creates them.
		const std::string path = root + "/bitmap_" + s.ext + "_fuzz/seed" + std::to_string(index++) + "." + s.ext;
		if (!WriteImage(path, s.w, s.h, s.ch))
			std::fprintf(stderr, "could not write %s\n", path.c_str());
	}
	ilShutDown();

	using TT = CDDSImage::TextureType;
	const std::string dds = root + "/dds_reader_fuzz/";
	WriteDDS(dds + "dxt1.dds", 0x83F1, 3, TT::Flat, 8, 4, 1, 1, true);
	WriteDDS(dds + "dxt3.dds", 0x83F2, 4, TT::Flat, 6, 6, 1, 1, false);
	WriteDDS(dds + "dxt5.dds", 0x83F3, 4, TT::Flat, 4, 8, 1, 1, true);
	WriteDDS(dds + "bgra.dds", 0x80E1, 4, TT::Flat, 3, 2, 1, 1, true);
	WriteDDS(dds + "bgr.dds", 0x80E0, 3, TT::Flat, 2, 3, 1, 1, false);
	WriteDDS(dds + "lum.dds", 0x1909, 1, TT::Flat, 5, 1, 1, 1, false);
	WriteDDS(dds + "cube.dds", 0x83F1, 3, TT::Cubemap, 4, 4, 1, 6, true);
	WriteDDS(dds + "volume.dds", 0x80E1, 4, TT::Volume, 2, 2, 4, 1, true);
	return 0;
}
