// The headless program's main loop and start-up, run in-process through Run.
// One benchmark iteration is one loop pass (the window side's event step asks
// the benchmark whether to go on) with a controller that updates and draws
// nothing, the idle sleep off; the plain baseline does what any loop pass must:
// read the quit flag, call a controller's update and draw, take and release a
// recursive lock. Targets: a pass under 2 us; start-up to the first pass,
// the file-system scan excluded, under 50 ms (the counter "startup_ms").
#include "BenchSmoke.h"
#include "Interface/GameController.h"
#include "Game/Run.h"
#include "Records/Setup/GlobalUnsynced.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

class CIdleController final : public CGameController {
public:
	bool Update() override { return true; }
	bool Draw() override { return false; }
};

/// The headless window side, with the idle sleep off and the benchmark's
/// state asked at the top of every pass.
class CBenchGraphics final : public IAppGraphics {
public:
	CBenchGraphics(benchmark::State& state, Clock::time_point started) : state(state), started(started) {}

	bool InitWindow(const std::string& t, bool w, bool f) override { return headless.InitWindow(t, w, f); }
	void WaitWithSplash(const std::string& image, const std::string& version,
	                    const std::function<bool()>& done) override
	{
		const Clock::time_point begin = Clock::now();
		headless.WaitWithSplash(image, version, done);
		scan = Clock::now() - begin;
	}
	void PumpEvents() override
	{
		if (first) {
			first = false;
			const auto startup = std::chrono::duration<double, std::milli>(Clock::now() - started - scan);
			state.counters["startup_ms"] = startup.count();
			activeController = &controller;
		}
		if (!state.KeepRunning())
			gu->globalQuit.store(true);
	}
	void BeginFrame() override { headless.BeginFrame(); }
	void SwapBuffers(bool drawn) override { headless.SwapBuffers(drawn); }
	bool GenFontConfig() override { return headless.GenFontConfig(); }
	void InitFonts() override { headless.InitFonts(); }
	void CleanFonts() override { headless.CleanFonts(); }
	void SaveWindowState() override {}
	void Kill() override {}

private:
	benchmark::State& state;
	Clock::time_point started;
	Clock::duration scan{};
	bool first = true;
	CIdleController controller;
	HeadlessAppGraphics headless{std::chrono::microseconds(0)};
};

void BM_HeadlessLoopPass(benchmark::State& state)
{
	const std::filesystem::path home = std::filesystem::temp_directory_path() / "tarnel-loop-bench";
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home);
	setenv("HOME", home.c_str(), 1);
	setenv("TARNEL_DATADIR", TARNEL_BASE_DATA_DIR, 1);
	unsetenv("XDG_CONFIG_HOME");

	char program[] = "tarnel-headless";
	char* argv[] = {program, nullptr};
	const Clock::time_point started = Clock::now();
	Run(1, argv, std::make_unique<CBenchGraphics>(state, started), std::make_unique<CNullGameView>());
	std::filesystem::remove_all(home);
}
// Run owns the process's start-up and shutdown: it runs once.
BENCHMARK(BM_HeadlessLoopPass)->Iterations(tarnel::bench::Iterations(200000));

void BM_PlainLoopPass(benchmark::State& state)
{
	std::atomic<bool> quit{false};
	std::recursive_mutex lock;
	CIdleController idle;
	CGameController* controller = &idle;
	benchmark::DoNotOptimize(controller);
	for (auto _ : state) {
		if (quit.load(std::memory_order_acquire))
			break;
		const bool result = controller->Update();
		const std::scoped_lock held(lock);
		benchmark::DoNotOptimize(result && controller->Draw());
	}
}
BENCHMARK(BM_PlainLoopPass);
} // namespace
