-- The yardstick of qnl_GlobalScript_struct_x_mirror: the same loop with the
-- field read on the right of the sum.
local st = {}
st.x = 0
local i = 0
repeat
  st.x = i + st.x
  i = i + 1
until not (i < 5000000)
error(st.x)
