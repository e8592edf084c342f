-- The yardstick of qnl_GlobalScript_concat: a string grown one character at
-- a time to 100,000.
local s = ""
local i = 0
repeat
  s = s .. "x"
  i = i + 1
until not (i < 100000)
error(#s)
