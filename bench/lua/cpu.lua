-- CPU-bound: integer and floating arithmetic, calls and string work, with
-- little allocation.
local scale = tonumber(os.getenv("LUA_BENCH_SCALE") or "1")
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local acc = 0
for round = 1, scale do
  acc = acc + fib(25)
  local x = 0.0
  for i = 1, 2000000 do x = x + (i % 7) * 0.5 end
  acc = acc + math.floor(x)
end
print(acc)
