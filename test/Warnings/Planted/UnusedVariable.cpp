// A local that is set and never read.
int PlantedUnusedVariable(int value)
{
	int unused = value * 2;
	return value;
}
