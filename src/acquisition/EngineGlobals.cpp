// The program's engine and recorder. They are defined here together so that they are built in
// this order (the recorder takes the engine as its owner) and destroyed in the reverse one: the
// recorder closes a flight that is still recording while the engine it reads from still exists.
#include "acquisition/KAV2W.h"
#include "acquisition/RawData.h"

CKAV2W g_Engine;
CRawData g_RawData(&g_Engine);

namespace {

// The engine hands its raw blocks and message events to the recorder for as long as both
// exist; the link goes first at the end.
struct RecorderBinding {
  RecorderBinding() { g_Engine.SetRecorder(&g_RawData); }
  ~RecorderBinding() { g_Engine.SetRecorder(nullptr); }
};
const RecorderBinding g_Binding;

}  // namespace
