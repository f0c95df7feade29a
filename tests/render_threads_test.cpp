// Rendering from 8 threads at once, all sharing one sprite set of each kind
// and one record per character: every result must equal the one rendered
// alone. Run under ThreadSanitizer too, which reports any state the calls
// share behind the caller's back.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "character.h"
#include "render.h"
#include "sprite_set.h"
#include "test_util.h"

using namespace quendrel;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

std::string SampleDir() {
  const char* bin = std::getenv("QUENDREL_BIN");
  return std::string(bin != nullptr ? bin : ".") + "/sample";
}

struct Job {
  const CharacterStruct* character;
  bool portrait;
  AnimationOptionsStruct animation;
  PortraitOptionsStruct border;
};

struct Outcome {
  Status status;
  RenderResultStruct result;
};

Outcome Render(const Job& job, const SpriteSetStruct& player, const SpriteSetStruct& portrait) {
  Outcome o;
  o.status = job.portrait ? RenderPortrait(portrait, *job.character, job.border, &o.result)
                          : RenderAnimation(player, *job.character, job.animation, &o.result);
  return o;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.status != b.status || a.result.gif != b.result.gif ||
      a.result.events.size() != b.result.events.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.result.events.size(); ++i) {
    const FrameEventStruct& x = a.result.events[i];
    const FrameEventStruct& y = b.result.events[i];
    if (x.kind != y.kind || x.item != y.item || x.frame != y.frame || x.short_data != y.short_data) {
      return false;
    }
  }
  return true;
}

TEST(Threads, RenderingFromEightThreadsMatchesRenderingAlone) {
  SpriteSetStruct player;
  SpriteSetStruct portrait;
  ASSERT_EQ(ReadSpriteSet((SampleDir() + "/player.qpk").c_str(), &player), Status::kOk);
  ASSERT_EQ(ReadSpriteSet((SampleDir() + "/portrait.qpk").c_str(), &portrait), Status::kOk);

  const char* names[] = {"rodent.ini", "equine.ini", "feline.ini", "canine.ini", "musteline.ini"};
  std::vector<CharacterStruct> characters(std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string text = testutil::ReadFile(SampleDir() + "/" + names[i]);
    ASSERT_FALSE(text.empty()) << names[i];
    ASSERT_EQ(ReadCharacterData(text.data(), text.size(), &characters[i]), Status::kOk);
  }

  // Every pose, with and without a shadow and border, and an animation that
  // stops at an invalid item.
  std::vector<std::string> poses;
  for (const char* d : {"@S", "@E", "@W", "@N"}) {
    for (char p = '0'; p <= '4'; ++p) {
      poses.push_back(d + std::string(1, p));
    }
  }
  std::vector<Job> jobs;
  for (const CharacterStruct& ch : characters) {
    for (std::int16_t colour : {kNoShadow, std::int16_t{7}}) {
      Job anim{&ch, false, {}, {}};
      anim.animation.shadowcolor = colour;
      anim.animation.delay = static_cast<std::uint16_t>(20 + colour);
      anim.animation.items = poses;
      jobs.push_back(anim);
      Job face{&ch, true, {}, {}};
      face.border.bordercolor = colour;
      jobs.push_back(face);
    }
    Job stopped{&ch, false, {}, {}};
    stopped.animation.items = {"@S1", "@N3", "@X1", "@S1"};
    jobs.push_back(stopped);
  }

  std::vector<Outcome> alone;
  for (const Job& job : jobs) {
    alone.push_back(Render(job, player, portrait));
    ASSERT_EQ(alone.back().status, Status::kOk);
    ASSERT_FALSE(alone.back().result.gif.empty());
  }

  // Each thread renders every job several times, starting at its own place so
  // that different pictures are made at the same moment.
  std::atomic<int> mismatches{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
        std::this_thread::yield();
      }
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
          const std::size_t j = (k + static_cast<std::size_t>(t) * 3) % jobs.size();
          if (!Same(Render(jobs[j], player, portrait), alone[j])) {
            mismatches.fetch_add(1);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
