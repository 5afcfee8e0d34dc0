-- The shared implementation of "cURL" and "cURL.safe": given the easy-handle
-- module, it builds the object-style interface.
--   local e = cURL.easy{ url = ..., writefunction = ..., httpheader = {...},
--                        postfields = ..., timeout = ..., cainfo = ...,
--                        ssl_verifypeer = ... }
--   e:perform(); e:getinfo_response_code(); e:close()
return function(curl)
  local M = {}

  local Easy = {}
  Easy.__index = Easy

  -- Each method returns what the handle returns: itself on success, or
  -- (the safe form) nil and the error.
  local function wrap(self, h, err)
    if h == nil then return nil, err end
    return self
  end

  function Easy:setopt(opts, value)
    if type(opts) == "table" then return wrap(self, self._h:setopt(opts)) end
    return wrap(self, self._h:setopt(opts, value))
  end

  function Easy:perform(opts)
    if opts then
      local ok, err = self:setopt(opts)
      if not ok then return nil, err end
    end
    return wrap(self, self._h:perform())
  end

  function Easy:getinfo(info) return self._h:getinfo(info) end
  function Easy:getinfo_response_code() return self._h:getinfo_response_code() end
  function Easy:close() return self._h:close() end
  function Easy:handle() return self._h end

  setmetatable(Easy, { __index = function(_, name)
    -- setopt_<name> and the rest of the handle's methods.
    if type(name) == "string" and name:find("^setopt_") then
      return function(self, v) return wrap(self, self._h[name](self._h, v)) end
    end
  end })

  function M.easy(opts)
    local h, err = curl.easy()
    if not h then return nil, err end
    local e = setmetatable({ _h = h }, Easy)
    if opts then
      local ok, serr = e:setopt(opts)
      if not ok then return nil, serr end
    end
    return e
  end

  M.version = curl.version
  for k, v in pairs(curl) do
    if type(k) == "string" and (k:find("^OPT_") or k:find("^INFO_")) then M[k] = v end
  end
  return M
end
