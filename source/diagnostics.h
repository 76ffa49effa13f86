// Diagnostics beyond plain messages: the registry of nonlinear-system tags and the solver
// summary, the block profiling table, the dominating components with "diagnostics_summary.txt",
// and the interrupt handling of a standalone simulation run.
//
// Inside a model library only registerNonlinearTag and checkInterruptRequest are reached; the
// rest serves a standalone run. A model library never installs a signal handler: only
// interruptHandler and interruptPrompt, which nothing in a library calls, install one.
#pragma once

#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// Nonlinear-system tags and the solver summary
// ---------------------------------------------------------------------------------------------

// In: capacity (QNLmax), system number k (from 1), tag "Tag: name". Registers name for
// system k when option bit 0x20000 is set; repeated or out-of-range systems are ignored.
void registerNonlinearTag(int capacity, int k, const char* tag);
// The registered tag of system k (from 1), or NULL.
const char* nonlinearTag(int k);
int nonlinearTagCount();

// The summary table from the model's statistics tables (nonlinearStatisticsTables).
void printNonlinearSummary();
// The summary table of n systems from given per-system counts (entry k-1 for system k).
void printNonlinearSummaryOf(int n, const int32_t* calls, const int32_t* residues, const int32_t* jacobians,
                             int profilingEnabled);

// The block profiling table of the bound record.
void printBlockTimers();

// ---------------------------------------------------------------------------------------------
// Dominating components of a standalone run
// ---------------------------------------------------------------------------------------------

// Registers the run's counters: three per component (step limited, error dominated, above
// 10 % of the error); NULL removes them.
void setDominanceCounters(int32_t* counters, int components);
void printDominatingComponents(double time);
void writeDiagnosticsSummary(int terminated, double time);
void resetDominanceCounters();

// Iteration-variable names from component first (counted from 1) on; names may be NULL.
void setIterationVariableNames(int first, int count, const char* const* names);
// The name of component i (from 1) in reports.
const char* iterationVariableName(int i);

// ---------------------------------------------------------------------------------------------
// Interrupt handling of a standalone run
// ---------------------------------------------------------------------------------------------

// Services of the standalone run that this module reports through. Each may be NULL.
struct StandaloneRunServices {
    const char* programName;              // default "trovane"
    const char* (*componentName)(int i);  // model's name of component i (from 1)
    void (*printRunStatistics)();         // integration status report
    void (*finishRunOutputs)();           // result files of the run
    void (*printIterationVariables)(int n, const double* x, char** names);
    int (*releaseBuffers)();  // frees the run's two buffers, closes its result output; 0 when that worked
};
void setStandaloneRunServices(const StandaloneRunServices* services);

int checkInterruptRequest(int nfev, int n, const double* x, char** names);
int interruptPrompt(int nfev, int n, const double* x, char** names);
// In: the text after the option letter, the option word, its bit, the label. Returns 1 when the
// option was reset, else 0.
int setLogOption(const char* text, int32_t* word, int32_t bit, const char* label);
void interruptHandler(int signal);
[[noreturn]] void fatalSignalHandler(int signal);
void releaseRunBuffers();
void requestFinalStatistics();
