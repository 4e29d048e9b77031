#include "Rendering/Env/Particles/ProjectileQuadRuns.h"

#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
/// What the shared buffers held after a walk, byte for byte.
struct SBuffers {
	std::vector<std::uint8_t> quadBytes;
	std::vector<std::uint32_t> indices;
	std::vector<std::uint8_t> lineBytes;
	bool operator==(const SBuffers&) const = default;
};

template <typename V> std::vector<std::uint8_t> BytesOf(const CpuRenderBuffer<V>& b)
{
	std::vector<std::uint8_t> bytes(b.vertices.size() * sizeof(V));
	if (!bytes.empty())
		std::memcpy(bytes.data(), b.vertices.data(), bytes.size());
	return bytes;
}

SBuffers TakeSharedBuffers()
{
	CpuRenderBuffer<VA_TYPE_PROJ>& quads = CExpGenSpawnable::GetPrimaryRenderBuffer();
	CpuRenderBuffer<VA_TYPE_TC>& lines = CTracerProjectile::GetLinesRB();
	SBuffers got{BytesOf(quads), std::vector<std::uint32_t>(quads.indices.begin(), quads.indices.end()),
	             BytesOf(lines)};
	quads.Clear();
	lines.Clear();
	return got;
}

/// Entry i's drawing as the effects' is: none to three quads through the shared writer,
/// placed from the effect camera as billboards are, now and then a tracer's line, each
/// value telling the entry and its quad apart.
void DrawEntry(std::size_t i)
{
	const float f = static_cast<float>(i);
	const float3 eye = effects::Camera().pos + effects::PlayerCamera().pos * 0.5f;
	SColor c;
	c.r = static_cast<std::uint8_t>(i);
	c.g = static_cast<std::uint8_t>(i >> 8);
	c.b = 7;
	c.a = 255;
	for (std::size_t q = 0; q < i % 4; ++q) {
		const float3 o = float3(f, static_cast<float>(q), -f) + eye;
		CExpGenSpawnable::AddEffectsQuadImpl(
		    static_cast<std::uint32_t>(q), {o, 0.0f, 0.0f, c}, {o + float3(1.0f, 0.0f, 0.0f), 1.0f, 0.0f, c},
		    {o + float3(1.0f, 1.0f, 0.0f), 1.0f, 1.0f, c}, {o + float3(0.0f, 1.0f, 0.0f), 0.0f, 1.0f, c},
		    float3(2.0f, 2.0f, 1.0f), f * 0.01f);
	}
	if (i % 5 == 2) {
		CpuRenderBuffer<VA_TYPE_TC>& lines = CTracerProjectile::GetLinesRB();
		lines.AddVertex({float3(f, 0.0f, 0.0f), 0.0f, 0.0f, c});
		lines.AddVertex({float3(f, 1.0f, 0.0f), 1.0f, 1.0f, c});
	}
}
/// A walk of `count` entries, the calling thread drawing those `onCaller` names.
struct WalkCase {
	const char* name;
	std::size_t count;
	std::function<bool(std::size_t)> onCaller;
};
} // namespace

// The entries the calling thread must draw fall anywhere: none, a few scattered, the
// first and last of the walk and of its runs, a long stretch of them, every one. The
// buffers must hold what one thread walking in order writes, after what they held
// before, and the calling thread's entries must be drawn by it, in order.
TEST(ProjectileQuadRuns, ParallelWalkWritesTheBuffersOneThreadWrites)
{
	const WalkCase cases[] = {
	    {"none", 3001, [](std::size_t) { return false; }},
	    {"scattered", 3001, [](std::size_t i) { return i % 97 == 5; }},
	    {"ends and run edges", 2048, [](std::size_t i) { return i == 0 || i == 2047 || i % 64 == 63 || i % 64 == 0; }},
	    {"a long stretch", 3001, [](std::size_t i) { return i >= 700 && i < 1900; }},
	    {"all", 600, [](std::size_t) { return true; }},
	    {"below the parallel walk", CProjectileQuadRuns::ParallelFrom - 1, [](std::size_t i) { return i % 3 == 0; }},
	};
	ThreadPool::SetMaxThreadsOverride(8);
	for (const WalkCase& c : cases) {
		SCOPED_TRACE(c.name);
		SBuffers reference;
		for (int threads : {1, 2, 8}) {
			SCOPED_TRACE(threads);
			ThreadPool::SetThreadCount(threads);
			// what the buffers held before the pass stays in front
			DrawEntry(3);
			DrawEntry(7);
			CProjectileQuadRuns runs;
			std::vector<std::size_t> callerEntries;
			bool callerOffThread = false;
			runs.DrawAll(
			    c.count,
			    [&](std::size_t i) {
				    if (c.onCaller(i) && c.count >= CProjectileQuadRuns::ParallelFrom) {
					    callerEntries.push_back(i);
					    callerOffThread |= ThreadPool::GetThreadNum() != 0;
				    }
				    DrawEntry(i);
			    },
			    c.onCaller);
			const SBuffers got = TakeSharedBuffers();
			if (threads == 1) {
				reference = got;
				continue;
			}
			if (c.count >= CProjectileQuadRuns::ParallelFrom) {
				EXPECT_GT(runs.NumRuns(), 1u);
			}
			EXPECT_FALSE(callerOffThread);
			std::vector<std::size_t> expected;
			for (std::size_t i = 0; i < c.count && c.count >= CProjectileQuadRuns::ParallelFrom; ++i) {
				if (c.onCaller(i))
					expected.push_back(i);
			}
			EXPECT_EQ(callerEntries, expected);
			EXPECT_EQ(got.indices, reference.indices);
			EXPECT_TRUE(got == reference) << "vertices differ";
		}
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}

// A locked buffer refuses the quads of every thread, as it refuses the calling thread's;
// the unlocked one still takes its own.
TEST(ProjectileQuadRuns, ParallelWalkKeepsALockedBufferEmpty)
{
	ThreadPool::SetMaxThreadsOverride(8);
	ThreadPool::SetThreadCount(4);
	CpuRenderBuffer<VA_TYPE_PROJ>& quads = CExpGenSpawnable::GetPrimaryRenderBuffer();
	quads.SetLocked(true);
	CProjectileQuadRuns runs;
	runs.DrawAll(
	    2000, [](std::size_t i) { DrawEntry(i); }, [](std::size_t i) { return i % 50 == 0; });
	quads.SetLocked(false);
	EXPECT_EQ(quads.vertices.size(), 0u);
	EXPECT_EQ(quads.indices.size(), 0u);
	EXPECT_EQ(CTracerProjectile::GetLinesRB().vertices.size(), 2u * 400u);
	TakeSharedBuffers();
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}

// A pass begun early is written while the calling thread draws another view: it makes
// another camera active and fills and empties the shared buffers with that view's quads.
// Ended, the pass must leave what DrawAll leaves with the cameras of its start, its
// calling-thread entries drawn by the calling thread with those cameras too; drawn again,
// the same once more. A pass dropped before its end leaves nothing, and the next one
// starts clean.
TEST(ProjectileQuadRuns, ParallelWalkBegunEarlyKeepsItsCameras)
{
	const WalkCase cases[] = {
	    {"none", 3001, [](std::size_t) { return false; }},
	    {"scattered", 3001, [](std::size_t i) { return i % 97 == 5; }},
	    {"all", 600, [](std::size_t) { return true; }},
	};
	const EffectCamera savedCamera = effectResources.camera;
	const EffectCamera savedPlayer = effectResources.playerCamera;
	const EffectCamera passCamera{float3(100.0f, 200.0f, 300.0f), float3(0.0f, 0.0f, 1.0f), float3(1.0f, 0.0f, 0.0f),
	                              float3(0.0f, 1.0f, 0.0f), 0};
	const EffectCamera passPlayer{float3(-40.0f, 60.0f, 20.0f), float3(0.0f, 0.0f, 1.0f), float3(1.0f, 0.0f, 0.0f),
	                              float3(0.0f, 1.0f, 0.0f), 0};
	const EffectCamera otherView{float3(-7.0f, -900.0f, 11.0f), float3(0.0f, -1.0f, 0.0f), float3(1.0f, 0.0f, 0.0f),
	                             float3(0.0f, 0.0f, 1.0f), 1};
	ThreadPool::SetMaxThreadsOverride(8);
	for (const WalkCase& c : cases) {
		SCOPED_TRACE(c.name);
		effectResources.camera = passCamera;
		effectResources.playerCamera = passPlayer;
		ThreadPool::SetThreadCount(1);
		CProjectileQuadRuns reference;
		reference.DrawAll(c.count, DrawEntry, c.onCaller);
		const SBuffers expected = TakeSharedBuffers();
		for (int threads : {2, 8}) {
			SCOPED_TRACE(threads);
			ThreadPool::SetThreadCount(threads);
			effectResources.camera = passCamera;
			effectResources.playerCamera = passPlayer;
			CProjectileQuadRuns runs;
			std::vector<std::size_t> callerEntries;
			bool callerOffThread = false;
			ASSERT_TRUE(runs.Start(
			    c.count,
			    [&](std::size_t i) {
				    if (c.onCaller(i)) {
					    callerEntries.push_back(i);
					    callerOffThread |= ThreadPool::GetThreadNum() != 0;
				    }
				    DrawEntry(i);
			    },
			    c.onCaller));
			EXPECT_TRUE(runs.Started());
			// the other view, drawn meanwhile with its own camera; its quads go to the GL
			effectResources.camera = otherView;
			effectResources.playerCamera = otherView;
			for (std::size_t i = 0; i < 400; ++i)
				DrawEntry(i);
			TakeSharedBuffers();
			runs.Finish();
			EXPECT_FALSE(runs.Started());
			// the calling thread's own effects see the active camera again
			EXPECT_EQ(effects::Camera().pos, otherView.pos);
			EXPECT_FALSE(callerOffThread);
			std::vector<std::size_t> wanted;
			for (std::size_t i = 0; i < c.count; ++i) {
				if (c.onCaller(i))
					wanted.push_back(i);
			}
			EXPECT_EQ(callerEntries, wanted);
			const SBuffers got = TakeSharedBuffers();
			EXPECT_EQ(got.indices, expected.indices);
			EXPECT_TRUE(got == expected) << "vertices differ";

			// drawn again for the view's other side of the water, after more of the other
			// view: the same buffers, the calling thread's entries drawn again by it
			callerEntries.clear();
			for (std::size_t i = 0; i < 50; ++i)
				DrawEntry(i);
			TakeSharedBuffers();
			EXPECT_TRUE(runs.Kept());
			EXPECT_TRUE(runs.Rejoin());
			EXPECT_EQ(callerEntries, wanted);
			EXPECT_FALSE(callerOffThread);
			EXPECT_TRUE(TakeSharedBuffers() == expected) << "drawn again";
			runs.Abandon();
			EXPECT_FALSE(runs.Rejoin()) << "nothing kept once dropped";

			// dropped before its end: nothing reaches the shared buffers
			ASSERT_TRUE(runs.Start(c.count, DrawEntry, c.onCaller));
			runs.Abandon();
			runs.Finish();
			EXPECT_TRUE(TakeSharedBuffers() == SBuffers{});
		}
	}
	// too few entries for the pool: the walk waits for Finish, and is made there with the
	// cameras of its start all the same
	const std::size_t few = CProjectileQuadRuns::ParallelFrom - 1;
	effectResources.camera = passCamera;
	effectResources.playerCamera = passPlayer;
	CProjectileQuadRuns small;
	small.DrawAll(few, DrawEntry, [](std::size_t) { return false; });
	const SBuffers expected = TakeSharedBuffers();
	EXPECT_FALSE(small.Start(few, DrawEntry, [](std::size_t) { return false; }));
	EXPECT_TRUE(small.Started());
	EXPECT_TRUE(TakeSharedBuffers() == SBuffers{}) << "nothing drawn before Finish";
	effectResources.camera = otherView;
	small.Finish();
	EXPECT_TRUE(TakeSharedBuffers() == expected);
	EXPECT_TRUE(small.Rejoin());
	EXPECT_TRUE(TakeSharedBuffers() == expected) << "drawn again alone";
	effectResources.camera = savedCamera;
	effectResources.playerCamera = savedPlayer;
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}
