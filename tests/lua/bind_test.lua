-- The binding layer: usertypes, properties, overloads, enumerations, views
-- of native containers, references, errors across the C++ boundary.
local t = require "testlib"
local B = testbind

t.cases("usertype members", {
  { name = "factory and method", run = function()
      local s = B.Sample.new("ann")
      t.eq(s:greet("bob"), "ann greets bob")
      t.eq(B.Sample.new():greet("x"), "unnamed greets x")
    end },
  { name = "method called with a dot", run = function()
      local s = B.Sample.new()
      t.fails(function() return s.greet("bob") end, "stack index 1, expected Sample, received string")
    end },
  { name = "factory arguments", run = function()
      t.fails(function() return B.Sample.new(1, 2) end,
        "sol: no matching function call takes this number of arguments and the specified types")
      t.fails(function() return B.Sample.new(12) end, "sol: no matching function call")
    end },
  { name = "overloads by count and kind", run = function()
      local s = B.Sample.new()
      t.eq(s:size(3), 9)
      t.eq(s:size(3, 4), 12)
      t.eq(s:size("abcd"), 4)
      t.fails(function() return s:size(true) end, "sol: no matching function call")
    end },
  { name = "read-write property", run = function()
      local s = B.Sample.new()
      t.eq(s.name, "unnamed")
      s.name = "zed"
      t.eq(s.name, "zed")
      t.fails(function() s.name = 5 end, "stack index 2, expected string, received number")
    end },
  { name = "readonly property", run = function()
      local s = B.Sample.new()
      t.eq(s.id, 7)
      t.fails(function() s.id = 8 end, "sol: cannot write to a readonly property")
      t.eq(s.id, 7)
    end },
  { name = "writeonly property", run = function()
      local s = B.Sample.new()
      t.eq(s:revealed(), false)
      s.secret = "pw"
      t.eq(s:revealed(), true)
      t.fails(function() return s.secret end, "sol: cannot read from a writeonly property")
    end },
  { name = "table property", run = function()
      local s = B.Sample.new()
      t.eq(s.data, nil)
      s.data = { count = 1 }
      s.data.count = s.data.count + 1
      collectgarbage()
      t.eq(s.data.count, 2)
      s.data = nil
      t.eq(s.data, nil)
    end },
  { name = "function slot", run = function()
      local s = B.Sample.new("sam")
      t.eq(s:fire(), "unset")
      s.OnFire = function(name) return "fired for " .. name end
      t.eq(s:fire(), "fired for sam")
      s.OnFire = function() error("slot broke", 0) end
      t.eq(s:fire(), "failed: slot broke")
      t.fails(function() s.OnFire = 5 end, "stack index 2, expected function, received number")
      t.fails(function() return s.OnFire end, "sol: cannot read from a writeonly property")
      s.OnFire = nil
      t.eq(s:fire(), "unset")
    end },
  { name = "unknown members", run = function()
      local s = B.Sample.new()
      t.eq(s.nothing, nil)
      t.fails(function() s.nothing = 1 end, "no member 'nothing'")
    end },
  { name = "base-class acceptance", run = function()
      local s = B.Sample.new()
      t.eq(B.take_shape(s), "took sample")
      t.fails(function() return B.take_shape({}) end, "expected Shape, received table")
      t.fails(function() return B.take_shape(B.list()) end, "expected Shape, received lbind.string_list")
    end },
  { name = "owned objects are collected", run = function()
      collectgarbage()
      local before = B.alive()
      do local a, b = B.Sample.new(), B.Sample.new("b") end
      t.eq(B.alive(), before + 2)
      collectgarbage() collectgarbage()
      t.eq(B.alive(), before)
    end },
  { name = "shared objects", run = function()
      collectgarbage()
      t.eq(B.shared_state(), "1 unnamed")
      local a, b = B.shared(), B.shared()
      a.name = "both"
      t.eq(b.name, "both")
      t.eq(B.shared_state(), "3 both")
      a, b = nil, nil
      collectgarbage() collectgarbage()
      t.eq(B.shared_state(), "1 both")
    end },
}, function(c) c.run() end)

t.cases("enumeration", {
  { name = "read", run = function() t.eq(B.Color.GREEN, 2) t.eq(B.Color.PINK, nil) end },
  { name = "write refused", run = function()
      t.fails(function() B.Color.RED = 7 end, "sol: cannot modify the elements of an enumeration table")
      t.fails(function() B.Color.NEW = 1 end, "sol: cannot modify the elements of an enumeration table")
      t.eq(B.Color.RED, 1)
    end },
  { name = "pairs", run = function()
      local n, sum = 0, 0
      for k, v in pairs(B.Color) do n = n + 1 sum = sum + v end
      t.eq(n, 3) t.eq(sum, 6)
    end },
  { name = "no raw access", run = function() t.eq(rawget(B.Color, "RED"), nil) t.eq(getmetatable(B.Color), false) end },
}, function(c) c.run() end)

t.cases("container views by reference", {
  { name = "array", run = function()
      local l = B.list()
      t.eq(#l, 2) t.eq(l[1], "one") t.eq(l[3], nil) t.eq(l[0], nil)
      l[3] = "three"
      l[1] = "uno"
      local seen = {}
      for i, v in pairs(l) do seen[#seen + 1] = i .. v end
      t.eq(table.concat(seen, " "), "1uno 2two 3three")
      t.fails(function() l[9] = "x" end, "expected index within the list")
      t.fails(function() l[1] = 5 end, "expected string, received number")
      l[3] = nil
    end },
  { name = "map", run = function()
      local m = B.map()
      t.eq(#m, 3) t.eq(m.a, "1") t.eq(m.zz, nil)
      m.d = "4"
      m.b = nil
      local keys = {}
      for k, v in pairs(m) do keys[#keys + 1] = k .. v end
      t.eq(table.concat(keys, " "), "a1 c3 d4")
      m.b = "2"
      m.d = nil
    end },
  { name = "native side sees the changes", run = function()
      local l = B.list()
      l[1] = "one"
      B.map().x = "y"
      t.eq(B.dump(), "one,two,a=1,b=2,c=3,x=y,")
      B.map().x = nil
    end },
}, function(c) c.run() end)

t.cases("references and protected calls", {
  { name = "kept across calls", run = function()
      B.keep({ v = 41 })
      collectgarbage()
      t.eq(B.fetch().v, 41)
      B.drop()
      t.eq(B.fetch(), nil)
    end },
  { name = "made in a coroutine that is gone", run = function()
      -- The reference must not hold the coroutine, which goes first.
      local co = coroutine.create(function() B.keep({ v = 7 }) end)
      assert(coroutine.resume(co))
      t.eq(B.kept_on_main(), true, "kept with the main thread")
      co = nil
      collectgarbage()
      collectgarbage()
      t.eq(B.fetch().v, 7)
      B.drop()
    end },
  { name = "results", run = function()
      t.eq(B.pcall_back(function(a) return a .. "!" end), "arg!")
      t.eq(B.pcall_back(function() end), nil)
    end },
  { name = "a Lua error comes back as a value", run = function()
      t.fails(function() B.pcall_back(function() error("deep", 0) end) end, "callback failed: deep")
    end },
  { name = "a non-string error value", run = function()
      t.fails(function() B.pcall_back(function() error({}) end) end,
        "expected string, received table")
    end },
  { name = "nested C++ and Lua", run = function()
      local depth = 0
      local function rec(a)
        depth = depth + 1
        if depth < 20 then return B.pcall_back(rec) end
        error("bottom", 0)
      end
      t.fails(function() rec() end, "callback failed: callback failed: ")
    end },
}, function(c) c.run() end)
