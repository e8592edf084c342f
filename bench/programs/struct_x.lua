-- The yardstick of qnl_GlobalScript_struct_x: a field x of a table in a
-- local, updated in the same loop.
local st = {}
st.x = 0
local i = 0
repeat
  st.x = st.x + i
  i = i + 1
until not (i < 5000000)
error(st.x)
