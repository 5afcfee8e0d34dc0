-- The HTTP modules against a local server: GET, POST, headers, the
-- response code, errors raised by "lcurl" and returned by "lcurl.safe",
-- the "cURL" wrappers, and a self-signed peer refused unless its
-- certificate is given as the CA file.
local t = require "testlib"
local lcurl = require "lcurl"
local safe = require "lcurl.safe"
local cURL = require "cURL"
local cURLsafe = require "cURL.safe"
local utils = require "cURL.utils"

local dir = package.path:match("^([^;]*)/%?%.lua;")

-- Starts the server; returns its base URL, its certificate (TLS) and a
-- function that stops it.
local function serve(tls)
  local p = assert(io.popen("/usr/bin/python3 " .. dir .. "/httpd.py" .. (tls and " --tls" or "")))
  local port, cert = p:read("*n", "*l")
  assert(port, "the server did not start")
  cert = cert:match("%S+")
  local base = (tls and "https" or "http") .. "://127.0.0.1:" .. math.tointeger(port)
  return base, cert, function()
    local e = lcurl.easy()
    e:setopt_url(base .. "/quit")
    e:setopt_writefunction(function() end)
    if tls then e:setopt_cainfo(cert) end
    e:perform()
    e:close()
    p:close()
  end
end

local function get(url, opts)
  local body = {}
  local e = lcurl.easy()
  e:setopt(lcurl.OPT_URL, url)
  e:setopt(lcurl.OPT_WRITEFUNCTION, function(s) body[#body + 1] = s end)
  e:setopt(lcurl.OPT_TIMEOUT, 20)
  if opts then e:setopt(opts) end
  e:perform()
  local code = e:getinfo(lcurl.INFO_RESPONSE_CODE)
  e:close()
  return table.concat(body), code
end

local base, _, stop = serve(false)

t.cases("lcurl", {
  { name = "get", run = function()
      local body, code = get(base .. "/hello")
      t.eq(body, "hello from the test server") t.eq(code, 200)
    end },
  { name = "status", run = function() local _, code = get(base .. "/nothing") t.eq(code, 404) end },
  { name = "large body in pieces", run = function()
      local body = get(base .. "/big") t.eq(#body, 1000000)
    end },
  { name = "headers", run = function()
      t.eq(get(base .. "/headers", { httpheader = { "X-Test: forty two" } }), "x-test=forty two")
    end },
  { name = "post", run = function()
      t.eq(get(base .. "/echo", { postfields = "a=1&b='q'", httpheader = { "Content-Type: text/x-test" } }),
        "posted:a=1&b='q';type=text/x-test")
    end },
  { name = "version", run = function() t.truthy(lcurl.version():find("libcurl/"), "version") end },
  { name = "raised error", run = function()
      local e = lcurl.easy{ url = "http://127.0.0.1:1/", timeout = 5 }
      local msg = t.fails(function() e:perform() end)
      t.eq(getmetatable(msg).__name, "lcurl.error")
      t.eq(msg:no(), 7)
      t.truthy(tostring(msg):find("Couldn't connect"), tostring(msg))
    end },
  { name = "safe error", run = function()
      local e = safe.easy{ url = "http://127.0.0.1:1/", timeout = 5 }
      local r, err = e:perform()
      t.eq(r, nil) t.eq(err:no(), 7)
    end },
  { name = "write function error passes out of perform", run = function()
      local e = lcurl.easy{ url = base .. "/hello", writefunction = function() error("in write", 0) end }
      t.fails(function() e:perform() end, "in write")
    end },
  { name = "write function stops the transfer", run = function()
      local r, err = safe.easy{ url = base .. "/hello", writefunction = function() return false end }:perform()
      t.eq(r, nil) t.eq(err:no(), 23)
    end },
  { name = "only web protocols", run = function()
      local r, err = safe.easy{ url = "file:///etc/hostname" }:perform()
      t.eq(r, nil) t.eq(err:no(), 1)
    end },
  { name = "bad option value", run = function()
      t.fails(function() lcurl.easy():setopt_url({}) end, "string expected")
    end },
}, function(c) c.run() end)

t.cases("cURL", {
  { name = "easy perform", run = function()
      local out = {}
      local e = cURL.easy{ url = base .. "/hello", writefunction = function(s) out[#out + 1] = s end }
      t.eq(e:perform(), e)
      t.eq(e:getinfo_response_code(), 200)
      t.eq(table.concat(out), "hello from the test server")
      e:close()
    end },
  { name = "post through perform options", run = function()
      local out = {}
      local e = cURL.easy{ url = base .. "/echo" }
      e:perform{ postfields = "x", writefunction = function(s) out[#out + 1] = s end }
      t.eq(table.concat(out), "posted:x;type=application/x-www-form-urlencoded")
    end },
  { name = "raising and safe", run = function()
      t.fails(function() cURL.easy{ url = "http://127.0.0.1:1/" }:perform() end, "Couldn't connect")
      local r, err = cURLsafe.easy{ url = "http://127.0.0.1:1/" }:perform()
      t.eq(r, nil) t.eq(err:no(), 7)
    end },
  { name = "CA bundle", run = function()
      t.eq(utils.find_ca_bundle(), "/etc/ssl/certs/ca-certificates.crt")
      t.eq(utils.find_ca_bundle{ "/nonexistent" }, nil)
    end },
}, function(c) c.run() end)

stop()

local tbase, cert, tstop = serve(true)
t.cases("TLS peer with a self-signed certificate", {
  { name = "refused by default", run = function()
      local r, err = safe.easy{ url = tbase .. "/hello", writefunction = function() end }:perform()
      t.eq(r, nil) t.eq(err:no(), 60)
    end },
  { name = "refused with the system bundle", run = function()
      local r, err = safe.easy{ url = tbase .. "/hello", cainfo = utils.find_ca_bundle(),
        writefunction = function() end }:perform()
      t.eq(r, nil) t.eq(err:no(), 60)
    end },
  { name = "accepted with its certificate as CA file", run = function()
      local body, code = get(tbase .. "/hello", { cainfo = cert })
      t.eq(code, 200) t.eq(body, "hello from the test server")
    end },
  { name = "accepted only when the script turns verification off", run = function()
      local r, err = safe.easy{ url = tbase .. "/hello", ssl_verifypeer = true, ssl_verifyhost = 2,
        writefunction = function() end }:perform()
      t.eq(r, nil) t.eq(err:no(), 60)
      local _, code = get(tbase .. "/hello", { ssl_verifypeer = false, ssl_verifyhost = 0 })
      t.eq(code, 200)
    end },
}, function(c) c.run() end)
tstop()

-- The TLS stand-in server peer (it speaks the RPC protocol, not HTTP): its
-- self-signed certificate is refused unless given as the CA file; with it
-- the handshake passes and only the HTTP exchange fails.
local tmp = os.tmpname()
os.remove(tmp)
assert(os.execute("mkdir -m 700 " .. tmp))
assert(os.execute("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
  .. " -addext subjectAltName=IP:127.0.0.1 -keyout " .. tmp .. "/key.pem -out " .. tmp
  .. "/cert.pem 2>/dev/null"))
local peer = assert(io.popen("/usr/bin/python3 " .. dir .. "/../peers/z9peer.py --mode ssl --cert "
  .. tmp .. "/cert.pem --key " .. tmp .. "/key.pem --connections 2 --timeout 5"))
local pport = assert(peer:read("*l"):match("^port (%d+)$"), "the peer did not start")
local purl = "https://127.0.0.1:" .. pport .. "/"
t.cases("TLS stand-in peer", {
  { name = "refused without its certificate", run = function()
      local r, err = safe.easy{ url = purl, timeout = 10, writefunction = function() end }:perform()
      t.eq(r, nil) t.eq(err:no(), 60)
    end },
  { name = "handshake passes with its certificate as CA file", run = function()
      local r, err = safe.easy{ url = purl, timeout = 3, cainfo = tmp .. "/cert.pem",
        writefunction = function() end }:perform()
      -- Not a certificate or handshake failure: the reply is no HTTP.
      t.eq(r, nil)
      t.truthy(err:no() ~= 60 and err:no() ~= 35, "error " .. tostring(err))
    end },
}, function(c) c.run() end)
peer:close()
os.execute("rm -rf " .. tmp)
