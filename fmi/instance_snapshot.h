// A copy of everything that setting values and evaluating the model can change in an instance,
// to put the instance back exactly as it was after evaluations that must leave no trace (the
// perturbed evaluations of a directional derivative). Unlike an FMU state it holds nothing of
// the instance's life (its state, time, integrator, kept initialisation copy), so putting it back
// neither rebuilds objects nor restarts the integrator.
#pragma once

struct ModelInstance;
struct InstanceSnapshot;

// A new copy of the instance as it is now, from the host's allocator; NULL when that fails
// (nothing is logged).
InstanceSnapshot* takeInstanceSnapshot(ModelInstance* instance);
// Puts the copied values back into the instance they were taken from.
void restoreInstanceSnapshot(ModelInstance* instance, const InstanceSnapshot* snapshot);
// Gives the copy back to the host; NULL is skipped.
void releaseInstanceSnapshot(ModelInstance* instance, InstanceSnapshot* snapshot);
