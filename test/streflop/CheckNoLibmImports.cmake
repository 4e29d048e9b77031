# Fails when the library imports a transcendental, rounding or root function of
# the C math library: the deterministic library must compute them itself.
# Called by ctest: cmake -DNM=nm -DLIBRARY=lib.a -P CheckNoLibmImports.cmake
execute_process(COMMAND "${NM}" -u "${LIBRARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIBRARY} failed with ${rc}")
endif()
set(names sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 expm1 exp10 log log2 log10
    log1p pow sqrt cbrt hypot fmod remainder floor ceil round trunc rint nearbyint erf erfc sincos)
string(REPLACE ";" "|" alternatives "${names}")
string(REGEX MATCHALL "[ \t]U (__)?(${alternatives})[fl]?(_finite)?(@[A-Za-z0-9_.]+)?\n" found "${out}")
if(found)
  message(FATAL_ERROR "${LIBRARY} imports math library functions:\n${found}")
endif()
message(STATUS "${LIBRARY} imports no math library function")
