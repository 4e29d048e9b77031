/*
 * Turns an image into a cube map and draws it as a cube that stays centred on the camera. The path
 * constructor loads the bitmap and hands its texture to Init, which either adopts it as a cube map
 * or has ConvertToCube render a flat panorama into the six faces, and then builds the shader that
 * Draw uses. Draw does nothing while `valid` is false. `ownTexture` records whether the destructor
 * deletes the texture, and one given through SetLuaTexture replaces the picture without being
 * owned.
 */
#include "Rendering/Env/SkyBox.h"

#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/Matrix44f.h"

LOG_REGISTER_SECTION_GLOBAL("SkyBox")

namespace {
constexpr const char* SkyBoxClass = "[SkyBox]";

Shader::IProgramObject* MakeCubeProgram(const char* name, const char* fragment)
{
	Shader::IProgramObject* po = CShaderHandler::GetInstance()->CreateProgramObject(SkyBoxClass, name);
	po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/CubeMapVS.glsl", "", GL_VERTEX_SHADER));
	po->AttachShaderObject(CShaderHandler::CreateShaderObject(fragment, "", GL_FRAGMENT_SHADER));
	po->Link();
	return po;
}

GLuint MakeEmptyCube(std::uint32_t size, bool mipmaps)
{
	GLuint cube = 0;
	glGenTextures(1, &cube);
	glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
	// Only level 0 is allocated below. A mipmapped cube therefore stays incomplete until
	// ConvertToCube generates the other levels, and without mipmaps the filter must not ask for
	// them.
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
	for (GLenum face = 0; face < 6; ++face)
		glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_RGBA,
		             GL_UNSIGNED_BYTE, nullptr);
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	return cube;
}
} // namespace

CSkyBox::CSkyBox() = default;

CSkyBox::CSkyBox(const std::string& path)
{
	CBitmap bitmap;
	const bool loaded = bitmap.Load(path, 1.0f, 4, GL_UNSIGNED_BYTE, false);
	if (!loaded || (bitmap.texTarget != GL_TEXTURE_2D && bitmap.texTarget != GL_TEXTURE_CUBE_MAP)) {
		LOG_SL("SkyBox", L_WARNING, "could not load skybox texture from file %s", path.c_str());
		// an unreadable image ends in the null sky rather than a sky of whatever the bitmap held
		valid = false;
		imageMissing = true;
		return;
	}
	GL::TextureCreationParams tcp;
	tcp.linearMipMapFilter = true;
	tcp.linearTextureFilter = true;
	tcp.wrapRepeat = true;
	const std::uint32_t made = bitmap.CreateTexture(tcp);
	const bool convert = (bitmap.texTarget == GL_TEXTURE_2D);
	Init(made, std::uint32_t(bitmap.width), std::uint32_t(bitmap.height), convert);
	// Init marks an adopted cube map as the caller's. Here the caller is this constructor, which
	// made the texture, so it takes the ownership itself. After a conversion texID names the new
	// cube instead, which Init has already marked as owned.
	if (texID == made) {
		ownTexture = (made != 0);
	} else if (!valid && made != 0 && convert) {
		// the conversion failed and left the panorama behind
		glDeleteTextures(1, &made);
	}
}

CSkyBox::~CSkyBox()
{
	if (skyShader != nullptr)
		CShaderHandler::GetInstance()->ReleaseProgramObject(SkyBoxClass, "SkyBox");
	if (ownTexture && texID != 0)
		glDeleteTextures(1, &texID);
	cubeVAO.Delete();
}

void CSkyBox::Init(std::uint32_t srcTexID, std::uint32_t xsize, std::uint32_t ysize, bool convertToCube)
{
	skyShader = nullptr;
	if (srcTexID == 0)
		return;
	if (!convertToCube) {
		texID = srcTexID;
		sizeX = xsize;
		sizeY = ysize;
		ownTexture = false;
		valid = true;
	} else {
		// The panorama's height becomes the edge of each square face: a 4096 x 2048 image gives
		// six faces of 2048 x 2048.
		const std::uint32_t cube = ConvertToCube(srcTexID, ysize);
		if (cube == 0)
			return;
		// On success the panorama is deleted and the cube takes its place. When the conversion
		// returns 0, the source texture is left as it was.
		glDeleteTextures(1, &srcTexID);
		texID = cube;
		sizeX = ysize;
		sizeY = ysize;
		ownTexture = true;
	}
	glBindTexture(GL_TEXTURE_CUBE_MAP, GetTextureID());
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

	cubeVAO.Generate();
	skyShader = MakeCubeProgram("SkyBox", "GLSL/CubeMapFS.glsl");
	skyShader->Enable();
	skyShader->SetUniform("uvFlip", 1.0f, -1.0f, 1.0f);
	skyShader->SetUniform("skybox", 0);
	skyShader->Disable();
	valid = valid && skyShader->Validate();

	if (globalRendering != nullptr)
		globalRendering->drawFog = (fogStart <= 0.99f);
}

std::uint32_t CSkyBox::ConvertToCube(std::uint32_t srcTexID, std::uint32_t faceSize)
{
	const bool mipmaps = configHandler->Get<bool>("CubeTexGenerateMipMaps");
	GLuint cube = MakeEmptyCube(faceSize, mipmaps);
	FBO fbo;
	fbo.Init(false);
	if (!fbo.IsValid()) {
		glDeleteTextures(1, &cube);
		return 0;
	}
	fbo.Bind();
	Shader::IProgramObject* converter = MakeCubeProgram("EquiRectConverter", "GLSL/EquiRectConverterFS.glsl");
	converter->Enable();
	converter->SetUniform("tex", 0);
	converter->SetUniform("uvFlip", 1.0f, 1.0f, 1.0f);
	converter->Disable();
	if (!converter->Validate()) {
		fbo.DetachAll();
		FBO::Unbind();
		glDeleteTextures(1, &cube);
		CShaderHandler::GetInstance()->ReleaseProgramObject(SkyBoxClass, "EquiRectConverter");
		fbo.Kill();
		return 0;
	}

	valid = true;
	// The attribute push below saves the enable flags but not the viewport rectangle, so that one
	// is saved and restored by hand.
	GLint viewport[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	glPushAttrib(GL_ENABLE_BIT);
	glViewport(0, 0, GLsizei(faceSize), GLsizei(faceSize));
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	VAO tempVAO;
	tempVAO.Generate();
	tempVAO.Bind();
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, srcTexID);
	converter->Enable();
	for (GLenum face = 0; face < 6 && valid; ++face) {
		fbo.AttachTexture(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_COLOR_ATTACHMENT0);
		valid = valid && fbo.CheckStatus("SKYBOX-EQUIRECT-CONVERT");
		if (!valid)
			break;
		// The eye sits at the origin and looks along the face's axis. The projection stays the
		// identity loaded above, so this matrix alone tells the faces apart.
		const CMatrix44f view = CMatrix44f::LookAtView(float3(), viewMatParams[face].target, viewMatParams[face].up);
		glLoadMatrixf(view.m);
		glDrawBuffer(GL_COLOR_ATTACHMENT0);
		// Face n uses vertices 6n to 6n + 5, so face 2 draws 12 to 17. The vertex order,
		// viewMatParams and the GL face enumerators have to agree.
		glDrawArrays(GL_TRIANGLES, GLint(6 * face), 6);
	}
	converter->Disable();
	tempVAO.Unbind();
	glBindTexture(GL_TEXTURE_2D, 0);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	glPopAttrib();
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	FBO::Unbind();

	if (!valid) {
		glDeleteTextures(1, &cube);
		tempVAO.Delete();
		fbo.Kill();
		return 0;
	}
	// Comes after the last face, because the smaller levels are computed from the finished level
	// 0.
	if (mipmaps) {
		glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
		glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
		glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	}
	tempVAO.Delete();
	fbo.Kill();
	return cube;
}

void CSkyBox::Draw()
{
	if (globalRendering == nullptr || !globalRendering->drawSky || !valid)
		return;
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_BLEND);
	// LEQUAL also accepts fragments whose depth equals the stored one, such as a depth buffer
	// cleared to the far plane.
	glDepthFunc(GL_LEQUAL);

	const std::optional<STerrainView> cam = ActiveTerrainView();
	CMatrix44f view = cam.has_value() ? cam->viewMatrix : CMatrix44f();
	// Without the translation the camera can turn inside the cube but never move towards one of
	// its sides.
	view.SetPos(float3());
	CMatrix44f rotation;
	rotation.Rotate(skyAxisAngle.w, float3(skyAxisAngle.x, skyAxisAngle.y, skyAxisAngle.z));
	// The sky's own rotation acts on the cube first, the camera's orientation after it.
	const CMatrix44f modelView = view * rotation;
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadMatrixf(modelView.m);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(cam.has_value() ? cam->projectionMatrix.m : CMatrix44f().m);

	glEnable(GL_TEXTURE_CUBE_MAP);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_CUBE_MAP, GetTextureID());
	cubeVAO.Bind();
	skyShader->Enable();
	const float4 plane = SkyPlaneColor();
	skyShader->SetUniform("planeColor", plane.x, plane.y, plane.z, plane.w);
	glDrawArrays(GL_TRIANGLES, 0, 36);
	skyShader->Disable();
	cubeVAO.Unbind();
	glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
	glDisable(GL_TEXTURE_CUBE_MAP);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();

	if (sky != nullptr)
		sky->SetupFog();
}

void CSkyBox::SetLuaTexture(const MapTextureData& td)
{
	// Takes effect at the next Draw, since GetTextureID prefers this name. GetSizeX and GetSizeY
	// go on reporting the sky box's own texture.
	luaTexID = td.id;
	luaSizeX = std::uint32_t(td.size.x);
	luaSizeY = std::uint32_t(td.size.y);
}
