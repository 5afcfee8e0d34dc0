local t = require("testlib")
local api = Vantel.Core.Z9API
local call = testbind.uicall
local api1 = testbind.api == 1

-- A function recording its arguments (the object checked and dropped).
local function recorder(ui, seen, ...)
  local ret = table.pack(...)
  return function(...)
    local a = table.pack(...)
    local first = 1
    if not api1 then
      t.eq(a[1].data, ui.data, "the object first")
      first = 2
    end
    seen.args = table.pack(table.unpack(a, first, a.n))
    return table.unpack(ret, 1, ret.n)
  end
end

local function newUi()
  local ui = api.ClientUser.new()
  ui.data = {}
  return ui
end

-- Defaults: a new object has no functions and keeps the ClientUser's.
do
  local ui = api.ClientUser.new()
  for _, m in ipairs({ "OutputError", "HandleError", "Message", "InputData", "OutputInfo",
      "OutputText", "OutputBinary", "OutputStat", "Prompt", "File", "Edit" }) do
    t.eq(ui[m], nil, m .. " unset")
  end
  t.eq(ui.data, nil, "data unset")
  local out, err = call(ui, "File", 2)
  t.eq(out, "native 2", "default File is a plain file of the type")
  t.truthy(err ~= "", "plain file under a missing directory fails")
  t.eq(call(ui, "IsAlive"), "1", "IsAlive")
  t.eq(call(ui, "TransferIsSerial"), "yes", "new installs the serial transfer")
  t.fails(function() api.ClientUser.new(1) end,
    "sol: no matching function call takes this number of arguments and the specified types")
  t.fails(function() api.ClientUser:new() end, "sol: no matching function call")
end

-- The arguments each callback receives.
t.cases("arguments", {
  { op = "OutputError", args = { "oops" }, want = { "oops" } },
  { op = "OutputError", name = "null text", args = { nil }, want = { nil }, n = 1 },
  { op = "OutputInfo", args = { "0", "an info line" }, want = { "0", "an info line" } },
  { op = "OutputInfo", name = "level 2", args = { "2", "deeper" }, want = { "2", "deeper" } },
  { op = "OutputText", args = { "text\n" }, want = { "text\n", 5 } },
  { op = "OutputBinary", args = { "a\0b\0c" }, want = { "a\0b\0c", 5 } },
  { op = "OutputBinary", name = "null data", args = { nil }, want = { nil, 0 }, n = 2 },
  { op = "Edit", args = { "/tmp/edit-me" }, want = { "/tmp/edit-me" }, err = true },
  { op = "ErrorPause", slot = "ErrorPause", args = { "pause" }, skip = true },
}, function(c)
  if c.skip then
    -- ErrorPause has no Lua member: only native code sets it.
    t.fails(function() api.ClientUser.new().ErrorPause = print end, "no member")
    return
  end
  local ui = newUi()
  local seen = {}
  ui[c.op] = recorder(ui, seen)
  local _, err = call(ui, c.op, table.unpack(c.args, 1, 2))
  t.eq(err, "", "no error")
  local n = c.n or #c.want
  t.eq(seen.args.n, n + (c.err and 1 or 0), "argument count")
  for i = 1, n do t.eq(seen.args[i], c.want[i], "argument " .. i) end
  if c.err then t.eq(getmetatable(seen.args[n + 1]).__name, "Error", "the Error last") end
end)

-- HandleError and Message get a snapped copy that Lua owns.
t.cases("errors passed", { { op = "HandleError" }, { op = "Message" } }, function(c)
  local ui = newUi()
  local kept
  ui[c.op] = function(...) local a = table.pack(...); kept = a[a.n] end
  call(ui, c.op, "a failure")
  collectgarbage()
  t.eq(kept:Fmt(), "a failure\n", "text after the native error was cleared")
  t.eq(kept:GetSeverity(), 3, "severity")
end)

-- OutputStat: a sorted view without the three engine variables.
do
  local ui = newUi()
  local got
  ui.OutputStat = function(...) local a = table.pack(...); got = a[a.n] end
  call(ui, "OutputStat", { "func", "client-FstatInfo", "specFormatted", "1", "altArg", "x",
    "zeta", "z", "depotFile", "//d/f", "function", "kept", "altArgs", "also", "dup", "1",
    "dup", "2" })
  local keys = {}
  for k, v in pairs(got) do keys[#keys + 1] = k .. "=" .. v end
  t.eq(table.concat(keys, ","), "altArgs=also,depotFile=//d/f,dup=2,function=kept,zeta=z", "pairs")
  t.eq(#got, 5, "length")
  t.eq(got.func, nil, "func filtered")
  t.eq(type(got), "userdata", "a view")
  got.extra = "e"
  t.eq(got.extra, "e", "assignable")
  collectgarbage()
  t.eq(got.zeta, "z", "kept past the call")
end

-- InputData and Prompt: results, errors set by the script, wrong kinds.
t.cases("answers", {
  { name = "input", op = "InputData", ret = { "typed" }, out = "typed", err = "" },
  { name = "input error set", op = "InputData", set = true, ret = { "ignored" }, out = "before",
    err = "refused" },
  { name = "input number", op = "InputData", ret = { 5 }, out = "before",
    err = "ClientUserLua::InputData: stack index" },
  { name = "input raises", op = "InputData", raise = "no input", out = "before",
    err = "ClientUserLua::InputData: no input" },
  { name = "input raises table", op = "InputData", raise = {}, out = "before",
    err = "ClientUserLua::InputData: stack index" },
  { name = "prompt", op = "Prompt", args = { "Password:", "old", 1 }, ret = { "secret" },
    out = "secret", err = "", want = { "Password:\n", "old", 1 } },
  { name = "prompt empty", op = "Prompt", args = { "Q?", "old", 0 }, ret = { "" }, out = "",
    err = "" },
  { name = "prompt nil", op = "Prompt", args = { "Q?", "old", 0 }, ret = { nil }, out = "old",
    err = "ClientUserLua::Prompt: stack index" },
  { name = "prompt error set", op = "Prompt", args = { "Q?", "old", 0 }, set = true,
    ret = { "x" }, out = "old", err = "refused" },
}, function(c)
  local ui = newUi()
  local seen
  ui[c.op] = function(...)
    local a = table.pack(...)
    seen = { table.unpack(a, api1 and 1 or 2, a.n) }
    if c.set then a[a.n]:Set(3, "refused") end
    if c.raise then error(c.raise, 0) end
    return table.unpack(c.ret or {}, 1, 1)
  end
  local out, err = call(ui, c.op, table.unpack(c.args or {}))
  t.eq(out, c.out, "result")
  if c.err == "" then t.eq(err, "", "error") else t.truthy(err:find(c.err, 1, true), err) end
  if c.want then
    t.eq(seen[1]:Fmt(), c.want[1], "message")
    t.eq(seen[2], c.want[2], "current response")
    t.eq(seen[3], c.want[3], "noEcho")
  end
end)

-- Failures without an Error go nowhere, and the callback returns.
t.cases("dropped failures", {
  { op = "OutputInfo", args = { "0", "x" } }, { op = "OutputText", args = { "x" } },
  { op = "HandleError", args = { "x" } }, { op = "Message", args = { "x" } },
  { op = "OutputError", args = { "x" } }, { op = "OutputStat", args = { {} } },
}, function(c)
  for _, v in ipairs({ "text", {} }) do
    local ui = newUi()
    ui[c.op] = function() error(v) end
    local _, err = call(ui, c.op, table.unpack(c.args))
    t.eq(err, "", "nothing reported")
  end
end)

-- File: the returned Lua FileSys passes to the engine.
do
  local ui = newUi()
  local written = {}
  local fs = api.FileSys.new(1)
  fs.Write = function(...) local a = table.pack(...); written[#written + 1] = a[a.n - 2] end
  local gotType
  ui.File = function(...) local a = table.pack(...); gotType = a[a.n]; return fs end
  local out, err = call(ui, "File", 1)
  t.eq(out, "lua 1", "the script's object")
  t.eq(err, "", "no error")
  t.eq(gotType, 1, "type argument")
  t.eq(written[1], "payload", "written through the script")
  t.fails(function() return fs:Path() end, "stack index 1", "the value holds nothing now")
  -- Handing the same value again, or something else, gives a file that fails.
  for _, bad in ipairs({ function() return fs end, function() return 5 end,
      function() error("no file", 0) end, function() error({}) end,
      function(...) return table.pack(...)[1] end }) do
    ui.File = bad
    local out2, err2 = call(ui, "File", 2)
    t.eq(out2, "native 2", "stand-in file")
    t.truthy(err2:find("ClientUserLua::File", 1, true), "its operations fail: " .. err2)
  end
end

-- A self reference kept past the object's end raises.
if not api1 then
  local kept
  do
    local ui = api.ClientUser.new()
    ui.OutputInfo = function(self) kept = self end
    call(ui, "OutputInfo", "0", "x")
  end
  collectgarbage(); collectgarbage()
  t.fails(function() kept.OutputInfo = nil end, "stack index 1")
end

-- The serial transfer against a closed port: 1 after one HandleError.
do
  local ui = newUi()
  local handled = {}
  ui.HandleError = function(...) local a = table.pack(...); handled[#handled + 1] = a[a.n]:Fmt() end
  local out = call(ui, "Transfer", "127.0.0.1:1")
  t.eq(out, "1", "result")
  t.eq(#handled, 1, "one HandleError")
  t.truthy(handled[1]:find("onnect", 1, true), "the connection error: " .. handled[1])
end
