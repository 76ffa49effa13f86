// The CVODE integrator of a co-simulation instance.
#pragma once

#include <stdint.h>

struct ModelInstance;
struct CvodeContext;
struct CvodeStatistics;

// Creates the context and the integrator; 0 on success, 1 on failure (nothing left behind).
int setupCvode(ModelInstance* instance, double tolerance);
// Integrates to target: 0 reached, 1 integration failure, 2 the model asked to terminate.
int integrateTo(ModelInstance* instance, double target);
// Re-initialises CVODE at the instance time (after an event); 0 or 1.
int reinitCvode(ModelInstance* instance, int withStatistics);
// Starts CVODE again from the states, outputs and inputs that leaving initialisation computed; 0 or 1.
int restartCvodeAfterInitialization(ModelInstance* instance);
// Input derivatives, output record and the host's last step end as a new integrator has them.
void forgetIntegratorHistory(ModelInstance* instance);
// Ends the open stretch of integration for the output derivatives with the outputs at the
// instance time; before an event, so that they are its left limit. The second form leaves the
// level of computed values as it was, so that the event update evaluates as without it.
void closeOutputStretch(ModelInstance* instance);
void closeOutputStretchBeforeEvent(ModelInstance* instance);
// Takes the input derivatives the host set for the coming step as the integrator's course;
// true when they differ from the course of the last step (the integrator must restart).
bool inputCourseChanged(ModelInstance* instance);
// After a step the inputs hold their values until the host sets new derivatives.
void endInputCourse(ModelInstance* instance);
// Whether a time lies so close after the current one that CVODE cannot step there (it would
// warn that the step is too small, or that t + h = t): such a point is reached without it.
bool withinIntegratorRounding(double time, double target);
void collectCvodeStatistics(ModelInstance* instance, CvodeStatistics* block);
// The final statistics report, then the release of the context.
void printCvodeStatistics(ModelInstance* instance);
void freeCvodeContext(ModelInstance* owner);
// Reports a negative CVODE flag with its name ("SUNDIALS_ERROR: ..."); 1 when it failed.
int checkSundialsFlag(ModelInstance* instance, int flag, const char* functionName);
// Reports a NULL result; 1 when it failed.
int checkSundialsPointer(ModelInstance* instance, const void* pointer, const char* functionName);
// Model's column-group count in use by the finite-difference Jacobian (process-wide).
int64_t columnGroupCount();
