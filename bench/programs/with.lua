-- The yardstick of qnl_RoomCreation_with: a thousand tables, visited ten
-- thousand times, a count kept outside.
local objects = {}
for k = 1, 1000 do objects[k] = {} end
local n = 0
for r = 1, 10000 do
  for _, o in ipairs(objects) do n = n + 1 end
end
error(n)
