// Images drawn from a small text spec, for the project's own data: the
// pictures on the sample disc and the skins the start-up compiles in.
//
// A spec has one command a line; '#' starts a comment. Colours are four
// numbers 0-255 (red, green, blue, alpha); coordinates are whole pixels from
// the top-left corner. Later shapes paint over earlier ones.
//   size W H                      required first; 9-1024 wide, 1-1024 high
//   fill R G B A                  the whole image (inside the clip)
//   rect X Y W H R G B A          a filled rectangle
//   frame X Y W H T R G B A       a rectangle's border, T pixels thick
//   disc CX CY RADIUS R G B A     pixels with dx*dx + dy*dy < RADIUS*RADIUS
//   tri left|right X Y H R G B A  an arrow head H rows high from row Y, its
//                                 straight side on column X, one pixel at the
//                                 end rows, widening by one a row towards
//                                 the middle
//   clip X Y W H | clip off       limits the shapes that follow
//   glyphs TABLE CW CH COLS FIRST LAST R G B A
//                                 the 5 x 7 glyphs of codes FIRST to LAST
//                                 (32-126) of a glyph table (TABLE, a path
//                                 from the .img file's folder), in code order,
//                                 COLS cells of CW x CH pixels a row from the
//                                 top-left corner, each at its cell's
//                                 top-left
// Widths of 8 pixels or less are refused: the texture kind drops them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZMGenImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height pixels, top row first, bytes r g b a
};

// Parses and draws the image description `text` read from `file`. On a bad one answers
// false with "FILE:LINE: reason" in *error.
bool ZMGenParseImage(const std::string& file, const std::string& text, ZMGenImage* image, std::string* error);

// An uncompressed 32-bit TGA (type 2), rows top-down, 8 alpha bits.
std::vector<uint8_t> ZMGenTga(const ZMGenImage& image);

// The image as 16-bit records of four 4-bit fields (red, green, blue, alpha
// from the high bits down): the high four bits of each channel.
std::vector<uint16_t> ZMGenRecord(const ZMGenImage& image);
