#include "Game/SplashScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
/// Every text is 0.25 wide at size factor 1, the empty one 0.
float FixedWidth(const std::string& text)
{
	return text.empty() ? 0.0f : 0.25f;
}

class CRecordingPainter final : public Splash::IPainter {
public:
	bool Begin(const std::string& image) override
	{
		calls.push_back("begin " + image);
		return false;
	}
	float Aspect() const override { return 16.0f / 9.0f; }
	Splash::TextWidth Width() const override { return &FixedWidth; }
	void DrawFrame(const Splash::Frame& frame) override
	{
		calls.push_back("frame");
		frames.push_back(frame);
	}
	void DiscardEvents() override { calls.push_back("discard"); }
	void End() override { calls.push_back("end"); }

	std::vector<std::string> calls;
	std::vector<Splash::Frame> frames;
};
} // namespace

TEST(SplashScreen, PlaceholderIsACentredSquareAndAnImageFillsTheScreen)
{
	const struct {
		bool image;
		float aspect;
		Splash::Quad expected;
	} cases[] = {
	    {false, 4.0f / 3.0f, {0.4375f, 0.5f - 0.0625f * 4.0f / 3.0f, 0.5625f, 0.5f + 0.0625f * 4.0f / 3.0f}},
	    {false, 1.0f, {0.4375f, 0.4375f, 0.5625f, 0.5625f}},
	    {true, 4.0f / 3.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.image ? "image" : "placeholder");
		const Splash::Quad q = Splash::ImageQuad(c.image, c.aspect);
		EXPECT_FLOAT_EQ(q.left, c.expected.left);
		EXPECT_FLOAT_EQ(q.bottom, c.expected.bottom);
		EXPECT_FLOAT_EQ(q.right, c.expected.right);
		EXPECT_FLOAT_EQ(q.top, c.expected.top);
	}
}

TEST(SplashScreen, TextsStandOnTheirLinesCentredByTheirWidths)
{
	const Splash::Frame frame = Splash::Layout({}, "Quenor 1.0", 7, 12.34f, &FixedWidth);
	// The status line is 0.25 x 0.8 = 0.2 wide: centred at 0.4, its two detail lines indented a little.
	const struct {
		const char* text;
		float x;
		float y;
		bool outlined;
	} expected[] = {
	    {"[Initializing Virtual File System]", 0.4f, 0.175f, false},
	    {"* archives scanned: 7", 0.5f - 0.475f * 0.2f, 0.143f, false},
	    {"* scantime elapsed: 12.3ms", 0.5f - 0.475f * 0.2f, 0.111f, false},
	    {"Quenor 1.0", 0.4f, 0.0555f, true},
	    {"", 0.5f, 0.0235f, true},
	};
	ASSERT_EQ(frame.texts.size(), std::size(expected));
	for (std::size_t i = 0; i < frame.texts.size(); ++i) {
		SCOPED_TRACE(expected[i].text);
		EXPECT_EQ(frame.texts[i].text, expected[i].text);
		EXPECT_NEAR(frame.texts[i].x, expected[i].x, 1e-6f);
		EXPECT_NEAR(frame.texts[i].y, expected[i].y, 1e-6f);
		EXPECT_FLOAT_EQ(frame.texts[i].size, 0.8f);
		EXPECT_EQ(frame.texts[i].outlined, expected[i].outlined);
	}
}

TEST(SplashScreen, ShowsFramesUntilDoneAndAlwaysFreesWhatItMade)
{
	const struct {
		int framesBeforeDone;
		std::vector<std::string> calls;
	} cases[] = {
	    {0, {"begin ", "end"}},
	    {2, {"begin ", "frame", "discard", "frame", "discard", "end"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.framesBeforeDone);
		CRecordingPainter painter;
		int asked = 0;
		Splash::Show(painter, "", "1.0", [&] { return asked++ >= c.framesBeforeDone; });
		EXPECT_EQ(painter.calls, c.calls);
		if (painter.frames.empty())
			continue;
		EXPECT_EQ(painter.frames.front().texts.at(2).text, "* scantime elapsed: 0.0ms") << "the first frame";
		EXPECT_EQ(painter.frames.front().texts.at(3).text, "Quenor 1.0");
		EXPECT_FLOAT_EQ(painter.frames.front().quad.left, 0.4375f) << "no image: the placeholder";
	}
}

TEST(SplashScreen, WithoutACompletionTestNothingStarts)
{
	CRecordingPainter painter;
	EXPECT_THROW(Splash::Show(painter, "", "1.0", std::function<bool()>()), std::bad_function_call);
	EXPECT_TRUE(painter.calls.empty());
}
