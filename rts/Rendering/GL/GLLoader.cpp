#include "Rendering/GL/GLLoader.h"

#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "System/TarnelAssert.h"

#include <atomic>
#include <thread>

namespace GL {
FunctionTable fn;
ExtensionFlags ext;

namespace {
	SContextRecord contextRecord;
	// Written by whichever thread takes or gives up the context, read by any thread.
	std::atomic<std::thread::id> contextThread{};
} // namespace

SContextRecord& ContextRecord()
{
	TARNEL_ASSERT(IsContextThread());
	return contextRecord;
}

void ResetContextRecord()
{
	contextRecord = SContextRecord{};
	State::ForgetAll();
}

void LoadFunctions(const ProcResolver& resolve)
{
	FillFunctionTable(fn, resolve);
	ext = ExtensionFlags{};
	ResetContextRecord();
	if (fn.GetIntegerv == nullptr)
		return;

	GLint major = 0;
	GLint minor = 0;
	glGetIntegerv(GL_MAJOR_VERSION, &major);
	glGetIntegerv(GL_MINOR_VERSION, &minor);
	SetVersionFlags(ext, major, minor);

	// Contexts of 3.0 and later list their extensions by index; the engine
	// needs at least 3.0, so the old space-separated string is never read.
	if (fn.GetStringi == nullptr)
		return;
	GLint count = 0;
	glGetIntegerv(GL_NUM_EXTENSIONS, &count);
	for (GLint i = 0; i < count; i++) {
		const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
		if (name == nullptr)
			continue;
		if (bool* flag = FindExtensionFlag(ext, reinterpret_cast<const char*>(name)))
			*flag = true;
	}
}

void UnloadFunctions()
{
	fn = FunctionTable{};
	ext = ExtensionFlags{};
	ResetContextRecord();
}

void SetContextThread(bool current)
{
	contextThread.store(current ? std::this_thread::get_id() : std::thread::id{});
}

bool IsContextThread()
{
	const std::thread::id holder = contextThread.load();
	return holder == std::thread::id{} || holder == std::this_thread::get_id();
}
} // namespace GL
