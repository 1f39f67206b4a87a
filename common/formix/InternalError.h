// The report that ends every failed consistency check of the library: a box
// titled "Error" naming this module, the source unit and the line of the check.
// The caller then takes its failure path.
#pragma once

namespace formix {

void ReportInternalError(const char* sourceFile, int line);

} // namespace formix

#define FORMIX_INTERNAL_ERROR() ::formix::ReportInternalError(__FILE__, __LINE__)
