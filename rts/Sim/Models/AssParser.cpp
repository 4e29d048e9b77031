/*
 * Imports a model file through Assimp and builds the engine's model from the scene. Load runs the
 * meta-file, sets up the importer, reads the bytes and may swap node ids and names in them; Import
 * checks and parses them; LoadScene then goes from textures to pieces, hierarchy, skinned meshes
 * and dimensions. A missing or broken meta-file only means defaults, while a failed import throws.
 * Each Load reads the mesh limits, so Init or SetLimits belongs before loading starts.
 */
#include "Sim/Models/AssParser.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Models/AssIO.h"
#include "Sim/Models/MeshLimits.h"
#include "Sim/Models/ModelMetaFile.h"
#include "Sim/Models/ModelTextures.h"
#include "Sim/Models/ModelUtils.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>

namespace {
bool IsIdChar(std::uint8_t c)
{
	// The unsigned parameter matters: isalnum is undefined for negative values, which bytes above
	// 127 would be as signed char.
	return std::isalnum(c) != 0 || c == '_' || c == '-';
}

bool IsAlpha(std::uint8_t c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// All positions are offsets into the searched buffer; end is one past the closing bracket.
struct STagMatch {
	std::size_t end = 0;
	std::size_t id = 0, idLen = 0, name = 0, nameLen = 0, type = 0, typeLen = 0;
};

/// Matches `<node id="ID" name="NAME" type="TYPE">` at pos by hand: the pattern
/// is fixed, and a regular expression engine recursed itself to death on long ids.
std::optional<STagMatch> MatchNodeTag(const std::uint8_t* text, std::size_t pos, std::size_t end)
{
	STagMatch m;
	const auto literal = [&](const char* s) {
		const std::size_t n = std::strlen(s);
		// pos never passes end, so the unsigned difference cannot wrap, and the length test keeps
		// memcmp inside the text.
		if (end - pos < n || std::memcmp(text + pos, s, n) != 0)
			return false;
		pos += n;
		return true;
	};
	const auto run = [&](bool (*accept)(std::uint8_t), std::size_t& start, std::size_t& len) {
		start = pos;
		// Takes as many characters as it can; the quote that ends a value is not accepted, so the
		// run stops there. An empty value fails the match.
		while (pos < end && accept(text[pos]))
			++pos;
		len = pos - start;
		return len > 0;
	};
	if (!literal("<node id=\"") || !run(IsIdChar, m.id, m.idLen) || !literal("\" name=\"") ||
	    !run(IsIdChar, m.name, m.nameLen) || !literal("\" type=\"") || !run(IsAlpha, m.type, m.typeLen) ||
	    !literal("\">"))
		return std::nullopt;
	m.end = pos;
	return m;
}

void FindTextures(SAssLoadState& state)
{
	using ModelFiles::FindTexture;
	using ModelFiles::FindTextureByRegex;
	// Each search runs only while its slot is empty. For a base name "tank" the first texture is
	// sought as "tank", then "tank1", then by "tex1" and "diffuse" in the model's directory; the
	// second as "tank2", then by "tex2" and "glow".
	std::string primary = FindTextureByRegex("unittextures/", state.baseName);
	std::string secondary;
	if (primary.empty())
		primary = FindTextureByRegex("unittextures/", state.baseName + "1");
	if (secondary.empty())
		secondary = FindTextureByRegex("unittextures/", state.baseName + "2");
	if (primary.empty())
		primary = FindTextureByRegex(state.modelDir, "tex1");
	if (secondary.empty())
		secondary = FindTextureByRegex(state.modelDir, "tex2");
	if (primary.empty())
		primary = FindTextureByRegex(state.modelDir, "diffuse");
	if (secondary.empty())
		secondary = FindTextureByRegex(state.modelDir, "glow");

	if (state.scene.mNumMaterials > 0 && state.scene.mMaterials[0] != nullptr) {
		// Only the first material is asked, and just for the first texture. Each lookup is handed
		// the result so far, so the types build on one another in this order.
		for (const aiTextureType type : {aiTextureType_SPECULAR, aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
			aiString path;
			if (aiGetMaterialString(state.scene.mMaterials[0], _AI_MATKEY_TEXTURE_BASE, type, 0, &path) ==
			    aiReturn_SUCCESS)
				primary = FindTexture(path.C_Str(), state.modelDir, primary);
		}
	}
	// The meta-file's names are looked up last, with the names found so far passed along.
	state.model.texs[0] = FindTexture(state.modelTable.Get("tex1", std::string()), state.modelDir, primary);
	state.model.texs[1] = FindTexture(state.modelTable.Get("tex2", std::string()), state.modelDir, secondary);
}

const aiScene* Import(Assimp::Importer& importer, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
	// the extension names the importer: an empty hint would let Assimp try
	// every importer it has on whatever bytes the archive holds
	const std::string ext = FileSystem::GetExtensionLowerCase(name);
	// Assimp's check is given the dot (".dae"), its format hint below is not ("dae").
	if (ext.empty() || !importer.IsExtensionSupported("." + ext))
		throw content_error("[AssimpParser] Model Import: no importer for the file extension \"" + ext + "\"");
	LOG_SL("Model", L_INFO, "Importing model file: %s", name.c_str());
	const aiScene* scene =
	    importer.ReadFileFromMemory(bytes.data(), bytes.size(), CAssParser::ImportFlags, ext.c_str());
	if (scene == nullptr)
		throw content_error(std::string("[AssimpParser] Model Import: ") + importer.GetErrorString());
	if (scene->mRootNode == nullptr)
		throw content_error("[AssimpParser] Model Import: the scene has no nodes");
	return scene;
}
} // namespace

CAssParser::CAssParser() = default;
CAssParser::~CAssParser() = default;

void CAssParser::SetLimits(int indices, int vertices)
{
	indexLimit = std::max(indices, 1024);
	vertexLimit = std::max(vertices, 1024);
}

void CAssParser::Init()
{
	SetLimits(ModelMeshLimits::recommendedIndices.load(), ModelMeshLimits::recommendedVertices.load());
	pool.Reset();
	// Assimp's messages about a file say nothing the importer's error text does
	// not, and must never reach the engine's log. Its null logger drops them
	// before they are formatted; a created logger with a silent stream would do
	// the same work and write every message into one shared buffer, unguarded,
	// from every thread that imports at the same time.
	Assimp::DefaultLogger::kill();
}

void CAssParser::Kill()
{
	Assimp::DefaultLogger::kill();
	LOG_L(L_INFO, "[AssParser::%s] allocated %u pieces", "Kill", pool.Used());
	pool.Reset();
}

SAssPiece* CAssParser::AllocPiece()
{
	return pool.Alloc();
}

std::uint32_t CAssParser::GetUsedPieces() const
{
	return pool.Used();
}

void CAssParser::PreProcessFileBuffer(std::vector<std::uint8_t>& bytes)
{
	const std::uint8_t* const text = bytes.data();
	// Only the text before the first zero byte is searched; a buffer without one is searched
	// whole.
	const std::size_t end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0)) - bytes.begin();
	const std::string_view view(reinterpret_cast<const char*>(text), end);
	if (end == 0 || view.find("COLLADA") == std::string_view::npos)
		return;
	std::size_t pos = 0;
	while (pos < end) {
		const std::size_t start = view.find("<node id=\"", pos);
		if (start == std::string_view::npos)
			return;
		const std::optional<STagMatch> m = MatchNodeTag(text, start, end);
		if (!m) {
			// A tag of another form stays as it is; the search resumes one byte on.
			pos = start + 1;
			continue;
		}
		// The three values are copied first because the view looks into the bytes about to be
		// overwritten.
		const std::string id(view.substr(m->id, m->idLen));
		const std::string name(view.substr(m->name, m->nameLen));
		const std::string type(view.substr(m->type, m->typeLen));
		const std::string tag = "<node id=\"" + name + "\" name=\"" + id + "\" type=\"" + type + "\">";
		// Swapping two values keeps the length, so the copy fills exactly the old tag: id "n1"
		// with name "turret" becomes id "turret" with name "n1", and no later byte moves.
		std::memcpy(bytes.data() + start, tag.data(), tag.size());
		pos = m->end;
	}
}

void CAssParser::Load(S3DModel& model, const std::string& name, IModelTextures& textures)
{
	LOG_SL("Model", L_INFO, "Loading model: %s", name.c_str());

	const ModelFiles::SMetaFile meta = ModelFiles::FindMetaFile(name);
	if (!meta.exists)
		LOG_SL("Model", L_INFO, "No meta-file '%s'. Using defaults.", meta.name.c_str());
	LuaParser metaParser(meta.name, "Mmeb", "Mmeb", false, true);
	if (!metaParser.Execute())
		LOG_SL("Model", L_INFO, "'%s': %s. Using defaults.", meta.name.c_str(), metaParser.GetErrorLog().c_str());
	const LuaTable modelTable = metaParser.GetRoot();
	if (!modelTable.IsValid())
		LOG_SL("Model", L_INFO, "No valid model metadata in '%s' or no meta-file", meta.name.c_str());

	// Must outlive LoadScene, which walks a scene this object owns.
	Assimp::Importer importer;
	importer.SetPropertyInteger("PP_RVC_FLAGS", RemovedComponents);
	importer.SetPropertyInteger("PP_SLM_VERTEX_LIMIT", vertexLimit);
	// The limit is in indices, the property in triangles: 1024 / 3 gives 341 triangles, or 1023
	// indices.
	importer.SetPropertyInteger("PP_SLM_TRIANGLE_LIMIT", static_cast<int>(unsigned(indexLimit) / 3u));
	// files the format refers to come from the VFS too, never from the raw file system
	importer.SetIOHandler(new AssVFSSystem());

	std::vector<std::uint8_t> bytes = ModelFiles::ReadModelBytes(name);
	// The exchange must come before the import, which reads these bytes.
	if (modelTable.Get("nodenamesfromids", false))
		PreProcessFileBuffer(bytes);
	const aiScene* scene = Import(importer, name, bytes);
	LOG_SL("Model", L_INFO, "Processing scene for model: %s (%d meshes / %d materials / %d textures)", name.c_str(),
	       scene->mNumMeshes, scene->mNumMaterials, scene->mNumTextures);

	LoadScene(model, name, *scene, modelTable, textures);
}

void CAssParser::LoadScene(S3DModel& model, const std::string& name, const aiScene& scene, const LuaTable& modelTable,
                           IModelTextures& textures)
{
	const std::string modelDir = FileSystem::GetDirectory(name);
	const std::string baseName = FileSystem::GetBasename(name);
	model.name = name;
	model.modelType = MODELTYPE_ASS;
	SAssLoadState state{*this, model, scene, modelTable, modelDir, baseName, {}, {}, {}, {}, 0};
	FindTextures(state);
	LOG_SL("Model", L_INFO, "Loading textures. Tex1: '%s' Tex2: '%s'", model.texs[0].c_str(), model.texs[1].c_str());
	textures.PreloadTexture(&model, modelTable.Get("fliptextures", true), modelTable.Get("invertteamcolor", true));

	// Mesh names are gathered only when there are bones. LoadPiece gives no piece to a node named
	// like one of them, so a model without bones keeps the pieces of its mesh nodes.
	state.boneNames = AssSkinning::GetBoneNames(scene);
	if (!state.boneNames.empty())
		state.meshNames = AssSkinning::GetMeshNames(scene);

	LOG_SL("Model", L_INFO, "Loading pieces from root node '%s'", scene.mRootNode->mName.C_Str());
	std::optional<CQuaternion> extraRotation;
	if (modelTable.Get("q3ocompat", false))
		extraRotation = CQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
	// a root node named like a skinned mesh leaves the model without a root piece
	if (AssPieces::LoadPiece(state, scene.mRootNode, extraRotation) == nullptr)
		throw content_error("An assimp model has invalid pieces hierarchy. The root node \"" +
		                    std::string(scene.mRootNode->mName.C_Str()) + "\" carries a skinned mesh.");
	// Needs all pieces loaded, as a parent given by name may come later in the scene than its
	// child.
	AssPieces::BuildPieceHierarchy(state);
	if (!state.meshNames.empty())
		AssSkinning::ReparentSkinnedMeshes(state);

	// Comes last, because moving skinned meshes changes which piece holds which triangles.
	ModelUtils::CalculateModelProperties(model, modelTable);
	ModelLog::LogModelProperties(model);
}
