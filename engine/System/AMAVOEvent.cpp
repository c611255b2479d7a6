/*
 * Broadcasts one shared event object, so a receiver's change to it reaches later receivers.
 */
#include "engine/System/AMAVOEvent.h"

#include "engine/System/mavokelregistrationmanager.h"

int MAVOSendEventToInstances(CAMAVOEvent* event, CMAVOKelInstanceIterator* instances) {
  instances->Reset();
  while (CMAVOKel* object = instances->Next()) object->OnEvent(event);
  return 1;
}
