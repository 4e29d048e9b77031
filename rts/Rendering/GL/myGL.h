// The engine's view of GL: the types and enumerants of the system's GL headers,
// and every gl* call redirected to the table that GL::LoadFunctions fills by
// name (no GL library is linked directly). Include this, never <GL/gl.h>.
// Beside it the free helpers the drawers, texture code and Lua share: texture
// storage and mipmaps, level parameters, image blits, immediate-mode batches,
// orthographic projections, the shared legacy vertex arrays and the loading of
// assembly programs. Calls are valid only on the thread that holds the context.
// Unsynced.
#pragma once

#include "Rendering/GL/GLFunctionTable.h"
#include "Rendering/GL/GLLoader.h"

#include "Rendering/GL/GLFunctionMacros.h"

#include <cstddef>

class CVertexArray;

/// Reads `count` integer values of a state into dest (glGetIntegerv, taken as
/// unsigned); states of at most 16 values.
void glGetAny(GLenum state, GLuint* dest, std::size_t count);

/// One level of one texture, as QuenorGetTexParams reads it.
struct TextureParameters {
	GLint internalFmt = 0;
	GLint sizeX = 0;
	GLint sizeY = 0;
	GLint sizeZ = 0;
	/// Bits per texel: the red, green, blue, alpha and depth sizes together.
	GLint bpp = 0;
	/// Channels of non-zero size; depth counts as one.
	GLint chNum = 0;
	GLint imageSize = 0;
	/// The client type suited to reading the level back.
	GLenum dataType = GL_UNSIGNED_BYTE;
	bool isDepth = false;
	bool isCompressed = false;
};

/// Storage for a mip chain of `levels` (below 1: the whole chain), immutable
/// where the driver has it; base and max level set to match.
void QuenorTexStorage2D(GLenum target, GLint levels, GLint internalFormat, GLsizei width, GLsizei height);
void QuenorTexStorage3D(GLenum target, GLint levels, GLint internalFormat, GLsizei width, GLsizei height,
                        GLsizei depth);
/// Uploads level 0 and generates the others (below 1 level: the whole chain).
void QuenorBuildMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data, GLint levels);
/// Reads one level of a texture; the active unit and the target's binding are kept.
void QuenorGetTexParams(GLenum target, GLuint texture, GLint level, TextureParameters& outParams);
/// Copies an image region between textures (the arguments of glCopyImageSubData):
/// directly when the formats match, else through two framebuffers; false when
/// neither way is open (a compressed destination, no blit or array support).
bool glTarnelBlitImages(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ,
                        GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ,
                        GLsizei width, GLsizei height, GLsizei depth);
/// glBegin for the engine's own immediate-mode drawing, flushing first where the
/// driver does not batch (unless the "noflush" switch is on).
void glBeginBatch(GLenum mode);
/// Deletes an assembly program; nothing for 0 or without assembly programs.
void glSafeDeleteProgram(GLuint program);
/// Black colour and depth, a 2D projection of (0, 1, 0, 1), alpha blending and texturing on.
void ClearScreen();
/// Multiplies the current matrix by a 2D orthographic projection whose depth lands in 0..1 (clip control on).
void __tarnel_gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
/// The same projection with depth in -1..1.
void __tarnel_gluOrtho2D_noCC(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
/// One of the two shared legacy vertex arrays, alternately, so a drawer may hold
/// one while asking for another.
CVertexArray* GetVertexArray();

/// Loads an assembly program from "shaders/" + fileName; 0 without the
/// extension or on a parse error or limit overrun (logged). Throws content_error
/// when the file does not exist. programType names it in messages ("vertex").
GLuint LoadProgram(GLenum target, const char* fileName, const char* programType);
GLuint LoadVertexProgram(const char* fileName);
GLuint LoadFragmentProgram(const char* fileName);
/// Whether the program loads and runs within native limits; leaves no program behind.
bool ProgramStringIsNative(GLenum target, const char* fileName);
