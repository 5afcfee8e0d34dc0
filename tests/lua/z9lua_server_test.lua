-- Z9.Z9 against the stand-in server: what the commands send and what the
-- script gets back.
local t = require("testlib")
local cjson = require("cjson")
local Z9 = Z9.Z9

-- The environment file the test runner gives this test (the character sets
-- learnt per server address go there): emptied at the start of each run.
local enviroFile = os.getenv("Z9ENVIRO")
if enviroFile and enviroFile:find("lua_z9lua_server_test%.z9enviro$") then os.remove(enviroFile) end

local helpers = package.path:match("^([^;]*)/%?%.lua;")
local peerPy = helpers .. "/../peers/z9peer.py"

-- A TCP peer for `connections` connections: its port string, and finish(),
-- which waits for it to exit and returns its log.
local function serve(script, connections)
  local s, l = os.tmpname(), os.tmpname()
  local f = assert(io.open(s, "w"))
  f:write(cjson.encode(script))
  f:close()
  local p = assert(io.popen(("/usr/bin/python3 %s --mode tcp --script %s --log %s --timeout 20 " ..
    "--connections %d"):format(peerPy, s, l, connections or 1), "r"))
  local port = assert(p:read("l"):match("^port (%d+)$"), "the peer's port")
  return "127.0.0.1:" .. port, function()
    p:close()
    local out = {}
    for line in io.lines(l) do out[#out + 1] = cjson.decode(line) end
    os.remove(s); os.remove(l)
    return out
  end
end

local function received(log, func)
  local out = {}
  for _, r in ipairs(log) do
    if r.event == "recv" and r.func == func then out[#out + 1] = r end
  end
  return out
end

local function connected(port, props)
  local z = Z9.new()
  z.port = port
  for k, v in pairs(props or {}) do z[k] = v end
  t.eq(z:connect(), true, "connect")
  t.eq(z:is_connected(), true, "is_connected")
  return z
end

local spec = "User;code:651;rq;len:32;;Email;code:652;len:64;;"

-- Tagged records, a form as tagged fields and a form as text.
do
  local port, finish = serve({ commands = {
    { name = "user-fstat", steps = {
      { send = "client-FstatInfo", vars = { depotFile = "//d/f", headRev = "3" } },
      { send = "client-FstatInfo", vars = { specdef = spec, specFormatted = "", User = "ann",
        Email = "a@x" } },
      { send = "client-FstatInfo", vars = { specdef = spec, data = "User:\tbob\n\nEmail:\tb@y\n" } },
      { send = "client-Message", vars = { code0 = 0x10002000, fmt0 = "all done" } },
    } } } })
  local z = connected(port)
  local out = z:run("fstat", "//d/...")
  t.eq(#out, 4, "output items")
  t.eq(out[1].depotFile, "//d/f", "record"); t.eq(out[1].headRev, "3", "record field")
  t.eq(out[2].User, "ann", "tagged form"); t.eq(out[2].Email, "a@x", "tagged form field")
  t.eq(out[3].User, "bob", "form text"); t.eq(out[3].Email, "b@y", "form text field")
  t.eq(out[4], "all done", "informational message")
  t.eq(#z.messages, 1, "message object")
  t.eq(z.messages[1]:to_s(), "all done", "message text")
  t.eq(#z.errors + #z.warnings, 0, "no errors")
  -- The server's definition now serves the command's form type.
  t.eq(z:format_spec("fstat", { User = "cy", Email = "c@z" }), "User:\tcy\n\nEmail:\tc@z\n",
    "format_spec with the server's definition")
  t.eq(z:parse_spec("fstat", "User:\tdee\n").User, "dee", "parse_spec")
  t.eq(z:disconnect(), true, "disconnect")
  z.exception_level = 0
  t.eq(z:format_spec("fstat", {}), false, "the server's definitions go with the connection")
  local log = finish()
  local cmd = received(log, "user-fstat")[1]
  t.eq(cmd.args[1], "//d/...", "argument")
  t.eq(cmd.vars.prog, "unnamed z9lua script", "prog")
  local proto = received(log, "protocol")[1]
  t.truthy(proto.vars.specstring, "specstring announced")
end

-- The per-command variables, by setting, one command each.
do
  local cases = {
    { name = "defaults", set = {}, has = { "tag", "enableStreams", "enableGraph" },
      absent = { "maxResults", "maxScanRows", "maxLockTime" } },
    { name = "api 69", set = { api_level = 69 }, has = { "tag" },
      absent = { "enableStreams", "enableGraph" } },
    { name = "api 70", set = { api_level = 70 }, has = { "enableStreams" },
      absent = { "enableGraph" } },
    { name = "api 81", set = { api_level = 81 }, has = { "enableStreams" },
      absent = { "enableGraph" } },
    { name = "api 82", set = { api_level = 82 }, has = { "enableStreams", "enableGraph" } },
    { name = "not tagged, no streams", set = { tagged = false, streams = false, graph = false },
      absent = { "tag", "enableStreams", "enableGraph" } },
    { name = "limits", set = { maxresults = 3000000000, maxscanrows = -5, maxlocktime = 0 },
      values = { maxResults = "3000000000", maxScanRows = "-5" }, absent = { "maxLockTime" } },
    { name = "version", set = { version = "2.1", prog = "myprog" },
      values = { version = "2.1", prog = "myprog" } },
  }
  local port, finish = serve({ commands = {} })
  local z = connected(port)
  t.cases("connect while connected", {
    { level = 0 }, { level = 1 },
    { level = 2, fails = "Z9#connect - Tarnwick client already connected!" },
  }, function(c)
    z.exception_level = c.level
    if c.fails then
      t.eq(t.fails(function() z:connect() end, c.fails), c.fails, "the text alone")
    else
      t.eq(z:connect(), true, "connect again")
    end
    t.eq(z:is_connected(), true, "still connected")
  end)
  for _, c in ipairs(cases) do
    local fresh = Z9.new()
    for _, k in ipairs({ "api_level", "tagged", "streams", "graph", "maxresults", "maxscanrows",
        "maxlocktime" }) do
      z[k] = fresh[k]
    end
    for k, v in pairs(c.set) do z[k] = v end
    z:run("info", c.name)
  end
  z:disconnect()
  local sent = received(finish(), "user-info")
  t.eq(#sent, #cases, "one command per case")
  local byName = {}
  for _, r in ipairs(sent) do byName[r.args[1]] = r.vars end
  t.cases("command variables", cases, function(c)
    local vars = t.truthy(byName[c.name], "sent")
    for _, k in ipairs(c.has or {}) do t.eq(vars[k], "", k) end
    for _, k in ipairs(c.absent or {}) do t.eq(vars[k], nil, k) end
    for k, v in pairs(c.values or {}) do t.eq(vars[k], v, k) end
  end)
end

-- A form and lines given as input.
do
  local port, finish = serve({ commands = {
    { name = "user-user", steps = {
      { send = "client-InputData", vars = { specdef = spec, confirm = "dm-Form" } },
      { expect = "dm-Form", vars = { data = "User:\tann\n\nEmail:\ta@x\n" } },
      { send = "client-InputData", vars = { confirm = "dm-Line" } },
      { expect = "dm-Line", vars = { data = "second" } },
    } },
    { name = "user-again", steps = {
      { send = "client-InputData", vars = { confirm = "dm-Again" } },
      { expect = "dm-Again", vars = { data = "" } },
    } } } })
  local z = connected(port)
  z.input = { User = "ann", Email = "a@x" }
  z.input = 17
  z.input = "second\nleft over\n"
  t.eq(#z:run("user", "-i"), 0, "no output")
  t.eq(#z.errors, 0, "no errors")
  z.exception_level = 0
  z:run("again")
  t.eq(table.concat(z.errors, "|"), "No user-input supplied.", "the left-over line was dropped")
  z:reset()
  t.eq(#z.errors + #z.messages, 0, "reset clears the results")
  z:disconnect()
  local log = finish()
  for _, r in ipairs(log) do
    t.eq(r.event ~= "mismatch", true, "mismatch: " .. cjson.encode(r))
  end
  t.eq(#received(log, "dm-Form"), 1, "form answered")
end

-- Warnings and errors by exception level.
do
  local warn = { { send = "client-Message", vars = { code0 = 0x20002001, fmt0 = "careful now" } },
    { send = "client-Message", vars = { code0 = 0x10002000, fmt0 = "output anyway" } } }
  local fail = { { send = "client-Message", vars = { code0 = 0x30002002, fmt0 = "it broke 100%" } } }
  local cases = {
    { name = "warning, level 1", level = 1, steps = warn, out = 1, warnings = 1, messages = 2 },
    { name = "warning, level 2", level = 2, steps = warn, warnings = 1, messages = 2,
      fails = 'Z9#run - Warnings during command execution: "z9 info -m 50%d"' },
    { name = "warning, level 0", level = 0, steps = warn, out = 1, warnings = 1, messages = 2 },
    { name = "error, level 0", level = 0, steps = fail, out = 0, errors = 1, messages = 1 },
    { name = "error, level 1", level = 1, steps = fail, errors = 1, messages = 1,
      fails = 'Z9#run - Errors during command execution: "z9 info -m 50%d"' },
  }
  local commands = {}
  for _, c in ipairs(cases) do commands[#commands + 1] = { name = "user-info", steps = c.steps } end
  local port, finish = serve({ commands = commands })
  local z = connected(port)
  t.cases("by exception level", cases, function(c)
    z.exception_level = c.level
    if c.fails then
      local msg = t.fails(function() z:run("info", "-m", "50%d") end, c.fails)
      t.eq(msg, c.fails, "the text alone")
    else
      t.eq(#z:run("info", "-m", "50%d"), c.out, "output")
    end
    t.eq(#z.warnings, c.warnings or 0, "warnings")
    t.eq(#z.errors, c.errors or 0, "errors")
    t.eq(#z.messages, c.messages, "messages")
    if c.errors then t.eq(z.errors[1], "it broke 100%", "error text") end
    if c.warnings then t.eq(z.messages[1]:serverity(), 2, "warning severity") end
  end)
  z:disconnect()
  finish()
end

-- The server's facts: one "info" per connection.
do
  local port, finish = serve({ protocol = { server2 = "58", nocase = "", unicode = "1" },
    commands = {} }, 2)
  local z = connected(port, { exception_level = 0 })
  t.eq(z.server_level, 58, "server_level")
  t.eq(z.server_case_sensitive, false, "server folds case")
  t.eq(z.server_unicode, true, "unicode")
  z:run("files")
  t.eq(z.server_level, 58, "again")
  z:disconnect()
  t.fails(function() return z.server_level end,
    "Z9.server_level - Not connected to a Tarnwick Server.")
  t.eq(z:connect(), true, "connect again")
  t.eq(z.server_unicode, true, "learnt again")
  z:disconnect()
  local log = finish()
  t.eq(#received(log, "user-info"), 2, "one info per connection")
  t.eq(#received(log, "user-files"), 1, "the command")
end
do
  local port, finish = serve({ protocol = { server2 = "40" }, commands = {} })
  local z = connected(port, { api_level = 75 })
  z:run("files")
  t.eq(z.server_level, 40, "from the first command")
  t.eq(z.server_case_sensitive, true, "case sensitive")
  t.eq(z.server_unicode, false, "not unicode")
  z:disconnect()
  local log = finish()
  t.eq(#received(log, "user-info"), 0, "no info needed")
  t.eq(received(log, "protocol")[1].vars.api, "75", "api_level announced")
end

-- A connection the server drops is found out by is_connected.
do
  local port, finish = serve({ commands = { { name = "user-info", steps = {
    { fault = "close" } } } } })
  local z = connected(port, { exception_level = 0 })
  z:run("info")
  t.eq(z:is_connected(), false, "dropped")
  t.eq(z:run("info"), false, "no further command")
  t.eq(z:disconnect(), true, "disconnect answers true")
  finish()
end

-- A fatal client error ends the connection once the command is done.
do
  local bad = { { send = "client-InputData", vars = {} },
    { send = "client-Message", vars = { code0 = 0x10002000, fmt0 = "never" } } }
  local port, finish = serve({ commands = { { name = "user-info", steps = bad } } })
  local z = connected(port, { exception_level = 0 })
  local out = z:run("info")
  t.eq(type(out), "table", "the command's output at level 0")
  t.truthy(#z.errors >= 1, "the fatal error is reported")
  local fatal = false
  for _, e in ipairs(z.errors) do fatal = fatal or e:find("Fatal client error", 1, true) ~= nil end
  t.truthy(fatal, "fatal text: " .. table.concat(z.errors, " | "))
  t.eq(z:is_connected(), false, "not connected")
  t.eq(z:run("info"), false, "no further command")
  z.exception_level = 1
  t.fails(function() z:run("info") end, "Z9#run - not connected.")
  finish()
end

-- A parallel receive runs "transmit" as one child command on this thread.
do
  local port, finish = serve({ commands = {
    { name = "user-sync", steps = {
      { send = "client-ReceiveFiles", vars = { token = "tk", peer = "3",
        confirm = "dm-TransferFailed" } },
      { send = "client-Message", vars = { code0 = 0x10002000, fmt0 = "sync done" } },
    } },
    { name = "user-transmit", steps = {
      { send = "client-Message", vars = { code0 = 0x10002000, fmt0 = "child output" } },
    } } } }, 2)
  local z = connected(port)
  local out = z:run("sync")
  t.eq(table.concat(out, ","), "child output,sync done", "the child's output joins the results")
  z:disconnect()
  local log = finish()
  local transmit = received(log, "user-transmit")
  t.eq(#transmit, 1, "one child command")
  t.eq(transmit[1].conn, 2, "on its own connection")
  t.eq(transmit[1].args[1], "-ttk", "its argument")
  t.eq(#received(log, "dm-TransferFailed"), 0, "no failure reported")
end

-- Performance tracking: asked for at connect, its lines kept apart.
do
  local port, finish = serve({ commands = { { name = "user-info", steps = {
    { send = "client-OutputText", vars = { data = "--- lapse .012s\n--- rpc msgs/size in+out 2/0mb\n" } },
    { send = "client-OutputText", vars = { data = "plain text\n" } },
  } } } })
  local z = Z9.new()
  z.track = true
  z.port = port
  t.eq(z:connect(), true, "connect")
  z.exception_level = 0
  z.track = false
  t.eq(z.track, true, "fixed once connected, level 0")
  z.exception_level = 1
  t.fails(function() z.track = false end,
    "Z9.track - Can't change performance tracking once you've connected.")
  t.eq(z.track, true, "fixed once connected, level 1")
  local out = z:run("info")
  t.eq(table.concat(out, "|"), "plain text\n", "output")
  t.eq(table.concat(z.track_output, "|"), "lapse .012s|rpc msgs/size in+out 2/0mb", "track_output")
  z:disconnect()
  z.track = false
  t.eq(z.track, false, "changeable again once disconnected")
  local proto = received(finish(), "protocol")[1]
  t.eq(proto.vars.track, "", "tracking asked for")
end

-- A definition from the server that does not build: the form is left out
-- of the output, and the conversions with it fail by exception level.
do
  local bad = "Name;type:nonesuch;;"
  local port, finish = serve({ commands = { { name = "user-odd", steps = {
    { send = "client-FstatInfo", vars = { specdef = bad, specFormatted = "", Name = "n" } },
  } } } })
  local z = connected(port)
  t.eq(#z:run("odd"), 0, "no output item")
  z.exception_level = 0
  t.eq(z:format_spec("odd", { Name = "n" }), false, "format_spec, level 0")
  t.eq(z:parse_spec("odd", "Name:\tn\n"), false, "parse_spec, level 0")
  z.exception_level = 1
  for _, c in ipairs({
    { "Z9#format_spec - ", function() return z:format_spec("odd", { Name = "n" }) end },
    { "Z9#parse_spec - ", function() return z:parse_spec("odd", "Name:\tn\n") end },
  }) do
    local msg = t.fails(c[2], c[1])
    t.eq(msg:find(c[1], 1, true), 1, "the text alone")
    t.truthy(#msg > #c[1], "with the error: " .. msg)
  end
  z:disconnect()
  finish()
end
