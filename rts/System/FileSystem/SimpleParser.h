// Reads a small text configuration file line by line, dropping "//" comments and
// blank lines, and splits lines into words. A parser owns a copy of its text and
// is used by one thread at a time; the static splitting functions may be called
// from any thread. Unsynced.
#pragma once

#include <string>
#include <vector>

class CFileHandler;

class CSimpleParser {
public:
	explicit CSimpleParser(std::string text) : text(std::move(text)) {}
	/// The whole file of `file` as the text; a handler that found nothing gives an empty text.
	explicit CSimpleParser(CFileHandler& file);

	/// The next line without its line feed; carriage returns are dropped. Empty at the end.
	/// Every call counts as a line, also past the end.
	std::string GetLine();
	/// The next line that is not blank once a "//" comment is cut off, with the comment
	/// cut and its surrounding blanks kept. Empty once the text is used up.
	std::string GetCleanLine();
	/// The number of GetLine calls so far.
	int GetLineNumber() const { return lineNumber; }
	/// Whether the whole text has been read.
	bool Eof() const { return position >= text.size(); }

	/// Words separated by blanks and tabs. With `minWords` > 0, once that many words
	/// are taken the rest of the line, without trailing blanks, is one last word.
	static std::vector<std::string> Tokenize(const std::string& line, int minWords = 0);
	/// The non-empty pieces between any of the delimiter characters.
	static std::vector<std::string> Split(const std::string& text, const std::string& delimiters);

private:
	std::string text;
	size_t position = 0;
	int lineNumber = 0;
};
