/*
 * Gives pad events their type id and copies axis values in and out; the getters write through
 * every pointer unchecked, so none may be null.
 */
#include "engine/Controller/MAVOPadEvent.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOPadEvent::CMAVOPadEvent() { typeId = GetTypeId(); }

u32 CMAVOPadEvent::GetTypeId() {
  // Initialised once, so all pad events share one id.
  static const u32 typeId = CMAVOKelRegistrationManager::NewTypeId();
  return typeId;
}

void CMAVOPadEvent::GetAxes(s32* x, s32* y) const {
  *x = axisX;
  *y = axisY;
}

void CMAVOPadEvent::GetAxesEx(s32* a, s32* b, s32* c, s32* d, s32* e) const {
  *a = axisX;
  *b = axisY;
  *c = firstValue;
  *d = secondAxisX;
  *e = secondAxisY;
}

void CMAVOPadEvent::SetAxes(s32 x, s32 y) {
  axisX = x;
  axisY = y;
}

void CMAVOPadEvent::SetAxesEx(s32 a, s32 b, s32 c, s32 d, s32 e) {
  axisX = a;
  axisY = b;
  firstValue = c;
  secondAxisX = d;
  secondAxisY = e;
}
