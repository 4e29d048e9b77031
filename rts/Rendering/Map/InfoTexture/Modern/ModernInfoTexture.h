// The base of every drawable info texture: its framebuffer, an empty vertex
// array for attribute-less full-screen passes and the program the derived
// texture makes (owned by the shader handler). Owned by the info-texture
// handler. Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/GL/FBO.h"
#include "Rendering/GL/VBO.h"
#include "Rendering/Map/InfoTexture/InfoTexture.h"

namespace Shader {
class IProgramObject;
}
class IInfoTextureHandler;

class CModernInfoTexture : public CInfoTexture {
public:
	explicit CModernInfoTexture(std::string name);
	~CModernInfoTexture() override;

	virtual void Update() = 0;
	virtual bool IsUpdateNeeded() = 0;

protected:
	/// Attaches `texture` (level 0) as colour attachment 0; false when incomplete or unsupported.
	bool CreateFBO(const char* fboName);
	/// Rebuilds the mip chain of `texture` from level 0; the active unit's binding is kept.
	void RegenerateMipmaps();
	/// One attribute-less triangle over `texSize` through `shader` into the framebuffer.
	void RunFullScreenPass();
	/// Builds `shader` from the full-screen vertex stage and the fragment text; logs compile
	/// and validation errors under the program's name. setUniforms runs with the program
	/// enabled when it linked. Returns whether the program is valid.
	bool CreateFullScreenShader(const std::string& poClass, const std::string& poName, const char* fragmentText,
	                            void (*setUniforms)(Shader::IProgramObject* po));

	FBO fbo;
	VAO vao;
	Shader::IProgramObject* shader = nullptr;
};

namespace InfoTextureUpload {
/// Uploads a whole level-0 image with unpack alignment 1 into the bound texture: rows
/// of 8- and 16-bit texels are not padded to 4 bytes, whatever their width.
void Image(unsigned intFormatExternal, unsigned type, int width, int height, const void* data, int yOffset = 0);
} // namespace InfoTextureUpload
