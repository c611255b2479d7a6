// Host stand-in for the console's audio-RAM transfer queue. A posted request
// is carried out at once (the bytes are copied during the post); its
// completion runs later at interrupt level, never inside the post: high
// priority before low, each in posting order.
#pragma once

#include "platform/os/types.h"

constexpr u32 ARQ_TYPE_MRAM_TO_ARAM = 0;
constexpr u32 ARQ_TYPE_ARAM_TO_MRAM = 1;
constexpr u32 ARQ_PRIORITY_LOW = 0;
constexpr u32 ARQ_PRIORITY_HIGH = 1;

struct ARQRequest;
using ARQCallback = void (*)(ARQRequest* request);

// The request record; the queue fills it from the post's arguments and hands
// it to the completion. It must stay valid until the completion has run.
struct ARQRequest {
  ARQRequest* next;
  u32 owner;
  u32 type;
  u32 priority;
  u32 source;       // main-memory or audio-RAM address, by type
  u32 destination;  // the other side
  u32 length;
  ARQCallback callback;
};

void ARQInit();
// A transfer whose source or destination range leaves audio RAM or the
// arena, or an unknown type or priority, is a program error (OSPanic).
void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 destination, u32 length,
                    ARQCallback callback);
