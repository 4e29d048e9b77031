// The readers of the formats imported through Assimp and of glTF, and their
// entries in the model loader's format registry, made at static initialisation.
#include "Sim/Models/AssParser.h"
#include "Sim/Models/GLTFParser.h"

#include <assimp/Importer.hpp>

#include <algorithm>
#include <array>
#include <sstream>

CAssParser gAssParser;

namespace {
/// The glTF reader; the model loader reaches it through the format registry alone.
CGLTFParser gltfParser;

/// The formats handed to Assimp; others it could read stay unregistered.
constexpr std::array<const char*, 5> AssimpFormats = {"3ds", "dae", "lwo", "obj", "blend"};

void AddFormats(CModelLoader::FormatList& formats)
{
	formats.emplace_back("gltf", &gltfParser);
	formats.emplace_back("glb", &gltfParser);

	// in the order the library lists its extensions ("*.3ds;*.dae;..."), and only
	// those it can import
	const Assimp::Importer importer;
	std::string list;
	importer.GetExtensionList(list);
	std::istringstream entries(list);
	std::string entry;
	while (std::getline(entries, entry, ';')) {
		const std::string ext = entry.rfind("*.", 0) == 0 ? entry.substr(2) : entry;
		if (std::find(AssimpFormats.begin(), AssimpFormats.end(), ext) != AssimpFormats.end())
			formats.emplace_back(ext, &gAssParser);
	}
}

const CModelLoader::FormatRegistration registration(0, AddFormats);
} // namespace
