local t = require("testlib")
local Map = Z9.Map

local function map(lines)
  local m = Map.new()
  for _, l in ipairs(lines) do
    if type(l) == "table" then m:insert(l[1], l[2]) else m:insert(l) end
  end
  return m
end

local function joined(list) return table.concat(list, "|") end

-- Lines in, what lhs, rhs and to_a read back.
t.cases("insert and list", {
  { name = "one text", lines = { "//depot/main/... //ws/main/..." },
    lhs = "//depot/main/...", rhs = "//ws/main/...", to_a = "//depot/main/... //ws/main/..." },
  { name = "one path maps to itself", lines = { "//depot/a/...", "-//depot/a/secret/..." },
    lhs = "//depot/a/...|-//depot/a/secret/...", rhs = "//depot/a/...|//depot/a/secret/...",
    to_a = "//depot/a/... //depot/a/...|-//depot/a/secret/... //depot/a/secret/..." },
  { name = "overlay marker", lines = { "//a/... //b/...", "+//c/... //b/..." },
    lhs = "//a/...|+//c/...", to_a = "//a/... //b/...|+//c/... //b/..." },
  { name = "one-to-many marker", lines = { "&//a/... //b/..." }, lhs = "&//a/...",
    to_a = "&//a/... //b/..." },
  { name = "quoted sides keep their blanks", lines = { '"//d/my dir/..." "//w/your dir/..."' },
    lhs = '"//d/my dir/..."', rhs = '"//w/your dir/..."',
    to_a = '"//d/my dir/..." "//w/your dir/..."' },
  { name = "quote around marker and side", lines = { '"+//d/a b/..." //w/x/...' },
    lhs = '"+//d/a b/..."', rhs = "//w/x/...", to_a = '"+//d/a b/..." "//w/x/..."' },
  { name = "blanks outside quotes after the split are dropped", lines = { "//a/...   //b/... " },
    to_a = "//a/... //b/..." },
  { name = "tabs are part of a side", lines = { "//a/\t... //b/..." }, lhs = "//a/\t..." },
  { name = "two texts", lines = { { "//a/...", "//b/..." } }, to_a = "//a/... //b/..." },
  -- An exclude shadowing nothing is dropped by the map, so it follows an include.
  { name = "two texts, leading blank and marker",
    lines = { "//a/... //b/...", { " -//a/x/...", "//b/x/..." } },
    lhs = "//a/...|-//a/x/...", rhs = "//b/...|//b/x/..." },
  { name = "two texts, marker on the right", lines = { { "//a/...", "+//b/..." } },
    lhs = "+//a/...", rhs = "//b/..." },
  { name = "two texts, last marker wins", lines = { { "-//a/...", "&//b/..." } },
    lhs = "&//a/..." },
  { name = "two texts, blank after marker is taken", lines = { { "+ //a/...", "//b/..." } },
    lhs = '"+ //a/..."' },
  { name = "two texts, second marker is a character", lines = { { "++//a/...", "//b/..." } },
    lhs = "++//a/..." },
  { name = "two texts, quoted blanks", lines = { { '"//a b/..."', ' "//c d/..."' } },
    to_a = '"//a b/..." "//c d/..."' },
  { name = "two texts, trailing blanks stay", lines = { { "//a/...", "//b/x " } },
    rhs = '"//b/x "' },
}, function(c)
  local m = map(c.lines)
  if c.lhs then t.eq(joined(m:lhs()), c.lhs, "lhs") end
  if c.rhs then t.eq(joined(m:rhs()), c.rhs, "rhs") end
  if c.to_a then t.eq(joined(m:to_a()), c.to_a, "to_a") end
  t.eq(m:count(), #m:to_a(), "count")
end)

-- Paths through one view.
do
  local m = map({ "//depot/main/... //ws/main/...", "-//depot/main/secret/...",
    "//depot/rel/... //ws/rel/..." })
  t.cases("translate", {
    { path = "//depot/main/a.c", want = "//ws/main/a.c" },
    { path = "//ws/main/a.c", forward = false, want = "//depot/main/a.c" },
    { path = "//depot/main/a.c", forward = true, want = "//ws/main/a.c" },
    { path = "//other/x", want = nil },
    { path = "//depot/main/secret/key", want = nil },
    { path = "//ws/main/a.c", want = nil },
    { path = "//ws/rel/b", forward = false, want = "//depot/rel/b" },
  }, function(c)
    local got
    if c.forward == nil then got = m:translate(c.path) else got = m:translate(c.path, c.forward) end
    t.eq(got, c.want, c.path)
  end)
  t.cases("includes", {
    { path = "//depot/main/a.c", want = true },
    { path = "//ws/rel/x", want = true },
    { path = "//depot/main/secret/k", want = false },
    { path = "//nowhere/x", want = false },
  }, function(c) t.eq(m:includes(c.path), c.want, c.path) end)
end

-- Reverse, copy, join.
do
  local m = map({ "//a/... //b/...", "-//a/x/... //b/x/..." })
  m:reverse()
  t.eq(joined(m:to_a()), "//b/... //a/...|-//b/x/... //a/x/...", "reversed")
  t.eq(m:count(), 2, "count kept")
  t.eq(m:translate("//b/f"), "//a/f", "reversed translate")

  local orig = map({ "//d/... //w/..." })
  local copy = Map.new(orig)
  copy:clear()
  t.eq(orig:count(), 1, "the original keeps its line")
  t.eq(copy:isempty(), true, "the copy is cleared")
  orig:clear()
  local again = map({ "//d/... //w/..." })
  local copy2 = Map.new(again)
  again:insert("//e/... //v/...")
  t.eq(copy2:count(), 1, "a later insert leaves the copy")

  local depotToWs = map({ "//depot/main/... //ws/main/..." })
  local wsToDisk = map({ "//ws/... /home/u/ws/..." })
  local before = joined(depotToWs:to_a()) .. joined(wsToDisk:to_a())
  local forms = {
    { name = "method", fn = function() return depotToWs:join(wsToDisk) end },
    { name = "function", fn = function() return Map.join(depotToWs, wsToDisk) end },
    { name = "three arguments", fn = function() return Map.new():join(depotToWs, wsToDisk) end },
  }
  t.cases("join", forms, function(c)
    local j = c.fn()
    t.eq(j:translate("//depot/main/x/y.c"), "/home/u/ws/main/x/y.c", "joined translate")
    t.eq(j:translate("/home/u/ws/main/z", false), "//depot/main/z", "joined back")
    t.eq(joined(depotToWs:to_a()) .. joined(wsToDisk:to_a()), before, "inputs unchanged")
  end)
end

-- An empty map.
do
  local m = Map.new()
  t.eq(m:count(), 0, "count"); t.eq(m:isempty(), true, "isempty")
  t.eq(#m:lhs() + #m:rhs() + #m:to_a(), 0, "empty lists")
  t.eq(m:translate("//a/b"), nil, "translate"); t.eq(m:includes("//a/b"), false, "includes")
  m:insert("//a/... //b/...")
  t.eq(m:isempty(), false, "not empty after insert")
  local list = m:lhs()
  list[1] = "changed"
  t.eq(m:lhs()[1], "//a/...", "a list is a copy")
end

t.cases("misuse", {
  { name = "translate without a path", fn = function(m) m:translate() end },
  { name = "insert three texts", fn = function(m) m:insert("a", "b", "c") end },
  { name = "insert a number", fn = function(m) m:insert(1) end },
  { name = "translate a number", fn = function(m) m:translate(7) end },
  { name = "translate with a string direction", fn = function(m) m:translate("//a/x", "no") end },
  { name = "join one map", fn = function(m) Map.join(m) end },
  { name = "join a table", fn = function(m) m:join({}) end },
  { name = "new with two maps", fn = function(m) Map.new(m, m) end },
  { name = "new with a table", fn = function() Map.new({}) end },
}, function(c)
  local m = map({ "//a/... //b/..." })
  t.fails(function() c.fn(m) end,
    "sol: no matching function call takes this number of arguments and the specified types")
  t.eq(joined(m:to_a()), "//a/... //b/...", "unchanged")
end)
