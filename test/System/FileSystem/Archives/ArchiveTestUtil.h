// Helpers for archive tests: digest text and test content. The temporary
// directory and the archive tools that serve as oracles come from the shared
// test helpers. Single-threaded.
#pragma once

#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <cstdint>
#include <string>
#include <vector>

std::string Sha512Hex(const std::vector<uint8_t>& bytes);
std::string Sha512Hex(const std::string& bytes);
std::vector<uint8_t> Bytes(const std::string& text);
/// Deterministic pseudo-random bytes, compressible to about the given ratio.
std::string TestContent(size_t size, uint32_t seed);
