/*
 * Holds what pad devices of different kinds share: clearing the tables, scaling analogue integers
 * to floats and lending pointers into the device's own arrays. Update and Rumble are empty here,
 * so a subclass supplies the decoding and calls NormaliseAnalogue once the integers are stored.
 */
#include "engine/Controller/AMAVOPadDevice.h"

void CAMAVOPadDevice::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOPadDevice::CAMAVOPadDevice(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

void CAMAVOPadDevice::Update() {}
void CAMAVOPadDevice::Rumble(f32) {}

void CAMAVOPadDevice::Reset() {
  for (CMAVOPadDigitalState& input : inputs) input.current = input.previous = 0;
  for (CMAVOPadAnalogueState& record : analogue) {
    record.x = record.y = record.value = 0;
    record.normalisedX = record.normalisedY = record.normalisedValue = 0.0f;
    record.previousX = record.previousY = record.previousValue = 0;
  }
}

void CAMAVOPadDevice::NormaliseAnalogue() {
  // Records from analogueCount upwards keep their old floats. Nothing is clamped: 127 gives 1.0,
  // 137 about 1.08.
  for (u32 i = 0; i < analogueCount; ++i) {
    CMAVOPadAnalogueState& record = analogue[i];
    record.normalisedX = static_cast<f32>(record.x) / 127.0f;
    record.normalisedY = static_cast<f32>(record.y) / 127.0f;
    record.normalisedValue = static_cast<f32>(record.value) / 127.0f;
  }
}

CMAVOPadAnalogueState* CAMAVOPadDevice::GetAnalogue(u32 index) {
  return index < analogueCount ? &analogue[index] : nullptr;
}

CMAVOPadDigitalState* CAMAVOPadDevice::GetInputStates() { return inputs; }
