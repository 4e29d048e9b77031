/*
 * Turns environment variables into the switch mask and, when a cell schedule parses, steps through
 * its masks over time. Reset parses into one shared schedule object during static initialisation
 * and keeps a parse error there, which the first presented frame logs. Frames then add to that
 * object, and the one that reaches the cell length makes EndCell log the averages, zero the
 * counters and install the next mask. Without a valid schedule the mask stays as the per-switch
 * variables set it.
 */
#include "Rendering/GL/DiagSwitches.h"

#include "System/Log/ILog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace DiagSwitches {
std::uint32_t currentMask = 0;
std::uint64_t fboBinds = 0;
std::uint64_t batches = 0;
std::uint64_t luaVerts = 0;

namespace {
	using Clock = std::chrono::steady_clock;

	struct SSwitchName {
		const char* name;
		Switch bit;
		const char* envVar;
	};
	constexpr SSwitchName switchNames[] = {
	    {"narrow", Narrow, "TARNEL_BATCH_NARROW"},     {"normalise", Normalise, "TARNEL_BATCH_NORMALISE"},
	    {"noflush", NoFlush, "TARNEL_NO_BATCH_FLUSH"}, {"nopresent", NoPresent, "TARNEL_NO_PRESENT"},
	    {"finish", Finish, "TARNEL_FRAME_FINISH"},     {"throttle", Throttle, "TARNEL_FRAME_THROTTLE"},
	    {"listflush", ListFlush, "TARNEL_LIST_FLUSH"},
	};

	struct SCell {
		std::string name;
		std::uint32_t mask;
	};

	// The parsed schedule and the running cell totals share one value, so assigning a fresh
	// SSchedule clears the lot, the announced flag included.
	struct SSchedule {
		std::vector<SCell> cells;
		double cellSeconds = 0.0;
		bool haveSchedule = false;
		std::string parseError;
		bool announced = false;
		Clock::time_point cellStart;
		std::uint32_t cellFrames = 0;
		std::uint32_t gpuSamples = 0;
		double gpuMillisSum = 0.0;
		std::size_t cellIdx = 0;
		std::uint32_t cycle = 0;
	};
	SSchedule schedule;

	// Presence counts and the value is ignored: TARNEL_NO_PRESENT=0 still sets bit 3, mask 0x08.
	std::uint32_t EnvironmentMask()
	{
		std::uint32_t mask = 0;
		for (const SSwitchName& s : switchNames) {
			if (std::getenv(s.envVar) != nullptr)
				mask |= 1u << s.bit;
		}
		return mask;
	}

	// ORs into `mask`, so a name repeated within a cell changes nothing; an unknown name leaves
	// `mask` as it was.
	bool FindSwitch(const std::string& name, std::uint32_t& mask)
	{
		for (const SSwitchName& s : switchNames) {
			if (name == s.name) {
				mask |= 1u << s.bit;
				return true;
			}
		}
		return false;
	}

	/// Splits `text` at every `sep`, keeping empty parts.
	std::vector<std::string> Split(const std::string& text, char sep)
	{
		std::vector<std::string> parts;
		std::size_t start = 0;
		for (std::size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + 1)
			parts.push_back(text.substr(start, pos - start));
		// The rest after the last separator is a part even when empty, so the result has at least
		// one entry.
		parts.push_back(text.substr(start));
		return parts;
	}

	bool ParseCell(const std::string& value, const std::string& text)
	{
		if (text.empty()) {
			schedule.parseError = "empty cell in " + value;
			return false;
		}
		std::uint32_t mask = 0;
		// A lone dash is a cell with no switch on; "narrow,finish" sets bits 0 and 4, mask 0x11.
		if (text != "-") {
			for (const std::string& name : Split(text, ',')) {
				if (!FindSwitch(name, mask)) {
					schedule.parseError = "unknown switch \"" + name + "\" in cell \"" + text + "\"";
					return false;
				}
			}
		}
		schedule.cells.push_back({text, mask});
		return true;
	}

	// "5:-/narrow" gives two cells of 5 seconds with masks 0x00 and 0x01.
	bool ParseCells()
	{
		const char* env = std::getenv("TARNEL_DIAG_CELLS");
		if (env == nullptr)
			return false;
		const std::string value = env;
		const std::size_t colon = value.find(':');
		if (colon == std::string::npos) {
			schedule.parseError = "expected <seconds>:<cell>[/<cell>...], got " + value;
			return false;
		}
		schedule.cellSeconds = std::strtod(value.substr(0, colon).c_str(), nullptr);
		// The negated test refuses NaN as well; text that holds no number reads as 0 and fails
		// here too.
		if (!(schedule.cellSeconds > 0.0)) {
			schedule.parseError = "cell length must be positive, got " + value;
			return false;
		}
		for (const std::string& text : Split(value.substr(colon + 1), '/')) {
			if (!ParseCell(value, text))
				return false;
		}
		return true;
	}

	void Announce(Clock::time_point now)
	{
		schedule.announced = true;
		// The first cell is timed from the first presented frame, so the time spent starting up is
		// left out.
		schedule.cellStart = now;
		if (!schedule.parseError.empty())
			LOG_L(L_ERROR, "[diag] TARNEL_DIAG_CELLS ignored: %s", schedule.parseError.c_str());
		if (!schedule.haveSchedule)
			return;
		LOG_L(L_NOTICE, "[diag] schedule: %.1fs a cell, %u cells", schedule.cellSeconds,
		      static_cast<unsigned>(schedule.cells.size()));
		for (const SCell& cell : schedule.cells)
			LOG_L(L_NOTICE, "[diag]   cell %s mask 0x%02x", cell.name.c_str(), cell.mask);
		if (const std::uint32_t envMask = EnvironmentMask(); envMask != 0)
			LOG_L(L_WARNING, "[diag] environment mask 0x%02x overridden by the schedule", envMask);
	}

	double PerFrame(std::uint64_t count)
	{
		return schedule.cellFrames == 0 ? -1.0 : double(count) / double(schedule.cellFrames);
	}

	// The report must come before the zeroing and the index step, since it reads both. 300 frames
	// over 5.0 s log as 60.00 fps, and 60000 batches as 200 per frame.
	void EndCell(double elapsed, Clock::time_point now)
	{
		const double gpu = schedule.gpuSamples == 0 ? -1.0 : schedule.gpuMillisSum / schedule.gpuSamples;
		LOG_L(L_NOTICE,
		      "[diag] cycle=%u cell=%s fps=%.2f frames=%u over %.2fs gpu=%.2fms n=%u batches/f=%.0f luaverts/f=%.0f "
		      "fbobinds/f=%.1f",
		      schedule.cycle, schedule.cells[schedule.cellIdx].name.c_str(), schedule.cellFrames / elapsed,
		      schedule.cellFrames, elapsed, gpu, schedule.gpuSamples, PerFrame(batches), PerFrame(luaVerts),
		      PerFrame(fboBinds));

		schedule.cellFrames = 0;
		schedule.gpuSamples = 0;
		schedule.gpuMillisSum = 0.0;
		batches = 0;
		luaVerts = 0;
		fboBinds = 0;
		schedule.cellStart = now;

		if (++schedule.cellIdx == schedule.cells.size()) {
			schedule.cellIdx = 0;
			schedule.cycle++;
		}
		currentMask = schedule.cells[schedule.cellIdx].mask;
	}

	// Must stand below `schedule`, which has to be constructed before Reset assigns to it. Static
	// initialisers in other files may run earlier and then see mask 0.
	[[maybe_unused]] const int staticInit = (Reset(), 0);
} // namespace

void Reset()
{
	schedule = SSchedule{};
	fboBinds = batches = luaVerts = 0;
	schedule.haveSchedule = ParseCells();
	// A successful parse leaves at least one cell, so front() has an element to return.
	currentMask = schedule.haveSchedule ? schedule.cells.front().mask : EnvironmentMask();
}

void FramePresented(double gpuMillis)
{
	FramePresentedAt(gpuMillis, Clock::now());
}

void FramePresentedAt(double gpuMillis, Clock::time_point now)
{
	if (!schedule.announced)
		Announce(now);
	if (!schedule.haveSchedule)
		return;

	schedule.cellFrames++;
	// A negative time still counts as a frame but stays out of the GPU mean.
	if (gpuMillis >= 0.0) {
		schedule.gpuSamples++;
		schedule.gpuMillisSum += gpuMillis;
	}
	const double elapsed = std::chrono::duration<double>(now - schedule.cellStart).count();
	if (elapsed < schedule.cellSeconds)
		return;
	EndCell(elapsed, now);
}

const char* CellName()
{
	if (schedule.cells.empty())
		return nullptr;
	return schedule.cells[schedule.cellIdx].name.c_str();
}
} // namespace DiagSwitches
