-- Allocation-heavy: tables and strings built and dropped, so that the
-- allocator (and the host's accounting in it) does most of the work.
local scale = tonumber(os.getenv("LUA_BENCH_SCALE") or "1")
local total = 0
for round = 1, scale do
  local rows = {}
  for i = 1, 200000 do
    rows[i] = { id = i, name = "row" .. i, tags = { i % 3, i % 5 } }
  end
  for i = 1, #rows, 2 do rows[i] = nil end
  local parts = {}
  for i = 2, 200000, 2 do parts[#parts + 1] = rows[i].name end
  total = total + #table.concat(parts, ",")
end
print(total)
