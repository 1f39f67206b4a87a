// drawcore's exported multi-contour polygon: the geometry library's polygon
// behind a layer that reports failures through drawcore and answers false,
// so that callers in other modules never see an exception.
#pragma once

#include <vector>

#include <drawcore/drawcore_export.h>
#include <platform/base/WinDef.h>
#include <shapemath/Geometry.h>

class DRAWCORE_API CImaPolygon : public hvs::GPolygon {
public:
    using DecomposeCallback = int (*)(const hvs::tagGPOINT* strip, unsigned count, unsigned long user);

    CImaPolygon();
    CImaPolygon(const hvs::tagGPOINT* points, unsigned count);
    CImaPolygon(const hvs::tagGPOINT* points, const unsigned* counts, unsigned contours);
    CImaPolygon(const POINT* points, int count);
    CImaPolygon(const POINT* points, const int* counts, int contours);
    explicit CImaPolygon(const hvs::tagGRECT& rect);
    explicit CImaPolygon(const RECT& rect);
    CImaPolygon(const CImaPolygon& other);
    CImaPolygon& operator=(const CImaPolygon& other);
    ~CImaPolygon() override;

    unsigned GetNumContours() const { return hvs::GPolygon::GetNumContours(); }
    unsigned GetContourVertexCount(unsigned index) const;
    unsigned GetTotalVertexCount() const { return hvs::GPolygon::GetTotalVertexCount(); }
    bool IsRectangle(hvs::tagGRECT* out) const;

    int GetPolyPolygon(std::vector<hvs::tagGPOINT>& points, std::vector<unsigned>& counts, bool closed) const;
    int GetPolyPolygon(std::vector<POINT>& points, std::vector<int>& counts, bool closed) const;
    unsigned GetPolyPolygon(hvs::tagGPOINT* points, unsigned* counts, bool closed) const;
    int GetPolyPolygon(POINT* points, int* counts, bool closed) const;
    int GetPolygon(std::vector<hvs::tagGPOINT>& points) const;
    int GetPolygon(std::vector<POINT>& points) const;
    unsigned GetPolygon(hvs::tagGPOINT* points) const;
    unsigned GetPolygon(POINT* points) const;

    bool Intersection(const CImaPolygon& other);
    bool Union(const CImaPolygon& other);
    bool Difference(const CImaPolygon& other);
    bool XOR(const CImaPolygon& other);
    bool AddContours(const CImaPolygon& other);
    bool AddContours(const hvs::tagGPOINT* points, const unsigned* counts, unsigned contours);
    bool Decompose(DecomposeCallback callback, unsigned long user) const;

private:
    bool Combine(const CImaPolygon& other, SET_OPERATION op);
};
