#ifndef VORN_TESTS_SUPPORT_SCOPED_GLOBALS_H_
#define VORN_TESTS_SUPPORT_SCOPED_GLOBALS_H_

// Guards for the process-wide clock, sleeper, random source and regional settings: each
// installs its replacement for its own lifetime and puts the real one back
// however the test ends, a failed assertion included, so no later test of
// the binary runs with it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/regional_settings.h"

namespace vorn::testing {

class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock) { SetClock(clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

class ScopedSleeper {
 public:
  explicit ScopedSleeper(Sleeper* sleeper) { SetSleeper(sleeper); }
  ~ScopedSleeper() { SetSleeper(nullptr); }
  ScopedSleeper(const ScopedSleeper&) = delete;
  ScopedSleeper& operator=(const ScopedSleeper&) = delete;
};

class ScopedRandom {
 public:
  explicit ScopedRandom(RandomSource* random) { SetRandom(random); }
  ~ScopedRandom() { SetRandom(nullptr); }
  ScopedRandom(const ScopedRandom&) = delete;
  ScopedRandom& operator=(const ScopedRandom&) = delete;
};

// Aside names (MoveAsideUnderFreshName) whose random part is drawn in turn,
// Part(1) first, installed while it lives: the names the program takes are
// known.
class AsideNamesInTurn {
 public:
  AsideNamesInTurn() {
    SetAsideNameSource([this](std::string&, int&) { return Part(++drawn_); });
  }
  ~AsideNamesInTurn() { SetAsideNameSource({}); }
  AsideNamesInTurn(const AsideNamesInTurn&) = delete;
  AsideNamesInTurn& operator=(const AsideNamesInTurn&) = delete;

  // The random part of the n-th name drawn, 32 hex digits as the kernel's.
  static std::string Part(int n) {
    char part[33];
    std::snprintf(part, sizeof part, "%032x", n);
    return part;
  }

 private:
  int drawn_ = 0;
};

// A sleeper that does not sleep: it records the length of every wait, in
// order, installed while it lives.
class SonoGravado : public Sleeper {
 public:
  SonoGravado() : guard_(this) {}
  void Sleep(int64_t ms) override { duracoes.push_back(ms); }

  std::vector<int64_t> duracoes;

 private:
  ScopedSleeper guard_;
};

// Keeps its own copy of the settings it installs.
class ScopedRegionalSettings {
 public:
  explicit ScopedRegionalSettings(const RegionalSettings& settings) : settings_(settings) {
    SetRegionalSettings(&settings_);
  }
  ~ScopedRegionalSettings() { SetRegionalSettings(nullptr); }
  ScopedRegionalSettings(const ScopedRegionalSettings&) = delete;
  ScopedRegionalSettings& operator=(const ScopedRegionalSettings&) = delete;

 private:
  RegionalSettings settings_;
};

// A clock that always tells `agora`, installed while it lives.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TDateTime agora) : agora_(agora), guard_(this) {}
  TDateTime Now() const override { return agora_; }

 private:
  TDateTime agora_;
  ScopedClock guard_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_SCOPED_GLOBALS_H_
