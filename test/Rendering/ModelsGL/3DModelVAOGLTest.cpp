/*
 * Uploads small synthetic models to the shared model buffers on a real GL context and reads
 * buffers and GL state back to check what landed where. SWideModel builds a model, Take feeds it
 * to the VAO, and GpuVertex or ReadWords fetch the stored data. Models taken one after another
 * share one vertex and one index buffer, so the expected offsets depend on the order of the Take
 * calls. In the instance buffer the batched records come first and the ring of immediate draws
 * follows.
 */
#include "ModelsGLTestEnv.h"

#include "Sim/Models/ModelTestTree.h"
#include "Sim/Models/ModelsMemStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
/// A model of one piece with n vertices (one triangle), each vertex's x its position.
struct SWideModel {
	// Needs n of at least 3, because the triangle uses vertices 0 to 2; further vertices only take
	// up room. The tag goes into y, so a vertex read back tells both its model and its index. A
	// float holds whole numbers exactly up to 16777216, so even the largest model here compares
	// exactly.
	explicit SWideModel(std::size_t n, float tag)
	{
		S3DModelPiece* root = tree.Add("root", nullptr);
		root->vertices.resize(n);
		for (std::size_t i = 0; i < n; ++i)
			root->vertices[i].pos = {static_cast<float>(i), tag, 0.0f};
		root->indices = {0, 1, 2};
		tree.Finish();
	}
	S3DModel& Model() { return tree.model; }
	model_test::ModelTree tree;
};

// Each call places its model behind those already taken: after models of 3 and 5 vertices the next
// one starts at vertex 8.
void Take(S3DModel& m)
{
	S3DModelVAO& vao = S3DModelVAO::GetInstance();
	vao.ProcessVertices(m);
	vao.ProcessIndicies(m);
	vao.UploadVBOs();
}

// i counts over the whole shared buffer, not within one model. The copy-read target is used
// because binding it leaves the VAO's own buffer bindings alone.
SVertexData GpuVertex(const CModelVAOBuffers& b, std::size_t i)
{
	SVertexData v;
	glBindBuffer(GL_COPY_READ_BUFFER, b.vertexVBO.bufferId);
	glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(i * sizeof(SVertexData)), sizeof(SVertexData), &v);
	glBindBuffer(GL_COPY_READ_BUFFER, 0);
	return v;
}
} // namespace

TEST_F(ModelsGLTest, VAOBindsTheVertexRecordAndTheInstanceRecord)
{
	SWideModel m(3, 0.0f);
	Take(m.Model());
	ASSERT_TRUE(Buffers().HasVAO());
	struct SExpected {
		GLint size;
		GLint type;
		GLint stride;
		GLint integer;
		GLint divisor;
		std::size_t offset;
	};
	// One row per attribute location. Rows 0 to 5 step through the 76-byte vertex; row 6 reads the
	// 16-byte instance record and has divisor 1, so it advances once per instance. The last two
	// rows are integer attributes, which the shader reads as unsigned vectors without conversion
	// to float.
	const SExpected expected[] = {
	    {3, GL_FLOAT, 76, 0, 0, 0},        {3, GL_FLOAT, 76, 0, 0, 12}, {3, GL_FLOAT, 76, 0, 0, 24},
	    {3, GL_FLOAT, 76, 0, 0, 36},       {4, GL_FLOAT, 76, 0, 0, 48}, {3, GL_UNSIGNED_INT, 76, 1, 0, 64},
	    {4, GL_UNSIGNED_INT, 16, 1, 1, 0},
	};
	model_vao_gl::Bind(Vao());
	for (GLuint i = 0; i < 7; ++i) {
		SCOPED_TRACE(testing::Message() << "attribute " << i);
		GLint v = 0;
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
		EXPECT_EQ(v, 1);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
		EXPECT_EQ(v, expected[i].size);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &v);
		EXPECT_EQ(v, expected[i].type);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &v);
		EXPECT_EQ(v, expected[i].stride);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &v);
		EXPECT_EQ(v, expected[i].integer);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &v);
		EXPECT_EQ(v, expected[i].divisor);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &v);
		EXPECT_EQ(v, 0);
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &v);
		EXPECT_EQ(static_cast<GLuint>(v), i == 6 ? Buffers().instanceVBO.bufferId : Buffers().vertexVBO.bufferId);
		void* ptr = nullptr;
		glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &ptr);
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ptr), expected[i].offset);
	}
	// The element buffer binding belongs to the VAO, so it has to be queried before the unbind.
	GLint elements = 0;
	glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
	EXPECT_EQ(static_cast<GLuint>(elements), Buffers().indexVBO.bufferId);
	model_vao_gl::Unbind(Vao());
	for (GLuint i = 0; i < 7; ++i) {
		// Starts at 1 so that a query that writes nothing fails the check.
		GLint v = 1;
		glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
		EXPECT_EQ(v, 0) << "outside the VAO attribute " << i << " stays off";
	}
}

TEST_F(ModelsGLTest, GrowingKeepsTheDataAndRebuildsTheVAOAFittingUploadDoesNot)
{
	SWideModel a(3, 1.0f);
	Take(a.Model());
	EXPECT_EQ(Buffers().vaoBuilds, 1u);
	EXPECT_EQ(Buffers().vertexVBO.byteSize, 83886080);
	EXPECT_EQ(Buffers().indexVBO.byteSize, 16777216);
	SWideModel b(5, 2.0f);
	Take(b.Model());
	EXPECT_EQ(Buffers().vaoBuilds, 1u) << "a fitting upload keeps the VAO";

	// past 80 MiB of vertices
	const std::size_t n = 83886080 / sizeof(SVertexData) + 10;
	// A vertex takes 76 bytes, so 80 MiB hold 1103764 of them and n is 1103774. With the 3 + 5
	// earlier ones that makes 83887432 bytes, 1352 too many, and the buffer grows by 8 MiB.
	SWideModel c(n, 3.0f);
	Take(c.Model());
	EXPECT_EQ(Buffers().vaoBuilds, 2u);
	EXPECT_EQ(Buffers().vertexVBO.byteSize, 83886080 + 8388608);
	EXPECT_EQ(GpuVertex(Buffers(), 1).pos, float3(1, 1, 0)) << "the earlier vertices survive the growth";
	EXPECT_EQ(GpuVertex(Buffers(), 3 + 4).pos, float3(4, 2, 0));
	EXPECT_EQ(GpuVertex(Buffers(), 8 + n - 1).pos, float3(static_cast<float>(n - 1), 3, 0));
}

TEST_F(ModelsGLTest, UploadsAfterDroppedCpuCopiesLandAtTheirGlobalPositions)
{
	SWideModel a(4, 1.0f);
	Take(a.Model());
	Vao().discardCpuData = true;
	Vao().UploadVBOs();
	SWideModel b(3, 2.0f);
	Take(b.Model());
	EXPECT_EQ(b.Model().pieceObjects[0]->vertStart, 4u);
	EXPECT_EQ(GpuVertex(Buffers(), 0).pos, float3(0, 1, 0)) << "the first model is not overwritten";
	EXPECT_EQ(GpuVertex(Buffers(), 4).pos, float3(0, 2, 0));
	// The first model has 4 vertices but only 3 indices, so the second one's indices start at byte
	// 12 and its 0, 1, 2 are stored as 4, 5, 6.
	EXPECT_EQ(ReadWords(Buffers().indexVBO, 3 * 4, 3), (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST_F(ModelsGLTest, SubmitWritesOneCommandPerModelAndTheInstancesInOrder)
{
	SWideModel a(3, 1.0f);
	SWideModel b(3, 2.0f);
	Take(a.Model());
	Take(b.Model());
	EXPECT_TRUE(Vao().AddStaticInstance(&a.Model(), 100, 1));
	EXPECT_TRUE(Vao().AddStaticInstance(&b.Model(), 200, 0x12345));
	// Added after b on purpose: both instances of a must still end up side by side under one
	// command.
	EXPECT_TRUE(Vao().AddStaticInstance(&a.Model(), 300, 3));
	EXPECT_FALSE(Vao().AddStaticInstance(&a.Model(), S3DModelVAO::NoOffset, 3)) << "no transform block";
	Vao().BuildSubmission();
	const std::vector<SDrawElementsIndirectCommand>& cmds = Vao().GetSubmitCommands();
	ASSERT_EQ(cmds.size(), 2u);
	EXPECT_EQ(cmds[0].count, 3u);
	EXPECT_EQ(cmds[0].instanceCount, 2u);
	EXPECT_EQ(cmds[0].firstIndex, 0u);
	EXPECT_EQ(cmds[0].baseInstance, 0u);
	EXPECT_EQ(cmds[1].instanceCount, 1u);
	EXPECT_EQ(cmds[1].firstIndex, 3u);
	EXPECT_EQ(cmds[1].baseInstance, 2u) << "after the first model's instances";

	const CGLTestTarget target(16, 16);
	model_vao_gl::Submit(Vao(), GL_TRIANGLES, true);
	EXPECT_EQ(Vao().PendingKeys(), 0u);
	const std::uint32_t pose = static_cast<std::uint32_t>(a.Model().transformsOffset);
	const std::uint32_t poseB = static_cast<std::uint32_t>(b.Model().transformsOffset);
	EXPECT_EQ(ReadWords(Buffers().instanceVBO, 0, 12),
	          (std::vector<std::uint32_t>{100, 0, 1 | (1u << 16), pose, 300, 0, 3 | (1u << 16), pose, 200, 0,
	                                      0x2345 | (1u << 16), poseB}))
	    << "team in the low half of the third word, the piece count in the high half";

	// nothing collected: nothing drawn, the instance buffer as it was
	target.Clear(0, 0, 0, 0);
	model_vao_gl::Submit(Vao(), GL_TRIANGLES, true);
	EXPECT_EQ(ReadWords(Buffers().instanceVBO, 0, 1)[0], 100u);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelsGLTest, ASubmissionLeavesOutTheKeyThatWouldPassItsLimit)
{
	SWideModel a(3, 1.0f);
	SWideModel b(3, 2.0f);
	SWideModel c(3, 3.0f);
	for (S3DModel* m : {&a.Model(), &b.Model(), &c.Model()})
		Take(*m);
	// Fills the batch to one below its limit of 65535. Then b's two do not fit and are left out
	// whole, while c's single instance still does.
	for (std::uint32_t i = 0; i < S3DModelVAO::MaxSubmitInstances - 1; ++i)
		Vao().AddStaticInstance(&a.Model(), i, 0);
	Vao().AddStaticInstance(&b.Model(), 1, 0);
	Vao().AddStaticInstance(&b.Model(), 2, 0);
	Vao().AddStaticInstance(&c.Model(), 3, 0);
	Vao().BuildSubmission();
	const std::vector<SDrawElementsIndirectCommand>& cmds = Vao().GetSubmitCommands();
	ASSERT_EQ(cmds.size(), 2u) << "b's two would make 65536";
	// Index 6 is c's start, since a and b hold three indices each.
	EXPECT_EQ(cmds[1].firstIndex, 6u);
	EXPECT_EQ(cmds[1].baseInstance, S3DModelVAO::MaxSubmitInstances - 1);
	EXPECT_EQ(Vao().GetSubmitInstances().size(), std::size_t(S3DModelVAO::MaxSubmitInstances));
	// This batch was built only to be inspected and is not submitted, so it is dropped by hand.
	Vao().ClearSubmission();
}

TEST_F(ModelsGLTest, ImmediateDrawsGoRoundTheRing)
{
	SWideModel a(3, 1.0f);
	Take(a.Model());
	const CGLTestTarget target(16, 16);
	for (std::uint32_t i = 0; i < S3DModelVAO::ImmediateRingRecords; ++i)
		ASSERT_TRUE(model_vao_gl::SubmitImmediately(Vao(), &a.Model(), i, GL_TRIANGLES, true));
	EXPECT_EQ(Vao().immediateSlot, 0u);
	const std::size_t ringStart = std::size_t(S3DModelVAO::InstanceSubmitRecords) * sizeof(SInstanceData);
	// The last of the 2048 slots; byte 8 of a 16-byte record is the word with team and piece
	// count.
	EXPECT_EQ(ReadWords(Buffers().instanceVBO, ringStart + 2047 * 16 + 8, 1)[0], 2047u | (1u << 16));
	ASSERT_TRUE(model_vao_gl::SubmitImmediately(Vao(), &a.Model(), 7, GL_TRIANGLES, true));
	EXPECT_EQ(ReadWords(Buffers().instanceVBO, ringStart + 8, 1)[0], 7u | (1u << 16)) << "the 2049th reuses slot 0";
	EXPECT_EQ(Vao().immediateSlot, 1u);

	S3DModel noBlock;
	noBlock.transformsOffset = S3DModel::NoBlock;
	EXPECT_FALSE(model_vao_gl::SubmitImmediately(Vao(), &noBlock, 0, GL_TRIANGLES, true));
	EXPECT_EQ(Vao().immediateSlot, 1u) << "a refused draw takes no slot";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
