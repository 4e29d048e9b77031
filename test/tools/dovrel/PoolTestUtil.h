// What the package-pool tests build: gzip and zlib data, package descriptors
// and pool files below a data directory, in the layout the downloader and the
// engine's pool reader share. Plain functions; any test thread.
#pragma once

#include "DovrelTestUtil.h"

#include <string>
#include <vector>

/// One file of a package: its path inside the package and its content.
struct SPoolEntry {
	std::string name;
	std::string content;
};

/// The 16 raw bytes of the MD5 of data.
std::string RawMd5(const std::string& data);
/// One zlib stream (RFC 1950) of data.
std::string Zlib(const std::string& data);
/// The inflated content of gzip data; empty when it is damaged.
std::string Gunzip(const std::string& data);

/// The uncompressed records of a descriptor listing the entries, in order.
std::string DescriptorRecords(const std::vector<SPoolEntry>& entries);
/// The MD5 text a descriptor of those entries is named by.
std::string DescriptorMd5(const std::vector<SPoolEntry>& entries);

/// Writes "<dataDir>/packages/<md5><suffix>" (gzipped records); returns its path.
std::string WriteDescriptor(const std::string& dataDir, const std::vector<SPoolEntry>& entries,
                            const std::string& suffix = ".qdp");
/// The pool file path of content below dataDir.
std::string PoolPath(const std::string& dataDir, const std::string& content);
/// Writes content gzipped to its pool file; returns the path.
std::string WritePoolFile(const std::string& dataDir, const std::string& content);

/// Serves a package below "/<repo>/": its descriptor under packages/ and its pool files under
/// pool/, where the streamer finds them too; returns the descriptor's MD5 text.
std::string ServePackage(CFixtureServer& server, const std::string& repo, const std::vector<SPoolEntry>& entries);
/// A streamer reply of the entries' pool files, each behind its big-endian length.
std::string StreamerReply(const std::vector<SPoolEntry>& entries);
