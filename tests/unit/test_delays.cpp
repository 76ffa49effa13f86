// Delay buffers and spatialDistribution: history fill, reads by interpolation, thinning, flow
// reversal, the limits of the table and of a buffer's size, numbers that name no buffer, and
// freeDelays.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "array_record.h"
#include "delay_buffers.h"
#include "host_logging.h"
#include "runtime_trap.h"
#include "spatial_distribution.h"
#include "thread_context.h"
#include "unit_instance.h"

namespace {
// Every test starts and ends with an empty delay area; errors reach a bound instance.
class Delays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(unit.instance, nullptr);
        setEvaluatingInstance(unit.instance);
        BindInstance(unit.instance->instanceData);
        // Freeing here as well as in TearDown means the first createDelay of each test returns
        // number 0, which several tests check.
        freeDelays();
    }
    void TearDown() override {
        // Buffers are freed while the instance is still bound, because freeDelays acts on the
        // bound record only (see EachRecordHasItsOwnBuffersNumberedFromOne).
        freeDelays();
        setEvaluatingInstance(nullptr);
        BindInstance(nullptr);
    }
    // The record behind a number; an empty one when the instance has no delay area.
    static const DelayRecord& record(double number) {
        static const DelayRecord none{};
        const DelayArea* area = delayArea();
        // The number is truncated to an int and used directly as the index, so callers pass only
        // numbers of buffers that exist.
        return area != nullptr ? area->records[static_cast<int>(number)] : none;
    }
    // The abscissas (or values) from the oldest to the newest point.
    static std::vector<double> points(double number, bool values = false) {
        const DelayRecord& r = record(number);
        std::vector<double> result;
        // Walks the ring from oldest to newest, wrapping modulo size; newest is pushed before the
        // break, so it is included. For example, size 10 with oldest 7 and newest 2 visits 7, 8,
        // 9, 0, 1, 2.
        for (int i = r.oldest;; i = (i + 1) % r.size) {
            result.push_back(values ? r.values[i] : r.abscissa[i]);
            if (i == r.newest) break;
        }
        return result;
    }
    static double readLeft(double number, double s) {
        double out0 = NAN, out1 = NAN;
        // The inputs -7 and -8 act as markers: in mode 0 the left end is read into out0, and a
        // number that names no buffer passes -7 straight through, which later tests rely on.
        delayValue(-7.0, -8.0, s, 0, number, &out0, &out1);
        // In mode 0 the right output is not read from the buffer; it carries its input back
        // unchanged.
        EXPECT_EQ(out1, -8.0);
        return out0;
    }
    std::string errorText() const {
        const std::vector<std::string> lines = unit.host.messages();
        // The error text is the host's second message; with fewer than two lines the empty string
        // makes every find() fail instead of indexing out of range.
        return lines.size() >= 2 ? lines[1] : std::string();
    }

    UnitInstance unit;
};

TEST_F(Delays, FirstBufferAfterFreeGetsNumberZeroAndHistoryFillsTheUnitInterval) {
    const double number = createDelayWithHistory(100.0, 0.0, 2.5);
    EXPECT_EQ(number, 0.0);
    std::vector<double> expected = {0.0, 1e-9};
    // With size 100 the history gets ten interior midpoints, 0.05 to 0.95, between the pairs at
    // each end; size 10 gives only 0.5 (see PointsCloserThanTheSpacing).
    for (int j = 0; j < 10; ++j) expected.push_back((j + 0.5) / 10);
    expected.push_back(1.0 - 1e-9);
    expected.push_back(1.0);
    EXPECT_EQ(points(number), expected);
    EXPECT_EQ(points(number, true), std::vector<double>(14, 2.5));
    EXPECT_EQ(delayPointCount(number), 14);
    // Numbers are handed out in order, so the second buffer is 1.
    EXPECT_EQ(createDelay(1.0, 10.0, 0.0, 0.0), 1.0);
}

TEST_F(Delays, DelayedSineReadsBackItsHistoryWithinInterpolationError) {
    const double number = createDelay(2.0, 4000.0, 0.0, 0.0);
    const double step = 0.01;
    const double delay = 0.5;
    double worst = 0.0;
    // 2000 stores plus the two seed points of createDelay give the 2002 checked below, under the
    // size of 4000, so nothing is dropped.
    for (int k = 1; k <= 2000; ++k) {
        const double t = k * step;
        storeDelayPoint(0.0, sin(t), t - 1.0, 0, number);  // mode 0 stores at s + 1 = t
        const double q = t - delay - 0.5 * step;           // halfway between two stored points
        if (t > delay) worst = fmax(worst, fabs(readLeft(number, q) - sin(q)));
    }
    EXPECT_LT(worst, 2e-5);  // step^2 / 8 for a second derivative up to 1
    EXPECT_GT(worst, 1e-7) << "the reads interpolate";
    EXPECT_EQ(delayPointCount(number), 2002);
    // The read abscissa is formed as k * step, exactly like the stored one, so an exact match is
    // expected rather than a near one.
    EXPECT_EQ(readLeft(number, 1900 * step), sin(1900 * step)) << "at a stored abscissa, its value";
    // -5 lies between the two seed points at -1000002 and 0, and both hold the start value 0, so
    // interpolation returns 0.
    EXPECT_EQ(readLeft(number, -5.0), 0.0) << "before the history, the start value";
}

TEST_F(Delays, FullRingDropsItsOldestPoints) {
    const double number = createDelay(1.0, 10.0, 0.0, 0.0);
    // Twenty stores plus two seeds make 22 points in a ring of 10; the seeds and stores 1 to 8 are
    // dropped, leaving 11 to 20.
    for (int p = 1; p <= 20; ++p) storeDelayPoint(0.0, p, p - 1.0, 0, number);
    std::vector<double> expected;
    for (int p = 11; p <= 20; ++p) expected.push_back(p);
    EXPECT_EQ(points(number), expected);
    EXPECT_EQ(points(number, true), expected);
}

TEST_F(Delays, SeededBufferReadsTheStartValueBeforeItsStart) {
    const double number = createDelay(3.0, 10.0, 5.0, 4.0);
    // Seeding with start 5 and delay 3 places one point at 5 - 3 - 1e6 and one at 5, both holding
    // the value 4.
    EXPECT_EQ(points(number), (std::vector<double>{5.0 - 3.0 - 1e6, 5.0}));
    EXPECT_EQ(readLeft(number, 4.0), 4.0);
    storeDelayPoint(0.0, 6.0, 5.0, 0, number);  // value 6 at abscissa 6
    // Halfway between abscissa 5 (value 4) and abscissa 6 (value 6).
    EXPECT_DOUBLE_EQ(readLeft(number, 5.5), 5.0);
    EXPECT_EQ(readLeft(number, 6.0), 6.0);
    // Past the newest point the newest value is held.
    EXPECT_EQ(readLeft(number, 7.0), 6.0);
}

TEST_F(Delays, PointsCloserThanTheSpacingReplaceTheEndPoint) {
    const double number = createDelay(1.0, 10.0, 0.0, 0.0);  // spacing 1.4 / 10
    const double far = -1e6 - 1.0;
    storeDelayPoint(0.0, 1.0, 0.25 - 1.0, 0, number);
    // 0.375 is kept even though it is 0.125 from 0.25, because the spacing test compares a new
    // point with the point before the end, here 0.0.
    storeDelayPoint(0.0, 2.0, 0.375 - 1.0, 0, number);
    EXPECT_EQ(points(number), (std::vector<double>{far, 0.0, 0.25, 0.375}));
    storeDelayPoint(0.0, 3.0, 0.3828125 - 1.0, 0, number);  // within 0.14 of 0.25: replaces 0.375
    EXPECT_EQ(points(number), (std::vector<double>{far, 0.0, 0.25, 0.3828125}));
    // The replaced point's value 2 is gone; only the replacing value 3 remains.
    EXPECT_EQ(points(number, true), (std::vector<double>{0.0, 0.0, 1.0, 3.0}));

    // At the left end the same rule looks at the point after the oldest one.
    const double history = createDelayWithHistory(10.0, 0.0, 1.0);  // 0, 1e-9, 0.5, 1 - 1e-9, 1
    // Mode 1 stores at the left end: -0.1 lies within 0.14 of 1e-9, the point after the oldest, so
    // it replaces the oldest point 0.0.
    storeDelayPoint(5.0, 0.0, -0.1, 1, history);
    EXPECT_EQ(points(history), (std::vector<double>{-0.1, 1e-9, 0.5, 1.0 - 1e-9, 1.0}));
    // -0.2 is 0.2 from -0.1's successor 1e-9, which is more than the spacing, so it is prepended
    // instead.
    storeDelayPoint(6.0, 0.0, -0.2, 1, history);
    EXPECT_EQ(points(history), (std::vector<double>{-0.2, -0.1, 1e-9, 0.5, 1.0 - 1e-9, 1.0}));
    EXPECT_EQ(points(history, true), (std::vector<double>{6.0, 5.0, 1.0, 1.0, 1.0, 1.0}));
}

TEST_F(Delays, FlowReversalRemovesThePointsTheNewEndHasPassed) {
    const double number = createDelay(1.0, 100.0, 0.0, 0.0);
    for (double p : {0.5, 1.0, 1.5, 2.0}) storeDelayPoint(0.0, p, p - 1.0, 0, number);
    // Four stores plus the two seed points.
    EXPECT_EQ(delayPointCount(number), 6);

    double out0 = 0.0, out1 = 0.0;
    delayStoreAndRead(9.0, 0.0, 1.2, 1, number, &out0, &out1, 1);  // the left end jumps to 1.2
    // Every point at or left of 1.2 (the far seed, 0, 0.5 and 1.0) is removed, and the stored
    // value 9 becomes the oldest point.
    EXPECT_EQ(points(number), (std::vector<double>{1.2, 1.5, 2.0}));
    EXPECT_EQ(out0, 9.0);
    EXPECT_EQ(out1, 2.0) << "read at the right end s + 1 = 2.2, beyond the newest point";

    // The right end moves back to 1.3; the last passed point stays, just left of it.
    delayStoreAndRead(0.0, 4.0, 0.3, 0, number, &out0, &out1, 1);
    EXPECT_EQ(points(number), (std::vector<double>{1.2, 0.3 + 0.999999999, 1.3}));
    EXPECT_EQ(out1, 4.0);
    EXPECT_EQ(out0, 9.0) << "read at the left end s = 0.3, before the oldest point";
}

TEST_F(Delays, NumbersThatNameNoBufferReadBackTheirInputs) {
    createDelay(1.0, 10.0, 0.0, 1.0);
    for (double number :
         {-1.0, 1.0, 1999.0, 2000.0, 1e300, -1e300, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
        double out0 = 0.0, out1 = 0.0;
        storeDelayPoint(3.0, 4.0, 0.5, 0, number);
        delayStoreAndRead(3.0, 4.0, 0.5, 0, number, &out0, &out1, 1);
        EXPECT_EQ(out0, 3.0) << number;
        EXPECT_EQ(out1, 4.0) << number;
        EXPECT_EQ(delayPointCount(number), 0) << number;
    }
    delayValue(1.0, 2.0, 0.5, 0, 0.0, nullptr, nullptr);  // outputs may be missing
}

TEST_F(Delays, NonFiniteAbscissaIsAModelError) {
    const double number = createDelay(1.0, 10.0, 0.0, 1.0);
    for (double s : {static_cast<double>(NAN), static_cast<double>(INFINITY), -static_cast<double>(INFINITY)}) {
        // The host log is cleared each round, so errorText reports only this abscissa's error.
        unit.host.clear();
        EXPECT_TRUE(raises([&] { storeDelayPoint(0.0, 1.0, s, 0, number); })) << s;
        EXPECT_NE(errorText().find("is not a finite number"), std::string::npos) << errorText();
        double out0 = 0.0, out1 = 0.0;
        EXPECT_TRUE(raises([&] { delayValue(0.0, 1.0, s, 1, number, &out0, &out1); })) << s;
    }
    EXPECT_TRUE(raises([] { createDelay(1.0, 10.0, static_cast<double>(NAN), 0.0); }));
    // Two is just the seed pair, so none of the raising calls added a point.
    EXPECT_EQ(delayPointCount(number), 2) << "nothing was stored";
}

TEST_F(Delays, SizesBelowTheMinimumAreRaisedToIt) {
    // Negative, zero, fractional and NaN sizes all end up at the minimum, and their history has
    // only the end pairs with no interior midpoint.
    for (double size : {-5.0, 0.0, 1.0, 3.5, static_cast<double>(NAN)}) {
        const double number = createDelayWithHistory(size, 0.0, 1.0);
        EXPECT_EQ(record(number).size, kMinimumDelaySize) << size;
        EXPECT_EQ(points(number), (std::vector<double>{0.0, 1e-9, 1.0 - 1e-9, 1.0})) << size;
        storeDelayPoint(0.0, 2.0, 0.5, 0, number);  // the ring is full: the far end gives way
        EXPECT_LE(delayPointCount(number), kMinimumDelaySize);
    }
    // A fractional size above the minimum is rounded up, not truncated: 9.95 gives 10.
    EXPECT_EQ(record(createDelay(1.0, 9.95, 0.0, 0.0)).size, 10);
}

TEST_F(Delays, TooLargeABufferIsAnAllocationFailure) {
    EXPECT_TRUE(raises([] { createDelay(1.0, 1e9, 0.0, 0.0); }));
    EXPECT_EQ(errorText(),
              "Failed to allocate memory for delay.\n You might decrease the number of delays\n  or the 'double "
              "Buffersize=1000000000;' in quarvo/source/kvblock5");
}

TEST_F(Delays, TableHoldsTwoThousandBuffersAndFreeReleasesThemAll) {
    // Each buffer is seeded with its own number as the start value, so a read shows which buffer
    // answered.
    for (int k = 0; k < kDelayRecords; ++k) ASSERT_EQ(createDelay(1.0, 4.0, 0.0, k), k);
    EXPECT_TRUE(raises([] { createDelay(1.0, 4.0, 0.0, 0.0); }));
    EXPECT_EQ(errorText(), "The maximum number of delays (= 2000) is reached.\nNo more delay memory is available\n");
    // Buffer 1999 still reads its seed value after the failed creation.
    EXPECT_EQ(readLeft(1999.0, 0.0), 1999.0);

    freeDelays();
    EXPECT_EQ(delayArea(), nullptr) << "the area goes with its buffers";
    // The -7 marker coming back shows that number 1999 no longer names a buffer.
    EXPECT_EQ(readLeft(1999.0, 0.0), -7.0) << "freed buffers read as empty";
    EXPECT_EQ(record(1999.0).abscissa, nullptr);
    EXPECT_EQ(createDelay(1.0, 4.0, 0.0, 0.0), 0.0);
}

TEST_F(Delays, CountersAreClearedAtInitialisation) {
    resetDelayCounters();
    EXPECT_EQ(delayArea(), nullptr) << "clearing the counters makes no area";
    createDelay(1.0, 4.0, 0.0, 0.0);
    ASSERT_NE(delayArea(), nullptr);
    EXPECT_EQ(delayArea()->count, 0) << "a freed area numbers the next buffer 0";
    // Nonzero counters make the second reset observable.
    delayArea()->counters[0] = 3;
    delayArea()->counters[1] = 4;
    resetDelayCounters();
    EXPECT_EQ(delayArea()->counters[0], 0);
    EXPECT_EQ(delayArea()->counters[1], 0);
}

TEST_F(Delays, EachRecordHasItsOwnBuffersNumberedFromOne) {
    // A fresh record (here the unit instance's own) starts as a freshly loaded library does:
    // its first buffer gets number 1, whatever other records hold.
    UnitInstance other("other");
    ASSERT_NE(other.instance, nullptr);
    BindInstance(unit.instance->instanceData);  // instantiating unbinds the thread
    // SetUp freed this record, so its numbering starts at 0.
    EXPECT_EQ(createDelay(1.0, 4.0, 0.0, 5.0), 0.0);
    BindInstance(other.instance->instanceData);
    EXPECT_EQ(createDelay(1.0, 4.0, 0.0, 6.0), 1.0);
    // -0.5 falls between this buffer's two seed points, which both hold 6.
    EXPECT_EQ(readLeft(1.0, -0.5), 6.0);
    EXPECT_EQ(readLeft(0.0, -0.5), -7.0) << "number 0 names no buffer of this record";
    freeDelays();
    BindInstance(unit.instance->instanceData);
    EXPECT_EQ(readLeft(0.0, -0.5), 5.0) << "freeing one record's buffers leaves the other's";
}

// ---------------------------------------------------------------------------------------------
// spatialDistribution
// ---------------------------------------------------------------------------------------------

TEST_F(Delays, SpatialDistributionHoldsTheInitialProfileAndMovesWithTheFlow) {
    int32_t dims[1] = {3};
    double pointData[3] = {0.0, 0.5, 1.0};
    double valueData[3] = {1.0, 2.0, 3.0};
    const RealArray initialPoints{1, dims, pointData};
    const RealArray initialValues{1, dims, valueData};
    // The initial profile (0 → 1, 0.5 → 2, 1 → 3) goes in, with an extra point 1e-13 right of 0
    // following the first one.
    const double number = SpatialDistributionInit(100.0, 0.0, 0, initialPoints, initialValues);
    const std::vector<double> abscissas = points(number);
    ASSERT_GE(abscissas.size(), 5u);
    EXPECT_EQ(std::vector<double>(abscissas.begin(), abscissas.begin() + 4),
              (std::vector<double>{0.0, 1e-13, 0.5, 1.0}));

    SpatialDistributionPair pair{};
    // The same pair comes back by value as well as being written through the pointer; a null
    // pointer is accepted (below).
    SpatialDistributionPair returned = SpatialDistributionStep(&pair, number, 5.0, 0.0, 0.0, 1, 0);
    EXPECT_EQ(pair.out0, 5.0);
    EXPECT_EQ(pair.out1, 3.0) << "the value at the right end of the profile";
    EXPECT_EQ(returned.out1, pair.out1);

    returned = SpatialDistributionStep(nullptr, number, 0.0, 9.0, -0.25, 0, 0);
    // 1.5 is the midpoint of the values 1 at 0 and 2 at 0.5.
    EXPECT_NEAR(returned.out0, 1.5, 1e-12) << "interpolated at 0.25";
    EXPECT_EQ(returned.out1, 9.0);

    // Inflow at the left end while the profile moves right: what leaves on the right is the
    // old profile shifted.
    SpatialDistributionStep(nullptr, number, 7.0, 0.0, 0.5, 1, 1);
    returned = SpatialDistributionStep(nullptr, number, 7.0, 0.0, 0.5, 1, 0);
    // 2.0 was the profile's value at 0.5; it is now found at 1.5.
    EXPECT_NEAR(returned.out1, 2.0, 1e-12) << "the point at 0.5 has reached s + 1";
}

TEST_F(Delays, SpatialDistributionChecksItsArrays) {
    int32_t dims2[2] = {2, 1};
    int32_t dims3[1] = {3};
    int32_t dims0[1] = {0};
    double data[3] = {0.0, 0.5, 1.0};
    struct Case {
        RealArray points;
        RealArray values;
        const char* message;
    };
    const Case cases[] = {
        {{2, dims2, data}, {1, dims3, data}, "Initial Points should be a vector"},
        {{1, dims3, data}, {2, dims2, data}, "Initial Values should be a vector"},
        {{1, dims3, data}, {1, dims0, data}, "Initial Points and Values should have size"},
    };
    for (const Case& c : cases) {
        unit.host.clear();
        EXPECT_TRUE(raises([&] { SpatialDistributionInit(10.0, 0.0, 0, c.points, c.values); })) << c.message;
        // The message must start at position 0 with two spaces and end with a newline.
        EXPECT_EQ(errorText().find(std::string("  ") + c.message + "\n"), 0u) << errorText();
    }
    // Two empty arrays are accepted, and the oldest point then sits at the start 2.0 with value 0.
    const double number = SpatialDistributionInit(10.0, 2.0, 0, RealArray{1, dims0, data}, RealArray{1, dims0, data});
    EXPECT_EQ(points(number).front(), 2.0);
    EXPECT_EQ(points(number, true).front(), 0.0);
}
}  // namespace
