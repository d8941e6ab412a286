#include "vizenc.hpp"

#include <array>
#include <cstring>
#include <memory>

#include "escape.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace bytetools::viz {
namespace {

enum OptionId { kGl, kNoGl, kCont, kCstr, kCind, kWidth, kOutput };

constexpr OptionSpec kOptions[] = {
    {OptionKind::word, "-gl", ValueKind::none, kGl},
    {OptionKind::word, "-nogl", ValueKind::none, kNoGl},
    {OptionKind::word, "-cont", ValueKind::none, kCont},
    {OptionKind::word_string, "-cstr", ValueKind::string, kCstr},
    {OptionKind::word_string, "-cind", ValueKind::string, kCind},
    {OptionKind::letter, "w", ValueKind::number, kWidth},
    {OptionKind::letter, "o", ValueKind::file_name, kOutput},
};
constexpr ToolFrame kFrame{79, kOptions, 1};

// A decimal number: leading white space, one optional sign, the digits up to
// the first other character. Held modulo 65536 and read as signed 16 bits.
bool read_width(const char* p, std::int16_t& width) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  unsigned n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = (n * 10u + static_cast<unsigned>(*p - '0')) & 0xFFFFu;
  if (negative) n = (0u - n) & 0xFFFFu;
  width = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
  return true;
}

// One byte's escape as the encoding loop uses it. `trigger` is what the
// loop adds to the column for its single test: the escape's length for
// ordinary bytes, and for the bytes that need more than a copy (newline;
// in continued output also carriage return and tab) a value that always
// fails the test and so takes them off the fast path.
struct Cell {
  char text[3];
  std::uint8_t length;
  std::int32_t trigger;
};
using CellTable = std::array<Cell, 256>;

constexpr std::int32_t kOffFastPath = 1 << 20;

constexpr CellTable build_cells(bool additional_escapes, bool continued) {
  const EscapeTable escapes = escape_table(additional_escapes, continued);
  CellTable cells{};
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    cells[b] = {{e.text[0], e.text[1], e.text[2]}, static_cast<std::uint8_t>(e.length), e.length};
  }
  cells['\n'].trigger = kOffFastPath;
  if (continued) {
    cells['\r'].trigger = kOffFastPath;
    cells['\t'].trigger = kOffFastPath;
  }
  return cells;
}

// Indexed by [additional escapes][continued output].
constexpr CellTable kCells[2][2] = {
    {build_cells(false, false), build_cells(false, true)},
    {build_cells(true, false), build_cells(true, true)},
};

// The plain layout's escapes packed four bytes apiece, so that one unaligned
// four-byte store writes any of them; the byte after the text is its length.
struct Packed {
  char text[3];
  std::uint8_t length;
};
using PackedTable = std::array<Packed, 256>;

constexpr PackedTable build_packed(bool additional_escapes) {
  const EscapeTable escapes = escape_table(additional_escapes, false);
  PackedTable t{};
  for (std::size_t b = 0; b < 256; ++b) {
    const Escape& e = escapes[b];
    t[b] = {{e.text[0], e.text[1], e.text[2]}, static_cast<std::uint8_t>(e.length)};
  }
  return t;
}

constexpr PackedTable kPacked[2] = {build_packed(false), build_packed(true)};

// The most the plain layout writes for one input byte (an escape or "^N" and
// a line end, after a break), plus the overshoot of the stores: a four-byte
// store for one escape, and 16-byte ones for a group of 16 bytes.
constexpr std::size_t kPlainPerByte = 4;
constexpr std::size_t kPlainSlack = 64;

// The escapes of n bytes, one Packed each. Looking each byte up in the table
// costs a dependent load per byte; the SSE2 path works them out in registers.
void format_escapes(const unsigned char* p, std::size_t n, Packed* out, bool additional_escapes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i gl = _mm_set1_epi8(static_cast<char>(additional_escapes ? 0xFF : 0));
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Picks a where m is set, else b.
  const auto pick = [](__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  };
  const auto hex = [](__m128i nibble) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(nibble, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibble, _mm_set1_epi8('0')), letter);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed compares: 0x80 and up count as negative, so they fall outside.
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
    const __m128i tab = eq(b, '\t'), newline = eq(b, '\n'), form_feed = eq(b, '\f'), cr = eq(b, '\r');
    __m128i additional = _mm_or_si128(_mm_or_si128(eq(b, '!'), eq(b, '&')), _mm_or_si128(eq(b, '*'), eq(b, '?')));
    additional = _mm_and_si128(gl, _mm_or_si128(additional, _mm_or_si128(eq(b, '['), eq(b, ']'))));
    const __m128i caret_self = _mm_or_si128(additional, eq(b, '^'));  // a caret and the byte itself
    const __m128i named = _mm_or_si128(_mm_or_si128(tab, newline), _mm_or_si128(form_feed, cr));
    const __m128i two = _mm_or_si128(caret_self, named);
    const __m128i one = _mm_andnot_si128(two, printable);
    // 1 for a byte as itself, 2 for a caret and one letter, else 3.
    const __m128i length = _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(3), _mm_and_si128(two, _mm_set1_epi8(1))),
                                        _mm_and_si128(one, _mm_set1_epi8(2)));
    __m128i letter = pick(tab, _mm_set1_epi8('T'), b);
    letter = pick(newline, _mm_set1_epi8('N'), letter);
    letter = pick(form_feed, _mm_set1_epi8('F'), letter);
    letter = pick(cr, _mm_set1_epi8('R'), letter);
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i high = hex(_mm_and_si128(_mm_srli_epi16(b, 4), low_nibbles));
    const __m128i low = hex(_mm_and_si128(b, low_nibbles));
    const __m128i c0 = pick(one, b, _mm_set1_epi8('^'));
    const __m128i c1 = pick(two, letter, high);
    const __m128i c01_lo = _mm_unpacklo_epi8(c0, c1), c01_hi = _mm_unpackhi_epi8(c0, c1);
    const __m128i c2l_lo = _mm_unpacklo_epi8(low, length), c2l_hi = _mm_unpackhi_epi8(low, length);
    auto* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(c01_lo, c2l_lo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(c01_lo, c2l_lo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(c01_hi, c2l_hi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(c01_hi, c2l_hi));
  }
#endif
  const PackedTable& cells = kPacked[additional_escapes];
  for (; i < n; ++i) out[i] = cells[p[i]];
}

// Encodes the n bytes at p, whose escapes are `escapes`, in the plain layout
// at dst, which has room for kPlainPerByte bytes per input byte and
// kPlainSlack more. `column` is the length of the line so far (which may have
// been written out already).
unsigned char* encode_plain(const unsigned char* p, std::size_t n, const Packed* escapes, unsigned char* dst,
                            int& column, const int width) {
  // Stores whose addresses hang on a table load stall the loads after them,
  // so the escapes come from the block already worked out.
  // The escape is copied to a local first: read back from its block after
  // the store, its length would wait for that store's address.
  const auto put = [&dst](const Packed& from) {
    const Packed c = from;
    std::memcpy(dst, &c, sizeof c);
    dst += c.length;
  };
  std::size_t i = 0;
  while (i < n) {
    const void* nl = std::memchr(p + i, '\n', n - i);
    const std::size_t stop = nl != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - p) : n;
    while (i < stop) {
      // Bytes that fit even as three-character escapes need no fold test.
      const int sure = (width - column) / 3;
      if (sure >= 4) {
        const std::size_t run_end = i + std::min(static_cast<std::size_t>(sure), stop - i);
        unsigned char* const start = dst;
        for (; i < run_end; ++i) put(escapes[i]);
        column += static_cast<int>(dst - start);
        continue;
      }
      // Near the width, the fold test byte by byte, without branches.
      const Packed& c = escapes[i++];
      const bool fold = column + c.length > width;
      *dst = '\n';
      dst += fold;
      column = (fold ? 0 : column) + c.length;
      put(c);
    }
    if (i == n) break;
    // The newline: tested with the length of "^N", which is not counted.
    if (column + 2 > width) *dst++ = '\n';
    std::memcpy(dst, "^N\n", 3);
    dst += 3;
    column = 0;
    ++i;
  }
  return dst;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define BYTETOOLS_VIZ_SSSE3 1

// For four escapes side by side in four-byte slots, indexed by their
// lengths less one (two bits each, the first lowest): the shuffle that
// packs their texts together.
struct PackShuffle {
  std::array<std::array<std::uint8_t, 16>, 256> mask;
};

constexpr PackShuffle build_pack_shuffle() {
  PackShuffle t{};
  for (std::size_t index = 0; index < 256; ++index) {
    auto& m = t.mask[index];
    for (auto& x : m) x = 0x80;
    std::size_t o = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const std::size_t length = ((index >> (2 * slot)) & 3) + 1;
      for (std::size_t j = 0; j < length && j < 3; ++j) m[o++] = static_cast<std::uint8_t>(4 * slot + j);
    }
  }
  return t;
}

alignas(16) constexpr PackShuffle kPackShuffle = build_pack_shuffle();

// Which bytes take a caret and one character: a bit for each high nibble
// that has some (0x0_, 0x2_, 0x3_, 0x5_), and for each low nibble the bits
// of the rows where it is one. Indexed by [additional escapes].
constexpr std::uint8_t kTwoRow[16] = {1, 0, 2, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> two_columns(bool additional_escapes) {
  std::array<std::uint8_t, 16> t{};
  const EscapeTable escapes = escape_table(additional_escapes, false);
  for (int b = 0; b < 0x60; ++b) {
    if (escapes[static_cast<std::size_t>(b)].length == 2) t[static_cast<std::size_t>(b & 15)] |= kTwoRow[b >> 4];
  }
  return t;
}
alignas(16) constexpr std::array<std::uint8_t, 16> kTwoColumns[2] = {two_columns(false), two_columns(true)};

// Writes the texts of four slots packed together; `lane` holds their
// shuffle's index and, above it, their total length.
__attribute__((target("ssse3"))) inline unsigned char* put_slots(unsigned char* o, __m128i slots, std::uint64_t lane) {
  const auto* mask = reinterpret_cast<const __m128i*>(kPackShuffle.mask[lane & 0xFF].data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(slots, _mm_load_si128(mask)));
  return o + ((lane >> 8) & 0xFF);
}

// Encodes groups of 16 bytes while 16 are left, in the plain layout, and
// returns where it stopped. A group ends early at a break or a newline, and
// the next one begins there. Needs width >= 3, so that every escape fits on
// an empty line, and column <= width; the callers keep it for widths of 48
// and more, where most groups fit whole. dst needs room for 4 bytes per
// input byte and 64 more.
__attribute__((target("ssse3"))) unsigned char* encode_plain_groups(const unsigned char*& p_ref,
                                                                     const unsigned char* const end,
                                                                     unsigned char* dst, int& column_ref,
                                                                     const int width, bool additional_escapes) {
  const unsigned char* p = p_ref;
  int column = column_ref;
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m128i two_rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTwoRow));
  const __m128i two_columns = _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoColumns[additional_escapes].data()));
  // The letters of the four named controls, by low nibble (row 0x0_ only).
  const __m128i letters = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 'T', 'N', 0, 'F', 'R', 0, 0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i index_weights = _mm_setr_epi8(1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4);
  const __m128i index_weights2 = _mm_setr_epi16(1, 16, 1, 16, 1, 16, 1, 16);
  const __m128i ones8 = _mm_set1_epi8(1);
  const __m128i ones16 = _mm_set1_epi16(1);
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  while (end - p >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(b, 4), low_nibbles);
    const __m128i low_nibble = _mm_and_si128(b, low_nibbles);
    const __m128i two_bits = _mm_and_si128(_mm_shuffle_epi8(two_rows, high_nibble), _mm_shuffle_epi8(two_columns, low_nibble));
    const __m128i two = _mm_andnot_si128(_mm_cmpeq_epi8(two_bits, zero), _mm_set1_epi8(-1));
    const __m128i named = _mm_cmpeq_epi8(_mm_and_si128(two_bits, ones8), ones8);
    // Signed compares: 0x80 and up count as negative, so they fall outside.
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
    const __m128i one = _mm_andnot_si128(two, printable);
    const __m128i length = _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(3), _mm_and_si128(two, ones8)), _mm_and_si128(one, _mm_set1_epi8(2)));
    const __m128i letter = _mm_or_si128(_mm_and_si128(named, _mm_shuffle_epi8(letters, low_nibble)), _mm_andnot_si128(named, b));
    const __m128i c0 = _mm_or_si128(_mm_and_si128(one, b), _mm_andnot_si128(one, _mm_set1_epi8('^')));
    const __m128i c1 = _mm_or_si128(_mm_and_si128(two, letter), _mm_andnot_si128(two, _mm_shuffle_epi8(digits, high_nibble)));
    const __m128i c2 = _mm_shuffle_epi8(digits, low_nibble);

    // Where the group stops: before the byte that does not fit, or at a newline.
    __m128i ends = _mm_add_epi8(length, _mm_slli_si128(length, 1));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 2));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 4));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 8));
    const int room = width - column;
    const unsigned fold = room >= 48 ? 0u
        : static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(ends, _mm_set1_epi8(static_cast<char>(room)))));
    const unsigned newline = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n'))));
    const unsigned k = static_cast<unsigned>(__builtin_ctz(fold | newline | 0x10000u));

    // Four slots of four bytes per register, then each packed by its shuffle.
    const __m128i index = _mm_madd_epi16(_mm_maddubs_epi16(_mm_sub_epi8(length, ones8), index_weights), index_weights2);
    const __m128i sums = _mm_madd_epi16(_mm_maddubs_epi16(length, ones8), ones16);
    const __m128i packed = _mm_or_si128(index, _mm_slli_epi32(sums, 8));
    const auto lanes01 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    const auto lanes23 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed)));
    const __m128i c01_lo = _mm_unpacklo_epi8(c0, c1), c01_hi = _mm_unpackhi_epi8(c0, c1);
    const __m128i c2l_lo = _mm_unpacklo_epi8(c2, length), c2l_hi = _mm_unpackhi_epi8(c2, length);
    unsigned char* o = dst;
    o = put_slots(o, _mm_unpacklo_epi16(c01_lo, c2l_lo), lanes01);
    o = put_slots(o, _mm_unpackhi_epi16(c01_lo, c2l_lo), lanes01 >> 32);
    o = put_slots(o, _mm_unpacklo_epi16(c01_hi, c2l_hi), lanes23);
    put_slots(o, _mm_unpackhi_epi16(c01_hi, c2l_hi), lanes23 >> 32);

    // The characters of the bytes before the stop; the rest are written over.
    const __m128i kept = _mm_and_si128(length, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(k)), iota));
    const __m128i kept_sums = _mm_sad_epu8(kept, zero);
    const int chars = _mm_cvtsi128_si32(kept_sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(kept_sums, kept_sums));
    dst += chars;
    column += chars;
    p += k;
    if (k == 16) continue;
    if ((fold >> k) & 1) {
      *dst++ = '\n';
      column = 0;
    } else {
      // The newline, which fits here: "^N" and the line end.
      std::memcpy(dst, "^N\n", 3);
      dst += 3;
      column = 0;
      ++p;
    }
  }
  p_ref = p;
  column_ref = column;
  return dst;
}
#endif

// The most a line can hold, its line end and the slack of the fixed
// three-byte copy included. Every byte after the first on a line passed the
// fold test, so a line holds at most max(width, 1) escapes, their lengths
// add up to at most width + 7 (a tab may overshoot to its stop), and each
// may carry a two-byte "^R" that is not counted; the strings come on top.
std::size_t line_room(int width, std::string_view continuation, std::string_view indent) {
  const std::size_t w = width > 1 ? static_cast<std::size_t>(width) : 1;
  return indent.size() + 3 * w + continuation.size() + 16;
}

}  // namespace

const std::string_view kVizencUsage =
    "\n"
    "Displays INPUT-FILE with escapes for non-printable characters.\n"
    "NL characters are inserted to keep the max line length to WIDTH.\n"
    "Escapes:  ^N (real NL), ^R (CR), ^T (Tab), ^F (FF), and ^^ (real ^)\n"
    "\n"
    "Usage:  vizenc  INPUT-FILE  OPTIONS\n"
    "\n"
    "where OPTIONS include:\n"
    "\n"
    "-w ##             specifies maxinum line WIDTH, default is 79\n"
    "-o OUTPUT-FILE    default is standard output\n"
    "-gl               gatelink VIZ rules compatability, also use:\n"
    "                  additional escapes:  ^!, ^&, ^*, ^?, ^[, and ^]\n"
    "-nogl             do not use additional escapes, the default\n"
    "-cont             continued output, do not add ^N, instead add\n"
    "-cstr STRING      STRING to indicate line wraps to next line (dflt: ' \\')\n"
    "-cind STRING      preceed continued lines with STRING (default: '    ')\n"
    "\n"
    "    Options may be in any order and come before input file name.\n"
    "    If input file name is omitted, standard input is assumed.\n"
    "    The space after the -w or -o option is optional.\n"
    "\n";

ScanResult parse_vizenc_arguments(std::span<const char* const> args, EncodeSettings& settings) {
  ScanResult r = scan_arguments(args, kFrame, [&settings](int id, const char* value) {
    switch (id) {
      case kGl: settings.additional_escapes = true; break;
      case kNoGl: settings.additional_escapes = false; break;
      case kCont: settings.continued = true; break;
      case kCstr: settings.continuation = value; break;
      case kCind: settings.indent = value; break;
      case kWidth: return read_width(value, settings.width);
      case kOutput: settings.output_name = value; break;
      default: break;
    }
    return true;
  });
  settings.input_name = r.names[0];
  return r;
}

namespace {

// The plain layout, formatted straight into the output buffer when it is a
// binary stream (no line end translation) with room, else through a block.
void encode_plain_stream(InStream& in, OutStream& out, const EncodeSettings& settings) {
  constexpr std::size_t kSlice = 4096;
  constexpr std::size_t kRoom = kSlice * kPlainPerByte + kPlainSlack;
  Packed escapes[kSlice];
  const bool direct = out.mode() == Mode::binary && out.max_reserve() >= kRoom;
  std::unique_ptr<unsigned char[]> block(direct ? nullptr : new unsigned char[kRoom]);
  int column = 0;
#if defined(BYTETOOLS_VIZ_SSSE3)
  const bool groups = settings.width >= 48 && __builtin_cpu_supports("ssse3");
#endif
  // A failed write ends the work: nothing more is read or formatted.
  while (!out.failed()) {
    const auto chunk = in.available();
    if (chunk.empty()) break;
    const std::size_t n = std::min(chunk.size(), kSlice);
    unsigned char* const dst = direct ? out.reserve(kRoom) : block.get();
    const unsigned char* p = chunk.data();
    unsigned char* dst_end = dst;
#if defined(BYTETOOLS_VIZ_SSSE3)
    if (groups) dst_end = encode_plain_groups(p, chunk.data() + n, dst_end, column, settings.width, settings.additional_escapes);
#endif
    const auto rest = static_cast<std::size_t>(chunk.data() + n - p);
    format_escapes(p, rest, escapes, settings.additional_escapes);
    dst_end = encode_plain(p, rest, escapes, dst_end, column, settings.width);
    const auto written = static_cast<std::size_t>(dst_end - dst);
    if (direct) {
      out.commit(written);
    } else {
      out.write(dst, written);
    }
    in.consume(n);
  }
  if (column != 0) {
    out.write("\n", 1);
  }
}

}  // namespace

void encode_stream(InStream& in, OutStream& out, const EncodeSettings& settings) {
  if (!settings.continued) {
    encode_plain_stream(in, out, settings);
    return;
  }
  const CellTable& cells = kCells[settings.additional_escapes][settings.continued];
  const bool continued = settings.continued;
  const std::string_view continuation = continued ? settings.continuation : std::string_view();
  const std::string_view indent = continued ? settings.indent : std::string_view();
  const int width = settings.width;

  const std::unique_ptr<char[]> line(new char[line_room(width, continuation, indent)]);
  std::size_t fill = 0;
  int column = 0;  // wide enough that a tab past the largest width cannot wrap it
  bool pending_cr = false;
  // The fast path's limit: the width, or while a carriage return is pending
  // one that every byte exceeds, so that the next byte carries the "^R".
  int limit = width;

  auto append = [&](std::string_view s) {
    std::memcpy(line.get() + fill, s.data(), s.size());
    fill += s.size();
  };
  // The line goes out whole, with its line end (text mode translates it).
  auto write_line = [&] {
    line[fill++] = '\n';
    out.write(line.get(), fill);
    fill = 0;
    column = 0;
  };
  auto fold = [&] {
    if (continued) {
      append(continuation);
      write_line();
      append(indent);
      column = static_cast<int>(indent.size());
    } else {
      write_line();
    }
  };

  while (!out.failed()) {
    const auto chunk = in.available();
    if (chunk.empty()) break;
    for (const unsigned char b : chunk) {
      const Cell& cell = cells[b];
      if (column + cell.trigger > limit) [[unlikely]] {
        // The fold test, always with the table length, even for the bytes
        // that are written otherwise.
        if (column + cell.length > width) fold();
        if (b == '\n') {
          pending_cr = false;
          limit = width;
          if (!continued) append("^N");
          write_line();
          continue;
        }
        if (continued && b == '\r') {
          pending_cr = true;
          limit = 0;
          continue;
        }
        if (continued && b == '\t') column = column / 8 * 8 + 7;
        if (pending_cr) {
          pending_cr = false;
          limit = width;
          append("^R");  // not counted in the column
        }
      }
      std::memcpy(line.get() + fill, cell.text, sizeof cell.text);
      fill += cell.length;
      column += cell.length;
    }
    in.consume(chunk.size());
  }
  if (fill != 0) write_line();
}

}  // namespace bytetools::viz
