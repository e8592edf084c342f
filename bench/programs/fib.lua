-- The yardstick of qnl_Script_fib: the same recursion, the result raised.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
error(fib(30))
