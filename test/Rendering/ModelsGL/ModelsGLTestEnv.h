// The fixture of the GL model tests: a real context on Mesa's software renderer
// with the global model store made over it (so its buffers are GL buffers), the
// model loader reading from files held in memory, and a small program that draws
// instances the way model shaders do: piece and object transforms fetched from
// storage binding 0 by the offsets of attribute 6. Test thread only.
#pragma once

#include "Sim/Models/ModelFileWriters.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GLTestImage.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/Textures/3DOTextureHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ModelsGLTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		textureHandler3DO.Reset();
		S3DModelVAO::Init(CreateModelVAOBuffers());
		modelLoader.Init(&ModelTextureHandlers());
		ASSERT_NE(GetModelVAOBuffers(), nullptr) << "the store has GL buffers on a real context";
	}
	void TearDown() override
	{
		modelLoader.Kill();
		S3DModelVAO::Kill();
	}
	static S3DModelVAO& Vao() { return S3DModelVAO::GetInstance(); }
	static CModelVAOBuffers& Buffers() { return *GetModelVAOBuffers(); }

	/// Bytes [offset, offset + size) of a GL buffer object.
	static std::vector<std::uint8_t> ReadBuffer(const VBO& buf, std::size_t offset, std::size_t size)
	{
		std::vector<std::uint8_t> out(size);
		glBindBuffer(GL_COPY_READ_BUFFER, buf.bufferId);
		glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
		                   out.data());
		glBindBuffer(GL_COPY_READ_BUFFER, 0);
		return out;
	}
	static std::vector<std::uint32_t> ReadWords(const VBO& buf, std::size_t offset, std::size_t words)
	{
		const std::vector<std::uint8_t> bytes = ReadBuffer(buf, offset, words * 4);
		std::vector<std::uint32_t> out(words);
		std::memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	model_files::CMemoryFileSource files;
	model_files::CScopedFileSource scopedSource{files};
};
