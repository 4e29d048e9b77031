// The loading of assembly vertex and fragment programs (declared in myGL.h):
// from a file of the virtual file system to a driver program, with the parse
// error's position and the resource limits it overran in the log.
#include "Rendering/GL/DebugOutput.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace {
// Queries whichever program is bound to the fragment target, so it has to run before that program
// is deleted.
GLint FragmentProgramValue(GLenum name)
{
	GLint value = 0;
	glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, name, &value);
	return value;
}

/// Logs each limit the program overran.
void LogLimitOverruns(const char* fileName)
{
	struct SLimit {
		const char* format;
		GLenum value;
		GLenum max;
	};
	// Pairs each count with its maximum. The formats share one argument order (caller, file,
	// count, maximum), as the loop below passes the same arguments to each.
	constexpr SLimit limits[] = {
	    {"[%s] too many ALU instructions in %s (%d, max. %d)\n", GL_PROGRAM_ALU_INSTRUCTIONS_ARB,
	     GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB},
	    {"[%s] too many texture instructions in %s (%d, max. %d)\n", GL_PROGRAM_TEX_INSTRUCTIONS_ARB,
	     GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB},
	    {"[%s] too many texture indirections in %s (%d, max. %d)\n", GL_PROGRAM_TEX_INDIRECTIONS_ARB,
	     GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB},
	    {"[%s] too many native texture indirections in %s (%d, max. %d)\n", GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB,
	     GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB},
	    {"[%s] too many native ALU instructions in %s (%d, max. %d)\n", GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB,
	     GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB},
	};
	for (const SLimit& l : limits) {
		const GLint value = FragmentProgramValue(l.value);
		const GLint max = FragmentProgramValue(l.max);
		if (value > max)
			LOG_L(L_ERROR, l.format, "CheckParseErrors", fileName, value, max);
	}
}
} // namespace

// Returns 0 when an extension is lacking, the text does not parse or the program exceeds native
// limits, and throws content_error when the file is missing. On success the program stays bound to
// target and the caller owns it.
GLuint LoadProgram(GLenum target, const char* fileName, const char* programType)
{
	if (!GL::ext.ARB_vertex_program)
		return 0;
	if (target == GL_FRAGMENT_PROGRAM_ARB && !GL::ext.ARB_fragment_program)
		return 0;

	std::string text;
	{
		CFileHandler file(std::string("shaders/") + fileName, "rMmeb");
		if (!file.FileExists())
			throw content_error(
			    fmt::format("[myGL::LoadProgram] Cannot find {}-program file '{}'", programType, fileName));
		file.LoadStringData(text);
	}
	// The terminator lets the error log read the text as a C string, and length leaves it out: 100
	// bytes without a terminator become 101 with length 100.
	if (text.empty() || text.back() != '\0')
		text.push_back('\0');
	const auto length = static_cast<GLint>(text.size() - 1);

	GLuint program = 0;
	glGenProgramsARB(1, &program);
	glBindProgramARB(target, program);
	glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, text.data());

	GLint errorPos = -1;
	GLint isNative = 0;
	glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPos);
	glGetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &isNative);

	// GL reports position -1 when the program string was accepted.
	if (errorPos != -1) {
		const auto* error = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
		// The driver's position is not trusted to lie inside the text.
		const GLint near = std::clamp(errorPos, 0, length);
		LOG_L(L_ERROR,
		      "[%s] shader compilation error at index %d (near \"%.30s\") when loading %s-program file %s:\n%s",
		      "CheckParseErrors", errorPos, text.c_str() + near,
		      target == GL_VERTEX_PROGRAM_ARB ? "vertex" : "fragment", fileName, error != nullptr ? error : "(null)");
		// A program that will never be used must not stay behind.
		glSafeDeleteProgram(program);
		return 0;
	}
	// A program over the native limits may still load but run in software, so it is refused like a
	// broken one.
	if (isNative != 0)
		return program;
	// The limits are read from the bound program, hence before the delete.
	LogLimitOverruns(fileName);
	glSafeDeleteProgram(program);
	return 0;
}

GLuint LoadVertexProgram(const char* fileName)
{
	return LoadProgram(GL_VERTEX_PROGRAM_ARB, fileName, "vertex");
}

GLuint LoadFragmentProgram(const char* fileName)
{
	return LoadProgram(GL_FRAGMENT_PROGRAM_ARB, fileName, "fragment");
}

// Tests by really loading the program and throwing it away. A false result covers a lacking
// extension and a parse error as well as exceeded limits; a missing file still throws.
bool ProgramStringIsNative(GLenum target, const char* fileName)
{
	// Drains errors left by earlier calls so that they are not taken for this program's.
	glClearErrors("GL", "ProgramStringIsNative", globalRendering != nullptr && globalRendering->glDebugErrors);
	const GLuint program = LoadProgram(target, fileName, target == GL_VERTEX_PROGRAM_ARB ? "vertex" : "fragment");
	if (program == 0)
		return false;
	glSafeDeleteProgram(program);
	return true;
}
