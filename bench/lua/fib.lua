-- Recursive Fibonacci: fib(32) by its doubly recursive definition, about
-- seven million calls of a function with one parameter. Prints 2178309.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
print(fib(32))
