// Fixture of the shader tests: a real context on Mesa's software renderer with
// the global rendering state, a fresh settings file, the files a test writes
// mapped as the only game archive ("shaders/..."), the shader log captured and
// the shader handler freed when the case ends. Test thread only.
#pragma once

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <map>
#include <string>

class CShaderGLTest : public CVFSTestBase {
protected:
	void SetUp() override { ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context"; }
	~CShaderGLTest() override
	{
		CShaderHandler::FreeInstance();
		if (mounted)
			CVFSHandler::FreeGlobalInstance();
	}

	/// Maps the files (path in the archive to bytes) as the only game archive.
	void Mount(const std::map<std::string, std::string>& files)
	{
		if (mounted)
			CVFSHandler::FreeGlobalInstance();
		const std::string number = std::to_string(++mounts);
		AddDirArchive({"shaders" + number + ".qdd", "Shaders " + number, 1, {}}, files);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Shaders " + number, false);
		mounted = true;
	}

	bool Logged(const std::string& part) const { return log.AllText().find(part) != std::string::npos; }

	CLogCapture log;
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;

private:
	bool mounted = false;
	int mounts = 0;
};

/// A vertex stage that passes the position through, and fragment stages around a colour expression.
inline const char* PassVertex()
{
	return "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
}
