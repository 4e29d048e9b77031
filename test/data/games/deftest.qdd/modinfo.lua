-- A small game for the definition loading tests: a few units, weapons,
-- features and move classes.
return {name = "Definition Test", shortName = "DT", version = "1.0", modtype = 1}
