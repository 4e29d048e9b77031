// The GL table entries the `gl` functions call, replaced by recording stubs that
// answer without a context, for the tests and the fuzz program of the Lua GL layer.
// Test thread only.
#pragma once

#include "Rendering/GLRecorder.h"

// Hands out n fresh names and never 0, which GL keeps for "no object". The counter is shared by
// textures, queries, framebuffers and renderbuffers and is not reset between recorders: a first
// call for three names gives 1, 2, 3 and the next for two gives 4, 5. Tests should therefore
// compare names with each other and not expect fixed numbers. An n of 0 writes nothing.
inline void FakeNames(GLsizei n, GLuint* out)
{
	static GLuint next = 0;
	for (GLsizei i = 0; i < n; ++i)
		out[i] = ++next;
}

/// Every GL entry the Lua GL layer calls answers without GL and is logged.
inline void StubLuaGLEntries(CGLRecorder& r)
{
// Takes the entry's name and, where callers look at the result, the value to return. The macro
// exists for this function only and is undefined at its end.
#define S(...) GL_STUB(r, __VA_ARGS__)
	S(ActiveTexture);
	S(AlphaFunc);
	S(Begin);
	S(BlendEquation);
	S(BlendEquationSeparate);
	S(BlendFunc);
	S(BlendFuncSeparate);
	S(CallList);
	S(Clear);
	S(ClearAccum);
	S(ClearColor);
	S(ClearDepth);
	S(ClearStencil);
	S(ClipPlane);
	S(Color4f);
	S(Color4fv);
	S(ColorMask);
	S(CullFace);
	S(DeleteLists);
	S(DeleteQueries);
	S(DepthFunc);
	S(DepthMask);
	S(Disable);
	S(DispatchCompute);
	S(EdgeFlag);
	S(Enable);
	S(End);
	S(EndList);
	S(Finish);
	S(Flush);
	S(FogCoordf);
	S(Frustum);
	// Display list 0 would mean that glGenLists failed, so a usable number is returned.
	S(GenLists, GLuint(1));
	S(GetBooleanv);
	S(GetFloatv);
	S(GetIntegerv);
	S(GetIntegeri_v);
	S(GetString);
	S(IsEnabled);
	S(LightModeli);
	S(Lightf);
	S(Lightfv);
	S(LineStipple);
	S(LineWidth);
	S(LoadIdentity);
	S(LoadMatrixf);
	S(LogicOp);
	S(Materialf);
	S(Materialfv);
	S(MatrixMode);
	S(MemoryBarrier);
	S(MultMatrixf);
	S(MultiTexCoord1f);
	S(MultiTexCoord2f);
	S(MultiTexCoord3f);
	S(MultiTexCoord4f);
	S(NewList);
	S(Normal3f);
	S(Normal3fv);
	S(Ortho);
	S(PointParameterf);
	S(PointParameterfv);
	S(PointParameteri);
	S(PointSize);
	S(PolygonMode);
	S(PolygonOffset);
	S(PopAttrib);
	S(PopMatrix);
	S(PushAttrib);
	S(PushMatrix);
	S(Rectf);
	S(Rotatef);
	S(Scalef);
	S(Scissor);
	S(SecondaryColor3f);
	S(ShadeModel);
	S(StencilFunc);
	S(StencilFuncSeparate);
	S(StencilMask);
	S(StencilMaskSeparate);
	S(StencilOp);
	S(StencilOpSeparate);
	S(TexCoord1f);
	S(TexCoord2f);
	S(TexCoord3f);
	S(TexCoord4f);
	S(TexCoord4fv);
	S(TexEnvf);
	S(TexEnvfv);
	S(TexEnvi);
	S(TexGenf);
	S(TexGenfv);
	S(Translatef);
	S(UseProgram);
	S(Vertex2f);
	S(Vertex3f);
	S(Vertex4f);
	S(Viewport);
	S(BeginQuery);
	S(BindFramebufferEXT);
	S(BindImageTexture);
	S(BindRenderbufferEXT);
	S(BindTexture);
	S(CopyTexSubImage2D);
	S(DeleteFramebuffersEXT);
	S(DeleteRenderbuffersEXT);
	S(DeleteTextures);
	S(EndQuery);
	S(FramebufferRenderbufferEXT);
	S(FramebufferTexture);
	S(FramebufferTexture1DEXT);
	S(FramebufferTexture2DEXT);
	S(GenerateMipmapEXT);
	S(GetError);
	S(GetQueryObjectuiv);
	S(GetTexImage);
	S(IsRenderbufferEXT);
	S(ObjectLabel);
	S(PopDebugGroup);
	S(PushDebugGroup);
	S(ReadBuffer);
	S(ReadPixels);
	S(RenderbufferStorageEXT);
	S(RenderbufferStorageMultisampleEXT);
	S(TexImage1D);
	S(TexImage2D);
	S(TexImage2DMultisample);
	S(TexImage3D);
	S(TexParameterf);
	S(TexParameteri);
	// Framebuffers and shader programs
	S(BlitFramebufferEXT);
	// Reports the framebuffer as complete; the EXT entry is a separate one and gets the same
	// answer at the end of the function.
	S(CheckFramebufferStatus, GLenum(GL_FRAMEBUFFER_COMPLETE));
	S(ClearBufferfv);
	S(ClearBufferiv);
	S(ClearBufferuiv);
	S(DrawBuffer);
	S(DrawBuffersARB);
	S(GetFramebufferAttachmentParameteriv);
	S(AttachShader);
	S(CompileShader);
	// Not 0, which would mean a failed creation. Programs and shaders all get the name 1, so
	// unlike the generated names further down they cannot be told apart by number.
	S(CreateProgram, GLuint(1));
	S(CreateShader, GLuint(1));
	S(DeleteProgram);
	S(DeleteShader);
	S(DetachShader);
	S(GetActiveUniform);
	S(GetProgramInfoLog);
	S(GetProgramiv);
	S(GetShaderInfoLog);
	S(GetShaderiv);
	// GL's own answer for a subroutine that does not exist.
	S(GetSubroutineIndex, GLuint(GL_INVALID_INDEX));
	// In GL, -1 means that the program has no such active uniform, and setting a uniform at -1 is
	// silently ignored. A 0 would be a valid location.
	S(GetUniformLocation, GLint(-1));
	S(LinkProgram);
	S(PatchParameterfv);
	S(PatchParameteri);
	S(ProgramParameteriEXT);
	S(ShaderSource);
	S(Uniform1f);
	S(Uniform1fv);
	S(Uniform1i);
	S(Uniform1iv);
	S(Uniform2f);
	S(Uniform2i);
	S(Uniform3f);
	S(Uniform3i);
	S(Uniform4f);
	S(Uniform4i);
	S(UniformMatrix2fv);
	S(UniformMatrix3fv);
	S(UniformMatrix4fv);
	S(UniformSubroutinesuiv);
	S(ValidateProgram);
	// Names count up from 1, so created objects are told apart; framebuffers are complete.
	GL_FAKE(r, GenTextures, [](GLsizei n, GLuint* out) { FakeNames(n, out); });
	// These entries return their names through a pointer, so a fixed return value is not enough
	// and a function has to fill the array.
	GL_FAKE(r, GenQueries, [](GLsizei n, GLuint* out) { FakeNames(n, out); });
	GL_FAKE(r, GenFramebuffersEXT, [](GLsizei n, GLuint* out) { FakeNames(n, out); });
	GL_FAKE(r, GenRenderbuffersEXT, [](GLsizei n, GLuint* out) { FakeNames(n, out); });
	S(CheckFramebufferStatusEXT, GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
#undef S
}
