// The "svg" element: inline markup and files next to the document, intrinsic
// sizes, when it rasterises again, the pixels it hands over, and the raster
// size limits; the rasteriser on its own.
#include "Interface/UIDocs/SVGElement.h"

#include "Interface/UIDocs/SVGImage.h"
#include "Interface/UIDocs/SystemInterface.h"
#include "Interface/UIDocs/TextureElement.h"
#include "Interface/UIDocs/VFSFileInterface.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/Factory.h"

#include "System/FileSystem/ScopedDataDirs.h"
#include "BackendTestEnv.h"

#include <gtest/gtest.h>

namespace {
// Builds a whole SVG document of the given size. The text contains double quotes, so tests hand it
// over with SetAttribute and do not paste it into an attribute of the markup.
std::string Svg(int w, int h, const std::string& body = "")
{
	return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
	       std::to_string(h) + "\">" + body + "</svg>";
}

/// The file interface of the backend, counting what it opens.
class CCountingFiles : public VFSFileInterface {
public:
	Rml::FileHandle Open(const Rml::String& path) override
	{
		// Noted before the file is opened, so a path that cannot be opened is counted too.
		opened.push_back(path);
		return VFSFileInterface::Open(path);
	}
	std::vector<std::string> opened;
};

// Runs the backend with the counting file interface in place of its own.
class SVGElementTest : public CBackendTest {
protected:
	void SetUp() override
	{
		CBackendTest::SetUp();
		// Read after the base SetUp, so this is the interface in use while the backend runs.
		previousFiles = Rml::GetFileInterface();
		Rml::SetFileInterface(&files);
	}
	void TearDown() override
	{
		// Put back first, because the counting interface is a member of this fixture and dies with
		// it.
		Rml::SetFileInterface(previousFiles);
		CBackendTest::TearDown();
	}

	// Shows a document with one svg element and returns that element, or null if the document did
	// not load or the element has another type. Each call overwrites doc, so a test that loads
	// several must close the previous one itself.
	RmlGui::ElementSVG* Load(const std::string& attributes, const std::string& style = "display: block;")
	{
		doc = ShowBox("s", 0, 0, 64, 64, "<svg id=\"s\" " + attributes + " style=\"" + style + "\"/>");
		return doc != nullptr ? dynamic_cast<RmlGui::ElementSVG*>(doc->GetElementById("s")) : nullptr;
	}
	static std::pair<Rml::Vector2f, float> Intrinsic(RmlGui::ElementSVG* e)
	{
		Rml::Vector2f d;
		// A marker no real ratio can equal. Getting it back means that the element left the ratio
		// alone.
		float ratio = -7.0f;
		e->GetIntrinsicDimensions(d, ratio);
		return {d, ratio};
	}

	CCountingFiles files;
	Rml::FileInterface* previousFiles = nullptr;
	Rml::ElementDocument* doc = nullptr;
};
} // namespace

TEST_F(SVGElementTest, InlineMarkupReadsNoFileAndNewMarkupReplacesIt)
{
	RmlGui::ElementSVG* e = Load("");
	ASSERT_NE(e, nullptr);
	e->SetAttribute("src", Svg(100, 50));
	doc->GetContext()->Update();
	EXPECT_TRUE(e->HasDocument());
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(100, 50));
	e->SetAttribute("src", Svg(30, 60));
	doc->GetContext()->Update();
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(30, 60));
	// The streamed part is evaluated only when the check fails, so front() is not called on an
	// empty list.
	EXPECT_TRUE(files.opened.empty()) << files.opened.front();
	EXPECT_TRUE(RmlGui::GetSystemInterface()->GetDocumentPathRequests("s.rml").empty());
}

// The path is relative to the document: "pics/dot.svg" in "ui/menu.rml" becomes "ui/pics/dot.svg",
// both for opening and in the recorded requests.
TEST_F(SVGElementTest, AFilePathIsJoinedToTheDocumentAndRecorded)
{
	CScopedDataDirs dataDirs(1);
	dataDirs.Write(0, "ui/pics/dot.svg", Svg(20, 10));
	Rml::Context* ctx = RmlGui::GetOrCreateContext("f");
	Rml::ElementDocument* d = ctx->LoadDocumentFromMemory(
	    "<rml><body><svg id=\"s\" src=\"pics/dot.svg\" style=\"display: block;\"/></body></rml>", "ui/menu.rml");
	ASSERT_NE(d, nullptr);
	d->Show();
	ctx->Update();
	auto* e = dynamic_cast<RmlGui::ElementSVG*>(d->GetElementById("s"));
	ASSERT_NE(e, nullptr);
	EXPECT_TRUE(e->HasDocument());
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(20, 10));
	const std::vector<std::string> requests = RmlGui::GetSystemInterface()->GetDocumentPathRequests("ui/menu.rml");
	EXPECT_NE(std::find(requests.begin(), requests.end(), "ui/pics/dot.svg"), requests.end());

	CDocLogCapture log;
	e->SetAttribute("src", "pics/missing.svg");
	ctx->Update();
	// A failed load drops the earlier image and does not go on showing it.
	EXPECT_FALSE(e->HasDocument());
	bool warned = false;
	for (const auto& m : log.messages)
		warned |= m.text == "Could not load SVG file ui/pics/missing.svg";
	EXPECT_TRUE(warned);
}

// The ratio is width over height after the attributes have replaced the document's own sizes: 200
// / 50 = 4 with a width alone, 200 / 25 = 8 with both. A width of 0 counts as 1, which gives 1 /
// 50 = 0.02.
TEST_F(SVGElementTest, IntrinsicSizesFollowTheDocumentAndTheAttributes)
{
	const struct {
		std::string svg;
		std::string attributes;
		Rml::Vector2f size;
		float ratio;
	} cases[] = {
	    {Svg(100, 50), "", {100, 50}, 2.0f},
	    {Svg(0, 50), "", {1, 50}, 0.02f},
	    {Svg(100, 50), "width=\"200\"", {200, 50}, 4.0f},
	    {Svg(100, 50), "width=\"200\" height=\"25\"", {200, 25}, 8.0f},
	    // not an SVG at all: nothing, and the ratio left alone
	    {"<html/>", "", {0, 0}, -7.0f},
	};
	for (const auto& c : cases) {
		RmlGui::ElementSVG* e = Load(c.attributes);
		ASSERT_NE(e, nullptr);
		e->SetAttribute("src", c.svg);
		// No update runs between setting the source and asking, so the size must be known without
		// one.
		const auto [size, ratio] = Intrinsic(e);
		EXPECT_EQ(size, c.size) << c.svg << " " << c.attributes;
		EXPECT_FLOAT_EQ(ratio, c.ratio) << c.svg << " " << c.attributes;
		doc->Close();
		// A closed document is let go only at the next update, so this has to run before the next
		// case loads its own.
		RmlGui::Update();
	}
}

// Counts two kinds of work apart: rasterising the image, which depends on the size in pixels, and
// building the quad, which also carries the opacity. The width of 20.6 is rounded to 21.
TEST_F(SVGElementTest, AResizeRasterisesAgainAtWholePixelsOpacityRebuildsOnlyTheQuad)
{
	RmlGui::ElementSVG* e = Load("", "display: block; width: 20.6px; height: 10px;");
	ASSERT_NE(e, nullptr);
	e->SetAttribute("src", Svg(100, 50, "<rect width=\"100\" height=\"50\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"));
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	RmlGui::Update();
	RmlGui::RenderFrame();
	EXPECT_EQ(e->GetRenderDimensions(), Rml::Vector2i(21, 10));
	EXPECT_EQ(e->GetRasterisations(), 1);
	// Red at half alpha arrives premultiplied and in red-first order.
	const std::array<int, 4> p = ScreenPixel(5, 5, SCREEN_H);
	// Half of 255 is about 128. Colour that was not premultiplied would arrive as 255.
	EXPECT_NEAR(p[0], 128, 2);
	EXPECT_EQ(p[1], 0);
	EXPECT_EQ(p[2], 0);
	EXPECT_NEAR(p[3], 128, 2);

	// Taken as a starting value, since only the one extra build caused by the opacity matters.
	const int builds = e->GetGeometryBuilds();
	e->SetProperty("opacity", "0.5");
	RmlGui::Update();
	RmlGui::RenderFrame();
	EXPECT_EQ(e->GetGeometryBuilds(), builds + 1);
	EXPECT_EQ(e->GetRasterisations(), 1) << "the image is kept";

	e->SetProperty("width", "30px");
	RmlGui::Update();
	RmlGui::RenderFrame();
	EXPECT_EQ(e->GetRenderDimensions(), Rml::Vector2i(30, 10));
	EXPECT_EQ(e->GetRasterisations(), 2);
}

// Each side is capped by itself, so 9000 x 50 becomes 4096 x 50 and the proportions are not kept.
// One side of zero or less makes the whole size 0 x 0.
TEST(SVGRaster, SizesAreCappedAndEmptySidesSkipped)
{
	const struct {
		Rml::Vector2i in;
		int max;
		Rml::Vector2i out;
	} cases[] = {
	    {{100, 50}, 4096, {100, 50}}, {{9000, 50}, 4096, {4096, 50}},     {{0, 50}, 4096, {0, 0}},
	    {{50, -3}, 4096, {0, 0}},     {{5000, 6000}, 1024, {1024, 1024}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(RmlGui::SVG::ClampRasterSize(c.in, c.max), c.out) << c.in.x << "x" << c.in.y;

	const auto image = RmlGui::SVG::LoadSVGFromData(Svg(4, 2, "<rect width=\"4\" height=\"2\" fill=\"#0000ff\"/>"));
	ASSERT_NE(image, nullptr);
	// Drawn at twice its own size: 8 * 4 pixels of four bytes each make 128 bytes.
	const RmlGui::SVG::Bitmap bitmap = image->Render(8, 4);
	ASSERT_EQ(bitmap.bgra.size(), 8u * 4u * 4u);
	EXPECT_EQ(bitmap.bgra[0], 255) << "blue comes first";
	EXPECT_EQ(bitmap.bgra[2], 0);
	EXPECT_EQ(bitmap.bgra[3], 255);
	EXPECT_TRUE(image->Render(0, 4).Empty());
	EXPECT_EQ(RmlGui::SVG::LoadSVGFromData(""), nullptr);
	EXPECT_EQ(RmlGui::SVG::LoadSVGFromData("not markup"), nullptr);
}

// The cast gives null both when no maker is registered and when the lookup returns one of another
// type, so the checks after Shutdown hold in either case.
TEST_F(CBackendTest, TheSvgMakerExistsOnlyWhileTheBackendRuns)
{
	const auto svgMaker = [] {
		return dynamic_cast<Rml::ElementInstancerGeneric<RmlGui::ElementSVG>*>(
		    Rml::Factory::GetElementInstancer("svg"));
	};
	const auto textureMaker = [] {
		return dynamic_cast<Rml::ElementInstancerGeneric<RmlGui::ElementLuaTexture>*>(
		    Rml::Factory::GetElementInstancer("texture"));
	};
	EXPECT_NE(svgMaker(), nullptr);
	EXPECT_NE(textureMaker(), nullptr);
	RmlGui::Shutdown();
	EXPECT_EQ(svgMaker(), nullptr);
	EXPECT_EQ(textureMaker(), nullptr);
}
