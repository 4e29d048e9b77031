// Process entry: hands the arguments to Run, which owns the whole program.
#include "Game/Run.h"

int main(int argc, char** argv)
{
	return Run(argc, argv);
}
