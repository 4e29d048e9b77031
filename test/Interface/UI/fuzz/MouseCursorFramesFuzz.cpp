// Cursor frame lists and cursor images from bytes: the first byte picks
// the images' format (png, tga, bmp), the text up to the first zero byte is the
// frame list "anims/fz.txt", the rest is the image, stored both as the file
// the frame list may name ("anims/a.EXT") and as the first numbered frame.
// The cursor is built without a GL context, then animated and placed.
#include "Interface/UI/MouseCursor.h"
#include "Rendering/Textures/TexMemPool.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
CVirtualArchive* archive = nullptr;
const char* const Extensions[3] = {"png", "tga", "bmp"};
uint32_t listFile = 0;
uint32_t namedFiles[3] = {};
uint32_t numberedFiles[3] = {};
} // namespace

// The image library keeps some decoders' side data (text chunks, palettes of
// broken files) past the image's deletion; those leaks are the library's.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libIL.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_enable_and_disable(false);
	// a small block pool: images declaring more are refused before the library allocates
	ITexMemPool::Init(std::size_t(32) << 20);
	archive = virtualArchiveFactory->AddArchive("cursorfuzz");
	listFile = archive->AddFile("anims/fz.txt");
	for (int i = 0; i < 3; ++i) {
		namedFiles[i] = archive->AddFile(std::string("anims/a.") + Extensions[i]);
		numberedFiles[i] = archive->AddFile(std::string("anims/fz_0.") + Extensions[i]);
	}
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("cursorfuzz.qva");
	info.origName = "cursorfuzz.qva";
	info.archiveData.SetInfoItemValueString("name", "Cursor Fuzz");
	info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
	archiveScanner = &scanner;
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);
	vfs->AddArchive("Cursor Fuzz", false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const int format = data[0] % 3;
	const uint8_t* rest = data + 1;
	const size_t restSize = size - 1;
	const void* zero = std::memchr(rest, 0, restSize);
	const size_t listSize =
	    (zero == nullptr) ? restSize : static_cast<size_t>(static_cast<const uint8_t*>(zero) - rest);
	const std::vector<uint8_t> list(rest, rest + listSize);
	const std::vector<uint8_t> image =
	    (zero == nullptr) ? std::vector<uint8_t>() : std::vector<uint8_t>(rest + listSize + 1, rest + restSize);

	archive->GetFilePtr(listFile)->buffer = list;
	for (int i = 0; i < 3; ++i) {
		archive->GetFilePtr(namedFiles[i])->buffer = (i == format) ? image : std::vector<uint8_t>();
		archive->GetFilePtr(numberedFiles[i])->buffer = (i == format) ? image : std::vector<uint8_t>();
	}

	CMouseCursor cursor("fz", CMouseCursor::Center);
	for (int i = 0; i < 4; ++i)
		cursor.Update();
	(void)cursor.CalcFrameMatrixParams(float3(10.0f, 20.0f, 0.0f), float2(1.0f, 1.0f));
	CMouseCursor moved = std::move(cursor);
	(void)moved.HasFrames();
	return 0;
}
