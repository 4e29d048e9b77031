/*
 * Gives Lua code the OpenGL enum values under their names without the GL_ prefix. The numbers are
 * literals, so filling the table needs neither a GL header nor a current context, and having a
 * name here does not mean that the driver supports the feature. Values repeat between groups (0 is
 * both POINTS and ZERO), so there is no reverse mapping, and a number is meaningful only for the
 * parameter it is passed to. The order of the entries has no effect on the result.
 */
#include "LuaHosting/LuaConstGL.h"

#include "LuaHosting/LuaUtils.h"

namespace LuaConstGL {
// The target table must be on top of the stack, and it is there again after each entry. The enum
// values and single bits are small enough for a float to hold exactly.
bool PushEntries(lua_State* L)
{
	// Primitive modes
	LuaPushNamedNumber(L, "POINTS", 0x0000);
	// Four vertices make 2 separate segments as LINES, 3 as LINE_STRIP and 4 as LINE_LOOP, which
	// also joins the last vertex to the first.
	LuaPushNamedNumber(L, "LINES", 0x0001);
	LuaPushNamedNumber(L, "LINE_LOOP", 0x0002);
	LuaPushNamedNumber(L, "LINE_STRIP", 0x0003);
	LuaPushNamedNumber(L, "TRIANGLES", 0x0004);
	// Strips and fans share vertices: six of them make 4 triangles here, but only 2 as TRIANGLES.
	LuaPushNamedNumber(L, "TRIANGLE_STRIP", 0x0005);
	LuaPushNamedNumber(L, "TRIANGLE_FAN", 0x0006);
	// Quads, quad strips and polygons exist only in compatibility contexts; a core profile rejects
	// them.
	LuaPushNamedNumber(L, "QUADS", 0x0007);
	LuaPushNamedNumber(L, "QUAD_STRIP", 0x0008);
	LuaPushNamedNumber(L, "POLYGON", 0x0009);
	// The adjacency modes carry neighbour vertices for a geometry shader: a separate line takes 4
	// vertices and a separate triangle 6.
	LuaPushNamedNumber(L, "LINE_STRIP_ADJACENCY", 0x000B);
	LuaPushNamedNumber(L, "LINES_ADJACENCY", 0x000A);
	LuaPushNamedNumber(L, "TRIANGLE_STRIP_ADJACENCY", 0x000D);
	LuaPushNamedNumber(L, "TRIANGLES_ADJACENCY", 0x000C);
	// Needs tessellation shaders; the number of vertices in a patch comes from PATCH_VERTICES
	// below.
	LuaPushNamedNumber(L, "PATCHES", 0x000E);

	// Blend factors
	LuaPushNamedNumber(L, "ZERO", 0);
	LuaPushNamedNumber(L, "ONE", 1);
	LuaPushNamedNumber(L, "SRC_COLOR", 0x0300);
	LuaPushNamedNumber(L, "ONE_MINUS_SRC_COLOR", 0x0301);
	LuaPushNamedNumber(L, "SRC_ALPHA", 0x0302);
	// Paired with SRC_ALPHA this gives ordinary transparency: a source alpha of 0.25 weighs the
	// new colour by 0.25 and the stored one by 0.75.
	LuaPushNamedNumber(L, "ONE_MINUS_SRC_ALPHA", 0x0303);
	LuaPushNamedNumber(L, "DST_ALPHA", 0x0304);
	LuaPushNamedNumber(L, "ONE_MINUS_DST_ALPHA", 0x0305);
	LuaPushNamedNumber(L, "DST_COLOR", 0x0306);
	LuaPushNamedNumber(L, "ONE_MINUS_DST_COLOR", 0x0307);
	// The colour factor is the smaller of source alpha and one minus destination alpha: 0.75 over
	// 0.5 gives 0.5. The alpha factor is 1.
	LuaPushNamedNumber(L, "SRC_ALPHA_SATURATE", 0x0308);

	// Blend equations
	LuaPushNamedNumber(L, "FUNC_ADD", 0x8006);
	// Source minus destination; the reverse form swaps them. With weighted values 0.75 and 0.25
	// the results are 0.5 and -0.5, the latter stored as 0 in an unsigned normalized buffer.
	LuaPushNamedNumber(L, "FUNC_SUBTRACT", 0x800A);
	LuaPushNamedNumber(L, "FUNC_REVERSE_SUBTRACT", 0x800B);
	// MIN and MAX compare the unweighted colours, so the blend factors have no effect with them.
	LuaPushNamedNumber(L, "MIN", 0x8007);
	LuaPushNamedNumber(L, "MAX", 0x8008);

	// Comparison functions
	LuaPushNamedNumber(L, "NEVER", 0x0200);
	// The incoming value stands on the left: with LESS, a depth of 0.3 passes against a stored
	// 0.5. The low bits combine less (1), equal (2) and greater (4), so LEQUAL is 1 + 2 = 3.
	LuaPushNamedNumber(L, "LESS", 0x0201);
	LuaPushNamedNumber(L, "EQUAL", 0x0202);
	LuaPushNamedNumber(L, "LEQUAL", 0x0203);
	LuaPushNamedNumber(L, "GREATER", 0x0204);
	LuaPushNamedNumber(L, "NOTEQUAL", 0x0205);
	LuaPushNamedNumber(L, "GEQUAL", 0x0206);
	LuaPushNamedNumber(L, "ALWAYS", 0x0207);

	// Logic operations
	LuaPushNamedNumber(L, "CLEAR", 0x1500);
	// The low four bits are the truth table of the operation. Bit 0 is the result for source and
	// destination both 1, bit 1 for source only, bit 2 for destination only and bit 3 for neither;
	// XOR is thus 2 + 4 = 6.
	LuaPushNamedNumber(L, "AND", 0x1501);
	LuaPushNamedNumber(L, "AND_REVERSE", 0x1502);
	LuaPushNamedNumber(L, "COPY", 0x1503);
	LuaPushNamedNumber(L, "AND_INVERTED", 0x1504);
	LuaPushNamedNumber(L, "NOOP", 0x1505);
	LuaPushNamedNumber(L, "XOR", 0x1506);
	LuaPushNamedNumber(L, "OR", 0x1507);
	LuaPushNamedNumber(L, "NOR", 0x1508);
	LuaPushNamedNumber(L, "EQUIV", 0x1509);
	LuaPushNamedNumber(L, "INVERT", 0x150A);
	LuaPushNamedNumber(L, "OR_REVERSE", 0x150B);
	LuaPushNamedNumber(L, "COPY_INVERTED", 0x150C);
	LuaPushNamedNumber(L, "OR_INVERTED", 0x150D);
	LuaPushNamedNumber(L, "NAND", 0x150E);
	LuaPushNamedNumber(L, "SET", 0x150F);

	// Faces, polygon modes and shading
	LuaPushNamedNumber(L, "BACK", 0x0405);
	LuaPushNamedNumber(L, "FRONT", 0x0404);
	// Culling with this value drops all polygons, while points and lines are still drawn.
	LuaPushNamedNumber(L, "FRONT_AND_BACK", 0x0408);
	// Polygon modes are singular and differ from the plural primitive modes: LINE is 0x1B01, LINES
	// is 0x0001.
	LuaPushNamedNumber(L, "POINT", 0x1B00);
	LuaPushNamedNumber(L, "LINE", 0x1B01);
	LuaPushNamedNumber(L, "FILL", 0x1B02);
	LuaPushNamedNumber(L, "FLAT", 0x1D00);
	LuaPushNamedNumber(L, "SMOOTH", 0x1D01);

	// Matrix modes
	LuaPushNamedNumber(L, "MODELVIEW", 0x1700);
	LuaPushNamedNumber(L, "PROJECTION", 0x1701);
	LuaPushNamedNumber(L, "TEXTURE", 0x1702);

	// Texture filters and wrap modes
	LuaPushNamedNumber(L, "NEAREST", 0x2600);
	LuaPushNamedNumber(L, "LINEAR", 0x2601);
	// The first word is the filter inside a mipmap level, the last the choice between levels. At
	// level 2.25 a final LINEAR mixes levels 2 and 3 by 0.75 and 0.25, a final NEAREST takes level
	// 2. Magnification accepts only the two plain filters.
	LuaPushNamedNumber(L, "NEAREST_MIPMAP_NEAREST", 0x2700);
	LuaPushNamedNumber(L, "LINEAR_MIPMAP_NEAREST", 0x2701);
	LuaPushNamedNumber(L, "NEAREST_MIPMAP_LINEAR", 0x2702);
	LuaPushNamedNumber(L, "LINEAR_MIPMAP_LINEAR", 0x2703);
	LuaPushNamedNumber(L, "REPEAT", 0x2901);
	// A coordinate of 1.25 samples at 0.75 here, at 0.25 with REPEAT, and at the border texel with
	// CLAMP_TO_EDGE.
	LuaPushNamedNumber(L, "MIRRORED_REPEAT", 0x8370);
	LuaPushNamedNumber(L, "CLAMP", 0x2900);
	LuaPushNamedNumber(L, "CLAMP_TO_EDGE", 0x812F);
	LuaPushNamedNumber(L, "CLAMP_TO_BORDER", 0x812D);

	// Texture environment and level of detail
	LuaPushNamedNumber(L, "TEXTURE_ENV", 0x2300);
	LuaPushNamedNumber(L, "TEXTURE_ENV_MODE", 0x2200);
	LuaPushNamedNumber(L, "TEXTURE_ENV_COLOR", 0x2201);
	LuaPushNamedNumber(L, "MODULATE", 0x2100);
	LuaPushNamedNumber(L, "DECAL", 0x2101);
	LuaPushNamedNumber(L, "BLEND", 0x0BE2);
	// Also serves as a stencil operation, which is why the stencil group below goes from 0x1E00 to
	// 0x1E02.
	LuaPushNamedNumber(L, "REPLACE", 0x1E01);
	LuaPushNamedNumber(L, "TEXTURE_FILTER_CONTROL", 0x8500);
	// The bias is added to the computed mipmap level: +1 turns level 2 into level 3, which is
	// blurrier.
	LuaPushNamedNumber(L, "TEXTURE_LOD_BIAS", 0x8501);

	// Texture coordinate generation
	LuaPushNamedNumber(L, "TEXTURE_GEN_MODE", 0x2500);
	// An eye plane is transformed by the inverse of the modelview matrix current when it is set,
	// so set that matrix first. An object plane is used as given.
	LuaPushNamedNumber(L, "EYE_PLANE", 0x2502);
	LuaPushNamedNumber(L, "OBJECT_PLANE", 0x2501);
	LuaPushNamedNumber(L, "EYE_LINEAR", 0x2400);
	LuaPushNamedNumber(L, "OBJECT_LINEAR", 0x2401);
	LuaPushNamedNumber(L, "SPHERE_MAP", 0x2402);
	LuaPushNamedNumber(L, "NORMAL_MAP", 0x8511);
	LuaPushNamedNumber(L, "REFLECTION_MAP", 0x8512);
	LuaPushNamedNumber(L, "S", 0x2000);
	LuaPushNamedNumber(L, "T", 0x2001);
	LuaPushNamedNumber(L, "R", 0x2002);
	LuaPushNamedNumber(L, "Q", 0x2003);

	// Attribute bits
	LuaPushNamedNumber(L, "CURRENT_BIT", 0x00000001);
	// Add each bit only once: DEPTH_BUFFER_BIT twice is 0x200, which is ACCUM_BUFFER_BIT.
	// DEPTH_BUFFER_BIT + COLOR_BUFFER_BIT is 0x4100.
	LuaPushNamedNumber(L, "POINT_BIT", 0x00000002);
	LuaPushNamedNumber(L, "LINE_BIT", 0x00000004);
	LuaPushNamedNumber(L, "POLYGON_BIT", 0x00000008);
	LuaPushNamedNumber(L, "POLYGON_STIPPLE_BIT", 0x00000010);
	LuaPushNamedNumber(L, "PIXEL_MODE_BIT", 0x00000020);
	LuaPushNamedNumber(L, "LIGHTING_BIT", 0x00000040);
	LuaPushNamedNumber(L, "FOG_BIT", 0x00000080);
	LuaPushNamedNumber(L, "DEPTH_BUFFER_BIT", 0x00000100);
	LuaPushNamedNumber(L, "ACCUM_BUFFER_BIT", 0x00000200);
	LuaPushNamedNumber(L, "STENCIL_BUFFER_BIT", 0x00000400);
	LuaPushNamedNumber(L, "VIEWPORT_BIT", 0x00000800);
	LuaPushNamedNumber(L, "TRANSFORM_BIT", 0x00001000);
	// Covers the enable switches alone; parameters such as the blend function belong to the group
	// bits.
	LuaPushNamedNumber(L, "ENABLE_BIT", 0x00002000);
	LuaPushNamedNumber(L, "COLOR_BUFFER_BIT", 0x00004000);
	LuaPushNamedNumber(L, "HINT_BIT", 0x00008000);
	LuaPushNamedNumber(L, "EVAL_BIT", 0x00010000);
	LuaPushNamedNumber(L, "LIST_BIT", 0x00020000);
	LuaPushNamedNumber(L, "TEXTURE_BIT", 0x00040000);
	LuaPushNamedNumber(L, "SCISSOR_BIT", 0x00080000);
	// the all-ones mask taken as a signed integer
	LuaPushNamedNumber(L, "ALL_ATTRIB_BITS", -1);

	// Hints
	LuaPushNamedNumber(L, "FOG_HINT", 0x0C54);
	LuaPushNamedNumber(L, "PERSPECTIVE_CORRECTION_HINT", 0x0C50);
	LuaPushNamedNumber(L, "DONT_CARE", 0x1100);
	LuaPushNamedNumber(L, "FASTEST", 0x1101);
	LuaPushNamedNumber(L, "NICEST", 0x1102);

	// Stencil operations
	LuaPushNamedNumber(L, "KEEP", 0x1E00);
	// INCR and DECR stop at the ends of the range and the wrapping forms go round: in 8 bits, 255
	// stays 255 with INCR and becomes 0 with INCR_WRAP.
	LuaPushNamedNumber(L, "INCR", 0x1E02);
	LuaPushNamedNumber(L, "DECR", 0x1E03);
	LuaPushNamedNumber(L, "INCR_WRAP", 0x8507);
	LuaPushNamedNumber(L, "DECR_WRAP", 0x8508);

	// Light parameters
	LuaPushNamedNumber(L, "AMBIENT", 0x1200);
	LuaPushNamedNumber(L, "DIFFUSE", 0x1201);
	LuaPushNamedNumber(L, "SPECULAR", 0x1202);
	// The position is transformed by the modelview matrix current at the call; a fourth component
	// of 0 makes the light directional.
	LuaPushNamedNumber(L, "POSITION", 0x1203);
	LuaPushNamedNumber(L, "SPOT_DIRECTION", 0x1204);
	LuaPushNamedNumber(L, "SPOT_EXPONENT", 0x1205);
	LuaPushNamedNumber(L, "SPOT_CUTOFF", 0x1206);
	// The three factors form 1 / (c + l*d + q*d*d): with 1, 0 and 0.25 at distance 2 the light is
	// halved.
	LuaPushNamedNumber(L, "CONSTANT_ATTENUATION", 0x1207);
	LuaPushNamedNumber(L, "LINEAR_ATTENUATION", 0x1208);
	LuaPushNamedNumber(L, "QUADRATIC_ATTENUATION", 0x1209);

	// Shader stages and parameters
	LuaPushNamedNumber(L, "VERTEX_SHADER", 0x8B31);
	LuaPushNamedNumber(L, "TESS_CONTROL_SHADER", 0x8E88);
	LuaPushNamedNumber(L, "TESS_EVALUATION_SHADER", 0x8E87);
	LuaPushNamedNumber(L, "GEOMETRY_SHADER_EXT", 0x8DD9);
	LuaPushNamedNumber(L, "FRAGMENT_SHADER", 0x8B30);
	// These three program parameters take effect at the next link, so they must be set before it.
	LuaPushNamedNumber(L, "GEOMETRY_INPUT_TYPE_EXT", 0x8DDB);
	LuaPushNamedNumber(L, "GEOMETRY_OUTPUT_TYPE_EXT", 0x8DDC);
	LuaPushNamedNumber(L, "GEOMETRY_VERTICES_OUT_EXT", 0x8DDA);
	LuaPushNamedNumber(L, "PATCH_VERTICES", 0x8E72);
	// The default levels apply only when the program has no tessellation control shader.
	LuaPushNamedNumber(L, "PATCH_DEFAULT_OUTER_LEVEL", 0x8E74);
	LuaPushNamedNumber(L, "PATCH_DEFAULT_INNER_LEVEL", 0x8E73);

	// Data types
	LuaPushNamedNumber(L, "BYTE", 0x1400);
	LuaPushNamedNumber(L, "UNSIGNED_BYTE", 0x1401);
	LuaPushNamedNumber(L, "SHORT", 0x1402);
	LuaPushNamedNumber(L, "UNSIGNED_SHORT", 0x1403);
	LuaPushNamedNumber(L, "INT", 0x1404);
	LuaPushNamedNumber(L, "UNSIGNED_INT", 0x1405);
	LuaPushNamedNumber(L, "FLOAT", 0x1406);
	LuaPushNamedNumber(L, "FLOAT_VEC4", 0x8B52);
	LuaPushNamedNumber(L, "INT_VEC4", 0x8B55);
	LuaPushNamedNumber(L, "UNSIGNED_INT_VEC4", 0x8DC8);
	LuaPushNamedNumber(L, "FLOAT_MAT4", 0x8B5C);

	// Buffer targets
	LuaPushNamedNumber(L, "ELEMENT_ARRAY_BUFFER", 0x8893);
	// A vertex array object records the element buffer binding but not this one.
	LuaPushNamedNumber(L, "ARRAY_BUFFER", 0x8892);
	LuaPushNamedNumber(L, "UNIFORM_BUFFER", 0x8A11);
	LuaPushNamedNumber(L, "SHADER_STORAGE_BUFFER", 0x90D2);

	// Texture targets
	LuaPushNamedNumber(L, "TEXTURE_1D", 0x0DE0);
	LuaPushNamedNumber(L, "TEXTURE_2D", 0x0DE1);
	// Layers are neither blended nor halved: level 1 of a 64x64x8 array is 32x32x8, while a 3D
	// texture shrinks to 32x32x4.
	LuaPushNamedNumber(L, "TEXTURE_2D_ARRAY", 0x8C1A);
	LuaPushNamedNumber(L, "TEXTURE_3D", 0x806F);
	LuaPushNamedNumber(L, "TEXTURE_CUBE_MAP", 0x8513);
	// Has a single level and no filtering; shaders fetch individual samples.
	LuaPushNamedNumber(L, "TEXTURE_2D_MULTISAMPLE", 0x9100);

	// Internal formats
	LuaPushNamedNumber(L, "RGBA32F", 0x8814);
	LuaPushNamedNumber(L, "RGBA16F", 0x881A);
	LuaPushNamedNumber(L, "RG32F", 0x8230);
	LuaPushNamedNumber(L, "RG16F", 0x822F);
	LuaPushNamedNumber(L, "R11F_G11F_B10F", 0x8C3A);
	LuaPushNamedNumber(L, "R32F", 0x822E);
	LuaPushNamedNumber(L, "R16F", 0x822D);
	LuaPushNamedNumber(L, "RGBA32UI", 0x8D70);
	LuaPushNamedNumber(L, "RGBA16UI", 0x8D76);
	LuaPushNamedNumber(L, "RGB10_A2UI", 0x906F);
	LuaPushNamedNumber(L, "RGBA8UI", 0x8D7C);
	LuaPushNamedNumber(L, "RG32UI", 0x823C);
	LuaPushNamedNumber(L, "RG16UI", 0x823A);
	LuaPushNamedNumber(L, "RG8UI", 0x8238);
	LuaPushNamedNumber(L, "R32UI", 0x8236);
	LuaPushNamedNumber(L, "R16UI", 0x8234);
	LuaPushNamedNumber(L, "R8UI", 0x8232);
	LuaPushNamedNumber(L, "RGBA32I", 0x8D82);
	LuaPushNamedNumber(L, "RGBA16I", 0x8D88);
	LuaPushNamedNumber(L, "RGBA8I", 0x8D8E);
	LuaPushNamedNumber(L, "RG32I", 0x823B);
	LuaPushNamedNumber(L, "RG16I", 0x8239);
	LuaPushNamedNumber(L, "RG8I", 0x8237);
	LuaPushNamedNumber(L, "R32I", 0x8235);
	LuaPushNamedNumber(L, "R16I", 0x8233);
	LuaPushNamedNumber(L, "R8I", 0x8231);
	LuaPushNamedNumber(L, "RGBA16", 0x805B);
	LuaPushNamedNumber(L, "RGB10_A2", 0x8059);
	LuaPushNamedNumber(L, "RGBA8", 0x8058);
	LuaPushNamedNumber(L, "RG16", 0x822C);
	LuaPushNamedNumber(L, "RG8", 0x822B);
	LuaPushNamedNumber(L, "R16", 0x822A);
	LuaPushNamedNumber(L, "R8", 0x8229);
	// Signed normalized values cover -1 to 1; in 8 bits both -127 and -128 read as -1.
	LuaPushNamedNumber(L, "RGBA16_SNORM", 0x8F9B);
	LuaPushNamedNumber(L, "RGBA8_SNORM", 0x8F97);
	LuaPushNamedNumber(L, "RG16_SNORM", 0x8F99);
	LuaPushNamedNumber(L, "RG8_SNORM", 0x8F95);
	LuaPushNamedNumber(L, "R16_SNORM", 0x8F98);
	LuaPushNamedNumber(L, "R8_SNORM", 0x8F94);
	LuaPushNamedNumber(L, "DEPTH_COMPONENT16", 0x81A5);
	LuaPushNamedNumber(L, "DEPTH_COMPONENT24", 0x81A6);
	LuaPushNamedNumber(L, "DEPTH_COMPONENT32", 0x81A7);
	LuaPushNamedNumber(L, "DEPTH_COMPONENT32F", 0x8CAC);

	// Access modes
	LuaPushNamedNumber(L, "READ_ONLY", 0x88B8);
	LuaPushNamedNumber(L, "WRITE_ONLY", 0x88B9);
	LuaPushNamedNumber(L, "READ_WRITE", 0x88BA);

	// Memory barrier bits
	LuaPushNamedNumber(L, "VERTEX_ATTRIB_ARRAY_BARRIER_BIT", 0x00000001);
	// A barrier bit names how the data will be used afterwards, not how it was written: vertices
	// written by a compute shader need the vertex attribute bit.
	LuaPushNamedNumber(L, "ELEMENT_ARRAY_BARRIER_BIT", 0x00000002);
	LuaPushNamedNumber(L, "UNIFORM_BARRIER_BIT", 0x00000004);
	LuaPushNamedNumber(L, "TEXTURE_FETCH_BARRIER_BIT", 0x00000008);
	LuaPushNamedNumber(L, "SHADER_IMAGE_ACCESS_BARRIER_BIT", 0x00000020);
	LuaPushNamedNumber(L, "COMMAND_BARRIER_BIT", 0x00000040);
	LuaPushNamedNumber(L, "PIXEL_BUFFER_BARRIER_BIT", 0x00000080);
	LuaPushNamedNumber(L, "TEXTURE_UPDATE_BARRIER_BIT", 0x00000100);
	LuaPushNamedNumber(L, "BUFFER_UPDATE_BARRIER_BIT", 0x00000200);
	LuaPushNamedNumber(L, "FRAMEBUFFER_BARRIER_BIT", 0x00000400);
	LuaPushNamedNumber(L, "TRANSFORM_FEEDBACK_BARRIER_BIT", 0x00000800);
	LuaPushNamedNumber(L, "ATOMIC_COUNTER_BARRIER_BIT", 0x00001000);
	LuaPushNamedNumber(L, "SHADER_STORAGE_BARRIER_BIT", 0x00002000);
	// the all-ones mask rounded to the nearest float
	LuaPushNamedNumber(L, "ALL_BARRIER_BITS", 4294967296.0f);

	// Framebuffer attachments
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT0", 0x8CE0);
	// Colour attachments are consecutive, so index 3 can be computed as COLOR_ATTACHMENT0 + 3 =
	// 0x8CE3. The driver may offer fewer than are named here.
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT1", 0x8CE1);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT2", 0x8CE2);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT3", 0x8CE3);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT4", 0x8CE4);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT5", 0x8CE5);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT6", 0x8CE6);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT7", 0x8CE7);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT8", 0x8CE8);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT9", 0x8CE9);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT10", 0x8CEA);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT11", 0x8CEB);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT12", 0x8CEC);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT13", 0x8CED);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT14", 0x8CEE);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT15", 0x8CEF);
	LuaPushNamedNumber(L, "DEPTH_ATTACHMENT", 0x8D00);
	LuaPushNamedNumber(L, "STENCIL_ATTACHMENT", 0x8D20);
	// The EXT names repeat the values above, so both spellings are interchangeable.
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT0_EXT", 0x8CE0);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT1_EXT", 0x8CE1);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT2_EXT", 0x8CE2);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT3_EXT", 0x8CE3);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT4_EXT", 0x8CE4);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT5_EXT", 0x8CE5);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT6_EXT", 0x8CE6);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT7_EXT", 0x8CE7);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT8_EXT", 0x8CE8);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT9_EXT", 0x8CE9);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT10_EXT", 0x8CEA);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT11_EXT", 0x8CEB);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT12_EXT", 0x8CEC);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT13_EXT", 0x8CED);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT14_EXT", 0x8CEE);
	LuaPushNamedNumber(L, "COLOR_ATTACHMENT15_EXT", 0x8CEF);
	LuaPushNamedNumber(L, "DEPTH_ATTACHMENT_EXT", 0x8D00);
	LuaPushNamedNumber(L, "STENCIL_ATTACHMENT_EXT", 0x8D20);

	// Object identifiers
	LuaPushNamedNumber(L, "BUFFER", 0x82E0);
	// These name kinds of objects, as debug labels need them, and are not binding targets: BUFFER
	// is not accepted where ARRAY_BUFFER is expected.
	LuaPushNamedNumber(L, "SHADER", 0x82E1);
	LuaPushNamedNumber(L, "PROGRAM", 0x82E2);
	LuaPushNamedNumber(L, "VERTEX_ARRAY", 0x8074);
	LuaPushNamedNumber(L, "QUERY", 0x82E3);
	LuaPushNamedNumber(L, "PROGRAM_PIPELINE", 0x82E4);
	LuaPushNamedNumber(L, "TRANSFORM_FEEDBACK", 0x8E22);
	LuaPushNamedNumber(L, "RENDERBUFFER", 0x8D41);
	LuaPushNamedNumber(L, "FRAMEBUFFER", 0x8D40);
	return true;
}
} // namespace LuaConstGL
