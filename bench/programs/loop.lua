-- The yardstick of qnl_GlobalScript_loop.
local s, i = 0, 0
repeat
  s = s + i
  i = i + 1
until not (i < 50000000)
error(s)
