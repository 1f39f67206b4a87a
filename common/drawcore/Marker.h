// What the marker units share: the vector shape table, the attributes every
// marker is drawn with, the test of a centre against the clip rectangle and
// the switch to device pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "Internal.h"

namespace drawcore {

inline constexpr int kVectorMarkerShapes = 112;

// The bytes of one shape (parts up to a kind of 0), or null outside 0-111.
DRAWCORE_API const int8_t* VectorMarkerShape(int index);

// Marker part kinds.
enum MarkerPartKind : int8_t {
    MARKER_POLYLINE = 1,
    MARKER_POLYGON = 2,
    MARKER_ELLIPSE_HOLLOW = 3,
    MARKER_ELLIPSE = 4,
    MARKER_PIE_HOLLOW = 5,
    MARKER_PIE = 6
};

// Saves line colour, style and width and fill colour and style; unless the
// instance takes marker attributes from the line and fill, draws in the text
// colour with thin solid lines and solid fills. The destructor puts the five
// saved values back.
class MarkerAttributes {
public:
    explicit MarkerAttributes(_GDC* gdc);
    ~MarkerAttributes();
    MarkerAttributes(const MarkerAttributes&) = delete;
    MarkerAttributes& operator=(const MarkerAttributes&) = delete;

private:
    _GDC* gdc_;
    uint32_t lineColour_;
    int32_t lineStyle_;
    int32_t lineWidth_;
    uint32_t fillColour_;
    int32_t fillStyle_;
};

// Whether a centre lies in the world clip rectangle (edges included); true
// without one.
bool MarkerInsideClipRect(_GDC* gdc, const hvs::tagGPOINT& centre);

// Whether markers are computed in device pixels: the output has device
// coordinates, the transformation is axis-aligned and no path is recorded.
bool UseDevicePixels(_GDC* gdc);

// The switch to device pixels for one marker call: the centres become pixels,
// the output one unit per pixel with its origins at 0, and an active clip
// region a pixel polygon. The destructor switches back whatever happened
// after the switch.
class DevicePixels {
public:
    DevicePixels(_GDC* gdc, const hvs::tagGPOINT* centres, int count);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

    bool Ok() const { return ok_; }
    const POINT& Pixel(int i) const { return pixels_[static_cast<size_t>(i)]; }
    // Pixels per world unit along x and y (window and viewport extents read
    // before the switch with the transformation's scale terms).
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    // A marker smaller than a pixel: a one-pixel line at the centre's pixel.
    int Dot(int i) const;

private:
    bool Convert(const hvs::tagGPOINT* centres, int count);
    bool PixelClipRegion(CImaPolygon& region);
    bool Switch();
    void Restore();

    _GDC* gdc_;
    bool ok_ = false;
    bool switched_ = false;
    bool clipping_ = false;
    std::vector<POINT> pixels_;
    int32_t mapMode_ = 0;
    POINT windowOrigin_{0, 0}, windowExtent_{1, 1}, viewportOrigin_{0, 0}, viewportExtent_{1, 1};
    double scaleX_ = 1.0, scaleY_ = 1.0;
    CImaPolygon* ownClipPolygon_ = nullptr;
    hvs::GLineClipPolygon* ownLineClipper_ = nullptr;
};

} // namespace drawcore
