// Writes the seed files of the model reader fuzz programs: small sound Q3O
// files (triangles, strips, quads, a tree) into the first directory and 3DO
// files (a tree with siblings, textures, palette colours, a fan) into the second.
#include "../ModelFileWriters.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
using namespace model_files;

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteQ3O(const std::string& dir)
{
	CQ3OWriter tri;
	tri.tex1 = "tank.png";
	tri.pieces = {Q3OTrianglePiece("base")};
	Write(dir + "/triangle.q3o", tri.Write());

	CQ3OWriter tree;
	tree.radius = 12;
	tree.height = 8;
	tree.midPos = {0, 4, 0};
	tree.pieces = {Q3OTrianglePiece("base"), Q3OTrianglePiece("turret", {0, 5, 0}), Q3OTrianglePiece("gun", {2, 0, 0})};
	// Children are positions in pieces, which makes a chain: the base carries the turret and the
	// turret carries the gun.
	tree.pieces[0].children = {1};
	tree.pieces[1].children = {2};
	tree.pieces[1].primitiveType = 1;
	tree.pieces[1].vertices.push_back({{1, 1, 1}, {0, 0, 1}, 1, 1});
	// The -1 ends the first strip, so a second one starts at 3, 2, 1. Index 3 is valid only
	// because of the vertex pushed above.
	tree.pieces[1].indices = {0, 1, 2, 3, -1, 3, 2, 1};
	tree.pieces[2].primitiveType = 2;
	tree.pieces[2].vertices.push_back({{1, 1, 0}, {1, 0, 0}, 1, 1});
	tree.pieces[2].indices = {0, 1, 3, 2};
	Write(dir + "/tree.q3o", tree.Write());
}

// Builds one object with a fixed shape; child and sibling are positions in the writer's object
// list, with -1 for none.
S3DOObjectSpec Object(const std::string& name, int child, int sibling)
{
	S3DOObjectSpec o;
	o.name = name;
	o.child = child;
	o.sibling = sibling;
	// Vertices 0 to 3 form a square at height 0, vertex 4 is a tip above its centre, and vertex 5
	// lies above the first corner.
	o.vertices = {{0, 0, 0},
	              {65536 * 40, 0, 0},
	              {65536 * 40, 0, -65536 * 40},
	              {0, 0, -65536 * 40},
	              {65536 * 20, 65536 * 30, -65536 * 20},
	              {0, 65536 * 10, 0}};
	// The faces have four, three, five and four corners; the last runs through the square in
	// reverse, so it faces the other way.
	o.primitives = {{3, {0, 1, 2, 3}, ""}, {0, {0, 1, 4}, "Arm"}, {5, {1, 2, 4, 5, 3}, ""}, {1, {3, 2, 1, 0}, "b"}};
	return o;
}

void Write3DO(const std::string& dir)
{
	C3DOWriter w;
	// The base's child is the turret, whose sibling is the sleeve, so both hang from the base,
	// while the barrel hangs from the turret.
	w.objects = {Object("base", 1, -1), Object("turret", 3, 2), Object("sleeve", -1, -1), Object("barrel", -1, -1)};
	w.objects[0].selectionPrimitive = 1;
	w.objects[1].y = 65536 * 5;
	Write(dir + "/tank.3do", w.Write());

	C3DOWriter one;
	one.objects = {Object("only", -1, -1)};
	Write(dir + "/one.3do", one.Write());
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: %s Q3O_SEED_DIR 3DO_SEED_DIR\n", argv[0]);
		return 2;
	}
	WriteQ3O(argv[1]);
	Write3DO(argv[2]);
	return 0;
}
