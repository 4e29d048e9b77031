/*
 * Draws each big square of the map once into a colour and a tilt texture, mipmaps included, for
 * the drawing stages to read afterwards. Bake borrows a program and the bound map textures from
 * the render state, draws a two-triangle quad per square and level into a temporary framebuffer,
 * then restores the previous framebuffer and the pushed attributes. The texture names are kept in
 * squares, row by row, until Release frees them. A failed Bake leaves that list empty, and Bind
 * then does nothing.
 */
#include "Rendering/Map/QMF/QMFSplatBake.h"

#include "Rendering/Map/QMF/QMFGroundTextures.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Log/ILog.h"

namespace {
constexpr const char* BakeClass = "[QMFGroundDrawer::Bake]";
constexpr int Size = CQMFGroundTextures::BigSquareSize;

// Reserves storage for a full mipmap chain from Size down to 1 (1024 gives 11 levels), since the
// minifying filter reads mipmaps and each level later serves as a render target. The new texture
// stays bound on the unit that was active at the call.
uint32_t NewTexture(GLint internalFormat, GLenum format, float lodBias, float anisotropy)
{
	uint32_t id = 0;
	glGenTextures(1, &id);
	glBindTexture(GL_TEXTURE_2D, id);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (lodBias != 0.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, lodBias);
	// Zero stands for no anisotropy and must not reach GL, which rejects values below 1.
	if (anisotropy >= 1.0f)
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
	for (int level = 0, s = Size; s > 0; ++level, s >>= 1)
		glTexImage2D(GL_TEXTURE_2D, level, internalFormat, s, s, 0, format, GL_UNSIGNED_BYTE, nullptr);
	return id;
}
} // namespace

bool CQMFSplatBake::Bake(CQMFGroundTextures& textures, QMFRenderStateGLSL& state, int numSquaresX, int numSquaresY)
{
	Release();
	const int n = numSquaresX * numSquaresY;
	if (n <= 0 || n > MaxSquares || textures.IsStreaming() || readMap == nullptr)
		return false;
	// Once the program exists, its class has to be released on failure as well, so a framebuffer
	// error further down clears complete and falls through to the cleanup instead of returning.
	Shader::IProgramObject* po = state.CreateBakeProgram(BakeClass);
	if (po == nullptr)
		return false;

	const float quad[6 * 3] = {0.0f, 0.0f, 0.0f, float(Size), 0.0f, 0.0f,        float(Size), 0.0f, float(Size),
	                           0.0f, 0.0f, 0.0f, float(Size), 0.0f, float(Size), 0.0f,        0.0f, float(Size)};
	GLuint vao = 0;
	GLuint vbo = 0;
	GLuint fbo = 0;
	glGenVertexArrays(1, &vao);
	glGenBuffers(1, &vbo);
	glBindVertexArray(vao);
	glBindBuffer(GL_ARRAY_BUFFER, vbo);
	glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
	GLint previousFBO = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFBO);
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);

	glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glDisable(GL_CULL_FACE);
	glDisable(GL_ALPHA_TEST);
	glDepthMask(GL_FALSE);
	const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
	glDrawBuffers(2, buffers);

	state.BindBakeTextures();
	po->Enable();
	// Sized before the first texture is made, so that Release finds the names of a bake that
	// stopped halfway.
	squares.assign(size_t(n), SSquare{});
	numX = numSquaresX;
	bool complete = true;
	for (int y = 0; y < numSquaresY && complete; ++y) {
		for (int x = 0; x < numSquaresX; ++x) {
			// The parameter queries below read the texture bound on the active unit, so unit 0 has
			// to be active before the square's source is bound.
			glActiveTexture(GL_TEXTURE0);
			textures.BindSquareSource(x, y);
			// the copy filters as the square's own texture does
			GLfloat lodBias = 0.0f;
			GLfloat anisotropy = 0.0f;
			glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &lodBias);
			if (GL::ext.EXT_texture_filter_anisotropic)
				glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
			SSquare& sq = squares[size_t(y) * numSquaresX + x];
			// NewTexture binds what it makes. On unit 0 that would push out the source the program
			// is about to read.
			glActiveTexture(GL_TEXTURE0 + UnitBend);
			sq.diffuse = NewTexture(GL_RGBA8, GL_RGBA, lodBias, anisotropy);
			// The tilt only bends the light: read without anisotropy it loses little at a
			// grazing view, while a software renderer pays each anisotropic read in several
			// filtered reads per pixel, and the colour keeps the square's own filtering.
			sq.bend = NewTexture(GL_RG8, GL_RG, lodBias, 0.0f);
			glBindTexture(GL_TEXTURE_2D, 0);
			glActiveTexture(GL_TEXTURE0);
			po->SetUniform("texSquare", x, y);
			// Every level drawn for itself rather than filtered down from the first: a level's
			// pixel spans the ground a screen pixel spans where the drawing stages read that
			// level, so the square's own smaller levels and the splat maps' are read as the
			// per-pixel stages read them.
			for (int level = 0; (Size >> level) > 0 && complete; ++level) {
				glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sq.diffuse, level);
				glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, sq.bend, level);
				if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
					complete = false;
					break;
				}
				// The same quad fills each level because the viewport shrinks with it: 1024 pixels
				// a side at level 0, 256 at level 2, one at level 10.
				glViewport(0, 0, Size >> level, Size >> level);
				glDrawArrays(GL_TRIANGLES, 0, 6);
			}
		}
	}
	po->Disable();
	state.UnbindBakeTextures();
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFBO));
	glDeleteFramebuffers(1, &fbo);
	glPopAttrib();
	glBindVertexArray(0);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDeleteBuffers(1, &vbo);
	glDeleteVertexArrays(1, &vao);
	CShaderHandler::GetInstance()->ReleaseProgramObjects(BakeClass);

	// One incomplete framebuffer gives up the whole map: squares already drawn are freed too, so
	// baked and per-pixel squares are never mixed.
	if (!complete) {
		LOG_L(L_WARNING, "[QMFSplatBake] the splats stay per pixel: no framebuffer to draw them into");
		Release();
		return false;
	}
	LOG("[QMFSplatBake] the splats of %d squares baked", n);
	return true;
}

void CQMFSplatBake::Release()
{
	for (const SSquare& sq : squares) {
		if (sq.diffuse != 0)
			glDeleteTextures(1, &sq.diffuse);
		if (sq.bend != 0)
			glDeleteTextures(1, &sq.bend);
	}
	squares.clear();
	numX = 0;
}

// Squares lie row by row: with numX 2, square (1, 1) is entry 3. The test against numX is needed
// besides the one on the index, as (2, 0) would otherwise pick entry 2, which is square (0, 1). A
// square out of range leaves the bindings as they were.
void CQMFSplatBake::Bind(int x, int y, bool diffuseToo) const
{
	const size_t i = size_t(y) * size_t(numX) + size_t(x);
	if (x < 0 || y < 0 || x >= numX || i >= squares.size())
		return;
	glActiveTexture(GL_TEXTURE0 + UnitBend);
	glBindTexture(GL_TEXTURE_2D, squares[i].bend);
	glActiveTexture(GL_TEXTURE0);
	if (diffuseToo)
		glBindTexture(GL_TEXTURE_2D, squares[i].diffuse);
}

// Empties the tilt's unit alone; the texture on unit 0 stays bound, and unit 0 is left active.
void CQMFSplatBake::Unbind()
{
	glActiveTexture(GL_TEXTURE0 + UnitBend);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
}
