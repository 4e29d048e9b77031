#include "Sim/Models/IModelParser.h"

#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/3DOParser.h"
#include "Sim/Models/ModelReadHelpers.h"
#include "Sim/Models/ModelTextures.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/Q3OParser.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/Threading/LoadLock.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace {
constexpr const char* FindModes = "Mmeb";
constexpr const char* ModelDir = "objects3d/";

std::vector<std::pair<int, CModelLoader::FormatProvider>>& FormatProviders()
{
	static std::vector<std::pair<int, CModelLoader::FormatProvider>> providers;
	return providers;
}

/// Dummy pieces for when the 3DO pool itself is used up: a failed model must
/// still become the one-piece dummy. Guarded by the models lock.
std::deque<S3DOPiece> spareDummyPieces;

/// Every reader's triangles must name vertices of their own piece: the
/// shatter split, the normal passes and the GPU buffers index with them.
void CheckPieceIndices(const S3DModel& model)
{
	for (const S3DModelPiece* piece : model.pieceObjects) {
		for (const std::uint32_t i : piece->indices) {
			if (i >= piece->vertices.size())
				throw content_error("piece \"" + piece->name + "\" of model \"" + model.name + "\" has index " +
				                    std::to_string(i) + " outside its " + std::to_string(piece->vertices.size()) +
				                    " vertices");
		}
	}
}

std::string FormatText(const char* fmt, const std::string& a, const std::string& b = {})
{
	char buf[2048];
	std::snprintf(buf, sizeof(buf), fmt, a.c_str(), b.c_str());
	return buf;
}
} // namespace

CModelLoader::FormatRegistration::FormatRegistration(int order, FormatProvider provider)
{
	auto& providers = FormatProviders();
	const auto at = std::upper_bound(providers.begin(), providers.end(), order,
	                                 [](int o, const auto& entry) { return o < entry.first; });
	providers.insert(at, {order, provider});
}

void CModelLoader::RegisterModelFormats()
{
	formats.clear();
	formats.emplace_back("3do", &g3DOParser);
	formats.emplace_back("q3o", &gQ3OParser);
	for (const auto& [order, provider] : FormatProviders())
		provider(formats);
}

IModelTextures& IModelTextures::None()
{
	static IModelTextures none;
	return none;
}

void CModelLoader::Init(IModelTextures* withTextures)
{
	textures = (withTextures != nullptr) ? withTextures : &IModelTextures::None();
	RegisterModelFormats();
	std::vector<IModelParser*> parsers;
	for (const FormatEntry& f : formats) {
		if (std::find(parsers.begin(), parsers.end(), f.second) == parsers.end())
			parsers.push_back(f.second);
	}
	for (IModelParser* p : parsers)
		p->Init();

	KillModels();
	models = std::make_unique<S3DModel[]>(MaxModels);
	numModels = 0;
	models[0].id = 0;
	LoadDummyModel(models[0]);
}

void CModelLoader::KillModels()
{
	models.reset();
	numModels = 0;
}

void CModelLoader::Kill()
{
	KillModels();
	std::vector<IModelParser*> parsers;
	for (const FormatEntry& f : formats) {
		if (std::find(parsers.begin(), parsers.end(), f.second) == parsers.end())
			parsers.push_back(f.second);
	}
	for (IModelParser* p : parsers)
		p->Kill();
	spareDummyPieces.clear();
	errors.clear();
	cache.clear();
	formats.clear();
	textures = &IModelTextures::None();
}

void CModelLoader::LoadDummyModel(S3DModel& model)
{
	S3DModelPiece* piece = nullptr;
	try {
		piece = g3DOParser.AllocPiece();
	} catch (const content_error&) {
		piece = &spareDummyPieces.emplace_back();
	}
	piece->Clear();
	piece->model = &model;
	model.modelType = MODELTYPE_3DO;
	model.numPieces = 1;
	model.pieceObjects.clear();
	model.FlattenPieceTree(piece);
	piece->colvol = CollisionVolume('b', 'z', float3(-0.0f, -1.0f, -0.0f), ZeroVector);
	model.loadStatus = LOADED;
}

S3DModel* CModelLoader::GetCachedModel(std::string name)
{
	if (name.compare(0, 10, ModelDir) == 0)
		name.erase(0, 10);

	const auto find = [this](const std::string& key) -> S3DModel* {
		const auto it = std::lower_bound(cache.begin(), cache.end(), key,
		                                 [](const auto& entry, const std::string& k) { return entry.first < k; });
		return (it != cache.end() && it->first == key) ? &models[it->second] : nullptr;
	};
	if (S3DModel* m = find(name))
		return m;

	std::string shortName;
	if (!FileSystem::GetExtensionLowerCase(name).empty()) {
		shortName = name.substr(0, name.rfind('.'));
		if (S3DModel* m = find(shortName))
			return m;
	}

	if (numModels == MaxModels - 1) {
		LOG_L(L_ERROR, "[CModelLoader::%s] Model pool of size %i is exhausted. Cannot load model %s", "GetCachedModel",
		      static_cast<int>(MaxModels), name.c_str());
		return &models[0];
	}
	const std::uint32_t id = ++numModels;
	models[id].id = static_cast<int>(id);
	const auto insert = [this, id](const std::string& key) {
		const auto it = std::upper_bound(cache.begin(), cache.end(), key,
		                                 [](const std::string& k, const auto& entry) { return k < entry.first; });
		cache.insert(it, {key, id});
	};
	insert(name);
	if (!shortName.empty())
		insert(shortName);
	return &models[id];
}

S3DModel* CModelLoader::LoadModel(std::string name, bool preload)
{
	if (name.empty())
		return nullptr;
	name = StringToLower(std::move(name));

	S3DModel* model = nullptr;
	bool claimed = false;
	{
		const auto lock = CModelsLock::GetScopedLock();
		// definitions may ask before the drawers started the loader (tools, tests)
		if (models == nullptr)
			Init();
		model = GetCachedModel(name);
		if (model->loadStatus == NOTLOADED) {
			model->loadStatus = LOADING;
			claimed = true;
		}
	}
	if (claimed) {
		// Whatever ends this load, the slot must reach LOADED and waiters must
		// wake: a claimed slot left LOADING would hang every later request.
		try {
			FillModel(*model, name, FindModelPath(name));
		} catch (const std::exception& e) {
			FailModel(*model, name, e.what());
			throw;
		} catch (...) {
			FailModel(*model, name, "unknown exception");
			throw;
		}
		NotifyLoaded();
	}

	WaitLoaded(*model);
	if (!preload) {
		const auto lock = CModelsLock::GetScopedLock();
		Upload(*model);
	}
	return model;
}

void CModelLoader::FailModel(S3DModel& model, const std::string& name, const std::string& reason)
{
	{
		const auto lock = CModelsLock::GetScopedLock();
		LoadDummyModel(model);
		AddError(name, reason);
	}
	NotifyLoaded();
}

void CModelLoader::WaitLoaded(S3DModel& model)
{
	auto lock = CModelsLock::GetScopedLock();
	while (model.loadStatus != LOADED) {
		// loadedMutex is taken before the models lock is let go, and every
		// change to LOADED notifies under it, so no notification is missed
		std::unique_lock<std::mutex> waitLock(loadedMutex);
		lock.unlock();
		loadedCond.wait(waitLock);
		waitLock.unlock();
		lock.lock();
	}
}

void CModelLoader::NotifyLoaded()
{
	const std::scoped_lock lock(loadedMutex);
	loadedCond.notify_all();
}

void CModelLoader::AddError(const std::string& name, const std::string& reason)
{
	errors.emplace_back(name, reason);
}

void CModelLoader::PreloadModel(const std::string& name)
{
	if (!ThreadPool::HasThreads()) {
		LoadModel(name, true);
		return;
	}
	std::future<void> f = ThreadPool::SubmitAsync([this, name]() { LoadModel(name, true); });
	preloadFutures.push_back(f.share());
	// Async tasks wake nobody, and a worker idle since the last load sleeps up to
	// 30 ms before it looks: the first task of a batch wakes them when all sleep
	// (one atomic read while any is at work), so the batch starts at once.
	ThreadPool::NotifyWorkerThreads(false, true);
}

void CModelLoader::DrainPreloadFutures(std::uint32_t maxCount)
{
	const auto isReady = [](const std::shared_future<void>& f) {
		return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
	};
	// The tasks' failures are already in errors (LoadModel records every one),
	// so finished futures are dropped without being examined.
	if (preloadFutures.size() > maxCount && ThreadPool::HasThreads()) {
		// workers whose next task came after they went to sleep look now, not
		// at the end of their sleep
		ThreadPool::NotifyWorkerThreads(true, true);
	}
	while (preloadFutures.size() > maxCount) {
		preloadFutures.erase(std::remove_if(preloadFutures.begin(), preloadFutures.end(), isReady),
		                     preloadFutures.end());
		if (preloadFutures.size() <= maxCount)
			break;
		// waits at most the polling period, and returns early when the oldest finishes
		preloadFutures.front().wait_for(std::chrono::milliseconds(100));
	}
}

void CModelLoader::LogErrors()
{
	const auto lock = CModelsLock::GetScopedLock();
	if (errors.empty())
		return;
	for (const auto& [name, reason] : errors) {
		const std::string text = FormatText("[FATAL ERROR]: could not load model \"%s\" (reason: %s)", name, reason);
		LOG_L(L_ERROR, "%s", text.c_str());
	}
	errors.clear();
	throw content_error("[CModelLoader] couldn't load one or many models");
}

std::vector<std::pair<std::string, std::string>> CModelLoader::GetErrors() const
{
	const auto lock = CModelsLock::GetScopedLock();
	return errors;
}

std::string CModelLoader::FindModelPath(std::string name) const
{
	// an unsafe name is never probed; ParseModel refuses it
	if (name.empty() || !ModelRead::IsSafeFileName(name))
		return name;
	ModelRead::IFileSource& files = ModelRead::GetFileSource();
	if (FileSystem::GetExtensionLowerCase(name).empty()) {
		for (const FormatEntry& f : formats) {
			if (files.FileExists(name + "." + f.first, FindModes)) {
				name += "." + f.first;
				break;
			}
		}
	}
	if (files.FileExists(name, FindModes))
		return name;
	if (name.find(ModelDir) == std::string::npos)
		return FindModelPath(ModelDir + name);
	return name;
}

IModelParser* CModelLoader::GetFormatParser(const std::string& ext) const
{
	const std::string lower = StringToLower(ext);
	for (const FormatEntry& f : formats) {
		if (f.first == lower)
			return f.second;
	}
	return nullptr;
}

void CModelLoader::FillModel(S3DModel& model, const std::string& name, const std::string& path)
{
	ParseModel(model, name, path);
	model.SetPieceMatrices();
	PostProcessGeometry(model);
}

void CModelLoader::ParseModel(S3DModel& model, const std::string& name, const std::string& path)
{
	try {
		if (!ModelRead::IsSafeFileName(path))
			throw content_error("model name \"" + name + "\" is absolute or climbs out of its directory");
		IModelParser* parser = GetFormatParser(FileSystem::GetExtensionLowerCase(path));
		if (parser == nullptr)
			throw content_error(FormatText("could not find a parser for model \"%s\" (unknown format?)", name));
		parser->Load(model, path, *textures);
		if (model.numPieces > MaxPiecesPerModel)
			throw content_error("A model has too many pieces (>" + std::to_string(MaxPiecesPerModel) + "): " + path);
		CheckPieceIndices(model);
	} catch (const content_error& e) {
		const auto lock = CModelsLock::GetScopedLock();
		LoadDummyModel(model);
		AddError(name, e.what());
	}
}

void CModelLoader::PostProcessGeometry(S3DModel& model)
{
	// a dummy model has nothing to process and was announced by its failure path
	if (model.loadStatus == LOADED)
		return;
	for (std::size_t i = 0; i < model.pieceObjects.size(); ++i)
		model.pieceObjects[i]->PostProcessGeometry(static_cast<std::uint32_t>(i));
	// the shatter directions of all pieces at once, in the order piece by piece
	// would take them; counted once every piece has its triangles, as a 3DO
	// piece makes its own in PostProcessGeometry
	thread_local std::vector<float3> shatterDirs;
	std::size_t split = 0;
	for (const S3DModelPiece* piece : model.pieceObjects)
		split += piece->HasGeometry() ? 1 : 0;
	shatterDirs.resize(split * S3DModelPiece::ShatterDirections);
	S3DModelPiece::RollShatterDirections(shatterDirs.data(), shatterDirs.size());
	const float3* dirs = shatterDirs.data();
	for (S3DModelPiece* piece : model.pieceObjects) {
		if (!piece->HasGeometry())
			continue;
		piece->CreateShatterPieces(dirs);
		dirs += S3DModelPiece::ShatterDirections;
	}
	// The geometry store takes its own locks and copies models loaded on
	// different threads in parallel; only the state change needs the models lock.
	if (S3DModelVAO::HasInstance()) {
		S3DModelVAO::GetInstance().ProcessVertices(model);
		S3DModelVAO::GetInstance().ProcessIndicies(model);
	}
	{
		const auto lock = CModelsLock::GetScopedLock();
		model.loadStatus = LOADED;
	}
	NotifyLoaded();
}

void CModelLoader::Upload(S3DModel& model) const
{
	if (model.uploaded)
		return;
	{
		const auto lock = CLoadLock::GetScopedLock();
		if (S3DModelVAO::HasInstance())
			S3DModelVAO::GetInstance().UploadVBOs();
		if (model.modelType != MODELTYPE_3DO)
			textures->LoadTexture(&model);
	}
	for (S3DModelPiece* piece : model.pieceObjects)
		piece->ReleaseShatterIndices();
	model.uploaded = true;
}
