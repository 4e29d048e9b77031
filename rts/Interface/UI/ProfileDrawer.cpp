/*
 * Collects the start and end times of frame work in file-level lists and draws them, with the
 * profiler's timers and engine counters, as a debug screen in view fractions. SetEnabled creates
 * or deletes the single instance, whose constructor subscribes it to events; DbgTimingInfo then
 * fills the lists, Update trims them to the last half second, and DrawScreen runs the panels under
 * one projection. Panels queue quads and text in shared buffers: the table and buffer panels flush
 * the quads, and the text goes out last. Timer rows belong to the profiler and are read under its
 * lock; a click flips a row's graph flag.
 */
#include "Interface/UI/ProfileDrawer.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/PanelDrawing.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Fonts/FontRenderer.h"
#include "Rendering/Fonts/FontTexture.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "Sim/Features/Feature.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/Units/UnitMemPool.h"
#include "Sim/Weapons/WeaponMemPool.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"
#include "System/float4.h"
#include "lib/lua/include/LuaUser.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <tuple>

namespace {
constexpr std::int64_t WindowNs = 500000000;
constexpr float RowPitch = 0.013f;
constexpr float TableTop = 0.95f;

// Outlive the overlay: filled only while it exists.
std::deque<ProfileDrawer::Slice> vidFrames, simFrames, lgcFrames, swpFrames, uusFrames;

std::deque<ProfileDrawer::Slice>* ListOf(DbgTimingInfoType type)
{
	switch (type) {
	case DbgTimingInfoType::Draw:
		return &vidFrames;
	case DbgTimingInfoType::SimFrame:
		return &simFrames;
	case DbgTimingInfoType::LuaGarbageCollection:
		return &lgcFrames;
	case DbgTimingInfoType::BufferSwap:
		return &swpFrames;
	case DbgTimingInfoType::UnsyncedUpdate:
		return &uusFrames;
	}
	return nullptr;
}

std::int64_t NowNs()
{
	return tarnel_time::GetTime().ToNanoSecsi();
}

/// Where in the half-second sweep a moment falls, 0 to 1.
float SweepFraction(std::int64_t ns)
{
	// The remainder is taken on integers before going to floating point, so a large clock value
	// costs no precision. 1,250,000,000 ns leaves 0.25 s, which is 0.5 of the sweep.
	return float(double(ns % WindowNs) * 1e-9) / 0.5f;
}

SColor Bytes(const float4& c)
{
	return PanelDrawing::RGBA(PanelDrawing::ChannelByte(c.x), PanelDrawing::ChannelByte(c.y),
	                          PanelDrawing::ChannelByte(c.z), PanelDrawing::ChannelByte(c.w));
}

void AddStrip(const std::deque<ProfileDrawer::Slice>& list, const TRectangle<float>& area, const float4& color)
{
	const float px = (globalRendering != nullptr) ? globalRendering->pixelX : 0.0f;
	for (const TRectangle<float>& q : ProfileDrawer::SliceQuads(list, area, px))
		PanelDrawing::AddQuad(q.x1, q.y1, q.x2, q.y2, Bytes(color));
}

// Cuts the text at 255 characters. The arguments go to a C variadic call, so they must match the
// format exactly, and a std::string needs c_str().
std::string Format(const char* format, auto... args)
{
	char buf[256];
	std::snprintf(buf, sizeof(buf), format, args...);
	return buf;
}
} // namespace

void ProfileDrawer::SetEnabled(bool enable)
{
	if (!enable) {
		// exchange clears instance before the destructor runs, so an event that arrives during
		// deletion finds no overlay in DbgTimingInfo.
		delete std::exchange(instance, nullptr);
		return;
	}
	// A second overlay would stay subscribed with nothing to delete it.
	if (instance != nullptr)
		return;
	instance = new ProfileDrawer();
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	// Peaks restart when the overlay opens, under the profiler's lock because other threads add
	// records.
	profiler.ToggleLock(true);
	for (auto& [name, record] : profiler.GetSortedProfiles())
		record.peakShare = 0.0f;
	profiler.ToggleLock(false);
}

ProfileDrawer::ProfileDrawer() : CEventClient("[ProfileDrawer]", 199991, false)
{
	SetReadAllyTeam(AllAccessTeam);
	autoLinkEvents = true;
	RegisterLinkedEvents(this);
	eventHandler.AddClient(this);
}

ProfileDrawer::~ProfileDrawer()
{
	eventHandler.RemoveClient(this);
	// SetEnabled has already cleared the pointer; this covers deletion by another route.
	if (instance == this)
		instance = nullptr;
}

const std::deque<ProfileDrawer::Slice>& ProfileDrawer::Slices(DbgTimingInfoType type)
{
	static const std::deque<Slice> none;
	const std::deque<Slice>* list = ListOf(type);
	return (list != nullptr) ? *list : none;
}

void ProfileDrawer::DbgTimingInfo(DbgTimingInfoType type, tarnel_time start, tarnel_time end)
{
	if (instance == nullptr)
		return;
	if (std::deque<Slice>* list = ListOf(type); list != nullptr)
		list->emplace_back(start.ToNanoSecsi(), end.ToNanoSecsi());
}

// Age counts from a slice's end, and one exactly 0.5 s old stays. The loop stops at the first
// recent slice, which relies on slices being appended in order of their end times.
void ProfileDrawer::DiscardOld(std::deque<Slice>& list, std::int64_t nowNs)
{
	while (!list.empty() && nowNs - list.front().second > WindowNs)
		list.pop_front();
}

void ProfileDrawer::Update()
{
	const std::int64_t now = NowNs();
	for (std::deque<Slice>* list : {&lgcFrames, &uusFrames, &swpFrames, &vidFrames, &simFrames})
		DiscardOld(*list, now);
}

std::vector<TRectangle<float>> ProfileDrawer::SliceQuads(const std::deque<Slice>& list, const TRectangle<float>& area,
                                                         float px)
{
	std::vector<TRectangle<float>> quads;
	const float w = area.x2 - area.x1;
	for (const Slice& s : list) {
		const float fs = SweepFraction(s.first);
		// A slice that wraps past the window's edge, or a very short one, gets the minimum width.
		const float xs = area.x1 + fs * w;
		// The fractions of a slice that crosses the sweep's edge run backwards: from 0.96 to 0.04
		// with px 0.001 the end becomes 0.961, so the quad never has a negative width.
		const float xe = area.x1 + std::max(SweepFraction(s.second), fs + px) * w;
		quads.emplace_back(xs, area.y1, xe, area.y2);
		// A second quad inset by 3 px overlays the first in the same colour, so a translucent
		// slice shows a stronger core inside a paler border. Slices too narrow for the inset get
		// just the outer quad.
		if (xs + 3.0f * px < xe - 3.0f * px)
			quads.emplace_back(xs + 3.0f * px, area.y1 + 3.0f * px, xe - 3.0f * px, area.y2 - 3.0f * px);
	}
	return quads;
}

std::string ProfileDrawer::ThreadPanelTitle(int poolThreads, std::size_t threadLists)
{
	// Negative pool sizes become 0 before the cast, since a negative int would turn into a huge
	// size_t. DrawThreadPanel counts its strips the same way, so title and strips agree.
	const unsigned count = unsigned(std::min<std::size_t>(std::size_t(std::max(poolThreads, 0)), threadLists));
	return Format("ThreadPool (%.1f seconds :: %u threads)", 0.5, count);
}

std::optional<std::string> ProfileDrawer::PathFinderLine(int pathFinderType, std::int64_t queuedUpdates)
{
	const char* kind = (pathFinderType == 0)    ? "HA"
	                   : (pathFinderType == 1)  ? "QT"
	                   : (pathFinderType == -1) ? "NO"
	                                            : nullptr;
	if (kind == nullptr)
		return std::nullopt;
	// Two 32-bit counts share the 64-bit value, the low half printed first: (3 << 32) | 5 gives
	// {5, 3}. The unsigned casts keep sign bits out of the shift.
	const int first = static_cast<std::int32_t>(static_cast<std::uint64_t>(queuedUpdates) & 0xffffffffu);
	const int second = static_cast<std::int32_t>(static_cast<std::uint64_t>(queuedUpdates) >> 32);
	return Format("[6] (%s)PFS-updates queued: {%i, %i}", kind, first, second);
}

// Hit area of the rows without the header line above them. Its lower edge moves with the row
// count: 10 timers reach from 0.95 down to 0.82. The negated test also rejects a NaN mx.
bool ProfileDrawer::TableHit(float mx, float my, std::size_t numTimers)
{
	if (!(0.6f <= mx && mx <= 0.99f))
		return false;
	return TableTop - float(numTimers) * RowPitch <= my && my <= TableTop;
}

std::string ProfileDrawer::PeakText(float peakShare, bool newPeak)
{
	// The font's colour code is a 0xff byte followed by red, green and blue. Green and blue of
	// 0x01 give red for a new peak, 0xff gives white. A zero byte cannot be used, because Format
	// returns the buffer as a C string and would cut it there.
	const char c = newPeak ? '\x01' : '\xff';
	return Format("\xff\xff%c%c%.2f%%", c, c, peakShare * 100.0f);
}

std::string ProfileDrawer::FrameTimeLine(float simMs, float updateMs, float drawMs, float gpuMs)
{
	// the font's inline colour code for red
	const auto red = [](float value, float limit) { return (value > limit) ? "\xff\xff\x01\x01" : ""; };
	// A time turns red only above its limit, so exactly 16 ms of simulation stays plain.
	return Format("[3] {Sim,Update,Draw}FrameTime={%s%2.1f, %s%2.1f, %s%2.1f (GL=%2.1f)}ms", red(simMs, 16.0f), simMs,
	              red(updateMs, 30.0f), updateMs, red(drawMs, 16.0f), drawMs, gpuMs);
}

std::string ProfileDrawer::ProjectilesLine(std::size_t synced, std::size_t unsynced, int particles, float saturation)
{
	return Format("[5] {Synced,Unsynced}Projectiles={%u,%u} Particles=%u Saturation=%.1f", unsigned(synced),
	              unsigned(unsynced), unsigned(std::max(particles, 0)), saturation);
}

std::string ProfileDrawer::LuaMemoryLine(std::uint64_t bytes, std::uint64_t allocs, std::uint64_t micros,
                                         std::uint64_t states)
{
	// Bytes are divided by 1024 twice but allocations by 1000: 1,572,864 bytes print as 1.5MB and
	// 2,500 allocations as 2.5K. %.5u pads to five digits, so 42 prints as 00042.
	return Format("[7] Lua-allocated memory: %.1fMB (%.1fK allocs : %.5u usecs : %.1u states)",
	              double(bytes) / 1024.0 / 1024.0, double(allocs) / 1000.0, unsigned(micros), unsigned(states));
}

std::string ProfileDrawer::GpuMemoryLine(const std::optional<std::array<int, 2>>& totalAndAvailableKB)
{
	const std::array<int, 2> kb = totalAndAvailableKB.value_or(std::array<int, 2>{0, 0});
	// Shows used over total, so the available amount is subtracted: {2048, 512} prints 1.5MB /
	// 2.0MB. Without figures both are 0.0.
	return Format("[8] GPU-allocated memory: %.1fMB / %.1fMB", double(kb[0] - kb[1]) / 1024.0, double(kb[0]) / 1024.0);
}

// The pools must come in the order units, features, projectiles, weapons to match the letters;
// DrawStatistics builds the array that way.
std::string ProfileDrawer::PoolMemoryLine(const std::array<SPoolUse, 4>& pools)
{
	return Format("[9] SOP-allocated memory: {U,F,P,W}={%.1f/%.1f, %.1f/%.1f, %.1f/%.1f, %.1f/%.1f}KB",
	              pools[0].reservedKB, pools[0].freeKB, pools[1].reservedKB, pools[1].freeKB, pools[2].reservedKB,
	              pools[2].freeKB, pools[3].reservedKB, pools[3].freeKB);
}

std::string ProfileDrawer::BufferStatsName(const std::string& layoutName)
{
	// Keeps what follows the last underscore, so "VA_TYPE_TC" becomes "TC"; a name without one
	// comes back whole.
	const std::size_t cut = layoutName.rfind('_');
	return (cut == std::string::npos) ? layoutName : layoutName.substr(cut + 1);
}

std::string ProfileDrawer::BufferStatsLine(const std::string& name, std::uint64_t elems, std::uint64_t indcs,
                                           std::uint64_t elemSubmits, std::uint64_t indexSubmits)
{
	return Format("\t%s={e=%u i=%u subs{e,i}={%u,%u}}", name.c_str(), unsigned(elems), unsigned(indcs),
	              unsigned(elemSubmits), unsigned(indexSubmits));
}

namespace {
template <typename Pool> ProfileDrawer::SPoolUse PoolUse(const Pool& pool)
{
	const std::size_t slots = pool.NumPages() * Pool::PageSlots;
	// The comparison guards the unsigned subtraction. With 2 pages of 32 slots of 1024 bytes and
	// 50 live objects, the result is 64 KB reserved and 14 KB free.
	const std::size_t freeSlots = (slots > pool.NumLive()) ? slots - pool.NumLive() : 0;
	return {float(double(slots * Pool::SlotBytes) / 1024.0), float(double(freeSlots * Pool::SlotBytes) / 1024.0)};
}

/// Calls f with each of the global typed render buffers, in their slot order.
template <typename F> void ForEachTypedBuffer(F&& f)
{
	[&]<std::size_t... I>(std::index_sequence<I...>)
	{
		(f(static_cast<RenderBuffer&>(RenderBuffer::GetTypedBuffer<std::tuple_element_t<I, RenderBufferTypes>>())),
		 ...);
	}
	(std::make_index_sequence<RenderBuffer::NumTypedBuffers>());
}
} // namespace

bool ProfileDrawer::IsAbove(int x, int y)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	profiler.ToggleLock(true);
	const std::size_t n = profiler.GetSortedProfiles().size();
	profiler.ToggleLock(false);
	return TableHit(m.x, m.y, n);
}

bool ProfileDrawer::MousePress(int x, int y, int /*button*/)
{
	const float2 m = PanelDrawing::MouseToView(x, y);
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	// The rows are read under the profiler's lock: pool threads add records.
	profiler.ToggleLock(true);
	auto& rows = profiler.GetSortedProfiles();
	bool hit = false;
	if (TableHit(m.x, m.y, rows.size())) {
		// Rows count downwards from TableTop: my = 0.93 gives 0.02 / 0.013 = 1.54, the second row.
		// TableHit includes the lower edge, where the quotient can reach rows.size(), hence the
		// check that follows.
		const int row = int((TableTop - m.y) / RowPitch);
		if (row >= 0 && std::size_t(row) < rows.size()) {
			rows[std::size_t(row)].second.showGraph = !rows[std::size_t(row)].second.showGraph;
			hit = true;
		}
	}
	profiler.ToggleLock(false);
	return hit;
}

void ProfileDrawer::DrawScreen()
{
	// The panels below use both pointers without testing them, so they rely on this guard.
	if (font == nullptr || globalRendering == nullptr)
		return;
	// The object needs a name to live to the end of the function; the text flushed last is still
	// drawn under its projection.
	const PanelDrawing::ScopedUnitSquare square;
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	DrawThreadPanel();
	DrawFrameGrapher();
	DrawStatistics();
	DrawTimerTable();
	DrawBufferStats();
	font->DrawBuffered(false);
}

void ProfileDrawer::DrawThreadPanel() const
{
	const float px = globalRendering->pixelX, py = globalRendering->pixelY;
	const std::int64_t now = NowNs();
	PanelDrawing::AddQuad(0.01f - 10 * px, 0.3f - 10 * py, 0.3f + 10 * px, 0.35f + 10 * py,
	                      PanelDrawing::RGBA(0, 0, 0, 127));
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	profiler.ToggleLock(true);
	profiler.CleanupOldThreadProfiles();
	const auto& lists = profiler.GetThreadProfiles();
	const int poolThreads = ThreadPool::GetNumThreads();
	const std::size_t count = std::min<std::size_t>(std::size_t(std::max(poolThreads, 0)), lists.size());
	// One share more than there are strips leaves the top for the title and avoids a division by
	// zero without threads. Four strips give h = 0.01 and end just below 0.34.
	const float h = (0.35f - 0.3f) / float(count + 1);
	for (std::size_t i = 0; i < count; ++i) {
		const std::deque<Slice> slices(lists[i].begin(), lists[i].end());
		AddStrip(slices, {0.01f, 0.3f + float(i) * h, 0.3f, 0.3f + float(i + 1) * h - 4 * py},
		         float4(1.0f, 0.0f, 0.0f, 0.6f));
	}
	profiler.ToggleLock(false);
	const float4 textColor(1.0f, 1.0f, 0.5f, 0.8f);
	font->SetTextColor(&textColor);
	font->glPrint(0.01f, 0.35f, 0.7f, FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_SHADOW | FONT_TOP,
	              ThreadPanelTitle(poolThreads, lists.size()));
	// Doubling the seconds maps the half second to 0 to 1: 0.25 s into the sweep puts the marker
	// at 0.01 + 0.29 * 0.5 = 0.155.
	const float m = 0.01f + (0.3f - 0.01f) * 2.0f * float(double(now % WindowNs) * 1e-9);
	PanelDrawing::AddQuad(m, 0.3f, m + 5 * px, 0.35f, PanelDrawing::RGBA(255, 0, 0, 255));
}

void ProfileDrawer::DrawFrameGrapher() const
{
	const float px = globalRendering->pixelX, py = globalRendering->pixelY;
	const std::int64_t now = NowNs();
	PanelDrawing::AddQuad(0.01f - 10 * px, 0.21f - 10 * py, 0.55f + 10 * px, 0.26f + 20 * py,
	                      PanelDrawing::RGBA(0, 0, 0, 127));
	// The legend's inline colours are those of the strips drawn below, in the same order; change
	// both together.
	const std::string legend = Format("Frame Grapher (%.2fsec)", 0.5) +
	                           "\xff\xff\x80\xff  GC\xff\xff\xff\x01  Unsynced" +
	                           "\xff\x01\x01\xff  Swap\xff\x01\xff\x01  Video\xff\xff\x01\x01  Sim";
	font->glPrint(0.01f, 0.26f + 10 * py, 0.7f, FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_SHADOW | FONT_TOP,
	              legend);
	const TRectangle<float> area = {0.01f, 0.21f, 0.55f, 0.26f};
	AddStrip(lgcFrames, area, float4(1.0f, 0.5f, 1.0f, 0.55f));
	AddStrip(uusFrames, area, float4(1.0f, 1.0f, 0.0f, 0.9f));
	AddStrip(swpFrames, area, float4(0.0f, 0.0f, 1.0f, 0.55f));
	AddStrip(vidFrames, area, float4(0.0f, 1.0f, 0.0f, 0.55f));
	AddStrip(simFrames, area, float4(1.0f, 0.0f, 0.0f, 0.55f));
	const float m = 0.01f + (0.55f - 0.01f) * 2.0f * float(double(now % WindowNs) * 1e-9);
	PanelDrawing::AddQuad(m, 0.21f, m + 10 * px, 0.26f, PanelDrawing::RGBA(255, 0, 0, 255));
	// A scale bar: a fifteenth of the strip's 0.54 width stands for 0.5 s / 15, about 33 ms.
	PanelDrawing::AddQuad(0.55f - 0.54f / 15.0f, 0.26f + 2 * py, 0.55f, 0.26f + 10 * py,
	                      PanelDrawing::RGBA(255, 0, 0, 255));
}

void ProfileDrawer::DrawStatistics() const
{
	const float px = globalRendering->pixelX, py = globalRendering->pixelY;
	PanelDrawing::AddQuad(0.01f - 10 * px, 0.02f - 10 * py, 0.55f + 10 * px, 0.17f + 20 * py,
	                      PanelDrawing::RGBA(0, 0, 0, 127));
	const float4 textColor(1.0f, 1.0f, 0.5f, 0.8f);
	font->SetTextColor(&textColor);
	const int options = FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_SHADOW;
	const float speed = (gs != nullptr) ? gs->speedFactor : 0.0f;
	const float wanted = (gs != nullptr) ? gs->wantedSpeedFactor : 0.0f;
	font->glPrint(0.01f, 0.02f, 0.5f, options,
	              Format("[1] {Draw,Sim}FrameRate={%0.1f, %0.1f}Hz", globalRendering->FPS,
	                     (gu != nullptr) ? double(gu->simFPS.load()) : 0.0));
	font->glPrint(0.01f, 0.04f, 0.5f, options,
	              Format("[2] {Draw,Sim}FrameTick={%u, %d}", unsigned(globalRendering->drawFrame),
	                     (gs != nullptr) ? gs->frameNum : 0));
	if (gu != nullptr) {
		// The two factors turn nanoseconds into milliseconds, so 4,000,000 becomes 4.0.
		const float gpuMs = float(double(globalRendering->CalcGLDeltaTime(0, 7)) * 0.001 * 0.001);
		font->glPrint(0.01f, 0.06f, 0.5f, options,
		              FrameTimeLine(gu->avgSimFrameTime.load(), gu->avgFrameTime, gu->avgDrawFrameTime, gpuMs));
	}
	font->glPrint(0.01f, 0.08f, 0.5f, options,
	              Format("[4] {Current,Wanted}SimSpeedMul={%2.2f, %2.2f}x", speed, wanted));
	font->glPrint(0.01f, 0.10f, 0.5f, options,
	              ProjectilesLine(projectileHandler.GetRegistry(true).size(),
	                              projectileHandler.GetRegistry(false).size(), projectileHandler.GetCurrentParticles(),
	                              projectileHandler.GetParticleSaturation(true)));
	// Each row has a fixed height on the panel, so when there is no path manager or its type is
	// unknown, row [6] stays blank and the others keep their places.
	if (pathManager != nullptr) {
		if (const auto line = PathFinderLine(pathManager->GetPathFinderType(), pathManager->GetNumQueuedUpdates()))
			font->glPrint(0.01f, 0.12f, 0.5f, options, *line);
	}
	SLuaAllocState lua;
	tarnel_lua_alloc_get_stats(&lua);
	font->glPrint(0.01f, 0.14f, 0.5f, options,
	              LuaMemoryLine(lua.allocedBytes.load(), lua.numLuaAllocs.load(), lua.luaAllocTime.load(),
	                            lua.numLuaStates.load()));
	std::array<int, 2> video = {0, 0};
	const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
	const bool haveVideo = GetAvailableVideoRAM(video, vendor);
	font->glPrint(0.01f, 0.16f, 0.5f, options,
	              GpuMemoryLine(haveVideo ? std::optional<std::array<int, 2>>(video) : std::nullopt));
	font->glPrint(
	    0.01f, 0.18f, 0.5f, options,
	    PoolMemoryLine({PoolUse(unitMemPool), PoolUse(featureMemPool), PoolUse(projMemPool), PoolUse(weaponMemPool)}));
}

void ProfileDrawer::DrawBufferStats() const
{
	const float px = globalRendering->pixelX, py = globalRendering->pixelY;
	constexpr float x = 0.01f, y = 0.605f;
	// this panel's vertical margins point inwards
	PanelDrawing::AddQuad(x - 10 * px, y - 0.25f + 10 * py, 0.2f + 10 * px, y + 0.02f - 10 * py,
	                      PanelDrawing::RGBA(0, 0, 0, 127));
	PanelDrawing::DrawQuads();

	// both groups of four counters of every live font, summed pairwise
	std::array<std::uint64_t, 4> fonts = {0, 0, 0, 0};
	{
		// The lock covers the walk over allFonts. The list holds weak pointers, so each is turned
		// into a shared one that keeps the font alive while its counters are read.
		std::scoped_lock lock(CFontTexture::sync);
		for (const auto& weak : CFontTexture::allFonts) {
			const auto live = weak.lock();
			if (live == nullptr)
				continue;
			std::array<std::uint64_t, 8> stats{};
			live->GetRenderer().GetStats(stats);
			for (std::size_t i = 0; i < 4; ++i)
				fonts[i] += stats[i] + stats[i + 4];
		}
	}
	const float4 textColor(1.0f, 1.0f, 0.5f, 0.8f);
	font->SetTextColor(&textColor);
	const int options = FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_SHADOW | FONT_TOP;
	font->glPrint(x, y - 0.005f, 0.5f, options, BufferStatsLine("FONTS", fonts[0], fonts[1], fonts[2], fonts[3]));
	float h = 0.0f;
	ForEachTypedBuffer([&](RenderBuffer& buffer) {
		// A buffer whose maximum sizes are both 0 is left out and h does not grow, so the list has
		// no gap. The first one shown sits at 0.605 - 0.025 = 0.58.
		if (buffer.maxSizes.first == 0 && buffer.maxSizes.second == 0)
			return;
		const std::string layout = buffer.GetBufferName();
		const std::string name = (layout == "VA_TYPE_C") ? "C" : BufferStatsName(layout);
		font->glPrint(x, y - (h + 0.025f), 0.5f, options,
		              BufferStatsLine(name, buffer.SumElems(), buffer.SumIndcs(), buffer.NumSubmits(false),
		                              buffer.NumSubmits(true)));
		h += 0.02f;
	});
}

void ProfileDrawer::DrawTimerTable() const
{
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	if (globalRendering->drawFrame % 10 == 0)
		profiler.RefreshProfiles();
	const float4 white(1.0f, 1.0f, 1.0f, 1.0f);
	font->SetTextColor(&white);

	// Held until both loops are done, because rows refers to the profiler's own records; an early
	// return in between would leave the lock taken.
	profiler.ToggleLock(true);
	const auto& rows = profiler.GetSortedProfiles();
	const float n = float(rows.size());
	PanelDrawing::AddQuad(0.6f, TableTop - n * RowPitch - 0.01f, 0.99f, TableTop + RowPitch + 0.005f,
	                      PanelDrawing::RGBA(0, 0, 127, 127));
	const float xs[5] = {0.6f + 0.005f + 0.015f + 0.005f + 0.04f, 0.0f, 0.0f, 0.0f, 0.0f};
	// The first four columns are right-aligned, so these are right edges: 0.665, 0.725, 0.765 and
	// 0.805. The title starts at 0.815.
	const float x1 = xs[0], x2 = x1 + 0.06f, x3 = x2 + 0.04f, x4 = x3 + 0.04f, x5 = x4 + 0.01f;
	const int head = FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_SHADOW | FONT_DESCENDER;
	font->glPrint(x1, TableTop + 0.005f, 0.4f, head | FONT_RIGHT, "sum-time");
	font->glPrint(x2, TableTop + 0.005f, 0.4f, head | FONT_RIGHT, "cur-%usage");
	font->glPrint(x3, TableTop + 0.005f, 0.4f, head | FONT_RIGHT, "max-%usage");
	font->glPrint(x4, TableTop + 0.005f, 0.4f, head | FONT_RIGHT, "lag");
	font->glPrint(x5, TableTop + 0.005f, 0.4f, head, "title");
	const int body = FONT_BUFFERED | FONT_SCALE | FONT_NORM | FONT_DESCENDER;
	const float s = RowPitch * 0.9f;
	for (std::size_t i = 0; i < rows.size(); ++i) {
		const auto& [name, r] = rows[i];
		// The row's lower edge; MousePress turns a height back into an index with the same
		// TableTop and RowPitch.
		const float y = TableTop - RowPitch * float(i + 1);
		font->glPrint(x1, y, 0.4f, body | FONT_RIGHT, Format("%.2fs", double(r.total) * 1e-9));
		font->glPrint(x2, y, 0.4f, body | FONT_RIGHT, Format("%.2f%%", r.share * 100.0f));
		font->glPrint(x3, y, 0.4f, body | FONT_RIGHT, PeakText(r.peakShare, r.newPeak));
		const char c = r.newLongest ? '\x01' : '\xff';
		font->glPrint(x4, y, 0.4f, body | FONT_RIGHT, Format("\xff\xff%c%c%.0fms", c, c, r.longestMs));
		font->glPrint(x5, y, 0.4f, body, name);
		const SColor color =
		    PanelDrawing::RGBA(PanelDrawing::ChannelByte(r.color[0]), PanelDrawing::ChannelByte(r.color[1]),
		                       PanelDrawing::ChannelByte(r.color[2]), 255);
		PanelDrawing::AddQuad(0.605f, y, 0.605f + s, y + s, color);
		if (r.showGraph)
			PanelDrawing::AddQuad(0.605f + RowPitch + 0.2f * s, y + 0.2f * s, 0.605f + RowPitch + s - 0.2f * s,
			                      y + s - 0.2f * s, PanelDrawing::RGBA(255, 0, 0, 255));
	}
	// The quads go out before a graph vertex is added, since both use the same buffer and the
	// graphs are drawn as plain line strips.
	PanelDrawing::DrawQuads();

	glLineWidth(3.0f);
	auto& buffer = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	for (const auto& [name, r] : rows) {
		if (!r.showGraph)
			continue;
		const SColor color =
		    PanelDrawing::RGBA(PanelDrawing::ChannelByte(r.color[0]), PanelDrawing::ChannelByte(r.color[1]),
		                       PanelDrawing::ChannelByte(r.color[2]), 255);
		// 128 slots span the table's width of 0.39. Height is scaled so that 1/30 s fills 0.96 of
		// the view: 10 ms reaches 0.02 + 0.01 * 28.8 = 0.308.
		for (std::size_t j = 0; j < r.updateSlots.size(); ++j)
			buffer.AddVertex({{0.6f + float(j) * (0.39f / 128.0f),
			                   0.02f + float(double(r.updateSlots[j]) * 1e-9) * 30.0f * 0.96f, 0.0f},
			                  color});
		// Drawn once per row, or the strip would join one graph's end to the next one's start.
		PanelDrawing::DrawPlain(GL_LINE_STRIP);
	}
	glLineWidth(1.0f);
	profiler.ToggleLock(false);
}
