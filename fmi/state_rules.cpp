/*
 * Decides for each guarded call whether the instance's current state allows it, from a table with
 * one rule per call. Each rule holds bitmasks over the eight states 0 to 7, with bit n standing
 * for state n: a base mask, extra states for a model without continuous states, and extra states
 * for co-simulation. callAllowed only tests bits, and refuseCall reads the same rule to choose the
 * message text and its format arguments.
 */
#include "state_rules.h"

#include <initializer_list>

#include "host_logging.h"
#include "model_instance.h"

namespace {
// Builds a mask at compile time by setting bit s for each listed state; for example, {0, 6} gives
// 1 + 64 = 65.
constexpr unsigned states(std::initializer_list<int> list) {
    unsigned mask = 0;
    for (int s : list) mask |= 1u << s;
    return mask;
}
// All eight bits, 255; rules subtract the states they refuse from it.
constexpr unsigned kAnyState = states({0, 1, 2, 3, 4, 5, 6, 7});

// How the refusal message takes its arguments.
enum class Arguments { name, nameTwice, nameAndEnterInitialization, state };

// A call is allowed when its state's bit is in allowed, or in one of the two conditional masks
// whose condition holds.
struct StateRule {
    GuardedCall call;
    unsigned allowed;             // states in which the call runs
    unsigned allowedWithoutStates;  // further states for a model without continuous states
    unsigned allowedCoSimulation;   // further states for a co-simulation instance
    const char* refusal;
    Arguments arguments;
};

// clang-format off
constexpr StateRule kRules[] = {
    {GuardedCall::initialize,              states({0}),             0,            0,
     "model cannot be initialized in current state(%d)", Arguments::state},
    {GuardedCall::exitInitialization,      states({1}),             0,            0,
     "%s: may only called in initialization mode", Arguments::name},
    {GuardedCall::setTime,                 states({0, 6}),          states({5}), 0,
     "%s: not allowed in this state", Arguments::name},
    {GuardedCall::enterEventMode,          states({6}),             0,            0,
     "%s: may only be called in continuous time mode", Arguments::name},
    {GuardedCall::newDiscreteStates,       states({2, 3, 4, 5}),    states({6}), states({6}),
     "%s: may only be called in event mode", Arguments::name},
    {GuardedCall::enterContinuousTimeMode, states({5}),             0,            0,
     "%s: may only be called when exited event mode", Arguments::name},
    {GuardedCall::getDerivatives,          kAnyState & ~states({0}), 0,           0,
     "%s: fmi2EnterInitializationMode must be called before calling %s", Arguments::nameTwice},
    {GuardedCall::getEventIndicators,      kAnyState & ~states({0, 1}), 0,        0,
     "%s: fmi2ExitInitializationMode must be called before calling %s", Arguments::nameTwice},
    {GuardedCall::getContinuousStates,     kAnyState & ~states({0}), 0,           0,
     "%s: fmiEnterInitializationMode must be called before calling %s", Arguments::nameTwice},
    {GuardedCall::getValues,               kAnyState & ~states({0}), 0,           0,
     "%s: Not allowed before call of %s", Arguments::nameAndEnterInitialization},
    {GuardedCall::getString,               kAnyState & ~states({0}), 0,           0,
     "%s: Not allowed before call of %s", Arguments::nameAndEnterInitialization},
    {GuardedCall::terminate,               kAnyState & ~states({7}), 0,           0,
     "%s: already terminated, ignoring call", Arguments::name},
    {GuardedCall::inputDerivatives,        kAnyState & ~states({0}), 0,           0,
     "%s: fmi2EnterInitializationMode must be called before calling %s", Arguments::nameTwice},
    {GuardedCall::outputDerivatives,       kAnyState & ~states({0}), 0,           0,
     "%s: fmi2EnterInitializationMode must be called before calling %s", Arguments::nameTwice},
};
// clang-format on

const StateRule& ruleFor(GuardedCall call) {
    // Linear search over the fourteen rows; the final return is reached only for a call with no
    // row, which then gets the initialize rule.
    for (const StateRule& rule : kRules)
        if (rule.call == call) return rule;
    return kRules[0];
}

// The only state that refuses setTime with its own text.
constexpr char kSetTimeWithStates[] = "%s: only allowed for discrete models when not in continuous time mode";
}  // namespace

bool callAllowed(const ModelInstance* instance, GuardedCall call) {
    const StateRule& rule = ruleFor(call);
    int state = instance->instanceState;
    // A state outside 0 to 7 has no bit in any mask and is refused here, which also keeps the
    // shift below within range.
    if (state < 0 || state > 7) return false;
    unsigned bit = 1u << state;
    if ((rule.allowed & bit) != 0) return true;
    // Example: setTime in state 5 passes only here, so it runs in state 5 when nx is 0 and is
    // refused when the model has continuous states.
    if (instance->nx == 0 && (rule.allowedWithoutStates & bit) != 0) return true;
    // Only newDiscreteStates has a co-simulation mask, so state 6 is allowed for a co-simulation
    // instance even with continuous states.
    return instance->fmuType == fmi2CoSimulation && (rule.allowedCoSimulation & bit) != 0;
}

fmi2Status refuseCall(ModelInstance* instance, GuardedCall call, const char* name) {
    const StateRule& rule = ruleFor(call);
    const char* name1 = instance->instanceName;
    // setTime refused in this one state gets its own text about discrete models instead of the
    // table's.
    if (call == GuardedCall::setTime && instance->instanceState == kStateEventIterationConverged) {
        logToImporter(instance, name1, fmi2Warning, "", kSetTimeWithStates, name);
        return fmi2Warning;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Each case passes exactly the arguments its rule's text asks for, so a new row's text must
    // match its Arguments value.
    switch (rule.arguments) {
        case Arguments::name:
            logToImporter(instance, name1, fmi2Warning, "", rule.refusal, name);
            break;
        case Arguments::nameTwice:
            logToImporter(instance, name1, fmi2Warning, "", rule.refusal, name, name);
            break;
        case Arguments::nameAndEnterInitialization:
            logToImporter(instance, name1, fmi2Warning, "", rule.refusal, name, "fmi2EnterInitializationMode");
            break;
        case Arguments::state:
            // The refused state itself fills the %d of the initialize text.
            logToImporter(instance, name1, fmi2Warning, "", rule.refusal, instance->instanceState);
            break;
    }
#pragma GCC diagnostic pop
    return fmi2Warning;
}
