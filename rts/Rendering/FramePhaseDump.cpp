/*
 * Writes shrunken images of the current read buffer to disk at chosen points of a frame.
 * DumpFramePhase keeps one dumper for the process and feeds it the frame number and view size;
 * Dump filters by phase and period before it touches GL, so unselected calls cost little. The
 * pixel buffer is kept between dumps to avoid reallocating it.
 */
#include "Rendering/FramePhaseDump.h"

#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// A filter that starts with '1' selects every phase; other text is matched as a substring of the
// phase name. Text that is not a number makes every 0, which falls back to the caller's default
// period.
CFramePhaseDumper::CFramePhaseDumper(const char* phaseFilterEnv, const char* everyText, const char* directoryEnv)
    : enabled(phaseFilterEnv != nullptr), allPhases(phaseFilterEnv != nullptr && phaseFilterEnv[0] == '1'),
      phaseFilter(phaseFilterEnv != nullptr ? phaseFilterEnv : ""),
      every(everyText != nullptr ? std::atoi(everyText) : 0), directory(directoryEnv != nullptr ? directoryEnv : "/tmp")
{
}

std::string CFramePhaseDumper::Dump(const char* phase, unsigned int defaultEvery, std::uint32_t drawFrame,
                                    int viewSizeX, int viewSizeY, const char* cellName)
{
	if (!enabled || (!allPhases && std::string(phase).find(phaseFilter) == std::string::npos))
		return {};
	const unsigned int period = every > 0 ? static_cast<unsigned int>(every) : defaultEvery;
	// Period 30 selects frames 0, 30, 60 and so on; period 0 selects frame 0 alone.
	if (period == 0 ? drawFrame != 0 : drawFrame % period != 0)
		return {};
	const int w = viewSizeX;
	const int h = viewSizeY;
	if (w < 1 || h < 1)
		return {};

	pixels.resize(std::size_t(w) * std::size_t(h) * 4);
	glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

	char name[1024];
	if (cellName != nullptr) {
		std::snprintf(name, sizeof(name), "%s/frame_%06u_%s_cell-%s.ppm", directory.c_str(), drawFrame, phase,
		              cellName);
	} else {
		std::snprintf(name, sizeof(name), "%s/frame_%06u_%s.ppm", directory.c_str(), drawFrame, phase);
	}
	const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name, "wb"), &std::fclose);
	if (file == nullptr)
		return {};

	// Every fourth pixel of every fourth row, top row first: GL's rows run bottom-up.
	const int outW = w / 4;
	const int outH = h / 4;
	std::fprintf(file.get(), "P6\n%d %d\n255\n", outW, outH);
	std::vector<std::uint8_t> row(std::size_t(outW) * 3);
	// Starting at h - 4 yields exactly outH rows: for h = 10 the rows are 6 and 2, matching 10 / 4
	// = 2 in the header.
	for (int y = h - 4; y >= 0; y -= 4) {
		for (int x = 0; x < outW; x++) {
			const std::uint8_t* px = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x) * 4) * 4];
			row[std::size_t(x) * 3 + 0] = px[0];
			row[std::size_t(x) * 3 + 1] = px[1];
			row[std::size_t(x) * 3 + 2] = px[2];
		}
		std::fwrite(row.data(), 1, row.size(), file.get());
	}
	LOG_L(L_NOTICE, "[PhaseDump] wrote %s", name);
	return name;
}

void DumpFramePhase(const char* phase, unsigned int defaultEvery)
{
	static CFramePhaseDumper dumper(std::getenv("TARNEL_PHASE_DUMP"), std::getenv("TARNEL_PHASE_DUMP_EVERY"),
	                                std::getenv("TARNEL_PHASE_DUMP_DIR"));
	if (globalRendering == nullptr)
		return;
	dumper.Dump(phase, defaultEvery, globalRendering->drawFrame, globalRendering->viewSizeX, globalRendering->viewSizeY,
	            DiagSwitches::CellName());
}
