// The declare step: the model's start values into the instance arrays.
#include <setjmp.h>
#include <string.h>

#include "model_contract.h"
#include "template.h"
#include "thread_context.h"

// The start values are model code and may raise a runtime error; it unwinds to a trap of this
// call (QiErr 1) rather than being reported with no trap to return to.
void declareWithWriter(double* x, double* p, double* u, char** strings, int* QiErr, int mode,
                       ResultGeneration* writer) {
    ThreadRuntimeContext* context = GetThreadContext();
    jmp_buf outerTrap;
    memcpy(&outerTrap, &context->jumpBuffer, sizeof(jmp_buf));
    const int32_t outerArmed = context->trapArmed;
    if (setjmp(context->jumpBuffer) != 0) {
        *QiErr = 1;
    } else {
        context->trapArmed = 1;
        defaultStartValues(x, p, u, strings, QiErr, mode, 0, 0, 0, 0, 0, 0, writer);
    }
    memcpy(&context->jumpBuffer, &outerTrap, sizeof(jmp_buf));
    context->trapArmed = outerArmed;
}

void declare_(double* x, double* p, double* u, char** strings, int* QiErr) {
    declareWithWriter(x, p, u, strings, QiErr, 0, nullptr);
}
