#include "FloatEnv.h"

#include <formix/Formix.h>

namespace formix {

int FaultCode(unsigned raised) {
    // A trapping unit checks operands before it divides, and division before it
    // rounds the result, so an operation raising two conditions stops at the first.
    struct Fault {
        unsigned bit;
        int code;
    };
    static constexpr Fault kOrder[] = {
        {kFaultDenormal, FORMIX_ERR_DENORMAL},
        {kFaultDivideByZero, FORMIX_ERR_DIVIDE_BY_ZERO},
        {kFaultOverflow, FORMIX_ERR_OVERFLOW},
        {kFaultUnderflow, FORMIX_ERR_UNDERFLOW},
    };
    for (const Fault& fault : kOrder)
        if ((raised & fault.bit) != 0)
            return fault.code;
    return 0;
}

} // namespace formix
