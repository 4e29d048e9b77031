// A class that marks one override and leaves another unmarked.
struct PlantedBase {
	virtual ~PlantedBase() = default;
	virtual int First() const { return 1; }
	virtual int Second() const { return 2; }
};

struct PlantedDerived : PlantedBase {
	int First() const override { return 3; }
	virtual int Second() const { return 4; }
};

int PlantedMissingOverride()
{
	const PlantedDerived derived;
	return derived.First() + derived.Second();
}
