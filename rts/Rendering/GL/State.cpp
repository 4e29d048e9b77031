#include "Rendering/GL/State.h"

namespace GL {
namespace {
	// Starts at 1, so the zero-initialised entries of the table count as unknown.
	std::uint32_t generation = 1;
} // namespace

namespace myGL {
	void PixelStoreUnpackAlignment(GLint alignment)
	{
		glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
	}
} // namespace myGL

namespace State {
	void ForgetAll()
	{
		generation++;
	}

	std::uint32_t Generation()
	{
		return generation;
	}
} // namespace State
} // namespace GL
