local t = require("testlib")
local Z9 = Z9.Z9
local noMatch = "sol: no matching function call takes this number of arguments and the specified types"

-- A port nobody listens on: a socket bound and closed again.
local closedPort = (function()
  local p = assert(io.popen("/usr/bin/python3 -c 'import socket; s = socket.socket(); " ..
    "s.bind((\"127.0.0.1\", 0)); print(s.getsockname()[1])'", "r"))
  local port = assert(p:read("l"):match("^%d+$"), "a free port")
  p:close()
  return "127.0.0.1:" .. port
end)()

local function new(props)
  local z = Z9.new()
  for k, v in pairs(props or {}) do z[k] = v end
  return z
end

t.cases("defaults", {
  { member = "tagged", want = true }, { member = "streams", want = true },
  { member = "graph", want = true }, { member = "track", want = false },
  { member = "exception_level", want = 2 }, { member = "api_level", want = 101 },
  { member = "prog", want = "unnamed z9lua script" }, { member = "version", want = "" },
  { member = "debug", want = 0 }, { member = "maxresults", want = 0 },
  { member = "maxscanrows", want = 0 }, { member = "maxlocktime", want = 0 },
}, function(c)
  t.eq(Z9.new()[c.member], c.want, c.member)
end)

t.cases("new", {
  { name = "no argument", args = {} },
  { name = "a table", args = { {} } },
  { name = "a userdata", args = { Z9.new() } },
  { name = "two arguments", args = { {}, {} }, fails = noMatch },
  { name = "a string", args = { "x" }, fails = noMatch },
  { name = "a number", args = { 1 }, fails = noMatch },
}, function(c)
  if c.fails then
    t.fails(function() Z9.new(table.unpack(c.args)) end, c.fails)
  else
    t.eq(Z9.new(table.unpack(c.args)).tagged, true, "a new object")
  end
end)

-- Every setting written and read back.
t.cases("settings", {
  { member = "api_level", value = 70 }, { member = "tagged", value = false },
  { member = "streams", value = false }, { member = "graph", value = false },
  { member = "track", value = true }, { member = "exception_level", value = 0 },
  { member = "exception_level", value = -3 },
  { member = "client", value = "ws1" }, { member = "host", value = "hostA" },
  { member = "ignore_file", value = ".myignore" }, { member = "language", value = "fr" },
  { member = "password", value = "sekrit" }, { member = "port", value = "127.0.0.1:9" },
  { member = "prog", value = "myscript" }, { member = "ticket_file", value = "/tmp/tix" },
  { member = "trust_file", value = "/tmp/trust" }, { member = "user", value = "bruno" },
  { member = "version", value = "1.2" }, { member = "enviro_file", value = "/tmp/z9enviro" },
  { member = "maxresults", value = 3000000000 }, { member = "maxscanrows", value = -1 },
  { member = "maxlocktime", value = 12 }, { member = "debug", value = 1 },
  { member = "charset", value = "utf8" }, { member = "charset", value = "iso8859-1" },
}, function(c)
  local z = Z9.new()
  z[c.member] = c.value
  t.eq(z[c.member], c.value, c.member)
  z.debug = 0
end)

t.cases("misuse", {
  { name = "write z9config_file", fn = function(z) z.z9config_file = "x" end,
    text = "sol: cannot write to a readonly property" },
  { name = "write cwd", fn = function(z) z.cwd = "/" end, text = "readonly" },
  { name = "write errors", fn = function(z) z.errors = {} end, text = "readonly" },
  { name = "write warnings", fn = function(z) z.warnings = {} end, text = "readonly" },
  { name = "write messages", fn = function(z) z.messages = {} end, text = "readonly" },
  { name = "write track_output", fn = function(z) z.track_output = {} end, text = "readonly" },
  { name = "write server_level", fn = function(z) z.server_level = 1 end, text = "readonly" },
  { name = "read input", fn = function(z) return z.input end,
    text = "sol: cannot read from a writeonly property" },
  { name = "tagged a string", fn = function(z) z.tagged = "yes" end, text = "stack index" },
  { name = "port a number", fn = function(z) z.port = 1666 end, text = "stack index" },
  { name = "api_level a string", fn = function(z) z.api_level = "80" end, text = "stack index" },
  { name = "protocol three", fn = function(z) z:protocol("a", "b", "c") end, text = noMatch },
  { name = "protocol none", fn = function(z) z:protocol() end, text = noMatch },
  { name = "protocol number value", fn = function(z) z:protocol("a", 1) end, text = noMatch },
  { name = "run a number argument", fn = function(z) z:run("info", 1) end,
    text = "stack index 3" },
  { name = "run a table argument", fn = function(z) z:run("info", "-s", {}) end,
    text = "stack index 4" },
  { name = "run no command", fn = function(z) z:run() end, text = "stack index 2" },
  { name = "format_spec a string", fn = function(z) z:format_spec("user", "x") end,
    text = "stack index 3" },
  { name = "unknown member", fn = function(z) z.nonesuch = 1 end, text = "no member" },
}, function(c)
  t.fails(function() c.fn(Z9.new()) end, c.text)
end)

-- Texts and answers of the failures by exception level.
t.cases("by exception level", {
  { name = "run not connected, 0", level = 0, fn = function(z) return z:run("info") end,
    want = false },
  { name = "run not connected, 1", level = 1, fn = function(z) return z:run("info") end,
    fails = "Z9#run - not connected." },
  { name = "disconnect not connected, 0", level = 0, fn = function(z) return z:disconnect() end,
    want = true },
  { name = "disconnect not connected, 1", level = 1, fn = function(z) return z:disconnect() end,
    want = true },
  { name = "disconnect not connected, 2", level = 2, fn = function(z) return z:disconnect() end,
    fails = "Z9#disconnect - not connected" },
  { name = "connect closed port, 0", level = 0, port = closedPort,
    fn = function(z) return z:connect() end, want = false, errors = true },
  { name = "connect closed port, 1", level = 1, port = closedPort,
    fn = function(z) return z:connect() end, fails = "Z9#connect - Connect to server failed",
    errors = true },
  { name = "server_level, 0", level = 0, fn = function(z) return z.server_level end,
    fails = "Z9.server_level - Not connected to a Tarnwick Server." },
  { name = "server_unicode, 0", level = 0, fn = function(z) return z.server_unicode end,
    fails = "Z9.server_unicode - Not connected to a Tarnwick Server." },
  { name = "server_case_sensitive, 2", fn = function(z) return z.server_case_sensitive end,
    fails = "Z9.server_case_sensitive - Not connected to a Tarnwick Server." },
  { name = "parse_spec no definition, 0", level = 0,
    fn = function(z) return z:parse_spec("nosuchtype", "Field: x\n") end, want = false },
  { name = "parse_spec no definition, 1", level = 1,
    fn = function(z) return z:parse_spec("nosuchtype", "Field: x\n") end,
    fails = "Z9#parse_spec - No spec definition for nosuchtype objects." },
  { name = "format_spec no definition, 0", level = 0,
    fn = function(z) return z:format_spec("nosuchtype", {}) end, want = false },
  { name = "format_spec no definition, 1", level = 1,
    fn = function(z) return z:format_spec("nosuchtype", {}) end,
    fails = "Z9#format_spec - No spec definition for nosuchtype objects." },
  { name = "parse_spec bad text, 0", level = 0,
    fn = function(z) return z:parse_spec("job", "Nonesuch:\tx\n") end, want = false },
  { name = "parse_spec bad text, 1", level = 1,
    fn = function(z) return z:parse_spec("job", "Nonesuch:\tx\n") end,
    fails = "Z9#parse_spec - Error detected at line 1.\nUnknown field name 'Nonesuch'." },
  { name = "unknown charset, 0", level = 0, fn = function(z) z.charset = "klingon"; return true end,
    want = true },
  { name = "unknown charset, 1", level = 1, fn = function(z) z.charset = "klingon" end,
    fails = "Z9.charset - Unknown or unsupported charset: klingon" },
}, function(c)
  local z = new({ exception_level = c.level, port = c.port })
  if c.fails then
    local msg = t.fails(function() return c.fn(z) end, c.fails)
    t.eq(msg:find(c.fails, 1, true), 1, "the text alone")
  else
    t.eq(c.fn(z), c.want, "answer")
  end
  t.eq(#z.errors > 0, c.errors == true, "errors recorded")
  t.eq(#z.messages, #z.errors, "one message per error")
  t.eq(z:is_connected(), false, "not connected")
end)

-- Settings that leave others as they were.
do
  local z = Z9.new()
  z.charset = "iso8859-1"
  z.charset = "none"
  t.eq(z.charset, "iso8859-1", "none keeps the name")
  z.exception_level = 0
  z.charset = "klingon"
  t.eq(z.charset, "iso8859-1", "an unknown name changes nothing")
  t.eq(z:env("Z9_NO_SUCH_SETTING_ANYWHERE"), nil, "env unset")
  t.eq(z:is_ignored("some/file.c"), false, "no ignore matcher before connecting")
  t.eq(type(z.cwd), "string", "cwd")
  z:protocol("someflag")
  z:protocol("someflag", "1")
  z.input = "two\nlines\n"
  z.input = ""
  z.input = { Field = "x" }
  z.input = 7
  z:reset()
  t.eq(#z.errors + #z.warnings + #z.messages + #z.track_output, 0, "nothing recorded")
end

-- The object's own settings store and the client's ignore matcher.
do
  local dir = os.tmpname()
  os.remove(dir)
  assert(os.execute("mkdir " .. dir))
  local function write(name, text)
    local f = assert(io.open(dir .. "/" .. name, "w"))
    f:write(text)
    f:close()
  end
  write("enviro", "Z9EDITOR=from-the-file\n")
  write(".luaignore", "*.o\n")
  local z = Z9.new()
  z.enviro_file = dir .. "/enviro"
  t.eq(z.enviro_file, dir .. "/enviro", "enviro_file")
  if os.getenv("Z9EDITOR") == nil then
    t.eq(z:env("Z9EDITOR"), "from-the-file", "env from the environment file")
  end
  z.ignore_file = ".luaignore"
  t.eq(z:is_ignored(dir .. "/a.o"), true, "ignored")
  t.eq(z:is_ignored(dir .. "/a.c"), false, "not ignored")
  os.execute("rm -rf " .. dir)
end

-- The class's members: methods are functions of the object; a property
-- refuses a table written to it as a property does, never as "no member".
do
  local methods = { protocol = true, env = true, is_ignored = true, connect = true,
    is_connected = true, disconnect = true, reset = true, run = true, parse_spec = true,
    format_spec = true }
  local members = { "new", "api_level", "streams", "tagged", "track", "graph",
    "exception_level", "charset", "client", "enviro_file", "host", "ignore_file", "language",
    "z9config_file", "password", "port", "prog", "protocol", "ticket_file", "trust_file", "user",
    "version", "cwd", "env", "maxresults", "maxscanrows", "maxlocktime", "is_ignored", "connect",
    "is_connected", "disconnect", "reset", "run", "input", "errors", "messages", "warnings",
    "track_output", "server_unicode", "server_level", "server_case_sensitive", "parse_spec",
    "format_spec", "debug", "__gc" }
  t.eq(#members, 45, "members listed")
  local z = Z9.new()
  local cases = {}
  for _, m in ipairs(members) do cases[#cases + 1] = { name = m } end
  t.cases("members", cases, function(c)
    local m = c.name
    if m == "new" then
      t.eq(type(Z9.new), "function", m)
    elseif m == "__gc" then
      t.eq(type(getmetatable(z).__gc), "function", m)
    elseif methods[m] then
      t.eq(type(z[m]), "function", m)
    else
      local ok, err = pcall(function() z[m] = {} end)
      t.truthy(ok or not tostring(err):find("no member", 1, true), m .. ": " .. tostring(err))
      if m == "input" then
        t.fails(function() return z.input end, "sol: cannot read from a writeonly property")
      end
    end
  end)
end
