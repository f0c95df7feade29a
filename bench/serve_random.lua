-- wrk script: every request a different character (ten random colours, a
-- random species and one random pose), so no answer can come from a cache.
local thread_count = 0

function setup(thread)
  thread_count = thread_count + 1
  thread:set("thread_id", thread_count)
end

function init(args)
  math.randomseed(os.time() * 1000 + (thread_id or 0) * 7919)
end

local directions = { "N", "S", "E", "W" }

request = function()
  local colors = {}
  for i = 1, 10 do
    colors[i] = math.random(0, 95)
  end
  local path = "/v1/anim.gif?colors=" .. table.concat(colors, ",") ..
      "&species=" .. math.random(0, 4) ..
      "&frames=" .. directions[math.random(1, 4)] .. math.random(0, 4) ..
      "&delay=" .. math.random(1, 65535)
  return wrk.format("GET", path)
end
