/*
 * Draws the demo models in a grid through the instanced, the immediate and the fixed-function path
 * and holds all three to the same golden image. SetUp loads the models and Place gives each one a
 * cell, a team colour and an object transform. The shader path needs MakeObjectBlocks, then
 * UploadTransforms, then UseProgram, because the upload copies the transform store as it is at
 * that moment. The fixed-function path sets up a light that follows the shader's formula, so the
 * images can be compared. A second test checks piece visibility and levels of detail of local
 * models.
 */
#include "ModelsGLTestEnv.h"

#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr int CellPx = 48;
constexpr int Columns = 6;
constexpr int Rows = 5;
// 288 by 240 pixels with room for 30 models; SetUp fails if there are more.
constexpr int ImageW = CellPx * Columns;
constexpr int ImageH = CellPx * Rows;

constexpr std::array<std::array<float, 4>, 8> TeamColours = {{
    {1.0f, 0.2f, 0.2f, 1.0f},
    {0.2f, 1.0f, 0.2f, 1.0f},
    {0.3f, 0.4f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.2f, 1.0f},
    {1.0f, 0.3f, 1.0f, 1.0f},
    {0.2f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.6f, 0.2f, 1.0f},
    {0.9f, 0.9f, 0.9f, 1.0f},
}};

// The object transform and the previous one, then previous and current
// transforms of each piece (as the drawers lay out an object's block); or, for
// immediate draws of a model, the model's own rest poses and the object
// transform as a uniform.
const char* const VertexShader = R"(#version 430 compatibility
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 5) in uvec3 bonesInfo;
layout(location = 6) in uvec4 instData;
struct Transform { vec4 quat; vec4 trans; };
layout(std430, binding = 0) readonly buffer TransformBuffer { Transform transforms[]; };
uniform mat4 viewProj;
uniform int modelBlock;
uniform vec4 objQuat;
uniform vec4 objTrans;
uniform vec4 teamColours[8];
uniform vec3 lightDir;
out vec4 colour;
vec3 Rotate(vec4 q, vec3 v) {
	return cross(q.xyz, v) * (2.0 * q.w) + v * (q.w * q.w - dot(q.xyz, q.xyz)) + q.xyz * (2.0 * dot(q.xyz, v));
}
vec3 Apply(Transform t, vec3 p) { return Rotate(t.quat, p * t.trans.w) + t.trans.xyz; }
void main() {
	uint bone = (bonesInfo.x & 0xFFu) | ((bonesInfo.z & 0xFFu) << 8);
	Transform obj;
	Transform piece;
	if (modelBlock == 0) {
		obj = transforms[instData.x + 1u];
		piece = transforms[instData.x + 2u + 2u * bone + 1u];
	} else {
		obj = Transform(objQuat, objTrans);
		piece = transforms[instData.w + bone];
	}
	gl_Position = viewProj * vec4(Apply(obj, Apply(piece, pos)), 1.0);
	vec3 n = normalize(Rotate(obj.quat, Rotate(piece.quat, normal)));
	vec4 team = (bone < (instData.z >> 16)) ? teamColours[(instData.z & 0xFFFFu) % 8u] : vec4(0.0);
	// what the fixed-function light of the legacy draw gives
	colour = vec4(team.rgb * (0.4 + 0.6 * max(dot(n, lightDir), 0.0)), team.a);
}
)";
const char* const FragmentShader = R"(#version 430 compatibility
in vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

// Compile and link errors are recorded as test failures without stopping, so a program name is
// returned even then. The shaders can be deleted right after linking: GL keeps them until the
// program they are attached to goes.
GLuint CompileProgram()
{
	const auto stage = [](GLenum type, const char* src) {
		const GLuint s = glCreateShader(type);
		glShaderSource(s, 1, &src, nullptr);
		glCompileShader(s);
		GLint ok = 0;
		glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
		if (ok == 0) {
			std::array<char, 2048> log{};
			glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
			ADD_FAILURE() << log.data();
		}
		return s;
	};
	const GLuint prog = glCreateProgram();
	const GLuint vs = stage(GL_VERTEX_SHADER, VertexShader);
	const GLuint fs = stage(GL_FRAGMENT_SHADER, FragmentShader);
	glAttachShader(prog, vs);
	glAttachShader(prog, fs);
	glLinkProgram(prog);
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint ok = 0;
	glGetProgramiv(prog, GL_LINK_STATUS, &ok);
	EXPECT_NE(ok, 0);
	return prog;
}

const float3 LightDir = float3(0.3f, 0.8f, 0.5f).Normalize();

/// y up, pixels as world units.
std::array<float, 16> OrthoViewProj()
{
	// Column-major, as GL takes it. x = 0 maps to -1, x = 144 to 0 and x = 288 to 1. The small
	// negative z factor keeps depths within 1000 units inside the clip range and makes larger z
	// nearer.
	return {2.0f / ImageW, 0, 0, 0, 0, 2.0f / ImageH, 0, 0, 0, 0, -0.001f, 0, -1, -1, 0, 1};
}

struct SPlacedModel {
	const S3DModel* model = nullptr;
	Transform object;
	int team = 0;
	/// The projected bounds in image pixels, rows from the top.
	int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
	int cellX = 0, cellY = 0;
	// Stays NoBlock until MakeObjectBlocks runs, which is how TearDown knows whether there is a
	// block to free.
	std::uint64_t block = S3DModel::NoBlock;
};

class ModelDrawGLTest : public ModelsGLTest {
protected:
	void SetUp() override
	{
		ModelsGLTest::SetUp();
		std::vector<std::string> names;
		for (const auto& entry : std::filesystem::directory_iterator(TARNEL_DEMO_MODELS_DIR)) {
			if (entry.path().extension() == ".q3o")
				names.push_back(entry.path().stem().string());
		}
		// Directory order is unspecified, while a model's cell and team follow from its index.
		// Without the sort the grid could differ from the golden image between machines.
		std::sort(names.begin(), names.end());
		ASSERT_FALSE(names.empty()) << TARNEL_DEMO_MODELS_DIR;
		ASSERT_LE(names.size(), std::size_t(Columns * Rows));
		for (const std::string& name : names) {
			const std::string text = ReadFileText(std::string(TARNEL_DEMO_MODELS_DIR) + "/" + name + ".q3o");
			files.Add("objects3d/" + name + ".q3o", std::vector<std::uint8_t>(text.begin(), text.end()));
		}
		for (std::size_t i = 0; i < names.size(); ++i) {
			const S3DModel* m = modelLoader.LoadModel(names[i]);
			ASSERT_NE(m, nullptr);
			ASSERT_GT(m->numPieces, 0) << names[i];
			ASSERT_GE(m->indxStart, 0) << names[i] << " was not uploaded";
			placed.push_back(Place(m, static_cast<int>(i)));
		}
		program = CompileProgram();
	}
	// Also runs after a SetUp that stopped early; GL ignores the program and buffer names that are
	// still 0. The block size given to Free must repeat the one MakeObjectBlocks allocated.
	void TearDown() override
	{
		for (const SPlacedModel& p : placed) {
			if (p.block != S3DModel::NoBlock)
				transformsMemStorage.Free(p.block, 2 + 2 * std::size_t(p.model->numPieces));
		}
		glDeleteProgram(program);
		glDeleteBuffers(1, &ssbo);
		ModelsGLTest::TearDown();
	}

	/// Turned for a three-quarter view, scaled into its cell and centred there.
	static SPlacedModel Place(const S3DModel* m, int i)
	{
		// Index 7, for example, gets team 7 and cell (1, 1), whose centre is x = 72 and y = 240 -
		// 72 = 168, since world y points up while cell rows count down.
		SPlacedModel p;
		p.model = m;
		p.team = i % 8;
		p.cellX = i % Columns;
		p.cellY = i / Columns;
		const Transform yaw(CQuaternion::MakeFrom(0.6f, float3(0, 1, 0)), float3(), 1.0f);
		const Transform pitch(CQuaternion::MakeFrom(0.45f, float3(1, 0, 0)), float3(), 1.0f);
		const float3 extent = m->maxs - m->mins;
		// The lower limit of 1 avoids a division by zero for a model with empty bounds.
		const float size = std::max({extent.x, extent.y, extent.z, 1.0f});
		Transform t = pitch * yaw;
		// The longest side becomes 26.4 pixels. Even the diagonal of a cube of that size, 45.7
		// pixels, fits the 48-pixel cell, so no rotation can push a model's box into a neighbour's
		// cell.
		t.s = (CellPx * 0.55f) / size;
		const float3 centre = (m->mins + m->maxs) * 0.5f;
		const float3 cell((p.cellX + 0.5f) * CellPx, ImageH - (p.cellY + 0.5f) * CellPx, 0.0f);
		// At this point t has rotation and scale but a zero translation, so t * centre is the
		// offset to cancel. The scale must therefore be set before this line.
		t.t = cell - t * centre;
		p.object = t;
		float lo[2] = {1e9f, 1e9f};
		float hi[2] = {-1e9f, -1e9f};
		// The bits of c choose minimum or maximum per axis: c = 5 is maximum x, minimum y, maximum
		// z. All eight corners are needed because after the rotation any of them may be the
		// outermost.
		for (int c = 0; c < 8; ++c) {
			const float3 corner((c & 1) ? m->maxs.x : m->mins.x, (c & 2) ? m->maxs.y : m->mins.y,
			                    (c & 4) ? m->maxs.z : m->mins.z);
			const float3 w = t * corner;
			lo[0] = std::min(lo[0], w.x);
			lo[1] = std::min(lo[1], w.y);
			hi[0] = std::max(hi[0], w.x);
			hi[1] = std::max(hi[1], w.y);
		}
		// Rounded outward with one more pixel on each side, for edge pixels. The rows are flipped,
		// so the highest y gives the top row: 190.2 becomes 240 - 191 - 1 = 48.
		p.x0 = static_cast<int>(std::floor(lo[0])) - 1;
		p.x1 = static_cast<int>(std::ceil(hi[0])) + 1;
		p.y0 = ImageH - static_cast<int>(std::ceil(hi[1])) - 1;
		p.y1 = ImageH - static_cast<int>(std::floor(lo[1])) + 1;
		return p;
	}

	/// Each object's block: its transform twice, then each piece's rest pose twice.
	void MakeObjectBlocks()
	{
		// A model of 3 pieces takes 8 slots, and the current pose of piece 2 sits at block + 7,
		// where the shader looks with 2 + 2 * 2 + 1. Previous and current are equal because
		// nothing moves. The lock covers the writes of one object and is released before the next
		// Allocate.
		for (SPlacedModel& p : placed) {
			const std::size_t n = std::size_t(p.model->numPieces);
			p.block = transformsMemStorage.Allocate(2 + 2 * n);
			const auto lock = CModelsLock::GetScopedLock();
			transformsMemStorage.Set(p.block, p.object);
			transformsMemStorage.Set(p.block + 1, p.object);
			for (std::size_t j = 0; j < n; ++j) {
				transformsMemStorage.Set(p.block + 2 + 2 * j, p.model->pieceObjects[j]->bposeTransform);
				transformsMemStorage.Set(p.block + 3 + 2 * j, p.model->pieceObjects[j]->bposeTransform);
			}
		}
	}
	/// The whole transform store at storage binding 0.
	void UploadTransforms()
	{
		// The store is copied from slot 0, so block numbers and the models' own transform offsets
		// index the GPU buffer unchanged.
		std::vector<Transform> all(transformsMemStorage.GetSize());
		for (std::size_t i = 0; i < all.size(); ++i)
			all[i] = transformsMemStorage[i];
		if (ssbo == 0)
			glGenBuffers(1, &ssbo);
		glBindBuffer(GL_SHADER_STORAGE_BUFFER, ssbo);
		glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(all.size() * sizeof(Transform)), all.data(), GL_STATIC_DRAW);
		glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ssbo);
	}
	// 0 takes object and piece transforms from the object's block; 1 takes the object transform
	// from the objQuat and objTrans uniforms, which the caller must set before each draw.
	void UseProgram(int modelBlock)
	{
		glUseProgram(program);
		const std::array<float, 16> vp = OrthoViewProj();
		glUniformMatrix4fv(glGetUniformLocation(program, "viewProj"), 1, GL_FALSE, vp.data());
		glUniform1i(glGetUniformLocation(program, "modelBlock"), modelBlock);
		// The colours lie back to back as 32 floats, so the pointer to the first serves for all
		// eight.
		glUniform4fv(glGetUniformLocation(program, "teamColours"), 8, TeamColours[0].data());
		glUniform3f(glGetUniformLocation(program, "lightDir"), LightDir.x, LightDir.y, LightDir.z);
	}
	static void BeginFixedFunction()
	{
		glUseProgram(0);
		const std::array<float, 16> vp = OrthoViewProj();
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(vp.data());
		glMatrixMode(GL_MODELVIEW);
		// GL transforms a light's position by the modelview matrix in force when it is set. With
		// the identity here the light stays fixed in the world, whatever object matrices are
		// loaded later.
		glLoadIdentity();
		// one directional light, 0.4 ambient and 0.6 diffuse of the vertex colour
		const std::array<float, 4> zero = {0, 0, 0, 1};
		const std::array<float, 4> ambient = {0.4f, 0.4f, 0.4f, 1};
		const std::array<float, 4> diffuse = {0.6f, 0.6f, 0.6f, 1};
		const std::array<float, 4> dir = {LightDir.x, LightDir.y, LightDir.z, 0};
		// Removes GL's default global ambient of 0.2, which would brighten this path against the
		// shader.
		glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero.data());
		glLightfv(GL_LIGHT0, GL_POSITION, dir.data());
		glLightfv(GL_LIGHT0, GL_AMBIENT, ambient.data());
		glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse.data());
		glLightfv(GL_LIGHT0, GL_SPECULAR, zero.data());
		glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
		glEnable(GL_COLOR_MATERIAL);
		glEnable(GL_LIGHTING);
		glEnable(GL_LIGHT0);
		// The object matrices carry a scale, which would otherwise change the length of the
		// normals and with it the light.
		glEnable(GL_NORMALIZE);
	}
	static void EndFixedFunction()
	{
		glDisable(GL_LIGHTING);
		glDisable(GL_LIGHT0);
		glDisable(GL_COLOR_MATERIAL);
		glDisable(GL_NORMALIZE);
	}
	static std::unique_ptr<CGLTestTarget> Target()
	{
		// Cleared to opaque black, so a pixel with any red, green or blue was drawn.
		auto target = std::make_unique<CGLTestTarget>(ImageW, ImageH);
		target->Clear(0, 0, 0, 1);
		glEnable(GL_DEPTH_TEST);
		return target;
	}

	std::vector<SPlacedModel> placed;
	GLuint program = 0;
	GLuint ssbo = 0;
};

int LitPixels(const STestImage& img)
{
	int lit = 0;
	for (int y = 0; y < img.height; ++y) {
		for (int x = 0; x < img.width; ++x) {
			// Alpha is left out because the background has it too. Even the dimmest team channel
			// in full shade, 0.2 * 0.4 = 0.08, is about 20 of 255 and counts as lit.
			const std::array<int, 4> px = img.Pixel(x, y);
			lit += (px[0] + px[1] + px[2] != 0) ? 1 : 0;
		}
	}
	return lit;
}

/// Lit pixels of each cell outside the model's projected bounds, and whether the cell has any.
void ExpectSilhouettesInsideTheirBounds(const STestImage& img, const std::vector<SPlacedModel>& placed)
{
	// Only a model's own cell is searched, so a failure names the model at fault, which the
	// comparison of the whole image does not.
	for (const SPlacedModel& p : placed) {
		int lit = 0;
		int outside = 0;
		for (int y = p.cellY * CellPx; y < (p.cellY + 1) * CellPx; ++y) {
			for (int x = p.cellX * CellPx; x < (p.cellX + 1) * CellPx; ++x) {
				const std::array<int, 4> px = img.Pixel(x, y);
				if (px[0] + px[1] + px[2] == 0)
					continue;
				++lit;
				if (x < p.x0 || x > p.x1 || y < p.y0 || y > p.y1)
					++outside;
			}
		}
		EXPECT_GT(lit, 20) << p.model->name << " is drawn";
		EXPECT_EQ(outside, 0) << p.model->name << " stays inside its projected bounds";
	}
}
} // namespace

TEST_F(ModelDrawGLTest, GoldenDemoModelsInstancedImmediateAndFixedFunction)
{
	MakeObjectBlocks();
	UploadTransforms();
	const SGoldenTolerance tolerance{2, 0.002};

	const auto instanced = Target();
	UseProgram(0);
	// Submit draws what has been collected here in one go, so each instance must bring its own
	// block and team.
	for (const SPlacedModel& p : placed)
		ASSERT_TRUE(Vao().AddStaticInstance(p.model, p.block, static_cast<std::uint32_t>(p.team)));
	model_vao_gl::Submit(Vao(), GL_TRIANGLES, true);
	const STestImage instancedImage = instanced->ReadBack();
	ExpectSilhouettesInsideTheirBounds(instancedImage, placed);
	EXPECT_TRUE(MatchesGolden(instancedImage, "models-demo-grid", tolerance));

	const auto immediate = Target();
	UseProgram(1);
	for (const SPlacedModel& p : placed) {
		// The quaternion's scalar part r.r goes last, where the shader expects w, and the scale
		// travels as the fourth component of the translation.
		glUniform4f(glGetUniformLocation(program, "objQuat"), p.object.r.x, p.object.r.y, p.object.r.z, p.object.r.r);
		glUniform4f(glGetUniformLocation(program, "objTrans"), p.object.t.x, p.object.t.y, p.object.t.z, p.object.s);
		ASSERT_TRUE(
		    model_vao_gl::SubmitImmediately(Vao(), p.model, static_cast<std::uint32_t>(p.team), GL_TRIANGLES, true));
	}
	const STestImage immediateImage = immediate->ReadBack();
	EXPECT_TRUE(MatchesGolden(immediateImage, "models-demo-grid", tolerance)) << "immediate draws";

	const auto legacy = Target();
	BeginFixedFunction();
	for (const SPlacedModel& p : placed) {
		// Replaces the whole modelview matrix, so no object inherits the one before it; the
		// projection set in BeginFixedFunction stays.
		glLoadMatrixf(p.object.ToMatrix().m);
		glColor4fv(TeamColours[std::size_t(p.team)].data());
		model_draw_gl::DrawModelStatic(*p.model);
	}
	EndFixedFunction();
	EXPECT_TRUE(MatchesGolden(legacy->ReadBack(), "models-demo-grid", tolerance)) << "fixed-function DrawModelStatic";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawGLTest, LocalModelsDrawTheirVisiblePiecesAndLevelsBelowTheCount)
{
	const SPlacedModel& p = placed[0];
	LocalModel lm;
	lm.SetModel(p.model);
	// Renders one body into a fresh target with the first model's object matrix, in white and
	// under the fixed-function light, so that images from different bodies compare directly.
	const auto draw = [&p](const auto& body) {
		const auto target = Target();
		BeginFixedFunction();
		glLoadMatrixf(p.object.ToMatrix().m);
		glColor4f(1, 1, 1, 1);
		body();
		EndFixedFunction();
		return target->ReadBack();
	};
	const STestImage statics = draw([&p] { model_draw_gl::DrawModelStatic(*p.model); });
	const STestImage pieces = draw([&lm] { model_draw_gl::DrawLocalModel(lm); });
	const SImageDifference same = CompareImages(statics, pieces, 2);
	EXPECT_LE(same.share, 0.002) << "at rest a local model draws as its model";

	// the model of most drawn pieces: each piece is a draw, under one bind of the buffers
	const auto drawnPieces = [](const S3DModel* m) {
		return std::count_if(m->pieceObjects.begin(), m->pieceObjects.end(),
		                     [](const S3DModelPiece* piece) { return piece->HasGeometry(); });
	};
	const SPlacedModel& many = *std::max_element(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
		return drawnPieces(a.model) < drawnPieces(b.model);
	});
	// With a single drawn piece, one bind for all pieces would look the same as one bind per
	// piece.
	ASSERT_GT(drawnPieces(many.model), 1);
	LocalModel manyPieces;
	manyPieces.SetModel(many.model);
	{
		CGLRecorder rec;
		GL_RECORD(rec, VertexPointer);
		GL_RECORD(rec, DrawElements);
		// This model is drawn with the first model's matrix, which does not matter because only
		// the GL calls are counted.
		draw([&manyPieces] { model_draw_gl::DrawLocalModel(manyPieces); });
		EXPECT_EQ(rec.CallsOf("glDrawElements").size(), std::size_t(drawnPieces(many.model)));
		EXPECT_EQ(rec.CallsOf("glVertexPointer").size(), 1u) << "the buffers bound once for all pieces";
	}

	// With a count of 1, level 0 is the only one that draws.
	lm.SetLODCount(1);
	const STestImage lod0 = draw([&lm] { model_draw_gl::DrawLocalModelLOD(lm, 0); });
	EXPECT_LE(CompareImages(statics, lod0, 2).share, 0.002) << "a level without a display list draws the elements";
	EXPECT_EQ(LitPixels(draw([&lm] { model_draw_gl::DrawLocalModelLOD(lm, 1); })), 0)
	    << "a level equal to the count draws nothing";

	// Comes last because it changes lm, which the draws above need with its pieces visible.
	for (std::size_t i = 0; i < lm.GetPieceCount(); ++i)
		lm.GetPiece(i)->SetScriptVisible(false);
	EXPECT_EQ(LitPixels(draw([&lm] { model_draw_gl::DrawLocalModel(lm); })), 0) << "hidden pieces are not drawn";
}
