// The font tests' world: a data directory holding the test fonts (copied from
// Debian's DejaVu at build time), an empty VFS, the FreeType library, and a
// recording renderer that keeps every quad a font emits. Fonts made in a case
// are released and unregistered when it ends. Test thread only.
#pragma once

#include "Rendering/Fonts/FontRenderer.h"
#include "Rendering/Fonts/FontTexture.h"
#include "Rendering/Fonts/FtLibraryHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

/// Every quad and draw a font sends, shared by the fonts of one case.
struct SFontRecord {
	struct Quad {
		bool outline;
		std::array<VA_TYPE_TC, 4> corners;
	};
	std::vector<Quad> quads;
	/// Each draw: the quads it covered (outline quads first), and the blending flag.
	std::vector<std::pair<std::size_t, bool>> draws;
	int pushes = 0;
	int uploads = 0;
};

class CRecordingFontRenderer final : public CglFontRenderer {
public:
	explicit CRecordingFontRenderer(SFontRecord& record) : record(record) {}
	void AddQuadTrianglesPB(VA_TYPE_TC&& a, VA_TYPE_TC&& b, VA_TYPE_TC&& c, VA_TYPE_TC&& d) override
	{
		record.quads.push_back({false, {a, b, c, d}});
	}
	void AddQuadTrianglesOB(VA_TYPE_TC&& a, VA_TYPE_TC&& b, VA_TYPE_TC&& c, VA_TYPE_TC&& d) override
	{
		record.quads.push_back({true, {a, b, c, d}});
	}
	void DrawTraingleElements() override { record.draws.emplace_back(record.quads.size(), userDefinedBlending); }
	void HandleTextureUpdate(CFontTexture& font, bool onlyUpload) override
	{
		if (!onlyUpload)
			font.UpdateGlyphAtlasTexture();
		font.UploadGlyphAtlasTextureImpl();
		++record.uploads;
	}
	void PushGLState(const CglFont&) override { ++record.pushes; }
	void PopGLState() override {}
	bool IsLegacy() const override { return true; }
	bool IsValid() const override { return true; }
	void GetStats(std::array<std::uint64_t, 8>& stats) const override { stats.fill(0); }

private:
	SFontRecord& record;
};

class FontTestBase : public testing::Test {
protected:
	FontTestBase()
	{
		for (const char* name : {"DejaVuSans.ttf", "DejaVuSansMono.ttf"}) {
			std::filesystem::create_directories(dataDirs.Dir(0) + "fonts");
			std::filesystem::copy_file(std::string(TARNEL_FONT_TEST_DIR) + "/" + name,
			                           dataDirs.Dir(0) + "fonts/" + name);
		}
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		FtLibraryHandlerProxy::InitFtLibrary();
		CFontTexture::InitFonts();
		CglFontRenderer::SetFactory([this] { return std::make_unique<CRecordingFontRenderer>(record); });
	}
	~FontTestBase() override
	{
		CFontTexture::KillFonts();
		CglFontRenderer::SetFactory(nullptr);
		CFontTexture::maxFontTries = 5;
		CVFSHandler::FreeGlobalInstance();
	}

	/// The test fonts' directory on disk (for fontconfig).
	std::string FontDir() const { return dataDirs.Dir(0) + "fonts"; }

	CScopedDataDirs dataDirs{1};
	SFontRecord record;
};
