#include "Rendering/GL/FramePresenter.h"

#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"

namespace GLPresent {
namespace {
	CNullPresenter nullPresenter;
	std::unique_ptr<IFramePresenter> currentPresenter;
	// Display sync is wanted until someone says otherwise, also before a presenter exists.
	bool vsync = true;
} // namespace

void SetPresenter(std::unique_ptr<IFramePresenter> presenter)
{
	currentPresenter = std::move(presenter);
	GetPresenter().SetVSync(vsync);
}

IFramePresenter& GetPresenter()
{
	if (currentPresenter != nullptr)
		return *currentPresenter;
	return nullPresenter;
}

void SetVSync(bool on)
{
	vsync = on;
	GetPresenter().SetVSync(on);
}

void SwapBuffers()
{
	const int2 size = OffscreenEGL::GetSurfaceSize();
	if (size.x <= 0 || size.y <= 0)
		return;
	IFramePresenter& presenter = GetPresenter();
	int stride = 0;
	std::uint8_t* pixels = presenter.AcquireBuffer(size.x, size.y, stride);
	if (pixels == nullptr)
		return;

	// Straight into the presenter's rows: BGRA is the surfaces' own order, so the
	// driver copies without swizzling. Where the driver can write the rows top
	// row first, the presenter needs no flipping pass over the image.
	const bool invert = GL::ext.MESA_pack_invert;
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
	if (invert)
		glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
	glReadPixels(0, 0, size.x, size.y, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
	if (invert)
		glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
	glPixelStorei(GL_PACK_ROW_LENGTH, 0);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	presenter.Present(!invert);
}
} // namespace GLPresent
