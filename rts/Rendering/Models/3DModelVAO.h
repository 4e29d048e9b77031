// The geometry store of every loaded model: CPU copies of one vertex array and
// one index array that all models append to, and the upload of what is new.
// The GPU side is a seam (`gpuUpload` hooks) until GL buffers exist. One
// global instance made by Init; Process* run under the models lock on any
// loading thread, UploadVBOs where the GL context is held. Unsynced.
#pragma once

#include "Rendering/Models/3DModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class S3DModelVAO {
public:
	/// Writes count elements at element offset first of the GPU buffers.
	struct GpuUpload {
		void (*vertices)(std::size_t first, const SVertexData* data, std::size_t count);
		void (*indices)(std::size_t first, const std::uint32_t* data, std::size_t count);
	};
	static inline GpuUpload gpuUpload = {nullptr, nullptr};

	static void Init();
	static void Kill();
	static S3DModelVAO& GetInstance() { return *instance; }
	static bool HasInstance() { return instance != nullptr; }

	S3DModelVAO();

	/// Appends the model's vertices once; sets each piece's vertStart.
	void ProcessVertices(const S3DModel& model);
	/// Appends the model's indices (then the shatter indices) once; sets the
	/// index ranges of the model and its pieces.
	void ProcessIndicies(S3DModel& model);
	/// Hands everything appended since the last upload to the GPU; drops the
	/// CPU copies afterwards when discardCpuData is set.
	void UploadVBOs();

	const std::vector<SVertexData>& GetVertices() const { return allVertices; }
	const std::vector<std::uint32_t>& GetIndices() const { return allIndices; }
	/// The element offset of the first CPU element in the GPU buffers (non-zero
	/// once CPU copies were dropped).
	std::size_t GetVertexBase() const { return vertBase; }
	std::size_t GetIndexBase() const { return indxBase; }

	bool discardCpuData = false;
	std::size_t vertsUploaded = 0;
	std::size_t indicesUploaded = 0;
	std::size_t gpuVertCount = 0;
	std::size_t gpuIndexCount = 0;

private:
	static inline std::unique_ptr<S3DModelVAO> instance;

	std::vector<SVertexData> allVertices;
	std::vector<std::uint32_t> allIndices;
	/// Elements already dropped from the CPU copies; new data goes after them.
	std::size_t vertBase = 0;
	std::size_t indxBase = 0;
};
