// Storage that runs out at every point of reading and rendering: each call
// either does its whole work or returns kOutOfMemory with nothing half made,
// and the process goes on. This test binary replaces the global operator new
// so that the Nth request made by the call under test fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "character.h"
#include "qpk_builder.h"
#include "render.h"
#include "sprite_set.h"

using namespace quendrel;
using testutil::QpkBuilder;
using testutil::QpkFrame;

namespace {

// Requests still to be served before one fails; negative: none fails.
std::atomic<long> budget{-1};
std::atomic<bool> failed{false};

bool ShouldFail() {
  long left = budget.load();
  while (left >= 0) {
    if (budget.compare_exchange_weak(left, left - 1)) {
      if (left == 0) {
        failed = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (ShouldFail()) {
    return nullptr;
  }
  if (alignment <= alignof(std::max_align_t)) {
    return std::malloc(size == 0 ? 1 : size);
  }
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

// Runs `call` with the Nth request failing, for N = 0, 1, 2, ... until a run
// meets no failure. `check` sees every run's status and whether a request
// failed in it; it runs with no request set to fail, so that its own checks
// may ask for storage. Returns how many runs met a failure.
int EveryFailurePoint(const std::function<Status()>& call,
                      const std::function<void(Status, bool)>& check) {
  for (long n = 0;; ++n) {
    failed = false;
    budget = n;
    const Status status = call();
    budget = -1;
    SCOPED_TRACE("request " + std::to_string(n) + " fails");
    check(status, failed);
    if (!failed) {
      return static_cast<int>(n);
    }
  }
}

std::string Sprites() {
  QpkBuilder qpk;
  qpk.Frame(AnimationFrameNumber(kSouth, kStanding, 0), QpkFrame::Filled(20, 30, 199, 5, 5));
  qpk.Frame(AnimationFrameNumber(kEast, kWalkingFirst, 0), QpkFrame::Filled(30, 20, 128, 2, 9));
  qpk.Frame(PortraitFrameNumber(1, 0), QpkFrame::Filled(9, 9, 50));
  return qpk.Bytes();
}

TEST(OutOfMemory, ReadingAndRenderingGoOnOrSaySo) {
  const std::string bytes = Sprites();
  const std::string ini = "Colors=!!!!!!!!!!\nSpec=10\nName=A name longer than any short string\n";

  SpriteSetStruct set;
  const int set_points = EveryFailurePoint(
      [&] {
        return LoadSpriteSet(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             &set);
      },
      [&](Status status, bool hit) {
        EXPECT_EQ(status, hit ? Status::kOutOfMemory : Status::kOk);
        EXPECT_EQ(set.bytes.size(), hit ? 0u : bytes.size());
      });
  EXPECT_GT(set_points, 0);

  CharacterStruct character;
  EveryFailurePoint([&] { return ReadCharacterData(ini.data(), ini.size(), &character); },
                    [&](Status status, bool hit) {
                      EXPECT_EQ(status, hit ? Status::kOutOfMemory : Status::kOk);
                    });
  ASSERT_TRUE(character.name.has_value());

  AnimationOptionsStruct animation;
  animation.items = {"@S1", "@E2", "@S1", "@E2"};
  RenderResultStruct reference;
  ASSERT_EQ(RenderAnimation(set, character, animation, &reference), Status::kOk);
  ASSERT_EQ(reference.frames, 4u);
  RenderResultStruct result;
  const int animation_points = EveryFailurePoint(
      [&] {
        result = RenderResultStruct{};
        return RenderAnimation(set, character, animation, &result);
      },
      [&](Status status, bool hit) {
        EXPECT_EQ(status, hit ? Status::kOutOfMemory : Status::kOk);
        if (status == Status::kOk) {
          EXPECT_EQ(result.gif, reference.gif);
          EXPECT_TRUE(result.complete);
        } else {
          EXPECT_TRUE(result.gif.empty());
          EXPECT_EQ(result.frames, 0u);
          EXPECT_NE(result.step, RenderStep::kNone);
        }
      });
  // Requests that failed include the encoder's tables of both poses.
  EXPECT_GT(animation_points, 4);

  RenderResultStruct face;
  ASSERT_EQ(RenderPortrait(set, character, {3}, &face), Status::kOk);
  EveryFailurePoint(
      [&] {
        result = RenderResultStruct{};
        return RenderPortrait(set, character, {3}, &result);
      },
      [&](Status status, bool hit) {
        EXPECT_EQ(status, hit ? Status::kOutOfMemory : Status::kOk);
        EXPECT_EQ(result.gif.empty(), status != Status::kOk);
        if (status == Status::kOk) {
          EXPECT_EQ(result.gif, face.gif);
        }
      });
}

}  // namespace
