// A small glTF 2.0 writer for tests and fuzz seeds: binary data goes into one
// buffer, the JSON of meshes, nodes, skins and scenes is given as text, and the
// result is a .gltf with a data URI or a .glb container. Tests break files on
// purpose by editing the text or the bytes afterwards.
#pragma once

#include "System/Base64.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CGLTFTestWriter {
public:
	/// Appends the bytes (padded to 4) as one buffer view; its index.
	std::size_t AddView(const std::string& bytes, std::size_t stride = 0)
	{
		std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
		                   ",\"byteLength\":" + std::to_string(bytes.size());
		if (stride != 0)
			view += ",\"byteStride\":" + std::to_string(stride);
		views.push_back(view + "}");
		bin += bytes;
		while (bin.size() % 4 != 0)
			bin += '\0';
		return views.size() - 1;
	}

	/// An accessor as JSON text; its index.
	std::size_t AddAccessorJson(const std::string& json)
	{
		accessors.push_back(json);
		return accessors.size() - 1;
	}

	std::size_t AddAccessor(std::size_t view, int componentType, std::size_t count, const std::string& type,
	                        const std::string& extra = "")
	{
		return AddAccessorJson("{\"bufferView\":" + std::to_string(view) +
		                       ",\"componentType\":" + std::to_string(componentType) +
		                       ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}");
	}

	/// Floats, n per element, as a new view and accessor of the given type.
	std::size_t AddFloats(const std::vector<float>& values, const std::string& type, std::size_t n)
	{
		return AddAccessor(AddView(Bytes(values)), 5126, values.size() / n, type);
	}

	std::size_t AddIndices(const std::vector<std::uint16_t>& values)
	{
		return AddAccessor(AddView(Bytes(values)), 5123, values.size(), "SCALAR");
	}

	template <typename T> static std::string Bytes(const std::vector<T>& values)
	{
		std::string out(values.size() * sizeof(T), '\0');
		if (!values.empty())
			std::memcpy(out.data(), values.data(), out.size());
		return out;
	}

	std::string Json(bool embedBuffer = true) const
	{
		std::string json = "{\"asset\":{\"version\":\"2.0\"}";
		if (!bin.empty()) {
			json += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size());
			if (embedBuffer)
				json += ",\"uri\":\"data:application/octet-stream;base64," +
				        base64_encode(reinterpret_cast<const unsigned char*>(bin.data()),
				                      static_cast<std::uint32_t>(bin.size())) +
				        "\"";
			json += "}]";
		}
		json += List("bufferViews", views) + List("accessors", accessors) + List("meshes", meshes) +
		        List("nodes", nodes) + List("skins", skins) + List("scenes", scenes) + extraTopLevel + "}";
		return json;
	}

	std::string Glb() const
	{
		std::string json = Json(false);
		while (json.size() % 4 != 0)
			json += ' ';
		std::string out;
		const std::uint32_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
		Put(out, 0x46546C67);
		Put(out, 2);
		Put(out, total);
		Put(out, static_cast<std::uint32_t>(json.size()));
		Put(out, 0x4E4F534A);
		out += json;
		if (!bin.empty()) {
			Put(out, static_cast<std::uint32_t>(bin.size()));
			Put(out, 0x004E4942);
			out += bin;
		}
		return out;
	}

	std::vector<std::string> meshes;
	std::vector<std::string> nodes;
	std::vector<std::string> skins;
	std::vector<std::string> scenes;
	/// Raw members appended to the top-level object, each starting with ','.
	std::string extraTopLevel;

private:
	static std::string List(const char* key, const std::vector<std::string>& items)
	{
		if (items.empty())
			return "";
		std::string out = std::string(",\"") + key + "\":[";
		for (std::size_t i = 0; i < items.size(); ++i)
			out += (i == 0 ? "" : ",") + items[i];
		return out + "]";
	}

	static void Put(std::string& out, std::uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			out += static_cast<char>((v >> (8 * i)) & 0xFF);
	}

	std::vector<std::string> views;
	std::vector<std::string> accessors;
	std::string bin;
};

/// One scene "Scene" with one node "tri" whose mesh is one triangle of positions
/// (0,0,0), (1,0,0), (0,0,1).
inline CGLTFTestWriter OneTriangleWriter()
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
	const std::size_t idx = w.AddIndices({0, 1, 2});
	w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
	                   "},\"indices\":" + std::to_string(idx) + "}]}");
	w.nodes.push_back(R"({"name":"tri","mesh":0})");
	w.scenes.push_back(R"({"name":"Scene","nodes":[0]})");
	return w;
}

/// body (piece) with the skinned node "skin" (not a piece) and the joint "bone";
/// the joint "tip" hangs below the skinned node and so has no piece either.
inline CGLTFTestWriter SkinnedWriter()
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1}, "VEC3", 3);
	std::string jointBytes;
	for (int v = 0; v < 6; ++v)
		jointBytes += std::string(1, char(v < 3 ? 0 : 1)) + std::string(3, '\0');
	const std::size_t joints = w.AddAccessor(w.AddView(jointBytes), 5121, 6, "VEC4");
	std::vector<float> weights;
	for (int v = 0; v < 6; ++v)
		weights.insert(weights.end(), {1, 0, 0, 0});
	const std::size_t weightAcc = w.AddFloats(weights, "VEC4", 4);
	const std::size_t idx = w.AddIndices({0, 1, 2, 3, 4, 5});
	w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
	                   ",\"JOINTS_0\":" + std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weightAcc) +
	                   "},\"indices\":" + std::to_string(idx) + "}]}");
	// no inverseBindMatrices: the reader needs none
	w.skins.push_back(R"({"joints":[2,3]})");
	w.nodes = {R"({"name":"body","children":[1,2]})", R"({"name":"skin","mesh":0,"skin":0,"children":[3]})",
	           R"({"name":"bone","translation":[0,5,0]})", R"({"name":"tip"})"};
	w.scenes.push_back(R"({"name":"S","nodes":[0]})");
	return w;
}
