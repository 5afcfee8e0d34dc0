-- Helpers of the HTTP interface: where the certificate-authority bundle is.
local utils = {}

-- The places a Debian system keeps its bundle, most likely first.
utils.ca_bundle_paths = {
  "/etc/ssl/certs/ca-certificates.crt",
  "/etc/pki/tls/certs/ca-bundle.crt",
  "/etc/ssl/cert.pem",
}

local function readable(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

-- The first bundle that exists, or nil.
function utils.find_ca_bundle(paths)
  for _, p in ipairs(paths or utils.ca_bundle_paths) do
    if readable(p) then return p end
  end
  return nil
end

return utils
