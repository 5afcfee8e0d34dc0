-- The object-style HTTP interface over the easy handles that return their
-- errors (nil and the error) instead of raising them.
return require("cURL.impl.cURL")(require("lcurl.safe"))
