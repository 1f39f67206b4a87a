// The answers the program gives when nobody sits in front of it: --yes
// presses Next and Install and takes every box's default, and a box saying
// the product must be shut down ends the run.
#pragma once

#include <platform/ui/Responder.h>

namespace fetchpatch {

class YesResponder : public plat::Responder {
public:
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override;
};

} // namespace fetchpatch
