// Lua materials: how the model drawers draw a unit or feature that the rules
// environment gave one. A material is a plain value with a total order; the
// handler keeps one bin per distinct material and type, sorted by that order,
// so that switching from one bin's material to the next touches only the GL
// state that differs. Objects name bins through counted references in their
// LOD slots; a bin dies with its last reference. Main (GL) thread only; unsynced.
#pragma once

#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaHosting/LuaObjectMaterial.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct lua_State;
class CSolidObject;
struct float3;

/// The active camera as materials and the Lua object drawer see it (the camera sits
/// above them); installed by the program shell. The matrices come through the
/// `gl` table's world hooks.
struct SLuaMatCameraHooks {
	/// Position, forward direction and LOD factor (2 tan(half vertical fov) / view
	/// height); false when there is no camera.
	bool (*view)(float3* pos, float3* forward, float* lodFactor) = nullptr;
	/// Whether a sphere is in the active camera's view; without it everything is.
	bool (*inView)(const float3& pos, float radius) = nullptr;
};

struct LuaMatShader {
	enum Type : std::int32_t {
		LUASHADER_3DO = 0,
		LUASHADER_Q3O = 1,
		LUASHADER_ASS = 2,
		LUASHADER_GL = 3,
		LUASHADER_NONE = 4,
		LUASHADER_TYPE_COUNT = 5
	};
	enum Pass : std::int32_t { LUASHADER_PASS_FWD = 0, LUASHADER_PASS_DFR = 1, LUASHADER_PASS_CNT = 2 };

	static int Compare(const LuaMatShader& a, const LuaMatShader& b);
	void Execute(const LuaMatShader& prev, bool deferredPass) const;
	void Print(const std::string& indent, bool deferred) const;
	static bool IsEngineType(Type t) { return t >= LUASHADER_3DO && t <= LUASHADER_ASS; }
	static const char* TypeName(Type t);

	Type type = LUASHADER_NONE;
	std::uint32_t glID = 0;
};

/// One uniform Lua set for one object; loc -3 marks an empty slot, -2 one not looked up yet.
struct LuaMatUniform {
	char name[32] = {};
	union {
		float f[32];
		std::int32_t i[32];
	} data = {};
	std::uint32_t type = 0;
	std::int32_t count = 0;
	std::int32_t loc = -3;
};

class LuaMatUniforms {
public:
	static constexpr std::size_t MAX_OBJECT_UNIFORMS = 16;
	using ObjectUniforms = std::array<LuaMatUniform, MAX_OBJECT_UNIFORMS>;

	struct IUniform {
		virtual ~IUniform() = default;
		virtual bool CanExec() const { return loc != -1; }
		virtual std::uint32_t GetType() const = 0;
		std::int32_t loc = -1;
	};
	struct UniformMat : IUniform {
		std::uint32_t GetType() const override;
	};
	template <int N> struct UniformVec : IUniform {
		std::uint32_t GetType() const override;
	};
	struct UniformInt : IUniform {
		bool CanExec() const override { return loc != -1 && cur != prv; }
		std::uint32_t GetType() const override;
		mutable std::int64_t cur = 0;
		mutable std::int64_t prv = 0;
	};

	LuaMatUniforms();
	LuaMatUniforms(const LuaMatUniforms& other);
	LuaMatUniforms& operator=(const LuaMatUniforms& other);

	void Parse(lua_State* L, int tableIdx);
	void AutoLink(const LuaMatShader* shader);
	void Validate(const LuaMatShader* shader) const;
	void Execute() const;
	void Print(const std::string& indent, bool deferred) const;
	static int Compare(const LuaMatUniforms& a, const LuaMatUniforms& b);

	/// False when the object has no such uniform; the last used slot takes its place.
	bool ClearObjectUniform(int objectID, int objType, const char* name);

	/// The engine uniforms in member order with their canonical names.
	std::vector<std::pair<const IUniform*, const char*>> GetEngineUniformNamePairs() const;
	/// Every accepted name with its member, in a fixed order.
	std::vector<std::pair<const char*, IUniform*>> GetEngineNameUniformPairs();
	std::vector<std::pair<const char*, const IUniform*>> GetEngineNameUniformPairs() const;

	/// By object type: object ID to its slots.
	std::array<std::unordered_map<int, ObjectUniforms>, LUAOBJ_TYPE_COUNT> objectUniforms;

	UniformMat viewMatrix;
	UniformMat projMatrix;
	UniformMat viewProjMatrix;
	UniformMat viewMatrixInv;
	UniformMat projMatrixInv;
	UniformMat viewProjMatrixInv;
	UniformMat shadowMatrix;
	UniformVec<4> shadowParams;
	UniformVec<4> teamColor;
	UniformVec<3> camPos;
	UniformVec<3> camDir;
	UniformVec<3> sunDir;
	UniformVec<3> rndVec;
	UniformInt simFrame;
	UniformInt visFrame;
};

class LuaMaterial {
public:
	using ShaderParser = void (*)(lua_State* L, int index, LuaMatShader& shader);
	using TextureParser = void (*)(lua_State* L, int index, LuaMatTexture& texture);
	using DisplayListParser = std::uint32_t (*)(lua_State* L, int index);

	static constexpr int MAX_TEX_UNITS = 32;

	LuaMaterial() = default;
	explicit LuaMaterial(LuaMatType matType) : type(matType) {}

	void Parse(lua_State* L, int tableIdx, ShaderParser parseShader, TextureParser parseTexture,
	           DisplayListParser parseDisplayList);
	void Finalize();
	static int Compare(const LuaMaterial& a, const LuaMaterial& b);
	void Execute(const LuaMaterial& prev, bool deferredPass) const;
	void ExecuteInstanceUniforms(int objId, int objType, bool deferredPass) const;
	void Print(const std::string& indent) const;
	static const char* TypeName(int matType);

	LuaMatType type = static_cast<LuaMatType>(-1);
	std::int32_t uuid = -1;
	std::int32_t order = 0;
	std::int32_t texCount = 0;
	std::array<LuaMatShader, LuaMatShader::LUASHADER_PASS_CNT> shaders;
	std::array<LuaMatUniforms, LuaMatShader::LUASHADER_PASS_CNT> uniforms;
	std::array<LuaMatTexture, MAX_TEX_UNITS> textures;
	std::uint32_t cullingMode = 0;
	std::uint32_t preList = 0;
	std::uint32_t postList = 0;
	bool useCamera = true;

	static const LuaMaterial defMat;
};

class LuaMatBin : public LuaMatBinBase, public LuaMaterial {
public:
	LuaMatBin(const LuaMaterial& mat, FreeFunc free) : LuaMatBinBase(free), LuaMaterial(mat) {}

	void Print(const std::string& indent) const;
};

inline LuaMatBin* LuaMatRef::GetBin() const
{
	return static_cast<LuaMatBin*>(GetBinBase());
}

class LuaMatHandler {
public:
	using SetupFunc = void (*)(unsigned shaderType, bool deferredPass);

	LuaMatRef GetRef(const LuaMaterial& mat);
	void ClearBins(int objType, int matType);
	void ClearBins(int objType);
	void FreeBin(LuaMatBin* bin);
	void PrintBins(const std::string& indent, int matType) const;
	void PrintAllBins(const std::string& indent) const;
	const std::vector<LuaMatBin*>& GetBins(int matType) const { return bins[static_cast<std::size_t>(matType)]; }

	std::array<SetupFunc, LuaMatShader::LUASHADER_TYPE_COUNT> shaderSetupFuncs = {};
	std::array<SetupFunc, LuaMatShader::LUASHADER_TYPE_COUNT> shaderResetFuncs = {};

	/// Made at first use and never destroyed: objects still holding references when
	/// the program ends release them into a handler that still exists.
	static LuaMatHandler& handler;

private:
	std::array<std::vector<LuaMatBin*>, LUAMAT_TYPE_COUNT> bins;
};

/// GL type enum to the text of the validation warning.
const char* GLUniformTypeToString(std::uint32_t type);
