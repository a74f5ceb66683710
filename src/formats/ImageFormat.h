#pragma once

namespace zandrel {

// Container identity of a picture, in the order the picture object reports it.
enum TWICImageFormat {
    wifBmp,
    wifPng,
    wifJpeg,
    wifGif,
    wifTiff,
    wifWMPhoto,
    wifOther,
};

}  // namespace zandrel
