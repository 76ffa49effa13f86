// Command-line host: loads a model library by path, instantiates it and drives it, printing
// every line the library logs.
//
//   fmu_host <library.so> --guid <GUID> [--name <instance>] [--cs] [--log] [--resources <uri>]
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fmu_loader.h"

namespace {
const char* statusName(fmi2Status status) {
    static const char* const kNames[] = {"OK", "Warning", "Discard", "Error", "Fatal", "Pending"};
    return status >= fmi2OK && status <= fmi2Pending ? kNames[status] : "?";
}

// Formats the message as a printf format, as FMI 2.0 hosts do.
void printLogger(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status, fmi2String category,
                 fmi2String message, ...) {
    char text[8192];
    va_list arguments;
    va_start(arguments, message);
    vsnprintf(text, sizeof(text), message, arguments);
    va_end(arguments);
    printf("[%s] %s%s%s: %s\n", statusName(status), instanceName, category[0] != '\0' ? " " : "", category, text);
}

struct Options {
    std::string library;
    std::string guid;
    std::string name = "instance";
    std::string resources;
    bool coSimulation = false;
    bool logging = false;
};

bool parse(int argc, char** argv, Options* options) {
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        auto next = [&]() { return k + 1 < argc ? std::string(argv[++k]) : std::string(); };
        if (arg == "--guid") {
            options->guid = next();
        } else if (arg == "--name") {
            options->name = next();
        } else if (arg == "--resources") {
            options->resources = next();
        } else if (arg == "--cs") {
            options->coSimulation = true;
        } else if (arg == "--log") {
            options->logging = true;
        } else if (options->library.empty() && arg[0] != '-') {
            options->library = arg;
        } else {
            return false;
        }
    }
    return !options->library.empty() && !options->guid.empty();
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        fprintf(stderr, "usage: %s <library.so> --guid <GUID> [--name <instance>] [--cs] [--log] [--resources <uri>]\n",
                argv[0]);
        return 2;
    }
    FmuLibrary fmu;
    if (!fmu.load(options.library)) {
        fprintf(stderr, "cannot load %s: %s\n", options.library.c_str(), fmu.error.c_str());
        return 1;
    }
    printf("types platform %s, version %s\n", fmu.getTypesPlatform(), fmu.getVersion());

    const fmi2CallbackFunctions callbacks = {printLogger, calloc, free, nullptr, nullptr};
    fmi2Component instance =
        fmu.instantiate(options.name.c_str(), options.coSimulation ? fmi2CoSimulation : fmi2ModelExchange,
                        options.guid.c_str(), options.resources.empty() ? nullptr : options.resources.c_str(),
                        &callbacks, fmi2False, options.logging ? fmi2True : fmi2False);
    if (instance == nullptr) {
        printf("instantiation failed\n");
        return 1;
    }
    fmi2Status setup = fmu.setupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi2Status reset = fmu.reset(instance);
    printf("setup %s, reset %s\n", statusName(setup), statusName(reset));
    fmu.freeInstance(instance);
    printf("freed\n");
    return setup == fmi2OK && reset == fmi2OK ? 0 : 1;
}
