#ifndef VORN_PLATFORM_BASE_HELD_WALK_H_
#define VORN_PLATFORM_BASE_HELD_WALK_H_

namespace vorn {

// One trigger's files, from its claim to its result, waits for the
// municipality or a database among them: a WalkStep (files.h) that spans
// them. Each folder the trigger uses is walked once in it, as any path is
// (never through another user's link), and checked once (a recorded
// folder's place in its mount); every step within joins it, so that a save
// on a share costs its own calls.
// In place of a walk at each step, the kernel's mount table is watched,
// which asks no share: once a mount comes or goes (a share taken away,
// mounted again, back empty), all it holds is let go, and what comes next
// walks and checks its folders again, as a step of its own does; so it is
// once a failure is judged (WhyUnreachable): a share back empty without a
// new mount is seen as before.
// Made while a step lives on the thread, it joins that one.
class HeldWalk {
 public:
  HeldWalk();
  ~HeldWalk();
  HeldWalk(const HeldWalk&) = delete;
  HeldWalk& operator=(const HeldWalk&) = delete;

 private:
  bool outermost_ = false;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_HELD_WALK_H_
