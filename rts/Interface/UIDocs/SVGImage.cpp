/*
 * Parses SVG bytes with librsvg and draws them through cairo into a tightly packed pixel buffer.
 * LoadSVGFromData passes the parsed handle to an RsvgImage, which reads the size once and can then
 * render any number of times at different sizes. Failures show as a null image or an empty bitmap,
 * and the library's error text is dropped.
 */
#include "Interface/UIDocs/SVGImage.h"

#include <librsvg/rsvg.h>

#include <cstring>

namespace RmlGui::SVG {
namespace {
	class RsvgImage : public ISVGImage {
	public:
		// Takes over the caller's reference to the handle, which must not be null. If neither
		// query succeeds, both sides stay 0.
		explicit RsvgImage(RsvgHandle* h) : handle(h)
		{
			gdouble w = 0.0;
			gdouble hgt = 0.0;
			if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &hgt)) {
				width = w;
				height = hgt;
			} else {
				// Only relative sizes (or none): the view box gives the shape.
				RsvgRectangle ink{};
				RsvgRectangle logical{};
				if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
					width = logical.width;
					height = logical.height;
				}
			}
		}
		// Gives up the one reference held; a copy would give it up twice, hence the deleted copy
		// operations.
		~RsvgImage() override { g_object_unref(handle); }
		RsvgImage(const RsvgImage&) = delete;
		RsvgImage& operator=(const RsvgImage&) = delete;

		double Width() const override { return width; }
		double Height() const override { return height; }

		Bitmap Render(int w, int h) const override
		{
			Bitmap bitmap;
			if (w <= 0 || h <= 0)
				return bitmap;
			cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
			// Cairo reports failure through the status and still returns a surface object, which
			// has to be destroyed as well.
			if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
				cairo_surface_destroy(surface);
				return bitmap;
			}
			cairo_t* cr = cairo_create(surface);
			const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
			GError* error = nullptr;
			const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
			if (error != nullptr)
				g_error_free(error);
			cairo_destroy(cr);
			// Cairo may hold back drawing, so the surface is flushed before its memory is read.
			cairo_surface_flush(surface);
			if (drawn) {
				// Cairo's 32-bit pixels in a little-endian word: blue, green, red, alpha, premultiplied.
				const int stride = cairo_image_surface_get_stride(surface);
				const unsigned char* data = cairo_image_surface_get_data(surface);
				bitmap.width = w;
				bitmap.height = h;
				// Widened before multiplying, since 32768 x 32768 x 4 would overflow an int. The
				// buffer is filled only after a successful draw, so a partial picture is never
				// returned.
				bitmap.bgra.resize(std::size_t(w) * std::size_t(h) * 4);
				// Cairo's rows may be padded, so they are copied one by one. At width 10, row 2
				// starts at byte 80 here but at 2 * stride in the surface.
				for (int y = 0; y < h; ++y)
					std::memcpy(bitmap.bgra.data() + std::size_t(y) * std::size_t(w) * 4,
					            data + std::size_t(y) * std::size_t(stride), std::size_t(w) * 4);
			}
			cairo_surface_destroy(surface);
			return bitmap;
		}

	private:
		RsvgHandle* handle;
		double width = 0.0;
		double height = 0.0;
	};
} // namespace

std::unique_ptr<ISVGImage> LoadSVGFromData(const std::string& data)
{
	if (data.empty())
		return nullptr;
	GError* error = nullptr;
	// No base file: references to other files resolve to nothing.
	RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.data()),
	                                               static_cast<gsize>(data.size()), &error);
	if (error != nullptr)
		g_error_free(error);
	if (handle == nullptr)
		return nullptr;
	return std::make_unique<RsvgImage>(handle);
}
} // namespace RmlGui::SVG
