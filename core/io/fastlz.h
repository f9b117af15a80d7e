#ifndef VX_FASTLZ_H
#define VX_FASTLZ_H

// FastLZ block compression, levels 1 and 2.
//
// A compressed block is a sequence of instructions. The top three bits of
// the first byte carry the level (0 for level 1, 1 for level 2) and the first
// instruction is always a literal run. An instruction byte with top bits 000
// is a literal run of (byte & 31) + 1 bytes that follow it. Any other value
// is a match: len = top bits (1..7) + 2 bytes copied from an earlier
// position of the output.
//
//   Level 1: when the top bits are 7 one more byte is added to len; then a
//   byte of distance follows. The distance back from the current output
//   position is ((ctrl & 31) << 8 | byte) + 1, at most 8192; len is at most
//   264.
//   Level 2: when the top bits are 7, bytes are added to len while they are
//   255 (the first byte below 255 ends the chain); then a distance byte.
//   A distance byte of 255 with (ctrl & 31) == 31 marks a far match: two
//   more bytes (high byte first) give d, and the distance back is
//   d + 8192, up to 73727.
//
// Matches may overlap their own output (a distance of 1 repeats a byte).

// Compresses p_length bytes into p_output, which must hold at least
// fastlz_max_output(p_length) bytes. The level is 1 for inputs shorter than
// 65536 bytes and 2 otherwise. Returns the compressed size (0 for no input).
int fastlz_compress(const void *p_input, int p_length, void *p_output);
// The same with an explicit level (1 or 2); any other level gives 0.
int fastlz_compress_level(int p_level, const void *p_input, int p_length, void *p_output);
// Largest output of the compressor for p_length input bytes.
int fastlz_max_output(int p_length);

// Decompresses p_length bytes into p_output, writing at most p_maxout bytes
// and never reading past the input. Returns the number of bytes written, or
// 0 when the data is corrupt (a match before the start of the output,
// truncated instructions, output beyond p_maxout or an unknown level).
int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout);

#endif
