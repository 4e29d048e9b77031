// The environment's rendering parameters for Lua: the sun's direction and lighting,
// the sky and its fog, the water and the map's splatting and void settings, read
// from the objects that own them so that Lua drawing can match the engine's look.
#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/SkyLight.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "lib/lua/include/lauxlib.h"

#include <string_view>

namespace {
void Push(lua_State* L, const float3& v)
{
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.z);
}

// Pushes the first count components in x, y, z, w order; count must not exceed 4, the size of the
// array. Callers return the same number to Lua.
void Push(lua_State* L, const float4& v, int count)
{
	const float values[4] = {v.x, v.y, v.z, v.w};
	for (int i = 0; i < count; ++i)
		lua_pushnumber(L, values[i]);
}

// Gives null without a sky, so callers need a single test for both a missing sky and a missing
// light.
const ISkyLight* SkyLight()
{
	return (ISky::sky != nullptr) ? ISky::sky->GetLight() : nullptr;
}

// The sun-direction forms answer nothing while the sky has no light.
int PushLightDir(lua_State* L, int count)
{
	// Returns the number of values pushed, so a caller can hand it straight back to Lua as its own
	// result. Zero results read as nil in the script.
	const ISkyLight* light = SkyLight();
	if (light == nullptr)
		return 0;
	Push(L, light->GetLightDir(), count);
	return count;
}
} // namespace

// A call without arguments gives the light direction; otherwise the first argument names the value
// and the second chooses between ground and model lighting. An unknown name returns nothing and
// raises no error, unlike the water and map getters below.
int LuaOpenGL::GetSun(lua_State* L)
{
	if (lua_gettop(L) == 0)
		return PushLightDir(L, 3);

	const std::string_view name = luaL_checkstring(L, 1);
	// Tests the exact type, so a number in second place is not taken as a string and falls back to
	// "ground", as a missing argument does.
	const char* mode = (lua_type(L, 2) == LUA_TSTRING) ? lua_tostring(L, 2) : "ground";
	// Looks at the first letter alone: "unit" and "units" both select the model values, and a
	// string starting with another letter selects the ground ones.
	const bool models = mode[0] == 'u';
	const CSunLighting& sun = *sunLightingInst;

	if (name == "dir" || name == "pos")
		return PushLightDir(L, 3);
	if (name == "specularExponent") {
		lua_pushnumber(L, sun.specularExponent);
		return 1;
	}
	if (name == "shadowDensity") {
		lua_pushnumber(L, models ? sun.modelShadowDensity : sun.groundShadowDensity);
		return 1;
	}
	// Stays null when no name matches, which is how an unknown name is told apart after the chain.
	const float4* color = nullptr;
	if (name == "ambient")
		color = models ? &sun.modelAmbientColor : &sun.groundAmbientColor;
	else if (name == "diffuse")
		color = models ? &sun.modelDiffuseColor : &sun.groundDiffuseColor;
	else if (name == "specular")
		color = models ? &sun.modelSpecularColor : &sun.groundSpecularColor;
	if (color == nullptr)
		return 0;
	// The colours are stored with four components, but scripts get the first three.
	Push(L, *color, 3);
	return 3;
}

// Shares the no-argument form with GetSun, then reads the sky object. Both a missing sky and an
// unknown name give no results, so a script can't tell them apart from the return values.
int LuaOpenGL::GetAtmosphere(lua_State* L)
{
	if (lua_gettop(L) == 0)
		return PushLightDir(L, 3);

	const std::string_view name = luaL_checkstring(L, 1);
	// Gives all four components here, where GetSun gives three for the same name. It comes before
	// the sky test because PushLightDir does its own.
	if (name == "pos")
		return PushLightDir(L, 4);
	const ISky* sky = ISky::sky.get();
	if (sky == nullptr)
		return 0;
	if (name == "fogStart" || name == "fogEnd") {
		lua_pushnumber(L, (name == "fogStart") ? sky->fogStart : sky->fogEnd);
		return 1;
	}
	if (name == "skyColor" || name == "sunColor" || name == "cloudColor") {
		// This form of Push puts exactly three numbers on the stack, which the returned count must
		// match.
		Push(L, (name == "skyColor") ? sky->skyColor : (name == "sunColor") ? sky->sunColor : sky->cloudColor);
		return 3;
	}
	if (name == "fogColor" || name == "skyAxisAngle") {
		// These two carry a meaningful fourth component, so they go through the counted form with
		// 4.
		Push(L, (name == "fogColor") ? sky->fogColor : sky->skyAxisAngle, 4);
		return 4;
	}
	return 0;
}

// Looks the key up in four tables in turn, one per value type, since the type decides what is
// pushed and how many results there are: three for a colour, one for the rest. The tables are
// rebuilt on each call, so they hold the current values. A new parameter needs just a row in the
// table of its type.
int LuaOpenGL::GetWaterRendering(lua_State* L)
{
	const char* key = luaL_checkstring(L, 1);
	// Comparing through a string_view compares characters; comparing key with a table name
	// directly would compare addresses. The plain pointer is kept for the error message.
	const std::string_view name = key;
	const CWaterRendering& w = *waterRenderingInst;

	const struct {
		const char* name;
		const float3* value;
	} colors[] = {{"absorb", &w.absorb},
	              {"baseColor", &w.baseColor},
	              {"minColor", &w.minColor},
	              {"surfaceColor", &w.surfaceColor},
	              {"planeColor", &w.planeColor},
	              {"diffuseColor", &w.diffuseColor},
	              {"specularColor", &w.specularColor}};
	for (const auto& c : colors) {
		if (name == c.name) {
			Push(L, *c.value);
			return 3;
		}
	}
	// Numbers are copied into the rows, and numTiles is cast so that it fits the same float
	// column.
	const struct {
		const char* name;
		float value;
	} numbers[] = {{"repeatX", w.repeatX},
	               {"repeatY", w.repeatY},
	               {"surfaceAlpha", w.surfaceAlpha},
	               {"ambientFactor", w.ambientFactor},
	               {"diffuseFactor", w.diffuseFactor},
	               {"specularFactor", w.specularFactor},
	               {"specularPower", w.specularPower},
	               {"fresnelMin", w.fresnelMin},
	               {"fresnelMax", w.fresnelMax},
	               {"fresnelPower", w.fresnelPower},
	               {"reflectionDistortion", w.reflectionDistortion},
	               {"blurBase", w.blurBase},
	               {"blurExponent", w.blurExponent},
	               {"perlinStartFreq", w.perlinStartFreq},
	               {"perlinLacunarity", w.perlinLacunarity},
	               {"perlinAmplitude", w.perlinAmplitude},
	               {"windSpeed", w.windSpeed},
	               {"waveOffsetFactor", w.waveOffsetFactor},
	               {"waveLength", w.waveLength},
	               {"waveFoamDistortion", w.waveFoamDistortion},
	               {"waveFoamIntensity", w.waveFoamIntensity},
	               {"causticsResolution", w.causticsResolution},
	               {"causticsStrength", w.causticsStrength},
	               {"numTiles", static_cast<float>(w.numTiles)}};
	for (const auto& n : numbers) {
		if (name == n.name) {
			lua_pushnumber(L, n.value);
			return 1;
		}
	}
	const struct {
		const char* name;
		bool value;
	} flags[] = {
	    {"shoreWaves", w.shoreWaves}, {"forceRendering", w.forceRendering}, {"hasWaterPlane", w.hasWaterPlane}};
	for (const auto& f : flags) {
		if (name == f.name) {
			lua_pushboolean(L, f.value);
			return 1;
		}
	}
	// Holds pointers so that a lookup doesn't copy three strings.
	const struct {
		const char* name;
		const std::string* value;
	} texts[] = {{"texture", &w.texture}, {"foamTexture", &w.foamTexture}, {"normalTexture", &w.normalTexture}};
	for (const auto& t : texts) {
		if (name == t.name) {
			// Passes the length along, so the text need not be scanned for its end.
			lua_pushlstring(L, t.value->data(), t.value->size());
			return 1;
		}
	}
	// Reached when no table has the key. luaL_error does not return; the return statement only
	// gives the function a formal result.
	return luaL_error(L, "[%s] unknown key %s", "GetWaterRendering", key);
}

// Follows the pattern of GetWaterRendering: a known key gives four numbers or one boolean, and an
// unknown key raises a Lua error.
int LuaOpenGL::GetMapRendering(lua_State* L)
{
	const char* key = luaL_checkstring(L, 1);
	const std::string_view name = key;
	const CMapRendering& m = *mapRenderingInst;
	if (name == "splatTexScales" || name == "splatTexMults") {
		Push(L, (name == "splatTexScales") ? m.splatTexScales : m.splatTexMults, 4);
		return 4;
	}
	const struct {
		const char* name;
		bool value;
	} flags[] = {{"splatDetailNormalDiffuseAlpha", m.splatDetailNormalDiffuseAlpha},
	             {"voidWater", m.voidWater},
	             {"voidGround", m.voidGround}};
	for (const auto& f : flags) {
		if (name == f.name) {
			lua_pushboolean(L, f.value);
			return 1;
		}
	}
	return luaL_error(L, "[%s] unknown key %s", "GetMapRendering", key);
}
