// The pieces of the gas-turbine equation body and the functions they share. The frame
// (gas_frame.cpp) owns the gates, the chunk guard, the error-code hand-over,
// modelEquationChunks, equationChunk7 and the tail; the head (modelEquations) and the other
// chunks belong to the files of their sections. Shared patterns: gas_conventions.h (checked
// arithmetic, in-line scalar solves, call texts, assertions), gas_relations.h (relations and
// event indicators), gas_nonlinear_block.h (the nonlinear-system block).
//
// Names of the generated code and the InstanceData fields that hold them (b.R->...):
//   modelPhase               modelPhase
//   inlineIntegrationMode    inlineIntegration
//   alternativeInitMode      restartRequest           (0, 1 or 2)
//   initializationCall       initialCall
//   initialEquationsRun      eventDetected            (the first change flag)
//   second change flag       relationChanged
//   parametersChanged        parameterChanged
//   eventIterationActive     iterationActive
//   restartCount             iterationCount
//   initCallCount            initializationCount
//   restartPassRequested     reiterateRequest
//   restoreGuesses           homotopyStepReduced
//   instanceErrorCode        errorCode
//   instanceTime             modelTime
//   homotopyLambda, homotopyActive, homotopyUsed, eventEpsilon, nonlinearTolerance,
//   sectionActive, externalObjects: same names
//   workReals                workArea                 (kWorkReals doubles)
//   workInts                 modelData.workInts
//   startGuesses, homotopyGuesses, solverAdviceShown: modelData.<same name>
//   leftLimitLatest          storedValues
//   leftLimitPrevious        previousStoredValues
//   leftLimitSplit           storedCount
//   leftLimitTimeLatest      timeStamps[kStampStored]
//   leftLimitTimePrevious    timeStamps[kStampPreviousStored]
//   auxLimitTimeLatest       timeStamps[kStampOther]
//   auxLimitTimePrevious     timeStamps[kStampPreviousOther]
//   relation arrays          see gas_relations.h
#pragma once

#include "model_contract.h"

namespace gas_turbine {
using GasBody = ModelArguments;

// ---------------------------------------------------------------------------------------------
// Gates: each stores its result in sectionActive and applies its side effects
// ---------------------------------------------------------------------------------------------
// initial:         (restartRequest != 0 or initialCall == 1) and modelPhase < 3; open: levelDone
//                  := 0. initialCall == 1 (without restartRequest) sets eventDetected even when
//                  the phase closes the gate. The lambda kinds add (homotopyActive == 0 or
//                  homotopyLambda == 0), resp. <= 0; a NaN lambda closes them.
// first pass:      restartRequest != 0 ? restartRequest == 2 : initialCall == 1 and intInfo[10]
//                  == 0; open: levelDone := 0, eventDetected := 1 when initialCall == 1 and
//                  intInfo[10] == 0. The lambda kind adds lambda <= 0 and modelPhase < 3.
// end of init:     restartRequest != 0 ? restartRequest == 2 : initialCall == 1; as first pass.
// parameters:      parameterChanged != 0 (lambda 0 kind: and the lambda test); no side effect.
// level k:         ((demand >= k and levelDone < k) or iterationActive or demand == 4) and
//                  modelPhase != -1; open: levelDone := k.
// A chunk that continues the section of the previous chunk tests b.R->sectionActive alone.
bool initialGate(const GasBody& b);
bool initialLambdaZeroGate(const GasBody& b);
bool initialLambdaNotPositiveGate(const GasBody& b);
bool firstInitialPassGate(const GasBody& b);
bool firstInitialPassLambdaNotPositiveGate(const GasBody& b);
bool endOfInitialisationGate(const GasBody& b);
bool parametersGate(const GasBody& b);
bool parametersLambdaZeroGate(const GasBody& b);
bool levelGate(const GasBody& b, int k);
bool alwaysGate(const GasBody& b);
// The chunk guard: no pass repeat requested and QiErr 0 or -999.
bool chunkGuard(const GasBody& b);
// Copies a non-zero errorCode into QiErr.
void handBackErrorCode(const GasBody& b);
// storeLeftLimits with the body's arguments, the mode and the flag (inlineIntegration != 0 and
// intInfo[4] != 0 and demand == 4).
void storeLeftLimitsFrom(const GasBody& b, int mode);
// saveRestoreGuesses with the body's arguments and the mode (1 store, 0 store or restore).
void saveRestoreGuessesFrom(const GasBody& b, int mode);

// ---------------------------------------------------------------------------------------------
// Chunks, in the order modelEquationChunks calls them
// ---------------------------------------------------------------------------------------------
// Under the chunk guard, chunks 2 to 7 in order; then the error-code hand-over.
void modelEquationChunks(const GasBody& b);
void equationChunk2(const GasBody& b);  // bound parameters and table-name strings
void equationChunk3(const GasBody& b);  // table objects, initial values, initialization.nonlinear[1]
void equationChunk4(const GasBody& b);  // parameter and composition asserts
void equationChunk5(const GasBody& b);  // initialization.nonlinear[2] and [3], simplified homotopy
void equationChunk6(const GasBody& b);  // last initial sections and the three level sections
void equationChunk7(const GasBody& b);  // last auxiliaries and the tail

// Pieces of chunks 5 and 6 that belong to other files.
// Chunk 5, first part: the continued first-initial-pass section, composition asserts,
// initialization.nonlinear[2] with its fallback, the initial source states, actuator, fuel flow
// and shaft speed. Returns false when the chunk must end at once.
bool chunk5FirstSections(const GasBody& b);
// Chunk 6, first part: the last initial sections (shaft torques, output, the end of the
// initialisation with its left-limit store and homotopy step exit). Returns false when the chunk
// must end at once (the homotopy step request -996 skips the level sections).
bool chunk6InitialSections(const GasBody& b);

// The simplified homotopy initialisation block (chunk 5): 0 when it settled the thirteen
// variables of initialization.nonlinear[3]; 1 or 2 when chunk 5 must end at once.
int simplifiedHomotopyInitialization(const GasBody& b);
}  // namespace gas_turbine
