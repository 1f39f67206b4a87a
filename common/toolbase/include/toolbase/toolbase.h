// Everything toolbase exports.
#pragma once

#include <toolbase/CallerInstance.h>
#include <toolbase/DynArray.h>
#include <toolbase/Error.h>
#include <toolbase/Memory.h>
