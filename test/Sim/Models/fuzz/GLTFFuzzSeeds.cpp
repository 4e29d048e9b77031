// Writes the seed files of the glTF fuzz programs with the tests' glTF writer:
// GLB files into the first directory and .gltf files into the second.
#include "../GLTFTestWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// Binary mode keeps the bytes unchanged on every platform. The temporary stream closes at the end
// of the statement, so the file is complete on return. The directory must already exist.
void Write(const std::string& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CGLTFTestWriter Textured()
{
	CGLTFTestWriter w;
	const std::size_t pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 0, 1}, "VEC3", 3);
	const std::size_t nrm = w.AddFloats({0, 1, 0, 0, 1, 0, 0, 1, 0}, "VEC3", 3);
	const std::size_t tan = w.AddFloats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, "VEC4", 4);
	// The explicit length of 6 keeps the zero bytes, which would otherwise end the string at once.
	// Being normalized, the byte values are read as 0 to 1.
	const std::size_t uv =
	    w.AddAccessor(w.AddView(std::string("\x00\x00\xFF\x00\x00\xFF", 6)), 5121, 3, "VEC2", ",\"normalized\":true");
	// The accessor numbers are written into the text, so the accessors have to be added first.
	w.meshes.push_back("{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
	                   ",\"NORMAL\":" + std::to_string(nrm) + ",\"TANGENT\":" + std::to_string(tan) +
	                   ",\"TEXCOORD_0\":" + std::to_string(uv) + "}}]}");
	// A quarter turn about the y axis. The child is named by its position in nodes, so "b" must be
	// pushed second.
	w.nodes.push_back(R"({"name":"a","mesh":0,"rotation":[0,0.7071,0,0.7071],"children":[1]})");
	// The matrix is stored by columns: a scale of 2, then a translation of (1, 2, 3).
	w.nodes.push_back(R"({"name":"b","mesh":0,"matrix":[2,0,0,0,0,2,0,0,0,0,2,0,1,2,3,1]})");
	w.scenes.push_back(
	    R"({"name":"S","nodes":[0],"extras":{"tex1":"a.png","radius":4,"mins":[-1,-1,-1],"q3ocompat":true}})");
	w.extraTopLevel = ",\"scene\":0";
	return w;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: %s GLB_DIR GLTF_DIR\n", argv[0]);
		return 1;
	}
	const std::string glb = argv[1];
	const std::string gltf = argv[2];
	Write(glb + "/triangle.glb", OneTriangleWriter().Glb());
	Write(glb + "/skinned.glb", SkinnedWriter().Glb());
	Write(glb + "/textured.glb", Textured().Glb());
	Write(gltf + "/triangle.gltf", OneTriangleWriter().Json());
	Write(gltf + "/skinned.gltf", SkinnedWriter().Json());
	Write(gltf + "/textured.gltf", Textured().Json());
	return 0;
}
