// The project's exception types for failures caused from outside the program.
// Thrown where the failure is found; caught by the application's start-up and
// main loop, each Lua call-in, each library entry point and each task.
#pragma once

#include <stdexcept>
#include <string>

/// Bad game or map content (definitions, archives, scripts).
class content_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

/// A failure of the GL driver or context.
class opengl_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

/// Wrong user input: flags, settings, start scripts.
class user_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

/// The machine or build cannot run the engine as required.
class unsupported_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

/// A failure of the network layer outside the wire protocol.
class network_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};
