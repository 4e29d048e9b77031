/*
 * Reads materials from Lua tables, links their uniforms to GL programs and applies them as
 * differences from the material drawn before. Parse fills a material and Finalize must follow it,
 * since locations and the texture count are settled there; GetRef then finds or makes the bin for
 * it. For drawing, Execute switches state from the previous material, and ExecuteInstanceUniforms
 * then sends the values of a single object into the program now in use. The Compare methods decide
 * both which materials share a bin and how bins are sorted. Each step down from the material
 * (shader, uniforms, textures) takes the pass as index 0 for forward and 1 for deferred.
 */
#include "LuaUnsynced/LuaMaterial.h"

#include "LuaSynced/LuaHandleSynced.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Built on < alone, so it also holds where a subtraction would wrap: for unsigned 1 and 2, 1 - 2
// is a huge positive number, while this gives -1.
template <typename T> int Cmp(T a, T b)
{
	return (a < b) ? -1 : ((b < a) ? 1 : 0);
}

// The pointer must not be null; the Lua callers check for a string key first. The cast to unsigned
// char matters because std::tolower is undefined for negative values, which plain char can hold
// for bytes above 127.
std::string Lower(const char* s)
{
	std::string out(s);
	for (char& c : out)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return out;
}

bool Contains(const std::string& s, const char* what)
{
	return s.find(what) != std::string::npos;
}

/// "standard" wins over "deferred"; neither means the forward pass.
int PassOfKey(const std::string& key)
{
	// The key has to be lower-case already, as both Parse callers make it: "DeferredShader"
	// arrives as "deferredshader" and gives pass 1, while plain "shader" falls through to pass 0.
	if (Contains(key, "standard"))
		return LuaMatShader::LUASHADER_PASS_FWD;
	if (Contains(key, "deferred"))
		return LuaMatShader::LUASHADER_PASS_DFR;
	return LuaMatShader::LUASHADER_PASS_FWD;
}

const char* PassName(bool deferred)
{
	return deferred ? "deferred" : "standard";
}

/// A point in the unit ball from the unsynced generator; three draws per try.
float3 RandomUnitBallVector()
{
	float3 v;
	// Picks points in the cube from -1 to 1 and rejects those outside the ball, a little under
	// half of them, so the number of draws per call varies in steps of three. A draw of 8388608
	// becomes 0.5 * 2 - 1 = 0. The scale of 2^24 is one a float holds exactly.
	do {
		// three separate statements: the order of the draws is fixed
		const float x = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / (1u << 24)) * 2.0f - 1.0f;
		const float y = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / (1u << 24)) * 2.0f - 1.0f;
		const float z = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / (1u << 24)) * 2.0f - 1.0f;
		v = float3(x, y, z);
	} while (v.x * v.x + v.y * v.y + v.z * v.z > 1.0f);
	return v;
}

// Runs during static initialisation; the constant exists only for that side effect. The hook lets
// the Lua handle ask for a material's uuid without knowing the class, and null gives -1, the same
// answer as a material whose uuid was never set.
[[maybe_unused]] const bool matRefHooksInstalled = [] {
	CUnsyncedLuaHandle::materialUUID = [](const LuaMaterial* m) { return (m != nullptr) ? m->uuid : -1; };
	return true;
}();
} // namespace

// Every member at its default: no shader, textures or lists, camera matrices in use and culling
// off.
const LuaMaterial LuaMaterial::defMat;
LuaMatHandler& LuaMatHandler::handler = *new LuaMatHandler();

// Names both sides of the type warning in Validate. A type not listed here, such as GL_SAMPLER_2D,
// reads "unknown".
const char* GLUniformTypeToString(std::uint32_t type)
{
	switch (type) {
	case GL_INT:
		return "sampler/int/bool";
	case GL_FLOAT:
		return "float";
	case GL_FLOAT_VEC2:
		return "vec2";
	case GL_FLOAT_VEC3:
		return "vec3";
	case GL_FLOAT_VEC4:
		return "vec4";
	case GL_INT_VEC2:
		return "ivec2/bvec2";
	case GL_INT_VEC3:
		return "ivec3/bvec3";
	case GL_INT_VEC4:
		return "ivec4/bvec4";
	case GL_FLOAT_MAT2:
		return "mat2";
	case GL_FLOAT_MAT3:
		return "mat3";
	case GL_FLOAT_MAT4:
		return "mat4";
	default:
		return "unknown";
	}
}

// ---- shaders ----

const char* LuaMatShader::TypeName(Type t)
{
	// Indexed by the enum value, so the order must follow Type; the range check below keeps
	// LUASHADER_TYPE_COUNT and stray values out of the array.
	static constexpr const char* names[] = {"LUASHADER_3DO", "LUASHADER_Q3O", "LUASHADER_ASS", "LUASHADER_GL",
	                                        "LUASHADER_NONE"};
	return (t >= LUASHADER_3DO && t < LUASHADER_TYPE_COUNT) ? names[t] : "Unknown";
}

// Type comes first and the program second, so materials that are otherwise tied sort with equal
// programs side by side, which saves glUseProgram calls in Execute.
int LuaMatShader::Compare(const LuaMatShader& a, const LuaMatShader& b)
{
	if (const int c = Cmp<std::int32_t>(a.type, b.type); c != 0)
		return c;
	return Cmp<std::uint32_t>(a.glID, b.glID);
}

void LuaMatShader::Execute(const LuaMatShader& prev, bool deferredPass) const
{
	const LuaMatHandler& h = LuaMatHandler::handler;
	// Within one type there is little to do: an engine shader stays set up, and a GL program is
	// changed only when the IDs differ. Program 5 after program 5 makes no GL call.
	if (type == prev.type) {
		if (type == LUASHADER_GL && glID != prev.glID)
			glUseProgram(glID);
		return;
	}
	// The old shader is taken down before the new one is set up; the other way round, the reset
	// could undo the new state. Going from 3DO to Q3O calls reset function 0, then setup function
	// 1. A null entry is skipped, and LUASHADER_NONE needs no work on either side.
	if (IsEngineType(prev.type)) {
		if (h.shaderResetFuncs[static_cast<std::size_t>(prev.type)] != nullptr)
			h.shaderResetFuncs[static_cast<std::size_t>(prev.type)](static_cast<unsigned>(prev.type), deferredPass);
	} else if (prev.type == LUASHADER_GL) {
		glUseProgram(0);
	}
	if (IsEngineType(type)) {
		if (h.shaderSetupFuncs[static_cast<std::size_t>(type)] != nullptr)
			h.shaderSetupFuncs[static_cast<std::size_t>(type)](static_cast<unsigned>(type), deferredPass);
	} else if (type == LUASHADER_GL) {
		glUseProgram(glID);
	}
}

void LuaMatShader::Print(const std::string& indent, bool deferred) const
{
	LOG_L(L_NOTICE, "%s[shader][%s]", indent.c_str(), PassName(deferred));
	LOG_L(L_NOTICE, "%s  type=%s", indent.c_str(), TypeName(type));
	LOG_L(L_NOTICE, "%s  glID=%u", indent.c_str(), glID);
}

// ---- engine uniforms ----

std::uint32_t LuaMatUniforms::UniformMat::GetType() const
{
	return GL_FLOAT_MAT4;
}
template <int N> std::uint32_t LuaMatUniforms::UniformVec<N>::GetType() const
{
	// Only widths 3 and 4 are declared, so everything that is not 4 is a vec3.
	return (N == 4) ? GL_FLOAT_VEC4 : GL_FLOAT_VEC3;
}
std::uint32_t LuaMatUniforms::UniformInt::GetType() const
{
	// the frame counters are declared int in the programs, also the unsigned one
	return GL_INT;
}

LuaMatUniforms::LuaMatUniforms()
{
	for (auto& map : objectUniforms)
		map.reserve(128);
}

LuaMatUniforms::LuaMatUniforms(const LuaMatUniforms& other)
{
	*this = other;
}

// Copies members one by one, since only the locations and frame counters carry state. A new engine
// uniform has to be added here, in Compare and in both name lists, or copies lose its location and
// bins that differ in it are merged.
LuaMatUniforms& LuaMatUniforms::operator=(const LuaMatUniforms& other)
{
	if (this == &other)
		return *this;
	objectUniforms = other.objectUniforms;
	viewMatrix.loc = other.viewMatrix.loc;
	projMatrix.loc = other.projMatrix.loc;
	viewProjMatrix.loc = other.viewProjMatrix.loc;
	viewMatrixInv.loc = other.viewMatrixInv.loc;
	projMatrixInv.loc = other.projMatrixInv.loc;
	viewProjMatrixInv.loc = other.viewProjMatrixInv.loc;
	shadowMatrix.loc = other.shadowMatrix.loc;
	shadowParams.loc = other.shadowParams.loc;
	teamColor.loc = other.teamColor.loc;
	camPos.loc = other.camPos.loc;
	camDir.loc = other.camDir.loc;
	sunDir.loc = other.sunDir.loc;
	rndVec.loc = other.rndVec.loc;
	simFrame.loc = other.simFrame.loc;
	simFrame.cur = other.simFrame.cur;
	simFrame.prv = other.simFrame.prv;
	visFrame.loc = other.visFrame.loc;
	visFrame.cur = other.visFrame.cur;
	visFrame.prv = other.visFrame.prv;
	return *this;
}

// One entry per member, so that Validate warns once for a uniform however many aliases it has.
std::vector<std::pair<const LuaMatUniforms::IUniform*, const char*>> LuaMatUniforms::GetEngineUniformNamePairs() const
{
	return {
	    {&viewMatrix, "ViewMatrix"},
	    {&projMatrix, "ProjectionMatrix"},
	    {&viewProjMatrix, "ViewProjectionMatrix"},
	    {&viewMatrixInv, "ViewMatrixInverse"},
	    {&projMatrixInv, "ProjectionMatrixInverse"},
	    {&viewProjMatrixInv, "ViewProjectionMatrixInverse"},
	    {&shadowMatrix, "ShadowMatrix"},
	    {&shadowParams, "ShadowParams"},
	    {&teamColor, "TeamColor"},
	    {&camPos, "CameraPos"},
	    {&camDir, "CameraDir"},
	    {&sunDir, "SunDir"},
	    {&rndVec, "RndVec"},
	    {&simFrame, "SimFrame"},
	    {&visFrame, "VisFrame"},
	};
}

// Several names may lead to one member. The order counts: AutoLink tries the names from the top
// and keeps the first one the program has. Parse compares them in lower case, so two entries must
// not differ by case alone.
std::vector<std::pair<const char*, LuaMatUniforms::IUniform*>> LuaMatUniforms::GetEngineNameUniformPairs()
{
	return {
	    {"Camera", &viewMatrix},
	    {"ViewMatrix", &viewMatrix},
	    {"ProjMatrix", &projMatrix},
	    {"ProjectionMatrix", &projMatrix},
	    {"ViPrMatrix", &viewProjMatrix},
	    {"ViewProjMatrix", &viewProjMatrix},
	    {"ViewProjectionMatrix", &viewProjMatrix},
	    {"CameraInv", &viewMatrixInv},
	    {"ViewMatrixInv", &viewMatrixInv},
	    {"ProjMatrixInv", &projMatrixInv},
	    {"ProjectionMatrixInv", &projMatrixInv},
	    {"ViPrMatrixInv", &viewProjMatrixInv},
	    {"ViewProjectionMatrixInv", &viewProjMatrixInv},
	    {"Shadow", &shadowMatrix},
	    {"ShadowMatrix", &shadowMatrix},
	    {"ShadowParams", &shadowParams},
	    {"CameraPos", &camPos},
	    {"CameraDir", &camDir},
	    {"SunPos", &sunDir},
	    {"SunDir", &sunDir},
	    {"RndVec", &rndVec},
	    {"SimFrame", &simFrame},
	    {"VisFrame", &visFrame},
	    {"DrawFrame", &visFrame},
	    {"TeamColor", &teamColor},
	};
}

std::vector<std::pair<const char*, const LuaMatUniforms::IUniform*>> LuaMatUniforms::GetEngineNameUniformPairs() const
{
	std::vector<std::pair<const char*, const IUniform*>> out;
	// The cast only picks the other overload, which takes the members' addresses and writes
	// nothing; the pointers go out as const again.
	for (const auto& [name, u] : const_cast<LuaMatUniforms*>(this)->GetEngineNameUniformPairs())
		out.emplace_back(name, u);
	return out;
}

// Takes locations given by hand, such as { viewMatrixLoc = 4 }. The key is lower-cased and loses
// its "loc" ending, leaving "viewmatrix", which is looked up among the lower-cased names. Uniforms
// not mentioned keep their location, and AutoLink fills in those still at -1.
void LuaMatUniforms::Parse(lua_State* L, int tableIdx)
{
	// A negative index counts from the top of the stack and would shift once lua_next pushes, so
	// it is made absolute: -1 with five entries becomes 5.
	const int table = (tableIdx < 0) ? lua_gettop(L) + tableIdx + 1 : tableIdx;
	std::vector<std::pair<std::string, IUniform*>> names;
	for (const auto& [name, u] : GetEngineNameUniformPairs())
		names.emplace_back(Lower(name), u);

	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// The key type is tested before lua_tostring because that call turns a number key into a
		// string in place, which would confuse the next lua_next. Each continue still runs the pop
		// in the loop header, so the stack stays level.
		if (lua_type(L, -2) != LUA_TSTRING || !lua_isnumber(L, -1))
			continue;
		std::string key = Lower(lua_tostring(L, -2));
		if (key.size() >= 3 && key.compare(key.size() - 3, 3, "loc") == 0)
			key.resize(key.size() - 3);
		const auto it = std::find_if(names.begin(), names.end(), [&](const auto& p) { return p.first == key; });
		if (it == names.end()) {
			LOG_L(L_WARNING, "[LuaMatUniforms::%s] unknown uniform \"%s\"", "Parse", key.c_str());
			continue;
		}
		it->second->loc = static_cast<std::int32_t>(lua_tointeger(L, -1));
	}
}

void LuaMatUniforms::AutoLink(const LuaMatShader* shader)
{
	if (shader->type != LuaMatShader::LUASHADER_GL)
		return;
	for (const auto& [name, u] : GetEngineNameUniformPairs()) {
		// A location set by Parse or by an earlier alias is kept. A failed lookup leaves -1, so
		// the next alias gets its turn: for the view matrix "Camera", "camera", "ViewMatrix" and
		// "viewMatrix" are tried in that order.
		if (u->loc != -1)
			continue;
		char buf[512] = {};
		// The buffer starts zeroed and one byte is held back, so the copy ends in a null character
		// even if the name is cut.
		std::strncpy(buf, name, sizeof(buf) - 1);
		buf[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
		u->loc = glGetUniformLocation(shader->glID, buf);
		if (u->loc != -1)
			continue;
		buf[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(buf[0])));
		u->loc = glGetUniformLocation(shader->glID, buf);
	}
}

void LuaMatUniforms::Validate(const LuaMatShader* shader) const
{
	// Engine shaders set their own uniforms, so a location here can only have come from the Lua
	// table. It is reported but not cleared.
	if (shader->type != LuaMatShader::LUASHADER_GL) {
		for (const auto& [u, name] : GetEngineUniformNamePairs()) {
			if (u->loc != -1)
				LOG_L(L_WARNING, "[LuaMatUniforms::%s] engine shaders prohibit the usage of uniform \"%s\"", "Validate",
				      name);
		}
		return;
	}
	// Stays 0 if the query writes nothing, and the loop below then does not run.
	GLint numUniforms = 0;
	glGetProgramiv(shader->glID, GL_ACTIVE_UNIFORMS, &numUniforms);
	const auto pairs = GetEngineNameUniformPairs();
	const auto find = [&pairs](const char* n) -> const IUniform* {
		for (const auto& [name, u] : pairs) {
			if (std::strcmp(name, n) == 0)
				return u;
		}
		return nullptr;
	};
	for (GLint i = 0; i < numUniforms; ++i) {
		char name[512] = {};
		GLsizei length = 0;
		GLint size = 0;
		GLenum declared = 0;
		// 511 leaves room for the terminator. GL reports an array uniform with "[0]" after its
		// name, so such a uniform matches no entry in the list.
		glGetActiveUniform(shader->glID, static_cast<GLuint>(i), 511, &length, &size, &declared, name);
		// The listed names begin with a capital, so a program's "viewMatrix" is found as
		// "ViewMatrix".
		name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
		const IUniform* u = find(name);
		if (u == nullptr) {
			name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
			u = find(name);
		}
		// A name outside the list is the program's own uniform and passes without a warning; only
		// engine uniforms have an expected type to compare with.
		if (u == nullptr || u->GetType() == declared)
			continue;
		LOG_L(L_WARNING,
		      "[LuaMatUniforms::%s] incorrect uniform-type for \"%s\" at location %d (declared %s, expected %s)",
		      "Validate", name, u->loc, GLUniformTypeToString(declared), GLUniformTypeToString(u->GetType()));
	}
}

// The glUniform calls write into the program in use, so the shader must be switched first, as
// LuaMaterial::Execute does. A location of -1 skips the upload.
void LuaMatUniforms::Execute() const
{
	const auto matrix = [](int kind, GLint loc) {
		// Starts as the identity, which is what the program receives if the hook leaves the array
		// untouched.
		float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		InstalledHooks<SLuaOpenGLWorldHooks>().namedMatrix(kind, m);
		glUniformMatrix4fv(loc, 1, GL_FALSE, m);
	};
	if (viewMatrix.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_VIEW, viewMatrix.loc);
	if (projMatrix.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_PROJECTION, projMatrix.loc);
	if (viewProjMatrix.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_VIEWPROJECTION, viewProjMatrix.loc);
	if (viewMatrixInv.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_VIEWINVERSE, viewMatrixInv.loc);
	if (projMatrixInv.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_PROJECTIONINVERSE, projMatrixInv.loc);
	if (viewProjMatrixInv.CanExec())
		matrix(LuaOpenGLUtils::MATRIX_VIEWPROJECTIONINVERSE, viewProjMatrixInv.loc);
	if (shadowMatrix.CanExec())
		glUniformMatrix4fv(shadowMatrix.loc, 1, GL_FALSE, shadowHandler.GetShadowViewMatrix().m);
	if (shadowParams.CanExec()) {
		const float4 p = CShadowHandler::shadowTexProjCenter;
		const float v[4] = {p.x, p.y, p.z, p.w};
		glUniform4fv(shadowParams.loc, 1, v);
	}
	float3 pos;
	float3 dir;
	float lodFactor = 1.0f;
	// Without a hook or a camera, nothing is sent and the program keeps the camera values it last
	// had.
	const auto view = InstalledHooks<SLuaMatCameraHooks>().view;
	if (view != nullptr && view(&pos, &dir, &lodFactor)) {
		if (camPos.CanExec())
			glUniform3fv(camPos.loc, 1, &pos.x);
		if (camDir.CanExec())
			glUniform3fv(camDir.loc, 1, &dir.x);
	}
	if (sunDir.CanExec() && ISky::sky != nullptr && ISky::sky->GetLight() != nullptr)
		glUniform3fv(sunDir.loc, 1, &ISky::sky->GetLight()->GetLightDir().x);
	// drawn on every call, linked or not, so the generator advances alike
	const float3 rnd = RandomUnitBallVector();
	if (rndVec.CanExec())
		glUniform3fv(rndVec.loc, 1, &rnd.x);

	// The frame is sent only when it changed since this object's last upload; the program keeps
	// the value in between. With prv 99 and cur 100 it is sent and prv becomes 100, so a second
	// call in the same frame sends nothing. At frame 0 both are 0 and nothing is sent, which
	// agrees with GL's initial value for uniforms.
	simFrame.cur = (gs != nullptr) ? gs->frameNum : 0;
	if (simFrame.CanExec()) {
		simFrame.prv = simFrame.cur;
		glUniform1i(simFrame.loc, static_cast<GLint>(simFrame.cur));
	}
	visFrame.cur = (globalRendering != nullptr) ? globalRendering->drawFrame : 0;
	if (visFrame.CanExec()) {
		visFrame.prv = visFrame.cur;
		glUniform1i(visFrame.loc, static_cast<GLint>(visFrame.cur));
	}
}

// Looks at locations alone. Frame counters change while drawing, and per-object values belong to
// objects, so neither may influence which bin a material gets or where it sorts.
int LuaMatUniforms::Compare(const LuaMatUniforms& a, const LuaMatUniforms& b)
{
	const std::array<std::pair<std::int32_t, std::int32_t>, 15> keys = {{
	    {a.viewMatrix.loc, b.viewMatrix.loc},
	    {a.projMatrix.loc, b.projMatrix.loc},
	    {a.viewProjMatrix.loc, b.viewProjMatrix.loc},
	    {a.viewMatrixInv.loc, b.viewMatrixInv.loc},
	    {a.projMatrixInv.loc, b.projMatrixInv.loc},
	    {a.viewProjMatrixInv.loc, b.viewProjMatrixInv.loc},
	    {a.shadowMatrix.loc, b.shadowMatrix.loc},
	    {a.shadowParams.loc, b.shadowParams.loc},
	    {a.camPos.loc, b.camPos.loc},
	    {a.camDir.loc, b.camDir.loc},
	    {a.sunDir.loc, b.sunDir.loc},
	    {a.rndVec.loc, b.rndVec.loc},
	    {a.simFrame.loc, b.simFrame.loc},
	    {a.visFrame.loc, b.visFrame.loc},
	    {a.teamColor.loc, b.teamColor.loc},
	}};
	for (const auto& [x, y] : keys) {
		if (const int c = Cmp(x, y); c != 0)
			return c;
	}
	return 0;
}

void LuaMatUniforms::Print(const std::string& indent, bool deferred) const
{
	const char* in = indent.c_str();
	LOG_L(L_NOTICE, "%s[uniforms][%s]", in, PassName(deferred));
	LOG_L(L_NOTICE, "%s  viewMatrixLoc    = %i", in, viewMatrix.loc);
	LOG_L(L_NOTICE, "%s  projMatrixLoc    = %i", in, projMatrix.loc);
	LOG_L(L_NOTICE, "%s  viewMatrixInvLoc = %i", in, viewMatrixInv.loc);
	LOG_L(L_NOTICE, "%s  projMatrixInvLoc = %i", in, projMatrixInv.loc);
	LOG_L(L_NOTICE, "%s  shadowMatrixLoc  = %i", in, shadowMatrix.loc);
	LOG_L(L_NOTICE, "%s  shadowParamsLoc  = %i", in, shadowParams.loc);
	LOG_L(L_NOTICE, "%s  teamColorLoc     = %i", in, teamColor.loc);
	LOG_L(L_NOTICE, "%s  camPosLoc        = %i", in, camPos.loc);
	LOG_L(L_NOTICE, "%s  camDirLoc        = %i", in, camDir.loc);
	LOG_L(L_NOTICE, "%s  sunDirLoc        = %i", in, sunDir.loc);
	LOG_L(L_NOTICE, "%s  rndVecLoc        = %i", in, rndVec.loc);
	LOG_L(L_NOTICE, "%s  simFrameLoc      = %i", in, simFrame.loc);
	LOG_L(L_NOTICE, "%s  visFrameLoc      = %i", in, visFrame.loc);
}

bool LuaMatUniforms::ClearObjectUniform(int objectID, int objType, const char* name)
{
	if (objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return false;
	auto& map = objectUniforms[static_cast<std::size_t>(objType)];
	const auto it = map.find(objectID);
	if (it == map.end())
		return false;
	ObjectUniforms& slots = it->second;
	// Used slots sit together at the front, and the first -3 ends them.
	std::size_t used = 0;
	while (used < slots.size() && slots[used].loc != -3)
		++used;
	for (std::size_t i = 0; i < used; ++i) {
		if (std::strcmp(slots[i].name, name) != 0)
			continue;
		// The last used slot fills the gap, so no hole appears; ExecuteInstanceUniforms stops at
		// the first empty slot and would miss everything behind one. Clearing A from A, B, C
		// leaves C, B, empty. If the match is itself the last slot, it is simply emptied.
		slots[i] = slots[used - 1];
		slots[used - 1] = LuaMatUniform{};
		return true;
	}
	return false;
}

// ---- materials ----

const char* LuaMaterial::TypeName(int matType)
{
	static constexpr const char* names[] = {"LUAMAT_ALPHA", "LUAMAT_OPAQUE", "LUAMAT_ALPHA_REFLECT",
	                                        "LUAMAT_OPAQUE_REFLECT", "LUAMAT_SHADOW"};
	return (matType >= 0 && matType < LUAMAT_TYPE_COUNT) ? names[matType] : "Unknown";
}

// Keys match by content and in lower case, and the tests run from general to exact, so anything
// containing "uniforms" or "shader" is taken before the later names are tried. The callbacks turn
// Lua values into shaders, textures and list IDs. Members whose keys are absent keep their values.
void LuaMaterial::Parse(lua_State* L, int tableIdx, ShaderParser parseShader, TextureParser parseTexture,
                        DisplayListParser parseDisplayList)
{
	const int table = (tableIdx < 0) ? lua_gettop(L) + tableIdx + 1 : tableIdx;
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const std::string key = Lower(lua_tostring(L, -2));

		if (Contains(key, "uniforms")) {
			if (lua_istable(L, -1))
				uniforms[static_cast<std::size_t>(PassOfKey(key))].Parse(L, -1);
			continue;
		}
		if (Contains(key, "shader")) {
			parseShader(L, -1, shaders[static_cast<std::size_t>(PassOfKey(key))]);
			continue;
		}
		if (key.compare(0, 7, "texunit") == 0) {
			if (key.size() == 7)
				continue;
			// Two spellings reach the same units: a table "texunits" with unit numbers as keys, or
			// single keys such as "texunit3". Units count from 0, so key 1 in the table is unit 1,
			// not the first.
			if (key[7] == 's') {
				if (!lua_istable(L, -1))
					continue;
				const int texTable = lua_gettop(L);
				for (lua_pushnil(L); lua_next(L, texTable) != 0; lua_pop(L, 1)) {
					if (!lua_isnumber(L, -2))
						continue;
					const lua_Number k = lua_tonumber(L, -2);
					// Written as a negated range so that NaN is refused too. A fraction is cut off
					// by the cast below: 2.7 means unit 2, and 31.9 still fits as unit 31.
					if (!(k >= 0.0 && k < 32.0))
						continue;
					parseTexture(L, -1, textures[static_cast<std::size_t>(k)]);
				}
				continue;
			}
			const int unit = std::atoi(key.c_str() + 7);
			if (unit >= 0 && unit < MAX_TEX_UNITS)
				parseTexture(L, -1, textures[static_cast<std::size_t>(unit)]);
			continue;
		}
		if (key == "order") {
			// luaL_checkinteger raises a Lua error for a value that is no number, which ends the
			// parse with the keys read so far already stored.
			order = static_cast<std::int32_t>(luaL_checkinteger(L, -1));
		} else if (key == "uuid") {
			uuid = static_cast<std::int32_t>(luaL_checkinteger(L, -1));
		} else if (key == "culling") {
			// a number past the 64-bit range names no face: culling is off
			const lua_Number mode = lua_tonumber(L, -1);
			// Goes through a 64-bit integer because converting a negative or too large floating
			// value straight to uint32 is undefined; NaN fails the comparison and gives 0. A value
			// that is not a number leaves the mode as it was.
			if (lua_isnumber(L, -1))
				cullingMode = (std::fabs(mode) < 9223372036854775808.0f)
				                  ? static_cast<std::uint32_t>(static_cast<std::int64_t>(mode))
				                  : 0;
		} else if (key == "usecamera") {
			// Only a real boolean true turns this on; numbers and strings count as false.
			useCamera = lua_isboolean(L, -1) && lua_toboolean(L, -1) != 0;
		} else if (key == "prelist") {
			preList = parseDisplayList(L, -1);
		} else if (key == "postlist") {
			postList = parseDisplayList(L, -1);
		} else {
			LOG_L(L_WARNING, "[LuaMaterial::%s] incorrect key \"%s\"", "Parse", key.c_str());
		}
	}
}

void LuaMaterial::Finalize()
{
	for (std::size_t p = 0; p < shaders.size(); ++p) {
		// Clears IDs that mean nothing for other shader types, since Compare looks at glID and
		// would otherwise keep two equal materials in separate bins.
		if (shaders[p].type != LuaMatShader::LUASHADER_GL)
			shaders[p].glID = 0;
		// Linking comes before validation so that a type warning can name the final location.
		uniforms[p].AutoLink(&shaders[p]);
		uniforms[p].Validate(&shaders[p]);
	}
	// Searches from the top for the highest unit in use: textures on units 0 and 5 give a count of
	// 6, gaps included. With no texture at all the count is left as it was.
	for (int t = MAX_TEX_UNITS - 1; t >= 0; --t) {
		if (textures[static_cast<std::size_t>(t)].type != LuaMatTexture::LUATEX_NONE) {
			texCount = t + 1;
			break;
		}
	}
}

// The type and then the Lua-given order lead, so order ranks bins within a type before any GL
// state is considered. The uuid and the per-object uniforms are left out: materials that differ
// only there share a bin. texCount is left out too, as it follows from the textures.
int LuaMaterial::Compare(const LuaMaterial& a, const LuaMaterial& b)
{
	if (const int c = Cmp<std::int32_t>(a.type, b.type); c != 0)
		return c;
	if (const int c = Cmp(a.order, b.order); c != 0)
		return c;
	for (std::size_t p = 0; p < a.shaders.size(); ++p) {
		if (const int c = LuaMatShader::Compare(a.shaders[p], b.shaders[p]); c != 0)
			return c;
	}
	for (std::size_t t = 0; t < a.textures.size(); ++t) {
		if (const int c = LuaMatTexture::Compare(a.textures[t], b.textures[t]); c != 0)
			return c;
	}
	if (a.useCamera != b.useCamera)
		return a.useCamera ? -1 : 1;
	if (const int c = Cmp(a.cullingMode, b.cullingMode); c != 0)
		return c;
	if (const int c = Cmp(a.preList, b.preList); c != 0)
		return c;
	if (const int c = Cmp(a.postList, b.postList); c != 0)
		return c;
	if (const int c = LuaMatUniforms::Compare(a.uniforms[0], b.uniforms[0]); c != 0)
		return c;
	return LuaMatUniforms::Compare(a.uniforms[1], b.uniforms[1]);
}

// prev must be the material really applied last, because only differences from it are sent to GL;
// a wrong one leaves stale state behind.
void LuaMaterial::Execute(const LuaMaterial& prev, bool deferredPass) const
{
	const std::size_t p = deferredPass ? 1 : 0;
	// A material's postList runs when the next material takes over, so the last one drawn needs a
	// further Execute with it as prev. Both lists run before the shader switch, with the previous
	// shader still in place.
	if (prev.postList != 0)
		glCallList(prev.postList);
	if (preList != 0)
		glCallList(preList);

	shaders[p].Execute(prev.shaders[p], deferredPass);
	uniforms[p].Execute();

	// Covers the larger of the two counts so that units only the previous material used are
	// unbound: after 4 textures, a material with 2 still visits units 0 to 3. Both counts must
	// come from Finalize.
	const int units = std::max(texCount, prev.texCount);
	for (int t = 0; t < units; ++t) {
		const LuaMatTexture& prevTex = prev.textures[static_cast<std::size_t>(t)];
		const LuaMatTexture& tex = textures[static_cast<std::size_t>(t)];
		if (LuaMatTexture::Compare(prevTex, tex) == 0)
			continue;
		glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(t));
		prevTex.Unbind();
		tex.Bind();
	}
	// Later texture calls expect unit 0 to be the active one, whichever units were changed above.
	glActiveTexture(GL_TEXTURE0);

	// Leaving the camera pushes the matrix and loads the identity; returning pops it. Acting only
	// on a change keeps the two paired: camera on, off, off, on makes one push and one pop.
	if (useCamera != prev.useCamera) {
		if (useCamera) {
			glPopMatrix();
		} else {
			glPushMatrix();
			glLoadIdentity();
		}
	}
	if (cullingMode != prev.cullingMode) {
		if (cullingMode == 0) {
			glDisable(GL_CULL_FACE);
		} else {
			glEnable(GL_CULL_FACE);
			glCullFace(cullingMode);
		}
	}
}

// Needs Execute for the same pass first, since the values go into the program in use. An object
// without an entry of its own costs one map lookup at most.
void LuaMaterial::ExecuteInstanceUniforms(int objId, int objType, bool deferredPass) const
{
	if (objType < 0 || objType >= LUAOBJ_TYPE_COUNT)
		return;
	const std::size_t p = deferredPass ? 1 : 0;
	const auto& map = uniforms[p].objectUniforms[static_cast<std::size_t>(objType)];
	if (map.empty())
		return;
	const auto it = map.find(objId);
	if (it == map.end())
		return;
	// the slots' looked-up locations are cached in the bin's own copy
	auto& slots = const_cast<LuaMatUniforms::ObjectUniforms&>(it->second);
	for (LuaMatUniform& u : slots) {
		if (u.loc == -3)
			break;
		// Looked up at first use and then remembered. A failed lookup is stored as -1, so the
		// warning appears once and later calls skip the slot quietly.
		if (u.loc == -2) {
			u.loc = glGetUniformLocation(shaders[p].glID, u.name);
			if (u.loc == -1) {
				LOG_L(L_WARNING,
				      "[LuaMaterial::%s(objId=%d objType=%d)][uuid=%d] uniform \"%s\" not present in %s shader for "
				      "material %s",
				      "ExecuteInstanceUniforms", objId, objType, uuid, u.name, deferredPass ? "deferred" : "forward",
				      TypeName(type));
				continue;
			}
		}
		if (u.loc == -1 || u.count <= 0)
			continue;
		// The type selects which side of the union is read, and it must match the side that was
		// written. Count times components has to fit the 32 values: eight vec4 or two mat4.
		switch (u.type) {
		case GL_INT:
			glUniform1iv(u.loc, u.count, u.data.i);
			break;
		case GL_FLOAT:
			glUniform1fv(u.loc, u.count, u.data.f);
			break;
		case GL_FLOAT_VEC2:
			glUniform2fv(u.loc, u.count, u.data.f);
			break;
		case GL_FLOAT_VEC3:
			glUniform3fv(u.loc, u.count, u.data.f);
			break;
		case GL_FLOAT_VEC4:
			glUniform4fv(u.loc, u.count, u.data.f);
			break;
		case GL_INT_VEC2:
			glUniform2iv(u.loc, u.count, u.data.i);
			break;
		case GL_INT_VEC3:
			glUniform3iv(u.loc, u.count, u.data.i);
			break;
		case GL_INT_VEC4:
			glUniform4iv(u.loc, u.count, u.data.i);
			break;
		case GL_FLOAT_MAT3:
			glUniformMatrix3fv(u.loc, u.count, GL_FALSE, u.data.f);
			break;
		case GL_FLOAT_MAT4:
			glUniformMatrix4fv(u.loc, u.count, GL_FALSE, u.data.f);
			break;
		default:
			break;
		}
	}
}

void LuaMaterial::Print(const std::string& indent) const
{
	const char* in = indent.c_str();
	LOG_L(L_NOTICE, "%s%s", in, TypeName(type));
	LOG_L(L_NOTICE, "%suuid = %i", in, uuid);
	LOG_L(L_NOTICE, "%sorder = %i", in, order);
	shaders[0].Print(indent, false);
	shaders[1].Print(indent, true);
	uniforms[0].Print(indent, false);
	uniforms[1].Print(indent, true);
	LOG_L(L_NOTICE, "%stexCount = %i", in, texCount);
	for (int t = 0; t < texCount && t < MAX_TEX_UNITS; ++t) {
		char label[32];
		std::snprintf(label, sizeof(label), "%s  tex[%i] ", in, t);
		textures[static_cast<std::size_t>(t)].Print(label);
	}
	LOG_L(L_NOTICE, "%spreList  = %i", in, static_cast<int>(preList));
	LOG_L(L_NOTICE, "%spostList = %i", in, static_cast<int>(postList));
	LOG_L(L_NOTICE, "%suseCamera   = %s", in, useCamera ? "true" : "false");
	const char* culling = (cullingMode == GL_FRONT)  ? "front"
	                      : (cullingMode == GL_BACK) ? "back"
	                      : (cullingMode == 0)       ? "unknown"
	                                                 : "false";
	LOG_L(L_NOTICE, "%scullingMode = %s", in, culling);
}

// ---- bins ----

void LuaMatBin::Print(const std::string& indent) const
{
	LOG_L(L_NOTICE, "%s|units| = %llu", indent.c_str(),
	      static_cast<unsigned long long>(GetObjects(LUAOBJ_UNIT).size()));
	LOG_L(L_NOTICE, "%s|features| = %llu", indent.c_str(),
	      static_cast<unsigned long long>(GetObjects(LUAOBJ_FEATURE).size()));
	LOG_L(L_NOTICE, "%spointer = %p", indent.c_str(), static_cast<const void*>(this));
	LuaMaterial::Print(indent + "  ");
}

LuaMatRef LuaMatHandler::GetRef(const LuaMaterial& mat)
{
	// The unsigned cast catches both ends with one test: the default type -1 becomes 4294967295.
	// The caller gets an empty reference.
	if (static_cast<std::uint32_t>(mat.type) >= LUAMAT_TYPE_COUNT) {
		LOG_L(L_WARNING, "[LuaMatHandler::%s] untyped material %d", "GetRef", static_cast<int>(mat.type));
		return LuaMatRef();
	}
	std::vector<LuaMatBin*>& list = bins[static_cast<std::size_t>(mat.type)];
	for (LuaMatBin* bin : list) {
		// True when neither material sorts before the other, which means they are equal; the
		// existing bin is then shared and the new values are dropped.
		if (LuaMaterial::Compare(*bin, mat) >= 0 && LuaMaterial::Compare(mat, *bin) >= 0)
			return LuaMatRef(bin);
	}
	list.push_back(new LuaMatBin(mat, [](LuaMatBinBase* bin) { handler.FreeBin(static_cast<LuaMatBin*>(bin)); }));
	// The reference is taken before sorting, which moves only pointers, so the bin it names stays
	// the same. The new bin then sinks to its place: orders 1, 3, 5 with a new 2 become 1, 2, 3,
	// 5.
	LuaMatRef ref(list.back());
	for (std::size_t i = list.size() - 1; i > 0 && LuaMaterial::Compare(*list[i - 1], *list[i]) >= 0; --i)
		std::swap(list[i - 1], list[i]);
	return ref;
}

void LuaMatHandler::ClearBins(int objType, int matType)
{
	if (matType < 0 || matType >= LUAMAT_TYPE_COUNT)
		return;
	for (LuaMatBin* bin : bins[static_cast<std::size_t>(matType)])
		bin->ClearObjects(objType);
}

void LuaMatHandler::ClearBins(int objType)
{
	for (int m = 0; m < LUAMAT_TYPE_COUNT; ++m)
		ClearBins(objType, m);
}

// Given to every bin as its free function. Erasing shifts the list, so code walking GetBins must
// not release a bin's last reference on the way.
void LuaMatHandler::FreeBin(LuaMatBin* bin)
{
	if (static_cast<std::uint32_t>(bin->type) >= LUAMAT_TYPE_COUNT)
		return;
	std::vector<LuaMatBin*>& list = bins[static_cast<std::size_t>(bin->type)];
	const auto it = std::find(list.begin(), list.end(), bin);
	// A bin that is not in the list is left alone, so only bins this handler holds are deleted.
	if (it == list.end())
		return;
	list.erase(it);
	delete bin;
}

void LuaMatHandler::PrintBins(const std::string& indent, int matType) const
{
	if (matType < 0 || matType >= LUAMAT_TYPE_COUNT)
		return;
	const std::vector<LuaMatBin*>& list = bins[static_cast<std::size_t>(matType)];
	LOG_L(L_NOTICE, "%sBINCOUNT = %llu", indent.c_str(), static_cast<unsigned long long>(list.size()));
	for (std::size_t i = 0; i < list.size(); ++i) {
		LOG_L(L_NOTICE, "%sBIN %i:", indent.c_str(), static_cast<int>(i));
		// Calls the bin's own Print, which adds the object counts and address before the
		// material's values.
		list[i]->Print(indent + "    ");
	}
}

void LuaMatHandler::PrintAllBins(const std::string& indent) const
{
	for (int m = 0; m < LUAMAT_TYPE_COUNT; ++m)
		PrintBins(indent + LuaMaterial::TypeName(m) + "  ", m);
}
