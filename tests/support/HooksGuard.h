// Swaps a hooks struct (a ZM...Hooks got by its ZMGet...Hooks(), MAVOGet...,
// NiGet..., HostGet...) for the length of a test: the guard keeps a copy of
// the whole struct when it is made and puts it back when it goes, whatever
// the test changed in between. Make it after the registrations the test
// runs, so that it restores what they filled. A test that changes a hook
// holds a guard on its struct; it never puts a hook back by hand. The few
// callbacks that keep the form of a single global (MAVOFileStatusCallback)
// are guarded the same way: HooksGuard<MAVOFileStatusFn>.
#pragma once

namespace zmtest {

template <class Hooks>
class HooksGuard {
 public:
  explicit HooksGuard(Hooks& hooks) : m_hooks(hooks), m_saved(hooks) {}
  // Swaps in the replacement at once.
  HooksGuard(Hooks& hooks, const Hooks& replacement) : m_hooks(hooks), m_saved(hooks) { m_hooks = replacement; }
  ~HooksGuard() { m_hooks = m_saved; }
  HooksGuard(const HooksGuard&) = delete;
  HooksGuard& operator=(const HooksGuard&) = delete;

 private:
  Hooks& m_hooks;
  Hooks m_saved;
};

}  // namespace zmtest
