// Streaming to the GPU on Mesa's software renderer (surfaceless EGL): a frame's
// megabyte through the persistent-map and the sub-data strategies, and a million
// coloured vertices appended to a render buffer and uploaded, each beside the
// plain copy it must stay close to (the *_Plain* baselines, in the same run).
#include "BenchSmoke.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/StreamBuffer.h"
#include "Rendering/GL/myGL.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
/// A context for the benchmark's run, released when it ends.
class CBenchContext {
public:
	CBenchContext()
	{
		// Everything after this depends on the result: when creation fails, ok stays false, no GL
		// functions are loaded, and each benchmark tests ok before its first GL call.
		ok = OffscreenEGL::CreateContext({3, 0}, {16, 16});
		if (ok)
			GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
	}
	~CBenchContext()
	{
		// The loaded function pointers are dropped only after the context is gone.
		OffscreenEGL::DestroyContext(false);
		GL::UnloadFunctions();
	}
	// The destructor tears down process-wide GL state, so a copy would tear it down a second time.
	CBenchContext(const CBenchContext&) = delete;
	CBenchContext& operator=(const CBenchContext&) = delete;

	bool ok = false;
};

std::size_t FrameBytes()
{
	// Both sizes divide by 4, so a frame of bytes / 4 words fills the buffer exactly: 1048576
	// bytes are 262144 words, 4096 bytes are 1024.
	return tarnel::bench::Size<std::size_t>(1 << 20, 4096);
}

std::unique_ptr<IStreamBuffer<std::uint32_t>> MakeStream(IStreamBufferConcept::Types type, std::size_t bytes)
{
	IStreamBufferConcept::StreamBufferCreationParams p;
	p.target = GL_ARRAY_BUFFER;
	// Counted in 32-bit elements, not bytes.
	p.numElems = static_cast<std::uint32_t>(bytes / 4);
	p.name = "bench";
	p.type = type;
	return IStreamBuffer<std::uint32_t>::CreateInstance(p);
}

// Shared body of the two strategy benchmarks, which differ only in the type passed in, so their
// figures cover the same sequence of calls.
void StreamFrames(benchmark::State& state, IStreamBufferConcept::Types type)
{
	// Declared before the stream buffer, so it is destroyed after it and the buffer's cleanup
	// still has a live context.
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t bytes = FrameBytes();
	const std::vector<std::uint32_t> frame(bytes / 4, 0x01020304u);
	auto sb = MakeStream(type, bytes);
	for (auto _ : state) {
		// Maps the whole buffer from element 0; the length is again in elements, while the copy
		// below takes bytes.
		std::uint32_t* dst = sb->Map(nullptr, 0, static_cast<std::uint32_t>(frame.size()));
		std::memcpy(dst, frame.data(), bytes);
		sb->Unmap();
		// The swap and the lock call sit inside the timed loop, so the figure holds the per-frame
		// bookkeeping as well as the copy.
		sb->SwapBuffer();
		IStreamBufferConcept::PutBufferLocks();
	}
	// Waits for queued GL work after timing has stopped, so the wait is not part of the figure.
	glFinish();
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_StreamPersistentMap(benchmark::State& state)
{
	StreamFrames(state, IStreamBufferConcept::SB_PERSISTENTMAP);
}
BENCHMARK(BM_StreamPersistentMap)->Unit(benchmark::kMicrosecond);

// The floor of strategy 4: the same copy into three persistently mapped copies, nothing else.
void BM_StreamPersistentMap_PlainMemcpy(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t bytes = FrameBytes();
	const std::vector<std::uint32_t> frame(bytes / 4, 0x01020304u);
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_ARRAY_BUFFER, buffer);
	// The same flags serve storage and mapping, because GL refuses a persistent or coherent
	// mapping of storage created without those bits. Coherent writes need no explicit flush, which
	// leaves the loop free of GL calls.
	const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
	glBufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(3 * bytes), nullptr, flags);
	auto* mapped = static_cast<std::uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(3 * bytes), flags));
	std::size_t copy = 0;
	for (auto _ : state) {
		// With 1 MiB frames the writes go to offsets 0, 1 and 2 MiB, then 0 again. No fence is
		// waited on, since nothing here draws from the buffer.
		std::memcpy(mapped + copy * bytes, frame.data(), bytes);
		copy = (copy + 1) % 3;
		// Makes the compiler treat the mapped bytes as read, so it cannot drop the copies.
		benchmark::ClobberMemory();
	}
	glUnmapBuffer(GL_ARRAY_BUFFER);
	glDeleteBuffers(1, &buffer);
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StreamPersistentMap_PlainMemcpy)->Unit(benchmark::kMicrosecond);

void BM_StreamSubData(benchmark::State& state)
{
	StreamFrames(state, IStreamBufferConcept::SB_BUFFERSUBDATA);
}
BENCHMARK(BM_StreamSubData)->Unit(benchmark::kMicrosecond);

// The floor of strategy 1: a copy into a staging block and one plain sub-data upload.
void BM_StreamSubData_PlainMemcpyAndSubData(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t bytes = FrameBytes();
	const std::vector<std::uint32_t> frame(bytes / 4, 0x01020304u);
	// Allocated once outside the loop, so only the copy is timed.
	std::vector<std::uint32_t> staging(frame.size());
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_ARRAY_BUFFER, buffer);
	// Storage is created once; each iteration overwrites it in place.
	glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	for (auto _ : state) {
		std::memcpy(staging.data(), frame.data(), bytes);
		// Binding and unbinding every iteration is deliberately timed as part of the upload.
		glBindBuffer(GL_ARRAY_BUFFER, buffer);
		glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging.data());
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	}
	glFinish();
	glDeleteBuffers(1, &buffer);
	state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StreamSubData_PlainMemcpyAndSubData)->Unit(benchmark::kMicrosecond);

std::size_t VertexCount()
{
	return tarnel::bench::Size<std::size_t>(1 << 20, 1024);
}

/// A million coloured vertices, one append each, uploaded and ended as a frame.
void BM_RenderBufferAppendUpload(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t n = VertexCount();
	TypedRenderBuffer<VA_TYPE_C> rb(n, 0);
	SColor colour;
	colour.i = 0xFF8040C0u;
	for (auto _ : state) {
		// The index becomes x; a float holds every integer up to 16777216 exactly, so 1048575 is
		// not rounded.
		for (std::size_t i = 0; i < n; i++)
			rb.AddVertex({{static_cast<float>(i), 1.0f, 2.0f}, colour});
		// Upload comes before the swap that ends the frame; the next iteration then appends n
		// vertices anew.
		rb.UploadVBO();
		rb.SwapBuffer();
	}
	glFinish();
	state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_RenderBufferAppendUpload)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied once and uploaded with one sub-data call.
void BM_RenderBufferAppendUpload_PlainMemcpyAndSubData(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	const std::size_t n = VertexCount();
	SColor colour;
	colour.i = 0xFF8040C0u;
	// Every x is 0 here, unlike the appended vertices, but a byte copy costs the same whatever the
	// values.
	std::vector<VA_TYPE_C> source(n, VA_TYPE_C{{0.0f, 1.0f, 2.0f}, colour});
	std::vector<VA_TYPE_C> copy(n);
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_ARRAY_BUFFER, buffer);
	glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(VA_TYPE_C)), nullptr, GL_STREAM_DRAW);
	for (auto _ : state) {
		// The buffer stays bound throughout, so an iteration is just one copy and one upload.
		std::memcpy(copy.data(), source.data(), n * sizeof(VA_TYPE_C));
		glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(VA_TYPE_C)), copy.data());
	}
	glFinish();
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDeleteBuffers(1, &buffer);
	// Counted in vertices, as in the append benchmark, so the two rates compare directly.
	state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_RenderBufferAppendUpload_PlainMemcpyAndSubData)->Unit(benchmark::kMillisecond);
} // namespace
