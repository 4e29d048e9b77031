/*
 * Hands the recorder on to StubLuaGLEntries, whose templates are instantiated here.
 */
#include "LuaGLFuzzStubs.h"

#include "../LuaGLStubs.h"

void StubLuaGLFuzzEntries(CGLRecorder& recorder)
{
	StubLuaGLEntries(recorder);
}
