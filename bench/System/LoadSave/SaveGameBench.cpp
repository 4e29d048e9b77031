// Binary saves of the demo match scaled up (its queue multiplier), hosted in
// this process and played until it has about 2,000 units. Saving: each
// iteration builds the whole save stream as the save does before it hands the
// bytes to the background writer (timed), and writes those bytes with one
// fwrite into a fresh file (`fwrite_ms`); `ratio` is the first over the second,
// budget 20. Loading: each iteration hosts the save in this process; the time is
// the inflation of the file as the save's reader does it plus the restore (from
// the load's "Loading Saved Game" to its next step, read off the log's clock),
// against inflating the same file with zlib alone (`inflate_ms`); `ratio`
// budget 6. The smoke run saves the match a few frames after its start.
#include "BenchSmoke.h"
#include "Game/GameHostFixture.h"

#include "Game/Game.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "Net/Save/SaveFileFormat.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILogSink.h"
#include "System/Log/Level.h"
#include "System/Log/LogSinkHandler.h"
#include "TestProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), {}};
}

std::string DemoScript(int multiplier)
{
	const SProcessResult made = RunProgram({"python3", "-c",
	                                        "import importlib.util, sys\n"
	                                        "spec = importlib.util.spec_from_file_location('demo_match', sys.argv[1])\n"
	                                        "demo = importlib.util.module_from_spec(spec)\n"
	                                        "spec.loader.exec_module(demo)\n"
	                                        "sys.stdout.write(demo.start_script(20261219, 20, int(sys.argv[2])))\n",
	                                        TARNEL_DEMO_MATCH, std::to_string(multiplier)});
	return (made.exitCode == 0) ? made.output : "";
}

/// The hosted match with about `units` units, or null when it never got there.
CGameHostFixture* ScaledMatch()
{
	static CGameHostFixture* host = []() -> CGameHostFixture* {
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		const fs::path share(TARNEL_BASE_DATA_DIR);
		auto* made = new CGameHostFixture({{"games/tarneldemo.qdz", ReadFile(share / "games/tarneldemo.qdz")},
		                                   {"maps/demohighlands.qdz", ReadFile(share / "maps/demohighlands.qdz")}});
		const std::string script = DemoScript(32);
		if (script.empty())
			return nullptr;
		made->Host(script);
		if (!made->RunUntilGameActive())
			return nullptr;
		const std::size_t units = tarnel::bench::Size<std::size_t>(2000, 1);
		const bool grown =
		    made->RunUntil([units] { return unitHandler->GetActiveUnits().size() >= units || gu->globalQuit.load(); },
		                   std::chrono::seconds(1800));
		return (grown && !gu->globalQuit.load()) ? made : nullptr;
	}();
	return host;
}

void BM_SaveStreamAgainstOneFwrite(benchmark::State& state)
{
	CGameHostFixture* host = ScaledMatch();
	if (host == nullptr) {
		state.SkipWithError("the demo match did not reach its size");
		return;
	}
	const std::string path = host->DataDir() + "stream.bin";
	double saveTime = 0.0;
	double writeTime = 0.0;
	std::size_t bytes = 0;
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		CCregLoadSaveHandler handler;
		handler.mapName = gameSetup->mapName;
		handler.mapNameCopy = gameSetup->mapName;
		std::string stream = handler.WriteSaveStream();
		const auto t1 = std::chrono::steady_clock::now();
		state.PauseTiming();
		std::FILE* out = std::fopen(path.c_str(), "wb");
		const auto t2 = std::chrono::steady_clock::now();
		if (out == nullptr || std::fwrite(stream.data(), 1, stream.size(), out) != stream.size())
			state.SkipWithError("the stream could not be written");
		const auto t3 = std::chrono::steady_clock::now();
		if (out != nullptr)
			std::fclose(out);
		bytes = stream.size();
		saveTime += std::chrono::duration<double, std::milli>(t1 - t0).count();
		writeTime += std::chrono::duration<double, std::milli>(t3 - t2).count();
		state.ResumeTiming();
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["units"] = static_cast<double>(unitHandler->GetActiveUnits().size());
	state.counters["stream_MB"] = static_cast<double>(bytes) / (1 << 20);
	state.counters["fwrite_ms"] = writeTime / n;
	state.counters["ratio"] = (writeTime > 0.0) ? saveTime / writeTime : 0.0;
}
BENCHMARK(BM_SaveStreamAgainstOneFwrite)
    ->Iterations(tarnel::bench::Iterations(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
/// The scaled match's save file, written once (the match goes on running).
const std::string& ScaledSave()
{
	static const std::string path = []() -> std::string {
		CGameHostFixture* host = ScaledMatch();
		if (host == nullptr)
			return "";
		CCregLoadSaveHandler handler;
		handler.mapName = gameSetup->mapName;
		handler.mapNameCopy = gameSetup->mapName;
		const std::string file = host->DataDir() + "Saves/scaled.qsf";
		fs::create_directories(host->DataDir() + "Saves");
		return SaveFileFormat::WriteGzipFile(file, handler.WriteSaveStream()) ? "" : file;
	}();
	return path;
}

/// When the load began and ended its restore, by the log's records.
class CRestoreClock : public ILogSink {
public:
	CRestoreClock() { LogSinkHandler::GetInstance().AddSink(this); }
	~CRestoreClock() override { LogSinkHandler::GetInstance().RemoveSink(this); }
	CRestoreClock(const CRestoreClock&) = delete;
	CRestoreClock& operator=(const CRestoreClock&) = delete;

	void RecordLogMessage(int, const std::string&, const std::string& text) override
	{
		const auto now = std::chrono::steady_clock::now();
		const std::scoped_lock lock(mutex);
		if (text.find("\"Loading Saved Game\"") != std::string::npos)
			begin = now;
		else if (begin && !end && text.find("\"Loading Unsynced LuaRules\"") != std::string::npos)
			end = now;
	}
	/// Milliseconds of the restore; negative when it was not seen.
	double Milliseconds() const
	{
		const std::scoped_lock lock(mutex);
		return (begin && end) ? std::chrono::duration<double, std::milli>(*end - *begin).count() : -1.0;
	}

private:
	mutable std::mutex mutex;
	std::optional<std::chrono::steady_clock::time_point> begin;
	std::optional<std::chrono::steady_clock::time_point> end;
};

/// The file inflated by zlib alone into a buffer of its inflated size.
std::size_t InflateAlone(const std::string& path, std::vector<char>& buffer)
{
	gzFile in = gzopen(path.c_str(), "rb");
	if (in == nullptr)
		return 0;
	gzbuffer(in, 1 << 17);
	std::size_t total = 0;
	for (;;) {
		if (buffer.size() - total < (1u << 20))
			buffer.resize(buffer.size() + (1u << 24));
		const int n = gzread(in, buffer.data() + total, static_cast<unsigned>(buffer.size() - total));
		if (n <= 0)
			break;
		total += static_cast<std::size_t>(n);
	}
	gzclose(in);
	return total;
}

void BM_LoadAgainstZlibInflate(benchmark::State& state)
{
	const std::string& save = ScaledSave();
	if (save.empty()) {
		state.SkipWithError("the demo match did not reach its size");
		return;
	}
	std::vector<char> buffer;
	double loadTime = 0.0;
	double inflateTime = 0.0;
	for (auto _ : state) {
		DeleteGameObjects();
		gu->ResetState();
		gs->ResetState();
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;

		const auto t0 = std::chrono::steady_clock::now();
		const SaveFileFormat::SInflated inflated = SaveFileFormat::ReadGzipFile(save, std::uint64_t(1) << 34);
		const auto t1 = std::chrono::steady_clock::now();
		const std::size_t alone = InflateAlone(save, buffer);
		const auto t2 = std::chrono::steady_clock::now();
		if (!inflated.error.empty() || alone != inflated.bytes.size())
			state.SkipWithError("the save does not inflate");

		CRestoreClock clock;
		log_filter_global_setMinLevel(LOG_LEVEL_NOTICE);
		auto setup = std::make_shared<ClientSetup>();
		setup->isHost = true;
		pregame = new CPreGame(setup);
		pregame->AsyncExecute(&CPreGame::LoadSaveFile, save);
		CGameHostFixture* host = ScaledMatch();
		const bool active = host->RunUntilGameActive() && game != nullptr;
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		const double restore = clock.Milliseconds();
		if (!active || restore < 0.0)
			state.SkipWithError("the save did not load");
		const double load = std::chrono::duration<double, std::milli>(t1 - t0).count() + restore;
		loadTime += load;
		inflateTime += std::chrono::duration<double, std::milli>(t2 - t1).count();
		state.SetIterationTime(load / 1000.0);
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["units"] = static_cast<double>(unitHandler->GetActiveUnits().size());
	state.counters["inflate_ms"] = inflateTime / n;
	state.counters["ratio"] = (inflateTime > 0.0) ? loadTime / inflateTime : 0.0;
}
BENCHMARK(BM_LoadAgainstZlibInflate)
    ->Iterations(tarnel::bench::Iterations(3))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
} // namespace
