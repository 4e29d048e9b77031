/*
 * Keeps program objects in a two-level map, owner class first and program name second, and hands
 * out raw pointers to them. Those pointers stay good until the name, its class or the whole
 * handler is released, so holders must drop them by then. Registered programs are destroyed
 * through DeleteProgram alone, whichever release call starts it.
 */
#include "Rendering/Shaders/ShaderHandler.h"

#include "Rendering/Shaders/Shader.h"
#include "System/Log/ILog.h"

CShaderHandler* CShaderHandler::GetInstance()
{
	if (gShaderHandler == nullptr)
		gShaderHandler = new CShaderHandler();
	return gShaderHandler;
}

void CShaderHandler::FreeInstance()
{
	CShaderHandler* handler = gShaderHandler;
	// Cleared first: programs released below must not find the dying handler.
	gShaderHandler = nullptr;
	delete handler;
}

CShaderHandler::~CShaderHandler()
{
	for (auto& [poClass, poMap] : programObjects)
		ReleaseProgramObjectsMap(poMap);
	programObjects.clear();
	// Programs a reload parked here and nobody took back would outlive every owner.
	if (GL::fn.DeleteProgram != nullptr)
		for (const auto& [hash, programId] : shaderCache)
			glDeleteProgram(programId);
	shaderCache.clear();
}

Shader::IProgramObject* CShaderHandler::CreateProgramObject(const std::string& poClass, const std::string& poName)
{
	// Indexing adds an empty map for a class seen for the first time.
	ProgramObjMap& poMap = programObjects[poClass];
	if (const auto it = poMap.find(poName); it != poMap.end()) {
		LOG_SL("Shader", L_WARNING, "[SH::%s] program-object \"%s\" already exists", "CreateProgramObject",
		       poName.c_str());
		return it->second;
	}
	Shader::IProgramObject* program = new Shader::GLSLProgramObject(poName);
	poMap.emplace(poName, program);
	return program;
}

Shader::IProgramObject* CShaderHandler::GetProgramObject(const std::string& poClass, const std::string& poName) const
{
	const auto classIt = programObjects.find(poClass);
	if (classIt == programObjects.end())
		return nullptr;
	const auto it = classIt->second.find(poName);
	return (it != classIt->second.end()) ? it->second : nullptr;
}

namespace {
// The shared null program may sit in a map but belongs to nobody here, so it is neither released
// nor deleted.
void DeleteProgram(Shader::IProgramObject* program)
{
	if (program == Shader::nullProgramObject)
		return;
	program->Release();
	delete program;
}
} // namespace

bool CShaderHandler::ReleaseProgramObject(const std::string& poClass, const std::string& poName)
{
	const auto classIt = programObjects.find(poClass);
	if (classIt == programObjects.end())
		return false;
	const auto it = classIt->second.find(poName);
	if (it == classIt->second.end())
		return false;
	DeleteProgram(it->second);
	// The class entry stays even when this was its last program, so ReleaseProgramObjects on that
	// class still returns true.
	classIt->second.erase(it);
	return true;
}

bool CShaderHandler::ReleaseProgramObjects(const std::string& poClass)
{
	const auto classIt = programObjects.find(poClass);
	if (classIt == programObjects.end())
		return false;
	ReleaseProgramObjectsMap(classIt->second);
	programObjects.erase(classIt);
	return true;
}

// Empties the map but leaves its entry in programObjects, which lets the destructor call this
// while iterating over that table.
void CShaderHandler::ReleaseProgramObjectsMap(ProgramObjMap& poMap)
{
	for (auto& [poName, program] : poMap)
		DeleteProgram(program);
	poMap.clear();
}

// A Reload must not register or release programs: that could invalidate the iterators of both
// loops.
void CShaderHandler::ReloadAll()
{
	for (auto& [poClass, poMap] : programObjects)
		for (auto& [poName, program] : poMap)
			program->Reload(true, true);
}

Shader::IShaderObject* CShaderHandler::CreateShaderObject(const std::string& soName, const std::string& soDefs,
                                                          GLenum soType)
{
	return new Shader::GLSLShaderObject(soType, soName, soDefs);
}
