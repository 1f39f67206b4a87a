// How the program answers its pages and boxes. Nobody sits in front of it
// with --yes: that presses Next and Install and takes every box's default,
// and a box saying the product must be shut down ends the run.
#pragma once

#include <platform/ui/Responder.h>

namespace fetchpatch {

class YesResponder : public plat::Responder {
public:
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override;
};

// On a display the user answers: each box or dialog waits until it is
// closed, and the wizard's pages wait for the user's clicks.
class InteractiveResponder : public plat::Responder {
public:
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override;
};

} // namespace fetchpatch
