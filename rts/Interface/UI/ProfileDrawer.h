// The profiler overlay shown while debug rendering is on: each pool thread's
// profiled time slices, the last half second's frames, engine statistics and
// the table of profiler timers with their graphs. One event client that
// exists only while enabled (`ProfileDrawer::instance`); its time-slice lists
// outlive it. Main thread only. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "System/Rectangle.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProfileDrawer : public CEventClient {
public:
	/// (start, end) in engine nanoseconds.
	using Slice = std::pair<std::int64_t, std::int64_t>;

	/// Creates or destroys the overlay; enabling while one exists keeps that one.
	static void SetEnabled(bool enable);
	static bool IsEnabled() { return instance != nullptr; }

	void Update() override;
	bool MousePress(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void DrawScreen() override;
	void DbgTimingInfo(DbgTimingInfoType type, tarnel_time start, tarnel_time end) override;

	/// Drops the slices whose end lies more than half a second before `nowNs`.
	static void DiscardOld(std::deque<Slice>& list, std::int64_t nowNs);
	/// The sweep strip's quads of a list: each slice, and its inset core when wide enough.
	static std::vector<TRectangle<float>> SliceQuads(const std::deque<Slice>& list, const TRectangle<float>& area,
	                                                 float pixelX);
	static std::string ThreadPanelTitle(int poolThreads, std::size_t threadLists);
	/// Line [6], or nothing for an unknown path finder.
	static std::optional<std::string> PathFinderLine(int pathFinderType, std::int64_t queuedUpdates);
	/// Whether the view-fraction point lies over the rows of a table of `numTimers`.
	static bool TableHit(float mx, float my, std::size_t numTimers);
	/// A peak share in percent, red when new.
	static std::string PeakText(float peakShare, bool newPeak);
	/// Line [3]: the simulation, update and draw frame times in milliseconds, each red above
	/// 16, 30 and 16, and the last frame's GPU time.
	static std::string FrameTimeLine(float simMs, float updateMs, float drawMs, float gpuMs);
	/// Line [5].
	static std::string ProjectilesLine(std::size_t synced, std::size_t unsynced, int particles, float saturation);
	/// Line [7], from the Lua allocator's counters.
	static std::string LuaMemoryLine(std::uint64_t bytes, std::uint64_t allocs, std::uint64_t micros,
	                                 std::uint64_t states);
	/// Line [8], from the driver's total and available video memory in KB; zeros when it has no answer.
	static std::string GpuMemoryLine(const std::optional<std::array<int, 2>>& totalAndAvailableKB);
	/// One object pool's reserved and free kilobytes.
	struct SPoolUse {
		float reservedKB = 0.0f;
		float freeKB = 0.0f;
	};
	/// Line [9]: the pools of units, features, projectiles and weapons, in this order.
	static std::string PoolMemoryLine(const std::array<SPoolUse, 4>& pools);
	/// The statistics panel's name of a render buffer layout: what follows its last
	/// underscore, "C" for the coloured one.
	static std::string BufferStatsName(const std::string& layoutName);
	/// One line of the render-buffer statistics.
	static std::string BufferStatsLine(const std::string& name, std::uint64_t elems, std::uint64_t indcs,
	                                   std::uint64_t elemSubmits, std::uint64_t indexSubmits);

	/// The recorded slices of one kind (see DbgTimingInfoType).
	static const std::deque<Slice>& Slices(DbgTimingInfoType type);

private:
	ProfileDrawer();
	~ProfileDrawer() override;

	void DrawThreadPanel() const;
	void DrawFrameGrapher() const;
	void DrawStatistics() const;
	void DrawTimerTable() const;
	void DrawBufferStats() const;

	static inline ProfileDrawer* instance = nullptr;
};
