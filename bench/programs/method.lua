-- The yardstick of qnl_GlobalScript_method: a function stored in a table
-- and called through it with the table as self, ten million times.
local st = {}
function st.f(self, a, b) return a + b end
local s = 0
local i = 0
repeat
  s = st:f(s, i)
  i = i + 1
until not (i < 10000000)
error(s)
