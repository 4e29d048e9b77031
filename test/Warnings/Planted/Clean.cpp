// Builds without a warning: shows that the planted files fail for their warning alone.
int PlantedClean(int value)
{
	return value + 1;
}
