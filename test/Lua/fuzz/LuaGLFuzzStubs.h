// The recording stubs of every GL entry the Lua GL layer calls (../LuaGLStubs.h),
// for the GL fuzz programs. They are some two hundred template instances, which
// took most of each program's compile: they are compiled once, in
// LuaGLFuzzStubs.cpp, and every program links them. Fuzzer thread only.
#pragma once

class CGLRecorder;

/// Replaces the recorder's entries with the stubs of ../LuaGLStubs.h.
void StubLuaGLFuzzEntries(CGLRecorder& recorder);
