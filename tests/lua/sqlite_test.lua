-- The database module: round trips in memory and in a file, bound values
-- with quotes, the row iterators, errors and result codes.
local t = require "testlib"
local sqlite = require "lsqlite3"

t.truthy(sqlite.version():find("^3%."), "version")
t.eq(sqlite.OK, 0) t.eq(sqlite.ROW, 100) t.eq(sqlite.DONE, 101)

local function fill(db)
  t.eq(db:exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, note BLOB)"), sqlite.OK)
  local st = db:prepare("INSERT INTO t (name, score, note) VALUES (?, ?, ?)")
  local rows = {
    { "plain", 1.5, "x" },
    { "it's \"quoted\"; DROP TABLE t; --", 2, nil },
    { "", -3, "bytes\0inside" },
  }
  for _, r in ipairs(rows) do
    t.eq(st:bind_values(r[1], r[2], r[3]), sqlite.OK)
    t.eq(st:step(), sqlite.DONE)
    t.eq(st:reset(), sqlite.OK)
  end
  t.eq(st:finalize(), sqlite.OK)
  t.eq(db:last_insert_rowid(), 3)
  return rows
end

local function check(db, rows)
  local got = {}
  for r in db:nrows("SELECT * FROM t ORDER BY id") do got[#got + 1] = r end
  t.eq(#got, #rows, "rows")
  for i, r in ipairs(rows) do
    t.eq(got[i].name, r[1], "name " .. i)
    t.eq(got[i].score, r[2], "score " .. i)
    t.eq(got[i].note, r[3], "note " .. i)
  end
  local n = 0
  for id, name in db:urows("SELECT id, name FROM t ORDER BY id") do n = n + 1 t.eq(name, rows[id][1]) end
  t.eq(n, 3)
  for row in db:rows("SELECT count(*), max(id) FROM t") do t.eq(row[1], 3) t.eq(row[2], 3) end
  local st = db:prepare("SELECT name FROM t WHERE name = ?")
  st:bind_values(rows[2][1])
  t.eq(st:step(), sqlite.ROW)
  t.eq(st:get_values(), rows[2][1])
  t.eq(st:get_named_values().name, rows[2][1])
  t.eq(st:step(), sqlite.DONE)
  st:finalize()
end

t.cases("round trips", {
  { name = "memory", open = function() return sqlite.open_memory() end },
  { name = "file", open = function()
      local path = os.tmpname()
      local db = sqlite.open(path)
      local rows = fill(db)
      t.eq(db:close(), sqlite.OK)
      return sqlite.open(path), rows, path
    end },
}, function(c)
  local db, rows, path = c.open()
  rows = rows or fill(db)
  check(db, rows)
  t.eq(db:exec("UPDATE t SET score = score + 1"), sqlite.OK)
  t.eq(db:changes(), 3)
  db:close()
  if path then os.remove(path) end
end)

t.cases("errors", {
  { name = "bad sql in exec", run = function(db)
      t.eq(db:exec("SELEC nothing"), sqlite.ERROR)
      t.eq(db:errcode(), sqlite.ERROR)
      t.truthy(db:errmsg():find("syntax error"), "errmsg")
    end },
  { name = "bad sql in prepare", run = function(db)
      local st, msg = db:prepare("SELECT * FROM missing")
      t.eq(st, nil) t.truthy(msg:find("no such table"), msg)
    end },
  { name = "wrong bind count", run = function(db)
      local st = db:prepare("SELECT ?")
      t.fails(function() st:bind_values(1, 2) end, "incorrect number of parameters")
      st:finalize()
    end },
  { name = "exec callback", run = function(db)
      db:exec("CREATE TABLE k (v)") db:exec("INSERT INTO k VALUES (1), (2), (3)")
      local seen = {}
      t.eq(db:exec("SELECT v FROM k", function(ud, n, vals, names)
        seen[#seen + 1] = ud .. names[1] .. vals[1]
        return 0
      end, "u"), sqlite.OK)
      t.eq(table.concat(seen, ","), "uv1,uv2,uv3")
      t.eq(db:exec("SELECT v FROM k", function() return 1 end), sqlite.ABORT)
      t.fails(function() db:exec("SELECT v FROM k", function() error("in row", 0) end) end, "in row")
    end },
  { name = "closed database", run = function(db)
      local d = sqlite.open_memory()
      d:close()
      t.fails(function() d:exec("SELECT 1") end, "closed sqlite database")
    end },
  { name = "open fails", run = function()
      local db, code, msg = sqlite.open("/nonexistent/dir/x.db")
      t.eq(db, nil) t.eq(code, sqlite.CANTOPEN) t.truthy(msg)
    end },
}, function(c)
  local db = sqlite.open_memory()
  c.run(db)
  db:close()
end)
