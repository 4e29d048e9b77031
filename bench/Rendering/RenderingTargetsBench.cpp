// The model transforms' upload and the screenshot's read-back on Mesa's software
// renderer (surfaceless EGL), each beside the plain GL call it must stay close
// to (the *_Plain* baselines, in the same run): 100,000 dirty transforms in runs
// of 24 against the same runs copied into the ring's copy of the frame (three
// persistently mapped copies of the span, in turn, as the uploader's ring of three
// must write them: the figure), and against one sub-data upload of the same bytes
// into one buffer, which stays in the cache (for comparison); and a 1920 x 1080
// screenshot's cost to the calling thread against one read of its pixels.
#include "BenchSmoke.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Screenshot.h"
#include "Rendering/Textures/TexMemPool.h"
#include "Sim/Models/ModelsLock.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Threading/ThreadPool.h"
#include "TestTempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {
/// A context, a settings file and the rendering state for the benchmark's run.
class CBenchRendering {
public:
	explicit CBenchRendering(int2 size)
	{
		std::ofstream(dir.Path("tarnelsettings.cfg")).flush();
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		ok = OffscreenEGL::CreateContext({3, 0}, size);
		if (!ok)
			return;
		GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
		CGlobalRendering::InitStatic();
		globalRendering->haveGL4 = true;
		globalRendering->supportPersistentMapping = GL::ext.ARB_buffer_storage;
		globalRendering->winSizeX = size.x;
		globalRendering->winSizeY = size.y;
	}
	~CBenchRendering()
	{
		if (ok)
			CGlobalRendering::KillStatic();
		OffscreenEGL::DestroyContext(false);
		GL::UnloadFunctions();
		ConfigHandler::Deallocate();
	}
	CBenchRendering(const CBenchRendering&) = delete;
	CBenchRendering& operator=(const CBenchRendering&) = delete;

	bool ok = false;

private:
	CTempDir dir;
};

constexpr std::size_t RunLength = 24;

std::size_t DirtyTransforms()
{
	return tarnel::bench::Size<std::size_t>(100000, 240);
}

/// Marks runs of 24 with clean runs of 24 between them, `count` dirty in all.
void MarkRuns(std::size_t first, std::size_t count)
{
	const auto lock = CModelsLock::GetScopedLock();
	const Transform tra(CQuaternion(0, 0, 0, 1), float3(1, 2, 3), 1.0f);
	for (std::size_t i = 0; i < count; i++)
		transformsMemStorage.Set(first + (i / RunLength) * 2 * RunLength + i % RunLength, tra);
}

void BM_TransformsUploaderUpdate(benchmark::State& state)
{
	CBenchRendering rendering({16, 16});
	if (!rendering.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t dirty = DirtyTransforms();
	const ScopedTransformMemAlloc alloc(2 * dirty);
	transformsUploader.Init();
	transformsUploader.Update();
	for (auto _ : state) {
		state.PauseTiming();
		MarkRuns(alloc.GetOffset(), dirty);
		state.ResumeTiming();
		transformsUploader.Update();
		IStreamBufferConcept::PutBufferLocks();
	}
	glFinish();
	transformsUploader.Kill();
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dirty * sizeof(Transform)));
}
BENCHMARK(BM_TransformsUploaderUpdate)->Unit(benchmark::kMicrosecond);

// The floor: the same bytes in one sub-data upload.
void BM_TransformsUploaderUpdate_PlainSubData(benchmark::State& state)
{
	CBenchRendering rendering({16, 16});
	if (!rendering.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t bytes = DirtyTransforms() * sizeof(Transform);
	const std::vector<std::uint8_t> data(bytes, 7);
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
	glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
	for (auto _ : state)
		glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
	glFinish();
	glDeleteBuffers(1, &buffer);
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TransformsUploaderUpdate_PlainSubData)->Unit(benchmark::kMicrosecond);

// The floor of the uploader's work: each frame the same runs, at their places, into the
// next of three persistently mapped copies of the span they lie in, so that each copy is
// written again three frames after it was last.
void BM_TransformsUploaderUpdate_PlainRing(benchmark::State& state)
{
	CBenchRendering rendering({16, 16});
	if (!rendering.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t dirty = DirtyTransforms();
	const std::size_t runBytes = RunLength * sizeof(Transform);
	const std::size_t copyBytes = 2 * dirty * sizeof(Transform);
	const std::vector<std::uint8_t> data(dirty * sizeof(Transform), 7);
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
	const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
	glBufferStorage(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(3 * copyBytes), nullptr, flags);
	auto* mapped =
	    static_cast<std::uint8_t*>(glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(3 * copyBytes), flags));
	std::size_t copy = 0;
	for (auto _ : state) {
		std::uint8_t* dst = mapped + copy * copyBytes;
		for (std::size_t at = 0; at < data.size(); at += runBytes)
			std::memcpy(dst + 2 * at, data.data() + at, std::min(runBytes, data.size() - at));
		copy = (copy + 1) % 3;
		benchmark::ClobberMemory();
	}
	glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
	glDeleteBuffers(1, &buffer);
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_TransformsUploaderUpdate_PlainRing)->Unit(benchmark::kMicrosecond);

int2 ScreenSize()
{
	return tarnel::bench::Size(int2(1920, 1080), int2(64, 32));
}

void BM_TakeScreenshot(benchmark::State& state)
{
	CBenchRendering rendering(ScreenSize());
	if (!rendering.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	ITexMemPool::Init(0);
	CScopedDataDirs dataDirs{1};
	ThreadPool::SetThreadCount(2);
	for (auto _ : state) {
		TakeScreenshot("bmp");
		// The encoding and writing belong to the worker, not to the frame.
		state.PauseTiming();
		WaitForScreenshotSave();
		state.ResumeTiming();
	}
	ThreadPool::SetThreadCount(1);
	ITexMemPool::Kill();
}
BENCHMARK(BM_TakeScreenshot)->Unit(benchmark::kMillisecond);

// The floor: one read of the window's pixels into a buffer of that size.
void BM_TakeScreenshot_PlainReadPixels(benchmark::State& state)
{
	CBenchRendering rendering(ScreenSize());
	if (!rendering.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const int2 size = ScreenSize();
	std::vector<std::uint8_t> pixels(std::size_t(size.x) * std::size_t(size.y) * 4);
	for (auto _ : state) {
		glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_TakeScreenshot_PlainReadPixels)->Unit(benchmark::kMillisecond);
} // namespace
