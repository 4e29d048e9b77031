// The glTF 2.0 document reader under the glTF model reader: parses a .gltf
// (JSON with embedded data URIs) or .glb (binary container) held in memory
// into plain records, checks every index and byte range before anything is
// read, and decodes accessors (sparse and normalised data included). Buffers
// in separate files are refused. Stateless; any thread; throws content_error.
#pragma once

#include "Sim/Models/ModelReadHelpers.h"

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace GLTF {
constexpr std::size_t None = static_cast<std::size_t>(-1);
/// Node indices must fit the 16-bit bone IDs, 0xFFFF meaning "no bone".
constexpr std::size_t MaxNodes = 0xFFFF;
/// Node trees deeper than this are refused: the walks over the piece tree recurse.
constexpr std::size_t MaxDepth = ModelRead::MaxPieceDepth;

enum ComponentType : std::uint32_t {
	ComponentByte = 5120,
	ComponentUByte = 5121,
	ComponentShort = 5122,
	ComponentUShort = 5123,
	ComponentUInt = 5125,
	ComponentFloat = 5126,
};

enum PrimitiveMode : std::uint32_t { ModeTriangles = 4 };

struct SBuffer {
	/// Decoded data URI bytes or a copy of a GLB's binary chunk.
	std::vector<std::uint8_t> owned;
	const std::uint8_t* data = nullptr;
	std::size_t size = 0;
};

struct SBufferView {
	std::size_t buffer = 0;
	std::size_t byteOffset = 0;
	std::size_t byteLength = 0;
	/// 0: tightly packed.
	std::size_t byteStride = 0;
};

struct SSparse {
	std::size_t count = 0;
	std::size_t indexView = None;
	std::size_t indexOffset = 0;
	std::uint32_t indexComponent = ComponentUInt;
	std::size_t valueView = None;
	std::size_t valueOffset = 0;
};

struct SAccessor {
	std::size_t bufferView = None;
	std::size_t byteOffset = 0;
	std::uint32_t componentType = ComponentFloat;
	std::uint32_t numComponents = 1;
	bool normalized = false;
	std::size_t count = 0;
	std::optional<SSparse> sparse;
};

struct SAttribute {
	std::string name;
	std::size_t accessor = None;
};

struct SPrimitive {
	/// In the file's order: the order decides which attribute sizes the vertex list.
	std::vector<SAttribute> attributes;
	/// Always set after loading: generated (0, 1, 2, ...) when the file gives none.
	std::size_t indices = None;
	std::uint32_t mode = ModeTriangles;
};

struct SMesh {
	std::vector<SPrimitive> primitives;
};

struct SNode {
	std::string name;
	std::size_t mesh = None;
	std::size_t skin = None;
	/// None for the nodes no other node lists as a child.
	std::size_t parent = None;
	std::vector<std::size_t> children;
	std::optional<std::array<float, 16>> matrix;
	std::array<float, 3> translation = {0.0f, 0.0f, 0.0f};
	/// x, y, z, w.
	std::array<float, 4> rotation = {0.0f, 0.0f, 0.0f, 1.0f};
	std::array<float, 3> scale = {1.0f, 1.0f, 1.0f};
};

struct SSkin {
	std::vector<std::size_t> joints;
};

struct SScene {
	std::string name;
	std::vector<std::size_t> nodes;
};

struct SAsset {
	std::vector<SBuffer> buffers;
	std::vector<SBufferView> bufferViews;
	std::vector<SAccessor> accessors;
	std::vector<SMesh> meshes;
	std::vector<SNode> nodes;
	std::vector<SSkin> skins;
	std::vector<SScene> scenes;
	std::size_t defaultScene = None;
};

/// Called with the "extras" object of every scene that has one, in scene order.
/// simdjson errors it raises are turned into content errors by LoadAsset.
using SceneExtrasFunc = std::function<void(simdjson::dom::object extras)>;

/// Tells GLB from JSON by the first four bytes. Throws content_error naming the
/// fault: malformed JSON or container, an index or byte range out of bounds,
/// external buffers, required extensions, nodes that do not form a forest.
SAsset LoadAsset(const std::uint8_t* bytes, std::size_t size, const SceneExtrasFunc& sceneExtras);

/// Element i of the accessor with n components, converted to float (normalised
/// integers scaled as glTF prescribes); missing components read 0.
void ReadFloats(const SAsset& asset, std::size_t accessor, std::uint32_t n,
                const std::function<void(std::size_t, const float*)>& f);
/// The same, as unsigned integers (floats truncated, negative values 0).
void ReadUInts(const SAsset& asset, std::size_t accessor, std::uint32_t n,
               const std::function<void(std::size_t, const std::uint32_t*)>& f);
} // namespace GLTF
