// The fixture of the GL layer's tests: a real context on Mesa's software
// renderer, the global rendering state over a fake window system (its binding
// limits read from the context), all released in order when the case ends.
// Test thread only.
#pragma once

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

/// InitStatic for the scope, with the limits the GL layer reads taken from the context.
class ScopedGlobalRendering {
public:
	ScopedGlobalRendering()
	{
		CGlobalRendering::InitStatic();
		if (GL::fn.GetIntegerv == nullptr)
			return;
		glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &globalRendering->glslMaxUniformBufferBindings);
		glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &globalRendering->glslMaxStorageBufferBindings);
		globalRendering->supportExplicitAttribLoc = GL::ext.ARB_explicit_attrib_location;
	}
	~ScopedGlobalRendering() { CGlobalRendering::KillStatic(); }
	ScopedGlobalRendering(const ScopedGlobalRendering&) = delete;
	ScopedGlobalRendering& operator=(const ScopedGlobalRendering&) = delete;
};

class RealGLTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context"; }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
};
