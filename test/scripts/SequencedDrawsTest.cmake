# The check for draws among one call's arguments, on small trees made here: draws
# in statements of their own, in braced lists, in a lambda's body, nested in
# another draw's arguments, or in comments and strings pass; each planted call
# fails, named with its file, line and draws.
#   cmake -DPYTHON=python3 -DSCRIPT=scripts/check-sequenced-draws.py -DWORK=dir -P SequencedDrawsTest.cmake
set(clean [=[
void Sequenced()
{
	const float x = gsRNG.NextFloat();
	const float z = gsRNG.NextFloat();
	Spawn(x, z);
	const int a = coord(rng), b = coord(rng);
	const float3 p{coord(rng), coord(rng), coord(rng)};
	for_mt(0, n, [&](int i) { xs[i] = rng(); zs[i] = rng(); });
	Pick(gsRNG.NextInt(gsRNG.NextInt(4) + 1));
	if (gsRNG.NextFloat() < 0.5f && gsRNG.NextFloat() < 0.5f)
		Log("Spawn(rng(), rng())", seeds.GetLastSeed(), gsRNG.GetInitSeed());
	// Spawn(gsRNG.NextFloat(), gsRNG.NextFloat());
}
]=])

function(check name expectFailure expectText)
  execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${WORK}/${name}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expectFailure AND rc EQUAL 0)
    message(FATAL_ERROR "the check passed the tree '${name}', which has a planted call")
  elseif(NOT expectFailure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the check failed the tree '${name}', which has none:\n${err}")
  endif()
  if(NOT err MATCHES "${expectText}")
    message(FATAL_ERROR "${name}: expected '${expectText}' in:\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/clean/rts/Sim/Clean.cpp" "${clean}")
check(clean FALSE "")

# tree | file written into it | the planted statement | the failure the check must report
set(cases
  "synced|rts/Sim/Units/Planted.cpp|Spawn(gsRNG.NextFloat(), gsRNG.NextFloat())|rts/Sim/Units/Planted.cpp:3: one call's arguments hold 2 draws \\(gsRNG.NextFloat\\(\\), gsRNG.NextFloat\\(\\)\\)"
  "nested|rts/Sim/Planted.cpp|Move(float3(gsRNG.NextFloat(), 0.0f, guRNG.NextFloat()), 1.0f)|rts/Sim/Planted.cpp:3: .*2 draws"
  "distribution|test/Sim/Planted.cpp|MakeUnit(i, coord(rng), coord(rng))|test/Sim/Planted.cpp:3: .*2 draws \\(coord\\(rng\\), coord\\(rng\\)\\)"
  "shuffle|rts/Sim/Planted.cpp|Both(random_shuffle(a, b, gsRNG), random_shuffle(c, d, gsRNG))|2 draws"
  "tags|rts/Sim/Planted.cpp|Pair(gs->NextTempNum(), gs->NextMtTempNum(0))|2 draws \\(NextTempNum\\(\\), NextMtTempNum\\(0\\)\\)"
  "operands|bench/Planted.cpp|Use(rng() % 64 * (rng() % 8))|bench/Planted.cpp:3: .*2 draws"
)
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" unused "${case}")
  set(name ${CMAKE_MATCH_1})
  set(expected "${CMAKE_MATCH_4}")
  file(WRITE "${WORK}/${name}/rts/Sim/Clean.cpp" "${clean}")
  file(WRITE "${WORK}/${name}/${CMAKE_MATCH_2}" "void Planted()\n{\n\t${CMAKE_MATCH_3};\n}\n")
  check(${name} TRUE "${expected}")
endforeach()
file(REMOVE_RECURSE "${WORK}")
