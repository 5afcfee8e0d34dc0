local t = require("testlib")
local api = Vantel.Core.Z9API
local op = testbind.fileop
local api1 = testbind.api == 1

-- The arguments a function received, without the object and the Error.
local function recorder(fs, seen)
  return function(...)
    local args = table.pack(...)
    local first = 1
    if not api1 then
      -- The object's own value, seen through its data table.
      t.eq(args[1].data, fs.data, "the object first")
      first = 2
    end
    t.eq(getmetatable(args[args.n]).__name, "Error", "the Error last")
    seen.args = { table.unpack(args, first, args.n - 1) }
    seen.err = args[args.n]
    return table.unpack(seen.ret or {})
  end
end

-- A new object does nothing and answers 0 where no function is set.
t.cases("unset slots", {
  { op = "Open", arg = 1 }, { op = "Write", arg = "abc" }, { op = "Read", arg = 4 },
  { op = "ReadLine" }, { op = "Close" }, { op = "Truncate" }, { op = "Truncate1", arg = 3 },
  { op = "Unlink" }, { op = "Rename" }, { op = "Chmod", arg = 1 }, { op = "ChmodTime" },
  { op = "Stat" }, { op = "StatModTime" }, { op = "StatAccessTime" },
}, function(c)
  local fs = api.FileSys.new(1)
  local res, out, err = op(fs, c.op, c.arg)
  t.eq(res, 0, "result")
  t.eq(err, "", "error")
  t.eq(fs[c.op == "StatModTime" and "StatModeTime" or c.op] , nil, "slot reads nil")
end)

-- Construction: type, data, path.
t.cases("new", {
  { name = "text", args = { 1 }, type = 1 },
  { name = "binary", args = { 2 }, type = 2 },
  { name = "table", args = { 2, { k = "v" } }, type = 2, data = "v" },
  { name = "float type", args = { 2.0 }, type = 2 },
  { name = "three args", args = { 1, {}, 3 }, type = 1 },
  { name = "no type", args = {}, fails = "stack index 1" },
  { name = "string type", args = { "2" }, fails = "stack index 1" },
  { name = "data not a table", args = { 1, "x" }, fails = "stack index 2" },
}, function(c)
  if c.fails then
    t.fails(function() api.FileSys.new(table.unpack(c.args)) end, c.fails)
    return
  end
  local fs = api.FileSys.new(table.unpack(c.args))
  t.eq(op(fs, "Type"), c.type, "type")
  if c.data then t.eq(fs.data.k, c.data, "data") else t.eq(fs.data, nil, "no data") end
  t.eq(fs:Path(), "", "path before Set")
  op(fs, "SetPath", "/tmp/some/file")
  t.eq(fs:Path(), "/tmp/some/file", "path after Set")
  fs.data = { n = 1 }
  t.eq(fs.data.n, 1, "data assigned")
  t.fails(function() fs.data = 5 end, "table")
end)

-- Each operation's arguments, with and without the object first.
t.cases("arguments", {
  { op = "Open", slot = "Open", arg = 2, want = { 2 } },
  { op = "Write", slot = "Write", arg = "a\0b\0", want = { "a\0b\0", 4 } },
  { op = "Close", slot = "Close", want = {} },
  { op = "Truncate", slot = "Truncate", want = {} },
  { op = "Truncate1", slot = "Truncate1", arg = 77, want = { 77 } },
  { op = "Unlink", slot = "Unlink", want = {} },
  { op = "Chmod", slot = "Chmod", arg = 4, want = { 4 } },
  { op = "ChmodTime", slot = "ChmodTime", want = {} },
  { op = "Read", slot = "Read", arg = 9, want = { 9 }, ret = { "", 0 } },
  { op = "ReadLine", slot = "ReadLine", want = {}, ret = { 0, "" } },
}, function(c)
  local fs = api.FileSys.new(1, {})
  local seen = { ret = c.ret }
  fs[c.slot] = recorder(fs, seen)
  t.eq(type(fs[c.slot]), "function", "slot reads back")
  local _, _, err = op(fs, c.op, c.arg)
  t.eq(err, "", "no error")
  t.eq(#seen.args, #c.want, "argument count")
  for i, v in ipairs(c.want) do t.eq(seen.args[i], v, "argument " .. i) end
  fs[c.slot] = nil
  t.eq(fs[c.slot], nil, "slot emptied")
end)

-- Rename's target is a bare handle, nil for none.
do
  local fs = api.FileSys.new(1, {})
  local seen = {}
  fs.Rename = recorder(fs, seen)
  op(fs, "Rename", true)
  t.eq(type(seen.args[1]), "userdata", "target handle")
  op(fs, "Rename")
  t.eq(seen.args[1], nil, "no target")
end

-- Read and ReadLine results.
local function self_args(...)
  local a = table.pack(...)
  return api1 and a or { table.unpack(a, 2, a.n) }
end
t.cases("results", {
  { name = "read all", slot = "Read", op = "Read", len = 5, ret = { "hello", 5 }, res = 5, out = "hello" },
  { name = "read part", slot = "Read", op = "Read", len = 5, ret = { "hello", 2 }, res = 2, out = "he" },
  { name = "read NULs", slot = "Read", op = "Read", len = 4, ret = { "\0a\0", 3 }, res = 3, out = "\0a\0" },
  { name = "count over len", slot = "Read", op = "Read", len = 3, ret = { "hello", 5 }, res = 0, out = "" },
  { name = "negative count", slot = "Read", op = "Read", len = 3, ret = { "hello", -1 }, res = 0, out = "" },
  { name = "count over data", slot = "Read", op = "Read", len = 9, ret = { "hi", 5 }, res = 0, out = "" },
  { name = "count as text", slot = "Read", op = "Read", len = 9, ret = { "hi", "2" }, res = 0,
    err = "stack index" },
  { name = "data as number", slot = "Read", op = "Read", len = 9, ret = { 5, 1 }, res = 0,
    err = "stack index" },
  { name = "line", slot = "ReadLine", op = "ReadLine", ret = { 1, "a line" }, res = 1, out = "a line" },
  { name = "line end", slot = "ReadLine", op = "ReadLine", ret = { 0, "" }, res = 0, out = "" },
  { name = "line as number", slot = "ReadLine", op = "ReadLine", ret = { 1, 7 }, res = 0,
    out = "untouched", err = "FileSysLua::ReadLine: stack index" },
}, function(c)
  local fs = api.FileSys.new(1)
  fs[c.slot] = function(...) return table.unpack(c.ret) end
  local res, out, err = op(fs, c.op, c.len)
  t.eq(res, c.res, "result")
  if c.out then t.eq(out, c.out, "data") end
  if c.err then t.truthy(err:find(c.err, 1, true), "error " .. err) else t.eq(err, "", "error") end
end)

-- Failures land in the caller's Error and keep the results from being read.
t.cases("errors", {
  { name = "raised text", fn = function() error("broken", 0) end, op = "Close",
    err = "FileSysLua::close: broken" },
  { name = "raised in Open", fn = function() error("no") end, op = "Open", err = "FileSysLua::Open:" },
  { name = "set on the Error", fn = function(...)
      local a = table.pack(...); a[a.n]:Set(3, "script says no") end,
    op = "Write", arg = "x", err = "script says no" },
  { name = "Error set, result ignored", fn = function(...)
      local a = table.pack(...); a[a.n]:Set(3, "nope"); return "data", 4 end,
    op = "Read", arg = 4, err = "nope", res = 0 },
  { name = "info not merged", fn = function(...)
      local a = table.pack(...); a[a.n]:Set(1, "fyi") end, op = "Unlink", err = "" },
  { name = "table raised", fn = function() error({}) end, op = "Truncate",
    err = "FileSysLua::Truncate: stack index" },
  { name = "Truncate1 raised", fn = function() error("t1", 0) end, op = "Truncate1", arg = 1,
    err = "FileSysLua::Truncate1: t1", slot = "Truncate1" },
}, function(c)
  local fs = api.FileSys.new(1)
  fs[c.slot or c.op] = c.fn
  local res, _, err = op(fs, c.op, c.arg)
  if c.err == "" then t.eq(err, "", "error") else t.truthy(err:find(c.err, 1, true), "error " .. err) end
  if c.err ~= "" then t.truthy(err:find("runtime error", 1, true) or c.name:find("Error"), "kind") end
  if c.res then t.eq(res, c.res, "result") end
end)

-- Stat and StatModTime: the object alone, integers only, 0 on failure.
t.cases("Stat", {
  { name = "integer", ret = 5, res = 5 },
  { name = "integral float", ret = 6.0, res = 6 },
  { name = "fraction", ret = 6.5, res = 0 },
  { name = "string", ret = "5", res = 0 },
  { name = "nil", ret = nil, res = 0 },
  { name = "raises", raise = true, res = 0 },
}, function(c)
  local fs = api.FileSys.new(1, {})
  local got
  local fn = function(...)
    got = table.pack(...)
    if c.raise then error("stat failed") end
    return c.ret
  end
  fs.Stat = fn
  fs.StatModeTime = fn
  for _, name in ipairs({ "Stat", "StatModTime" }) do
    got = nil
    local res, _, err = op(fs, name)
    t.eq(res, c.res, name)
    t.eq(err, "", name .. " reports nothing")
    t.eq(got.n, 1, name .. " argument count")
    t.eq(got[1].data, fs.data, name .. " receives the object")
  end
end)

-- FileOpenMode is read-only.
do
  local m = api.FileOpenMode
  t.eq(m.FOM_READ, 0); t.eq(m.FOM_WRITE, 1); t.eq(m.FOM_RW, 2); t.eq(m.FOM_UWRITE, 3)
  t.fails(function() m.FOM_READ = 5 end, "sol: cannot modify the elements of an enumeration table")
  t.eq(m.FOM_READ, 0, "after the write")
end

-- A self reference kept past the object's end raises instead of reaching it.
if not api1 then
  local kept
  do
    local fs = api.FileSys.new(1, {})
    fs.Close = function(self) kept = self end
    op(fs, "Close")
    t.eq(kept.data, fs.data, "the same object")
  end
  collectgarbage(); collectgarbage()
  t.fails(function() return kept:Path() end, "stack index 1")
end

-- Misuse of members.
t.cases("misuse", {
  { name = "Path dot", fn = function(fs) return fs.Path() end },
  { name = "slot not a function", fn = function(fs) fs.Open = 5 end },
  { name = "unknown member", fn = function(fs) fs.Nothing = 1 end },
}, function(c)
  t.fails(function() c.fn(api.FileSys.new(1)) end)
end)
