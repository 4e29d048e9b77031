/*
 * Draws a progress screen in a loop until a callback reports that the work is done. Show calls the
 * painter's Begin first, takes the aspect and the text measure from it once, and then has Layout
 * build a fresh Frame on each pass for the painter to draw. End follows when the loop leaves.
 */
#include "Game/SplashScreen.h"

#include "System/FileSystem/ArchiveScanner.h"
#include "System/Platform/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace Splash {
namespace {
	constexpr const char* StatusLine = "[Initializing Virtual File System]";
	constexpr float SizeFactor = 0.8f;
	constexpr float StatusY = 0.175f;
	constexpr float LineStep = 0.04f * SizeFactor;
	constexpr float FooterY = 0.0875f;

	std::string Format(const char* format, auto value)
	{
		char text[128];
		// snprintf cuts longer text to 127 characters plus the terminator.
		std::snprintf(text, sizeof(text), format, value);
		return text;
	}
} // namespace

Quad ImageQuad(bool haveImage, float aspect)
{
	if (haveImage)
		return Quad{};
	// The height is scaled by the aspect so the square looks square: at 1600x900 it spans 0.125 of
	// the width and about 0.222 of the height, 200 pixels each.
	return Quad{0.4375f, 0.5f - aspect * 0.0625f, 0.5625f, 0.5f + aspect * 0.0625f};
}

Frame Layout(const Quad& quad, const std::string& versionLine, unsigned int archivesScanned, float elapsedMs,
             const TextWidth& width)
{
	const float statusWidth = width(StatusLine) * SizeFactor;
	const float versionWidth = width(versionLine) * SizeFactor;
	const float licenceWidth = width("") * SizeFactor;

	Frame frame;
	frame.quad = quad;
	// The two counter lines start slightly right of the status line: with a status width of 0.4
	// they begin at 0.31, the status at 0.3.
	frame.texts = {
	    {StatusLine, 0.5f - 0.5f * statusWidth, StatusY, SizeFactor, false},
	    {Format("* archives scanned: %u", archivesScanned), 0.5f - 0.475f * statusWidth, StatusY - LineStep, SizeFactor,
	     false},
	    {Format("* scantime elapsed: %.1fms", elapsedMs), 0.5f - 0.475f * statusWidth, StatusY - 2.0f * LineStep,
	     SizeFactor, false},
	    {versionLine, 0.5f - 0.5f * versionWidth, FooterY - 0.032f, SizeFactor, true},
	    {"", 0.5f - 0.5f * licenceWidth, FooterY - 0.064f, SizeFactor, true},
	};
	return frame;
}

void Show(IPainter& painter, const std::string& imageFile, const std::string& versionText,
          const std::function<bool()>& isDone)
{
	// Checked before Begin, so the throw leaves no painter resources behind.
	if (!isDone)
		throw std::bad_function_call();

	const bool haveImage = painter.Begin(imageFile);
	const Quad quad = ImageQuad(haveImage, painter.Aspect());
	const std::string versionLine = ("Quenor " + versionText).substr(0, 511);
	const TextWidth width = painter.Width();

	using Clock = std::chrono::steady_clock;
	const Clock::time_point start = Clock::now();
	Clock::time_point frameTime = start;
	while (!isDone()) {
		// frameTime is taken after the previous frame, so the first one shows 0.0ms.
		const float elapsedMs = std::chrono::duration<float, std::milli>(frameTime - start).count();
		painter.DrawFrame(Layout(quad, versionLine, CArchiveScanner::GetNumScannedArchives(), elapsedMs, width));
		painter.DiscardEvents();
		Watchdog::ClearTimer(WDT_MAIN);
		frameTime = Clock::now();
	}
	painter.End();
}
} // namespace Splash
