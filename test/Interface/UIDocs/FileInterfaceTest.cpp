// The documents' file interface over the engine's file system: data
// directories before archives, reading and seeking, and a document that lives
// in the game's archive.
#include "Interface/UIDocs/VFSFileInterface.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"

#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "BackendTestEnv.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {
// Mounts an archive beside one data directory. The members are built before the constructor's body
// and destroyed after the destructor's, so the directories exist for as long as the global handler
// does.
class VFSFileInterfaceTest : public CVFSTestBase {
protected:
	VFSFileInterfaceTest()
	{
		// The archive holds the same name with another text, so the text read shows which source
		// won.
		dataDirs.Write(0, "ui/both.txt", "raw");
		AddDirArchive({"game.qdd", "Game 1", 1, {}},
		              {{"ui/both.txt", "archive"},
		               {"ui/ten.txt", "0123456789"},
		               {"ui/menu.rml", "<rml><head><link type=\"text/rcss\" href=\"menu.rcss\"/></head>"
		                               "<body><div id=\"title\">Menu</div></body></rml>"},
		               {"ui/menu.rcss", "div { display: block; width: 10px; }"}});
		CVFSHandler* vfs = new CVFSHandler();
		// The handler is handed over here and released by FreeGlobalInstance in the destructor.
		// The archive is then added by its name, "Game 1", not by its file name.
		CVFSHandler::SetGlobalInstance(vfs);
		vfs->AddArchive("Game 1", false);
	}
	~VFSFileInterfaceTest() override { CVFSHandler::FreeGlobalInstance(); }

	CScopedDataDirs dataDirs{1};
	VFSFileInterface files;
};
} // namespace

TEST_F(VFSFileInterfaceTest, ReadsSeeksAndTellsWithDataDirectoriesFirst)
{
	std::string text;
	ASSERT_TRUE(files.LoadFile("ui/both.txt", text));
	EXPECT_EQ(text, "raw") << "a data directory comes before the archives";
	EXPECT_EQ(files.Open("ui/none.txt"), 0u);
	// Open reports failure with handle 0, and closing that must be harmless.
	files.Close(0);

	const Rml::FileHandle f = files.Open("ui/ten.txt");
	ASSERT_NE(f, 0u);
	EXPECT_EQ(files.Length(f), 10u);
	char buffer[16] = {};
	// The cases share one handle and depend on their order, as every read moves the position by
	// what it got. The first ends at 5, so 2 from the current position gives 7; -4 from the end of
	// 10 bytes gives 6.
	const struct {
		long offset;
		int origin;
		std::size_t tell;
		std::string next;
	} cases[] = {
	    {3, SEEK_SET, 3, "34"},
	    {2, SEEK_CUR, 7, "78"},
	    {-4, SEEK_END, 6, "67"},
	    // an unknown origin seeks from the start
	    {1, 12345, 1, "12"},
	    // the position stays inside the file
	    {50, SEEK_SET, 10, ""},
	};
	for (const auto& c : cases) {
		// Seek succeeds even for 50 in a file of 10 bytes; the position then stops at 10 and the
		// read returns nothing.
		EXPECT_TRUE(files.Seek(f, c.offset, c.origin));
		EXPECT_EQ(files.Tell(f), c.tell) << c.offset << " from " << c.origin;
		const std::size_t n = files.Read(buffer, 2, f);
		EXPECT_EQ(std::string(buffer, n), c.next) << c.offset << " from " << c.origin;
	}
	files.Close(f);
}

TEST_F(VFSFileInterfaceTest, ADocumentInsideTheGameArchiveLoadsWithItsSheet)
{
	ScopedRealContext gl({16, 16});
	ASSERT_TRUE(gl.ok) << "no surfaceless GL context on this machine";
	ASSERT_TRUE(RmlGui::Initialize());
	Rml::Context* ctx = RmlGui::GetOrCreateContext("menu");
	ASSERT_NE(ctx, nullptr);
	Rml::ElementDocument* doc = ctx->LoadDocument("ui/menu.rml");
	ASSERT_NE(doc, nullptr);
	doc->Show();
	ctx->Update();
	Rml::Element* title = doc->GetElementById("title");
	ASSERT_NE(title, nullptr);
	EXPECT_EQ(title->GetInnerRML(), "Menu");
	// The document names its sheet as "menu.rcss", which has to be resolved beside it to
	// "ui/menu.rcss"; the width of 10 comes from there.
	EXPECT_EQ(title->GetBox().GetSize().x, 10.0f) << "the sheet beside it applied";
	RmlGui::Shutdown();
	CShaderHandler::FreeInstance();
}

// Documents, sheets, images and SVG sources are named by content: the same check as every
// other file it names, so no absolute path or link leads outside the data directories,
// and each refused name is logged once.
TEST_F(VFSFileInterfaceTest, NamesLeadingOutsideTheDataDirectoriesOpenNothing)
{
	namespace fs = std::filesystem;
	const CTempDir outside;
	const std::string secret = outside.Write("secret.svg", "<svg/>");
	dataDirs.MakeDir(0, "ui");
	// Both links have plain relative names, so only following them shows that they lead outside.
	fs::create_symlink(secret, dataDirs.Dir(0) + "ui/out.svg");
	fs::create_directory_symlink(outside.Dir(), dataDirs.Dir(0) + "ui/outdir");

	CLogCapture log;
	// Every name is refused twice, which lets the log show that it is reported once.
	for (int i = 0; i < 2; ++i) {
		// "ui/../ui/both.txt" would end at a file that exists inside, yet it is refused for its
		// ".." alone.
		for (const std::string& name : {secret, std::string("/etc/passwd"), std::string("ui/../ui/both.txt"),
		                                std::string("ui/out.svg"), std::string("ui/outdir/secret.svg")}) {
			SCOPED_TRACE(name);
			std::string text;
			EXPECT_FALSE(files.LoadFile(name, text));
			EXPECT_EQ(text, "");
		}
	}
	std::string text;
	EXPECT_TRUE(files.LoadFile("ui/ten.txt", text)) << "names inside still open";
	const std::string lines = log.AllText();
	EXPECT_NE(lines.find("[RmlUi] not reading \"/etc/passwd\": it is no relative path without \"..\""),
	          std::string::npos)
	    << lines;
	const std::string linked = "[RmlUi] not reading \"ui/out.svg\": it leads outside every data directory";
	// The first and last match are also equal when there is none at all, so the next check is
	// needed to prove that the line was logged.
	EXPECT_EQ(lines.find(linked), lines.rfind(linked)) << "once per name";
	EXPECT_NE(lines.find(linked), std::string::npos) << lines;
}
