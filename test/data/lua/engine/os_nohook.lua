-- os without the host's hooks: no removing, renaming or running commands
print(os.remove("no_such_file_to_remove"))
print(os.rename("no_such_file_to_rename", "no_such_target"))
print(os.execute())
print(os.execute("true"))
print(select("#", os.setlocale("C")), select("#", os.setlocale()))
print(pcall(os.remove))
print(pcall(os.rename, "a"))
print(pcall(os.execute, {}))
