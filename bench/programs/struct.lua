-- The yardstick of qnl_GlobalScript_struct: a field of a table in a local,
-- updated in the same loop.
local st = {}
st.s = 0
local i = 0
repeat
  st.s = st.s + i
  i = i + 1
until not (i < 5000000)
error(st.s)
