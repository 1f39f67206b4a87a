// The bare codec program of the image benchmarks: reads an image file and
// writes it in another format straight through platform/imaging, with no
// library between (the floor hvhost image convert is measured against).
//
//   image_bare IN OUT png|tiff-none|tiff-lzw|tiff-deflate|jpeg|bmp
#include <platform/imaging/Codec.h>

#include <cstdio>
#include <cstring>

namespace {

struct Target {
    const char* name;
    plat::ImageFormat format;
    plat::TiffCompression compression;
};

const Target kTargets[] = {
    {"png", plat::ImageFormat::Png, plat::TiffCompression::None},
    {"tiff-none", plat::ImageFormat::Tiff, plat::TiffCompression::None},
    {"tiff-lzw", plat::ImageFormat::Tiff, plat::TiffCompression::Lzw},
    {"tiff-deflate", plat::ImageFormat::Tiff, plat::TiffCompression::Deflate},
    {"jpeg", plat::ImageFormat::Jpeg, plat::TiffCompression::None},
    {"bmp", plat::ImageFormat::Bmp, plat::TiffCompression::None},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: image_bare IN OUT png|tiff-none|tiff-lzw|tiff-deflate|jpeg|bmp\n");
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (std::strcmp(argv[3], t.name) == 0)
            target = &t;
    if (target == nullptr) {
        std::fprintf(stderr, "image_bare: unknown format %s\n", argv[3]);
        return 2;
    }
    plat::Image image;
    plat::ImageResult r = plat::ReadImage(plat::ImageSource::FromPath(argv[1]), 0, image);
    if (!r) {
        std::fprintf(stderr, "image_bare: %s\n", r.message.c_str());
        return 1;
    }
    plat::ImageOptions options;
    options.tiffCompression = target->compression;
    r = plat::WriteImage(plat::ImageSink::ToPath(argv[2]), image, target->format, options);
    if (!r) {
        std::fprintf(stderr, "image_bare: %s\n", r.message.c_str());
        return 1;
    }
    return 0;
}
