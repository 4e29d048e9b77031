// Writes COB files for tests: functions with their code words, piece names,
// sounds, a version and a static variable count, laid out as header, tables,
// strings, then the code area. Header fields can be overwritten afterwards to
// make malformed files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct SCobWriter {
	struct Function {
		std::string name;
		std::vector<int> code;
	};

	int version = 4;
	int staticVars = 0;
	std::vector<Function> functions;
	std::vector<std::string> pieces;
	std::vector<std::string> sounds;
	/// Code words appended after the last function but not counted by codeLength.
	std::vector<int> trailingCode;

	SCobWriter& Func(std::string name, std::vector<int> code)
	{
		functions.push_back({std::move(name), std::move(code)});
		return *this;
	}

	std::vector<std::uint8_t> Bytes() const
	{
		// The header is written last, over the first 52 bytes.
		std::vector<std::uint8_t> out;
		out.reserve(1024);
		out.resize(52, 0);
		const auto put = [&out](std::size_t at, int v) { std::memcpy(out.data() + at, &v, 4); };
		const auto table = [&](std::size_t n) {
			const std::size_t at = out.size();
			out.resize(at + 4 * n, 0);
			return at;
		};
		const auto str = [&out](const std::string& s) {
			const std::size_t at = out.size();
			out.insert(out.end(), s.begin(), s.end());
			out.push_back(0);
			return static_cast<int>(at);
		};
		const std::size_t codeTable = table(functions.size());
		const std::size_t nameTable = table(functions.size());
		const std::size_t pieceTable = table(pieces.size());
		const std::size_t soundTable = table(sounds.size());
		for (std::size_t i = 0; i < functions.size(); ++i)
			put(nameTable + 4 * i, str(functions[i].name));
		for (std::size_t i = 0; i < pieces.size(); ++i)
			put(pieceTable + 4 * i, str(pieces[i]));
		for (std::size_t i = 0; i < sounds.size(); ++i)
			put(soundTable + 4 * i, str(sounds[i]));
		while (out.size() % 4 != 0)
			out.push_back(0);

		const std::size_t codeOffset = out.size();
		int words = 0;
		for (std::size_t i = 0; i < functions.size(); ++i) {
			put(codeTable + 4 * i, words);
			for (int w : functions[i].code) {
				out.resize(out.size() + 4);
				put(out.size() - 4, w);
				++words;
			}
		}
		for (int w : trailingCode) {
			out.resize(out.size() + 4);
			put(out.size() - 4, w);
		}
		const int header[13] = {version,
		                        static_cast<int>(functions.size()),
		                        static_cast<int>(pieces.size()),
		                        words,
		                        staticVars,
		                        0,
		                        static_cast<int>(codeTable),
		                        static_cast<int>(nameTable),
		                        static_cast<int>(pieceTable),
		                        static_cast<int>(codeOffset),
		                        0,
		                        static_cast<int>(soundTable),
		                        static_cast<int>(sounds.size())};
		for (int i = 0; i < 13; ++i)
			put(4 * i, header[i]);
		return out;
	}
};

/// Overwrites header field `field` (0 to 12) of a written file.
inline void SetCobHeader(std::vector<std::uint8_t>& bytes, int field, int value)
{
	std::memcpy(bytes.data() + 4 * field, &value, 4);
}
