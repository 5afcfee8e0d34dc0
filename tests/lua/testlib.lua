-- The helpers of the Lua tests: tables of cases run one by one, with the
-- failures collected and raised together at the end of each table.
local M = {}

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

function M.eq(got, want, what)
  if got ~= want then
    error((what or "value") .. ": expected " .. show(want) .. ", got " .. show(got), 2)
  end
end

function M.truthy(v, what)
  if not v then error((what or "value") .. ": expected a true value, got " .. show(v), 2) end
  return v
end

-- fn must fail; its message must contain `text` (plain), when given.
function M.fails(fn, text, what)
  local ok, msg = pcall(fn)
  if ok then error((what or "call") .. ": expected a failure", 2) end
  if text and not tostring(msg):find(text, 1, true) then
    error((what or "call") .. ": message " .. show(tostring(msg)) .. " lacks " .. show(text), 2)
  end
  return msg
end

-- Runs fn(case) for every case; a case's name (or number) labels it.
function M.cases(title, cases, fn)
  local failed = {}
  for i, c in ipairs(cases) do
    local ok, err = pcall(fn, c)
    if not ok then
      failed[#failed + 1] = ("  %s [%s]: %s"):format(title, tostring(c.name or i), tostring(err))
    end
  end
  assert(#cases > 0, title .. ": no cases")
  if #failed > 0 then
    error(("%d of %d cases failed:\n%s"):format(#failed, #cases, table.concat(failed, "\n")), 0)
  end
end

return M
