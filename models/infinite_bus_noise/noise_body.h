// The argument list every body function of the noise model works on.
#pragma once

#include "model_contract.h"

using NoiseBody = ModelArguments;
