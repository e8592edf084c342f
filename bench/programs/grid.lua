-- The yardstick of qnl_GlobalScript_grid: 1,000 rows of 1,000 cells, row i
-- filled with i (by a loop, where array_create fills its array itself),
-- then every cell read and summed, ten times over.
local a = {}
for i = 0, 999 do
  local row = {}
  for j = 0, 999 do row[j] = i end
  a[i] = row
end
local s = 0
local p = 0
repeat
  local i = 0
  repeat
    local j = 0
    repeat
      s = s + a[i][j]
      j = j + 1
    until not (j < 1000)
    i = i + 1
  until not (i < 1000)
  p = p + 1
until not (p < 10)
error(s)
