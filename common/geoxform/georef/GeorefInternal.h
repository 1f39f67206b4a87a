// The georeference handle and the fits of the methods computed here.
#pragma once

#include <geoxform/Georef.h>
#include <geoxform/ImageRegistration.h>

namespace Geoxform {

struct GeorefSystem {
    GEOREF Info;
    double Helmert[4]; // a, b, c, d
    double XCoeff[10];
    double YCoeff[10];
    CImageRegistration* Registration;
};

bool HelmertFit(GeorefSystem& s);
void HelmertForward(const GeorefSystem& s, GEOREFPOINT& p);
// order 0 is the bilinear fit; 1 to 3 the full polynomials.
bool PolynomialFit(GeorefSystem& s, int order);
void PolynomialForward(const GeorefSystem& s, int order, GEOREFPOINT& p);
void CoeffForward(const GeorefSystem& s, GEOREFPOINT& p);
int PolynomialTermCount(int order);

} // namespace Geoxform
