/*
 * Writes the same set of files as a folder, zip, 7z or pool archive and works out the checksum
 * expected for them with a separate Python script. The folder form comes first: the zip and 7z
 * forms are packed from it, and the script reads its files. The pool form is built directly from
 * names and contents. Failures to pack, to open an output or to run the script are thrown as
 * runtime_error.
 */
#include "ChecksumFixtures.h"

#include "System/FileSystem/Archives/PoolArchive.h"
#include "System/Sync/SHA512.h"

#include <zlib.h>

#include <filesystem>
#include <stdexcept>

namespace {
// Reads the names (one a line) and prints the checksum as 128 hexadecimal digits.
constexpr const char* ExpectedScript = R"(import hashlib, sys
root, listFile, asPool = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
acc = bytearray(64)
for name in open(listFile, encoding="utf-8").read().splitlines():
    data = open(root + "/" + name, "rb").read()
    parts = [hashlib.sha512(name.lower().encode()).digest()]
    if data or asPool:
        parts.append(hashlib.sha512(data).digest())
    for part in parts:
        for j in range(64):
            acc[j] ^= part[j]
print(acc.hex())
)";

// The pool keys files by a 16-byte digest of their content; the archive never
// checks it, so any digest of the content serves, and equal contents share a file.
std::array<uint8_t, 16> PoolDigest(const std::string& content)
{
	sha512::raw_digest full{};
	sha512::calc_digest(reinterpret_cast<const uint8_t*>(content.data()), content.size(), full.data());
	std::array<uint8_t, 16> d{};
	// Keeps the first 16 of the 64 bytes of the SHA-512 digest.
	std::copy_n(full.begin(), d.size(), d.begin());
	return d;
}

void WriteGzip(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	gzFile out = gzopen(path.c_str(), "wb");
	if (out == nullptr)
		throw std::runtime_error("cannot write " + path);
	// An empty content skips the write, and closing still leaves a valid gzip file that unpacks to
	// nothing.
	if (!bytes.empty())
		gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
	gzclose(out);
}

// One record of the descriptor: name length, name, 16-byte digest, four zero bytes and the size.
// For "a.txt" that is 1 + 5 + 16 + 4 + 4 = 30 bytes. The length has a single byte, so a name may
// have at most 255.
std::string PoolRecord(const std::string& name, const std::string& content)
{
	// Despite the name this is the shortened SHA-512 from PoolDigest, the same key that names the
	// pool file.
	const std::array<uint8_t, 16> md5 = PoolDigest(content);
	std::string r(1, static_cast<char>(name.size()));
	r += name;
	r.append(md5.begin(), md5.end());
	r += std::string(4, '\0');
	const auto size = static_cast<uint32_t>(content.size());
	// High byte first, so a size of 300 becomes 00 00 01 2C.
	for (int shift = 24; shift >= 0; shift -= 8)
		r += static_cast<char>((size >> shift) & 0xFF);
	return r;
}

// The system interpreter starts fastest; a version manager's shim on the path may take seconds.
std::string Python()
{
	return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs the command inside the folder WriteDirArchive made for this base, so names come out
// relative and "../" puts the archive beside the folder.
void Pack(const CTempDir& dataDir, const std::string& base, const std::string& command)
{
	const SProcessResult r = RunCommand(dataDir.Path(base + ".qdd"), command);
	if (r.exitCode != 0)
		throw std::runtime_error("packing " + base + " failed: " + command);
}
} // namespace

std::string CChecksumContent::WriteDirArchive(const std::string& base, const std::vector<SChecksumFile>& files) const
{
	for (const SChecksumFile& f : files)
		dataDir.Write(base + ".qdd/" + f.name, f.content);
	return dataDir.Path(base + ".qdd");
}

std::string CChecksumContent::WriteZip(const std::string& base) const
{
	Pack(dataDir, base, "zip -q -r -X ../" + base + ".qdz .");
	return dataDir.Path(base + ".qdz");
}

std::string CChecksumContent::WriteSevenZip(const std::string& base) const
{
	Pack(dataDir, base, "7zz a -bd -y -t7z ../" + base + ".qd7 . >/dev/null");
	return dataDir.Path(base + ".qd7");
}

std::string CChecksumContent::WritePool(const std::string& base, const std::vector<SChecksumFile>& files) const
{
	std::string records;
	for (const SChecksumFile& f : files) {
		records += PoolRecord(f.name, f.content);
		// Each content is a gzip file of its own, found by its digest; equal contents write the
		// same file again.
		WriteGzip(PoolFilePath(f.content), f.content);
	}
	const std::string path = dataDir.Path("packages/" + base + ".qdp");
	WriteGzip(path, records);
	return path;
}

std::string CChecksumContent::PoolFileName(const std::string& content)
{
	return CPoolArchive::GetPoolFileName(PoolDigest(content));
}

std::string CChecksumContent::PoolFilePath(const std::string& content) const
{
	return CPoolArchive::GetPoolFilePath(dataDir.Path() + "/", PoolDigest(content));
}

// The script XORs the digests of each lower-cased name and its content, so the order of names does
// not matter. An empty file adds only its name, unless asPool is set. The files are read from the
// .qdd folder, so WriteDirArchive must have run for this base even when a pool is checked.
std::string CChecksumContent::ExpectedChecksum(const std::string& base, const std::vector<std::string>& names,
                                               bool asPool) const
{
	std::string list;
	// One name a line, so a name cannot hold a line feed.
	for (const std::string& n : names)
		list += n + "\n";
	const std::string listFile = dataDir.Write("expected-" + base + ".txt", list);
	const std::string script = dataDir.Write("expected.py", ExpectedScript);
	const SProcessResult r = RunCommand(dataDir.Path(), Python() + " '" + script + "' '" + dataDir.Path(base + ".qdd") +
	                                                        "' '" + listFile + "' " + (asPool ? "1" : "0"));
	// Removed before the result is looked at, so a failing script leaves no list behind.
	std::filesystem::remove(listFile);
	if (r.exitCode != 0 || r.output.size() < sha512::HEX_LEN)
		throw std::runtime_error("python3 could not compute the checksum of " + base);
	// Drops the line feed that print adds after the digits.
	return r.output.substr(0, sha512::HEX_LEN);
}
