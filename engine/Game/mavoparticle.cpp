/*
 * Holds the particle's out-of-line destructor, whose own members need no cleanup.
 */
#include "engine/Game/mavoparticle.h"

CMAVOParticle::~CMAVOParticle() = default;
