// The terrain render states: which program draws the terrain surface in a pass
// and the GL state around the mesh drawer's draw call. The standard state
// builds its programs from the engine's terrain shaders with per-map flags, the
// Lua state wraps programs Lua made, and the no-op state draws nothing. Owned
// by the QMF ground drawer, which calls Kill before deleting one. Main (GL)
// thread only.
#pragma once

#include "Rendering/Map/BaseGroundDrawer.h"
#include "System/type2.h"

#include <array>
#include <string>

class CQMFGroundDrawer;
class CQMFMapGL;
namespace Shader {
class IProgramObject;
}

class IQMFRenderState {
public:
	/// A new state owned by the caller: the no-op one when noop is set (it wins). The map's
	/// textures (null for none) must outlive the state.
	static IQMFRenderState* GetInstance(bool luaShaders, bool noop, const CQMFMapGL* textures);

	virtual ~IQMFRenderState() = default;
	virtual bool Init(const CQMFGroundDrawer* drawer) = 0;
	virtual void Kill() = 0;
	virtual void Update(const CQMFGroundDrawer* drawer, const LuaMapShaderData* luaData) = 0;
	virtual bool HasValidShader(const DrawPass::e& drawPass) const = 0;
	virtual bool CanDrawForward(const CQMFGroundDrawer* drawer) const = 0;
	virtual bool CanDrawDeferred(const CQMFGroundDrawer* drawer) const = 0;
	virtual void Enable(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) = 0;
	virtual void Disable(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) = 0;
	virtual void SetSquareTexGen(int sqx, int sqy) const = 0;
	virtual void SetCurrentShader(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) = 0;
	virtual void UpdateShaderSkyUniforms() = 0;
};

class QMFRenderStateNOOP : public IQMFRenderState {
public:
	bool Init(const CQMFGroundDrawer*) override { return false; }
	void Kill() override {}
	void Update(const CQMFGroundDrawer*, const LuaMapShaderData*) override {}
	bool HasValidShader(const DrawPass::e&) const override { return true; }
	bool CanDrawForward(const CQMFGroundDrawer*) const override { return false; }
	bool CanDrawDeferred(const CQMFGroundDrawer*) const override { return false; }
	void Enable(const CQMFGroundDrawer*, const DrawPass::e&) override {}
	void Disable(const CQMFGroundDrawer*, const DrawPass::e&) override {}
	void SetSquareTexGen(int, int) const override {}
	void SetCurrentShader(const CQMFGroundDrawer*, const DrawPass::e&) override {}
	void UpdateShaderSkyUniforms() override {}
};

class QMFRenderStateGLSL : public IQMFRenderState {
public:
	enum ShaderStage {
		STAGE_FORWARD_STD = 0,
		STAGE_FORWARD_ADV = 1,
		STAGE_DEFERRED_ADV = 2,
		STAGE_COUNT = 3,
	};
	static constexpr const char* StageNames[STAGE_COUNT] = {"QMFShaderGLSL-Forward-Std", "QMFShaderGLSL-Forward-Adv",
	                                                        "QMFShaderGLSL-Deferred-Adv"};
	static constexpr int NumSplatNormals = 4;

	QMFRenderStateGLSL(bool lua, const CQMFMapGL* textures) : useLuaShaders(lua), textures(textures) {}

	/// The two fixed definition lines every engine terrain program gets.
	static std::string GetDefinitions();

	bool Init(const CQMFGroundDrawer* drawer) override;
	void Kill() override;
	void Update(const CQMFGroundDrawer* drawer, const LuaMapShaderData* luaData) override;
	bool HasValidShader(const DrawPass::e& drawPass) const override;
	bool CanDrawForward(const CQMFGroundDrawer*) const override { return true; }
	bool CanDrawDeferred(const CQMFGroundDrawer* drawer) const override
	{
		return CanUseAdvShading(drawer, STAGE_DEFERRED_ADV);
	}
	void Enable(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) override;
	void Disable(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) override;
	void SetSquareTexGen(int sqx, int sqy) const override;
	void SetCurrentShader(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) override;
	void UpdateShaderSkyUniforms() override;

	bool CanUseAdvShading(const CQMFGroundDrawer* drawer, ShaderStage stage) const;
	Shader::IProgramObject* GetShader(ShaderStage stage) const { return shaders[stage]; }
	Shader::IProgramObject* GetCurrentShader() const { return currentShader; }
	bool UsesLuaShaders() const { return useLuaShaders; }

	/// Whether the advanced stages read baked splats (see CQMFSplatBake); the next
	/// Update builds them so.
	void SetBakedSplats(bool b) { bakedSplats = b; }
	/// Whether the stage Enable last set up reads the baked splats.
	bool DrawsBakedSplats() const { return bakedSplats && enabledAdvanced && !useLuaShaders; }
	/// The advanced forward program built to bake the splats, in the class given (the
	/// caller releases it); null where it draws no splat normal maps or does not link.
	Shader::IProgramObject* CreateBakeProgram(const char* className);
	/// The map textures the bake program reads, on their units, and back to none.
	void BindBakeTextures() const;
	void UnbindBakeTextures() const;

private:
	bool IsStageValid(int stage) const;
	bool UseAdvancedFor(const CQMFGroundDrawer* drawer, const DrawPass::e& drawPass) const;
	void SetStageFlags(Shader::IProgramObject* po, ShaderStage stage);
	void SetStageUniforms(Shader::IProgramObject* po, ShaderStage stage, int2 normalsSize);
	void SetSkyUniforms(Shader::IProgramObject* po) const;

	std::array<Shader::IProgramObject*, STAGE_COUNT> shaders = {nullptr, nullptr, nullptr};
	Shader::IProgramObject* currentShader = nullptr;
	bool useLuaShaders;
	const CQMFMapGL* textures;

	/// The Lua programs by stage (0 for none); their GL objects belong to Lua.
	std::array<unsigned int, STAGE_COUNT> luaPrograms = {0, 0, 0};
	int currentStage = STAGE_FORWARD_STD;
	/// Which splat normal units the last Enable bound, so Disable frees exactly those.
	std::array<bool, NumSplatNormals> boundSplatNormals = {false, false, false, false};
	/// Whether the last Enable bound the advanced units.
	bool enabledAdvanced = false;
	bool bakedSplats = false;
};
