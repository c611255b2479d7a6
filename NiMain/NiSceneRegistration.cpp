/*
 * Registers the node loaders first, then the drawing classes, then the lighting classes.
 */
#include "NiMain/NiSceneRegistration.h"

#include "NiMain/NiNode.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiTexturingProperty.h"

void NiRegisterSceneClasses() {
  NiNode::RegisterLoaders();
  NiRegisterDrawingClasses();
  NiRegisterLightingClasses();
}
