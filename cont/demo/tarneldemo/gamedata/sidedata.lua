-- The demo's two sides and the commander each team of a side starts with.
return {
	{name = "Verdant", startUnit = "verdant_commander"},
	{name = "Crimson", startUnit = "crimson_commander"},
}
