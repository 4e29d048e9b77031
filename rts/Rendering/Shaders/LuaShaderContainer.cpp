/*
 * Runs a Lua file that returns a table describing a shader and applies that table to a program
 * object. LoadFromLua gives the script some config readers, two hooks into the unsynced API and
 * file access, then passes the root table to LoadFromLuaTable. From there the order matters:
 * texture bindings and stages go in, the program is linked, the initial uniforms are set while it
 * is enabled, and validation comes last. A failure is logged and returned as false, and what was
 * already added to the program stays there.
 */
#include "Rendering/Shaders/LuaShaderContainer.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaHosting/LuaVFS.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

namespace Shader {
namespace {
	// The settings readers of the unsynced API, in their plain form: a key that no source
	// holds gives the caller's default.
	bool HasSetting(const char* key)
	{
		// Without a config handler the scripts get their own defaults.
		return configHandler != nullptr && configHandler->IsSet(key);
	}

	int GetConfigInt(lua_State* L)
	{
		// luaL_checkstring raises a Lua error when the key is missing or is not a string, while
		// the default is optional and falls back to 0.
		const char* key = luaL_checkstring(L, 1);
		const int def = TarnelMath::SaturatingInt(luaL_optnumber(L, 2, 0));
		lua_pushnumber(L, static_cast<lua_Number>(HasSetting(key) ? configHandler->Get<int>(key) : def));
		return 1;
	}

	int GetConfigFloat(lua_State* L)
	{
		const char* key = luaL_checkstring(L, 1);
		const float def = static_cast<float>(luaL_optnumber(L, 2, 0));
		lua_pushnumber(L, static_cast<lua_Number>(HasSetting(key) ? configHandler->Get<float>(key) : def));
		return 1;
	}

	int GetConfigString(lua_State* L)
	{
		const char* key = luaL_checkstring(L, 1);
		const std::string def = luaL_optstring(L, 2, "");
		const std::string value = HasSetting(key) ? configHandler->GetString(key) : def;
		// Pushed with its length, so a value with embedded zero bytes arrives whole.
		lua_pushlstring(L, value.data(), value.size());
		return 1;
	}

	// The view colours and the selection belong to the unsynced API, above the shaders.
	int GetLosViewColors(lua_State* L)
	{
		const auto read = InstalledHooks<SShaderFileReadHooks>().getLosViewColors;
		// Without a hook the function returns no results, which a script sees as nil.
		return read != nullptr ? read(L) : 0;
	}

	int GetSelectedUnitsCount(lua_State* L)
	{
		// Falls back to a number rather than to nothing, so a script can calculate with the count
		// even when no hook is installed.
		if (const auto read = InstalledHooks<SShaderFileReadHooks>().getSelectedUnitsCount; read != nullptr)
			return read(L);
		lua_pushnumber(L, 0);
		return 1;
	}

	/// A string, or the strings of an array from index 1 while they last, joined.
	void ParseShaderTable(const LuaTable& root, const char* key, std::ostringstream& out)
	{
		const LuaTable::DataType type = root.GetType(key);
		if (type == LuaTable::STRING) {
			out << root.GetString(key, "");
			return;
		}
		// A missing key or another type adds nothing, and a stage whose text stays empty is not
		// attached.
		if (type != LuaTable::TABLE)
			return;
		const LuaTable parts = root.SubTable(key);
		// Stops at the first gap: entries 1, 2 and 4 give the first two. Nothing is put between
		// the parts, so they have to bring their own line breaks.
		for (int i = 1; parts.KeyExists(i); i++)
			out << parts.Get(i, std::string());
	}

	enum class UniformKind { Int = 0, Float = 1, Matrix = 2 };

	void SetVectorUniform(IProgramObject* program, UniformState* state, const LuaTable& values, UniformKind kind)
	{
		if (kind == UniformKind::Int) {
			int v[4];
			// Lua arrays start at 1, hence the shift. Missing components become 0, so {1, 2} is
			// sent as (1, 2, 0, 0).
			for (int i = 0; i < 4; i++)
				v[i] = values.Get(i + 1, 0);
			program->SetUniform4v(state, 1, v);
			return;
		}
		float v[4];
		for (int i = 0; i < 4; i++)
			v[i] = values.Get(i + 1, 0.0f);
		program->SetUniform4v(state, 1, v);
	}

	void SetMatrixUniform(IProgramObject* program, UniformState* state, const LuaTable& values)
	{
		const int length = values.GetLength();
		float m[16] = {};
		// Bounded by the array: a table of 20 values fills 16 and then ends in the error branch
		// below.
		for (int i = 0; i < std::min(length, 16); i++)
			m[i] = values.Get(i + 1, 0.0f);
		switch (length) {
		// The length picks the matrix size. The values are passed untransposed, so GL takes them
		// column by column.
		case 4:
			program->SetUniformMatrix2x2(state, false, m);
			break;
		case 9:
			program->SetUniformMatrix3x3(state, false, m);
			break;
		case 16:
			program->SetUniformMatrix4x4(state, false, m);
			break;
		default:
			LOG_L(L_ERROR, "%s-shader uniformMatrix error: only square matrices supported right now: %s",
			      program->GetName().c_str(), program->GetLog().c_str());
			break;
		}
	}

	void ParseUniformsTable(IProgramObject* program, const LuaTable& root, const char* key, UniformKind kind)
	{
		const LuaTable uniforms = root.SubTable(key);
		if (!uniforms.IsValid())
			return;
		std::vector<std::string> names;
		uniforms.GetKeys(names);
		for (const std::string& uniformName : names) {
			UniformState* state = program->GetUniformState(uniformName);
			const LuaTable::DataType type = uniforms.GetType(uniformName);
			if (kind == UniformKind::Matrix) {
				// A matrix entry that is not a table is skipped without a message.
				if (type == LuaTable::TABLE)
					SetMatrixUniform(program, state, uniforms.SubTable(uniformName));
				continue;
			}
			if (type == LuaTable::TABLE)
				SetVectorUniform(program, state, uniforms.SubTable(uniformName), kind);
			else if (kind == UniformKind::Int)
				program->SetUniform(state, uniforms.Get(uniformName, 0));
			else
				program->SetUniform(state, uniforms.Get(uniformName, 0.0f));
		}
	}

	void LoadTextures(IProgramObject* program, const LuaTable& root)
	{
		std::vector<std::pair<int, std::string>> textures;
		root.SubTable("textures").GetPairs(textures);
		// The keys come in no fixed order, so sorting makes the bindings go in by ascending
		// texture unit.
		std::sort(textures.begin(), textures.end());
		for (const auto& [unit, textureName] : textures)
			program->AddTextureBinding(unit, textureName);
	}
} // namespace

bool LoadFromLuaTable(IProgramObject* program, const LuaTable& root)
{
	LoadTextures(program, root);

	constexpr std::pair<const char*, GLenum> Stages[] = {
	    {"vertex", GL_VERTEX_SHADER},     {"tcs", GL_TESS_CONTROL_SHADER},  {"tes", GL_TESS_EVALUATION_SHADER},
	    {"geometry", GL_GEOMETRY_SHADER}, {"fragment", GL_FRAGMENT_SHADER}, {"compute", GL_COMPUTE_SHADER}};
	std::ostringstream definitions;
	ParseShaderTable(root, "definitions", definitions);
	std::vector<std::string> sources;
	// The texts are collected in the order of Stages, and the loop below relies on that to pair
	// sources[i] with the type in Stages[i].
	for (const auto& [key, type] : Stages) {
		std::ostringstream text;
		ParseShaderTable(root, key, text);
		sources.push_back(text.str());
	}
	for (std::size_t i = 0; i < sources.size(); i++)
		if (!sources[i].empty())
			program->AttachShaderObject(
			    CShaderHandler::CreateShaderObject(sources[i], definitions.str(), Stages[i].second));

	program->Link();
	if (!program->IsValid()) {
		LOG_L(L_ERROR, "%s-shader compilation error: %s", program->GetName().c_str(), program->GetLog().c_str());
		return false;
	}

	// Uniform calls go to the current program, so it has to be enabled before the tables are read.
	program->Enable();
	// "uniform" and "uniformFloat" are both read as floats; a name found in both ends with the
	// value from the second.
	ParseUniformsTable(program, root, "uniform", UniformKind::Float);
	ParseUniformsTable(program, root, "uniformFloat", UniformKind::Float);
	ParseUniformsTable(program, root, "uniformInt", UniformKind::Int);
	ParseUniformsTable(program, root, "uniformMatrix", UniformKind::Matrix);
	program->Disable();

	// Validation waits for the uniforms, because samplers of different types that all still point
	// at unit 0 make GL refuse the program.
	if (!program->Validate()) {
		LOG_L(L_ERROR, "%s-shader validation error: %s", program->GetName().c_str(), program->GetLog().c_str());
		return false;
	}
	return true;
}

bool IProgramObject::LoadFromLua(const std::string& fileName)
{
	// The qualifier is needed: inside the class the plain name finds this member first and hides
	// the free function.
	return Shader::LoadFromLua(this, fileName);
}

bool LoadFromLua(IProgramObject* program, const std::string& fileName)
{
	// The tables and functions are added before Execute, since the script can call them as soon as
	// it runs.
	LuaParser parser(fileName, "rMmeb", "Mb", false, true);
	parser.GetTable("Tarnel");
	parser.AddFunc("GetConfigInt", GetConfigInt);
	parser.AddFunc("GetConfigFloat", GetConfigFloat);
	parser.AddFunc("GetConfigString", GetConfigString);
	parser.AddFunc("GetLosViewColors", GetLosViewColors);
	parser.AddFunc("GetSelectedUnitsCount", GetSelectedUnitsCount);
	parser.EndTable();
	parser.GetTable("VFS");
	parser.PushFunc(LuaVFS::PushUnsynced);
	parser.EndTable();
	if (!parser.Execute()) {
		LOG_L(L_ERROR, "Failed to parse lua shader \"%s\": %s", fileName.c_str(), parser.GetErrorLog().c_str());
		return false;
	}
	// Uniform names keep their case.
	parser.SetLowerCppKeys(false);
	// The parser is a local, so the root table is used up here while the parser still exists.
	return LoadFromLuaTable(program, parser.GetRoot());
}
} // namespace Shader
