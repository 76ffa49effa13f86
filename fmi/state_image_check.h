// The values an FMU-state image may hold. An image comes from outside; a value that no run of
// this library writes (a homotopy step of 0, a switched-on inline integration, a restart request
// of two billion) would make a later call loop without end, so such an image makes no state.
#pragma once

struct ModelInstance;

// True when every checked field of an unpacked state, and of the start of initialisation it
// carries, holds a value this library can write. Otherwise logs the first field that does not,
// with its value (fmi2Error), and returns false. The state's records are its own, unpacked.
bool stateImageValuesWritable(ModelInstance* instance, const ModelInstance* state);
