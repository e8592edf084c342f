-- The yardstick of qnl_RoomCreation_builtin: a field of a table counted up.
local t = {x = 0}
repeat
  t.x = t.x + 1
until not (t.x < 15000000)
error(t.x)
