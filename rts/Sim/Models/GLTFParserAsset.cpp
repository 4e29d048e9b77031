/*
 * Turns the bytes of a glTF or GLB file into an SAsset and hands out accessor elements as floats
 * or unsigned integers. LoadAsset finds the JSON and the optional binary chunk, and ParseJson then
 * runs one reader per top-level list, in an order that lets references be checked against lists
 * already filled. Ranges are checked while loading, so ReadFloats and ReadUInts walk the elements
 * through VisitElements without testing the views again. Errors leave through Fail as
 * content_error. The asset keeps its own copies of buffers and names, so the input bytes are
 * needed only during the load.
 */
#include "Sim/Models/GLTFParserAsset.h"

#include "System/Base64.h"
#include "System/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace GLTF {
namespace {
	using simdjson::dom::array;
	using simdjson::dom::element;
	using simdjson::dom::object;

	constexpr std::uint32_t GlbMagic = 0x46546C67;     // "glTF"
	constexpr std::uint32_t GlbChunkJson = 0x4E4F534A; // "JSON"
	constexpr std::uint32_t GlbChunkBin = 0x004E4942;  // "BIN\0"
	/// Accessors without a buffer view read as zeros; their count is not bounded by
	/// any data, so a hostile file could ask for billions of vertices with it.
	constexpr std::size_t MaxViewlessCount = 1u << 20;

	// The noreturn mark lets ToIndex and LoadAsset end in a call to this without a return
	// statement after it.
	[[noreturn]] void Fail(const std::string& what)
	{
		throw content_error(what);
	}

	// Assembles the value byte by byte, lowest first, so neither the alignment of p nor the host's
	// byte order matters: 67 6C 54 46 gives 0x46546C67, the GLB magic. The caller must have four
	// bytes at p.
	std::uint32_t ReadU32(const std::uint8_t* p)
	{
		return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
		       (std::uint32_t(p[3]) << 24);
	}

	// Negative numbers and fractions are refused, and so is 3.0, because simdjson does not hand
	// out a double as an integer. Values beyond 32 bits are clamped to 4294967295, which keeps the
	// later 64-bit sums of offsets, counts and strides from wrapping.
	std::size_t ToIndex(element e, const char* what)
	{
		std::uint64_t u = 0;
		if (e.get_uint64().get(u) == simdjson::SUCCESS)
			return static_cast<std::size_t>(std::min<std::uint64_t>(u, std::numeric_limits<std::uint32_t>::max()));
		Fail(std::string("\"") + what + "\" is not a non-negative integer");
	}

	// Only an absent key yields def; a present key with a wrong value still throws through
	// ToIndex.
	std::size_t GetIndex(object o, const char* key, std::size_t def)
	{
		element e;
		if (o[key].get(e) != simdjson::SUCCESS)
			return def;
		return ToIndex(e, key);
	}

	/// An index into a list of `size` entries, or None when the key is absent.
	std::size_t GetRef(object o, const char* key, std::size_t size)
	{
		// A caller that needs the reference has to test for None itself, as ReadBufferViews does
		// for "buffer".
		const std::size_t i = GetIndex(o, key, None);
		if (i != None && i >= size)
			Fail(std::string("\"") + key + "\" " + std::to_string(i) + " is out of range (" + std::to_string(size) +
			     " entries)");
		return i;
	}

	// A value that is not a string counts as absent and gives an empty string, without an error.
	std::string GetString(object o, const char* key)
	{
		std::string_view s;
		if (o[key].get_string().get(s) != simdjson::SUCCESS)
			return {};
		return std::string(s);
	}

	/// The elements of the array at key; none when the key is absent (a default
	/// simdjson array refers to no document and must not be walked).
	std::vector<element> GetArray(object o, const char* key)
	{
		// The elements are handles into the parsed document, not copies of it, so the list must
		// not outlive the parser in ParseJson.
		std::vector<element> out;
		element e;
		if (o[key].get(e) != simdjson::SUCCESS)
			return out;
		array a;
		if (e.get_array().get(a) != simdjson::SUCCESS)
			Fail(std::string("\"") + key + "\" is not an array");
		out.reserve(a.size());
		for (element item : a)
			out.push_back(item);
		return out;
	}

	// True for a value of any type, null included; the type is judged by whoever reads the value.
	bool HasKey(object o, const char* key)
	{
		element e;
		return o[key].get(e) == simdjson::SUCCESS;
	}

	object ToObject(element e, const char* what)
	{
		object o;
		if (e.get_object().get(o) != simdjson::SUCCESS)
			Fail(std::string("an entry of \"") + what + "\" is not an object");
		return o;
	}

	// An absent key leaves out as it was, so the caller's initial values act as the defaults.
	// Integers are accepted as numbers too; a wrong length or another type throws.
	template <std::size_t N> void GetFloats(object o, const char* key, std::array<float, N>& out)
	{
		element e;
		if (o[key].get(e) != simdjson::SUCCESS)
			return;
		array a;
		if (e.get_array().get(a) != simdjson::SUCCESS || a.size() != N)
			Fail(std::string("\"") + key + "\" must be an array of " + std::to_string(N) + " numbers");
		std::size_t i = 0;
		for (element v : a) {
			double d = 0.0;
			if (v.get_double().get(d) != simdjson::SUCCESS)
				Fail(std::string("\"") + key + "\" must hold numbers only");
			out[i++] = static_cast<float>(d);
		}
	}

	// Bytes per component. 0 marks an unknown type, which ReadAccessors refuses, so later code can
	// rely on a non-zero element size.
	std::uint32_t ComponentSize(std::uint32_t type)
	{
		switch (type) {
		case ComponentByte:
		case ComponentUByte:
			return 1;
		case ComponentShort:
		case ComponentUShort:
			return 2;
		case ComponentUInt:
		case ComponentFloat:
			return 4;
		default:
			return 0;
		}
	}

	// Components per element, matrices counted whole (MAT3 is 9). As in ComponentSize, 0 means
	// unknown and makes ReadAccessors throw.
	std::uint32_t TypeComponents(std::string_view type)
	{
		if (type == "SCALAR")
			return 1;
		if (type == "VEC2")
			return 2;
		if (type == "VEC3")
			return 3;
		if (type == "VEC4" || type == "MAT2")
			return 4;
		if (type == "MAT3")
			return 9;
		if (type == "MAT4")
			return 16;
		return 0;
	}

	/// The bytes of a data URI; external files are never read.
	std::vector<std::uint8_t> DecodeDataUri(const std::string& uri)
	{
		if (uri.rfind("data:", 0) != 0)
			Fail("buffer \"" + uri.substr(0, 64) + "\" lies in a separate file; embed it as a data URI or use GLB");
		const std::size_t comma = uri.find(',');
		const std::string_view marker = ";base64";
		// The marker must stand directly before the first comma, as in
		// "data:application/octet-stream;base64,AAAA". The comma's position is compared with the
		// marker's length first, because the subtraction would otherwise wrap for a short header.
		if (comma == std::string::npos || comma < marker.size() ||
		    std::string_view(uri).substr(comma - marker.size(), marker.size()) != marker)
			Fail("buffer data URI is not base64");
		const std::string bytes = base64_decode(uri.substr(comma + 1));
		return {bytes.begin(), bytes.end()};
	}

	// Views into the caller's bytes, owning nothing. bin stays null for a plain JSON file and for
	// a GLB without a binary chunk.
	struct SContainer {
		std::string_view json;
		const std::uint8_t* bin = nullptr;
		std::size_t binSize = 0;
	};

	SContainer SplitGlb(const std::uint8_t* bytes, std::size_t size)
	{
		// 12 bytes of file header and 8 of the first chunk header are the least that can be read
		// below.
		if (size < 20)
			Fail("GLB file too short for its header");
		if (ReadU32(bytes + 4) != 2)
			Fail("GLB version " + std::to_string(ReadU32(bytes + 4)) + " is not 2");
		// The declared length may shorten the readable part but never extend it past the bytes
		// actually present.
		const std::size_t total = std::min<std::size_t>(ReadU32(bytes + 8), size);
		SContainer c;
		std::size_t pos = 12;
		// At most two chunks are looked at, and a second one of another type is passed over. With
		// a JSON chunk of 100 bytes, its data starts at 20 and the next chunk header at 120.
		for (int chunk = 0; chunk < 2 && pos + 8 <= total; ++chunk) {
			const std::size_t length = ReadU32(bytes + pos);
			const std::uint32_t type = ReadU32(bytes + pos + 4);
			pos += 8;
			// The loop condition guarantees that pos is at most total after the header, so the
			// subtraction cannot wrap; adding length to pos instead would need its own overflow
			// check on a 32-bit size_t.
			if (length > total - pos)
				Fail("GLB chunk of " + std::to_string(length) + " bytes runs past the end of the file");
			if (chunk == 0 && type != GlbChunkJson)
				Fail("GLB file does not start with its JSON chunk");
			if (chunk == 0)
				c.json = std::string_view(reinterpret_cast<const char*>(bytes + pos), length);
			if (chunk == 1 && type == GlbChunkBin) {
				c.bin = bytes + pos;
				c.binSize = length;
			}
			pos += length;
		}
		if (c.json.empty())
			Fail("GLB file has no JSON chunk");
		return c;
	}

	void ReadBuffers(object root, const SContainer& c, SAsset& asset)
	{
		for (element e : GetArray(root, "buffers")) {
			const object o = ToObject(e, "buffers");
			SBuffer& b = asset.buffers.emplace_back();
			const std::size_t byteLength = GetIndex(o, "byteLength", None);
			if (byteLength == None)
				Fail("buffer " + std::to_string(asset.buffers.size() - 1) + " has no byteLength");
			if (HasKey(o, "uri")) {
				b.owned = DecodeDataUri(GetString(o, "uri"));
				// data points into the heap block of owned. That block stays in place when the
				// vector is moved, as happens when the buffer list grows by moving its entries; a
				// copied vector would get a block of its own and leave data on the old one.
				b.data = b.owned.data();
				b.size = b.owned.size();
			} else if (asset.buffers.size() == 1 && c.bin != nullptr) {
				// copied, so that the asset never refers to the caller's bytes
				b.owned.assign(c.bin, c.bin + std::min(c.binSize, byteLength));
				b.data = b.owned.data();
				// The full chunk size is kept for the check below, although no more than
				// byteLength bytes were copied. A chunk of 8 bytes for a byteLength of 5 copies 5,
				// passes the check, and the size is then cut to 5; for a byteLength of 10 it fails
				// and reports 8.
				b.size = c.binSize;
			}
			if (b.size < byteLength)
				Fail("buffer " + std::to_string(asset.buffers.size() - 1) + " holds " + std::to_string(b.size) +
				     " bytes, declares " + std::to_string(byteLength));
			// Bytes beyond the declared length, such as chunk padding, are thereby out of reach of
			// the buffer views.
			b.size = byteLength;
		}
	}

	// Needs the final sizes from ReadBuffers. The accessor checks trust each view's range from
	// here on.
	void ReadBufferViews(object root, SAsset& asset)
	{
		for (element e : GetArray(root, "bufferViews")) {
			const object o = ToObject(e, "bufferViews");
			SBufferView& v = asset.bufferViews.emplace_back();
			v.buffer = GetRef(o, "buffer", asset.buffers.size());
			v.byteOffset = GetIndex(o, "byteOffset", 0);
			v.byteLength = GetIndex(o, "byteLength", 0);
			v.byteStride = GetIndex(o, "byteStride", 0);
			if (v.buffer == None)
				Fail("buffer view without buffer");
			const std::size_t bufferSize = asset.buffers[v.buffer].size;
			// Testing the offset first keeps the subtraction from wrapping: an offset of 100 in a
			// buffer of 120 leaves room for 20 bytes.
			if (v.byteOffset > bufferSize || v.byteLength > bufferSize - v.byteOffset)
				Fail("buffer view [" + std::to_string(v.byteOffset) + ", +" + std::to_string(v.byteLength) +
				     ") lies outside its buffer of " + std::to_string(bufferSize) + " bytes");
			if (v.byteStride != 0 && (v.byteStride < 4 || v.byteStride > 252))
				Fail("buffer view byteStride " + std::to_string(v.byteStride) + " is outside [4, 252]");
		}
	}

	/// Whether count elements of elemSize bytes, stride apart from offset, fit the view.
	void CheckRange(const SAsset& asset, std::size_t view, std::size_t offset, std::size_t count, std::size_t elemSize,
	                std::size_t stride)
	{
		const SBufferView& v = asset.bufferViews[view];
		if (count == 0)
			return;
		// The last element needs just its own size, not a whole stride. With offset 12, 3 elements
		// of 12 bytes and stride 16, the end is 12 + 2 * 16 + 12 = 56, so a view of 56 bytes is
		// enough.
		const std::uint64_t last = std::uint64_t(offset) + std::uint64_t(count - 1) * stride + elemSize;
		if (offset > v.byteLength || last > v.byteLength)
			Fail("accessor of " + std::to_string(count) + " elements needs " + std::to_string(last) +
			     " bytes of a buffer view of " + std::to_string(v.byteLength));
	}

	// Uses the count, component type and component count of a, so ReadAccessors must have filled
	// those before the call. The index values themselves are not looked at here; VisitElements
	// skips those past the accessor.
	SSparse ReadSparse(object o, const SAccessor& a, const SAsset& asset)
	{
		SSparse s;
		s.count = GetIndex(o, "count", 0);
		element e;
		object indices;
		object values;
		if (o["indices"].get(e) != simdjson::SUCCESS || e.get_object().get(indices) != simdjson::SUCCESS ||
		    o["values"].get(e) != simdjson::SUCCESS || e.get_object().get(values) != simdjson::SUCCESS)
			Fail("sparse accessor without indices or values");
		s.indexView = GetRef(indices, "bufferView", asset.bufferViews.size());
		s.indexOffset = GetIndex(indices, "byteOffset", 0);
		s.indexComponent = static_cast<std::uint32_t>(GetIndex(indices, "componentType", 0));
		s.valueView = GetRef(values, "bufferView", asset.bufferViews.size());
		s.valueOffset = GetIndex(values, "byteOffset", 0);
		if (s.count > a.count)
			Fail("sparse accessor replaces more elements than the accessor has");
		if (s.indexView == None || s.valueView == None)
			Fail("sparse accessor without buffer views");
		if (s.indexComponent != ComponentUByte && s.indexComponent != ComponentUShort &&
		    s.indexComponent != ComponentUInt)
			Fail("sparse indices of component type " + std::to_string(s.indexComponent));
		const std::size_t indexSize = ComponentSize(s.indexComponent);
		const std::size_t valueSize = std::size_t(ComponentSize(a.componentType)) * a.numComponents;
		// Indices and values are taken as tightly packed, whatever byteStride their views have;
		// VisitElements steps through them the same way.
		CheckRange(asset, s.indexView, s.indexOffset, s.count, indexSize, indexSize);
		CheckRange(asset, s.valueView, s.valueOffset, s.count, valueSize, valueSize);
		return s;
	}

	void ReadAccessors(object root, SAsset& asset)
	{
		for (element e : GetArray(root, "accessors")) {
			const object o = ToObject(e, "accessors");
			SAccessor& a = asset.accessors.emplace_back();
			a.bufferView = GetRef(o, "bufferView", asset.bufferViews.size());
			a.byteOffset = GetIndex(o, "byteOffset", 0);
			a.componentType = static_cast<std::uint32_t>(GetIndex(o, "componentType", 0));
			a.count = GetIndex(o, "count", 0);
			bool normalized = false;
			if (o["normalized"].get_bool().get(normalized) == simdjson::SUCCESS)
				a.normalized = normalized;
			std::string_view type;
			if (o["type"].get_string().get(type) != simdjson::SUCCESS || TypeComponents(type) == 0)
				Fail("accessor without a valid type");
			a.numComponents = TypeComponents(type);
			const std::size_t componentSize = ComponentSize(a.componentType);
			if (componentSize == 0)
				Fail("accessor component type " + std::to_string(a.componentType) + " is unknown");
			const std::size_t elemSize = componentSize * a.numComponents;
			if (a.bufferView != None) {
				// A byteStride of 0 means tightly packed: three floats then step by 12, or by 32
				// when the view says 32. VisitElements computes the stride with the same formula;
				// if the two differed, this check would no longer cover the bytes that are read.
				const std::size_t stride = std::max(asset.bufferViews[a.bufferView].byteStride, elemSize);
				CheckRange(asset, a.bufferView, a.byteOffset, a.count, elemSize, stride);
			} else if (a.count > MaxViewlessCount) {
				Fail("accessor without buffer view has " + std::to_string(a.count) + " elements, limit is " +
				     std::to_string(MaxViewlessCount));
			}
			element sparse;
			if (o["sparse"].get(sparse) == simdjson::SUCCESS)
				a.sparse = ReadSparse(ToObject(sparse, "sparse"), a, asset);
		}
	}

	void ReadMeshes(object root, SAsset& asset)
	{
		for (element e : GetArray(root, "meshes")) {
			const object o = ToObject(e, "meshes");
			SMesh& mesh = asset.meshes.emplace_back();
			for (element pe : GetArray(o, "primitives")) {
				const object p = ToObject(pe, "primitives");
				SPrimitive& prim = mesh.primitives.emplace_back();
				// The mode is stored without a check; ReadGeometryData is the one to refuse
				// anything but triangles.
				prim.mode = static_cast<std::uint32_t>(GetIndex(p, "mode", ModeTriangles));
				prim.indices = GetRef(p, "indices", asset.accessors.size());
				element attributes;
				object attrs;
				if (p["attributes"].get(attributes) != simdjson::SUCCESS ||
				    attributes.get_object().get(attrs) != simdjson::SUCCESS)
					Fail("mesh primitive without attributes");
				// Every attribute is kept under its name, known or not; only its accessor number
				// is checked.
				for (auto field : attrs) {
					const std::size_t accessor = ToIndex(field.value, "attributes");
					if (accessor >= asset.accessors.size())
						Fail("attribute \"" + std::string(field.key) + "\" names accessor " + std::to_string(accessor) +
						     " of " + std::to_string(asset.accessors.size()));
					prim.attributes.push_back({std::string(field.key), accessor});
				}
			}
		}
	}

	// Meshes and skins must be read already for their references to be checked. Child numbers are
	// stored unchecked, since they may name nodes that come later in the list; LinkNodes tests
	// them.
	void ReadNode(object o, SNode& n, const SAsset& asset)
	{
		n.name = GetString(o, "name");
		n.mesh = GetRef(o, "mesh", asset.meshes.size());
		n.skin = GetRef(o, "skin", asset.skins.size());
		for (element c : GetArray(o, "children"))
			n.children.push_back(ToIndex(c, "children"));
		// matrix is assigned only when the key exists. Translation, rotation and scale are read in
		// any case, and nothing here combines the two forms.
		if (HasKey(o, "matrix")) {
			std::array<float, 16> m{};
			GetFloats(o, "matrix", m);
			n.matrix = m;
		}
		GetFloats(o, "translation", n.translation);
		GetFloats(o, "rotation", n.rotation);
		GetFloats(o, "scale", n.scale);
	}

	/// Every child index in range, no node with two parents, no cycle: the nodes form a forest.
	void LinkNodes(SAsset& asset)
	{
		const std::size_t count = asset.nodes.size();
		for (std::size_t i = 0; i < count; ++i) {
			for (const std::size_t c : asset.nodes[i].children) {
				if (c >= count)
					Fail("node " + std::to_string(i) + " lists child " + std::to_string(c) + " of " +
					     std::to_string(count) + " nodes");
				// A parent that is already set also catches a child listed twice by the same node.
				if (asset.nodes[c].parent != None || c == i)
					Fail("node " + std::to_string(c) + " has more than one parent; nodes must form a tree");
				asset.nodes[c].parent = i;
			}
		}
		// With at most one parent each, a cycle is a chain that never reaches a root.
		// Depths are memoised so that a long chain costs linear time; the walks over
		// the tree recurse, so its depth is bounded.
		std::vector<std::size_t> depth(count, None);
		std::vector<std::size_t> chain;
		for (std::size_t i = 0; i < count; ++i) {
			chain.clear();
			std::size_t n = i;
			while (n != None && depth[n] == None) {
				chain.push_back(n);
				// A chain without repeats has at most count nodes, so a longer one must have run
				// round a cycle.
				if (chain.size() > count)
					Fail("node " + std::to_string(i) + " is its own ancestor; nodes must form a tree");
				n = asset.nodes[n].parent;
			}
			// The chain runs from node i upwards, so it is numbered backwards from its topmost
			// node. For 0 > 1 > 2 with i = 2 the chain is 2, 1, 0 and the depths become 0, 1 and
			// 2; a later child of node 2 stops there at once and starts with 3.
			std::size_t d = (n == None) ? 0 : depth[n] + 1;
			for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
				if (d >= MaxDepth)
					Fail("node tree deeper than " + std::to_string(MaxDepth) + " levels");
				depth[*it] = d++;
			}
		}
	}

	// Skins come before nodes because ReadNode checks skin numbers against the finished list. The
	// joints in turn are checked against the length of the JSON node array, as asset.nodes is
	// still empty at that point.
	void ReadNodesAndSkins(object root, SAsset& asset)
	{
		const std::vector<element> nodes = GetArray(root, "nodes");
		if (nodes.size() > MaxNodes)
			Fail(std::to_string(nodes.size()) + " nodes, limit is " + std::to_string(MaxNodes));
		const std::size_t nodeCount = nodes.size();
		for (element e : GetArray(root, "skins")) {
			const object o = ToObject(e, "skins");
			SSkin& skin = asset.skins.emplace_back();
			for (element j : GetArray(o, "joints")) {
				const std::size_t joint = ToIndex(j, "joints");
				if (joint >= nodeCount)
					Fail("skin joint " + std::to_string(joint) + " of " + std::to_string(nodeCount) + " nodes");
				skin.joints.push_back(joint);
			}
			if (skin.joints.empty())
				Fail("skin without joints");
		}
		for (element e : nodes)
			ReadNode(ToObject(e, "nodes"), asset.nodes.emplace_back(), asset);
		LinkNodes(asset);
	}

	// Runs after LinkNodes, whose parent links tell whether a listed node is a root.
	void ReadScenes(object root, SAsset& asset, const SceneExtrasFunc& sceneExtras)
	{
		for (element e : GetArray(root, "scenes")) {
			const object o = ToObject(e, "scenes");
			SScene& scene = asset.scenes.emplace_back();
			scene.name = GetString(o, "name");
			for (element n : GetArray(o, "nodes")) {
				const std::size_t node = ToIndex(n, "nodes");
				if (node >= asset.nodes.size())
					Fail("scene lists node " + std::to_string(node) + " of " + std::to_string(asset.nodes.size()));
				if (asset.nodes[node].parent != None)
					Fail("scene lists node " + std::to_string(node) + ", which is a child of another node");
				scene.nodes.push_back(node);
			}
			element extras;
			object extrasObject;
			// The callback runs for every scene with an extras object, not just the default one,
			// and is not told which scene it is. The object refers to the document inside
			// ParseJson's parser, so it must not be kept after the call.
			if (sceneExtras && o["extras"].get(extras) == simdjson::SUCCESS &&
			    extras.get_object().get(extrasObject) == simdjson::SUCCESS)
				sceneExtras(extrasObject);
		}
		// Stays None when the file names no default scene, leaving the choice to the caller.
		asset.defaultScene = GetRef(root, "scene", asset.scenes.size());
	}

	/// Primitives without indices get 0, 1, 2, ... over their first attribute, as
	/// a view-less accessor that the readers recognise by its buffer.
	void GenerateIndices(SAsset& asset)
	{
		for (SMesh& mesh : asset.meshes) {
			for (SPrimitive& prim : mesh.primitives) {
				if (prim.indices != None)
					continue;
				// POSITION decides the count; the first attribute is used only when POSITION is
				// absent or empty. A primitive without attributes gets an empty index list.
				std::size_t count = 0;
				for (const SAttribute& a : prim.attributes) {
					if (a.name == "POSITION")
						count = asset.accessors[a.accessor].count;
				}
				if (count == 0 && !prim.attributes.empty())
					count = asset.accessors[prim.attributes.front().accessor].count;
				// Three vertices give 12 bytes holding 0, 1, 2 as 32-bit integers. They get a
				// buffer, view and accessor of their own, so readers treat them like indices from
				// the file. All three are appended, which leaves the numbers used by the document
				// unchanged.
				std::vector<std::uint8_t> bytes(count * 4);
				for (std::size_t i = 0; i < count; ++i) {
					const auto v = static_cast<std::uint32_t>(i);
					std::memcpy(bytes.data() + i * 4, &v, 4);
				}
				SBuffer& b = asset.buffers.emplace_back();
				b.owned = std::move(bytes);
				b.data = b.owned.data();
				b.size = b.owned.size();
				asset.bufferViews.push_back({asset.buffers.size() - 1, 0, b.size, 0});
				SAccessor& acc = asset.accessors.emplace_back();
				acc.bufferView = asset.bufferViews.size() - 1;
				acc.componentType = ComponentUInt;
				acc.count = count;
				prim.indices = asset.accessors.size() - 1;
			}
		}
	}

	// Throws at the first entry, whatever it is, since no extension is supported. An entry that is
	// not a string is reported as "?".
	void CheckRequiredExtensions(object root)
	{
		for (element e : GetArray(root, "extensionsRequired")) {
			std::string_view name = "?";
			if (e.get_string().get(name) != simdjson::SUCCESS)
				name = "?";
			Fail("the file requires the extension \"" + std::string(name) + "\", which is not supported");
		}
	}

	SAsset ParseJson(std::string_view json, const SContainer& c, const SceneExtrasFunc& sceneExtras)
	{
		// Every element used below refers to this parser's document, so it has to live until the
		// last reader is done. Being local, it is also not shared between loads on different
		// threads.
		simdjson::dom::parser parser;
		// simdjson needs readable padding behind the text, which the caller's bytes do not
		// promise; this makes a padded copy.
		const simdjson::padded_string padded(json);
		element doc;
		if (const auto err = parser.parse(padded).get(doc); err != simdjson::SUCCESS)
			Fail(std::string("malformed JSON: ") + simdjson::error_message(err));
		object root;
		if (doc.get_object().get(root) != simdjson::SUCCESS)
			Fail("the document is not a JSON object");
		CheckRequiredExtensions(root);

		SAsset asset;
		// The order matters: views are checked against buffers, accessors against views, meshes
		// against accessors, nodes against meshes and skins, scenes against nodes. GenerateIndices
		// comes last because it needs the finished meshes and accessors.
		ReadBuffers(root, c, asset);
		ReadBufferViews(root, asset);
		ReadAccessors(root, asset);
		ReadMeshes(root, asset);
		ReadNodesAndSkins(root, asset);
		ReadScenes(root, asset, sceneExtras);
		GenerateIndices(asset);
		return asset;
	}

	// Normalized integers map to [0, 1], or [-1, 1] when signed. Values are fetched with memcpy
	// because p need not be aligned for its type.
	float ComponentToFloat(const std::uint8_t* p, std::uint32_t type, bool normalized)
	{
		switch (type) {
		case ComponentByte: {
			const auto v = static_cast<std::int8_t>(p[0]);
			// The signed range has one step more below zero: -128 / 127 is about -1.008 and is
			// clamped to -1. The 16-bit case does the same for -32768.
			return normalized ? std::max(v / 127.0f, -1.0f) : float(v);
		}
		case ComponentUByte:
			return normalized ? p[0] / 255.0f : float(p[0]);
		case ComponentShort: {
			std::int16_t v;
			std::memcpy(&v, p, 2);
			return normalized ? std::max(v / 32767.0f, -1.0f) : float(v);
		}
		case ComponentUShort: {
			std::uint16_t v;
			std::memcpy(&v, p, 2);
			return normalized ? v / 65535.0f : float(v);
		}
		case ComponentUInt: {
			std::uint32_t v;
			std::memcpy(&v, p, 4);
			// Divided in double, as a float cannot hold 4294967295 exactly; the result is rounded
			// to float only once.
			return normalized ? float(double(v) / 4294967295.0) : float(v);
		}
		// Only floats arrive here, as ReadAccessors refuses unknown component types; the
		// normalized flag has no effect on them.
		default: {
			float v;
			std::memcpy(&v, p, 4);
			return v;
		}
		}
	}

	// Meant for indices and joints, so the normalized flag is ignored: an unsigned byte 5 stays 5.
	// Signed and float components take the default branch, where 2.9 becomes 2 and -3 becomes 0.
	std::uint32_t ComponentToUInt(const std::uint8_t* p, std::uint32_t type)
	{
		switch (type) {
		case ComponentUByte:
			return p[0];
		case ComponentUShort: {
			std::uint16_t v;
			std::memcpy(&v, p, 2);
			return v;
		}
		case ComponentUInt: {
			std::uint32_t v;
			std::memcpy(&v, p, 4);
			return v;
		}
		default: {
			const float f = ComponentToFloat(p, type, false);
			// NaN and negative values name no vertex or joint: 0 like a missing value
			if (!(f > 0.0f))
				return 0;
			// Converting a float beyond the target's range is undefined in C++, hence the cap.
			return f >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(f);
		}
		}
	}

	// Does no checks: the view must be a valid number, and its range was tested in
	// ReadBufferViews.
	const std::uint8_t* ViewData(const SAsset& asset, std::size_t view)
	{
		const SBufferView& v = asset.bufferViews[view];
		return asset.buffers[v.buffer].data + v.byteOffset;
	}

	/// Calls read(element index, element bytes) for every element, then once for each
	/// sparse replacement; the view-less elements get null (zeros).
	template <typename Read> void VisitElements(const SAsset& asset, const SAccessor& a, Read read)
	{
		const std::size_t elemSize = std::size_t(ComponentSize(a.componentType)) * a.numComponents;
		if (a.bufferView != None) {
			const std::size_t stride = std::max(asset.bufferViews[a.bufferView].byteStride, elemSize);
			const std::uint8_t* base = ViewData(asset, a.bufferView) + a.byteOffset;
			for (std::size_t i = 0; i < a.count; ++i)
				read(i, base + i * stride);
		} else {
			for (std::size_t i = 0; i < a.count; ++i)
				read(i, nullptr);
		}
		if (!a.sparse)
			return;
		// Replacements come after the base values, so an index is visited twice and the later call
		// has to win. read must therefore overwrite what it stored, not add to it. Five view-less
		// elements with one replacement at 2 give read(0) to read(4) with null, then read(2) with
		// the new bytes.
		const SSparse& s = *a.sparse;
		const std::uint8_t* indices = ViewData(asset, s.indexView) + s.indexOffset;
		const std::uint8_t* values = ViewData(asset, s.valueView) + s.valueOffset;
		const std::size_t indexSize = ComponentSize(s.indexComponent);
		for (std::size_t k = 0; k < s.count; ++k) {
			const std::uint32_t i = ComponentToUInt(indices + k * indexSize, s.indexComponent);
			// an index past the accessor would write beyond the caller's vertices
			if (i < a.count)
				read(i, values + k * elemSize);
		}
	}

	// Calls f with n converted components per element. Components the accessor lacks come as 0 and
	// surplus ones are dropped: a VEC3 read with n = 4 ends in 0, a VEC4 with n = 3 loses its last
	// value. n must not exceed the 16 slots of out, which both public readers ensure.
	template <typename T, typename Convert>
	void ReadComponents(const SAsset& asset, std::size_t accessor, std::uint32_t n,
	                    const std::function<void(std::size_t, const T*)>& f, Convert convert)
	{
		// A number past the list is not an error: f is simply never called and the caller's values
		// stay as they are.
		if (accessor >= asset.accessors.size())
			return;
		const SAccessor& a = asset.accessors[accessor];
		const std::uint32_t componentSize = ComponentSize(a.componentType);
		std::array<T, 16> out{};
		VisitElements(asset, a, [&](std::size_t i, const std::uint8_t* p) {
			for (std::uint32_t c = 0; c < n; ++c)
				out[c] = (p != nullptr && c < a.numComponents) ? convert(p + c * componentSize, a) : T(0);
			// The same array serves all elements, so f must copy what it wants to keep.
			f(i, out.data());
		});
	}
} // namespace

SAsset LoadAsset(const std::uint8_t* bytes, std::size_t size, const SceneExtrasFunc& sceneExtras)
{
	try {
		// The size test guards the four-byte read. Anything without the magic is parsed as JSON
		// text, with an empty container, so its buffers need data URIs.
		if (size >= 4 && ReadU32(bytes) == GlbMagic) {
			const SContainer c = SplitGlb(bytes, size);
			return ParseJson(c.json, c, sceneExtras);
		}
		return ParseJson(std::string_view(reinterpret_cast<const char*>(bytes), size), {}, sceneExtras);
	} catch (const simdjson::simdjson_error& e) {
		// wrong value types inside scene extras
		Fail(std::string("scene extras: ") + e.what());
	}
}

// Integer components are converted, and scaled if the accessor is normalized. f may see an index
// again when the accessor is sparse, and the last call holds the valid value.
void ReadFloats(const SAsset& asset, std::size_t accessor, std::uint32_t n,
                const std::function<void(std::size_t, const float*)>& f)
{
	ReadComponents<float>(
	    asset, std::min<std::size_t>(accessor, asset.accessors.size()), std::min(n, 16u), f,
	    [](const std::uint8_t* p, const SAccessor& a) { return ComponentToFloat(p, a.componentType, a.normalized); });
}

// Like ReadFloats, but integers keep their full 32 bits instead of passing through a float, which
// is exact only up to 16777216.
void ReadUInts(const SAsset& asset, std::size_t accessor, std::uint32_t n,
               const std::function<void(std::size_t, const std::uint32_t*)>& f)
{
	ReadComponents<std::uint32_t>(asset, accessor, std::min(n, 16u), f, [](const std::uint8_t* p, const SAccessor& a) {
		return ComponentToUInt(p, a.componentType);
	});
}
} // namespace GLTF
