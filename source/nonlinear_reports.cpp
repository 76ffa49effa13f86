// What the nonlinear solver prints about one solve: the iteration variables with their names,
// the report after a failed solve and the summary after a successful one. Report lines are
// written as messages of type 1 of the runtime's output channel; the variable and residual
// lists are log messages.
#include <float.h>
#include <math.h>
#include <string.h>

#include "c_locale.h"
#include "messages.h"
#include "nonlinear_solver.h"
#include "runtime_output.h"

namespace {

constexpr int kReportType = 1;
constexpr int kIndentLimit = 100;
constexpr size_t kLabelLimit = 140;
constexpr size_t kLineSize = 1024;

constexpr char kFailedHeading[] = "\nERROR: Failed to solve nonlinear system using Newton solver.";
constexpr char kTimeFormat[] = "  Time: %.16G";
constexpr char kInitializationTimeFormat[] = "  During initialization at time: %.16G";
constexpr char kTagFormat[] = "  %.400s";
constexpr char kSeeFirstError[] = "  For debugging help refer to the first error message of this type.";
constexpr char kCommonCauses[] = "  Common causes:";
constexpr char kNoSolution[] =
    "   * The system of equations has no solution - the residual will be above zero.\n"
    "     - In some cases the event-logic can cause this.";
constexpr char kFarStart[] =
    "   * Starting values are too far from the solution.\n"
    "     - In rare cases this could occur at events.";
constexpr char kNoSolutionInitialization[] =
    "   * The system of equations has no solution - the residual will be above zero.\n"
    "     - This may be caused by initial conditions not being fully specified, check the translation log.\n"
    "     - In some cases the event-logic can cause this.";
constexpr char kFarStartInitialization[] =
    "   * Starting values are too far from the solution, see homotopy in the manual.\n"
    "     - In rare cases this could occur at events.";
constexpr char kDiscontinuous[] =
    "   * The equations are too discontinuous for the nonlinear solver - the residual will have knees.\n"
    "     - Likely caused by over-using noEvent.";
constexpr char kConsiderFirstTwo[] =
    "  Especially consider the first two items above when the nonlinear solver fails during initialization.";
constexpr char kMoreInformation[] = "  To get more information consider the options:";
constexpr char kListingOption[] = "   * Simulation/Setup/Translation/Generate listing of translated Modelica code in kvmodel.mof";
constexpr char kIterationVariablesOption[] = "   * Simulation/Setup/Translation/List non-linear iteration variables";
constexpr char kStoreVariablesOption[] =
    "   * Simulation/Setup/Debug/Store variables after failed initialization\n"
    "     - If a failure to solve a nonlinear equation caused failed initialization.";
constexpr char kDiagnosticsOption[] = "   * The options under the group Simulation/Setup/Debug/Nonlinear solver diagnostics";
constexpr char kStoppedDueTo[] = "  The nonlinear solver stopped due to:";
constexpr char kStoppedSince[] = "  The nonlinear solver stopped since:";
constexpr char kImproperInput[] = "   * Improper input parameters (wrong initialization)";
constexpr char kCallLimit[] = "   * Number of calls to nonlinear solver Ravlis has reached or exceeded";
constexpr char kCallLimitValue[] = "     the maximum allowed number of function calls=";
constexpr char kToleranceFormat[] = "   * The tolerance of %G is too small. No further improvement";
constexpr char kNoImprovement[] = "     in the approximate solution is possible.";
constexpr char kNoProgress[] = "   * Iteration is not making good progress.";
constexpr char kWrongInfoFormat[] = "  Argument INFO = %d of solver Ravlis is wrong.";
constexpr char kResidualCalculations[] = "  Accumulated number of residual calculations:";
constexpr char kJacobianCalculations[] = "  Accumulated number of symbolic Jacobian calculations:";
constexpr char kConditionFormat[] = "  Jacobian inverse norm estimate: %g\n  Condition number estimate: %g";
constexpr char kSingular[] = "  The Jacobian is estimated to be singular.";
constexpr char kNoResidual[] = "  Failed to evaluate any residual. Try to give better start-values.";
constexpr char kResidualNormFormat[] = "  1-norm of the residual = %G";
constexpr char kLargeResidual[] = "  The residual is large, using better start values can be a solution.";
constexpr char kCloseToSingular[] =
    "  The estimates indicate that the Jacobian is close to singular, suggesting that there is no solution.";
constexpr char kSmallResidualToo[] = "   - Especially since the norm of the last residual vector is small.";
constexpr char kPhysicalLimit[] = "   - Check if any variable has reached its physical limit.";
constexpr char kSmallResidual[] =
    "  The residual is small, but it is not clear that it is close to a singular point.\n"
    "   - It could be that there are discontinuities (knees).";
constexpr char kLastSolution[] = "  Last value of the solution:";
constexpr char kLastResidual[] = "  Last value of the residual:";
constexpr char kSolutionNorm[] = "  Solution: Infinity-norm of residue = ";
constexpr char kResidueCalcBoth[] = "            Acc. number of residue     calc.:";
constexpr char kResidueCalculations[] = "            Acc. number of residue calculations:";
constexpr char kJacobianCalc[] = "            Acc. number of symbolic Jacobian calc.:";
constexpr char kResidualLabel[] = "Residual:";

// Any one of these option bits enables the section on why the solver stopped.
constexpr int kReportOptions = kNonlinearPrintResults | kNonlinearPrintIterations | kNonlinearDebug |
                               kNonlinearRegisterTags;

void reportLine(const char* text) { printLine(kReportType, text); }

// Takes exactly two doubles, which is the argument list of the condition-number format.
void reportFormatted(const char* format, double a, double b) {
    char line[kLineSize];
    SnprintfC(line, sizeof(line), format, a, b);
    reportLine(line);
}

void reportFormattedInteger(const char* format, int value) {
    char line[kLineSize];
    SnprintfC(line, sizeof(line), format, value);
    reportLine(line);
}

void reportInteger(const char* label, int value) {
    printInteger(kReportType, label, &value, static_cast<int>(strlen(label)));
}

int valueOr(const int* value, int fallback) { return value != nullptr ? *value : fallback; }

// Entry k-1 of counts when system k is one the tables hold, else 0.
int countOf(const int* counts, int k, int qnlMax) {
    if (counts == nullptr || k < 1 || k > qnlMax) return 0;
    return counts[k - 1];
}

void printResidualVector(int n, const double* residual) { printVectorLog("", residual, &n, 0); }

}  // namespace

void printIterationVariables(int n, const double* x, const char* const* names, int indent) {
    if (x == nullptr || n < 0) return;
    if (names == nullptr) {
        printVectorLog("", x, &n, 0);
        return;
    }
    // The indent is clamped to 0..100, which leaves at least 40 characters of the 140-character
    // limit for the name.
    const int blanks = indent < 0 ? 0 : indent > kIndentLimit ? kIndentLimit : indent;
    // The 8 spare bytes hold "..." and " = " with its terminator.
    char label[kLabelLimit + 8];
    for (int i = 0; i < n; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        size_t used = static_cast<size_t>(blanks);
        memset(label, ' ', used);
        const size_t room = kLabelLimit - used;
        const size_t length = strlen(name);
        // For indent 4 and a 200-character name, 136 characters are kept, then "...", giving 143
        // before " = ".
        if (length > room) {
            memcpy(label + used, name, room);
            used += room;
            memcpy(label + used, "...", 3);
            used += 3;
        } else {
            memcpy(label + used, name, length);
            used += length;
        }
        // Copies the terminator as well, but advances used by 3 only, so the length passed on
        // excludes it.
        memcpy(label + used, " = ", 4);
        used += 3;
        printValueLog(label, &x[i], static_cast<int>(used));
    }
}

void reportNonlinearFailure(const double* time, const int* k, const int* info, const int* n, const int* mode,
                            const double* tolerance, const double* x, const double* residual,
                            const int* residualCounts, const int* jacobianCounts, const int* QNLmax,
                            const char* const* names, const double* R, const char* tag, int phase, int options,
                            int* adviceGiven) {
    // A null or negative n is treated as an empty system.
    const int count = valueOr(n, 0) > 0 ? *n : 0;
    const int system = valueOr(k, 0);
    const int outcome = valueOr(info, 0);
    const int systems = valueOr(QNLmax, 0);
    // Phase 0 is reported as initialization. That choice affects the time line, the causes listed
    // and the physical-limit hint.
    const bool initialization = phase == 0;
    char line[kLineSize];

    reportLine(kFailedHeading);
    SnprintfC(line, sizeof(line), initialization ? kInitializationTimeFormat : kTimeFormat,
              time != nullptr ? *time : 0.0);
    reportLine(line);
    if (tag != nullptr) {
        SnprintfC(line, sizeof(line), kTagFormat, tag);
        reportLine(line);
    }
    reportLine("");

    // The long list of causes and options is printed once. After that the flag makes later
    // failures point to the first message. With a null flag the list is printed every time.
    if (adviceGiven != nullptr && *adviceGiven != 0) {
        reportLine(kSeeFirstError);
    } else {
        reportLine(kCommonCauses);
        reportLine(initialization ? kNoSolutionInitialization : kNoSolution);
        reportLine(initialization ? kFarStartInitialization : kFarStart);
        reportLine(kDiscontinuous);
        if (initialization) reportLine(kConsiderFirstTwo);
        reportLine("");
        reportLine(kMoreInformation);
        reportLine(kListingOption);
        reportLine(kIterationVariablesOption);
        if (initialization) reportLine(kStoreVariablesOption);
        reportLine(kDiagnosticsOption);
        if (adviceGiven != nullptr) *adviceGiven = 1;
    }
    reportLine("");

    if ((options & kReportOptions) != 0) {
        // Only info 0 and 2..4 get a heading. Any other value gets only the wrong-argument line.
        if (outcome == 0) reportLine(kStoppedDueTo);
        if (outcome >= 2 && outcome <= 4) reportLine(kStoppedSince);
        switch (outcome) {
            case 0:
                reportLine(kImproperInput);
                break;
            case 2: {
                reportLine(kCallLimit);
                // The limit is 200*(n+1) for mode 2 and 100*(n+1) otherwise, so n = 10 in mode 1
                // gives 1100. It is computed in long long and clamped to the int range.
                const long long calls = (valueOr(mode, 0) == 2 ? 200LL : 100LL) * (valueOr(n, 0) + 1LL);
                reportInteger(kCallLimitValue, calls > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(calls));
                break;
            }
            case 3:
                SnprintfC(line, sizeof(line), kToleranceFormat, tolerance != nullptr ? *tolerance : 0.0);
                reportLine(line);
                reportLine(kNoImprovement);
                break;
            case 4:
                reportLine(kNoProgress);
                break;
            default:
                reportFormattedInteger(kWrongInfoFormat, outcome);
                break;
        }
        // Counts are printed only for a system the tables hold. A zero count is not printed.
        if (system <= systems) {
            const int residuals = countOf(residualCounts, system, systems);
            const int jacobians = countOf(jacobianCounts, system, systems);
            if (residuals > 0) reportInteger(kResidualCalculations, residuals);
            if (jacobians > 0) reportInteger(kJacobianCalculations, jacobians);
        }
        reportLine("");
    }

    // The 1-norm of the last residual, which stays 0 without a residual vector.
    double norm1 = 0.0;
    if (residual != nullptr)
        for (int i = 0; i < count; ++i) norm1 += fabs(residual[i]);

    if (R != nullptr) {
        double smallest = 1.0;
        double largest = 1.0;
        for (int j = 0; j < count; ++j) {
            // Offset of diagonal element j in the packed rows of R. The bounds take their first
            // values at j = 0 and stay 1 for an empty system.
            const long diagonal = static_cast<long>(j) * count - static_cast<long>(j) * (j - 1) / 2;
            const double value = fabs(R[diagonal]);
            if (j == 0 || value < smallest) smallest = value;
            if (j == 0 || value > largest) largest = value;
        }
        // 1/min|R_jj| estimates the inverse norm, and max/min estimates the condition. Diagonals 2
        // and 0.001 give 1000 and 2000.
        if (smallest != 0.0) reportFormatted(kConditionFormat, 1.0 / smallest, largest / smallest);
        else reportLine(kSingular);
        // A 1-norm that reached DBL_MAX is taken as no usable residual, and the residual list
        // below is then omitted as well.
        if (norm1 >= DBL_MAX) {
            reportLine(kNoResidual);
        } else {
            SnprintfC(line, sizeof(line), kResidualNormFormat, norm1);
            reportLine(line);
        }
        // The first matching case wins: a large residual, then a near-singular R, then a small
        // residual. Diagonals 1e-4 and 1e3 are near singular because 1e3 > 1e6 * 1e-4.
        if (norm1 > 1e6) {
            reportLine(kLargeResidual);
        } else if ((count == 1 && smallest < 0.01) || largest > 1e6 * smallest) {
            reportLine(kCloseToSingular);
            if (norm1 < 0.001) {
                reportLine(kSmallResidualToo);
                if (!initialization) reportLine(kPhysicalLimit);
            }
        } else if (norm1 < 0.001) {
            reportLine(kSmallResidual);
        }
    }

    reportLine("");
    reportLine(kLastSolution);
    // The solution list is indented by 4 blanks, while the success summary uses none.
    printIterationVariables(count, x, names, 4);
    if (norm1 < DBL_MAX && residual != nullptr) {
        reportLine(kLastResidual);
        printResidualVector(count, residual);
    }
    reportLine(" ");
}

void printNonlinearSolution(const int* k, const int* n, const double* x, const double* residual,
                            const int* residualCounts, const int* jacobianCounts, const int* QNLmax,
                            const char* const* names) {
    const int count = valueOr(n, 0) > 0 ? *n : 0;
    const int system = valueOr(k, 0);
    const int systems = valueOr(QNLmax, 0);
    // The infinity norm of the residual, which is 0 when there is no residual vector.
    double largest = 0.0;
    if (residual != nullptr)
        for (int i = 0; i < count; ++i) largest = fmax(largest, fabs(residual[i]));
    printValue(kReportType, kSolutionNorm, &largest, static_cast<int>(strlen(kSolutionNorm)));
    if (system <= systems) {
        const int residuals = countOf(residualCounts, system, systems);
        const int jacobians = countOf(jacobianCounts, system, systems);
        // A different residual-count label is used when a Jacobian count line follows.
        if (residuals > 0) reportInteger(jacobians > 0 ? kResidueCalcBoth : kResidueCalculations, residuals);
        if (jacobians > 0) reportInteger(kJacobianCalc, jacobians);
    }
    printIterationVariables(count, x, names, 0);
    if (residual != nullptr) {
        LogMessage(kResidualLabel);
        printResidualVector(count, residual);
    }
}
