// The Modelica operator spatialDistribution on the delay buffers: a profile over a unit
// interval that moves with its inflow.
#pragma once

#include "array_record.h"

// The two outflow values of one step: out0 at the left end, out1 at the right end.
struct SpatialDistributionPair {
    double out0;
    double out1;
};

// A buffer holding the initial profile (initialPoints in [0, 1] with initialValues) placed at
// x; returns its number.
double SpatialDistributionInit(double size, double x, int unused, RealArray initialPoints, RealArray initialValues);

// One step at position x: with positive velocity in0 enters at the left end and out1 is the
// value leaving at the right end; otherwise in1 enters at the right and out0 leaves at the
// left. The pair is also written to result when it is not NULL.
SpatialDistributionPair SpatialDistributionStep(SpatialDistributionPair* result, double number, double in0, double in1,
                                                double x, int positiveVelocity, int store);
