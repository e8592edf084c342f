-- The yardstick of qnl_GlobalScript_calls: a two-argument function called
-- ten million times.
local function add2(a, b) return a + b end
local s = 0
local i = 0
repeat
  s = add2(s, i)
  i = i + 1
until not (i < 10000000)
error(s)
