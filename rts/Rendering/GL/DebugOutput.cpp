/*
 * Connects the driver's debug messages to the log, labels groups of GL commands and drains the GL
 * error queue. ToggleGLDebugOutput registers the callback with a pointer to two static flags; each
 * message then arrives through DriverCallback and is filtered and logged according to those flags.
 * Debug groups are scoped objects that push a label when built and pop it when destroyed.
 */
#include "Rendering/GL/DebugOutput.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/Log/Level.h"
#include "System/Platform/CrashHandler.h"
#include "System/Threading/Threading.h"

#include <array>

namespace {
// Indexed by ToggleGLDebugOutput, so the order fixes what an index means, with 0 selecting every
// source. Its length must match the modulus used there, as with the two tables below.
constexpr GLenum msgSrceEnums[] = {
    GL_DONT_CARE,
    GL_DEBUG_SOURCE_API,
    GL_DEBUG_SOURCE_WINDOW_SYSTEM,
    GL_DEBUG_SOURCE_SHADER_COMPILER,
    GL_DEBUG_SOURCE_THIRD_PARTY,
    GL_DEBUG_SOURCE_APPLICATION,
    GL_DEBUG_SOURCE_OTHER,
};
constexpr GLenum msgTypeEnums[] = {
    GL_DONT_CARE,
    GL_DEBUG_TYPE_ERROR,
    GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR,
    GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
    GL_DEBUG_TYPE_PORTABILITY,
    GL_DEBUG_TYPE_PERFORMANCE,
    GL_DEBUG_TYPE_MARKER,
    GL_DEBUG_TYPE_PUSH_GROUP,
    GL_DEBUG_TYPE_POP_GROUP,
    GL_DEBUG_TYPE_OTHER,
};
constexpr GLenum msgSevrEnums[] = {
    GL_DONT_CARE,
    GL_DEBUG_SEVERITY_LOW,
    GL_DEBUG_SEVERITY_MEDIUM,
    GL_DEBUG_SEVERITY_HIGH,
};

/// Drivers repeat these buffer placement and usage notes (131169, and 131185 with
/// bit 4 set) for every buffer; they say nothing wrong.
constexpr GLuint BufferInfoId = 131169;
constexpr unsigned MaxLoggedErrors = 10000;

const char* SourceName(GLenum source)
{
	switch (source) {
	case GL_DONT_CARE:
		return "DONT_CARE";
	case GL_DEBUG_SOURCE_API:
		return "API";
	case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
		return "WINDOW_SYSTEM";
	case GL_DEBUG_SOURCE_SHADER_COMPILER:
		return "SHADER_COMPILER";
	case GL_DEBUG_SOURCE_THIRD_PARTY:
		return "THIRD_PARTY";
	case GL_DEBUG_SOURCE_APPLICATION:
		return "APPLICATION";
	case GL_DEBUG_SOURCE_OTHER:
		return "OTHER";
	default:
		return "UNKNOWN";
	}
}

const char* TypeName(GLenum type)
{
	switch (type) {
	case GL_DONT_CARE:
		return "DONT_CARE";
	case GL_DEBUG_TYPE_ERROR:
		return "ERROR";
	case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
		return "DEPRECATED";
	case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
		return "UNDEFINED";
	case GL_DEBUG_TYPE_PORTABILITY:
		return "PORTABILITY";
	case GL_DEBUG_TYPE_PERFORMANCE:
		return "PERFORMANCE";
	case GL_DEBUG_TYPE_OTHER:
		return "OTHER";
	case GL_DEBUG_TYPE_MARKER:
		return "MARKER";
	case GL_DEBUG_TYPE_PUSH_GROUP:
		return "PUSH_GROUP";
	case GL_DEBUG_TYPE_POP_GROUP:
		return "POP_GROUP";
	default:
		return "UNKNOWN";
	}
}

const char* SeverityName(GLenum severity)
{
	switch (severity) {
	case GL_DONT_CARE:
		return "DONT_CARE";
	case GL_DEBUG_SEVERITY_HIGH:
		return "HIGH";
	case GL_DEBUG_SEVERITY_MEDIUM:
		return "MEDIUM";
	case GL_DEBUG_SEVERITY_LOW:
		return "LOW";
	default:
		return "UNKNOWN";
	}
}

// Gives the driver a function with the calling convention it expects and hands everything on to
// the plain function.
void GLAPIENTRY DriverCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* userParam)
{
	glDebugMessageCallbackFunc(source, type, id, severity, length, message, userParam);
}
} // namespace

namespace GL {
// Gives a do-nothing group without KHR_debug, so callers can hold the result without checking for
// the extension.
std::unique_ptr<DebugGroup> DebugGroup::GetScoped(unsigned int id, const char* name)
{
	if (GL::ext.KHR_debug)
		return std::make_unique<DebugGroupImpl>(id, name);
	return std::make_unique<DebugGroupNoop>();
}

DebugGroupImpl::DebugGroupImpl(unsigned int id, const char* name)
{
	// A length of -1 tells GL that the name is null-terminated.
	glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, -1, name);
}

// GL keeps groups on a stack, so scopes have to end in the reverse order of their creation.
DebugGroupImpl::~DebugGroupImpl()
{
	glPopDebugGroup();
}
} // namespace GL

void glDebugMessageCallbackFunc(unsigned int source, unsigned int type, unsigned int id, unsigned int severity,
                                int /*length*/, const char* message, const void* userParam)
{
	// Clearing bit 4 folds 131185 onto 131169 (131185 - 16), so one comparison drops both ids.
	// Without the flags behind userParam nothing can be filtered, so such messages are dropped
	// too.
	if ((id & ~16u) == BufferInfoId || userParam == nullptr)
		return;
	const bool* options = static_cast<const bool*>(userParam);
	// The second flag lets group push and pop messages through; the first, tested below, adds a
	// stack trace to each logged message.
	if (!options[1] && (type == GL_DEBUG_TYPE_PUSH_GROUP || type == GL_DEBUG_TYPE_POP_GROUP))
		return;

	LOG_L(L_WARNING, "[OPENGL_DEBUG] id=%u source=%s type=%s severity=%s msg=\"%s\"", id, SourceName(source),
	      TypeName(type), SeverityName(severity), message);
	if (!options[0])
		return;
	CrashHandler::PrepareStacktrace(L_WARNING);
	CrashHandler::Stacktrace(Threading::GetCurrentThread(), "rendering", L_WARNING);
	CrashHandler::CleanupStacktrace(L_WARNING);
}

// glGetError hands out one error per call, so it is read until none is left. With verbose off the
// errors are discarded silently. The loop makes at most 10001 reads and logs at most 10000 of
// them.
void glClearErrors(const char* cls, const char* fn, bool verbose)
{
	const unsigned frame = globalRendering != nullptr ? globalRendering->drawFrame : 0;
	// The read after the last logged one is the bound: a driver that never runs
	// out of errors cannot hold the frame here.
	for (unsigned count = 0; count <= MaxLoggedErrors; count++) {
		const GLenum error = glGetError();
		if (error == GL_NO_ERROR)
			return;
		if (verbose && count < MaxLoggedErrors) {
			LOG_L(L_ERROR, "[GL::%s][%s::%s][frame=%u] count=%04d error=0x%x", "glClearErrors", cls, fn, frame,
			      static_cast<int>(count), error);
		}
	}
}

// Applies glDebug to the driver and saves it to the configuration. Returns false, changing
// nothing, when neither debug extension is present.
bool CGlobalRendering::ToggleGLDebugOutput(unsigned int msgSrceIdx, unsigned int msgTypeIdx,
                                           unsigned int msgSevrIdx) const
{
	if (!GL::ext.ARB_debug_output && !GL::ext.KHR_debug)
		return false;

	// Lives for the whole run: the driver keeps pointing at it.
	static std::array<bool, 2> glDebugOptions = {false, false};

	if (glDebug) {
		// Wraps any index into its table: source 8 becomes 1, the API source, and severity 5
		// becomes 1, low. The mask 3 works because the severity table has four entries.
		const GLenum source = msgSrceEnums[msgSrceIdx % 7];
		const GLenum type = msgTypeEnums[msgTypeIdx % 10];
		const GLenum severity = msgSevrEnums[msgSevrIdx & 3];
		// The flags are filled in before the callback is registered, since the driver may report
		// as soon as it is.
		glDebugOptions[0] = configHandler->Get<bool>("DebugGLStacktraces");
		glDebugOptions[1] = configHandler->Get<bool>("DebugGLReportGroups");

		// Synchronous output runs the callback inside the GL call that caused the message, on the
		// calling thread; the stack trace of the current thread depends on this to show the
		// origin.
		glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		glDebugMessageCallback(&DriverCallback, glDebugOptions.data());
		glDebugMessageControl(source, type, severity, 0, nullptr, GL_TRUE);
		LOG_L(L_NOTICE, "[GR::%s] OpenGL debug-message callback enabled (source=%s type=%s severity=%s)",
		      "ToggleGLDebugOutput", SourceName(source), TypeName(type), SeverityName(severity));
	} else {
		glDebugMessageCallback(nullptr, nullptr);
		glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
		LOG_L(L_NOTICE, "[GR::%s] OpenGL debug-message callback disabled", "ToggleGLDebugOutput");
	}
	configHandler->Set<bool>("DebugGL", glDebug);
	return true;
}
