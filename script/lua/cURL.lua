-- The object-style HTTP interface over the raising easy handles.
return require("cURL.impl.cURL")(require("lcurl"))
