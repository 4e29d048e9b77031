-- The rules draw nothing; into an archive save they write one entry of their own.
function Save(zip)
	zip:open("rules/plan.txt")
	zip:write("written by the rules")
end
