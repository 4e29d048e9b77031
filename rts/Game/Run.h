// The program's entry function, called by main on the main thread only.
#pragma once

/// Prepares the process, reads the command line, runs the program and
/// returns the process exit code.
int Run(int argc, char** argv);
