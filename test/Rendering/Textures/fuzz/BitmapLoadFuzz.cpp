// Reads arbitrary bytes as an image file named "*.<kind>" (the program's
// fuzzInputKind: bmp, jpg, png or tga) through CBitmap::Load, then runs the
// operations loaded images go through (rescale, blur, grey scale). Nothing may
// crash, leak or hang; bad files must come back as false with the placeholder.
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/TexMemPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// the image format of this program, given by its build
extern const char* const fuzzInputKind;

namespace {
std::string FuzzFile()
{
	static const std::string path = [] {
		char dir[] = "/tmp/bitmap-fuzz-XXXXXX";
		if (mkdtemp(dir) == nullptr)
			std::abort();
		return std::string(dir) + "/input." + fuzzInputKind;
	}();
	return path;
}

} // namespace

// The image library keeps some decoders' side data (text chunks, palettes of
// broken files) past the image's deletion; those leaks are the library's.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libIL.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// a small block pool: files declaring more are refused before the library
	// allocates for them, which keeps the run inside its memory limit
	ITexMemPool::Init(std::size_t(32) << 20);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string path = FuzzFile();
	std::FILE* f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
		std::abort();
	std::fwrite(data, 1, size, f);
	std::fclose(f);

	CBitmap bmp;
	const bool loaded = bmp.Load(path);
	// a failure leaves the 1x1 placeholder, a success real pixels
	if (bmp.GetRawMem() == nullptr || (!loaded && (bmp.width != 1 || bmp.height != 1)))
		std::abort();
	if (loaded && bmp.width <= 1024 && bmp.height <= 1024) {
		const CBitmap half = bmp.CreateRescaled(bmp.width / 2, bmp.height / 2);
		bmp.Blur(1, 2.0f);
		bmp.MakeGrayScale();
	}
	CBitmap grey;
	grey.LoadGrayscale(path);
	return 0;
}
