/*
 * Stores functions rather than pictures, so the lists are made anew at each GalleryAdditions call.
 * The function-local static lets GalleryAddition objects in other files register during static
 * initialisation.
 */
#include "GalleryAdditions.h"

namespace hvhost {

namespace {

std::vector<std::vector<GalleryPicture> (*)()>& Lists() {
    static std::vector<std::vector<GalleryPicture> (*)()> lists;
    return lists;
}

} // namespace

GalleryAddition::GalleryAddition(std::vector<GalleryPicture> (*pictures)()) {
    Lists().push_back(pictures);
}

std::vector<GalleryPicture> GalleryAdditions() {
    std::vector<GalleryPicture> all;
    for (auto list : Lists())
        for (GalleryPicture& p : list())
            all.push_back(std::move(p));
    return all;
}

} // namespace hvhost
