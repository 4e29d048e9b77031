// A braced initialiser that drops bits of a value known only at run time.
char PlantedNarrowing(int value)
{
	const char narrowed{value};
	return narrowed;
}
