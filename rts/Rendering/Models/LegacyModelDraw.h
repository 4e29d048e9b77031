// The GL calls of the legacy (fixed-function) model drawing, as hooks that the
// renderer installs once it has a GL context. Without them, which is the state
// until the model geometry buffers exist, every legacy draw does nothing.
// Installed at start-up; called on the thread that owns the GL context.
#pragma once

struct CMatrix44f;

struct LegacyModelDraw {
	/// Pushes the GL matrix and multiplies it by m.
	void (*pushMultMatrix)(const CMatrix44f& m) = nullptr;
	void (*popMatrix)() = nullptr;
	/// Draws count indices of the global model index buffer from first.
	void (*drawElements)(unsigned primType, unsigned first, unsigned count) = nullptr;
	void (*bindLegacyAttribs)() = nullptr;
	void (*unbindLegacyAttribs)() = nullptr;
	void (*callList)(unsigned list) = nullptr;
};

extern LegacyModelDraw legacyModelDraw;

namespace S3DModelHelpers {
void BindLegacyAttrVBOs();
void UnbindLegacyAttrVBOs();
} // namespace S3DModelHelpers

namespace LegacyGL {
void PushMultMatrix(const CMatrix44f& m);
void PopMatrix();
void DrawElements(unsigned primType, unsigned first, unsigned count);
void CallList(unsigned list);
} // namespace LegacyGL
