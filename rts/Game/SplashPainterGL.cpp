#include "Game/SplashPainterGL.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"

#include <SDL2/SDL.h>

#include <array>
#include <string>

namespace {
// Two versions: the first is what compatibility contexts take, core ones need the second.
constexpr std::array<const char*, 2> Versions = {"#version 130\n", "#version 150\n"};

constexpr const char* VertexSource = R"(
in vec2 position;
in vec2 texCoord;
out vec2 uv;
void main() {
	uv = texCoord;
	gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* FragmentSource = R"(
uniform sampler2D image;
in vec2 uv;
out vec4 color;
void main() {
	color = texture(image, uv);
}
)";

GLuint Compile(GLenum kind, const char* version, const char* source)
{
	const GLuint shader = glCreateShader(kind);
	const char* parts[] = {version, source};
	glShaderSource(shader, 2, parts, nullptr);
	glCompileShader(shader);
	GLint ok = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (ok == GL_TRUE)
		return shader;
	glDeleteShader(shader);
	return 0;
}

GLuint Link(const char* version)
{
	const GLuint vertex = Compile(GL_VERTEX_SHADER, version, VertexSource);
	const GLuint fragment = Compile(GL_FRAGMENT_SHADER, version, FragmentSource);
	GLuint program = 0;
	if (vertex != 0 && fragment != 0) {
		program = glCreateProgram();
		glAttachShader(program, vertex);
		glAttachShader(program, fragment);
		glBindAttribLocation(program, 0, "position");
		glBindAttribLocation(program, 1, "texCoord");
		glBindFragDataLocation(program, 0, "color");
		glLinkProgram(program);
		GLint ok = GL_FALSE;
		glGetProgramiv(program, GL_LINK_STATUS, &ok);
		if (ok != GL_TRUE) {
			glDeleteProgram(program);
			program = 0;
		}
	}
	glDeleteShader(vertex);
	glDeleteShader(fragment);
	return program;
}
} // namespace

bool CSplashPainterGL::Begin(const std::string& /*imageFile*/)
{
	// No image reader yet: every image counts as unreadable, which shows the placeholder.
	const std::uint8_t black[4] = {0, 0, 0, 255};
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
	glBindTexture(GL_TEXTURE_2D, 0);

	// The quad covers the screen or the placeholder square: the depth of the
	// game's later frames must not hide it.
	depthTestWas = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
	glDisable(GL_DEPTH_TEST);
	if (!BuildProgram())
		LOG_L(L_WARNING, "[Splash::%s] no GL program for the splash image: frames are cleared only", "Begin");
	return false;
}

bool CSplashPainterGL::BuildProgram()
{
	for (const char* version : Versions) {
		program = Link(version);
		if (program != 0)
			break;
	}
	if (program == 0)
		return false;

	// Corners (left, top), (left, bottom), (right, bottom), (right, top); two
	// triangles of the fourth, first and second and of the fourth, second and third.
	const GLushort indices[6] = {3, 0, 1, 3, 1, 2};
	glGenVertexArrays(1, &vertexArray);
	glBindVertexArray(vertexArray);
	glGenBuffers(2, buffers);
	glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(GLfloat), nullptr, GL_STREAM_DRAW);
	glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
	glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
	                      reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
	glBindVertexArray(0);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	return true;
}

float CSplashPainterGL::Aspect() const
{
	if (globalRendering == nullptr || globalRendering->viewSizeY <= 0)
		return 1.0f;
	return float(globalRendering->viewSizeX) / float(globalRendering->viewSizeY);
}

Splash::TextWidth CSplashPainterGL::Width() const
{
	// No font yet: the lines are laid out as if empty.
	return [](const std::string&) { return 0.0f; };
}

void CSplashPainterGL::Paint(const Splash::Frame& frame)
{
	glClear(GL_COLOR_BUFFER_BIT);
	if (program == 0)
		return;
	const Splash::Quad& q = frame.quad;
	const GLfloat vertices[16] = {q.left,  q.top,    0.0f, 0.0f, q.left,  q.bottom, 0.0f, 1.0f,
	                              q.right, q.bottom, 1.0f, 1.0f, q.right, q.top,    1.0f, 0.0f};
	glUseProgram(program);
	glUniform1i(glGetUniformLocation(program, "image"), 0);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, texture);
	glBindVertexArray(vertexArray);
	glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
	glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
	glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindVertexArray(0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glUseProgram(0);
}

void CSplashPainterGL::DrawFrame(const Splash::Frame& frame)
{
	Paint(frame);
	globalRendering->SwapBuffers(true, true);
}

void CSplashPainterGL::DiscardEvents()
{
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void CSplashPainterGL::End()
{
	if (program != 0) {
		glDeleteBuffers(2, buffers);
		glDeleteVertexArrays(1, &vertexArray);
		glDeleteProgram(program);
	}
	glDeleteTextures(1, &texture);
	program = vertexArray = texture = 0;
	buffers[0] = buffers[1] = 0;
	if (depthTestWas)
		glEnable(GL_DEPTH_TEST);
}
