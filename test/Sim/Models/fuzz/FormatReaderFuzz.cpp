// Reads arbitrary bytes as a model of the program's extension (its
// fuzzInputKind) through the glTF reader ("gltf", "glb") or the Assimp reader
// ("obj"), then poses what loads the way the loader does. Nothing may crash,
// leak or hang: bad files must come back as content errors.
#include "Sim/Models/AssParser.h"
#include "Sim/Models/GLTFParser.h"
#include "Sim/Models/ModelReadHelpers.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>
#include <vector>

// the model format of this program, given by its build
extern const char* const fuzzInputKind;

namespace {
/// The one model file of the run; no meta-file, no other file.
class CFuzzFileSource : public ModelRead::IFileSource {
public:
	bool FileExists(const std::string& path, const std::string&) override { return path == name; }
	bool ReadFile(const std::string& path, const std::string&, std::vector<std::uint8_t>& outData) override
	{
		if (path != name)
			return false;
		outData = data;
		return true;
	}

	std::string name;
	std::vector<std::uint8_t> data;
};

CFuzzFileSource files;

bool IsGLTF()
{
	const std::string ext = fuzzInputKind;
	return ext == "gltf" || ext == "glb";
}

IModelParser& Reader()
{
	// the fuzzer's own glTF reader: the engine's is reached through the format registry only
	static CGLTFParser gltfReader;
	if (IsGLTF())
		return gltfReader;
	return gAssParser;
}
} // namespace

// Assimp's own importers leak on some malformed files (inside the library, with
// the scene already released by the importer); those leaks are not the engine's.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool once = [] {
		ModelRead::SetFileSource(&files);
		log_enable_and_disable(false);
		return true;
	}();
	(void)once;

	files.name = std::string("fuzz.") + fuzzInputKind;
	files.data.assign(data, data + size);
	IModelParser& reader = Reader();
	reader.Init();
	{
		S3DModel model;
		try {
			reader.Load(model, files.name);
			model.SetPieceMatrices();
			for (std::size_t i = 0; i < model.pieceObjects.size(); ++i)
				model.pieceObjects[i]->PostProcessGeometry(static_cast<std::uint32_t>(i));
		} catch (const content_error&) {
			// the expected end of a bad file
		}
	}
	reader.Kill();
	return 0;
}
