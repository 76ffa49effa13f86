// The only way the FMI layer runs the model: phase set-up, the model entry, QiErr mapping.
#pragma once

struct ModelInstance;

// Returns QiErr with -995..-990 mapped to 0; with a name, a failure is logged
// "%s: kvblock_ failed, QiErr = %d". converged (when given) tells whether modelPhase came back 0.
int evaluateModel(ModelInstance* instance, int demand, const char* name, int* converged);

// After a restored FMU state: the model's table objects built again from the restored arrays.
// Returns 0, or 1 after logging "%s: kvblock_ failed, QiErr = %d" with name.
int rebuildRestoredObjects(ModelInstance* instance, const char* name);
