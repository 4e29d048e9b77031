# Sourced by scripts/test.sh and scripts/tsan.sh: how their ctest runs are spread
# over the processors.
#
# ctest starts the longest tests first when it knows their times from an earlier
# run in the same build directory; without them it starts the tests in the order
# they were declared, and on a machine with two processors one long program that
# starts last (the game's, declared among the last) runs alone at the end. A build
# directory without times of its own (a fresh clone, as CI builds) gets the ones
# kept in scripts/test-times/, which ctest then keeps up to date in the build
# directory. The kept times only order the tests: a test missing from them runs
# after the known ones, a test that is gone is ignored. Refresh them from a run on
# two processors: awk 'NF==3{printf "%s 1 %.1f\n",$1,$3}' \
#   BUILD/Testing/Temporary/CTestCostData.txt | sort -k3 -n -r >scripts/test-times/NAME.txt

# seed_test_times BUILD_DIR NAME [CTEST_SELECTION...]: the kept times NAME.txt for
# BUILD_DIR, unless it has its own. Names the tests of the selection (ctest's -L,
# -LE options of the run) that the kept times lack: they start last, and a new
# match of several minutes among them then runs alone at the end of a two-processor run.
seed_test_times() {
	local build="$1" name="$2"
	shift 2
	local times="$build/Testing/Temporary/CTestCostData.txt"
	local kept
	kept="$(dirname "${BASH_SOURCE[0]}")/test-times/$name.txt"
	if [ ! -s "$times" ] && [ -f "$kept" ]; then
		mkdir -p "$(dirname "$times")"
		cp "$kept" "$times"
		local untimed
		untimed="$(ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p' | grep -vxFf <(cut -d' ' -f1 "$kept") || true)"
		if [ -n "$untimed" ]; then
			echo "note: $(wc -l <<<"$untimed") tests have no time in scripts/test-times/$name.txt and start last:" $untimed >&2
		fi
	fi
}

# test_jobs: how many tests run at once. Several programs spend most of their
# time waiting, not computing: the game's tests start the engine dozens of times,
# and each engine start and exit waits for its threads (a second or more under
# ThreadSanitizer, which also waits a second at every exit for late races). One
# test more than there are processors keeps the processors busy while one waits.
test_jobs() {
	echo $(($(nproc) + 1))
}
