// A model library never takes over the host's signals: loading it, creating an instance,
// initialising it and evaluating it leave every signal disposition of the process as it was,
// and no handler of the process lies in the library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "fmu_loader.h"
#include "recording_host.h"

namespace {
const int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGILL, SIGFPE, SIGSEGV, SIGBUS, SIGABRT, SIGPIPE};

struct Disposition {
    void* handler;
    int flags;
};

std::vector<Disposition> dispositions() {
    std::vector<Disposition> result;
    for (int signal : kSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        void* handler = (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(action.sa_sigaction)
                                                            : reinterpret_cast<void*>(action.sa_handler);
        result.push_back({handler, action.sa_flags & SA_SIGINFO});
    }
    return result;
}

// The file that holds code at this address, or "" when it is not a handler function.
std::string objectOf(void* handler) {
    if (handler == reinterpret_cast<void*>(SIG_DFL) || handler == reinterpret_cast<void*>(SIG_IGN)) return "";
    Dl_info info{};
    if (dladdr(handler, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

TEST(SignalHandlers, LoadingAndRunningALibraryInstallsNone) {
    // SIGINT and SIGTERM at their defaults, as a plain host has them.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    struct sigaction savedInt {
    }, savedTerm{};
    sigaction(SIGINT, &defaults, &savedInt);
    sigaction(SIGTERM, &defaults, &savedTerm);
    const std::vector<Disposition> before = dispositions();

    FmuLibrary fmu;
    ASSERT_TRUE(fmu.load(TEST_MODEL_A_PATH)) << fmu.error;
    EXPECT_EQ(dispositions().size(), before.size());
    RecordingHost host;
    fmi2Component c = fmu.instantiate("signals", fmi2ModelExchange, TEST_MODEL_A_GUID, nullptr, host.callbacks(),
                                      fmi2False, fmi2True);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fmu.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0), fmi2OK);
    EXPECT_EQ(fmu.enterInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmu.exitInitializationMode(c), fmi2OK);
    fmi2Real derivatives[2] = {};
    EXPECT_EQ(fmu.getDerivatives(c, derivatives, 2), fmi2OK);
    fmi2Real indicators[2] = {};
    EXPECT_EQ(fmu.getEventIndicators(c, indicators, 2), fmi2OK);

    const std::vector<Disposition> during = dispositions();
    EXPECT_EQ(fmu.terminate(c), fmi2OK);
    fmu.freeInstance(c);

    const std::vector<Disposition> after = dispositions();
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(during[k].handler, before[k].handler) << "signal " << kSignals[k];
        EXPECT_EQ(after[k].handler, before[k].handler) << "signal " << kSignals[k];
        EXPECT_EQ(after[k].flags, before[k].flags) << "signal " << kSignals[k];
        EXPECT_EQ(objectOf(after[k].handler).find("TestModelA"), std::string::npos) << "signal " << kSignals[k];
    }
    EXPECT_EQ(after[0].handler, reinterpret_cast<void*>(SIG_DFL));
    EXPECT_EQ(after[1].handler, reinterpret_cast<void*>(SIG_DFL));
    fmu.unload();
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGTERM, &savedTerm, nullptr);
}
}  // namespace
