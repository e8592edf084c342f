-- The yardstick of qnl_GlobalScript_globals: the same loop over globals.
s, i = 0, 0
repeat
  s = s + i
  i = i + 1
until not (i < 5000000)
error(s)
