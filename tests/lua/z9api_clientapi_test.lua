local t = require("testlib")
local api = Vantel.Core.Z9API
local cjson = require("cjson")
local api1 = testbind.api == 1

local helpers = package.path:match("^([^;]*)/%?%.lua;")
local peerPy = helpers .. "/../peers/z9peer.py"

-- A port string that makes the client start the stand-in server itself.
local function peer(script)
  local s, l = os.tmpname(), os.tmpname()
  local f = assert(io.open(s, "w"))
  f:write(cjson.encode(script))
  f:close()
  return "rsh:/usr/bin/python3 " .. peerPy .. " --mode rsh --script " .. s .. " --log " .. l, l, s
end

local function log(path)
  local out = {}
  for line in io.lines(path) do out[#out + 1] = cjson.decode(line) end
  return out
end

-- A ClientUser recording every callback.
local function recordingUi()
  local ui = api.ClientUser.new()
  ui.data = { calls = {} }
  local function rec(name)
    return function(...)
      local a = table.pack(...)
      local args = { table.unpack(a, api1 and 1 or 2, a.n) }
      local calls = api1 and ui.data.calls or a[1].data.calls
      calls[#calls + 1] = { name = name, args = args }
    end
  end
  for _, m in ipairs({ "OutputError", "HandleError", "Message", "OutputInfo", "OutputText",
      "OutputBinary", "OutputStat" }) do
    ui[m] = rec(m)
  end
  return ui
end

-- Members without a server.
do
  local c = api.ClientApi.new()
  t.eq(c:Null(), "", "Null")
  c:SetPort("127.0.0.1:1")
  t.eq(c:GetPort(), "127.0.0.1:1", "GetPort")
  c:SetUser("someone")
  t.eq(c:GetUser(), "someone", "GetUser")
  t.eq(type(c:IsUnicode()), "number", "IsUnicode")
  c:SetProtocol("tag")
  c:SetProtocol("tag", "")
  c:SetTrans(0, 0, 0, 0)
  local e = api.Error.new()
  t.eq(c:Init(e), 1, "Init on a closed port")
  t.eq(e:Test(), true, "connection error")
  local connect = false
  for i = 0, e:GetErrorCount() - 1 do
    local id = e:GetId(i)
    connect = connect or (id:UniqueCode() == 0x2001 and id.fmt:find("^Connect to server failed") ~= nil)
  end
  t.truthy(connect, "the connect message: " .. e:Fmt())
  c:Final()
end

t.cases("misuse", {
  { name = "new with an argument", fn = function() api.ClientApi.new(1) end,
    text = "sol: no matching function call takes this number of arguments and the specified types" },
  { name = "new with a colon", fn = function() api.ClientApi:new() end, text = "no matching" },
  { name = "dot call", fn = function(c) c.GetPort() end, text = "stack index 1" },
  { name = "number as text", fn = function(c) c:SetPort(1666) end, text = "stack index 2" },
  { name = "SetProtocol number", fn = function(c) c:SetProtocol("tag", 1) end,
    text = "no matching function" },
  { name = "SetProtocol three", fn = function(c) c:SetProtocol("a", "b", "c") end,
    text = "no matching function" },
  { name = "Run nil ui", fn = function(c) c:Run("info", nil) end, text = "stack index 3" },
  { name = "Run no ui", fn = function(c) c:Run("info") end, text = "stack index 3" },
  { name = "Run with a FileSys", fn = function(c) c:Run("info", api.FileSys.new(1)) end,
    text = "stack index 3" },
  { name = "Init without an Error", fn = function(c) c:Init() end, text = "stack index 2" },
}, function(c)
  t.fails(function() c.fn(api.ClientApi.new()) end, c.text)
end)

-- A command's dialogue into a Lua ClientUser, one callback raising error({}).
do
  local port, logPath = peer({ commands = { { name = "user-info", steps = {
    { send = "client-OutputInfo", vars = { data = "first line", level = "0" } },
    { send = "client-OutputInfo", vars = { data = "second line", level = "1" } },
    { send = "client-OutputText", vars = { data = "some text\n" } },
    { send = "client-OutputBinary", vars = { data = { hex = "00ff0041" } } },
    { send = "client-FstatInfo", vars = { { "depotFile", "//d/f" }, { "headRev", "3" },
      { "specFormatted", "" }, { "altArg", "x" } } },
    { send = "client-Message", vars = { code0 = 0x30002002, fmt0 = "it broke" } },
    { send = "client-OutputInfo", vars = { data = "after the error", level = "0" } },
  } } } })
  local c = api.ClientApi.new()
  c:SetPort(port)
  c:SetProg("luatest")
  local e = api.Error.new()
  t.eq(c:Init(e), 0, "Init: " .. e:Fmt())
  local ui = recordingUi()
  local plain = ui.OutputInfo
  local raised = false
  ui.OutputInfo = function(...)
    plain(...)
    if not raised then raised = true; error({}) end
  end
  c:SetVar("", "-a")
  c:Run("info", ui)
  t.eq(c:Final(), 0, "Final")
  local calls = ui.data.calls
  local names = {}
  for _, k in ipairs(calls) do names[#names + 1] = k.name end
  t.eq(table.concat(names, ","),
    "OutputInfo,OutputInfo,OutputText,OutputBinary,OutputStat,Message,OutputInfo", "callbacks")
  t.eq(calls[1].args[1], "0", "level"); t.eq(calls[1].args[2], "first line", "text")
  t.eq(calls[2].args[1], "1", "second level")
  t.eq(calls[3].args[1], "some text\n", "text data"); t.eq(calls[3].args[2], 10, "text length")
  t.eq(calls[4].args[1], "\0\255\0A", "binary with NULs"); t.eq(calls[4].args[2], 4, "length")
  local stat = calls[5].args[1]
  t.eq(stat.depotFile, "//d/f", "tagged"); t.eq(stat.headRev, "3", "tagged 2")
  t.eq(stat.func, nil, "no func"); t.eq(stat.specFormatted, nil, "no specFormatted")
  t.eq(stat.altArg, nil, "no altArg")
  t.eq(calls[6].args[1]:Fmt(), "it broke\n", "message text")
  t.eq(calls[6].args[1]:IsError(), 1, "message severity")
  t.eq(calls[7].args[2], "after the error", "the command went on")
  local sawArg = false
  for _, rec in ipairs(log(logPath)) do
    if rec.event == "recv" and rec.func == "user-info" then
      sawArg = rec.args[1] == "-a" and rec.vars.prog == "luatest"
    end
  end
  t.truthy(sawArg, "the command, its argument and program name reached the server")
end

-- A plain ClientUser-like default: an unset Lua ClientUser still runs.
do
  local port = peer({ commands = { { name = "user-info", steps = {} } } })
  local c = api.ClientApi.new()
  c:SetPort(port)
  local e = api.Error.new()
  t.eq(c:Init(e), 0, "Init")
  c:Run("info", api.ClientUser.new())
  t.eq(c:Final(), 0, "Final")
end
