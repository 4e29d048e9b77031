// Small writers of Q3O and 3DO model files for the model tests, fuzz seeds
// and benchmarks, and an in-memory model file source that counts what the
// loader opens. Each writer lays out records at fixed places and reports them,
// so that a test can break one field of an otherwise sound file.
#pragma once

#include "Sim/Models/ModelReadHelpers.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace model_files {
/// A growing little-endian byte buffer with patching by offset.
class CByteWriter {
public:
	std::int32_t Pos() const { return static_cast<std::int32_t>(bytes.size()); }
	void Reserve(std::size_t n) { bytes.resize(bytes.size() + n, 0); }
	template <typename T> void Put(const T& v)
	{
		const std::size_t at = bytes.size();
		bytes.resize(at + sizeof(T));
		std::memcpy(bytes.data() + at, &v, sizeof(T));
	}
	template <typename T> void PutAt(std::int64_t offset, const T& v)
	{
		std::memcpy(bytes.data() + offset, &v, sizeof(T));
	}
	std::int32_t PutString(const std::string& s)
	{
		const std::int32_t at = Pos();
		bytes.insert(bytes.end(), s.begin(), s.end());
		bytes.push_back(0);
		return at;
	}

	std::vector<std::uint8_t> bytes;
};

struct Q3OVertex {
	float3 pos;
	float3 normal = {0.0f, 1.0f, 0.0f};
	float u = 0.0f;
	float v = 0.0f;
};

struct Q3OPieceSpec {
	std::string name;
	float3 offset;
	std::vector<Q3OVertex> vertices;
	std::int32_t primitiveType = 0;
	std::vector<std::int32_t> indices;
	/// Positions of the children in the writer's piece list.
	std::vector<int> children;
};

/// Writes the header, then every piece record (piece i at PieceOffset(i)), then
/// names, vertex arrays, index tables and child tables. Piece 0 is the root.
class CQ3OWriter {
public:
	static constexpr std::int32_t HeaderSize = 52;
	static constexpr std::int32_t PieceSize = 52;

	float radius = 0.0f;
	float height = 0.0f;
	float3 midPos;
	std::string tex1;
	std::string tex2;
	std::vector<Q3OPieceSpec> pieces;

	static std::int32_t PieceOffset(int i) { return HeaderSize + PieceSize * i; }

	std::vector<std::uint8_t> Write() const
	{
		CByteWriter w;
		w.Reserve(HeaderSize + PieceSize * pieces.size());
		w.PutAt(16, radius);
		w.PutAt(20, height);
		w.PutAt(24, midPos);
		w.PutAt<std::int32_t>(36, PieceOffset(0));
		w.PutAt<std::int32_t>(44, tex1.empty() ? 0 : w.PutString(tex1));
		w.PutAt<std::int32_t>(48, tex2.empty() ? 0 : w.PutString(tex2));
		for (std::size_t i = 0; i < pieces.size(); ++i) {
			const Q3OPieceSpec& p = pieces[i];
			const std::int64_t rec = PieceOffset(static_cast<int>(i));
			w.PutAt<std::int32_t>(rec + 0, w.PutString(p.name));
			w.PutAt<std::int32_t>(rec + 4, static_cast<std::int32_t>(p.children.size()));
			w.PutAt<std::int32_t>(rec + 12, static_cast<std::int32_t>(p.vertices.size()));
			w.PutAt<std::int32_t>(rec + 16, w.Pos());
			for (const Q3OVertex& v : p.vertices) {
				w.Put(v.pos);
				w.Put(v.normal);
				w.Put(v.u);
				w.Put(v.v);
			}
			w.PutAt<std::int32_t>(rec + 24, p.primitiveType);
			w.PutAt<std::int32_t>(rec + 28, static_cast<std::int32_t>(p.indices.size()));
			w.PutAt<std::int32_t>(rec + 32, w.Pos());
			for (const std::int32_t e : p.indices)
				w.Put(e);
			w.PutAt<std::int32_t>(rec + 8, w.Pos());
			for (const int c : p.children)
				w.Put<std::int32_t>(PieceOffset(c));
			w.PutAt(rec + 40, p.offset);
		}
		return w.bytes;
	}
};

/// A triangle piece for quick models.
inline Q3OPieceSpec Q3OTrianglePiece(const std::string& name, const float3& offset = {})
{
	Q3OPieceSpec p;
	p.name = name;
	p.offset = offset;
	p.vertices = {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 0, 1}, {0, 1, 0}, 0, 1}};
	p.indices = {0, 1, 2};
	return p;
}

struct S3DOPrimitiveSpec {
	std::int32_t color = 0;
	std::vector<std::uint16_t> corners;
	/// Empty: coloured by the palette.
	std::string texture;
};

struct S3DOObjectSpec {
	std::string name;
	/// 16.16 fixed point, z as stored.
	std::int32_t x = 0, y = 0, z = 0;
	std::vector<std::array<std::int32_t, 3>> vertices;
	std::vector<S3DOPrimitiveSpec> primitives;
	std::int32_t selectionPrimitive = -1;
	/// Positions in the writer's object list; -1 for none.
	int child = -1;
	int sibling = -1;
};

/// Writes object i at ObjectOffset(i) (object 0, the root, at offset 0), then
/// names, vertex arrays, primitive arrays, corner arrays and texture names.
class C3DOWriter {
public:
	static constexpr std::int32_t ObjectSize = 52;

	std::vector<S3DOObjectSpec> objects;

	static std::int32_t ObjectOffset(int i) { return ObjectSize * i; }
	static std::int32_t Fixed(float f) { return static_cast<std::int32_t>(f * 65536.0f); }

	std::vector<std::uint8_t> Write() const
	{
		CByteWriter w;
		w.Reserve(ObjectSize * objects.size());
		for (std::size_t i = 0; i < objects.size(); ++i) {
			const S3DOObjectSpec& o = objects[i];
			const std::int64_t rec = ObjectOffset(static_cast<int>(i));
			w.PutAt<std::int32_t>(rec + 4, static_cast<std::int32_t>(o.vertices.size()));
			w.PutAt<std::int32_t>(rec + 8, static_cast<std::int32_t>(o.primitives.size()));
			w.PutAt<std::int32_t>(rec + 12, o.selectionPrimitive);
			w.PutAt(rec + 16, o.x);
			w.PutAt(rec + 20, o.y);
			w.PutAt(rec + 24, o.z);
			w.PutAt<std::int32_t>(rec + 28, w.PutString(o.name));
			w.PutAt<std::int32_t>(rec + 36, w.Pos());
			for (const auto& v : o.vertices)
				w.Put(v);
			const std::int32_t primArray = w.Pos();
			w.PutAt<std::int32_t>(rec + 40, primArray);
			w.Reserve(32 * o.primitives.size());
			for (std::size_t j = 0; j < o.primitives.size(); ++j) {
				const S3DOPrimitiveSpec& p = o.primitives[j];
				const std::int64_t at = primArray + 32 * static_cast<std::int64_t>(j);
				w.PutAt(at + 0, p.color);
				w.PutAt<std::int32_t>(at + 4, static_cast<std::int32_t>(p.corners.size()));
				w.PutAt<std::int32_t>(at + 12, w.Pos());
				for (const std::uint16_t c : p.corners)
					w.Put(c);
				w.PutAt<std::int32_t>(at + 16, p.texture.empty() ? 0 : w.PutString(p.texture));
			}
			w.PutAt<std::int32_t>(rec + 44, (o.sibling < 0) ? 0 : ObjectOffset(o.sibling));
			w.PutAt<std::int32_t>(rec + 48, (o.child < 0) ? 0 : ObjectOffset(o.child));
		}
		return w.bytes;
	}
};

/// Model files in memory, under lower-case paths, whatever the modes. Counts
/// reads per path and every existence probe; any thread.
class CMemoryFileSource : public ModelRead::IFileSource {
public:
	void Add(const std::string& path, std::vector<std::uint8_t> data)
	{
		const std::scoped_lock lock(mutex);
		files[path] = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
	}
	bool FileExists(const std::string& path, const std::string&) override
	{
		const std::scoped_lock lock(mutex);
		probes.push_back(path);
		return files.count(path) != 0;
	}
	bool ReadFile(const std::string& path, const std::string&, std::vector<std::uint8_t>& outData) override
	{
		std::shared_ptr<const std::vector<std::uint8_t>> data;
		{
			const std::scoped_lock lock(mutex);
			++reads[path];
			++totalReads;
			const auto it = files.find(path);
			if (it == files.end())
				return false;
			data = it->second;
		}
		// copied outside the lock: loads on several threads read in parallel
		outData = *data;
		return true;
	}
	int Reads(const std::string& path) const
	{
		const std::scoped_lock lock(mutex);
		const auto it = reads.find(path);
		return (it == reads.end()) ? 0 : it->second;
	}
	int TotalReads() const
	{
		const std::scoped_lock lock(mutex);
		return totalReads;
	}
	std::vector<std::string> Probes() const
	{
		const std::scoped_lock lock(mutex);
		return probes;
	}

private:
	mutable std::mutex mutex;
	std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> files;
	std::map<std::string, int> reads;
	std::vector<std::string> probes;
	int totalReads = 0;
};

/// Installs a source for a scope.
class CScopedFileSource {
public:
	explicit CScopedFileSource(ModelRead::IFileSource& s) { ModelRead::SetFileSource(&s); }
	~CScopedFileSource() { ModelRead::SetFileSource(nullptr); }
	CScopedFileSource(const CScopedFileSource&) = delete;
	CScopedFileSource& operator=(const CScopedFileSource&) = delete;
};
} // namespace model_files
