#!/usr/bin/env bash
# Builds the thread-bearing code and its tests (thread pool, threads, logging,
# file system, fatal errors, the application shell, the Lua memory pools and
# parsers, the Lua archive downloads, the window-call queue, the client link, the quad field's parallel
# queries, the units' parallel weapon vectors, the command parameter pool and the hierarchical
# path finder's parallel block costs and requests, the game server's thread) with ThreadSanitizer in a
# build directory of its own and runs them a few times over as a short stress.
# TARNEL_TSAN_REPEAT sets the number of runs (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARNEL_TSAN_BUILD:-$root/build-tsan}"
repeat="${TARNEL_TSAN_REPEAT:-5}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TSAN=ON -DTARNEL_SANITIZE=OFF \
	-DTARNEL_BUILD_BENCHMARKS=OFF
programs=(System/Threading/test_threading System/Threading/test_threads System/test_system
	System/Log/test_log System/FileSystem/test_filesystem System/Platform/test_platform_fatal Game/test_game
	Net/Protocol/test_net_protocol)
targets=()
for program in "${programs[@]}"; do
	targets+=("$(basename "$program")")
done
cmake --build "$build" --target "${targets[@]}" test_luahost test_lualibs test_rendering test_models test_sim_world \
	test_sim_los test_model_loading test_model_formats test_sim_unit_objects test_sim_movetypes_world test_sim_commandai \
	test_sim_groundmove_determinism test_sim_path test_sim_hapfs_manager test_sim_path_units test_net_server

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for program in "${programs[@]}"; do
	"$build/test/$program" --gtest_repeat="$repeat" --gtest_brief=1
done
# the Lua memory pools and parsers used from several threads at once
"$build/test/Lua/test_luahost" --gtest_filter='*Thread*' --gtest_repeat="$repeat" --gtest_brief=1
# the download worker, its event queue and aborts from the main thread
"$build/test/Lua/test_lualibs" --gtest_filter='LuaVFSDownload*' --gtest_repeat="$repeat" --gtest_brief=1
# Window calls queued by other threads for the main thread.
"$build/test/Rendering/test_rendering" --gtest_filter='GeometryTest.TitlesFromOtherThreads*' \
	--gtest_repeat="$repeat" --gtest_brief=1
# Shatter directions drawn on several model-loading threads at once, and the models lock.
"$build/test/Rendering/Models/test_models" --gtest_filter='PieceShatter.Concurrent*:ModelsLockTest.*' \
	--gtest_repeat="$repeat" --gtest_brief=1
# Quad-field queries on pool threads, each with its own vectors and visit tags.
"$build/test/Sim/World/test_sim_world" --gtest_filter='QuadFieldRandomTest.PoolThreads*' --gtest_repeat="$repeat" \
	--gtest_brief=1
# Models preloaded on pool threads: one reader run per name, waiters woken, failures settled.
"$build/test/Rendering/Models/test_model_loading" --gtest_filter='ModelLoaderTest.*Preload*:ModelLoaderTest.Concurrent*' \
	--gtest_repeat="$repeat" --gtest_brief=1
# Models of the glTF and Assimp readers preloaded on pool threads.
"$build/test/Rendering/Models/test_model_formats" --gtest_filter='ModelFormatsLoaderTest.Concurrent*' \
	--gtest_repeat="$repeat" --gtest_brief=1
# Line of sight: the seven sensor types as pool tasks, their raycasts and row-band stamps.
"$build/test/Sim/Sight/test_sim_los" --gtest_filter='LosHandlerTest.SameMapsFor*' --gtest_repeat="$repeat" \
	--gtest_brief=1
# Units: weapon vectors on pool threads, each chunk writing only its own units' weapons.
"$build/test/Sim/Units/test_sim_unit_objects" --gtest_filter='UnitDeterminismTest.*' --gtest_repeat=1 --gtest_brief=1
# Raw moves and footprint tests on pool threads: each thread marks objects in its own
# slot and keeps its own block-type cache.
"$build/test/Sim/MoveTypes/test_sim_movetypes_world" --gtest_filter='MoveSquareTest.Parallel*' \
	--gtest_repeat="$repeat" --gtest_brief=1
# Orders: commands with many parameters built on several threads, sharing the parameter pool.
"$build/test/Sim/Units/CommandAI/test_sim_commandai" --gtest_filter='CommandTest.Threads*' --gtest_repeat="$repeat" \
	--gtest_brief=1
# Ground movement: the traversal plan, position update and collision detection of
# a hundred crowded units on pool threads, each writing only its own move type and components.
"$build/test/Sim/MoveTypes/test_sim_groundmove_determinism" --gtest_filter='*Short*' --gtest_repeat="$repeat" \
	--gtest_brief=1
# The hierarchical path finder: square finders on pool threads, and the block costs computed
# by two joined parallel loops with a searcher per task.
"$build/test/Sim/Path/test_sim_path" --gtest_filter='*PoolThreads*' --gtest_repeat="$repeat" --gtest_brief=1
"$build/test/Sim/Path/test_sim_hapfs_manager" --gtest_filter='*AnyThreadCount*' --gtest_repeat="$repeat" --gtest_brief=1
# Ground units with the hierarchical manager: waypoints taken and path extensions queued
# from the movement's pool threads while the manager's update searches between frames.
"$build/test/Sim/Path/test_sim_path_units" --gtest_filter='*Crowd*' --gtest_repeat=1 --gtest_brief=1
# The game server on its own thread while the host's thread reads its state and sends to it.
"$build/test/Net/Server/test_net_server" --gtest_filter='GameServerThread.*' --gtest_repeat="$repeat" --gtest_brief=1
