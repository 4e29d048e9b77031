// Frame-phase snapshots for debugging: a quarter-size PPM of the read frame
// buffer, written when TARNEL_PHASE_DUMP selects the phase and the draw frame
// falls on the period. The environment is read once per process. Runs on the
// thread that holds the GL context. Unsynced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFramePhaseDumper {
public:
	/// The values of TARNEL_PHASE_DUMP, TARNEL_PHASE_DUMP_EVERY and TARNEL_PHASE_DUMP_DIR; null when unset.
	CFramePhaseDumper(const char* phaseFilter, const char* everyText, const char* directory);

	/// The file written, empty when the phase or frame is not selected or the file could not be opened.
	std::string Dump(const char* phase, unsigned int defaultEvery, std::uint32_t drawFrame, int viewSizeX,
	                 int viewSizeY, const char* cellName);

private:
	bool enabled = false;
	bool allPhases = false;
	std::string phaseFilter;
	int every = 0;
	std::string directory;
	std::vector<std::uint8_t> pixels;
};
