// Pictures that other areas add to hvhost gallery. A name may name a folder
// ("sheetgrid/edit"), which the gallery makes inside its output folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hvhost {

struct GalleryPicture {
    std::string name;
    std::function<bool(const std::string& path, std::string& error)> make;
};

// Registers a list of pictures, as a command registers itself:
//   static const hvhost::GalleryAddition add{Pictures};
struct GalleryAddition {
    explicit GalleryAddition(std::vector<GalleryPicture> (*pictures)());
};

// Saves the first dialog or message box that show opens, answering the
// rest with their defaults (the gallery's own capture; with the windowing
// layer only).
bool CaptureShown(const std::string& path, std::string& error, const std::function<void()>& show);

// Every registered picture, in the order of registration.
std::vector<GalleryPicture> GalleryAdditions();

} // namespace hvhost
