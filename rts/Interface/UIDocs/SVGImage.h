// Parsing and rasterising SVG markup for the "svg" element, behind a small
// interface so that the element never sees the library underneath. Markup is
// parsed from bytes with no base location, so it can reach no other file.
// Owned by its element; main thread only. Unsynced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RmlGui::SVG {
/// Pixels of a raster, four bytes each in blue, green, red, alpha order, premultiplied.
struct Bitmap {
	int width = 0;
	int height = 0;
	std::vector<std::uint8_t> bgra;
	bool Empty() const { return bgra.empty(); }
};

class ISVGImage {
public:
	virtual ~ISVGImage() = default;
	/// The document's own size in pixels (0 where it gives none).
	virtual double Width() const = 0;
	virtual double Height() const = 0;
	/// The whole document scaled to width x height on a transparent background;
	/// empty when it cannot be drawn.
	virtual Bitmap Render(int width, int height) const = 0;
};

/// Null when the data is not an SVG document.
std::unique_ptr<ISVGImage> LoadSVGFromData(const std::string& data);
} // namespace RmlGui::SVG
