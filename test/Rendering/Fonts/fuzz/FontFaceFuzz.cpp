// Bytes as a font file: opened as a face, made into fonts of several sizes,
// and asked for a batch of glyphs (ASCII, accents, a fallback search and
// non-printable code points). Any crash, leak or sanitizer report is a finding.
#include "Rendering/Fonts/FtLibraryHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/UTF8.h"

#include <cstdint>
#include <fstream>

namespace {
struct Host {
	Host()
	{
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		FtLibraryHandlerProxy::InitFtLibrary();
		CFontTexture::InitFonts();
	}
	CScopedDataDirs dataDirs{1};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Host host;
	{
		std::ofstream out(host.dataDirs.Dir(0) + "fuzz.ttf", std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	try {
		auto face = LoadFontFace("fuzz.ttf");
		static_cast<void>(face);
	} catch (const content_error&) {
		return 0;
	}
	const std::string text = "Ag\xC3\xA9\xE2\x80\xA6" + utf8::FromUnicode(0x416) + utf8::FromUnicode(0x200B);
	for (const int fontSize : {1, 14, 61}) {
		auto font = CglFont::LoadFont("fuzz.ttf", fontSize, 2, 5.0f);
		if (font == nullptr)
			continue;
		font->GetTextWidth(text);
		font->UpdateGlyphAtlasTexture();
		font->Wrap(text + " " + text, 0.0f, 40.0f, 40.0f);
	}
	CFontTexture::KillFonts();
	return 0;
}
