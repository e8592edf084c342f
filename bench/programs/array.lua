-- The yardstick of qnl_GlobalScript_array: a table made with 2,000,000
-- slots of 0 (as array_create makes it), filled at the indices from 0, then summed.
local a = {}
for k = 0, 1999999 do a[k] = 0 end
local i = 0
repeat
  a[i] = i
  i = i + 1
until not (i < 2000000)
local s = 0
i = 0
repeat
  s = s + a[i]
  i = i + 1
until not (i < 2000000)
error(s)
