// The splash screen the main thread shows while the file system starts on its
// own thread: an image (or a small black square in its place) and five text
// lines with the scan's progress and the version. What a frame shows is laid
// out here; a painter puts it on the screen (the windowed program's draws
// with GL, tests record). Main thread only. Unsynced.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Splash {
/// In normalised screen coordinates: 0 at the left and bottom, 1 at the right and top.
struct Quad {
	float left = 0.0f;
	float bottom = 0.0f;
	float right = 1.0f;
	float top = 1.0f;
};

struct Text {
	std::string text;
	float x = 0.0f;
	float y = 0.0f;
	/// Size factor, scaled by the font size.
	float size = 0.8f;
	bool outlined = false;
};

struct Frame {
	Quad quad;
	std::vector<Text> texts;
};

/// The width of a text in normalised units at size factor 1 (font width x
/// font size x one pixel's width).
using TextWidth = std::function<float(const std::string&)>;

/// The whole screen for an image; for the placeholder a centred square one
/// eighth of the screen wide at `aspect` (width / height).
Quad ImageQuad(bool haveImage, float aspect);

/// One frame: `versionLine` is "Quenor <version>"; the counts are the archives
/// scanned so far and the milliseconds since the splash began.
Frame Layout(const Quad& quad, const std::string& versionLine, unsigned int archivesScanned, float elapsedMs,
             const TextWidth& width);

/// What puts a splash frame on the screen.
class IPainter {
public:
	virtual ~IPainter() = default;
	/// Loads the image (or makes the placeholder); false for the placeholder.
	virtual bool Begin(const std::string& imageFile) = 0;
	/// The screen's width divided by its height.
	virtual float Aspect() const = 0;
	virtual TextWidth Width() const = 0;
	virtual void DrawFrame(const Frame& frame) = 0;
	/// Input made meanwhile is dropped, not kept for the game.
	virtual void DiscardEvents() = 0;
	/// Frees what Begin made.
	virtual void End() = 0;
};

/// Shows frames until `isDone` answers true (asked before every frame, so an
/// initialisation already finished shows none), clearing the main thread's
/// watchdog timer after each. Throws std::bad_function_call for an empty `isDone`.
void Show(IPainter& painter, const std::string& imageFile, const std::string& versionText,
          const std::function<bool()>& isDone);
} // namespace Splash
