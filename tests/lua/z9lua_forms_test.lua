-- Forms, tagged records and message objects of the Lua client object, as a
-- script sees them.
local t = require("testlib")
local tb = testbind

local clientText = table.concat({
  "Client:\tws", "", "Owner:\tbob", "", "Description:\n\tMy workspace.", "",
  "Root:\t/home/bob/ws", "", "Options:\tnoallwrite noclobber nocompress unlocked nomodtime normdir",
  "", "View:\n\t//depot/a/... //ws/a/...\n\t//depot/b/... //ws/b/...", "" }, "\n")

-- Form text to a table: single fields are strings, list fields arrays.
do
  local form, err = tb.z9lua_parse("client", clientText)
  t.truthy(form, "parse: " .. err)
  t.eq(type(form.View), "table", "View")
  t.eq(#form.View, 2, "#View")
  t.eq(form.View[1], "//depot/a/... //ws/a/...", "View[1]")
  t.eq(type(form.Description), "string", "Description")
  t.eq(form.Root, "/home/bob/ws", "Root")
  t.eq(form.Host, nil, "Host")
  -- And back: the text parses to the same values.
  local text = tb.z9lua_format("client", form)
  local again = tb.z9lua_parse("client", text)
  for _, k in ipairs({ "Client", "Owner", "Description", "Root", "Options" }) do
    t.eq(again[k], form[k], k)
  end
  t.eq(#again.View, 2, "#View again")
  t.eq(again.View[2], form.View[2], "View[2] again")
end

t.cases("format", {
  { name = "job", type = "job", form = { Job = "j1", Status = "open", Description = "Fix.\n" },
    want = "Job:\tj1\n\nStatus:\topen\n\nDescription:\n\tFix.\n" },
  { name = "number is absent", type = "job", form = { Job = "j1", User = 42 },
    want = "Job:\tj1\n" },
  { name = "unknown keys ignored", type = "job", form = { Job = "j1", Other = "x" },
    want = "Job:\tj1\n" },
  { name = "list field", type = "typemap", form = { TypeMap = { "binary //...exe", "text //...c" } },
    want = "TypeMap:\n\tbinary //...exe\n\ttext //...c\n" },
  { name = "no definition", type = "hotfiles", form = {}, err =
    "No specdef available. Cannot convert hash to a Tarnwick form" },
}, function(c)
  local text, err = tb.z9lua_format(c.type, c.form)
  if c.err then
    t.eq(text, nil, "text")
    t.eq(err, c.err, "error")
  else
    t.eq(err, "", "error")
    t.eq(text, c.want, "text")
  end
end)

do
  local form, err = tb.z9lua_parse("nonesuch", "X:\ty\n")
  t.eq(form, nil, "unknown type")
  t.eq(err, "No specdef available. Cannot convert Tarnwick form to a hash", "unknown type error")
end

-- Tagged records: numbered variables gather into arrays.
local function same(a, b, where)
  if type(a) ~= "table" or type(b) ~= "table" then
    t.eq(a, b, where)
    return
  end
  for k, v in pairs(b) do same(a[k], v, where .. "." .. tostring(k)) end
  for k in pairs(a) do
    if b[k] == nil then error(where .. "." .. tostring(k) .. ": unexpected", 0) end
  end
end

t.cases("tagged records", {
  { name = "array and s suffix",
    record = { "otherOpen0", "a", "otherOpen1", "b", "otherOpen", "c" },
    want = { otherOpen = { "a", "b" }, otherOpens = "c" } },
  { name = "two levels", record = { "how0,0", "a", "how0,1", "b", "how1,0", "c" },
    want = { how = { { "a", "b" }, { "c" } } } },
  { name = "full name after a string", record = { "depotFile", "a", "depotFile2", "b" },
    want = { depotFile = "a", depotFile2 = "b" } },
  { name = "full name at a deeper string", record = { "how0", "a", "how0,1", "b" },
    want = { how = { "a" }, ["how0,1"] = "b" } },
  { name = "digits only", record = { "123", "x" }, want = { ["123"] = "x" } },
  { name = "hole", record = { "f0", "a", "f2", "c" }, want = { f = { [1] = "a", [3] = "c" } } },
  { name = "skipped", record = { "func", "f", "specdef", "d", "specFormatted", "", "k", "v" },
    want = { k = "v" } },
}, function(c)
  same(tb.z9lua_hash(c.record), c.want, "record")
end)

-- Messages sorted by severity, and the message objects.
do
  local output, warnings, errors, messages = tb.z9lua_results({
    1, "info", 2, "warned", 3, "failed", 4, "fatal" })
  same(output, { "info" }, "output")
  same(warnings, { "warned" }, "warnings")
  same(errors, { "failed", "fatal" }, "errors")
  t.eq(#messages, 4, "#messages")
  t.cases("message members", {
    { i = 1, sev = 1, text = "info" },
    { i = 2, sev = 2, text = "warned" },
    { i = 4, sev = 4, text = "fatal" },
  }, function(c)
    local m = messages[c.i]
    t.eq(m:msgid(), (5 << 10) | 42, "msgid")
    t.eq(m:generic(), 2, "generic")
    t.eq(m:serverity(), c.sev, "serverity")
    t.eq(m:to_s(), c.text, "to_s")
    t.eq(m:inspect(), "[Gen:2/Sev:" .. c.sev .. "]: " .. c.text, "inspect")
  end)
  local m = messages[1]
  t.eq(m.severity, nil, "no severity member")
  t.eq(Z9.Message.new, nil, "no constructor")
  t.eq(getmetatable(m).__tostring, nil, "no __tostring")
  t.fails(function() m.msgid = 1 end, nil, "members are not assignable")
end
