-- The yardstick of qnl_GlobalScript_members: the same loop over the fields
-- of a table.
local t = {}
t.s, t.i = 0, 0
repeat
  t.s = t.s + t.i
  t.i = t.i + 1
until not (t.i < 5000000)
error(t.s)
