// Drawing checks for tests on a real context: an off-screen RGBA8 target with a
// depth buffer, its read-back with the top row first, and golden images (small
// PAM files under test/data/rendering) compared per channel within a tolerance
// and a share of differing pixels. A failed comparison writes the actual image
// and a difference image beside the test program, and names them.
//
// Regenerate the goldens (then look at them before committing):
//   TARNEL_UPDATE_GOLDEN=1 build-test/test/Rendering/test_rendering --gtest_filter='*Golden*'
// Test thread, with the context current.
#pragma once

#include "Rendering/GL/myGL.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// RGBA8 pixels, rows top first.
struct STestImage {
	int width = 0;
	int height = 0;
	std::vector<std::uint8_t> rgba;

	STestImage() = default;
	STestImage(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 0) {}
	/// y counts from the top row.
	std::array<int, 4> Pixel(int x, int y) const;
	void SetPixel(int x, int y, const std::array<int, 4>& value);
};

/// A framebuffer of an RGBA8 colour and a 24-bit depth buffer, bound for drawing
/// and reading (viewport included) while it lives.
class CGLTestTarget {
public:
	CGLTestTarget(int width, int height);
	~CGLTestTarget();
	CGLTestTarget(const CGLTestTarget&) = delete;
	CGLTestTarget& operator=(const CGLTestTarget&) = delete;

	bool IsComplete() const { return complete; }
	void Clear(float r, float g, float b, float a) const;
	STestImage ReadBack() const;

	const int width;
	const int height;

private:
	GLuint fbo = 0;
	GLuint colour = 0;
	GLuint depth = 0;
	bool complete = false;
};

struct SImageDifference {
	bool sameSize = true;
	std::size_t differing = 0;
	double share = 0.0;
	int maxDelta = 0;
	/// White where a channel differs by more than the tolerance, the actual image dimmed elsewhere.
	STestImage image;
};
SImageDifference CompareImages(const STestImage& expected, const STestImage& actual, int tolerance);

bool WritePAM(const std::string& path, const STestImage& image);
std::optional<STestImage> ReadPAM(const std::string& path);

struct SGoldenTolerance {
	/// The most a channel may differ by.
	int perChannel = 2;
	/// The share of pixels that may differ by more.
	double maxShare = 0.0;
};

/// Compares with goldenDir/name.pam (test/data/rendering by default); with
/// TARNEL_UPDATE_GOLDEN set, writes the golden instead.
testing::AssertionResult MatchesGolden(const STestImage& actual, const std::string& name,
                                       const SGoldenTolerance& tolerance = {}, const std::string& goldenDir = "");
/// Where a failed comparison writes name.actual.pam and name.diff.pam.
std::string GoldenFailureDir();
