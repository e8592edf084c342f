-- The yardstick of qnl_RoomCreation_pushbltn: a field of a table read into
-- a running sum.
local t = {x = 3}
local s, i = 0, 0
repeat
  s = s + t.x
  i = i + 1
until not (i < 15000000)
error(s)
