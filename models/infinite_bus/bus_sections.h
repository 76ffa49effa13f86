// The sections of the equation body of the infinite-bus model without noise, as the frame
// (bus_equations.cpp) calls them. Each section function runs only the equations of its section;
// the frame does the section tests and the levelDone updates. Section numbers are those of the
// body's list at the head of bus_equations.cpp.
#pragma once

#include "model_contract.h"
#include "power_angles.h"
#include "power_function_calls.h"

namespace infinite_bus {
using BusBody = ModelArguments;

// ---------------------------------------------------------------------------------------------
// Helpers of every section
// ---------------------------------------------------------------------------------------------
// Radians back to degrees, in the model's order of operations (radians() and the framed Modelica
// function calls come from the shared headers).
inline double degrees(double radians) { return radians * 0.3183098861837907 * 180.0; }

// Indices of the work reals (InstanceData::workArea) that the frame's sections use: the cosine and
// sine of pi/2 minus the internal-voltage angle of the infinite-bus source (parameter-bound values).
inline constexpr int kWorkInfiniteCos = 0;
inline constexpr int kWorkInfiniteSin = 1;

// ---------------------------------------------------------------------------------------------
// Head (parameter-bound values and the head's initial sections)
// ---------------------------------------------------------------------------------------------
void parameterBoundValues(const BusBody& b);        // section 2 of the body
void headInitialValues(const BusBody& b);           // section 3 of the body
void startValuesSection(const BusBody& b);          // section 6 of the body
void initialEquationsHead(const BusBody& b);        // section 10 of the body, the head's share

// ---------------------------------------------------------------------------------------------
// Chunk: initial phase
// ---------------------------------------------------------------------------------------------
// The initial equations continued at the top of the chunk (section 10 of the body): the equations
// before the initialisation system, the system "initialization.nonlinear[1]" with its homotopy
// paths, and the equations after it.
// Returns false when the chunk must end at once (errorCode or QiErr tell why).
bool initialEquationsChunk(const BusBody& b);
// The further initial equations (section 12 of the body).
void furtherInitialEquations(const BusBody& b);

// ---------------------------------------------------------------------------------------------
// Chunk: demand sections
// ---------------------------------------------------------------------------------------------
// D(1): outputs, relations, the simulation system in the mixed load loop. Returns false when the
// chunk must end at once (a failed solve left its code in QiErr).
bool outputSection(const BusBody& b);
void derivativeSection(const BusBody& b);  // D(2)
void auxiliarySection(const BusBody& b);   // D(3)

// ---------------------------------------------------------------------------------------------
// Relations and time events (used by the residuals of both systems and by D(1))
// ---------------------------------------------------------------------------------------------
// Relation j = 2 ("variableLoad.v < 0.7") or 3 ("variableLoad.v < 0.5") at v = W[201]: crossing,
// scale, evaluation while eventIteration, indicators. Returns the relation's Boolean.
bool loadVoltageRelation(const BusBody& b, int j);
// Relation 4 "time <= 50" with its indicators. Returns the relation's Boolean.
bool loadStepEndRelation(const BusBody& b);
// The time-event relations A (1e60), B (1e60) and C (30) on timeEventStates[0..2]; each returns
// the state word.
bool timeEventA(const BusBody& b);
bool timeEventB(const BusBody& b);
bool timeEventC(const BusBody& b);

// ---------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------
// The sections that the frame selects and runs, in one table: modelEquations runs the frame on
// kBodySections; a test can run the same frame on sections of its own.
struct BodySections {
    void (*parameterBoundValues)(const BusBody&);
    void (*headInitialValues)(const BusBody&);
    void (*startValuesSection)(const BusBody&);
    void (*initialEquationsHead)(const BusBody&);
    bool (*initialEquationsChunk)(const BusBody&);
    void (*furtherInitialEquations)(const BusBody&);
    bool (*outputSection)(const BusBody&);
    void (*derivativeSection)(const BusBody&);
    void (*auxiliarySection)(const BusBody&);
};
inline constexpr BodySections kBodySections = {
    parameterBoundValues,    headInitialValues, startValuesSection, initialEquationsHead, initialEquationsChunk,
    furtherInitialEquations, outputSection,     derivativeSection,  auxiliarySection,
};
// The head, the chunk caller and the chunk on the given sections, with the error hand-back of
// each (what modelEquations does with kBodySections).
void runEquationBody(const BusBody& b, const BodySections& sections);
}  // namespace infinite_bus
