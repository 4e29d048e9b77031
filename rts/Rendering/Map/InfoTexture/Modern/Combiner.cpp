/*
 * Keeps the overlay picture in a power-of-two texture and paints it with a program loaded from a
 * Lua definition. SwitchMode picks the definition, optionally clears the old picture and records
 * whether loading worked; Update then draws one quad over the map's part. While a definition
 * loads, a temporary name parser turns info texture names into bindings that ask the handler at
 * draw time. Each change of the picture ends with new mipmaps, because the minification filter
 * reads them.
 */
#include "Rendering/Map/InfoTexture/Modern/Combiner.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"

#include <memory>

CONFIG(bool, HighResInfoTexture).deprecated(true).defaultValue(true);

namespace {
constexpr const char* ProgramClass = "[CInfoTextureCombiner]";
constexpr const char* ProgramName = "CInfoTextureCombiner";
const float4 Grey(0.5f, 0.5f, 0.5f, 1.0f);

struct SBuiltInMode {
	const char* name;
	const char* file;
	bool clear;
	float4 clearColor;
};
const SBuiltInMode BuiltInModes[] = {
    {"los", "shaders/GLSL/infoLOS.lua", true, float4(0.5f, 0.5f, 0.5f, 1.0f)},
    {"metal", "shaders/GLSL/infoMetal.lua", true, float4(0.0f, 0.0f, 0.0f, 1.0f)},
    {"height", "shaders/GLSL/infoHeight.lua", false, float4()},
    {"path", "shaders/GLSL/infoPath.lua", false, float4()},
};

const SBuiltInMode* FindBuiltIn(const std::string& mode)
{
	const uint32_t hash = CInfoTextureCombiner::HashMode(mode);
	for (const SBuiltInMode& m : BuiltInModes) {
		// the hash picks the entry quickly; the name itself decides, so that a colliding
		// file name is loaded as the file it names
		if (CInfoTextureCombiner::HashMode(m.name) == hash && mode == m.name)
			return &m;
	}
	return nullptr;
}

/// An info texture a definition names, asked for its GL name at every bind: a texture
/// that notices being shown (the path view) counts the combiner as a viewer.
class CInfoTextureBinding : public ILuaMatTexture {
public:
	// An empty name stands for the handler's current info texture. The handler is kept as a bare
	// pointer and must outlive the binding.
	CInfoTextureBinding(IInfoTextureHandler* handler, std::string name) : handler(handler), name(std::move(name)) {}
	void Bind() const override
	{
		const unsigned id =
		    name.empty() ? handler->GetCurrentInfoTexture() : handler->GetInfoTexture(name)->GetTexture();
		glBindTexture(GL_TEXTURE_2D, id);
	}
	void Unbind() const override { glBindTexture(GL_TEXTURE_2D, 0); }

private:
	IInfoTextureHandler* handler;
	std::string name;
};

// The parser hook is a plain function without a context argument, so these two carry the lookup
// and the previous parser. They are set only during LoadDefinition.
IInfoTextureHandler* loadingLookup = nullptr;
Shader::TextureNameParser outerParser = nullptr;

/// "$info" / "$extra" alone, or followed by ":" or "_" and a registered name (split at the
/// last separator); anything else goes to the parser installed before the load.
std::unique_ptr<ILuaMatTexture> ParseInfoTextureName(const std::string& texName)
{
	if (loadingLookup != nullptr) {
		if (texName == "$info" || texName == "$extra")
			return std::make_unique<CInfoTextureBinding>(loadingLookup, std::string());
		const std::size_t sep = texName.find_last_of(":_");
		if (sep != std::string::npos) {
			const std::string prefix = texName.substr(0, sep);
			const std::string rest = texName.substr(sep + 1);
			// "$info:los" splits into "$info" and "los". An unregistered name falls through to the
			// outer parser instead of binding the dummy texture.
			if ((prefix == "$info" || prefix == "$extra") && loadingLookup->HasMode(rest))
				return std::make_unique<CInfoTextureBinding>(loadingLookup, rest);
		}
	}
	return (outerParser != nullptr) ? outerParser(texName) : nullptr;
}
} // namespace

// Starts at 5381 and wraps modulo 2^32; "a" gives 5381 * 33 + 97 = 177670. The cast to uint8_t
// keeps the result independent of whether char is signed.
uint32_t CInfoTextureCombiner::HashMode(const std::string& name)
{
	uint32_t h = 5381;
	for (const char c : name)
		h = h * 33 + static_cast<uint8_t>(c);
	return h;
}

// Maps the used share of the texture from 0..1 to -1..1: 640 squares in a 1024 texture give 2 *
// 0.625 - 1 = 0.25, and a map that fills the texture gives 1.
float2 CInfoTextureCombiner::QuadCorner()
{
	return {2.0f * float(mapDims.mapx) / float(mapDims.pwr2mapx) - 1.0f,
	        2.0f * float(mapDims.mapy) / float(mapDims.pwr2mapy) - 1.0f};
}

CInfoTextureCombiner::CInfoTextureCombiner() : CModernInfoTexture("info")
{
	texSize = int2(mapDims.pwr2mapx, mapDims.pwr2mapy);
	GL::TextureCreationParams params;
	params.minFilter = GL_LINEAR_MIPMAP_NEAREST;
	params.magFilter = GL_LINEAR;
	params.wrapModes = std::array<std::uint32_t, 3>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
	texture.emplace(texSize.x, texSize.y, GL_RGB10_A2, params);
	if (FBO::IsSupported()) {
		fbo.Bind();
		fbo.AttachTexture(texture->GetId(), GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, 0);
		if (fbo.CheckStatus("CInfoTextureCombiner")) {
			// New texture storage has undefined contents, so it starts grey, including the alpha
			// that Update never writes.
			glClearColor(Grey.x, Grey.y, Grey.z, Grey.w);
			glClear(GL_COLOR_BUFFER_BIT);
		}
		FBO::Unbind();
		RegenerateMipmaps();
	}
	shader = CShaderHandler::GetInstance()->CreateProgramObject(ProgramClass, ProgramName);
	if (!fbo.IsValid())
		throw opengl_error("");
}

CInfoTextureCombiner::~CInfoTextureCombiner()
{
	CShaderHandler::GetInstance()->ReleaseProgramObject(ProgramClass, ProgramName);
}

void CInfoTextureCombiner::Clear(const float4& color)
{
	fbo.Bind();
	if (fbo.IsValid()) {
		glClearColor(color.x, color.y, color.z, color.w);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	FBO::Unbind();
	RegenerateMipmaps();
}

// Releases the old program first, so a failed load does not leave the previous mode's definition
// in use. Returns whether the new one loaded.
bool CInfoTextureCombiner::LoadDefinition(const std::string& file)
{
	shader->Release();
	loadingLookup = lookup;
	// The previous parser must be fetched before ours is installed; otherwise unknown names would
	// make ParseInfoTextureName call itself endlessly.
	outerParser = Shader::GetTextureNameParser();
	Shader::SetTextureNameParser(&ParseInfoTextureName);
	const bool loaded = shader->LoadFromLua(file);
	Shader::SetTextureNameParser(outerParser);
	loadingLookup = nullptr;
	outerParser = nullptr;
	return loaded;
}

bool CInfoTextureCombiner::CreateShader(const std::string& file, bool clear, const float4& clearColor)
{
	// Clearing comes before loading, so the picture is wiped even when the file is empty or fails
	// to load.
	if (clear)
		Clear(clearColor);
	if (file.empty())
		return false;
	return LoadDefinition(file);
}

// An empty mode clears to grey and disables the combiner. A built-in name selects its file, and
// any other string is itself taken as a definition file. A failed load also ends disabled with an
// empty mode name, so GetMode never reports a mode that is not loaded.
void CInfoTextureCombiner::SwitchMode(const std::string& mode)
{
	bool loaded = false;
	if (mode.empty()) {
		CreateShader("", true, Grey);
	} else if (const SBuiltInMode* builtIn = FindBuiltIn(mode); builtIn != nullptr) {
		// Modes without a clear colour are blended over whatever the previous mode left.
		loaded =
		    builtIn->clear ? CreateShader(builtIn->file, true, builtIn->clearColor) : LoadDefinition(builtIn->file);
	} else {
		loaded = LoadDefinition(mode);
	}
	disabled = !loaded;
	curMode = loaded ? mode : std::string();
}

void CInfoTextureCombiner::Update()
{
	// alpha stays as it was: the modes paint colour only, blended over the last picture
	auto state = GL::SubState(GL::Blending(true), GL::ColorMask(true, true, true, false));
	fbo.Bind();
	glViewport(0, 0, texSize.x, texSize.y);
	shader->BindTextures();
	shader->Enable();
	// Uniforms go to the program in use, so this has to follow Enable.
	shader->SetUniform("time", gu->gameTime);
	const float2 corner = QuadCorner();
	// Texture coordinates run 0 to 1 over the map's part only, so the mode's program sees the
	// whole map while the padding beyond the corner stays untouched.
	glBeginBatch(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(-1.0f, -1.0f);
	glTexCoord2f(0.0f, 1.0f);
	glVertex2f(-1.0f, corner.y);
	glTexCoord2f(1.0f, 1.0f);
	glVertex2f(corner.x, corner.y);
	glTexCoord2f(1.0f, 0.0f);
	glVertex2f(corner.x, -1.0f);
	glEnd();
	shader->Disable();
	shader->UnbindTextures();
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	FBO::Unbind();
	state.pop();
	RegenerateMipmaps();
}
