// A class declared with one key and defined with the other.
class PlantedRecord;
struct PlantedRecord {
	int value = 0;
};

int PlantedMismatchedTags(const PlantedRecord& record)
{
	return record.value;
}
