// A GLSL program built straight from source text for tests that draw, with each
// attribute of a vertex layout bound to its index under a prefixed name (the
// default shaders' "a" + name). Deleted when it goes; test thread, context current.
#pragma once

#include "System/GL/VertexArrayTypes.h"
#include "Rendering/GL/myGL.h"

#include <string>

class CGLTestProgram {
public:
	template <typename T> static CGLTestProgram ForLayout(const std::string& vs, const std::string& fs)
	{
		CGLTestProgram p;
		p.Build(vs, fs, T::attributeDefs.data(), T::attributeDefs.size());
		return p;
	}
	CGLTestProgram(CGLTestProgram&& o) noexcept : log(std::move(o.log)), program(o.program) { o.program = 0; }
	CGLTestProgram& operator=(CGLTestProgram&&) = delete;
	~CGLTestProgram() { glDeleteProgram(program); }

	bool IsLinked() const { return program != 0; }
	void Enable() const { glUseProgram(program); }
	static void Disable() { glUseProgram(0); }
	GLuint Name() const { return program; }

	/// Compile and link messages.
	std::string log;

private:
	CGLTestProgram() = default;
	void Build(const std::string& vs, const std::string& fs, const AttributeDef* defs, std::size_t count)
	{
		const GLuint v = Compile(GL_VERTEX_SHADER, vs);
		const GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
		program = glCreateProgram();
		glAttachShader(program, v);
		glAttachShader(program, f);
		for (std::size_t i = 0; i < count; i++)
			glBindAttribLocation(program, defs[i].index, (std::string("a") + defs[i].name).c_str());
		glLinkProgram(program);
		glDeleteShader(v);
		glDeleteShader(f);
		GLint linked = 0;
		glGetProgramiv(program, GL_LINK_STATUS, &linked);
		if (linked == 0) {
			char text[2048] = {};
			glGetProgramInfoLog(program, sizeof(text), nullptr, text);
			log += text;
			glDeleteProgram(program);
			program = 0;
		}
	}
	GLuint Compile(GLenum stage, const std::string& source)
	{
		const GLuint s = glCreateShader(stage);
		const char* text = source.c_str();
		glShaderSource(s, 1, &text, nullptr);
		glCompileShader(s);
		char info[2048] = {};
		glGetShaderInfoLog(s, sizeof(info), nullptr, info);
		log += info;
		return s;
	}

	GLuint program = 0;
};
