/*
 * Draws into an off-screen framebuffer, reads the pixels back and checks them against stored
 * images. A CGLTestTarget binds its framebuffer when built, a test draws, and ReadBack turns the
 * result into an STestImage. MatchesGolden loads the expected image with ReadPAM, hands both to
 * CompareImages and, on a mismatch, saves the images with WritePAM under GoldenFailureDir. In
 * update mode it writes the golden and compares nothing.
 */
#include "GLTestImage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

std::array<int, 4> STestImage::Pixel(int x, int y) const
{
	// Four bytes per pixel, row after row: in an image 8 wide, pixel (3, 2) starts at (2 * 8 + 3)
	// * 4 = 76. The caller keeps x and y inside the image.
	const std::size_t at = (std::size_t(y) * width + x) * 4;
	return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

void STestImage::SetPixel(int x, int y, const std::array<int, 4>& value)
{
	const std::size_t at = (std::size_t(y) * width + x) * 4;
	// Values are cut to a byte, so callers pass 0 to 255; 256 would be stored as 0.
	for (int c = 0; c < 4; c++)
		rgba[at + c] = static_cast<std::uint8_t>(value[c]);
}

CGLTestTarget::CGLTestTarget(int w, int h) : width(w), height(h)
{
	glGenRenderbuffers(1, &colour);
	glBindRenderbuffer(GL_RENDERBUFFER, colour);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
	glGenRenderbuffers(1, &depth);
	glBindRenderbuffer(GL_RENDERBUFFER, depth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	glGenFramebuffers(1, &fbo);
	// GL_FRAMEBUFFER sets both the draw and the read binding, and it stays bound, so a test can
	// draw right after construction.
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
	// The result is only recorded here; a test asks IsComplete before it trusts any pixels.
	complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	glViewport(0, 0, w, h);
}

CGLTestTarget::~CGLTestTarget()
{
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteFramebuffers(1, &fbo);
	glDeleteRenderbuffers(1, &colour);
	glDeleteRenderbuffers(1, &depth);
}

void CGLTestTarget::Clear(float r, float g, float b, float a) const
{
	// Clears whatever framebuffer is bound for drawing, relying on the constructor's binding. An
	// enabled scissor test limits the area, which the tests use to paint bands.
	glClearColor(r, g, b, a);
	glClearDepth(1.0);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

STestImage CGLTestTarget::ReadBack() const
{
	STestImage image(width, height);
	std::vector<std::uint8_t> rows(image.rgba.size());
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
	// Rows must be packed without gaps to fit the buffer: with an alignment of 8 left by other
	// code, a 3-pixel row of 12 bytes would take 16.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
	// GL's first row is the bottom one.
	const std::size_t stride = std::size_t(width) * 4;
	// Turns the rows over: at height 6, row 0 of the image comes from GL's row 5.
	for (int y = 0; y < height; y++)
		std::copy_n(rows.data() + std::size_t(height - 1 - y) * stride, stride, image.rgba.data() + y * stride);
	return image;
}

SImageDifference CompareImages(const STestImage& expected, const STestImage& actual, int tolerance)
{
	SImageDifference d;
	if (expected.width != actual.width || expected.height != actual.height) {
		// The other fields keep their defaults, so share is 0 here as for a perfect match. Callers
		// must look at sameSize first.
		d.sameSize = false;
		return d;
	}
	d.image = STestImage(actual.width, actual.height);
	for (int y = 0; y < actual.height; y++) {
		for (int x = 0; x < actual.width; x++) {
			const std::array<int, 4> e = expected.Pixel(x, y);
			const std::array<int, 4> a = actual.Pixel(x, y);
			int delta = 0;
			// The worst channel, alpha included, decides for the pixel, so a pixel counts once
			// however many channels are off.
			for (int c = 0; c < 4; c++)
				delta = std::max(delta, std::abs(e[c] - a[c]));
			d.maxDelta = std::max(d.maxDelta, delta);
			const bool off = delta > tolerance;
			d.differing += off ? 1 : 0;
			// Dimming caps a matching pixel's colours at 255 / 4 = 63, so even a white one cannot
			// be mistaken for a white mark.
			d.image.SetPixel(x, y,
			                 off ? std::array<int, 4>{255, 255, 255, 255}
			                     : std::array<int, 4>{a[0] / 4, a[1] / 4, a[2] / 4, 255});
		}
	}
	d.share = static_cast<double>(d.differing) / (double(actual.width) * actual.height);
	return d;
}

bool WritePAM(const std::string& path, const STestImage& image)
{
	std::ofstream out(path, std::ios::binary);
	out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
	    << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
	out.write(reinterpret_cast<const char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
	return static_cast<bool>(out);
}

std::optional<STestImage> ReadPAM(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::string line;
	if (!std::getline(in, line) || line != "P7")
		return std::nullopt;
	int width = 0;
	int height = 0;
	int depth = 0;
	int maxval = 0;
	// If the file ends before ENDHDR, line holds something else and the check after the loop
	// rejects it.
	while (std::getline(in, line) && line != "ENDHDR") {
		// Unknown keys such as TUPLTYPE are skipped. A missing or unreadable number leaves 0,
		// which is rejected below.
		std::istringstream fields(line);
		std::string key;
		fields >> key;
		if (key == "WIDTH")
			fields >> width;
		else if (key == "HEIGHT")
			fields >> height;
		else if (key == "DEPTH")
			fields >> depth;
		else if (key == "MAXVAL")
			fields >> maxval;
	}
	// Sizes are bounded before the pixels are allocated: 4096 x 4096 x 4 is 64 MiB at most.
	if (line != "ENDHDR" || width <= 0 || height <= 0 || width > 4096 || height > 4096 || depth != 4 || maxval != 255)
		return std::nullopt;
	STestImage image(width, height);
	in.read(reinterpret_cast<char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
	// A file with too few pixel bytes is rejected; bytes after the last pixel are ignored.
	if (in.gcount() != static_cast<std::streamsize>(image.rgba.size()))
		return std::nullopt;
	return image;
}

std::string GoldenFailureDir()
{
	const char* env = std::getenv("TARNEL_GOLDEN_OUT");
	return env != nullptr && *env != '\0' ? std::string(env)
	                                      : (std::filesystem::current_path() / "golden-failures").string();
}

testing::AssertionResult MatchesGolden(const STestImage& actual, const std::string& name,
                                       const SGoldenTolerance& tolerance, const std::string& goldenDir)
{
	const std::string dir = goldenDir.empty() ? std::string(TARNEL_TEST_DATA_DIR) + "/rendering" : goldenDir;
	const std::string path = dir + "/" + name + ".pam";
	// Any non-empty value switches to writing, "0" included.
	if (const char* update = std::getenv("TARNEL_UPDATE_GOLDEN"); update != nullptr && *update != '\0') {
		std::filesystem::create_directories(dir);
		return WritePAM(path, actual) ? testing::AssertionSuccess() << "rewrote " << path
		                              : testing::AssertionFailure() << "cannot write " << path;
	}
	// A missing golden is a failure and is not created; no images are written for it either.
	const std::optional<STestImage> expected = ReadPAM(path);
	if (!expected)
		return testing::AssertionFailure() << "no readable golden " << path;
	const SImageDifference d = CompareImages(*expected, actual, tolerance.perChannel);
	if (d.sameSize && d.share <= tolerance.maxShare)
		return testing::AssertionSuccess();

	const std::string out = GoldenFailureDir();
	std::filesystem::create_directories(out);
	WritePAM(out + "/" + name + ".actual.pam", actual);
	if (d.sameSize)
		WritePAM(out + "/" + name + ".diff.pam", d.image);
	testing::AssertionResult failure = testing::AssertionFailure();
	if (!d.sameSize)
		failure << name << ": the image is " << actual.width << "x" << actual.height << ", the golden "
		        << expected->width << "x" << expected->height;
	else
		failure << name << ": " << d.differing << " pixels (" << d.share * 100.0 << "%) differ by more than "
		        << tolerance.perChannel << ", up to " << d.maxDelta << "; allowed " << tolerance.maxShare * 100.0
		        << "%";
	return failure << "; actual and difference images in " << out;
}
