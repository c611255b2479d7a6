// Something that names scene objects by plain pointer and must let go of
// one as it is destroyed (a skin's root parent and bones): while a watcher
// lives, every scene object's destructor tells it.
#pragma once

#include "NiMain/NiLiveListLink.h"

class NiAVObject;

class NiAVObjectWatcher {
 public:
  NiAVObjectWatcher() = default;
  virtual ~NiAVObjectWatcher() = default;
  NiAVObjectWatcher(const NiAVObjectWatcher&) = delete;
  NiAVObjectWatcher& operator=(const NiAVObjectWatcher&) = delete;

  // Drops every pointer the watcher holds to pkObject.
  virtual void ForgetObject(const NiAVObject* pkObject) = 0;

  // Tells every live watcher that pkObject is being destroyed.
  static void ForgetEverywhere(const NiAVObject* pkObject) {
    for (NiAVObjectWatcher* pkWatcher = NiLiveListLink<NiAVObjectWatcher>::GetHead(); pkWatcher != nullptr;
         pkWatcher = pkWatcher->m_kLiveLink.GetNext()) {
      pkWatcher->ForgetObject(pkObject);
    }
  }

 private:
  NiLiveListLink<NiAVObjectWatcher> m_kLiveLink{this};
};

// A watcher member that passes the news on to its owner's ForgetObject.
template <class T>
class NiAVObjectWatch : public NiAVObjectWatcher {
 public:
  explicit NiAVObjectWatch(T* pkOwner) : m_pkOwner(pkOwner) {}
  void ForgetObject(const NiAVObject* pkObject) override { m_pkOwner->ForgetObject(pkObject); }

 private:
  T* m_pkOwner;
};
