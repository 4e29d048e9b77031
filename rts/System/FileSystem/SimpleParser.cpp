/*
 * Holds a whole text in memory and hands it out line by line through a position that only moves
 * forward; the static functions cut single lines into words without touching that state.
 */
#include "System/FileSystem/SimpleParser.h"

#include "System/FileSystem/FileHandler.h"

#include <algorithm>

CSimpleParser::CSimpleParser(CFileHandler& file)
{
	if (!file.LoadStringData(text))
		text.clear();
}

namespace {
constexpr const char* Blanks = " \t";

bool IsBlankLine(const std::string& line)
{
	return line.find_first_not_of(Blanks) == std::string::npos;
}
} // namespace

std::string CSimpleParser::GetLine()
{
	++lineNumber;
	std::string line;
	while (position < text.size()) {
		const char c = text[position++];
		if (c == '\n')
			break;
		// A carriage return alone does not end a line; it is only dropped.
		if (c == '\r')
			continue;
		line += c;
	}
	// A last line without a line feed ends with the text and is returned like the others.
	return line;
}

std::string CSimpleParser::GetCleanLine()
{
	while (!Eof()) {
		std::string line = GetLine();
		if (const size_t comment = line.find("//"); comment != std::string::npos)
			line.erase(comment);
		if (!IsBlankLine(line))
			return line;
	}
	// Blank lines are skipped above, so an empty result can only mean the end of the text.
	return "";
}

// With minWords 2, "a b c d " gives "a", "b" and "c d": up to one word more than minWords.
std::vector<std::string> CSimpleParser::Tokenize(const std::string& line, int minWords)
{
	std::vector<std::string> words;
	size_t pos = 0;
	while ((pos = line.find_first_not_of(Blanks, pos)) != std::string::npos) {
		if (minWords > 0 && words.size() >= static_cast<size_t>(minWords)) {
			// Blanks inside the rest are kept; the line has a non-blank here, so last >= pos.
			const size_t last = line.find_last_not_of(Blanks);
			words.push_back(line.substr(pos, last + 1 - pos));
			break;
		}
		const size_t end = std::min(line.find_first_of(Blanks, pos), line.size());
		words.push_back(line.substr(pos, end - pos));
		pos = end;
	}
	return words;
}

std::vector<std::string> CSimpleParser::Split(const std::string& text, const std::string& delimiters)
{
	std::vector<std::string> pieces;
	size_t pos = 0;
	while ((pos = text.find_first_not_of(delimiters, pos)) != std::string::npos) {
		// The last piece has no delimiter after it, so npos is brought down to the text size.
		const size_t end = std::min(text.find_first_of(delimiters, pos), text.size());
		pieces.push_back(text.substr(pos, end - pos));
		pos = end;
	}
	return pieces;
}
