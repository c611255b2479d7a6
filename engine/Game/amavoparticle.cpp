/*
 * Gives the particle base's virtual destructor its defaulted, out-of-line definition.
 */
#include "engine/Game/amavoparticle.h"

CAMAVOParticle::~CAMAVOParticle() = default;
