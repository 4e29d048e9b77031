// An else that reads as belonging to the outer if.
int PlantedDanglingElse(int a, int b)
{
	if (a > 0)
		if (b > 0)
			return 1;
		else
			return 2;
	return 3;
}
