// The model loader and the interface of its format readers. The loader owns a
// fixed pool of models, caches them by every name they were requested under,
// resolves names through the format registry, loads in parallel while a game
// preloads, and collects load failures for one report. One global instance,
// `modelLoader`; LoadModel and PreloadModel from any thread, the rest from the
// loading or main thread. Unsynced (models are only read by synced code).
#pragma once

#include "Sim/Models/3DModel.h"
#include "Sim/Models/ModelTextures.h"

#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// A format reader. One static object per format, alive for the whole run; its
/// Load may run on several threads at once for different models.
class IModelParser {
public:
	virtual ~IModelParser() = default;
	/// Once when the loader starts.
	virtual void Init() {}
	/// Once when the loader stops: returns every handed-out piece to the pool.
	virtual void Kill() {}
	/// Fills model from the file at path, ending with FlattenPieceTree, asking
	/// textures for its textures. Throws content_error (the reader's own text)
	/// for a missing or malformed file.
	virtual void Load(S3DModel& model, const std::string& path, IModelTextures& textures) = 0;
	/// The same without texture handlers.
	void Load(S3DModel& model, const std::string& path) { Load(model, path, IModelTextures::None()); }
};

class CModelLoader {
public:
	static constexpr std::uint32_t MaxModels = 3840;
	static constexpr int MaxPiecesPerModel = 65534;

	using FormatEntry = std::pair<std::string, IModelParser*>;
	using FormatList = std::vector<FormatEntry>;
	/// Appends (lower-case extension, reader) entries to the registry.
	using FormatProvider = void (*)(FormatList& formats);

	/// Readers outside this library add their formats at static-initialisation
	/// time (their library is then a REGISTRATIONS one); Init calls providers
	/// after the built-in formats, by ascending order value.
	struct FormatRegistration {
		FormatRegistration(int order, FormatProvider provider);
	};

	/// Starts the loader; its readers ask textures (None when null) for the
	/// textures of what they read until Kill. textures outlives the loader's use.
	void Init(IModelTextures* textures = nullptr);
	void Kill();

	/// The model of a name, loaded on first use (waiting when another thread
	/// loads it) and uploaded unless preload is set. Null for an empty name; a
	/// failed load gives the dummy model's content.
	S3DModel* LoadModel(std::string name, bool preload = false);
	/// Loads in the background on a worker thread, without uploading.
	void PreloadModel(const std::string& name);
	/// Blocks until at most maxCount preloads are still running.
	void DrainPreloadFutures(std::uint32_t maxCount);
	/// Logs and sends every collected failure, then throws content_error; does
	/// nothing when there is none.
	void LogErrors();

	std::string FindModelPath(std::string name) const;
	IModelParser* GetFormatParser(const std::string& ext) const;

	/// Turns the model into the one-piece dummy in place.
	void LoadDummyModel(S3DModel& model);

	std::uint32_t GetNumModels() const { return numModels; }
	/// The model of id 1 to GetNumModels().
	const S3DModel& GetModelSlot(std::uint32_t slot) const { return models[slot]; }
	/// The collected (name, reason) failures not yet reported.
	std::vector<std::pair<std::string, std::string>> GetErrors() const;
	const FormatList& GetFormats() const { return formats; }

private:
	void RegisterModelFormats();
	void KillModels();
	S3DModel* GetCachedModel(std::string name);
	void FillModel(S3DModel& model, const std::string& name, const std::string& path);
	void ParseModel(S3DModel& model, const std::string& name, const std::string& path);
	void PostProcessGeometry(S3DModel& model);
	void Upload(S3DModel& model) const;
	/// Records the failure, makes the model the dummy (LOADED) and wakes waiters.
	void FailModel(S3DModel& model, const std::string& name, const std::string& reason);
	void NotifyLoaded();
	void AddError(const std::string& name, const std::string& reason);
	void WaitLoaded(S3DModel& model);

	/// (name, slot) sorted by name; several names may share a slot.
	std::vector<std::pair<std::string, std::uint32_t>> cache;
	FormatList formats;
	std::condition_variable loadedCond;
	std::mutex loadedMutex;
	std::vector<std::shared_future<void>> preloadFutures;
	std::unique_ptr<S3DModel[]> models;
	std::vector<std::pair<std::string, std::string>> errors;
	std::uint32_t numModels = 0;
	IModelTextures* textures = &IModelTextures::None();
};

extern CModelLoader modelLoader;
