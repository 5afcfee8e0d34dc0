local t = require("testlib")
local api = Vantel.Core.Z9API
local Sev = api.ErrorSeverity

local function warned(text)
  local e = api.Error.new()
  e:Set(Sev.E_WARN, text)
  return e
end

local function fatal()
  local e = warned("first")
  e:Set(Sev.E_FATAL, "second")
  return e
end

-- Every member on an empty, a warning and a fatal error.
t.cases("members", {
  { name = "empty", make = api.Error.new, test = false, sev = 0, sevText = "empty", count = 0,
    fmt = "", info = 0, warn = 0, err = 0, fat = 0 },
  { name = "warning", make = function() return warned("careful") end, test = true, sev = 2,
    sevText = "warning", count = 1, fmt = "careful\n", info = 0, warn = 1, err = 0, fat = 0 },
  { name = "info", make = function()
      local e = api.Error.new(); e:Set(Sev.E_INFO, "fyi"); return e end,
    test = false, sev = 1, sevText = "info", count = 1, fmt = "fyi\n", info = 1, warn = 0, err = 0,
    fat = 0 },
  { name = "fatal after warning", make = fatal, test = true, sev = 4, sevText = "error",
    count = 2, fmt = "second\nfirst\n", info = 0, warn = 0, err = 1, fat = 1 },
}, function(c)
  local e = c.make()
  t.eq(e:Test(), c.test, "Test")
  t.eq(e:GetSeverity(), c.sev, "GetSeverity")
  t.eq(e:FmtSeverity(), c.sevText, "FmtSeverity")
  t.eq(e:GetErrorCount(), c.count, "GetErrorCount")
  t.eq(e:Fmt(), c.fmt, "Fmt")
  t.eq(tostring(e), c.fmt, "tostring")
  t.eq(e:IsInfo(), c.info, "IsInfo")
  t.eq(e:IsWarning(), c.warn, "IsWarning")
  t.eq(e:IsError(), c.err, "IsError")
  t.eq(e:IsFatal(), c.fat, "IsFatal")
  t.eq(e:GetGeneric(), 0, "GetGeneric")
  t.eq(e:GetId(c.count), nil, "GetId past the end")
  t.eq(e:GetId(-1), nil, "GetId below 0")
  e:Snap()
  t.eq(e:Fmt(), c.fmt, "Fmt after Snap")
  e:Clear()
  t.eq(e:Test(), false, "Test after Clear")
  t.eq(e:GetErrorCount(), 0, "count after Clear")
  t.eq(e:Fmt(), "", "Fmt after Clear")
end)

-- The message code a Set makes, and a native code's bit fields.
t.cases("ErrorId", {
  { name = "warning", id = function() return warned("careful"):GetId(0) end, code = 0x20000000,
    fmt = "careful", sub = 0, sys = 0, gen = 0, args = 0, sev = 2, uniq = 0 },
  { name = "fatal second", id = function() return fatal():GetId(1) end, code = 0x40000000,
    fmt = "second", sub = 0, sys = 0, gen = 0, args = 0, sev = 4, uniq = 0 },
  { name = "new", id = api.ErrorId.new, code = 0, fmt = "", sub = 0, sys = 0, gen = 0, args = 0,
    sev = 0, uniq = 0 },
}, function(c)
  local id = c.id()
  collectgarbage()
  t.eq(id.code, c.code, "code")
  t.eq(id.fmt, c.fmt, "fmt")
  t.eq(id:SubCode(), c.sub, "SubCode")
  t.eq(id:SubSystem(), c.sys, "SubSystem")
  t.eq(id:Generic(), c.gen, "Generic")
  t.eq(id:ArgCount(), c.args, "ArgCount")
  t.eq(id:Severity(), c.sev, "Severity")
  t.eq(id:UniqueCode(), c.uniq, "UniqueCode")
end)

-- A native code: a failing Init fills an error with the connection message.
do
  local e = api.Error.new()
  do
    local c = api.ClientApi.new()
    c:SetPort("127.0.0.1:1")
    t.eq(c:Init(e), 1, "Init on a closed port")
    local id = e:GetId(0)
    t.truthy(id.code ~= 0, "native code")
    t.eq(id:SubCode(), id.code & 0x3ff, "SubCode bits")
    t.eq(id:SubSystem(), (id.code >> 10) & 0x3f, "SubSystem bits")
    t.eq(id:Generic(), (id.code >> 16) & 0xff, "Generic bits")
    t.eq(id:ArgCount(), (id.code >> 24) & 0xf, "ArgCount bits")
    t.eq(id:Severity(), (id.code >> 28) & 0xf, "Severity bits")
    t.eq(id:UniqueCode(), id.code & 0xffff, "UniqueCode bits")
    t.eq(e:CheckId(id), 1, "CheckId of its own code")
    t.eq(api.Error.new():CheckId(id), 0, "CheckId of an empty error")
    local other = warned("x")
    t.eq(other:CheckId(id), 0, "CheckId of another code")
    other:Set(Sev.E_FATAL, "y")
    t.eq(other:CheckIds(api.ErrorId.new()), 1, "CheckIds of a code 0 message")
    t.eq(e:CheckIds(api.ErrorId.new()), 0, "CheckIds without a match")
    c:Final()
  end
end

-- A view from GetId follows its slot; a clone is independent.
do
  local e = warned("one")
  local id = e:GetId(0)
  local copy = e:clone()
  e:Clear()
  t.eq(id.code, 0, "view after Clear")
  t.eq(id.fmt, "", "view text after Clear")
  t.eq(copy:Fmt(), "one\n", "clone after Clear")
  e:Set(Sev.E_FAILED, "two")
  t.eq(id.fmt, "two", "view after a later Set")
  t.eq(id:Severity(), 3, "view severity after a later Set")
  e = nil
  collectgarbage(); collectgarbage()
  t.eq(id.fmt, "two", "view after its Error's value went")
  local src = warned("kept")
  local c2 = src:clone()
  src = nil
  collectgarbage(); collectgarbage()
  t.eq(c2:Fmt(), "kept\n", "clone after its source was collected")
  c2:Set(Sev.E_FATAL, "more")
  t.eq(c2:GetErrorCount(), 2, "clone grows alone")
end

-- Set keeps its own text.
do
  local e = api.Error.new()
  e:Set(Sev.E_WARN, ("x"):rep(3) .. tostring(42))
  collectgarbage(); collectgarbage()
  t.eq(e:Fmt(), "xxx42\n", "text after the string went")
end

-- ErrorSeverity is read-only and has nothing to walk.
do
  t.eq(Sev.E_EMPTY, 0); t.eq(Sev.E_INFO, 1); t.eq(Sev.E_WARN, 2)
  t.eq(Sev.E_FAILED, 3); t.eq(Sev.E_FATAL, 4)
  t.fails(function() Sev.E_FAILED = 9 end, nil, "write")
  t.fails(function() Sev.NEW = 1 end, nil, "new field")
  t.eq(Sev.E_FAILED, 3, "after the write")
  t.eq(next(Sev), nil, "pairs finds nothing")
end

-- Misuse raises Lua errors and changes nothing.
t.cases("misuse", {
  { name = "dot call", fn = function(e) return e.Test() end, text = "stack index 1" },
  { name = "Set dot", fn = function(e) e.Set(2, "x") end, text = "no matching function" },
  { name = "Set no text", fn = function(e) e:Set(2) end, text = "no matching function" },
  { name = "Set extra", fn = function(e) e:Set(2, "x", 3) end, text = "no matching function" },
  { name = "Set wrong kinds", fn = function(e) e:Set("2", "x") end, text = "no matching function" },
  { name = "Set number text", fn = function(e) e:Set(2, 5) end, text = "no matching function" },
  { name = "Set severity 5", fn = function(e) e:Set(5, "x") end, text = "not 0 to 4" },
  { name = "Set severity -1", fn = function(e) e:Set(-1, "x") end, text = "not 0 to 4" },
  { name = "GetId string", fn = function(e) return e:GetId("0") end, text = "stack index 2" },
  { name = "CheckId not an id", fn = function(e) return e:CheckId(e) end, text = "ErrorId" },
  { name = "Dump no text", fn = function(e) e:Dump() end, text = "stack index 2" },
  { name = "ErrorId method dot", fn = function() return api.ErrorId.new().SubCode() end,
    text = "stack index 1" },
}, function(c)
  local e = api.Error.new()
  t.fails(function() c.fn(e) end, c.text)
  t.eq(e:GetErrorCount(), 0, "unchanged")
  t.eq(e:GetSeverity(), 0, "severity unchanged")
end)
