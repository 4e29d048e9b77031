/*
 * Parses the bytes of a COB script into tables of functions, pieces, sounds and code words. Both
 * constructors end in Load, which reads header fields, table entries and strings through a
 * bounds-checked reader. A failed check throws SMalformed, and Load catches it and empties the
 * object, so a half-read script is not kept. After a good parse the name index is built, and
 * MapCallins uses it to find the function behind each call-in number.
 */
#include "Sim/Units/Scripts/CobFile.h"

#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {
// Thirteen words of 4 bytes: the last field read, SoundCount at index 12, ends at byte 12 * 4 + 4
// = 52.
constexpr std::int64_t HeaderBytes = 52;
constexpr int SoundVersion = 6;
// No script needs more; a larger count would make every unit allocate gigabytes.
constexpr std::int64_t MaxStaticVars = 1 << 16;

// Carries the reason from a failed check to the catch in Load, which logs it.
struct SMalformed : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// Every read of the file goes through here, in 64-bit arithmetic, so that no
// count or offset of a hostile file can reach outside it.
class CCobReader {
public:
	explicit CCobReader(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {}

	std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }

	std::int32_t Word(std::int64_t offset, const char* what) const
	{
		// The offset is 64-bit, so adding 4 to any offset built from 32-bit fields cannot wrap
		// around and pass the test.
		if (offset < 0 || offset + 4 > Size())
			throw SMalformed(std::string(what) + " lies outside the file");
		std::uint32_t v = 0;
		// Builds the word from its highest byte down, whatever the byte order of the machine: the
		// bytes 34 12 00 00 (hex) give 0x1234. The sum is unsigned so that the shifts cannot
		// overflow a signed value.
		for (int i = 3; i >= 0; --i)
			v = (v << 8) | bytes[static_cast<std::size_t>(offset + i)];
		return static_cast<std::int32_t>(v);
	}
	std::int32_t Header(int field) const { return Word(field * 4, "the header"); }

	/// A count that must be non-negative, read from a header field.
	std::int64_t Count(int field, const char* what) const
	{
		const std::int64_t n = Header(field);
		if (n < 0)
			throw SMalformed(std::string("negative ") + what);
		return n;
	}
	/// Entry i of a table of 32-bit words at the offset in a header field.
	std::int32_t Entry(int tableField, std::int64_t i, const char* what) const
	{
		// With a table at byte 100, entry 3 is the word at 112. A negative table offset is not
		// tested here; Word rejects any entry that falls outside the file.
		return Word(static_cast<std::int64_t>(Header(tableField)) + 4 * i, what);
	}
	std::string String(std::int64_t offset, const char* what) const
	{
		if (offset < 0 || offset >= Size())
			throw SMalformed(std::string(what) + " lies outside the file");
		// The terminator must be found before the string is built from a bare pointer, which would
		// otherwise read on past the buffer.
		const void* end = std::memchr(bytes.data() + offset, 0, static_cast<std::size_t>(Size() - offset));
		if (end == nullptr)
			throw SMalformed(std::string(what) + " is not terminated");
		return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
	}

private:
	// Not owned; the vector must outlive the reader.
	const std::vector<std::uint8_t>& bytes;
};

// Values are word indexes into the header, so CodeOffset = 9 is read from byte 36. Indexes 5 and
// 10 are not read.
enum HeaderField {
	Version = 0, FunctionCount = 1, PieceCount = 2, CodeLength = 3, StaticVarCount = 4, FunctionCodeTable = 6,
	FunctionNameTable = 7, PieceNameTable = 8, CodeOffset = 9, SoundNameTable = 11, SoundCount = 12,
};

// The prefix is tested before the marker: "lua_Foo" gives "Foo" whatever its code, while a
// function "Foo" gives "Foo" only if its first word is the marker, and an empty name otherwise.
std::string LuaNameOf(const std::string& name, std::int32_t firstWord)
{
	if (name.compare(0, 4, "lua_") == 0)
		return name.substr(4);
	if (firstWord == CCobFile::LuaStubMarker)
		return name;
	return std::string();
}
} // namespace

CCobFile::CCobFile(CFileHandler& file, const std::string& name) : fileName(name)
{
	// Must be -1 before any early return, since the array starts as zeros and 0 is a valid
	// function id.
	callinFunctionIds.fill(-1);
	if (!file.FileExists()) {
		LOG_L(L_FATAL, "[%s] could not find script \"%s\"", "CCobFile", name.c_str());
		return;
	}
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.FileSize()));
	file.Seek(0);
	// A short read is turned into an empty buffer, which Load then rejects as shorter than the
	// header.
	if (file.Read(bytes.data(), file.FileSize()) != file.FileSize())
		bytes.clear();
	Load(bytes);
}

CCobFile::CCobFile(const std::vector<std::uint8_t>& bytes, const std::string& name) : fileName(name)
{
	callinFunctionIds.fill(-1);
	Load(bytes);
}

void CCobFile::Load(const std::vector<std::uint8_t>& bytes)
{
	try {
		const CCobReader r(bytes);
		if (r.Size() < HeaderBytes)
			throw SMalformed("the file is shorter than its header");
		const std::int64_t functionCount = r.Count(FunctionCount, "function count");
		if (functionCount == 0) {
			LOG_L(L_WARNING, "[%s] script \"%s\" is empty", "CCobFile", fileName.c_str());
			return;
		}
		const std::int64_t codeOffset = r.Header(CodeOffset);
		if (codeOffset < 0 || codeOffset > r.Size())
			throw SMalformed("the code area lies outside the file");
		// Whole words left in the file plus four of padding. Ten bytes give 10 / 4 + 4 = 6 words,
		// so the copy of all ten bytes below fits even though the division drops two of them.
		const std::int64_t codeWords = (r.Size() - codeOffset) / 4 + 4;

		// The count is not used to reserve memory; one that is too large fails at the first table
		// entry outside the file.
		for (std::int64_t i = 0; i < functionCount; ++i) {
			functionNames.push_back(r.String(r.Entry(FunctionNameTable, i, "the function name table"), "a function name"));
			const std::int32_t start = r.Entry(FunctionCodeTable, i, "the function code table");
			if (start < 0 || start >= codeWords)
				throw SMalformed("function " + functionNames.back() + " starts outside the code");
			functionOffsets.push_back(start);
			// A start inside the padding is accepted but has no word in the file to read, so its
			// first word counts as 0.
			const std::int32_t firstWord = (codeOffset + 4 * std::int64_t(start) + 4 <= r.Size())
			                                   ? r.Word(codeOffset + 4 * std::int64_t(start), "code")
			                                   : 0;
			luaFunctions.emplace_back(LuaNameOf(functionNames.back(), firstWord).c_str());
		}
		for (std::int64_t i = 0; i < functionCount; ++i) {
			// A function ends where the next one starts, and the last at the header's code length.
			// Starts 0, 10 and 25 with code length 40 give lengths 10, 15 and 15; starts that go
			// backwards give a negative length and reject the file.
			const std::int64_t end = (i + 1 < functionCount) ? functionOffsets[i + 1] : r.Header(CodeLength);
			const std::int64_t length = end - functionOffsets[i];
			if (length < 0 || end > codeWords)
				throw SMalformed("function " + functionNames[i] + " has a length outside the code");
			functionLengths.push_back(static_cast<int>(length));
		}

		const std::int64_t pieceCount = r.Count(PieceCount, "piece count");
		for (std::int64_t i = 0; i < pieceCount; ++i) {
			std::string piece = r.String(r.Entry(PieceNameTable, i, "the piece name table"), "a piece name");
			// The cast to unsigned char is needed because tolower is undefined for negative values
			// other than EOF.
			for (char& c : piece)
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			pieceNames.push_back(std::move(piece));
		}

		// Words are little-endian in the file as in memory.
		code.assign(static_cast<std::size_t>(codeWords), 0);
		std::memcpy(code.data(), bytes.data() + codeOffset, static_cast<std::size_t>(r.Size() - codeOffset));

		staticVarCount = r.Header(StaticVarCount);
		if (staticVarCount < 0 || staticVarCount > MaxStaticVars)
			throw SMalformed("the static variable count " + std::to_string(staticVarCount) + " is outside 0 to " +
			                 std::to_string(MaxStaticVars));

		// For any other version the sound fields are not read and the list stays empty.
		if (r.Header(Version) == SoundVersion) {
			const std::int64_t soundCount = r.Count(SoundCount, "sound count");
			for (std::int64_t i = 0; i < soundCount; ++i)
				soundNames.push_back(r.String(r.Entry(SoundNameTable, i, "the sound name table"), "a sound name"));
		}
	} catch (const SMalformed& e) {
		LOG_L(L_ERROR, "[%s] script \"%s\" is malformed and loads empty: %s", "CCobFile", fileName.c_str(), e.what());
		Clear();
		return;
	}
	// Filled only after the whole parse has succeeded, and before MapCallins, which looks names up
	// in it.
	for (std::size_t i = 0; i < functionNames.size(); ++i)
		functionIdsByName[functionNames[i]] = static_cast<int>(i);
	MapCallins();
}

void CCobFile::Clear()
{
	staticVarCount = 0;
	code.clear();
	functionNames.clear();
	functionOffsets.clear();
	functionLengths.clear();
	pieceNames.clear();
	soundNames.clear();
	luaFunctions.clear();
	functionIdsByName.clear();
	// Back to -1 rather than 0, which would point every call-in at function 0.
	callinFunctionIds.fill(-1);
}

void CCobFile::MapCallins()
{
	// Numbered names first, so that a script defining both keeps the numbered one
	// whatever order the name map lists its legacy aliases in.
	CCobUnitScriptNames::InitScriptNames();
	const auto& names = CCobUnitScriptNames::GetScriptNames();
	for (int n = 0; n < CCobUnitScriptNames::Count; ++n)
		callinFunctionIds[n] = GetFunctionId(names[n]);
	for (const auto& [name, number] : CCobUnitScriptNames::GetScriptMap()) {
		// An alias fills only a number that is still unset, so among several aliases present in
		// the script the first in map order wins.
		if (callinFunctionIds[number] < 0)
			callinFunctionIds[number] = GetFunctionId(name);
	}
}

int CCobFile::GetFunctionId(const std::string& name) const
{
	const auto it = functionIdsByName.find(name);
	return (it == functionIdsByName.end()) ? -1 : it->second;
}
