// Parsing a parameter list and a formula into a handle's postfix code, and
// running that code.
#pragma once

#include "Formula.h"

namespace formix {

struct ParameterFailure {
    const char* text; // one of the fixed parameter-list texts
    int offset;       // where in the list the failure was found
};

// Takes the variables from the handle's private copy of the parameter list.
bool ParseParameters(FormulaHandle& handle, ParameterFailure& failure);

// Compiles the formula; on failure the handle's message says why.
bool ParseFormula(FormulaHandle& handle, const char* text);

// The message of a refused parameter list.
void BuildParameterMessage(const ParameterFailure& failure, const char* parameters, char* out);

// Runs the handle's code on the caller's values; on failure the handle's error
// fields say why and `values` is unchanged.
bool Evaluate(FormulaHandle& handle, double* values);

} // namespace formix
