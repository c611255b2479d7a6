// Events: a sender builds an event (a type id and a payload after it),
// usually as a local value, and hands it by pointer to a receiver's
// CMAVOKel::OnEvent, or to every object of a class at once. A receiver
// compares the event's type id with its kind's id before it reads the
// payload; each kind's id is drawn once from the registry's type-id counter.
#pragma once

#include "platform/os/types.h"

class CMAVOKelInstanceIterator;

class CAMAVOEvent {
 public:
  CAMAVOEvent() = default;
  virtual ~CAMAVOEvent() = default;

  u32 typeId = 0;
  u32 reserved = 0;  // cleared; the base does not use it
};

// Restarts the iterator and sends the event to every object it yields, in
// iterator order; the answers are ignored. Returns 1.
int MAVOSendEventToInstances(CAMAVOEvent* event, CMAVOKelInstanceIterator* instances);
