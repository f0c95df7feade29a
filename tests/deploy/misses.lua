-- wrk script: every request asks for a picture not asked for before, so each
-- one passes the cache and reaches a replica. One request in four is a POST
-- of a character file, unless the script's argument is "get"
-- (wrk ... -s misses.lua URL -- get). Counts the responses that are neither 2xx nor 304 and
-- prints, at the end, one line:
--   requests N bad M first-bad STATUS
-- (STATUS 0 when every response was good).

local threads = {}
local thread_count = 0

function setup(thread)
  thread_count = thread_count + 1
  thread:set("id", thread_count)
  table.insert(threads, thread)
end

local n = 0
local posts = true
bad = 0
first_bad = 0
answered = 0

-- Ten colour values from the digits of n, so consecutive requests differ.
local function colors(k)
  local values = {}
  for i = 1, 10 do
    values[i] = k % 10
    k = math.floor(k / 10)
  end
  return values
end

function init(args)
  posts = args[1] ~= "get"
end

function request()
  n = n + 1
  local c = colors(n)
  local name = "load" .. id .. "x" .. n
  if posts and n % 4 == 0 then
    local chars = {}
    for i = 1, 10 do
      chars[i] = string.char(32 + c[i])
    end
    local body = "Colors=" .. table.concat(chars) .. "\nSpec=" .. (n % 3) .. (n % 5) ..
                 "0\nName=" .. name .. "\n"
    return wrk.format("POST", "/v1/face.gif?border=" .. (n % 40),
                      {["Content-Type"] = "text/plain"}, body)
  end
  return wrk.format("GET", "/v1/anim.gif?colors=" .. table.concat(c, ",") ..
                    "&gender=" .. (n % 3) .. "&species=" .. (n % 5) .. "&name=" .. name)
end

function response(status, headers, body)
  answered = answered + 1
  if not ((status >= 200 and status < 300) or status == 304) then
    bad = bad + 1
    if first_bad == 0 then
      first_bad = status
    end
  end
end

function done(summary, latency, requests)
  local total_bad, total, first = 0, 0, 0
  for _, thread in ipairs(threads) do
    total_bad = total_bad + thread:get("bad")
    total = total + thread:get("answered")
    if first == 0 then
      first = thread:get("first_bad")
    end
  end
  io.write(string.format("requests %d bad %d first-bad %d\n", total, total_bad, first))
end
