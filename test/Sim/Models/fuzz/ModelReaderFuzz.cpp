// Reads arbitrary bytes as a Q3O or a 3DO model (the program's fuzzInputKind,
// "q3o" or "3do", picks the reader) and post-processes what loads the way the
// loader does: piece matrices, drawable geometry, shatter groups, tangents.
// Nothing may crash, leak or hang: bad files must come back as content errors.
#include "../ModelFileWriters.h"
#include "Sim/Models/3DOParser.h"
#include "Sim/Models/Q3OParser.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>
#include <vector>

// the model format of this program, given by its build
extern const char* const fuzzInputKind;

namespace {
model_files::CMemoryFileSource files;

IModelParser& Reader()
{
	if (std::string(fuzzInputKind) == "q3o")
		return gQ3OParser;
	return g3DOParser;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool once = [] {
		ModelRead::SetFileSource(&files);
		log_enable_and_disable(false);
		return true;
	}();
	(void)once;

	const std::string path = std::string("fuzz.") + fuzzInputKind;
	files.Add(path, std::vector<uint8_t>(data, data + size));
	IModelParser& reader = Reader();
	reader.Init();
	{
		S3DModel model;
		try {
			reader.Load(model, path);
			model.SetPieceMatrices();
			for (std::size_t i = 0; i < model.pieceObjects.size(); ++i) {
				model.pieceObjects[i]->PostProcessGeometry(static_cast<std::uint32_t>(i));
				model.pieceObjects[i]->CreateShatterPieces();
			}
		} catch (const content_error&) {
			// the expected end of a bad file
		}
	}
	reader.Kill();
	return 0;
}
